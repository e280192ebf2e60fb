#include "ChangeRefusals.h"

#include "Prompts.h"
#include "SettingsWindowContext.h"

namespace ZORVI {

ChangeRefusals::ChangeRefusals(SettingsWindowContext& window)
    : m_window(window)
{
}

void ChangeRefusals::showRefused(const Rules::ChangeOutcome& outcome)
{
    if (outcome.verdict.refusal == Rules::Refusal::TailServoRule)
        showTailServoUnsatisfiable(outcome.tailServo);
    else
        showRefusal(outcome.verdict);
}

void ChangeRefusals::showTailServoCorrection(const Rules::TailServoOutcome& outcome)
{
    m_window.prompts().information(
        {tr("Tail Servo Configuration Error"),
         outcome.kind == Rules::TailServoOutcome::ReducedToPreset
             ? tr("The Tail Servo's Frequency you selected is too high and will be reduced to "
                  "333 Hz.")
             : tr("Your User Defined Value of the Tail Servo's Frequency is too high and will be "
                  "reduced to the maximum possible.")});
}

// No lowering fits the pulse length (above 2003 us, even "333 Hz" is too
// fast): nothing is stored, and the box says so instead of promising a
// reduction.
void ChangeRefusals::showTailServoUnsatisfiable(const Rules::TailServoOutcome& outcome)
{
    m_window.prompts().information(
        {tr("Tail Servo Configuration Error"),
         tr("A Center Position Pulse Length of %1 us allows a Tail Servo Frequency of at most "
            "%2 Hz.\nSelect a lower Tail Servo Frequency first.\n\n"
            "Your change has not been stored.")
             .arg(QString::number(outcome.pulseLength),
                  QString::number(outcome.frequencyLimit))});
}

void ChangeRefusals::showRefusal(const Rules::Verdict& verdict)
{
    const QString setting = m_window.settingName(verdict.id);
    if (verdict.refusal == Rules::Refusal::NotDescribed) {
        m_window.showStatus(
            tr("%1: %2 refused: the ZORVIK Device did not describe this setting.")
                .arg(setting, QString::number(verdict.value)),
            SettingsWindowContext::MESSAGE_DEVICE_MS);
        return;
    }
    const auto shown = [&](int value) { return refusedValueText(verdict.id, value); };
    m_window.showStatus(
        tr("%1: %2 refused: the ZORVIK Device allows %3 to %4 and keeps %5.")
            .arg(setting, shown(verdict.value), shown(verdict.limits.minimum),
                 shown(verdict.limits.maximum), shown(m_window.shownValue(verdict.id))),
        SettingsWindowContext::MESSAGE_DEVICE_MS);
}

// A preset by the text the pilot chose from its list ("200 Hz"), not by
// its index; any other value as the number it is.
QString ChangeRefusals::refusedValueText(uint16_t id, int value) const
{
    const QString item = m_window.presetText(id, value);
    return item.isEmpty() ? QString::number(value) : QStringLiteral("\"%1\"").arg(item);
}

} // namespace ZORVI
