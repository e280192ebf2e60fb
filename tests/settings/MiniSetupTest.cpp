// The settings window, offscreen: the port list (against the simulator
// program and idle pseudo-terminals, since the system's list is the point
// there), and against the simulated device in the test's process the
// connection with its version rules, the filled rows, the write cycle's
// reactions and the keep-alive.

#include "Control.h"
#include "DeviceConnection.h"
#include "InProcessDevice.h"
#include "LinkPackets.h"
#include "ParameterIds.h"
#include "PrivatePorts.h"
#include "RecordingPrompts.h"
#include "SerialMask.h"
#include "SettingsWindowSteps.h"
#include "WindowChild.h"
#include "WindowTimers.h"
#include "ZORVIKMiniSetup.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// The port list tests play the machine's other ports with the simulator
// program and idle pseudo-terminals: Linux ones.
#ifndef _WIN32
#include "PortMap.h"
#include "PtyPair.h"
#include "SimulatorProcess.h"

using ZORVI::Communication::Serial::PortMap;
using ZORVI::Testing::SimulatorProcess;
#endif

using ZORVI::DeviceConnection;
using ZORVI::ZORVIKMiniSetup;

using namespace SettingsWindowSteps;
namespace Id = ZORVI::EEPROM;

namespace {

// Product site that the application-version refusal ends with; the same text followed by the
// serial query is the page the window is expected to open.
const QString WEB_SITE = QStringLiteral("https://www.zorvik-heli.example");
// Opening sentence shared by both refusal boxes: wrongHardware and wrongApplication each append
// their own requirement to it, so a change here changes every refusal row.
const QString SORRY =
    QStringLiteral("Sorry, but your ZORVIK Device is not working with this software.\n");

// Wire bytes of a serial number that reads `masked` once the window has
// reversed it and combined it with the serial mask.
QString wireSerialFor(const QByteArray& masked)
{
    // Builds the 12 bytes in wire order: byte k of the masked serial lands at position 11 - k,
    // XORed with mask byte k. Applying the same reversal and XOR again gives back `masked`,
    // because XOR with the same value undoes itself. For example, masked[0] goes to wire[11] as
    // masked[0] ^ SERIAL_MASK[0]. `masked` must hold at least 12 bytes. The result is 24
    // lower-case hex digits, in the form the simulator's --serial option is given here.
    QByteArray wire(12, 0);
    for (int k = 0; k < 12; ++k)
        wire[11 - k] = static_cast<char>(static_cast<uint8_t>(masked[k]) ^ ZORVI::SERIAL_MASK[k]);
    return QString::fromLatin1(wire.toHex());
}

// Reads the entries of a combo in index order, so a preset list can be compared whole, including
// its order and each entry's exact text.
QStringList items(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

// Takes the product web page instead of a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL the window asked to open, in order. init empties it before every test and every
    // data row, so each check sees only its own.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name passed to setUrlHandler in initTestCase, so
    // renaming it breaks that registration.
    void openUrl(const QUrl& url) { urls.append(url); }
};

// Test functions run in declaration order, and each _data function feeds the test of the same name
// one row at a time. initTestCase must run first, because later tests rely on
// m_connectTransactions.
class MiniSetupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void startsDisconnected();
    void portListIsSortedAndKeepsSelection();
    void portOptionPreselectsWithoutConnecting_data();
    void portOptionPreselectsWithoutConnecting();
    void connectShowsDeviceAndAppliesVersionRules_data();
    void connectShowsDeviceAndAppliesVersionRules();
    void portWithoutDeviceShowsNoDevice();
    void rowsAreFilledFromDevice_data();
    void rowsAreFilledFromDevice();
    void editIsWrittenAfterDelay();
    void failedWriteSaysWhatBecameOfTheEdit_data();
    void failedWriteSaysWhatBecameOfTheEdit();
    void keepAliveLossDisconnects_data();
    void keepAliveLossDisconnects();
    void closingWritesPendingChange_data();
    void closingWritesPendingChange();
    void choosingAnotherPortWritesPendingChangeFirst();

private:
    // Installed as the https and http handler for the whole run, so a product page is recorded
    // instead of reaching a browser.
    UrlRecorder m_urls;
    // Transactions from Connect to filled pages, measured once.
    int m_connectTransactions = 0;
};

// Besides taking over URL opening, this makes one full connection to a default in-process device
// and counts the link requests it takes. keepAliveLossDisconnects and closingWritesPendingChange
// pass that count to --silent-after, so their device answers the whole connect and then goes
// quiet. choosingAnotherPortWritesPendingChangeFirst uses it as a lower bound.
void MiniSetupTest::initTestCase()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "openUrl");

    InProcessDevice sim;
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    RecordingPrompts& prompts = recordPrompts(window);
    choosePort(window, sim.portName());
    QVERIFY(isConnected(window));
    // Counted after the connect has finished, so the number covers every request from Connect to
    // filled pages and nothing later.
    m_connectTransactions = LinkPackets::requestCount(sim.link());
    QVERIFY(m_connectTransactions > 2);
    // Every parameter once: ten descriptor requests and one value read.
    QCOMPARE(LinkPackets::requestPayloads(sim.link(), 2).size(), 10);
    // Exactly one request of kind 3, with this payload. The refusal rows check that kind 3 is
    // absent to show that a refused device was never read.
    QCOMPARE(LinkPackets::requestPayloads(sim.link(), 3), QStringList{"001055"});
    QVERIFY(prompts.seen().isEmpty());
}

