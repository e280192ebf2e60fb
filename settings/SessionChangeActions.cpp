/*
 * Compares what the device held on connecting with what it holds now, through a SessionChanges
 * object that start() fills and end() clears. showChanges() writes pending edits through
 * SettingsFileActions, then opens a SessionChangesDialog whose revert callback runs
 * revertSessionChanges and returns fresh rows. A revert is checked by Rules::checkChanges against
 * the current snapshot, applied with applyAndReadBack, and refusals or tail servo corrections are
 * left to ChangeRefusals. end() counts against heldParameters(), so edits still waiting in the
 * write cycle are not counted.
 */
#include "SessionChangeActions.h"

#include "ChangeRefusals.h"
#include "EEP.h"
#include "SettingsFileActions.h"
#include "SettingsWindowContext.h"

#include <vector>

namespace ZORVI {

SessionChangeActions::SessionChangeActions(SettingsWindowContext& window,
                                           SettingsFileActions& files, ChangeRefusals& refusals)
    : m_window(window)
    , m_files(files)
    , m_refusals(refusals)
{
}

void SessionChangeActions::start(const Rules::Parameters& atConnect)
{
    m_session.start(atConnect);
}

size_t SessionChangeActions::end()
{
    // Counted before m_session.end() is called; without a started session the count is 0, and
    // showCount then says nothing.
    const size_t changed = m_session.isStarted() ? m_session.count(heldParameters()) : 0;
    m_session.end();
    return changed;
}

void SessionChangeActions::showCount(size_t changed)
{
    if (changed == 0)
        return;
    // One setting gets the singular text; 3 gives "3 settings changed in this session".
    m_window.showStatus(changed == 1 ? tr("1 setting changed in this session")
                                     : tr("%1 settings changed in this session")
                                           .arg(QString::number(int(changed))));
}

// Listed as the device holds them: edits still in the write cycle go first.
void SessionChangeActions::showChanges()
{
    if (!m_window.isConnected() || !m_files.writePendingChangesFirst(tr("compared")))
        return;
    SessionChangesDialog dialog(
        sessionRows(),
        [this](const QList<uint16_t>& settings) {
            revertSessionChanges(settings);
            // The dialog's new rows come from the memory after the revert, or an empty list once
            // the connection has gone on the way.
            return m_window.isConnected() ? sessionRows() : SessionChangesDialog::Rows();
        },
        m_window.dialogParent());
    m_window.showingList(&dialog);
    dialog.exec();
}

SessionChangesDialog::Rows SessionChangeActions::sessionRows()
{
    const Rules::Parameters now = m_window.memory().snapshot();
    SessionChangesDialog::Rows rows;
    for (uint16_t setting : m_session.changed(now))
        rows.append({setting, m_window.settingName(setting),
                     m_window.shownSetting(setting, m_session.atConnect()),
                     m_window.shownSetting(setting, now)});
    return rows;
}

// A revert is an edit: checked by the rules as a whole (a lowered tail servo
// frame rate is stored and said, a refusal stores nothing and says why),
// then written at once and read back, and the pages show what the device
// was read to hold.
void SessionChangeActions::revertSessionChanges(const QList<uint16_t>& settings)
{
    if (!m_window.isConnected())
        return;
    const Rules::Changes request =
        m_session.revert(std::vector<uint16_t>(settings.begin(), settings.end()));
    const Rules::ChangeOutcome outcome =
        Rules::checkChanges(m_window.memory().snapshot(), request);
    if (!outcome.verdict.accepted()) {
        // Nothing was stored, so the pages are refilled from the memory before the refusal is
        // shown.
        m_window.refillPages();
        m_refusals.showRefused(outcome);
        return;
    }
    size_t written = 0;
    // applyAndReadBack reports its own failures, so nothing more is said here.
    if (!m_files.applyAndReadBack(outcome.changes, tr("The revert"), &written))
        return;
    m_window.showStatus(
        settings.size() == 1
            ? tr("1 setting reverted: written to the ZORVIK Device and read back.")
            : tr("%1 settings reverted: written to the ZORVIK Device and read back.")
                  .arg(QString::number(int(settings.size()))),
        SettingsWindowContext::MESSAGE_DEVICE_MS);
    // Shown after the success status, and only when the rules corrected the tail servo frame rate.
    if (!outcome.tailServo.corrections.empty())
        m_refusals.showTailServoCorrection(outcome.tailServo);
}

Rules::Parameters SessionChangeActions::heldParameters() const
{
    Rules::Parameters held = m_window.memory().snapshot();
    const EEPROM::EEP& memory = m_window.memory();
    // The snapshot supplies the entries; only each value is replaced, by what the memory's
    // getValue returns for that id.
    for (auto& [id, parameter] : held)
        parameter.value = memory.getValue(id);
    return held;
}

} // namespace ZORVI
