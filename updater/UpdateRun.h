#pragma once

#include "Control.h"
#include "DeviceConnection.h"
#include "SettingsFile.h"
#include "UpdateOutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace ZORVI {

class UpdateFile;

// One firmware update, from the adapter check to the line in the update
// records: the device asked, the hardware checked and the update confirmed,
// the settings backed up, the records sent, the device's restart waited
// out, the device asked again, the outcome judged and recorded. What the
// user sees and answers on the way is the window's (the Host); the run
// shows no words of its own.
//
// The transfer runs on a thread of its own, which holds the controller for
// as long as it lasts: the window's thread goes on handling its events (the
// bar moves, the window repaints, a close request is answered) and touches
// the controller only before and after. The progress reaches the window's
// thread as queued signals, in order.
class UpdateRun : public QObject {
    Q_OBJECT

public:
    // The device needs this long to start its new firmware before it is
    // asked again.
    static constexpr std::chrono::milliseconds DEVICE_RESTART_WAIT{2000};

    // Where the run is, for the window's status line.
    enum class Stage {
        CheckingInterface,
        BackingUp,
        Transferring, // the device's labels no longer tell what it runs
        WaitingForDevice
    };

    // Why no backup could be made; detail in the link's or the system's
    // words (English).
    struct BackupProblem {
        enum class Kind { Unreadable, NotSaved };
        Kind kind = Kind::Unreadable;
        std::string detail;
    };

    // What the run asks of the window it runs in.
    class Host {
    public:
        virtual ~Host() = default;
        // Opens the port and checks the adapter; when either fails, says
        // why and leaves the port closed.
        virtual bool openCheckedPort() = 0;
        // Asks the device on the open port and shows what answered.
        virtual DeviceConnection::Result queryDevice() = 0;
        // Firmware for other hardware: true only on an explicit Yes.
        virtual bool installOnOtherHardware(const std::string& mismatch) = 0;
        virtual bool confirmUpdate(const DeviceConnection::Result& device) = 0;
        virtual bool updateWithoutBackup(const BackupProblem& problem) = 0;
        virtual void showStage(Stage stage) = 0;
        virtual void showBackedUp(const QString& path) = 0;
    };

    // The port is the one the host opens; the file and the controller must
    // outlive the run.
    UpdateRun(Control& control, const UpdateFile& file, const QByteArray& port, Host& host,
              QObject* parent = nullptr);

    // The wait for the device's restart; DEVICE_RESTART_WAIT unless set.
    void setRestartWait(std::chrono::milliseconds wait) { m_restartWait = wait; }

    // Runs the update through to its record; the window's events are handled
    // meanwhile. Returns when the run has ended, the port closed again.
    void run();

    // Whether the records were sent (or tried): only such a run has an
    // outcome, a record line and a transfer report.
    bool transferred() const { return m_outcome.has_value(); }
    const UpdateOutcome& outcome() const { return *m_outcome; }
    const Control::TransferReport& transfer() const { return m_control.lastTransfer(); }
    // False when the update records could not take the run's line.
    bool recorded() const { return m_recorded; }
    // A stop signal came during the transfer: the program ends after the
    // outcome is shown.
    bool stopRequested() const { return m_stopRequested; }
    // The settings saved before the transfer; the path is empty when none
    // was made.
    const SettingsFile& backup() const { return m_backup; }
    const QString& backupPath() const { return m_backupPath; }

signals:
    // Each new percentage of the transfer, from 0 to 100 when it ends well.
    // Emitted on the transfer's thread: connect to it queued (or through
    // an object of the window's thread).
    void progressed(int percent);
    void transferEnded();

private:
    void runOnOpenPort();
    bool hardwareAccepted(const DeviceConnection::Result& device);
    // Reads and saves the device's settings, then opens the port again for
    // the transfer: false when the run ends here (nothing sent).
    bool backUpSettings();
    void transferChosenFile();
    void reportProgress(int percent);
    void waitForDevice();
    void recordRun(const DeviceConnection::Result& before, const DeviceConnection::Result& after);

    Control& m_control;
    const UpdateFile& m_file;
    QByteArray m_port;
    Host& m_host;
    std::chrono::milliseconds m_restartWait = DEVICE_RESTART_WAIT;
    std::optional<UpdateOutcome> m_outcome;
    bool m_recorded = false;
    bool m_stopRequested = false;
    SettingsFile m_backup;
    QString m_backupPath;
    // Touched by the transfer's thread only.
    int m_lastPercent = -1;
};

} // namespace ZORVI