// Gives http and https back to the default handling once the last test is done.
void MiniSetupTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// Qt runs this before each test function and before each data row.
void MiniSetupTest::init()
{
    m_urls.urls.clear();
}

// A window built without a device control: only the idle state is checked here, so no connection
// is attempted.
void MiniSetupTest::startsDisconnected()
{
    PrivatePorts runtime;
    ZORVIKMiniSetup window;
    QCOMPARE(window.windowTitle(), QStringLiteral("TR6400QK - Micro Settings (3.0.2)"));
    QCOMPARE(window.objectName(), QStringLiteral("ZORVIKMiniSetupClass"));
    QVERIFY(!isConnected(window));
    QVERIFY(child<QPushButton>(window, "m_btnConnect")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "m_btnDisconnect")->isEnabled());
    // QVERIFY2 reports the label's name, so a failure says which of the four labels was not empty.
    for (const char* name : {"m_lblZorviAppVer", "m_lblZorviHWVer", "m_lblZorviEEPVer",
                             "m_lblZorviSerial"})
        QVERIFY2(child<QLabel>(window, name)->text().isEmpty(), name);
    QCOMPARE(statusText(window), QStringLiteral("No ZORVIK Device found"));
    // Before any device is read, item 2 has no space before the degree sign.
    // rowsAreFilledFromDevice expects "120 °" after filling, so each of the two checks tells which
    // state the combo is in.
    QCOMPARE(child<QComboBox>(window, "m_cmbBoxSwashGeometry")->itemText(2),
             QStringLiteral("120°"));
    QCOMPARE(items(child<QComboBox>(window, "m_cmbBoxTailServoCPPLID")),
             (QStringList{"User Defined", "960us", "760us", "1520us*"}));
    QCOMPARE(items(child<QComboBox>(window, "m_cmbCyclicBoostID")),
             (QStringList{"User Defined", "Off*", "Low", "Medium", "High", "Very High"}));
}

// The ports are sorted as plain text, not by number: COM1 < COM10 < COM3, since "COM1" is a prefix
// of "COM10" and '1' sorts before '3'. The simulator's log proves that listing, sorting and
// selecting never open a connection.
void MiniSetupTest::portListIsSortedAndKeepsSelection()
{
#ifdef _WIN32
    // The machine's other ports are played by Linux pseudo-terminals.
    QSKIP("the ports listed are the simulator program and idle lines on Linux pseudo-terminals");
#else
    // COM10 is a simulated device: any connection attempt would show in its log.
    SimulatorProcess sim({"--name", "COM10"});
    // QVERIFY2 carries the simulator's own error text, so a failure to start it is reported
    // instead of a later, unclear mismatch.
    QVERIFY2(sim.isRunning(), sim.error().c_str());
    // Quiet serial lines: listed like any port, nothing behind them.
    PtyPair com3;
    PtyPair com1;
    QVERIFY(com3.isOpen() && com1.isOpen());
    // Registers the quiet line under a port name, so the window lists it like a real serial port.
    QVERIFY(PortMap::add("COM3", com3.slavePath().c_str()));

    ZORVIKMiniSetup window;
    auto* ports = child<QComboBox>(window, "m_cmbBoxZorvilink");
    // Both checks together pin COM10 ahead of COM3, which numeric ordering would reverse.
    QVERIFY(ports->findText("COM10") >= 0);
    QVERIFY(ports->findText("COM10") < ports->findText("COM3"));
    QCOMPARE(ports->currentText(), QStringLiteral("COM10"));

    // An unchanged list leaves the box alone, check after check.
    QSignalSpy indexChanges(ports, &QComboBox::currentIndexChanged);
    // Watches the model as well as the index: rebuilding the list could insert rows without moving
    // the selection, and that would also count as touching the box.
    QSignalSpy rowsInserted(ports->model(), &QAbstractItemModel::rowsInserted);
    // Counts the window's periodic list checks, so the wait below covers whole check intervals
    // rather than a guessed time.
    QSignalSpy portListChecks(portListTimer(window), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(portListChecks.count() >= PORT_LIST_CHECKS_FOR_A_WHOLE_INTERVAL,
                             PORT_LIST_CHECKS_TIMEOUT_MS);
    QCOMPARE(indexChanges.count(), 0);
    QCOMPARE(rowsInserted.count(), 0);

    // A new port goes to its sorted place; the selection stays.
    QVERIFY(PortMap::add("COM1", com1.slavePath().c_str()));
    // The new port appears within a few checks, and COM1 sorts before COM10 because it is a prefix
    // of it.
    QTRY_VERIFY_WITH_TIMEOUT(ports->findText("COM1") >= 0, 3000);
    QVERIFY(ports->findText("COM1") < ports->findText("COM10"));
    QCOMPARE(ports->currentText(), QStringLiteral("COM10"));

    // The selected port goes away.
    QVERIFY(PortMap::remove("COM10"));
    // Removing the selected port leaves no selection (-1) rather than moving to a neighbour, and
    // the status and labels go back to the idle state.
    QTRY_COMPARE_WITH_TIMEOUT(ports->currentIndex(), -1, 3000);
    QCOMPARE(statusText(window), QStringLiteral("No ZORVIK Device found"));
    QVERIFY(child<QLabel>(window, "m_lblZorviHWVer")->text().isEmpty());

    // An empty log covers the whole test: COM10 being selected at start, the repeated checks and
    // its removal never sent it a single byte.
    QVERIFY(sim.logLines().empty());
#endif
}

// Columns: the name passed to --port, the selection expected afterwards, and what preselectPort
// returns. Only an exact match is accepted: "zsim" differs from ZSIM only by case and is refused,
// like an unlisted name. Both refused rows keep the window's default, AAQUIET.
void MiniSetupTest::portOptionPreselectsWithoutConnecting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("selected"); // afterwards
    QTest::addColumn<bool>("preselected");
    QTest::newRow("listed after the first") << "ZSIM" << "ZSIM" << true;
    // AAQUIET is already the default selection (checked before preselectPort is called), so this
    // row shows that choosing it again still returns true.
    QTest::newRow("the first") << "AAQUIET" << "AAQUIET" << true;
    QTest::newRow("not listed") << "ttyUSB7" << "AAQUIET" << false;
    QTest::newRow("other case") << "zsim" << "AAQUIET" << false;
}

