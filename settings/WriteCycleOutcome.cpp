#include "WriteCycleOutcome.h"

#include "ConnectionMessages.h"
#include "EEP.h"
#include "SettingsWindowContext.h"

#include <utility>

namespace ZORVI {

WriteCycleOutcome::WriteCycleOutcome(SettingsWindowContext& window, ConnectionMessages& messages)
    : m_window(window)
    , m_messages(messages)
{
}

void WriteCycleOutcome::showResult(bool written)
{
    m_window.showStatus(QString());
    const QString note = std::exchange(m_correctionNote, QString());
    if (written)
        showWritten(note);
    else
        showWriteFailed(!note.isEmpty());
}

void WriteCycleOutcome::showWritten(const QString& note)
{
    using Context = SettingsWindowContext;
    if (note.isEmpty()) {
        m_window.showStatus(tr("Settings successfully stored."), Context::MESSAGE_WRITE_MS);
        return;
    }
    // Keep the corrections in view: the success message would otherwise
    // hide them half a second after connecting.
    m_window.showStatus(tr("Settings successfully stored.") + QLatin1Char(' ') + note,
                        Context::MESSAGE_DEVICE_MS);
}

void WriteCycleOutcome::showWriteFailed(bool correcting)
{
    m_window.showStatus(tr("Write failed!"), SettingsWindowContext::MESSAGE_WRITE_MS);
    const LinkFailure failure = m_window.lastLinkFailure();
    const QList<uint16_t> edits = m_window.memory().changedIds();
    if (failure == LinkFailure::Refused && !correcting) {
        // The device answered and stored none of them: the rows show again
        // what it holds, and the connection goes on.
        m_window.memory().discardChanges();
        m_window.refillPages();
        m_messages.reportRefusedWrite(edits);
        return;
    }
    if (failure == LinkFailure::Refused) {
        // Refused corrections leave the device with values the pages
        // cannot show: as when the user leaves them, the window disconnects.
        m_window.disconnectDevice();
        m_messages.reportRefusedWrite(edits);
        m_window.showStatus(
            tr("Disconnected, nothing was written: the ZORVIK Device refused the corrections "
               "and keeps settings this program cannot show."));
        return;
    }
    // The port is released before the box; nothing asks the device again
    // behind it.
    m_window.disconnectDevice();
    m_messages.reportWriteFailure(edits, failure);
}

void WriteCycleOutcome::writeBeforeLeaving()
{
    if (!m_window.isConnected())
        return;
    m_window.commitTypedValues();
    EEPROM::EEP& memory = m_window.memory();
    const QList<uint16_t> pending = memory.changedIds();
    if (pending.isEmpty() || memory.writeChanges())
        return;
    m_window.writeCycleEnded();
    if (m_window.lastLinkFailure() == LinkFailure::Refused) {
        memory.discardChanges();
        m_window.refillPages();
        m_messages.reportRefusedWrite(pending);
        return;
    }
    m_window.loseConnection(tr("Your changes could not be written to the ZORVIK Device"),
                            pending);
}

} // namespace ZORVI
