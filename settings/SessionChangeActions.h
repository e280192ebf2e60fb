#pragma once

#include "ParameterRules.h"
#include "SessionChanges.h"
#include "SessionChangesDialog.h"

#include <QCoreApplication>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace ZORVI {

class ChangeRefusals;
class SettingsFileActions;
class SettingsWindowContext;

// This session's changes in the settings window: what the device held when
// it was connected against what it holds now, listed as the rows show them,
// and brought back as an edit is stored (the rules, then written at once
// and read back); counted in the status bar once the session is over.
class SessionChangeActions {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    SessionChangeActions(SettingsWindowContext& window, SettingsFileActions& files,
                         ChangeRefusals& refusals);

    // The values read on connecting, before the corrections the user may
    // accept: those are changes of this session too.
    void start(const Rules::Parameters& atConnect);
    // The session is over: how many settings it changed on the device
    // (edits still waiting to be written do not count; 0 without a
    // session).
    size_t end();
    // Said once the session is over; whatever ended it may say more after.
    void showCount(size_t changed);
    // "Changes This Session...": listed as the device holds them, edits
    // still in the write cycle written first.
    void showChanges();

private:
    SessionChangesDialog::Rows sessionRows();
    void revertSessionChanges(const QList<uint16_t>& settings);
    // What the device holds, without edits still waiting to be written.
    Rules::Parameters heldParameters() const;

    SettingsWindowContext& m_window;
    SettingsFileActions& m_files;
    ChangeRefusals& m_refusals;
    SessionChanges m_session;
};

} // namespace ZORVI