// ZORVIKMicroSettings --port NAME: the port is chosen, the window does not
// connect by itself, and Connect then connects to that port.
void MiniSetupTest::portOptionPreselectsWithoutConnecting()
{
#ifdef _WIN32
    // The machine's other ports are played by Linux pseudo-terminals.
    QSKIP("the ports listed are the simulator program and an idle line on Linux pseudo-terminals");
#else
    // The simulator runs as a separate program named ZSIM. Its request log is the proof that
    // nothing connected.
    QFETCH(QString, name);
    QFETCH(QString, selected);
    QFETCH(bool, preselected);
    // ZSIM is a simulated device: any connection shows in its log.
    SimulatorProcess sim({"--name", "ZSIM"});
    QVERIFY2(sim.isRunning(), sim.error().c_str());
    PtyPair quiet;
    QVERIFY(quiet.isOpen());
    // A quiet line named so that it sorts ahead of ZSIM. It becomes the default selection, and
    // nothing ever answers on it.
    QVERIFY(PortMap::add("AAQUIET", quiet.slavePath().c_str()));

    ZORVIKMiniSetup window;
    QComboBox* ports = portList(window);
    QCOMPARE(ports->currentText(), QStringLiteral("AAQUIET"));
    // Listed in the window's order, beside the machine's own ports.
    const ZORVI::Communication::PortList::Names& listed = window.listedPorts();
    // listedPorts and the combo hold the same number of names. With ZSIM at index 1, AAQUIET holds
    // index 0.
    QCOMPARE(listed.size(), static_cast<size_t>(ports->count()));
    QCOMPARE(QString::fromStdString(listed[1]), QStringLiteral("ZSIM"));

    // preselectPort is called after the window exists, as the --port option would be handled, and
    // it only changes the selection.
    QCOMPARE(window.preselectPort(name), preselected);
    QCOMPARE(ports->currentText(), selected);
    // Longer than the user's settle delay: no connection started meanwhile.
    QSignalSpy portListChecks(portListTimer(window), &QTimer::timeout);
    // Waiting for PORT_LIST_CHECKS_FOR_A_WHOLE_INTERVAL checks outlasts the user's settle delay,
    // so an automatic connect would have happened by now.
    QTRY_VERIFY_WITH_TIMEOUT(portListChecks.count() >= PORT_LIST_CHECKS_FOR_A_WHOLE_INTERVAL,
                             PORT_LIST_CHECKS_TIMEOUT_MS);
    QVERIFY(!isConnected(window));
    // Only log lines about requests count here, so other simulator output does not break the
    // check.
    QVERIFY(sim.logLines("request").empty());
    // The list checks that ran meanwhile did not move the preselected port back to the default.
    QCOMPARE(ports->currentText(), selected);

    // Only when ZSIM is chosen can Connect reach a device; then its log must show requests.
    if (selected == QStringLiteral("ZSIM")) {
        child<QPushButton>(window, "m_btnConnect")->click();
        QTRY_VERIFY_WITH_TIMEOUT(isConnected(window), 10000);
        QVERIFY(!sim.logLines("request").empty());
    }
#endif
}

