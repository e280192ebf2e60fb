// Settings files in the settings window, offscreen, against the simulated
// device in the test's process: the File menu only while connected, saving
// what the device holds, and the preview that every load, reset and
// comparison goes through before anything is written.

#include "ConnectedWindow.h"
#include "DeviceWithState.h"
#include "ModalBoxAnswerer.h"
#include "ParameterIds.h"
#include "Protocol.h"
#include "SettingsFile.h"
#include "SettingsPreview.h"
#include "SettingsWindowSteps.h"
#include "WindowChild.h"
#include "WindowTimers.h"
#include "ZORVIKMiniSetup.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

using ZORVI::SettingsFile;
using ZORVI::SettingsPreview;
using ZORVI::ZORVIKMiniSetup;

using namespace SettingsWindowSteps;
using namespace ZORVI::EEPROM;

namespace {

// The four File actions the window offers; the first test checks that each one is disabled before
// a port is chosen, enabled once connected and disabled again after disconnecting, so a new file
// action belongs in this list.
const char* const FILE_ACTIONS[] = {"action_SaveSettingsAs", "action_LoadSettings",
                                    "action_CompareWithFile", "action_ResetToFactorySettings"};

// What a preview showed, read while it was up.
struct SeenPreview {
    // The preview table's cells joined with " | ", so each row reads setting, current, new; in the
    // out-of-limits rows below, the last cell holds the allowed range instead, as in "150 | 0 to
    // 100". Expected rows are compared as whole strings, so the separator must match exactly.
    QStringList rows; // "setting | current | new"
    // Button texts in the order the box lists them; a list of just "Close" is how the tests see
    // that nothing could be applied.
    QStringList buttons;
    // The preview's labels, read as text at the moment it was shown; corrections is compared to an
    // empty string when the file needed no correction.
    QString corrections;
    QString notes;
    QString summary;
};

// Reads the preview when it comes up and presses the planned button.
class PreviewAnswerer {
public:
    // The handler is installed while the object is constructed, so a PreviewAnswerer must exist
    // before the action that opens the preview is triggered. The lambda captures this, so the
    // answerer has to stay alive for as long as the dialogs object can still call it.
    PreviewAnswerer(ModalBoxAnswerer& dialogs, QDialogButtonBox::StandardButton press)
        : m_press(press)
    {
        dialogs.setOtherHandler([this](QWidget* modal) { return answer(modal); });
    }

    // One entry per distinct preview answered, in the order they came up; tests compare its size
    // to count how many previews the window opened.
    const QList<SeenPreview>& seen() const { return m_seen; }

private:
    // Returns false for any modal that is not a SettingsPreview, and for the preview already
    // answered. Because m_last is a QPointer, it becomes null once that preview is deleted, so a
    // later preview created at the same address is still read and answered.
    bool answer(QWidget* modal)
    {
        auto* preview = qobject_cast<SettingsPreview*>(modal);
        if (!preview || preview == m_last)
            return false;
        m_last = preview;
        // The preview is read before any button is pressed, while its table and labels still hold
        // what the user would see.
        m_seen.append(read(*preview));
        auto* buttons = child<QDialogButtonBox>(*preview, "m_buttons");
        // When the planned button is not in the box (Apply, where only Close is offered), the
        // preview is rejected instead, so it closes either way; the recorded button texts let the
        // test tell which of the two happened.
        if (QPushButton* button = buttons->button(m_press))
            button->click();
        else
            preview->reject();
        return true;
    }

    // Collects every cell, every button text and three labels, looking each widget up by its
    // object name, so renaming one in the preview breaks this reader. It calls text() on every
    // cell's item, so each cell of the table must hold an item.
    static SeenPreview read(SettingsPreview& preview)
    {
        SeenPreview seen;
        auto* table = child<QTableWidget>(preview, "m_tblChanges");
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells.append(table->item(row, column)->text());
            seen.rows.append(cells.join(QStringLiteral(" | ")));
        }
        for (QAbstractButton* button : child<QDialogButtonBox>(preview, "m_buttons")->buttons())
            seen.buttons.append(button->text());
        seen.corrections = child<QLabel>(preview, "m_lblCorrections")->text();
        seen.notes = child<QLabel>(preview, "m_lblNotes")->text();
        seen.summary = child<QLabel>(preview, "m_lblSummary")->text();
        return seen;
    }

