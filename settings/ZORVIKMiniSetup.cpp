#include "ZORVIKMiniSetup.h"

#include "ui_ZORVIKMiniSetup.h"

#include "AboutBox.h"
#include "ChangeRefusals.h"
#include "ConnectionMessages.h"
#include "ConnectionText.h"
#include "Control.h"
#include "DeviceConnection.h"
#include "DeviceValuesReview.h"
#include "EEP.h"
#include "LinkTrace.h"
#include "MessageBoxPrompts.h"
#include "PageFocusFrame.h"
#include "ParameterIds.h"
#include "ParameterPages.h"
#include "ParameterRow.h"
#include "PortListBox.h"
#include "PortOpenProblem.h"
#include "RowInputGuard.h"
#include "SessionChangeActions.h"
#include "SettledChoice.h"
#include "ShownText.h"
#include "SimulatedDeviceMenu.h"
#include "StatusAnnouncement.h"
#include "SwashGeometry.h"
#include "TabSwitchKeys.h"
#include "TypedValueSpinBox.h"
#include "WriteCycleOutcome.h"
#include "ZorvikVersion.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace ZORVI {

using namespace EEPROM;

namespace {

constexpr int INTERFACE_INTERVAL_MS = 1000;
constexpr int LIVE_DATA_INTERVAL_MS = 50;

} // namespace

ZORVIKMiniSetup::ZORVIKMiniSetup(QWidget* parent, Qt::WindowFlags flags)
    : ZORVIKMiniSetup(std::unique_ptr<Control>(), parent, flags)
{
}