// Per row: the simulator's options, the expected labels in the order hardware, application, data,
// serial, whether the window stays connected, the box text if any, the page it opens, and the
// final status.
void MiniSetupTest::connectShowsDeviceAndAppliesVersionRules_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("labels"); // hardware, application, data, serial
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("boxInformative");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("statusAfter");

    const QString found = QStringLiteral("ZORVIK Device found");
    // The serial as the window should show it. wireSerialFor turns it into the bytes the simulator
    // is told to send, the label shows it in spaced upper-case pairs, and the page URL carries it
    // in lower case.
    const QByteArray masked = QByteArray::fromHex("0123456789abcdef00112233");
    const QString serial = wireSerialFor(masked);
    const QString serialLabel = QStringLiteral("01 23 45 67 89 AB CD EF 00 11 22 33");
    const QString wrongHardware = SORRY + "Required Hardware version is 8.x (TR6400QK).";
    // The application refusal ends with the product site, so the page opened for it can be traced
    // back to this text.
    const QString wrongApplication = SORRY
        + "Minimum required firmware version (Application) is 3.1.x\n\n"
          "To get an actual version go to "
        + WEB_SITE;
    const QString page = WEB_SITE + "/index.php?serial=0123456789abcdef00112233";

    // With no hardware or application option, the simulator reports 8.2 and 3.1.7, the accepted
    // pair: no box, no page, and the found status.
    QTest::newRow("accepted 8.2 / 3.1.7")
        << QStringList{"--serial", serial, "--data-version", "1.2"}
        << QStringList{"8.2", "3.1.7", "1.2", serialLabel} << true << QString() << QString()
        << QString() << found;
    // A refused device's port is released, and the status bar says why.
    const QString hardwareRefused = QStringLiteral("Wrong Hardware: ")
        + DeviceConnection::reason(DeviceConnection::Outcome::WrongHardware);
    const QString applicationRefused = QStringLiteral("Wrong Application Version: ")
        + DeviceConnection::reason(DeviceConnection::Outcome::WrongApplication);
    // 0x0072 is labelled 7.2, while 0x0182 below is labelled 8.2 and is refused all the same. The
    // label alone does not tell an accepted hardware from a refused one. Neither row shows a
    // serial.
    QTest::newRow("hardware 00 72")
        << QStringList{"--hardware", "0x0072"}
        << QStringList{"7.2", "3.1.7", "1.2", QString()} << false << "Wrong Hardware"
        << wrongHardware << QString() << hardwareRefused;
    QTest::newRow("hardware 01 82")
        << QStringList{"--hardware", "0x0182"}
        << QStringList{"8.2", "3.1.7", "1.2", QString()} << false << "Wrong Hardware"
        << wrongHardware << QString() << hardwareRefused;
    // 3.0.9 falls below and 3.2.0 and 4.1.0 above the accepted 3.1.7, so only 3.1.x passes in
    // these rows. Each refusal opens the serial's page.
    for (const char* version : {"3.0.9", "3.2.0", "4.1.0"}) {
        QTest::newRow(qPrintable(QStringLiteral("application %1").arg(version)))
            << QStringList{"--app-version", version, "--serial", serial}
            << QStringList{"8.2", version, "1.2", serialLabel} << false
            << "Wrong Application Version" << wrongApplication << page << applicationRefused;
    }
    // A device in recovery fills only the hardware label, with a suffix. No box and no page, and
    // the status names the mode.
    QTest::newRow("recovery 0x81")
        << QStringList{"--recovery", "0x81"}
        << QStringList{"8.1 (Recovery-Mode)", QString(), QString(), QString()} << false
        << QString() << QString() << QString()
        << QStringLiteral("ZORVIK Device in Recovery-Mode found");
}

