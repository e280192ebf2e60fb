/*
 * Applies the device parameter rules to plain maps of id to value and limits. Single values are
 * checked against limits, preset lists and the two torque directions. Swash entries pass only as a
 * recognised geometry, and the tail servo frame rate is checked against its pulse length.
 * checkChanges runs these in that order on a request and returns what to store. corrections runs
 * the same rules over a device's current state and lists what would change.
 */
#include "ParameterRules.h"

#include "ParameterIds.h"
#include "SettingRow.h"
#include "SwashGeometry.h"
#include "TailServoRule.h"

#include <algorithm>
#include <cctype>

namespace ZORVI {
namespace Rules {

using namespace EEPROM;

namespace {

// The seven swash entries, in the same order geometryChanges returns them; storedGeometry needs
// all seven.
constexpr uint16_t GEOMETRY_ENTRIES[] = {SwashServo1Travel, SwashServo2Travel, SwashServo3Travel,
                                         SwashMixerMode,    SwashServo1Angle,  SwashServo2Angle,
                                         SwashServo3Angle};

// Preset index and value entry of both pulse length and frame rate; checkTailServoRule needs all
// four.
constexpr uint16_t TAIL_SERVO_ENTRIES[] = {TailServoCPPLID, TailServoCPPL, TailServoFrequencyID,
                                           TailServoFrequency};

constexpr int TORQUE_NORMAL = 1;
constexpr int TORQUE_REVERSE = -1;

// The geometry list's short names for a command line, in its order; the
// list's own texts are its row's (SettingRow).
constexpr const char* GEOMETRY_SHORT_NAMES[SwashGeometry::COUNT] = {"mechanic", "90",  "120",
                                                                   "125",      "140", "140-1:1"};

template <typename Container>
bool contains(const Container& ids, uint16_t id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// True only when the device described every listed id; callers check this before valueOf, whose
// map::at would throw on a missing one.
template <typename Container>
bool hasAll(const Parameters& device, const Container& ids)
{
    for (uint16_t id : ids)
        if (device.count(id) == 0)
            return false;
    return true;
}

bool touchesAny(const Changes& request, bool (*belongs)(uint16_t))
{
    for (const Change& change : request)
        if (belongs(change.id))
            return true;
    return false;
}

bool withinLimits(const Limits& limits, int value)
{
    return value >= limits.minimum && value <= limits.maximum;
}

int clamped(const Limits& limits, int value)
{
    // For limits 0..100, 150 gives 100 and -5 gives 0.
    return std::max(limits.minimum, std::min(limits.maximum, value));
}

bool fits(const Parameters& device, uint16_t id, int value)
{
    const auto found = device.find(id);
    return found != device.end() && withinLimits(found->second.limits, value);
}

// Changes with later ones replacing earlier ones of the same ID.
Changes merged(Changes changes, const Changes& overrides)
{
    // An override replaces the value of the change with its id, keeping that change's position, or
    // is appended: {A=1, B=2} merged with {B=5, C=3} gives {A=1, B=5, C=3}.
    for (const Change& change : overrides) {
        auto same = std::find_if(changes.begin(), changes.end(),
                                 [&](const Change& c) { return c.id == change.id; });
        if (same != changes.end())
            same->value = change.value;
        else
            changes.push_back(change);
    }
    return changes;
}

int valueOf(const Parameters& device, uint16_t id)
{
    // Throws std::out_of_range for an undescribed id.
    return device.at(id).value;
}

bool isListedPreset(uint16_t id, const Limits& limits, int value)
{
    // Index 0, the User Defined item, counts as listed; the value must also lie within the
    // device's limits.
    return withinLimits(limits, value) && value >= 0 && value < presetCount(id);
}

bool isDirection(int value)
{
    return value == TORQUE_NORMAL || value == TORQUE_REVERSE;
}

// The value a device's entry is shown and stored as when the window cannot
// show what it holds: a value row's nearest limit; for a preset index the
// list does not have, the device's default preset (else "User Defined"); for
// a torque direction that is neither 1 nor -1, the device's own default
// direction (else reverse): no other value says which way the main rotor
// turns, and only the device's default is a guess the device itself made.
int displayableValue(uint16_t id, const Parameter& parameter)
{
    const Limits& limits = parameter.limits;
    // With six list items, a stored 9 becomes the default if that is 0 to 5 and within limits,
    // else 0 pulled into the limits.
    if (presetCount(id) > 0) {
        if (isListedPreset(id, limits, parameter.value))
            return parameter.value;
        return isListedPreset(id, limits, limits.defaultValue) ? limits.defaultValue
                                                                : clamped(limits, 0);
    }
    // A stored 0 becomes a default of 1 when the limits allow it; with a default of 0 it becomes
    // -1, pulled into the limits.
    if (id == TorqueDirection && !isDirection(parameter.value))
        return isDirection(limits.defaultValue) && withinLimits(limits, limits.defaultValue)
            ? limits.defaultValue
            : clamped(limits, TORQUE_REVERSE);
    return clamped(limits, parameter.value);
}

// A tail servo set-up that not even the lowering fits: the frame rate
// becomes the user-defined highest rate the pulse length allows.
Changes tailServoFallback(const Parameters& device, int frequencyLimit)
{
    Changes fallback;
    // ID 0 is the User Defined item; it is only set when not already, so no change repeats the
    // current value.
    if (valueOf(device, TailServoFrequencyID) != 0)
        fallback.push_back({TailServoFrequencyID, 0});
    fallback.push_back(
        {TailServoFrequency, clamped(device.at(TailServoFrequency).limits, frequencyLimit)});
    return fallback;
}

} // namespace

// The first row with this preset id decides; an id no row lists as a preset gives 0.
int presetCount(uint16_t id)
{
    // The lists of the settings window's rows, item "User Defined" included.
    for (const SettingRow& row : settingRows())
        if (row.presetId == id)
            return int(row.presetCount());
    return 0;
}

bool isGeometryEntry(uint16_t id)
{
    return contains(GEOMETRY_ENTRIES, id);
}

bool isTailServoEntry(uint16_t id)
{
    return contains(TAIL_SERVO_ENTRIES, id);
}

Parameters applied(Parameters device, const Changes& changes)
{
    // Changes for ids the device did not describe are dropped, and a later change of an id
    // overwrites an earlier one.
    for (const Change& change : changes) {
        auto found = device.find(change.id);
        if (found != device.end())
            found->second.value = change.value;
    }
    return device;
}

Verdict checkValue(uint16_t id, int value, const Parameters& device)
{
    Verdict verdict;
    verdict.id = id;
    verdict.value = value;
    const auto found = device.find(id);
    if (found == device.end()) {
        verdict.refusal = Refusal::NotDescribed;
        return verdict;
    }
    verdict.limits = found->second.limits;
    const int count = presetCount(id);
    // Only the first failure in this order is reported: with limits 0..10 and a list of 6 items, 7
    // is NotAPreset and 11 is OutOfRange.
    if (!withinLimits(verdict.limits, value))
        verdict.refusal = Refusal::OutOfRange;
    else if (count > 0 && (value < 0 || value >= count))
        verdict.refusal = Refusal::NotAPreset;
    else if (id == TorqueDirection && !isDirection(value))
        verdict.refusal = Refusal::NotADirection;
    return verdict;
}

TailServoOutcome checkTailServoRule(const Parameters& device, const Changes& request)
{
    TailServoOutcome outcome;
    // The rule is judged on the state after the whole request, so changing the pulse length alone
    // can lower an unchanged frame rate.
    const Parameters after = applied(device, request);
    if (!hasAll(after, TAIL_SERVO_ENTRIES))
        return outcome; // nothing to compare without the device's description
    outcome.pulseLength = TailServoRule::pulseLength(valueOf(after, TailServoCPPLID),
                                                     valueOf(after, TailServoCPPL));
    outcome.frequencyLimit = TailServoRule::frequencyLimit(outcome.pulseLength);
    const int frequency = TailServoRule::frequency(valueOf(after, TailServoFrequencyID),
                                                   valueOf(after, TailServoFrequency));
    // Holds, with no corrections, when TailServoRule::holds accepts the combined rate.
    if (TailServoRule::holds(outcome.pulseLength, frequency))
        return outcome;

    // A nonzero ID is a preset rate: the only lowering tried is the reduced preset, which must
    // satisfy the rule and fit the ID's limits.
    if (valueOf(after, TailServoFrequencyID) != 0) {
        const int reducedIndex = TailServoRule::REDUCED_FREQUENCY_INDEX;
        const int reduced = TailServoRule::frequency(reducedIndex, 0);
        outcome.kind = TailServoRule::holds(outcome.pulseLength, reduced)
                && fits(after, TailServoFrequencyID, reducedIndex)
            ? TailServoOutcome::ReducedToPreset
            : TailServoOutcome::Unsatisfiable;
        if (outcome.kind == TailServoOutcome::ReducedToPreset)
            outcome.corrections = {{TailServoFrequencyID, reducedIndex}};
        return outcome;
    }
    // ID 0 means the rate comes from the value entry: it is lowered to frequencyLimit when the
    // device's limits allow that value.
    outcome.kind = fits(after, TailServoFrequency, outcome.frequencyLimit)
        ? TailServoOutcome::ReducedToLimit
        : TailServoOutcome::Unsatisfiable;
    if (outcome.kind == TailServoOutcome::ReducedToLimit)
        outcome.corrections = {{TailServoFrequency, outcome.frequencyLimit}};
    return outcome;
}

Changes geometryChanges(int geometryIndex, int phaseAngle)
{
    // Servo angles come from the geometry's angle and the phase angle; travels and mixer mode come
    // straight from the definition.
    const SwashGeometry::Definition geometry = SwashGeometry::definition(geometryIndex);
    const SwashGeometry::ServoValues angles = SwashGeometry::servoAngles(geometry.angle, phaseAngle);
    return {{SwashServo1Travel, geometry.travels[0]},
            {SwashServo2Travel, geometry.travels[1]},
            {SwashServo3Travel, geometry.travels[2]},
            {SwashMixerMode, geometry.mixerMode},
            {SwashServo1Angle, angles[0]},
            {SwashServo2Angle, angles[1]},
            {SwashServo3Angle, angles[2]}};
}

bool geometryByName(const std::string& name, int* geometryIndex)
{
    // The name is lowered byte by byte and must match a whole text or short name, untrimmed:
    // "MECHANIC" gives 0, "120 " fails. geometryIndex is written only on a match.
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int index = 0; index < SwashGeometry::COUNT; ++index) {
        std::string text = geometryText(index);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == text || lower == GEOMETRY_SHORT_NAMES[index]) {
            *geometryIndex = index;
            return true;
        }
    }
    return false;
}

std::string geometryText(int geometryIndex)
{
    // Texts come from the first swash mixer row; at() throws for an index outside its list, and
    // with no such row the text is empty.
    for (const SettingRow& row : settingRows())
        if (row.kind == SettingRow::Kind::SwashMixer)
            return row.geometries.at(size_t(geometryIndex)).text;
    return std::string();
}

std::string geometryNames()
{
    std::string names;
    for (int index = 0; index < SwashGeometry::COUNT; ++index) {
        if (!names.empty())
            names += ", ";
        // Gives, for example, mechanic ("Mechanic"), 90 ("90 °"), and so on.
        names += std::string(GEOMETRY_SHORT_NAMES[index]) + " (\"" + geometryText(index) + "\")";
    }
    return names;
}

StoredGeometry storedGeometry(const Parameters& device)
{
    StoredGeometry result;
    // Without all seven entries the result is unrecognised, at index 0 and phase angle 0.
    if (!hasAll(device, GEOMETRY_ENTRIES))
        return result;
    SwashGeometry::Stored stored;
    stored.angles = {valueOf(device, SwashServo1Angle), valueOf(device, SwashServo2Angle),
                     valueOf(device, SwashServo3Angle)};
    stored.travels = {valueOf(device, SwashServo1Travel), valueOf(device, SwashServo2Travel),
                      valueOf(device, SwashServo3Travel)};
    stored.mixerMode = valueOf(device, SwashMixerMode);
    const SwashGeometry::Selection selection = SwashGeometry::select(stored);
    result.recognised = selection.recognised;
    result.index = selection.index;
    result.phaseAngle = SwashGeometry::phaseAngleOf(stored.angles[0]);
    return result;
}

ChangeOutcome checkChanges(const Parameters& device, const Changes& request)
{
    ChangeOutcome outcome;
    // The first refusal returns with no changes and no tail servo result. When all pass, verdict
    // keeps the last change's id and value; an empty request is accepted with nothing to store.
    for (const Change& change : request) {
        outcome.verdict = checkValue(change.id, change.value, device);
        if (!outcome.verdict.accepted())
            return outcome;
    }
    for (const Change& change : request) {
        // Any geometry entry in the request makes the whole resulting set be checked, and the
        // refusal names the first geometry entry in request order.
        if (isGeometryEntry(change.id) && !storedGeometry(applied(device, request)).recognised) {
            outcome.verdict.refusal = Refusal::GeometryEntry;
            outcome.verdict.id = change.id;
            outcome.verdict.value = change.value;
            outcome.verdict.limits = device.at(change.id).limits;
            return outcome;
        }
    }
    outcome.changes = request;
    if (!touchesAny(request, isTailServoEntry))
        return outcome;
    outcome.tailServo = checkTailServoRule(device, request);
    if (outcome.tailServo.kind == TailServoOutcome::Unsatisfiable) {
        // touchesAny guaranteed a tail servo entry here, so the refusal names the first one in the
        // request.
        const auto tailChange = std::find_if(request.begin(), request.end(),
                                             [](const Change& c) { return isTailServoEntry(c.id); });
        outcome.verdict.refusal = Refusal::TailServoRule;
        outcome.verdict.id = tailChange->id;
        outcome.verdict.value = tailChange->value;
        outcome.verdict.limits = device.at(tailChange->id).limits;
        outcome.changes.clear();
        return outcome;
    }
    // The lowering replaces the asked frame rate in place, or is appended when the request did not
    // set it.
    outcome.changes = merged(request, outcome.tailServo.corrections);
    return outcome;
}

std::vector<Correction> corrections(const Parameters& device)
{
    // Values are made displayable first, so the tail servo and geometry checks see what the window
    // would show.
    Parameters corrected = device;
    for (auto& [id, parameter] : corrected)
        parameter.value = displayableValue(id, parameter);

    // An empty request checks the device as it stands; Holds carries no corrections, so applying
    // them changes nothing.
    const TailServoOutcome tailServo = checkTailServoRule(corrected, {});
    if (tailServo.kind == TailServoOutcome::Unsatisfiable)
        corrected = applied(corrected, tailServoFallback(corrected, tailServo.frequencyLimit));
    else
        corrected = applied(corrected, tailServo.corrections);

    // An unrecognised set of swash entries becomes the fallback geometry, keeping the stored phase
    // angle.
    if (hasAll(corrected, GEOMETRY_ENTRIES)) {
        const StoredGeometry geometry = storedGeometry(corrected);
        if (!geometry.recognised)
            corrected = applied(corrected, geometryChanges(SwashGeometry::FALLBACK_INDEX,
                                                           geometry.phaseAngle));
    }

    std::vector<Correction> result;
    // Only differing entries are listed, in the map's ascending id order; applied never adds ids,
    // so every id is found in corrected.
    for (const auto& [id, parameter] : device) {
        const int to = corrected.at(id).value;
        if (to != parameter.value)
            result.push_back({id, parameter.value, to});
    }
    return result;
}

} // namespace Rules
} // namespace ZORVI