    QDialogButtonBox::StandardButton m_press;
    // Null until the first preview, and null again after that preview is destroyed.
    QPointer<SettingsPreview> m_last;
    QList<SeenPreview> m_seen;
};

// True only when the file opened for writing, which truncates anything an earlier test left under
// the same name, and every byte went out; callers QVERIFY the result, so a failed setup stops the
// test before the window is touched.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The window's number for a row: a spin box's value, a list's position.
int shownNumber(ZORVIKMiniSetup& window, const QString& name)
{
    // Spin boxes are looked up first; any other name must be a combo box, whose position in the
    // list is returned rather than its text, so the tail servo row expects 4 for the 333 Hz
    // preset.
    if (auto* spinBox = window.findChild<QSpinBox*>(name))
        return spinBox->value();
    return child<QComboBox>(window, name)->currentIndex();
}

QAction* action(ZORVIKMiniSetup& window, const char* name)
{
    // Null when the window has no action of that name; callers use the result without checking it.
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// The window chooses `path` whenever it asks for a file; the filters it
// offered are kept.
void chooseAlways(ZORVIKMiniSetup& window, const QString& path, QStringList* filters = nullptr)
{
    // Every request gets the same path, whatever the parent, dialog kind or caption; only the
    // filter is kept. The list is captured by pointer, so it must outlive the window's use of this
    // chooser. The save test passes a path without an extension and then reads path plus ".zset".
    window.setFileChooser([path, filters](QWidget*, ZORVIKMiniSetup::FileDialog,
                                          const QString&, const QString& filter) {
        if (filters)
            filters->append(filter);
        return path;
    });
}

bool acceptsDrop(ZORVIKMiniSetup& window, const QString& path)
{
    // Only a drag-enter is sent, never a drop, so asking leaves the device and the window's pages
    // as they were.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Clearing the accepted flag first means a true result can only come from the window accepting
    // the drag.
    enter.ignore();
    QApplication::sendEvent(&window, &enter);
    return enter.isAccepted();
}

// As a drag ends on the window: it enters first (Qt delivers a drop only to
// a widget that a drag has entered in this process), then drops.
void drop(ZORVIKMiniSetup& window, const QString& path)
{
    // Both events point at this one mime data object; it outlives them because sendEvent delivers
    // each event before returning.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

// The file a pilot would write with a few changes of the factory setup.
const QByteArray GAIN_AND_DIRECTION =
    "# ZORVIK settings\nHeadingLockGainID = 0\nHeadingLockGain = 75\nTorqueDirection = -1\n";
// The three rows the preview of GAIN_AND_DIRECTION shows against the factory setup: preset 3
// becomes 0 (user defined), user value 60 becomes 75, direction 1 becomes -1. The file's comment
// line adds no row.
const QString GAIN_ROWS[] = {
    QStringLiteral("Tail - HeadingLock Gain (Preset) | 3 (Medium*) | 0 (User Defined)"),
    QStringLiteral("Tail - HeadingLock Gain (User Defined Value) | 60 | 75"),
    QStringLiteral("Tail - Revomix and Asymmetry (User Defined Main Rotor Torque Direction) | "
                   "1 (Normal) | -1 (Reverse)"),
};

} // namespace

// Each slot builds its own ConnectedWindow and therefore its own simulated device, so no device
// state carries over from one test to the next; only the temporary folder is shared.
class SettingsFilesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void fileMenuAndDropsOnlyWhileConnected();
    void saveWritesPendingEditThenDeviceValues();
    void saveFailureSavesNothing_data();
    void saveFailureSavesNothing();
    void loadPreviewsThenApplies_data();
    void loadPreviewsThenApplies();
    void cancelledDropWritesNothing();
    void fileOpenedWithTheProgramIsPreviewedOnceConnected();
    void previewWithoutApply_data();
    void previewWithoutApply();
    void resetRestoresDefaults();
    void invalidFileNamesLineAndWritesNothing();
    void fileTextIsShownEscaped_data();
    void fileTextIsShownEscaped();
    void previewShowsTheFileNameEscaped();
    void readBackMismatchNamesTheSetting();
    void lostWriteAnswerEndsTheApplyAtOnce();

private:
    // One folder for the whole run: files from earlier tests stay in it, and tests that reuse a
    // name, as the data rows do, overwrite the file before use.
    QTemporaryDir m_folder;
};