// The test waits for the box and the page itself, because the outcome is read only after
// choosePort has returned.
void MiniSetupTest::connectShowsDeviceAndAppliesVersionRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, labels);
    QFETCH(bool, connected);
    QFETCH(QString, boxText);
    QFETCH(QString, boxInformative);
    QFETCH(QString, url);
    QFETCH(QString, statusAfter);

    std::vector<std::string> simArguments;
    for (const QString& argument : arguments)
        simArguments.push_back(argument.toStdString());
    // InProcessDevice takes standard strings, so the Qt row arguments are converted one by one.
    InProcessDevice sim(simArguments);
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    RecordingPrompts& prompts = recordPrompts(window);
    // The product page opens once the user has read the box and closed it.
    prompts.noteWhileShown([this] { return QString::number(m_urls.urls.size()); });
    // choosePort both selects and connects here, since every result below is read right after it.
    choosePort(window, sim.portName());

    QCOMPARE(child<QLabel>(window, "m_lblZorviHWVer")->text(), labels[0]);
    QCOMPARE(child<QLabel>(window, "m_lblZorviAppVer")->text(), labels[1]);
    // When the data label has a value (accepted, application-refused and hardware-refused rows),
    // the serial label is compared too. A row with no expected serial still expects 35 characters:
    // 12 bytes as two hex digits each, plus 11 spaces. In the recovery row both stay empty.
    if (!labels[3].isEmpty() || !labels[1].isEmpty()) {
        QCOMPARE(child<QLabel>(window, "m_lblZorviEEPVer")->text(), labels[2]);
        if (!labels[3].isEmpty())
            QCOMPARE(child<QLabel>(window, "m_lblZorviSerial")->text(), labels[3]);
        else
            QCOMPARE(child<QLabel>(window, "m_lblZorviSerial")->text().size(), 35);
    } else {
        QVERIFY(child<QLabel>(window, "m_lblZorviEEPVer")->text().isEmpty());
        QVERIFY(child<QLabel>(window, "m_lblZorviSerial")->text().isEmpty());
    }
    // Whether connected is read at once. The Disconnect button is polled below because a write
    // started by filling may still hold it back for a moment.
    QCOMPARE(isConnected(window), connected);
    // Filling the rows may leave the write timer running for a moment.
    QTRY_COMPARE_WITH_TIMEOUT(child<QPushButton>(window, "m_btnDisconnect")->isEnabled(),
                              connected, 2000);
    QCOMPARE(statusText(window), statusAfter);

    // The recorder sees only boxes shown through the window's prompts. A refused device gives
    // exactly one Information box, and an accepted one gives none.
    if (boxText.isEmpty()) {
        QVERIFY(prompts.seen().isEmpty());
    } else {
        QCOMPARE(prompts.seen().size(), 1);
        QCOMPARE(prompts.seen()[0].icon, QMessageBox::Information);
        QCOMPARE(prompts.seen()[0].text, boxText);
        QCOMPARE(prompts.seen()[0].informativeText, boxInformative);
    }
    // "0" means no URL had been opened while the box was up, so the page opens only after the user
    // has closed it.
    if (url.isEmpty()) {
        QVERIFY(m_urls.urls.isEmpty());
    } else {
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(url)});
        QCOMPARE(prompts.seen()[0].stateWhileShown, QStringLiteral("0"));
    }
    // A refused device is not asked for parameters, and its port is free
    // for the updater the user is sent to.
    if (!connected) {
        // Neither the value read (kind 3) nor kind 11 went out, so a refused device is never asked
        // for its parameters.
        QVERIFY(LinkPackets::requestPayloads(sim.link(), 3).isEmpty());
        QVERIFY(LinkPackets::requestPayloads(sim.link(), 11).isEmpty());
        // A second control opening the same port must succeed, which shows that the window has
        // released it.
        const std::unique_ptr<ZORVI::Control> updater = sim.control();
        QVERIFY(updater->testInterface(sim.portName().c_str()));
    }
}

// The window has to tell a line that opens from a line that has an adapter on it, and say which of
// the two failed.
void MiniSetupTest::portWithoutDeviceShowsNoDevice()
{
#ifdef _WIN32
    // A port that opens but stays silent is a Linux pseudo-terminal.
    QSKIP("the line that opens but does not echo is a Linux pseudo-terminal");
#else
    PrivateRuntimeDir runtime;
    // A serial line that opens but does not echo: no KORLINK interface on it.
    PtyPair line;
    QVERIFY(line.isOpen());
    // Under COM7 the window sees an ordinary port and can only find out by trying that nothing
    // echoes on it.
    QVERIFY(PortMap::add("COM7", line.slavePath().c_str()));
    ZORVIKMiniSetup window;
    RecordingPrompts& prompts = recordPrompts(window);
    choosePort(window, "COM7");
    // The status names the port and gives the reason for no echo, with no box shown, since the
    // user only picked a wrong port.
    QVERIFY(!isConnected(window));
    QCOMPARE(statusText(window),
             QStringLiteral("Cannot use COM7: ")
                 + DeviceConnection::reason(DeviceConnection::Outcome::NoEcho));
    QVERIFY(child<QLabel>(window, "m_lblZorviHWVer")->text().isEmpty());
    QVERIFY(prompts.seen().isEmpty());
#endif
}

// Per row: the name shared by the row's widgets, extra simulator options, the expected range and
// value, the tooltip and the two range labels.
void MiniSetupTest::rowsAreFilledFromDevice_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("minLabel");
    QTest::addColumn<QString>("maxLabel");

    // Only this row sets its limits through --limits. The other rows use the simulator's own
    // ranges and values.
    QTest::newRow("pulse length")
        << "TailServoCPPL" << QStringList{"--limits", "0x1064=1000:2000:1520"} << 1000 << 2000
        << 1520 << "Valid values: 1000us - 2000us; Default: 1520us" << "1000 us" << "2000 us";
    QTest::newRow("frame rate") << "SwashServoFrequency" << QStringList{} << 50 << 200 << 50
                                << "Valid values: 50Hz - 200Hz; Default: 50Hz" << "50 Hz"
                                << "200 Hz";
    // The tooltip's default 0 differs from the value -50 expected here, so the spin box must show
    // the device's stored value, not the default.
    QTest::newRow("signed") << "RevoMixPitch" << QStringList{} << -100 << 100 << -50
                            << "Valid values: -100 - 100; Default: 0" << "-100" << "100";
    QTest::newRow("plain") << "StickDeadband" << QStringList{} << 0 << 25 << 2
                           << "Valid values: 0 - 25; Default: 2" << "0" << "25";
}

