#pragma once

#include <QCoreApplication>
#include <QString>

namespace ZORVI {

class ConnectionMessages;
class SettingsWindowContext;

// What becomes of the settings window's edits once they are written: the
// write cycle's result in the status bar, a write the device refused shown
// again as the device holds it, a failed one ending the connection; and the
// edits written at once when the user leaves the device. Edits never
// vanish unnoticed.
class WriteCycleOutcome {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    WriteCycleOutcome(SettingsWindowContext& window, ConnectionMessages& messages);

    // Said again with the next "Settings successfully stored.": the device
    // values the user chose to correct on connecting.
    QString* correctionNote() { return &m_correctionNote; }
    // The write cycle ended, the device's acknowledgement in `written`.
    void showResult(bool written);
    // Before the connection ends (disconnect, another port, closing): what
    // is pending is written while the device still answers, otherwise
    // named to the user.
    void writeBeforeLeaving();

private:
    void showWritten(const QString& note);
    void showWriteFailed(bool correcting);

    SettingsWindowContext& m_window;
    ConnectionMessages& m_messages;
    QString m_correctionNote;
};

} // namespace ZORVI