void SettingsFilesWindowTest::fileMenuAndDropsOnlyWhileConnected()
{
    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    // This file is never written: a drag of it is accepted while connected, so acceptance here
    // does not need the file to exist, while a ".upd" name is refused.
    const QString path = m_folder.path() + QStringLiteral("/any.zset");
    for (const char* name : FILE_ACTIONS)
        QVERIFY2(!action(window, name)->isEnabled(), name);
    QVERIFY(!acceptsDrop(window, path));

    QVERIFY(connected.choosePort());
    for (const char* name : FILE_ACTIONS)
        QVERIFY2(action(window, name)->isEnabled(), name);
    // Shortcuts are read only while connected, after the actions have been enabled.
    QCOMPARE(action(window, "action_SaveSettingsAs")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(action(window, "action_LoadSettings")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QVERIFY(acceptsDrop(window, path));
    QVERIFY(!acceptsDrop(window, m_folder.path() + QStringLiteral("/firmware.upd")));

    child<QPushButton>(window, "m_btnDisconnect")->click();
    for (const char* name : FILE_ACTIONS)
        QVERIFY2(!action(window, name)->isEnabled(), name);
    QVERIFY(!acceptsDrop(window, path));
    // Enabling, disabling and the drag-enter probes together caused no write to the device.
    QCOMPARE(device.writes(), 0);
}

void SettingsFilesWindowTest::saveWritesPendingEditThenDeviceValues()
{
    // The device starts with two non-factory values, so the file can only match if it was read
    // from the device rather than from defaults.
    ConnectedWindow connected({{HeadingLockGain, 75}, {RevoMixPitch, -20}});
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/saved");
    QStringList filters;
    chooseAlways(window, path, &filters);

    // An edit still in the write cycle goes to the device before the save.
    child<QSpinBox>(window, "m_spinBoxStickDeadband")->setValue(7);
    // Every check below runs straight after trigger without waiting, so they rely on the pending
    // edit being written and the file saved before trigger returns.
    action(window, "action_SaveSettingsAs")->trigger();

    // value(0) yields an empty entry when no box was seen, so the failure message can be built
    // even when the list is empty.
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).informativeText));
    // Exactly one file request, offering a single filter.
    QCOMPARE(filters, QStringList{QStringLiteral("ZORVIK Settings (*.zset)")});
    QCOMPARE(device.stored(StickDeadband), 7);
    SettingsFile file;
    SettingsFile::Error error;
    QVERIFY2(SettingsFile::read((path + QStringLiteral(".zset")).toStdString(), &file, &error),
             error.text().c_str());
    // The saved file holds one setting per parameter, each equal to what the device stores,
    // including the 7 that was still pending.
    QCOMPARE(file.settings().size(), PARAMETER_COUNT);
    for (const SettingsFile::Setting& setting : file.settings())
        QVERIFY2(setting.value == device.stored(setting.id), parameterName(setting.id));
    QCOMPARE(device.stored(HeadingLockGain), 75);
    QCOMPARE(device.stored(RevoMixPitch), -20);
    // The save leaves no edit waiting to be written.
    QVERIFY(!isWritePending(window));
}