void MiniSetupTest::rowsAreFilledFromDevice()
{
    QFETCH(QString, row);
    QFETCH(QStringList, simArguments);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QString, toolTip);
    QFETCH(QString, minLabel);
    QFETCH(QString, maxLabel);

    // The state file lives in a temporary folder, so each row starts its simulator from the same
    // stored values.
    QTemporaryDir stateDir;
    QVERIFY(stateDir.isValid());
    const std::string state = QFile::encodeName(stateDir.filePath("state")).toStdString();
    {
        // Written and closed before the simulator starts, so it is complete when the simulator
        // reads it through --state.
        FILE* file = std::fopen(state.c_str(), "w");
        QVERIFY(file);
        std::fprintf(file, "0x1178 -50\n");
        std::fclose(file);
    }
    std::vector<std::string> arguments{"--state", state};
    for (const QString& argument : simArguments)
        arguments.push_back(argument.toStdString());
    InProcessDevice sim(arguments);
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    RecordingPrompts& prompts = recordPrompts(window);
    choosePort(window, sim.portName());
    QVERIFY(isConnected(window));

    // The spin box, progress bar and both labels of a row are named from the same row name, with
    // different prefixes.
    const QByteArray name = row.toLatin1();
    auto* spinBox = child<QSpinBox>(window, "m_spinBox" + name);
    auto* bar = child<QProgressBar>(window, "m_progressBar" + name);
    QCOMPARE(spinBox->minimum(), minimum);
    QCOMPARE(spinBox->maximum(), maximum);
    QCOMPARE(spinBox->value(), value);
    QCOMPARE(bar->minimum(), minimum);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), value);
    QCOMPARE(spinBox->toolTip(), toolTip);
    QCOMPARE(child<QLabel>(window, "m_lbl" + name + "Min")->text(), minLabel);
    QCOMPARE(child<QLabel>(window, "m_lbl" + name + "Max")->text(), maxLabel);

    // Preset lists show the stored indexes; the torque direction its value.
    QCOMPARE(child<QComboBox>(window, "m_cmbBoxTailServoCPPLID")->currentIndex(), 3);
    // Each of these combos must show the index the device stores, not its first entry.
    QCOMPARE(child<QComboBox>(window, "m_cmbBoxStickDeadbandID")->currentIndex(), 2);
    QCOMPARE(child<QComboBox>(window, "m_cmbBoxTorqueDir")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(window, "m_cmbBoxSwashGeometry")->itemText(2),
             QStringLiteral("120 °"));

    // Filling moves spin boxes through intermediate values, but leaves
    // nothing to write.
    QTRY_VERIFY_WITH_TIMEOUT(!isWritePending(window), 5000);
    // No write request (kind 4, the one the edit tests expect) went out, although filling the spin
    // boxes emitted value changes.
    QVERIFY(LinkPackets::requestPayloads(sim.link(), 4).isEmpty());
    QVERIFY(child<QPushButton>(window, "m_btnDisconnect")->isEnabled());
    QVERIFY(prompts.seen().isEmpty());
}

// A change is not sent at once but after a delay, gathered with any other change made in the
// meantime.
void MiniSetupTest::editIsWrittenAfterDelay()
{
    InProcessDevice sim;
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    choosePort(window, sim.portName());
    QVERIFY(isConnected(window));
    // The edits below start from a window with nothing left to write.
    QTRY_VERIFY_WITH_TIMEOUT(!isWritePending(window), 5000);
    auto* disconnect = child<QPushButton>(window, "m_btnDisconnect");
    QVERIFY(disconnect->isEnabled());

    child<QSpinBox>(window, "m_spinBoxStickDeadband")->setValue(5);
    child<QComboBox>(window, "m_cmbBoxPitchBoostID")->setCurrentIndex(4);
    // Disconnect is withheld while a change waits to be written, and it comes back once the write
    // has been stored.
    QVERIFY(!disconnect->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QStringLiteral("Settings successfully stored."),
                              3000);
    QVERIFY(disconnect->isEnabled());
    // Both edits travel in one request, which shows that the delay gathered them.
    QCOMPARE(LinkPackets::requestPayloads(sim.link(), 4), QStringList{"820031000500440004"});
}

void MiniSetupTest::failedWriteSaysWhatBecameOfTheEdit_data()
{
    // Per row: the simulator's fault, the text expected in the box, whether the window stays
    // connected, and the value the device holds afterwards.
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("informative");
    QTest::addColumn<bool>("connectedAfter");
    QTest::addColumn<int>("deviceHolds");

    // The device answered no: it keeps its 2, the row shows that again and
    // the connection goes on.
    QTest::newRow("refused") << QStringList{"--refuse-writes"}
                             << QStringLiteral("The ZORVIK Device refused these changes and "
                                               "stored none of them:\n\n"
                                               "- Stick Deadband (User Defined Value)\n\n"
                                               "The pages show again what the device holds.")
                             << true << 2;
    // The device stored the edit but its answer was lost: nobody knows what
    // it holds, so the window says so instead of "not written".
    QTest::newRow("answer lost")
        << QStringList{"--lose-write-answers"}
        << QStringLiteral("Something went wrong while writing data to the NANOZORVIK.\n"
                          "It is not known whether the ZORVIK Device stored these changes: the "
                          "answer to the write did not come back.\n\n"
                          "- Stick Deadband (User Defined Value)\n\n"
                          "Reconnect the device and check these settings before flying.\n\n"
                          "DO NOT FLY!")
        << false << 5;
}

