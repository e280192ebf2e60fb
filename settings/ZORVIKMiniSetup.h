#pragma once

#include "BusyPortRetry.h"
#include "DeviceConnection.h"
#include "DeviceInfo.h"
#include "DeviceLabels.h"
#include "ParameterRules.h"
#include "PortList.h"
#include "Prompts.h"
#include "SettingsFileActions.h"
#include "SettingsWindowContext.h"
#include "SwashGeometry.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QProgressBar;
class QSpinBox;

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
    void onWriteResult(bool bResult);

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

    // The form's rows in the table's order; the swash mixer's.
    void findParameterRows();
    ParameterRow* rowOf(uint16_t id) const;
    QComboBox* geometryList() const;
    QSpinBox* phaseAngleBox() const;
    void connectParameterRows();
    // Screen readers name each row's control by its setting.
    void nameRowControls();
    void nameRowControl(QWidget* control, const QString& heading, const QString& caption);
    QWidget* rowControl(uint16_t id) const;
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
    void refillPages() override;
    void showNotOffered(QSpinBox* spinBox);
    void showNotOffered(QComboBox* list);
    // The preset list, or the torque direction's list, of an ID.
    QComboBox* choiceList(uint16_t id) const;
    static int torqueDirectionIndex(int direction);
    void refreshPages();
    void refreshValueRows();
    void refreshPresetLists();
    void fillValueRow(ParameterRow* row, uint16_t id);

    // Every store from a row goes through the rules that all front ends
    // share: a refused change snaps the row back and says why.
    void storeChanges(const Rules::Changes& request);
    void storeTailServoChange(uint16_t id, int value);
    // Shows what the parameter memory holds (or is about to write) for an
    // entry in its row, without storing anything.
    void showStoredValue(uint16_t id);
    int shownValue(uint16_t id) override;
    QSpinBox* valueRow(uint16_t id) const;
    QComboBox* presetList(uint16_t id) const;

    void selectStoredGeometry();
    void setPhaseAngle(int phaseAngle);
    // The plate drawn once for the whole geometry at the phase angle.
    void showGeometry(const SwashGeometry::Definition& geometry, int phaseAngle);

    void clearRows();

    void showConnectOutcome(const DeviceConnection::Result& result);
    void retryConnect(const QString& port);
    void showQuerying();

    // Edits must never vanish unnoticed: written while the device still
    // answers, otherwise named to the user.
    void writePendingChangesBeforeLeaving();
    QString settingText(uint16_t id) const;
    QString headingOf(uint16_t id) const;

    // A settings file opened with the program, once a device is connected.
    void loadSettingsFileOpenedWithProgram();
    // A setting as the window captions it (each swash entry by its own
    // name), and one of its values as its row shows it.
    QString captionOf(uint16_t id) const;
    QString valueText(uint16_t id, int value) const override;
    QString shownSetting(uint16_t setting, const Rules::Parameters& parameters) const override;
    QString shownGeometry(const Rules::Parameters& parameters) const;

    // What the window lends the classes that act for it.
    bool isConnected() const override { return m_bConnected; }
    EEPROM::EEP& memory() const override { return *m_eep; }
    const DeviceInfo& connectedDevice() const override { return m_deviceInfo; }
    LinkFailure lastLinkFailure() const override;
    Prompts& prompts() override { return *m_prompts; }
    QWidget* dialogParent() override { return this; }
    void showStatus(const QString& text, int timeoutMs) override;
    QString settingName(uint16_t id) const override { return settingText(id); }
    QString settingCaption(uint16_t id) const override { return captionOf(id); }
    QString presetText(uint16_t id, int index) const override;
    QString geometryName(int index) const override;
    void writeCycleEnded() override { onTimerFinished(); }
    void disconnectDevice() override { doDisconnect(); }
    void holdPortList(bool hold) override;
    void showingList(QDialog* dialog) override { m_listDialog = dialog; }

    std::unique_ptr<Ui::ZORVIKMiniSetupClass> ui;
    QList<ParameterRow*> m_rows;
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
    // While the rows are filled from the parameter memory they store
    // nothing: filling the pages writes nothing to the device. Connecting
    // writes only the previous connection's pending edits (before it ends)
    // and the corrections the user accepts in reviewDeviceValues().
    bool m_bFilling = false;
    // Said again with the next "Settings successfully stored.": the device
    // values the user chose to correct on connecting.
    QString m_correctionNote;
    // Tells when the user has settled on a port, then the window connects:
    // not on every port the arrow keys pass over. The Connect button
    // connects at once.
    SettledChoice* m_portChoice = nullptr;
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<SettingsFileActions> m_files;
    std::unique_ptr<DeviceValuesReview> m_review;
    std::unique_ptr<ChangeRefusals> m_refusals;
    std::unique_ptr<ConnectionMessages> m_messages;
    SimulatedDeviceMenu* m_simulatedDeviceMenu = nullptr;
    // What the device held when it was connected, against what it holds now.
    std::unique_ptr<SessionChangeActions> m_sessionChanges;
    // A list of this session's changes or of the backups, while it is open:
    // closed when the connection ends behind it.
    QPointer<QDialog> m_listDialog;
};

} // namespace ZORVI