void SettingsFilesWindowTest::saveFailureSavesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("said");
    // Whether the window should still be connected after the failure; both rows expect true.
    QTest::addColumn<bool>("connected");

    // The edit the device refuses is not saved as if it were the device's.
    // The device answered: it keeps what it held, and the connection stays.
    QTest::newRow("edit refused") << QStringList{QStringLiteral("--refuse-writes")}
                                  << QStringLiteral("refused.zset")
                                  << QStringLiteral("Nothing has been saved.") << true;
    // Only the path, followed by a colon, is checked in the box; it stays relative here and is
    // turned into native separators before the search.
    QTest::newRow("no such folder") << QStringList() << QStringLiteral("missing/any.zset")
                                    << QStringLiteral("missing/any.zset:") << true;
}

void SettingsFilesWindowTest::saveFailureSavesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, said);
    QFETCH(bool, connected);

    // The row's extra arguments are handed to the fixture as standard strings.
    std::vector<std::string> extra;
    for (const QString& argument : arguments)
        extra.push_back(argument.toStdString());
    ConnectedWindow session({}, extra);
    auto& [device, window, boxes, dialogs] = session;
    QVERIFY(session.choosePort());
    const QString path = m_folder.path() + QLatin1Char('/') + file;
    chooseAlways(window, path);

    // The same pending edit as in the save test, so a refused write happens during the save in the
    // first row.
    child<QSpinBox>(window, "m_spinBoxStickDeadband")->setValue(7);
    action(window, "action_SaveSettingsAs")->trigger();

    // Exactly one box, with the critical icon.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    // The box names paths as the system writes them (backslashes on Windows).
    QVERIFY2(boxes.seen()[0].informativeText.contains(QDir::toNativeSeparators(said)),
             qPrintable(boxes.seen()[0].informativeText));
    // Neither row may leave a file behind at the chosen path.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(isConnected(window), connected);
}

void SettingsFilesWindowTest::loadPreviewsThenApplies_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Values>("stored");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("shown");
    // The corrections label's expected text; empty for the row whose file needs no correction.
    QTest::addColumn<QString>("explained");

    // One write and no correction: the file's three values are stored as given, and the gain spin
    // box shows 75.
    QTest::newRow("gain and direction")
        << GAIN_AND_DIRECTION << QStringList(std::begin(GAIN_ROWS), std::end(GAIN_ROWS))
        << Values{{HeadingLockGainID, 0}, {HeadingLockGain, 75}, {TorqueDirection, -1}}
        << QStringLiteral("m_spinBoxHeadingLockGain") << 75 << QString();
    // 2000 us allow at most 333 Hz: the 560 Hz the file asks for is lowered.
    QTest::newRow("tail servo lowered")
        << QByteArray("TailServoCPPLID = 0\nTailServoCPPL = 2000\nTailServoFrequencyID = 5\n")
        << QStringList{
               QStringLiteral("Tail Servo - Center Position Pulse Length (Preset) | 3 (1520us*) "
                              "| 0 (User Defined)"),
               QStringLiteral("Tail Servo - Center Position Pulse Length (User Defined Value) | "
                              "1520 | 2000"),
               QStringLiteral("Tail Servo - Frequency (Preset) | 1 (50 Hz*) | 4 (333 Hz) - "
                              "corrected from 5 (560 Hz)")}
        << Values{{TailServoCPPLID, 0}, {TailServoCPPL, 2000}, {TailServoFrequencyID, 4}}
        << QStringLiteral("m_cmbBoxTailServoFrequencyID") << 4
        << QStringLiteral("Corrected: a Center Position Pulse Length of 2000 us allows a Tail "
                          "Servo Frequency of at most 333 Hz, so the frame rate is lowered to the "
                          "333 Hz preset.");
}