// One edit in each row. The box, the connection state, what the device holds and the widget's
// value are all compared against what the fault leaves behind.
void MiniSetupTest::failedWriteSaysWhatBecameOfTheEdit()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QString, informative);
    QFETCH(bool, connectedAfter);
    QFETCH(int, deviceHolds);

    std::vector<std::string> arguments;
    for (const QString& argument : simArguments)
        arguments.push_back(argument.toStdString());
    InProcessDevice sim(arguments);
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    RecordingPrompts& prompts = recordPrompts(window);
    // Takes the status text and the connection state at the moment the box is shown, not after it
    // has been closed.
    prompts.noteWhileShown([&] {
        return statusText(window) + (isConnected(window) ? " connected" : " disconnected");
    });
    choosePort(window, sim.portName());
    QVERIFY(isConnected(window));

    auto* deadband = child<QSpinBox>(window, "m_spinBoxStickDeadband");
    deadband->setValue(5);
    QTRY_COMPARE_WITH_TIMEOUT(prompts.seen().size(), 1, 3000);
    // A copy, so later reads of seen() cannot change what is compared.
    const SeenBox box = prompts.seen()[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("Error while writing data to the NANOZORVIK"));
    QCOMPARE(box.informativeText, informative);
    // A lost connection is released before the box: nothing asks behind it.
    QCOMPARE(box.stateWhileShown, QStringLiteral("Write failed! ")
                                      + (connectedAfter ? "connected" : "disconnected"));
    // A refused write keeps the connection, a lost answer ends it, and Connect is offered only in
    // the second case.
    QCOMPARE(isConnected(window), connectedAfter);
    QCOMPARE(child<QPushButton>(window, "m_btnConnect")->isEnabled(), !connectedAfter);
    // The value is read directly from the simulator's link: the refused row still holds 2, while
    // the lost-answer row holds 5 although no answer came back.
    int32_t held = 0;
    QVERIFY(sim.link().value(Id::StickDeadband, held));
    QCOMPARE(int(held), deviceHolds);
    // Connected, the spin box shows the device's value again. Disconnected, it is cleared rather
    // than left showing an edit that may not be stored.
    if (connectedAfter)
        QCOMPARE(deadband->value(), deviceHolds);
    else
        QVERIFY(deadband->text().trimmed().isEmpty());
    // No second box, however long the window's timers go on.
    QSignalSpy portListChecks(portListTimer(window), &QTimer::timeout);
    // Waits a whole interval of list checks, so a late retry or a second box would show up before
    // the counts below.
    QTRY_VERIFY_WITH_TIMEOUT(portListChecks.count() >= PORT_LIST_CHECKS_FOR_A_WHOLE_INTERVAL,
                             PORT_LIST_CHECKS_TIMEOUT_MS);
    QCOMPARE(prompts.seen().size(), 1);
    // Written once only: nothing is sent again behind the user's back.
    QCOMPARE(LinkPackets::requestPayloads(sim.link(), 4).size(), 1);
}

// The same loss with and without a change waiting. Only the pending change calls for a box, which
// lists what was not written.
void MiniSetupTest::keepAliveLossDisconnects_data()
{
    QTest::addColumn<bool>("editFirst");
    QTest::addColumn<QString>("warning");

    QTest::newRow("nothing pending") << false << QString();
    QTest::newRow("change pending")
        << true
        << QStringLiteral("The KORLINK adapter did not echo the request: check that the adapter "
                          "is plugged in and that the right port is chosen.\n\n"
                          "The connection to the NANOZORVIK ended before these changes were "
                          "written:\n\n- Stick Deadband (User Defined Value)\n\n"
                          "Please reconnect the device and verify your settings.\n\n"
                          "DO NOT FLY!");
}

// The device answers m_connectTransactions requests, exactly a full connect, so the first
// keep-alive after filling gets no echo.
void MiniSetupTest::keepAliveLossDisconnects()
{
    QFETCH(bool, editFirst);
    QFETCH(QString, warning);

    // The device goes silent right after the pages are filled.
    InProcessDevice sim({"--silent-after", std::to_string(m_connectTransactions)});
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    RecordingPrompts& prompts = recordPrompts(window);
    choosePort(window, sim.portName());
    QVERIFY(isConnected(window));
    // Stored so the status below can be shown to have changed, not just to match by chance.
    const QString statusBefore = statusText(window);
    // An edit made just before the silence leaves a change waiting when the connection is lost.
    if (editFirst)
        child<QSpinBox>(window, "m_spinBoxStickDeadband")->setValue(5);

    // The keep-alive notices the silence on its own, with no user action, within this bound.
    QTRY_VERIFY_WITH_TIMEOUT(!isConnected(window), 15000);
    // From here on, a whole port-list interval: the keep-alive and the write
    // cycle started before the loss have had their turn by its end.
    QSignalSpy portListChecks(portListTimer(window), &QTimer::timeout);
    // Connect is offered again, and the status begins with the loss and its no-echo cause.
    QVERIFY(child<QPushButton>(window, "m_btnConnect")->isEnabled());
    QVERIFY2(statusText(window).startsWith(QStringLiteral(
                 "Connection to the ZORVIK Device lost: The KORLINK adapter did not echo")),
             qPrintable(statusText(window)));
    QVERIFY(statusText(window) != statusBefore);
    // With nothing pending, the test waits a whole interval to show that no box appears later.
    if (warning.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(portListChecks.count() >= PORT_LIST_CHECKS_FOR_A_WHOLE_INTERVAL,
                                 PORT_LIST_CHECKS_TIMEOUT_MS);
        QVERIFY(prompts.seen().isEmpty());
    } else {
        // With a change pending, one Warning box lists the change that was lost and tells the user
        // not to fly.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.seen().size(), 1, 2000);
        QCOMPARE(prompts.seen()[0].icon, QMessageBox::Warning);
        QCOMPARE(prompts.seen()[0].text, QStringLiteral("Settings not written to the NANOZORVIK"));
        QCOMPARE(prompts.seen()[0].informativeText, warning);
    }
    // The expiring write timer must not offer Disconnect again.
    QTRY_VERIFY_WITH_TIMEOUT(portListChecks.count() >= PORT_LIST_CHECKS_FOR_A_WHOLE_INTERVAL,
                             PORT_LIST_CHECKS_TIMEOUT_MS);
    // The write timer started before the loss may still expire, and it must not enable Disconnect
    // on a window that is no longer connected.
    QVERIFY(!child<QPushButton>(window, "m_btnDisconnect")->isEnabled());
}

