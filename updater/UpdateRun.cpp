#include "UpdateRun.h"

#include "DeviceSettings.h"
#include "SettingsBackup.h"
#include "Update.h"
#include "UpdateFile.h"
#include "UpdateJournal.h"
#include "win32/SignalPortRelease.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace ZORVI {

namespace {

// The guidance of an outcome names the updater window's buttons.
const UpdateOutcome::Actions WINDOW_ACTIONS{"press \"Start Update...\"", "press \"Refresh\""};

} // namespace

UpdateRun::UpdateRun(Control& control, const UpdateFile& file, const QByteArray& port,
                     Host& host, QObject* parent)
    : QObject(parent)
    , m_control(control)
    , m_file(file)
    , m_port(port)
    , m_host(host)
{
}

void UpdateRun::run()
{
    m_host.showStage(Stage::CheckingInterface);
    // An adapter that cannot be opened or does not echo ends the run here:
    // nothing is asked, sent or recorded, and the user is told which.
    if (m_host.openCheckedPort())
        runOnOpenPort();
    m_control.close();
}

void UpdateRun::runOnOpenPort()
{
    const DeviceConnection::Result before = m_host.queryDevice();
    if (!hardwareAccepted(before) || !m_host.confirmUpdate(before))
        return;
    if (before.outcome == DeviceConnection::Outcome::Found && !backUpSettings())
        return;
    // A SIGTERM from here on stops the transfer before its next record; the
    // run still asks the device, records the line and shows the outcome,
    // then the window closes.
    Communication::Serial::SignalPortRelease::holdStops();
    transferChosenFile();
    waitForDevice();
    // Also after a failure: the window shows the state the device is in.
    const DeviceConnection::Result after = m_host.queryDevice();
    m_control.close();
    m_outcome = UpdateOutcome::judge(m_file.update(), m_control.lastTransfer(), after,
                                     WINDOW_ACTIONS);
    recordRun(before, after);
    m_stopRequested = Communication::Serial::SignalPortRelease::letStopsThrough() != 0;
}

// Firmware for other hardware can leave the device unusable: it takes an
// explicit Yes. Without an answer from the device there is nothing to check.
bool UpdateRun::hardwareAccepted(const DeviceConnection::Result& device)
{
    const std::string mismatch = UpdateOutcome::hardwareMismatch(m_file.update(), device);
    return mismatch.empty() || m_host.installOnOtherHardware(mismatch);
}

// After the confirmation and before the mode request: the settings as the
// device holds them, saved where the next update's backups go too. The
// transfer then starts on the port opened and checked afresh.
bool UpdateRun::backUpSettings()
{
    m_host.showStage(Stage::BackingUp);
    m_control.close();
    DeviceSettings reading(m_control);
    std::optional<BackupProblem> problem;
    if (reading.read(m_port.constData()) != DeviceSettings::Outcome::Read) {
        problem = BackupProblem{BackupProblem::Kind::Unreadable, reading.problem()};
    } else {
        m_backup = reading.file();
        std::string path;
        std::string error;
        if (SettingsBackup::save(m_backup, reading.info(), &path, &error))
            m_backupPath = QString::fromStdString(path);
        else
            problem = BackupProblem{BackupProblem::Kind::NotSaved, error};
    }
    m_control.close();
    if (problem && !m_host.updateWithoutBackup(*problem))
        return false;
    if (!m_backupPath.isEmpty())
        m_host.showBackedUp(m_backupPath);
    return m_host.openCheckedPort();
}

// The update as it was read when the file was chosen: what the user saw and
// confirmed, whatever became of the file since. The transfer's thread has
// the controller to itself until it ends; this thread waits for that in an
// event loop, so the window goes on handling its events. Should the loop end
// early (the application told to quit), join() still waits for the
// transfer's end: the controller never has two users at once.
void UpdateRun::transferChosenFile()
{
    m_host.showStage(Stage::Transferring);
    m_lastPercent = -1;
    m_control.setProgressHandler([this](int percent) { reportProgress(percent); });
    QEventLoop ended;
    connect(this, &UpdateRun::transferEnded, &ended, &QEventLoop::quit, Qt::QueuedConnection);
    std::thread transfer([this] {
        // How it went is in the controller's transfer report.
        m_control.transferUpdate(m_file.update());
        emit transferEnded();
    });
    ended.exec();
    transfer.join();
    m_control.setProgressHandler(nullptr);
}

// On the transfer's thread: the controller reports before every record; the
// window needs each percentage once.
void UpdateRun::reportProgress(int percent)
{
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    emit progressed(percent);
}

// The device restarts into its new firmware. The window keeps handling
// events meanwhile (a close request is answered, the labels repaint), with
// everything that could start something disabled.
void UpdateRun::waitForDevice()
{
    m_host.showStage(Stage::WaitingForDevice);
    QEventLoop loop;
    QTimer::singleShot(m_restartWait, &loop, &QEventLoop::quit);
    loop.exec();
}

void UpdateRun::recordRun(const DeviceConnection::Result& before,
                          const DeviceConnection::Result& after)
{
    UpdateJournal::Entry entry = m_outcome->journalEntry(m_port.toStdString(), m_file, before,
                                                         after, m_control.lastTransfer());
    entry.backup = m_backupPath.toStdString();
    m_recorded = UpdateJournal::append(entry);
}

} // namespace ZORVI