void SettingsFilesWindowTest::loadPreviewsThenApplies()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QFETCH(Values, stored);
    QFETCH(QString, row);
    QFETCH(int, shown);
    QFETCH(QString, explained);

    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/load.zset");
    QVERIFY(writeText(path, text));
    chooseAlways(window, path);
    // Apply is pressed as soon as the preview is read, so the load goes on to write.
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    action(window, "action_LoadSettings")->trigger();

    QCOMPARE(preview.seen().size(), 1);
    QCOMPARE(preview.seen()[0].rows, rows);
    QCOMPARE(preview.seen()[0].corrections, explained);
    // Neither row's file names a device, so the same note is expected in both.
    QVERIFY(preview.seen()[0].notes.contains(QStringLiteral("does not name the ZORVIK Device")));
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).informativeText));
    // One write for the whole apply, although each row changes three settings.
    QCOMPARE(device.writes(), 1);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QCOMPARE(device.stored(it.key()), it.value());
    // The page shows the stored value once the apply is over: 75 in the spin box, or position 4 in
    // the frequency list.
    QCOMPARE(shownNumber(window, row), shown);
    QVERIFY(!isWritePending(window));
}

void SettingsFilesWindowTest::cancelledDropWritesNothing()
{
    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/dropped.zset");
    // Dropping needs no file chooser: the path comes with the drop.
    QVERIFY(writeText(path, GAIN_AND_DIRECTION));
    // A snapshot of the device's whole state, so any change at all, not just to the three
    // settings, would fail the test.
    const QByteArray before = device.stateBytes();
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Cancel);

    drop(window, path);

    QCOMPARE(preview.seen().size(), 1);
    // The preview was filled in and offered Apply before Cancel was pressed.
    QCOMPARE(preview.seen()[0].rows.size(), 3);
    QVERIFY(preview.seen()[0].buttons.contains(QStringLiteral("Apply")));
    QCOMPARE(device.writes(), 0);
    QCOMPARE(device.stateBytes(), before);
    // The page still shows the factory value 60, not the file's 75.
    QCOMPARE(shownNumber(window, QStringLiteral("m_spinBoxHeadingLockGain")), 60);
}

// ZORVIKMicroSettings heli.zset: nothing to compare before a device is
// connected; the preview comes with the connection, and only with the first.
void SettingsFilesWindowTest::fileOpenedWithTheProgramIsPreviewedOnceConnected()
{
    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    // No port is chosen here: the device is ready but the window has not connected to it yet.
    QVERIFY(device.isReady());
    const QString path = m_folder.path() + QStringLiteral("/opened.zset");
    QVERIFY(writeText(path, GAIN_AND_DIRECTION));
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    // While disconnected, asking for the file only names it in the status text; no preview comes
    // up.
    window.loadSettingsFileOnConnect(path);
    QVERIFY(statusText(window).contains(QStringLiteral("opened.zset")));
    QCOMPARE(preview.seen().size(), 0);
    connectByButton(window, device.portName());

    // QTRY waits because the preview follows the connection through the event loop rather than
    // inside connectByButton.
    QTRY_COMPARE(preview.seen().size(), 1);
    QCOMPARE(preview.seen()[0].rows, QStringList(std::begin(GAIN_ROWS), std::end(GAIN_ROWS)));
    QTRY_COMPARE(device.stored(HeadingLockGain), 75);
    QCOMPARE(device.writes(), 1);

    // Connecting again with the file already applied brings no second preview, even after pending
    // events have been processed.
    connectByButton(window, device.portName());
    QVERIFY(isConnected(window));
    QCoreApplication::processEvents();
    QCOMPARE(preview.seen().size(), 1);
}

void SettingsFilesWindowTest::previewWithoutApply_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("note");

    // Values outside limits show their range in the last cell; PitchBoost = 5 gets no row here.
    QTest::newRow("outside limits")
        << QStringLiteral("action_LoadSettings")
        << QByteArray("HeadingLockGain = 150\nSwashServoFrequency = 20\nPitchBoost = 5\n")
        << QStringList{
               QStringLiteral("Tail - HeadingLock Gain (User Defined Value) | 150 | 0 to 100"),
               QStringLiteral("Swashplate Servo - Frequency (User Defined Value) | 20 | 50 to "
                              "200")}
        << QStringLiteral("does not name the ZORVIK Device");
    // The comparison shows the same rows as a load would, together with a note on the older data
    // version.
    QTest::newRow("compare")
        << QStringLiteral("action_CompareWithFile")
        << QByteArray("# hardware 8.2, application 3.1.7, data 1.1\n") + GAIN_AND_DIRECTION
        << QStringList(std::begin(GAIN_ROWS), std::end(GAIN_ROWS))
        << QStringLiteral("saved under data version 1.1; this ZORVIK Device has data version 1.2");
    // A file from other hardware shows no rows at all, only the note.
    QTest::newRow("other hardware")
        << QStringLiteral("action_LoadSettings")
        << QByteArray("# hardware 9.1, application 3.1.7, data 1.2\n") + GAIN_AND_DIRECTION
        << QStringList()
        << QStringLiteral("saved from hardware version 9.1; this ZORVIK Device is hardware "
                          "version 8.2");
}