// Closing with a change pending: written quietly when the device answers, or a box when it has
// gone silent.
void MiniSetupTest::closingWritesPendingChange_data()
{
    QTest::addColumn<bool>("deviceGone");
    QTest::newRow("device answers") << false;
    QTest::newRow("device gone") << true;
}

// Two edits, then an immediate close, before the write delay has passed.
void MiniSetupTest::closingWritesPendingChange()
{
    QFETCH(bool, deviceGone);
    std::vector<std::string> arguments;
    if (deviceGone)
        arguments = {"--silent-after", std::to_string(m_connectTransactions)};
    InProcessDevice sim(arguments);
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVIKMiniSetup window(sim.control());
    RecordingPrompts& prompts = recordPrompts(window);
    // Shown, so close() acts on a visible window as a user would.
    window.show();
    choosePort(window, sim.portName());
    QVERIFY(isConnected(window));

    child<QSpinBox>(window, "m_spinBoxHeadingLockGain")->setValue(77);
    child<QComboBox>(window, "m_cmbBoxTorqueDir")->setCurrentIndex(1);
    // close() returns true in both rows: the window closes even when the write cannot be
    // confirmed.
    QVERIFY(window.close());

    if (!deviceGone) {
        // Read right after close() with no waiting, so the pending write was sent before close()
        // returned, both edits in one request.
        QCOMPARE(LinkPackets::requestPayloads(sim.link(), 4), QStringList{"820051004d0061ffff"});
        QVERIFY(prompts.seen().isEmpty());
        return;
    }
    // When the device is silent the box comes after close(), so it is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(prompts.seen().size(), 1, 2000);
    QCOMPARE(prompts.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(prompts.seen()[0].text,
             QStringLiteral("Your changes could not be written to the ZORVIK Device"));
    // The adapter fell silent with the device: the write may have reached it.
    QVERIFY(prompts.seen()[0].informativeText.contains(
        "It is not known whether the ZORVIK Device stored these changes"));
    // Both pending changes are named in the order they were made.
    QVERIFY(prompts.seen()[0].informativeText.contains(
        "- Tail - HeadingLock Gain (User Defined Value)\n"
        "- Tail - Revomix and Asymmetry (User Defined Main Rotor Torque Direction)\n"));
    // The silent device ends the connection as well.
    QVERIFY(!isConnected(window));
}

// Choosing another port while a change waits: the change goes to the first device before the
// window connects to the second.
void MiniSetupTest::choosingAnotherPortWritesPendingChangeFirst()
{
    InProcessDevice first;
    QVERIFY2(first.isReady(), first.error().c_str());
    InProcessDevice second({}, &first);
    QVERIFY2(second.isReady(), second.error().c_str());
    // One control covering both in-process devices, so the window can move between their ports.
    ZORVIKMiniSetup window(InProcessDevice::control({&first, &second}));
    RecordingPrompts& prompts = recordPrompts(window);
    choosePort(window, first.portName());
    QVERIFY(isConnected(window));

    child<QSpinBox>(window, "m_spinBoxStickDeadband")->setValue(6);
    choosePort(window, second.portName());
    // The first device received exactly one write, carrying only the single edited value.
    QCOMPARE(LinkPackets::requestPayloads(first.link(), 4), QStringList{"8100310006"});
    QVERIFY(isConnected(window));
    // The second device got at least a full connect's worth of requests, so the window went on to
    // connect to it after the write.
    QVERIFY(LinkPackets::requestCount(second.link()) >= m_connectTransactions);
    QVERIFY(prompts.seen().isEmpty());
}

// QTEST_MAIN supplies main(). The moc include is needed because UrlRecorder and MiniSetupTest
// declare Q_OBJECT inside this .cpp file.
QTEST_MAIN(MiniSetupTest)
#include "MiniSetupTest.moc"
