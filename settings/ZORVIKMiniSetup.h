#pragma once

#include "BusyPortRetry.h"
#include "DeviceConnection.h"
#include "DeviceInfo.h"
#include "DeviceLabels.h"
#include "ParameterPages.h"
#include "ParameterRules.h"
#include "PortList.h"
#include "Prompts.h"
#include "SettingsFileActions.h"
#include "SettingsWindowContext.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QDragEnterEvent;
class QDropEvent;
class QProgressBar;

namespace Ui {
class ZORVIKMiniSetupClass;
}

namespace ZORVI {

class ChangeRefusals;
class ConnectionMessages;
class Control;
class ParameterRow;
class DeviceValuesReview;
class SessionChangeActions;
class SettledChoice;
class SimulatedDeviceMenu;
class WriteCycleOutcome;

namespace EEPROM {
class EEP;
}

// The settings program's main window: the interface port list, the
// connection to the device with its version rules and keep-alive, and the
// parameter pages whose rows edit the device's parameter memory. What it
// does with settings files, with the device's values on connecting and with
// this session's changes is done by classes of their own, in its context.
class ZORVIKMiniSetup : public QMainWindow, private SettingsWindowContext {
    Q_OBJECT

public:
    // Talks to the device through a controller of its own.
    explicit ZORVIKMiniSetup(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    // Talks to the device through the given controller (a test's, on a
    // simulated port); a null one is replaced by a controller of its own.
    explicit ZORVIKMiniSetup(std::unique_ptr<Control> control, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = {});
    ~ZORVIKMiniSetup() override;

    const QString& version() const { return m_version; }

    // Chooses a listed port as the program's start does for --port NAME,
    // without connecting: "Connect" does that. False, and the selection
    // left as it was, when no such port is listed.
    bool preselectPort(const QString& name);
    // A settings file opened with the program (from the command line or the
    // desktop's "Open With"): it is previewed for loading as soon as a device
    // is connected, since only then is there something to compare it with.
    void loadSettingsFileOnConnect(const QString& path);
    // The ports the window lists, in its order.
    const Communication::PortList::Names& listedPorts() const { return m_ports.known(); }

    // The messages and file dialogs the window shows: message boxes by
    // default; a test's double instead. A null one restores the boxes.
    void setPrompts(std::unique_ptr<Prompts> prompts);
    // Asks the user for a settings file to open or to save to: the path, or
    // empty when cancelled. The prompts' file dialogs by default; the
    // window tests put their own chooser here instead of driving a dialog.
    using FileDialog = SettingsFileActions::FileDialog;
    using FileChooser = SettingsFileActions::FileChooser;
    void setFileChooser(FileChooser chooser);
    // How long after the last change an edit is written: EEP::WRITE_DELAY_MS
    // unless set here.
    void setWriteDelay(int delayMs);
    void libraryInfo(char* buildDate, uint32_t size, uint32_t* major, uint32_t* minor,
                     uint32_t* patch) const;

private slots:
    void onInterfaceTimer();
    void onAbout();
    void doConnect();
    void doDisconnect();
    // The Disconnect button: pending edits are written first.
    void onDisconnectClicked();
    void OnTimerStarted();
    void onTimerFinished();
    void controlGUI();
    void doLiveData();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A settings file dropped on the connected window is loaded as by
    // "Load Settings...".
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildPortList();
    // The Help menu's simulated device: its port chosen once it is ready,
    // and let go of before it stops.
    void addHelpMenu();
    void chooseSimulatedDevice(const QString& port);
    void releaseSimulatedDevice(const QString& port);
    void showNoDevice(const QString& reason = QString());
    void showDeviceInfo(const DeviceInfo& info);
    void showRecoveryInfo(uint8_t hardwareByte);

    void connectParameterRows();
    // The page's Tab stop (where the focus starts, and the keys scroll the
    // page): named, and framed while it has the focus.
    void showPageFocus();
    // A preset chosen, a value changed or typed: stored through the rules.
    void storeEdit(uint16_t id, int value);
    void choiceChosen(uint16_t id, int index);
    void swashGeometryChanged(int index);
    void swashVirtualRotationChanged();
    void refusePhaseAngle(int value);
    void commitTypedValues() override;
    // Reads every parameter after the handshake, with the progress in the
    // status bar; false when a request failed.
    bool readDeviceSettings();
    // The connection ended by a failed request: disconnected, the port
    // released, and a box with `what`, the link's reason and the fate of
    // `edits`.
    void loseConnection(const QString& what, const QList<uint16_t>& edits) override;
    QString editsText(const QList<uint16_t>& ids, LinkFailure failure) const override;
    void refillPages() override { m_pages->refill(); }
    void refreshPages();

    // Every store from a row goes through the rules that all front ends
    // share: a refused change snaps the row back and says why.
    void storeChanges(const Rules::Changes& request);
    void storeTailServoChange(uint16_t id, int value);

    void showConnectOutcome(const DeviceConnection::Result& result);
    void retryConnect(const QString& port);
    void showQuerying();

    // A settings file opened with the program, once a device is connected.
    void loadSettingsFileOpenedWithProgram();

    // What the window lends the classes that act for it.
    bool isConnected() const override { return m_bConnected; }
    EEPROM::EEP& memory() const override { return *m_eep; }
    const DeviceInfo& connectedDevice() const override { return m_deviceInfo; }
    LinkFailure lastLinkFailure() const override;
    Prompts& prompts() override { return *m_prompts; }
    QWidget* dialogParent() override { return this; }
    void showStatus(const QString& text, int timeoutMs) override;
    QString settingName(uint16_t id) const override { return m_pages->settingText(id); }
    QString settingCaption(uint16_t id) const override { return m_pages->captionOf(id); }
    QString valueText(uint16_t id, int value) const override
    {
        return m_pages->valueText(id, value);
    }
    QString shownSetting(uint16_t setting, const Rules::Parameters& parameters) const override
    {
        return m_pages->shownSetting(setting, parameters);
    }
    QString presetText(uint16_t id, int index) const override
    {
        return m_pages->presetText(id, index);
    }
    QString geometryName(int index) const override { return m_pages->geometryName(index); }
    int shownValue(uint16_t id) override { return m_pages->shownValue(id); }
    void writeCycleEnded() override { onTimerFinished(); }
    void disconnectDevice() override { doDisconnect(); }
    void holdPortList(bool hold) override;
    void showingList(QDialog* dialog) override { m_listDialog = dialog; }

    std::unique_ptr<Ui::ZORVIKMiniSetupClass> ui;
    std::unique_ptr<Control> m_control;
    QString m_version;
    std::unique_ptr<EEPROM::EEP> m_eep;
    std::unique_ptr<DeviceLabels> m_deviceLabels;
    DeviceInfo m_deviceInfo;
    bool m_bConnected;
    QTimer m_interfaceTimer;
    Communication::PortList m_ports;
    // A new port that is busy (ModemManager probing it) is connected again.
    BusyPortRetry m_busyRetry;
    QString m_settingsFileOnConnect;
    QTimer m_liveDataTimer;
    QProgressBar* m_readProgress = nullptr;
    // Filling the pages writes nothing to the device. Connecting writes
    // only the previous connection's pending edits (before it ends) and the
    // corrections the user accepts in the review of the device's values.
    std::unique_ptr<ParameterPages> m_pages;
    // Tells when the user has settled on a port, then the window connects:
    // not on every port the arrow keys pass over. The Connect button
    // connects at once.
    SettledChoice* m_portChoice = nullptr;
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<SettingsFileActions> m_files;
    std::unique_ptr<DeviceValuesReview> m_review;
    std::unique_ptr<ChangeRefusals> m_refusals;
    std::unique_ptr<ConnectionMessages> m_messages;
    std::unique_ptr<WriteCycleOutcome> m_writes;
    SimulatedDeviceMenu* m_simulatedDeviceMenu = nullptr;
    // What the device held when it was connected, against what it holds now.
    std::unique_ptr<SessionChangeActions> m_sessionChanges;
    // A list of this session's changes or of the backups, while it is open:
    // closed when the connection ends behind it.
    QPointer<QDialog> m_listDialog;
};

} // namespace ZORVI