// Nothing is offered to store: a file this device does not take (values
// outside its limits, saved from another hardware), and a comparison,
// which only looks.
void SettingsFilesWindowTest::previewWithoutApply()
{
    QFETCH(QString, actionName);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QFETCH(QString, note);

    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/look.zset");
    QVERIFY(writeText(path, text));
    chooseAlways(window, path);
    const QByteArray before = device.stateBytes();
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    // The temporary QByteArray lives until the end of this statement, and action() turns the
    // pointer into a QString at once.
    action(window, actionName.toLatin1().constData())->trigger();

    QCOMPARE(preview.seen().size(), 1);
    QCOMPARE(preview.seen()[0].rows, rows);
    // Only Close is offered, so the answerer finds no Apply and rejects the preview.
    QCOMPARE(preview.seen()[0].buttons, QStringList{QStringLiteral("Close")});
    QVERIFY2(preview.seen()[0].notes.contains(note), qPrintable(preview.seen()[0].notes));
    QCOMPARE(device.writes(), 0);
    // The whole device state is unchanged after the preview closes.
    QCOMPARE(device.stateBytes(), before);
}

void SettingsFilesWindowTest::resetRestoresDefaults()
{
    // Three values away from the factory setup, so the reset preview lists three rows.
    ConnectedWindow connected({{HeadingLockGain, 75}, {TailAsymmetry, 10}, {PitchBoostID, 0}});
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    action(window, "action_ResetToFactorySettings")->trigger();

    QCOMPARE(preview.seen().size(), 1);
    QCOMPARE(preview.seen()[0].rows.size(), 3);
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).informativeText));
    // The factory values these settings return to: 60, 0 and 1.
    QCOMPARE(device.stored(HeadingLockGain), 60);
    QCOMPARE(device.stored(TailAsymmetry), 0);
    QCOMPARE(device.stored(PitchBoostID), 1);
    QCOMPARE(shownNumber(window, QStringLiteral("m_spinBoxTailAsymmetry")), 0);

    // Once more: the device already holds its factory settings.
    action(window, "action_ResetToFactorySettings")->trigger();
    QCOMPARE(preview.seen().size(), 2);
    QVERIFY(preview.seen()[1].rows.isEmpty());
    QCOMPARE(preview.seen()[1].buttons, QStringList{QStringLiteral("Close")});
    QCOMPARE(device.writes(), 1);
}

void SettingsFilesWindowTest::invalidFileNamesLineAndWritesNothing()
{
    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/broken.zset");
    QVERIFY(writeText(path, "# ZORVIK settings\nHeadingLockGain = 75\nNoSuchSetting = 3\n"));
    chooseAlways(window, path);
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    action(window, "action_LoadSettings")->trigger();

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.seen()[0].text.contains(QStringLiteral("broken.zset")),
             qPrintable(boxes.seen()[0].text));
    QVERIFY2(boxes.seen()[0].informativeText.contains(QStringLiteral("line 3: ")),
             qPrintable(boxes.seen()[0].informativeText));
    // An invalid file never reaches the preview, and nothing is written.
    QVERIFY(preview.seen().isEmpty());
    QCOMPARE(device.writes(), 0);
}

