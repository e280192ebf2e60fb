#pragma once

#include "LinkFailure.h"
#include "ParameterRules.h"

#include <QList>
#include <QString>

#include <cstdint>

class QDialog;
class QWidget;

namespace ZORVI {

class Prompts;
struct DeviceInfo;

namespace EEPROM {
class EEP;
}

// What the settings window lends the classes that act for it (the settings
// files, the review of the device's values, this session's changes): the
// connection and the device's parameter memory, the words of its rows, and
// the steps that change the window.
class SettingsWindowContext {
public:
    // How long the status bar keeps a message about the device, and one
    // about a write.
    static constexpr int MESSAGE_DEVICE_MS = 10000;
    static constexpr int MESSAGE_WRITE_MS = 5000;

    virtual bool isConnected() const = 0;
    virtual EEPROM::EEP& memory() const = 0;
    virtual const DeviceInfo& connectedDevice() const = 0;
    // Why the last exchange with the device failed.
    virtual LinkFailure lastLinkFailure() const = 0;
    virtual Prompts& prompts() = 0;
    // The parent of the dialogs opened for the window.
    virtual QWidget* dialogParent() = 0;
    // A timeout of 0 keeps the message until the next one.
    virtual void showStatus(const QString& text, int timeoutMs = 0) = 0;

    // A setting as the window names it (its row's heading and caption), as
    // its lists caption it (each swash entry by its own name), and one of
    // its values as its row shows it.
    virtual QString settingName(uint16_t id) const = 0;
    virtual QString settingCaption(uint16_t id) const = 0;
    virtual QString valueText(uint16_t id, int value) const = 0;
    // A setting's value as its row shows it: with the spin box's unit, a
    // preset or direction by its list's text, the geometry by its name and
    // phase angle.
    virtual QString shownSetting(uint16_t setting, const Rules::Parameters& parameters) const = 0;
    // A preset's text in its list; empty for no preset list or no such item.
    virtual QString presetText(uint16_t id, int index) const = 0;
    virtual QString geometryName(int index) const = 0;
    // What the parameter memory holds for an entry, with a change not yet
    // written included.
    virtual int shownValue(uint16_t id) = 0;
    // What became of edits whose write failed this way.
    virtual QString editsText(const QList<uint16_t>& ids, LinkFailure failure) const = 0;

    // What the pilot typed but has not committed yet goes to the rules.
    virtual void commitTypedValues() = 0;
    // The rows show again what the parameter memory holds.
    virtual void refillPages() = 0;
    // The write cycle ran outside its timer (its edits written at once).
    virtual void writeCycleEnded() = 0;
    // The user leaves the device: the connection ends, nothing is written.
    virtual void disconnectDevice() = 0;
    // The connection ended by a failed request: disconnected, the port
    // released, and a box with `what`, the link's reason and the fate of
    // `edits`.
    virtual void loseConnection(const QString& what, const QList<uint16_t>& edits) = 0;
    // While a dialog of its own runs its event loop, the port list stays
    // as it is.
    virtual void holdPortList(bool hold) = 0;
    // A list of this session's changes or of the backups, closed when the
    // connection ends behind it.
    virtual void showingList(QDialog* dialog) = 0;

protected:
    ~SettingsWindowContext() = default;
};

} // namespace ZORVI
