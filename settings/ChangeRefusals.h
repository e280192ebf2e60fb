#pragma once

#include "ParameterRules.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>

namespace ZORVI {

class SettingsWindowContext;

// What the settings window says when the rules that all front ends share
// refuse a change or correct it: a refused value in the status bar with
// the device's limits, the tail servo's frame rate in a box.
class ChangeRefusals {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    explicit ChangeRefusals(SettingsWindowContext& window);

    // Why the rules stored nothing of a change.
    void showRefused(const Rules::ChangeOutcome& outcome);
    void showRefusal(const Rules::Verdict& verdict);
    // The frame rate the pulse length does not allow, lowered with the change.
    void showTailServoCorrection(const Rules::TailServoOutcome& outcome);

private:
    void showTailServoUnsatisfiable(const Rules::TailServoOutcome& outcome);
    QString refusedValueText(uint16_t id, int value) const;

    SettingsWindowContext& m_window;
};

} // namespace ZORVI