// True when the text holds a control character other than the line breaks
// the window itself puts between its parts.
bool holdsControlCharacter(const QString& text)
{
    // Counts C0 controls except the newline, DEL and the C1 range; a tab counts, so a tab in a
    // file name must appear escaped.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c != QLatin1Char('\n')
            && (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F));
    });
}

void SettingsFilesWindowTest::fileTextIsShownEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");

    // Escape bytes in a comment line must appear written out as "\x1b" text.
    QTest::newRow("serial line")
        << QStringLiteral("forged.zset")
        << QByteArray("# serial \x1b[2J\x1b[HApply? [y/N]\nHeadingLockGain = 75\n")
        << QStringLiteral("\\x1b[2J\\x1b[HApply?");
    // An invalid value is shown quoted, with its control bytes written out.
    QTest::newRow("value") << QStringLiteral("value.zset")
                           << QByteArray("HeadingLockGain = 75\x07\x1b[1m\n")
                           << QStringLiteral("\"75\\x07\\x1b[1m\"");
    // The value "high" makes the file invalid, so the box shows the name, where the tab appears as
    // "\x09".
    QTest::newRow("file name") << QStringLiteral("heli\x1b[2J\t.zset")
                               << QByteArray("HeadingLockGain = high\n")
                               << QStringLiteral("heli\\x1b[2J\\x09.zset");
}

// What an invalid file holds, and its name, are shown escaped in the box,
// and the box names the file's path once.
void SettingsFilesWindowTest::fileTextIsShownEscaped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
#ifdef _WIN32
    // Windows file names cannot hold control characters: only Linux ones can.
    if (holdsControlCharacter(name))
        QSKIP("a file name with control characters cannot be made on Windows");
#endif

    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QLatin1Char('/') + name;
    QVERIFY(writeText(path, text));
    chooseAlways(window, path);
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    action(window, "action_LoadSettings")->trigger();

    QCOMPARE(boxes.count(), 1);
    // Text and informative text are joined with a newline, the one control character
    // holdsControlCharacter allows.
    const QString boxText =
        boxes.seen()[0].text + QLatin1Char('\n') + boxes.seen()[0].informativeText;
    QVERIFY2(!holdsControlCharacter(boxText), qPrintable(boxText));
    QVERIFY2(boxText.contains(shown), qPrintable(boxText));
    // The folder path, in native separators, appears exactly once in the informative text.
    QCOMPARE(boxes.seen()[0].informativeText.count(QDir::toNativeSeparators(m_folder.path())), 1);
    QVERIFY(preview.seen().isEmpty());
    QCOMPARE(device.writes(), 0);
}

// The preview of a file whose name holds control characters shows them
// escaped.
void SettingsFilesWindowTest::previewShowsTheFileNameEscaped()
{
#ifdef _WIN32
    // Windows file names cannot hold control characters: only Linux ones can.
    QSKIP("a file name with control characters cannot be made on Windows");
#endif
    ConnectedWindow connected;
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/heli\x1b[2J.zset");
    QVERIFY(writeText(path, "HeadingLockGain = 75\n"));
    chooseAlways(window, path);
    // Cancel is planned; if the comparison offers only Close, the answerer rejects the preview
    // instead.
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Cancel);

    action(window, "action_CompareWithFile")->trigger();

    QCOMPARE(preview.seen().size(), 1);
    const SeenPreview& seen = preview.seen()[0];
    const QString shown = seen.summary + QLatin1Char('\n') + seen.notes;
    QVERIFY2(!holdsControlCharacter(shown), qPrintable(shown));
    // The summary quotes the name and writes its escape byte out as text.
    QVERIFY2(seen.summary.contains(QStringLiteral("\"heli\\x1b[2J.zset\"")),
             qPrintable(seen.summary));
    QCOMPARE(device.writes(), 0);
}