ZORVIKMiniSetup::ZORVIKMiniSetup(std::unique_ptr<Control> control, QWidget* parent,
                                 Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , ui(new Ui::ZORVIKMiniSetupClass)
    , m_control(std::move(control))
    , m_version(QString::fromLatin1(Version::SETTINGS))
    , m_eep(nullptr)
    , m_bConnected(false)
    , m_prompts(std::make_unique<MessageBoxPrompts>(this))
{
    ui->setupUi(this);
    setAcceptDrops(true);
    m_deviceLabels = std::make_unique<DeviceLabels>(ui->m_lblZorviAppVer, ui->m_lblZorviHWVer,
                                                    ui->m_lblZorviEEPVer, ui->m_lblZorviSerial);
    // Moving around the window (scrolling, turning pages, stepping through
    // the port list) never changes a setting nor opens a port.
    new RowInputGuard(ui->centralWidget);
    new TabSwitchKeys(ui->m_tabControl);
    m_portChoice = new SettledChoice(ui->m_cmbBoxZorvilink);
    connect(m_portChoice, &SettledChoice::chosen, this, &ZORVIKMiniSetup::doConnect);
    connect(ui->m_btnConnect, &QPushButton::clicked, m_portChoice,
            &SettledChoice::cancelPendingStep);
    setWindowTitle(QStringLiteral("%1 (%2)").arg(windowTitle(), m_version));
    // Shown only while the device's settings are read after connecting.
    m_readProgress = new QProgressBar(ui->m_statusbar);
    m_readProgress->setObjectName(QStringLiteral("readProgress"));
    m_readProgress->setMaximumWidth(160);
    m_readProgress->setTextVisible(false);
    m_readProgress->hide();
    ui->m_statusbar->addPermanentWidget(m_readProgress);
    new StatusAnnouncement(ui->m_statusbar);
    showNoDevice();

    if (!m_control)
        m_control = LinkTrace::makeControl();
    m_eep = std::make_unique<EEP>(m_control.get(), false, EEPROM::ParameterMemory::DEFAULT_ID_RUN,
                                  EEPROM::ParameterMemory::DEFAULT_ADDRESS_RUN);
    connect(m_eep.get(), &EEP::timerStarted, this, &ZORVIKMiniSetup::OnTimerStarted);
    connect(m_eep.get(), &EEP::timerFinished, this, &ZORVIKMiniSetup::onTimerFinished);
    m_pages = std::make_unique<ParameterPages>(ui->m_tabControl, *m_eep);
    SettingsWindowContext& context = *this;
    m_files = std::make_unique<SettingsFileActions>(context);
    m_review = std::make_unique<DeviceValuesReview>(context);
    m_refusals = std::make_unique<ChangeRefusals>(context);
    m_messages = std::make_unique<ConnectionMessages>(context);
    m_writes = std::make_unique<WriteCycleOutcome>(context, *m_messages);
    m_sessionChanges = std::make_unique<SessionChangeActions>(context, *m_files, *m_refusals);

    doDisconnect();
    // Nothing has been read yet: the pages show no values of the form's own.
    m_pages->clear();

    m_liveDataTimer.setInterval(LIVE_DATA_INTERVAL_MS);
    connect(&m_liveDataTimer, &QTimer::timeout, this, &ZORVIKMiniSetup::doLiveData);
    m_interfaceTimer.setInterval(INTERFACE_INTERVAL_MS);
    // A named child, so that the window's tests can count port-list checks
    // instead of sleeping.
    m_interfaceTimer.setParent(this);
    m_interfaceTimer.setObjectName(QStringLiteral("portListTimer"));
    connect(&m_interfaceTimer, &QTimer::timeout, this, &ZORVIKMiniSetup::onInterfaceTimer);
    m_interfaceTimer.start();
    onInterfaceTimer();

    connect(ui->m_btnConnect, &QPushButton::clicked, this, &ZORVIKMiniSetup::doConnect);
    // A click on Disconnect takes the focus neither to the button nor to the
    // page around it (Tab still reaches both): leaving a row with a typed
    // value would commit it and start the write cycle, which disables the
    // button under the click. The click writes that value itself.
    ui->m_btnDisconnect->setFocusPolicy(Qt::TabFocus);
    ui->scrollArea->setFocusPolicy(Qt::TabFocus);
    connect(ui->m_btnDisconnect, &QPushButton::clicked, this,
            &ZORVIKMiniSetup::onDisconnectClicked);
    connect(ui->action_About_ZORVIK_Micro_Settings, &QAction::triggered, this,
            &ZORVIKMiniSetup::onAbout);
    connect(ui->action_SaveSettingsAs, &QAction::triggered, this, [this] { m_files->saveAs(); });
    connect(ui->action_LoadSettings, &QAction::triggered, this, [this] { m_files->load(); });
    connect(ui->action_CompareWithFile, &QAction::triggered, this,
            [this] { m_files->compareWithFile(); });
    connect(ui->action_ResetToFactorySettings, &QAction::triggered, this,
            [this] { m_files->resetToFactorySettings(); });
    connect(ui->action_ChangesThisSession, &QAction::triggered, this,
            [this] { m_sessionChanges->showChanges(); });
    connect(ui->action_RestoreBackup, &QAction::triggered, this,
            [this] { m_files->restoreBackup(); });
    addHelpMenu();
    connectParameterRows();
    showPageFocus();
    connect(m_eep.get(), &EEP::writeResult, this,
            [this](bool written) { m_writes->showResult(written); });
}

ZORVIKMiniSetup::~ZORVIKMiniSetup()
{
    m_liveDataTimer.stop();
    m_interfaceTimer.stop();
    // The parameter memory goes first: it talks through the controller.
    m_eep.reset();
    m_control->close();
}

void ZORVIKMiniSetup::setPrompts(std::unique_ptr<Prompts> prompts)
{
    m_prompts = prompts ? std::move(prompts) : std::make_unique<MessageBoxPrompts>(this);
}

void ZORVIKMiniSetup::setFileChooser(FileChooser chooser)
{
    m_files->setFileChooser(std::move(chooser));
}

void ZORVIKMiniSetup::setWriteDelay(int delayMs)
{
    m_eep->setWriteDelay(delayMs);
}

void ZORVIKMiniSetup::libraryInfo(char* buildDate, uint32_t size, uint32_t* major,
                                  uint32_t* minor, uint32_t* patch) const
{
    m_control->libraryInfo(buildDate, size, major, minor, patch);
}

// A number typed past a row's limits goes to the rules like any other
// store: they refuse it, the row keeps what it held and the status bar says
// why. The phase angle is the window's own, not one of the device's.
void ZORVIKMiniSetup::connectParameterRows()
{
    for (ParameterRow* row : m_pages->rows()) {
        connect(row, &ParameterRow::edited, this, &ZORVIKMiniSetup::storeEdit);
        connect(row, &ParameterRow::outOfRangeTyped, this, &ZORVIKMiniSetup::storeEdit);
        connect(row, &ParameterRow::choiceChosen, this, &ZORVIKMiniSetup::choiceChosen);
    }
    TypedValueSpinBox* phaseAngle = m_pages->phaseAngleBox();
    connect(phaseAngle, &QSpinBox::valueChanged, this,
            &ZORVIKMiniSetup::swashVirtualRotationChanged);
    connect(phaseAngle, &TypedValueSpinBox::outOfRangeTyped, this,
            &ZORVIKMiniSetup::refusePhaseAngle);
}

// The page's Tab stop: where the focus starts, and the keys scroll the page.
void ZORVIKMiniSetup::showPageFocus()
{
    QWidget* page = ui->scrollArea;
    page->setAccessibleName(tr("Settings page"));
    page->setAccessibleDescription(tr("The arrow and page keys scroll the page."));
    // The tab pages' frame passes its focus on to the tab bar, but it takes
    // the focus in a screen reader's eyes: it is named too.
    ui->m_tabControl->setAccessibleName(tr("Setup and Parameter Menus"));
    new PageFocusFrame(page);
}

void ZORVIKMiniSetup::storeEdit(uint16_t id, int value)
{
    if (Rules::isTailServoEntry(id))
        storeTailServoChange(id, value);
    else
        storeChanges({{id, value}});
}

// The torque direction's items are the directions 1 and -1; the geometry
// list stands for the swash entries.
void ZORVIKMiniSetup::choiceChosen(uint16_t id, int index)
{
    if (id == TorqueDirection)
        storeChanges({{TorqueDirection, index == 0 ? 1 : -1}});
    else
        swashGeometryChanged(index);
}

void ZORVIKMiniSetup::refusePhaseAngle(int value)
{
    if (m_pages->isFilling() || !m_bConnected)
        return;
    const auto number = [](int degrees) { return QString::number(degrees); };
    ui->m_statusbar->showMessage(
        tr("%1 (User Defined Phase Angle): %2° refused: the phase angle is %3° to %4° and stays "
           "%5°.")
            .arg(m_pages->headingOf(SwashMixerMode), number(value),
                 number(SwashGeometry::PHASE_ANGLE_MIN), number(SwashGeometry::PHASE_ANGLE_MAX),
                 number(m_pages->phaseAngleBox()->value())),
        MESSAGE_DEVICE_MS);
}

// What the pilot typed but has not committed yet (no Enter, the field not
// left) is committed as Enter would, before the window closes or
// disconnects: no edit vanishes without a word.
void ZORVIKMiniSetup::commitTypedValues()
{
    for (TypedValueSpinBox* row : ui->m_tabControl->findChildren<TypedValueSpinBox*>())
        row->commitTypedText();
}

// ---------------------------------------------------------------- port list

void ZORVIKMiniSetup::onInterfaceTimer()
{
    if (m_ports.update())
        rebuildPortList();
    m_busyRetry.noteList(PortListBox::names(m_ports.known()));
}

// When none was chosen, the port likely to be the KORLINK interface is
// offered, or none: choosing connects only once the user settles on a port
// or presses Connect.
void ZORVIKMiniSetup::rebuildPortList()
{
    // Rebuilding the list must not start a connection.
    m_portChoice->pause();
    const PortListBox::Selection selection =
        PortListBox::rebuild(*ui->m_cmbBoxZorvilink, PortListBox::names(m_ports.known()),
                             PortListBox::Unchosen::LikelyInterface);
    if (selection == PortListBox::Selection::Gone)
        showNoDevice();
    m_portChoice->resume();
}

void ZORVIKMiniSetup::addHelpMenu()
{
    SimulatedDeviceMenu::giveQuitKeys(ui->action_Close);
    auto* help = new QMenu(tr("&Help"), ui->menuBar);
    help->setObjectName(QStringLiteral("menu_Help"));
    ui->menuBar->addMenu(help);
    m_simulatedDeviceMenu = new SimulatedDeviceMenu(
        this, help,
        tr("The simulated device (zorvik-sim) behaves like a KORLINK interface with a ZORVIK "
           "Device behind it, on a port of its own.\n\n"
           "1. Choose Help > Start a Simulated Device. Its port, ttySIM0, is chosen under "
           "\"USB-Interface (KORLINK)\".\n"
           "2. Press \"Connect\": the pages fill with the simulated device's parameters.\n"
           "3. Change a value: half a second later the status bar says \"Settings "
           "successfully stored.\".\n\n"
           "The simulated device starts with its factory settings each time and forgets "
           "your changes when it stops: when you choose Help > Stop the Simulated Device or "
           "close the window.\n\n"
           "In a terminal: start zorvik-sim (it prints its port, ttySIM0), then "
           "ZORVIKMicroSettings --port ttySIM0."));
    connect(m_simulatedDeviceMenu, &SimulatedDeviceMenu::ready, this,
            &ZORVIKMiniSetup::chooseSimulatedDevice);
    connect(m_simulatedDeviceMenu, &SimulatedDeviceMenu::aboutToStop, this,
            &ZORVIKMiniSetup::releaseSimulatedDevice);
}

// Chosen as --port chooses a port: connecting is the user's next step. A
// connection to another device is not ended for it.
void ZORVIKMiniSetup::chooseSimulatedDevice(const QString& port)
{
    // Its port map entry is there now: the list need not wait for its check.
    onInterfaceTimer();
    const QString shown = ShownText::of(port);
    if (m_bConnected) {
        ui->m_statusbar->showMessage(
            tr("The simulated device is ready on %1: disconnect, then choose %1 to use it.")
                .arg(shown),
            MESSAGE_DEVICE_MS);
        return;
    }
    if (preselectPort(port))
        ui->m_statusbar->showMessage(
            tr("The simulated device is ready on %1: press \"Connect\".").arg(shown),
            MESSAGE_DEVICE_MS);
}

// Pending edits are written before it goes, as the Disconnect button does.
void ZORVIKMiniSetup::releaseSimulatedDevice(const QString& port)
{
    if (ui->m_cmbBoxZorvilink->currentText() == port)
        onDisconnectClicked();
}

bool ZORVIKMiniSetup::preselectPort(const QString& name)
{
    const int index = ui->m_cmbBoxZorvilink->findText(name);
    if (index < 0)
        return false;
    // The program's choice, not the user's: it opens nothing by itself.
    m_portChoice->pause();
    ui->m_cmbBoxZorvilink->setCurrentIndex(index);
    m_portChoice->resume();
    return true;
}

void ZORVIKMiniSetup::onAbout()
{
    // Window-modal by its form, and gone once closed.
    const auto versions =
        AboutBox::versionsOf(version(), QString::fromLatin1(Version::RELEASE_DATE));
    auto* box = new AboutBox(AboutBox::Program::Settings, versions, this,
                             Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->show();
}

// --------------------------------------------------------------- connection

void ZORVIKMiniSetup::showNoDevice(const QString& reason)
{
    m_deviceLabels->clear();
    if (reason.isEmpty())
        ui->m_statusbar->showMessage(tr("No ZORVIK Device found"), MESSAGE_DEVICE_MS);
    else
        ui->m_statusbar->showMessage(tr("No ZORVIK Device found: %1").arg(reason));
}

void ZORVIKMiniSetup::showDeviceInfo(const DeviceInfo& info)
{
    m_deviceLabels->show(info);
    ui->m_statusbar->showMessage(tr("ZORVIK Device found"), MESSAGE_DEVICE_MS);
}

void ZORVIKMiniSetup::showRecoveryInfo(uint8_t hardwareByte)
{
    m_deviceLabels->showRecovery(hardwareByte);
    ui->m_statusbar->showMessage(tr("ZORVIK Device in Recovery-Mode found"), MESSAGE_DEVICE_MS);
}

// The query blocks the window for up to several seconds on a wrong port:
// the status line says what it is doing before that, and the cursor waits.
void ZORVIKMiniSetup::showQuerying()
{
    ui->m_statusbar->showMessage(tr("Querying ZORVIK Device..."));
    ui->m_statusbar->repaint();
}

// Every parameter, once, right after the handshake: the pages are filled
// from memory afterwards. The window stays disabled meanwhile and shows how
// far the reading has come (a slow device takes seconds).
bool ZORVIKMiniSetup::readDeviceSettings()
{
    ui->m_statusbar->showMessage(tr("Reading the ZORVIK Device's settings..."));
    m_readProgress->setRange(0, 1);
    m_readProgress->setValue(0);
    m_readProgress->show();
    ui->m_statusbar->repaint();
    const bool read = m_eep->loadAll([this](size_t done, size_t total) {
        m_readProgress->setRange(0, int(total));
        m_readProgress->setValue(int(done));
        m_readProgress->repaint();
    });
    m_readProgress->hide();
    return read;
}

// The device stopped answering, or the port went: the connection ends and
// the port is released before the box, so that nothing (the keep-alive, the
// write cycle) asks the device again behind it. The box says what failed,
// why, and what became of the edits that were meant for the device.
void ZORVIKMiniSetup::loseConnection(const QString& what, const QList<uint16_t>& edits)
{
    const LinkFailure failure = m_control->lastFailure();
    doDisconnect();
    m_messages->showConnectionLostStatus(failure);
    m_messages->showLostConnection(what, failure, edits);
}

void ZORVIKMiniSetup::doConnect()
{
    m_writes->writeBeforeLeaving();
    doDisconnect();
    // Nothing is opened without a port: no port was likely the interface.
    if (ui->m_cmbBoxZorvilink->currentIndex() < 0) {
        showNoDevice(ConnectionText::noPortChosen());
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    showQuerying();
    const QByteArray portName = ui->m_cmbBoxZorvilink->currentText().toLocal8Bit();
    const DeviceConnection::Result result =
        DeviceConnection::connect(*m_control, portName.constData());
    if (result.outcome == DeviceConnection::Outcome::Connected) {
        m_deviceInfo = result.info;
        showDeviceInfo(m_deviceInfo);
        const bool read = readDeviceSettings();
        QGuiApplication::restoreOverrideCursor();
        if (!read) {
            loseConnection(tr("The ZORVIK Device's settings could not be read"), {});
            return;
        }
        m_bConnected = true;
        // Before the corrections the user may accept: those are changes
        // of this session too.
        m_sessionChanges->start(m_eep->snapshot());
        showDeviceInfo(m_deviceInfo);
        refreshPages();
        if (m_review->review(m_writes->correctionNote()))
            m_liveDataTimer.start();
        // After the connection has shown itself.
        QTimer::singleShot(0, this, &ZORVIKMiniSetup::loadSettingsFileOpenedWithProgram);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    const QString port = ui->m_cmbBoxZorvilink->currentText();
    if (m_busyRetry.retry(port, result.outcome, [this, port] { retryConnect(port); })) {
        ui->m_statusbar->showMessage(BusyPortRetry::waitingText(port));
        return;
    }
    showConnectOutcome(result);
}

void ZORVIKMiniSetup::loadSettingsFileOnConnect(const QString& path)
{
    m_settingsFileOnConnect = path;
    ui->m_statusbar->showMessage(
        tr("Connect to a ZORVIK Device to load %1.").arg(QFileInfo(path).fileName()));
}

// Once only: a later connection does not offer the file again.
void ZORVIKMiniSetup::loadSettingsFileOpenedWithProgram()
{
    if (!m_bConnected || m_settingsFileOnConnect.isEmpty())
        return;
    const QString path = std::exchange(m_settingsFileOnConnect, QString());
    m_files->loadFile(path);
}

// Only while the user still wants that port and nothing else connected.
void ZORVIKMiniSetup::retryConnect(const QString& port)
{
    if (!m_bConnected && ui->m_cmbBoxZorvilink->currentText() == port)
        doConnect();
}

// A refused device has its port released before the box: the updater the
// user is sent to must be able to open it.
void ZORVIKMiniSetup::showConnectOutcome(const DeviceConnection::Result& result)
{
    using Outcome = DeviceConnection::Outcome;
    const QString reason = ConnectionText::sentence(result);
    switch (result.outcome) {
    case Outcome::WrongHardware:
        m_deviceInfo = result.info;
        showDeviceInfo(m_deviceInfo);
        m_messages->showWrongHardware();
        ui->m_statusbar->showMessage(tr("Wrong Hardware: %1").arg(reason));
        break;
    case Outcome::WrongApplication:
        m_deviceInfo = result.info;
        showDeviceInfo(m_deviceInfo);
        m_messages->showWrongApplication();
        ui->m_statusbar->showMessage(tr("Wrong Application Version: %1").arg(reason));
        break;
    case Outcome::HandshakeRefused:
        m_deviceInfo = result.info;
        showDeviceInfo(m_deviceInfo);
        ui->m_statusbar->showMessage(tr("ZORVIK Device found, but not connected: %1").arg(reason));
        break;
    case Outcome::Recovery:
        showRecoveryInfo(result.recoveryHardware);
        break;
    default:
        // An adapter that echoed the probe but not a request after it is the
        // port's problem as much as one that echoed nothing.
        const bool adapterFailed = DeviceConnection::adapterFailed(result);
        if (DeviceConnection::isPortFailure(result.outcome) || adapterFailed) {
            showNoDevice();
            const QString port = ui->m_cmbBoxZorvilink->currentText();
            // A port that opened but did not echo has no system words; the
            // link tells a garbled echo from none.
            const std::string openError = m_control->lastOpenError();
            const QString problem = result.outcome == Outcome::NoEcho || adapterFailed
                ? reason
                : PortOpenProblem::reason(result.outcome, openError);
            const bool inBox = PortOpenProblem::needsBox(result.outcome, openError);
            // With a box the status line keeps to the reason, which fits it;
            // the system's words are read in the box.
            ui->m_statusbar->showMessage(
                tr("Cannot use %1: %2")
                    .arg(ShownText::of(port),
                         inBox ? PortOpenProblem::reason(result.outcome, std::string())
                                     : problem));
            if (inBox)
                m_prompts->warning({PortOpenProblem::boxText(port), problem, QString(),
                                    windowTitle(), true});
        } else {
            showNoDevice(reason);
        }
        break;
    }
}

void ZORVIKMiniSetup::doDisconnect()
{
    m_busyRetry.cancel();
    const bool wasConnected = m_bConnected;
    m_liveDataTimer.stop();
    m_control->close();
    m_bConnected = false;
    // An open list has nothing left to revert or restore.
    if (m_listDialog)
        m_listDialog->reject();
    controlGUI();
    // The greyed pages must not go on showing values the device may not
    // hold (edits that were never written, values it refused).
    if (wasConnected)
        m_pages->clear();
    const size_t changed = m_sessionChanges->end();
    m_eep->clear();
    m_readProgress->hide();
    m_sessionChanges->showCount(changed);
}

void ZORVIKMiniSetup::onDisconnectClicked()
{
    m_writes->writeBeforeLeaving();
    doDisconnect();
}

void ZORVIKMiniSetup::doLiveData()
{
    if (m_bConnected
        && m_control->handshake(m_deviceInfo.tokenHigh(), m_deviceInfo.tokenLow()))
        return;
    const LinkFailure failure = m_control->lastFailure();
    const QList<uint16_t> unwritten = m_eep->changedIds();
    doDisconnect();
    m_messages->showConnectionLostStatus(failure);
    m_messages->reportUnwrittenChanges(unwritten);
}

void ZORVIKMiniSetup::closeEvent(QCloseEvent* event)
{
    m_writes->writeBeforeLeaving();
    QMainWindow::closeEvent(event);
    // The simulated device goes with the window, once the window let go of it.
    if (event->isAccepted())
        m_simulatedDeviceMenu->stopDevice();
}

// --------------------------------------------------------------- write cycle

void ZORVIKMiniSetup::OnTimerStarted()
{
    ui->m_btnDisconnect->setEnabled(false);
}

void ZORVIKMiniSetup::onTimerFinished()
{
    // After a lost connection the expiring timer must not offer Disconnect.
    ui->m_btnDisconnect->setEnabled(m_bConnected);
}

// ----------------------------------------------------------- parameter pages

void ZORVIKMiniSetup::controlGUI()
{
    ui->m_tabControl->setEnabled(m_bConnected);
    ui->m_btnConnect->setEnabled(!m_bConnected);
    ui->m_btnDisconnect->setEnabled(m_bConnected);
    for (QAction* action : {ui->action_SaveSettingsAs, ui->action_LoadSettings,
                            ui->action_CompareWithFile, ui->action_ResetToFactorySettings,
                            ui->action_ChangesThisSession, ui->action_RestoreBackup})
        action->setEnabled(m_bConnected);
    if (!m_bConnected) {
        ui->m_lblZorviAppVer->clear();
        ui->m_lblZorviHWVer->clear();
        ui->m_lblZorviEEPVer->clear();
        ui->m_lblZorviSerial->clear();
        return;
    }
    m_pages->rowOf(SwashMixerMode)->refillGeometryList();
    ui->m_frmSetupB->setEnabled(true);
    ui->m_frmParaG->setEnabled(true);
    ui->m_frmParaH->setEnabled(true);
}

void ZORVIKMiniSetup::refreshPages()
{
    controlGUI();
    m_pages->refill();
}

// ------------------------------------------------------------ parameter slots

// A change the rules refuse leaves the parameter memory as it is, and the
// row shows again what it holds.
void ZORVIKMiniSetup::storeChanges(const Rules::Changes& request)
{
    if (m_pages->isFilling() || !m_bConnected)
        return;
    const Rules::ChangeOutcome outcome = Rules::checkChanges(m_eep->snapshot(), request);
    if (!outcome.verdict.accepted()) {
        for (const Rules::Change& change : request)
            m_pages->showStoredValue(change.id);
        m_refusals->showRefusal(outcome.verdict);
        return;
    }
    for (const Rules::Change& change : outcome.changes)
        m_eep->set(change.id, change.value);
}

// A frame rate the pulse length does not allow is never stored: it is
// lowered instead, stored with the change, and the user is told.
void ZORVIKMiniSetup::storeTailServoChange(uint16_t id, int value)
{
    if (m_pages->isFilling() || !m_bConnected)
        return;
    const Rules::ChangeOutcome outcome = Rules::checkChanges(m_eep->snapshot(), {{id, value}});
    if (!outcome.verdict.accepted()) {
        m_pages->showStoredValue(id);
        m_refusals->showRefused(outcome);
        return;
    }
    for (const Rules::Change& change : outcome.changes)
        m_eep->set(change.id, change.value);
    if (outcome.tailServo.corrections.empty())
        return;
    for (const Rules::Change& correction : outcome.tailServo.corrections)
        m_pages->showStoredValue(correction.id);
    m_refusals->showTailServoCorrection(outcome.tailServo);
}

void ZORVIKMiniSetup::swashGeometryChanged(int iIndex)
{
    const int phaseAngle = m_pages->phaseAngleBox()->value();
    m_pages->showGeometry(SwashGeometry::definition(iIndex), phaseAngle);
    storeChanges(Rules::geometryChanges(iIndex, phaseAngle));
}

// The spin box already holds the new value.
void ZORVIKMiniSetup::swashVirtualRotationChanged()
{
    swashGeometryChanged(m_pages->geometryList()->currentIndex());
}

// ----------------------------------------------------------- settings files

void ZORVIKMiniSetup::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_bConnected && !SettingsFileActions::droppedSettingsFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZORVIKMiniSetup::dropEvent(QDropEvent* event)
{
    const QString path = SettingsFileActions::droppedSettingsFile(event->mimeData());
    if (!m_bConnected || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_files->loadFile(path);
}

// ------------------------------------------ what the window lends its actions

LinkFailure ZORVIKMiniSetup::lastLinkFailure() const
{
    return m_control->lastFailure();
}

QString ZORVIKMiniSetup::editsText(const QList<uint16_t>& ids, LinkFailure failure) const
{
    return m_messages->editsText(ids, failure);
}

void ZORVIKMiniSetup::showStatus(const QString& text, int timeoutMs)
{
    ui->m_statusbar->showMessage(text, timeoutMs);
}

void ZORVIKMiniSetup::holdPortList(bool hold)
{
    if (hold)
        m_interfaceTimer.stop();
    else
        m_interfaceTimer.start();
}

} // namespace ZORVI
