/*
 * Checks the device's values once after the pages are filled. Rules::corrections runs on a
 * snapshot of the memory, and the user chooses in a question box. Geometry corrections are folded
 * into one line that sets the stored servo angles, travels and mixer mode against the geometry and
 * phase angle they become. Every other correction gets its own "name: from -> to" line.
 */
#include "DeviceValuesReview.h"

#include "EEP.h"
#include "ParameterIds.h"
#include "Prompts.h"
#include "SettingsWindowContext.h"

#include <QStringList>

namespace ZORVI {

using namespace EEPROM;

namespace {

QString number(int value)
{
    return QString::number(value);
}

} // namespace

DeviceValuesReview::DeviceValuesReview(SettingsWindowContext& window)
    : m_window(window)
{
}

bool DeviceValuesReview::review(QString* correctionNote)
{
    const Rules::Parameters device = m_window.memory().snapshot();
    const std::vector<Rules::Correction> corrections = Rules::corrections(device);
    // Nothing to correct: correctionNote is left untouched and the connection goes on.
    if (corrections.empty())
        return true;

    QStringList lines;
    std::vector<Rules::Correction> geometry;
    // All geometry corrections collapse into one line, so the list counts lines, not corrections.
    // For example, three geometry corrections and one other give two lines.
    for (const Rules::Correction& correction : corrections) {
        if (Rules::isGeometryEntry(correction.id))
            geometry.push_back(correction);
        else
            lines.append(QStringLiteral("- ") + correctionText(correction));
    }
    if (!geometry.empty())
        lines.append(QStringLiteral("- ") + geometryCorrectionText(device, geometry));

    const Prompts::Answer answer = m_window.prompts().question(
        {{tr("The ZORVIK Device holds settings this program cannot show as they are"),
          tr("These settings are outside their limits or break a rule:\n\n%1\n\n"
             "Correct them now (the corrected values are written to the ZORVIK Device), or leave "
             "the device as it is (nothing is written and the program disconnects).")
              .arg(lines.join(QLatin1Char('\n')))},
         tr("Correct Now"),
         tr("Leave As Is")});

    // Accepting counts only if the window is still connected when the box returns; any other case
    // disconnects and stores nothing.
    if (answer != Prompts::Answer::Accepted || !m_window.isConnected()) {
        m_window.disconnectDevice();
        m_window.showStatus(
            tr("Disconnected, nothing was written: the ZORVIK Device keeps settings this "
               "program cannot show. Connect again to correct them."));
        return false;
    }
    // Every correction, geometry ones included, goes through memory().set, which restarts the
    // write cycle. correctionNote must point to a string here. The note and the status line count
    // lines, not corrections.
    for (const Rules::Correction& correction : corrections)
        m_window.memory().set(correction.id, correction.to);
    m_window.refillPages();
    *correctionNote = tr("Corrections written: %1.").arg(number(int(lines.size())));
    m_window.showStatus(
        tr("Writing the corrections to the ZORVIK Device: %1...").arg(number(int(lines.size()))));
    return true;
}

QString DeviceValuesReview::correctionText(const Rules::Correction& correction) const
{
    return QStringLiteral("%1: %2 -> %3")
        .arg(m_window.settingName(correction.id),
             m_window.valueText(correction.id, correction.from),
             m_window.valueText(correction.id, correction.to));
}

QString DeviceValuesReview::geometryCorrectionText(
    const Rules::Parameters& device, const std::vector<Rules::Correction>& corrections) const
{
    Rules::Changes changes;
    for (const Rules::Correction& correction : corrections)
        changes.push_back({correction.id, correction.to});
    // The corrected geometry is what the device's values become with only the geometry corrections
    // applied, read back as an index and a phase angle.
    const Rules::StoredGeometry corrected = Rules::storedGeometry(Rules::applied(device, changes));
    // The left-hand side shows the values as the device holds them, before correction.
    const auto value = [&](uint16_t id) { return number(device.at(id).value); };
    return tr("%1: servos at %2°, %3°, %4° with travels %5, %6, %7 and mixer mode %8 -> \"%9\" at "
              "a phase angle of %10°")
        .arg(m_window.settingName(SwashServo1Angle), value(SwashServo1Angle),
             value(SwashServo2Angle), value(SwashServo3Angle), value(SwashServo1Travel),
             value(SwashServo2Travel), value(SwashServo3Travel), value(SwashMixerMode),
             m_window.geometryName(corrected.index))
        .arg(number(corrected.phaseAngle));
}

} // namespace ZORVI