// The device stores other values than were written: the user is told
// which settings, and the pages show what the device holds.
void SettingsFilesWindowTest::readBackMismatchNamesTheSetting()
{
    // The device is started with the option that makes it store other values than those written.
    ConnectedWindow connected({}, {"--alter-writes"});
    auto& [device, window, boxes, dialogs] = connected;
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/altered.zset");
    QVERIFY(writeText(path, "HeadingLockGain = 75\n"));
    chooseAlways(window, path);
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);

    action(window, "action_LoadSettings")->trigger();

    QCOMPARE(preview.seen().size(), 1);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    // The expected text uses whatever value the device really kept, so the test does not depend on
    // which value it picks.
    const QString expected = QStringLiteral("Tail - HeadingLock Gain (User Defined Value): "
                                            "written 75, the device holds %1")
                                 .arg(device.stored(HeadingLockGain));
    QVERIFY2(boxes.seen()[0].informativeText.contains(expected),
             qPrintable(boxes.seen()[0].informativeText));
    QVERIFY(device.stored(HeadingLockGain) != 75);
    // The page shows the device's value, not the 75 that was written.
    QCOMPARE(shownNumber(window, QStringLiteral("m_spinBoxHeadingLockGain")),
             device.stored(HeadingLockGain));
}

// The write of a file goes out and its answer never comes back (the device
// stored it, as it happens): the apply ends there, without reading back
// from a device that may be gone; the window disconnects and says that
// nobody knows what the device holds now.
void SettingsFilesWindowTest::lostWriteAnswerEndsTheApplyAtOnce()
{
    ConnectedWindow connected({}, {"--lose-write-answers"});
    auto& [device, window, boxes, dialogs] = connected;
    // A lambda cannot capture a structured binding before C++20: it names
    // the fixture's members.
    boxes.noteWhileShown(
        [&] { return isConnected(connected.window) ? "connected" : "disconnected"; });
    QVERIFY(connected.choosePort());
    const QString path = m_folder.path() + QStringLiteral("/lost.zset");
    QVERIFY(writeText(path, "HeadingLockGain = 75\n"));
    chooseAlways(window, path);
    PreviewAnswerer preview(dialogs, QDialogButtonBox::Apply);
    // While the preview is open the window keeps the connection alive with a
    // handshake every 50 ms; those are not the apply's.
    const auto link = [&] { return &connected.device.device().link(); };
    // Every request sent so far, minus the handshakes, so the keep-alive traffic during the
    // preview cannot change the count.
    const auto requestsBesideKeepAlive = [&] {
        const size_t keepAlive = link()->requests(ZORVI::Protocol::COMMAND_HANDSHAKE).size();
        return int(link()->requestCount() - keepAlive);
    };
    // Taken after connecting and before the load, so only the apply's requests can add to it.
    const int before = requestsBesideKeepAlive();

    action(window, "action_LoadSettings")->trigger();

    QCOMPARE(preview.seen().size(), 1);
    QCOMPARE(boxes.count(), 1);
    // A copy, so the checks below read one fixed entry.
    const SeenBox box = boxes.seen()[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("lost.zset was not applied as shown"));
    QVERIFY2(box.informativeText.startsWith(QStringLiteral("The device did not answer")),
             qPrintable(box.informativeText));
    QVERIFY2(box.informativeText.contains(
                 QStringLiteral("It is not known whether the ZORVIK Device stored these "
                                "changes")),
             qPrintable(box.informativeText));
    QVERIFY(box.informativeText.contains(
        QStringLiteral("- Tail - HeadingLock Gain (User Defined Value)")));
    QVERIFY(box.informativeText.contains(QStringLiteral("DO NOT FLY!")));
    // Recorded by the callback while the box was up: the window had already disconnected before
    // showing it.
    QCOMPARE(box.stateWhileShown, QStringLiteral("disconnected"));
    // The write alone: nothing read back, nothing asked again.
    QCOMPARE(requestsBesideKeepAlive(), before + 1);
    // The device did store the value even though its answer was lost.
    QCOMPARE(device.stored(HeadingLockGain), 75);
    QVERIFY(!isConnected(window));
}

// Runs every private slot in declaration order within one application; the moc include is needed
// because this Q_OBJECT class is declared in the .cpp.
QTEST_MAIN(SettingsFilesWindowTest)
#include "SettingsFilesWindowTest.moc"
