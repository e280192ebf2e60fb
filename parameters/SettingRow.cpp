/*
 * Builds the settings window's rows once and hands them out by reference. Each row pairs a preset
 * list entry with its value lines, an optional second list, and the names of the widgets and
 * labels that show them. plainRow fills the common fields, the swash mixer and revo mix rows add
 * their extra lists and lines, and caption tells which entries a row shows. The parameter rules
 * read this table for preset counts and geometry texts, so list order here is index order there.
 */
#include "SettingRow.h"

#include "ParameterIds.h"
#include "ParameterRules.h"

#include <algorithm>

namespace ZORVI {

using namespace EEPROM;
using Kind = SettingRow::Kind;
using Page = SettingRow::Page;
using Unit = SettingRow::Unit;

namespace {

// The colours of a list's presets from "User Defined" down, as the
// device's manual shows them.
constexpr const char* BLACK = ":/Images/Resources/black.png";
// Images for preset positions 1 to 5 in turn; position 0, User Defined, uses BLACK.
constexpr const char* PURPLE = ":/Images/Resources/purp.png";
constexpr const char* RED_BLUE = ":/Images/Resources/red-bl.png";
constexpr const char* RED = ":/Images/Resources/red.png";
constexpr const char* BLUE_BLUE = ":/Images/Resources/blue-bl.png";
constexpr const char* BLUE = ":/Images/Resources/blue.png";

// Five presets after "User Defined", the factory's marked with a star.
SettingRow::Items fivePresets(const char* first, const char* second, const char* third,
                              const char* fourth, const char* fifth)
{
    // Index 0 is User Defined, so a first preset of "50 Hz*" becomes index 1 with the purple
    // image.
    return {{{"User Defined", BLACK},
             {first, PURPLE},
             {second, RED_BLUE},
             {third, RED},
             {fourth, BLUE_BLUE},
             {fifth, BLUE}}};
}

SettingRow plainRow(Page page, const char* frame, const char* letter, const char* letterLabel,
                    const char* headingStart, const char* headingEnd, const char* headingLabel,
                    uint16_t presetId, const char* presetList, SettingRow::Items presets,
                    Unit unit, SettingRow::ValueLine value)
{
    // Only the first value line is set; the others keep null names, so valueCount gives 1 for such
    // a row.
    SettingRow row;
    row.page = page;
    row.frame = frame;
    row.letter = letter;
    row.letterLabel = letterLabel;
    row.headingStart = headingStart;
    row.headingEnd = headingEnd;
    row.headingLabel = headingLabel;
    row.presetId = presetId;
    row.presetList = presetList;
    row.presets = presets;
    row.unit = unit;
    // The parameter page's captions are longer.
    row.captionWidth = page == Page::Setup ? 180 : 260;
    row.values[0] = value;
    return row;
}

SettingRow swashMixerRow()
{
    // The phase angle line has id 0: it stands for no parameter of its own, and caption skips
    // lines with id 0.
    SettingRow row = plainRow(Page::Setup, "frame", "H", "label_16", "Swashplate - ", "Mixer",
                              "label_17", SwashMixerID, "m_cmbBoxSwashMixerID",
                              fivePresets("mechanical", "90°", "120°*", "140°", "140° (1=1)"),
                              Unit::Plain,
                              {0, "SwashVirtualRotation", "User Defined Phase Angle", "label_18",
                               "phaseAngleLineLayout"});
    row.kind = Kind::SwashMixer;
    // The second list edits SwashMixerMode; its caption is also what caption returns for the other
    // geometry entries on this row.
    row.choice = {SwashMixerMode,
                  "m_cmbBoxSwashGeometry",
                  "User Defined Geometry",
                  "label_46",
                  "geometryLineLayout",
                  {{{"Mechanic"}, {"90 °"}, {"120°"}, {"125°"}, {"140°"}, {"140° (1=1)"}}}};
    // The texts Rules reads through geometryText and geometryByName; their positions must match
    // the short names there one for one, and they differ in spacing from the list items above.
    row.geometries = {
        {{"Mechanic"}, {"90 °"}, {"120 °"}, {"125 °"}, {"140 °"}, {"140 ° (1=1)"}}};
    return row;
}

SettingRow revoMixRow()
{
    SettingRow row = plainRow(
        Page::Parameter, "frame_2", "F", "label_19", "Tail - ", "Revomix and Asymmetry",
        "label_20", RevoMixID, "m_cmbBoxRevoMixID",
        fivePresets("Off*", "Low - Normal", "High - Normal", "Low - Reverse", "High - Reverse"),
        Unit::Plain,
        {RevoMixCyclic, "RevoMixCyclic", "User Defined Revo Mix Cyclic", "label_53",
         "horizontalLayout_g4"});
    row.kind = Kind::RevoMix;
    // Items for the directions 1 and -1.
    row.choice = {TorqueDirection,
                  "m_cmbBoxTorqueDir",
                  "User Defined Main Rotor Torque Direction",
                  "label_21",
                  "torqueDirLineLayout",
                  {{{"Normal"}, {"Reverse"}}}};
    // With these two lines the row has three value lines, so its valueCount is 3.
    row.values[1] = {RevoMixPitch, "RevoMixPitch", "User Defined Revo Mix Pitch", "label_22",
                     "horizontalLayout_g5"};
    row.values[2] = {TailAsymmetry, "TailAsymmetry", "User Defined Asymmetry", "label_23",
                     "horizontalLayout_g6"};
    return row;
}

std::vector<SettingRow> makeRows()
{
    // Shared caption for the single value line of most rows.
    constexpr const char* VALUE = "User Defined Value";
    // Order matters: presetCount, geometryText and settingRowOf take the first matching row. The
    // pulse-length row has only three presets after User Defined, without RED_BLUE or BLUE_BLUE.
    return {
        plainRow(Page::Setup, "m_frmSetupB", "B", "label_28", "Swashplate Servo - ", "Frequency",
                 "label_29", SwashServoFrequencyID, "m_cmbBoxSwashServoFrequencyID",
                 fivePresets("50 Hz*", "65 Hz", "120 Hz", "165 Hz", "200 Hz"), Unit::Hertz,
                 {SwashServoFrequency, "SwashServoFrequency", VALUE, "label_56",
                  "horizontalLayout_g1"}),
        plainRow(Page::Setup, "frame_7", "C", "label_30", "Tail Servo - ",
                 "Center Position Pulse Length", "label_31", TailServoCPPLID,
                 "m_cmbBoxTailServoCPPLID",
                 {{{"User Defined", BLACK}, {"960us", PURPLE}, {"760us", RED}, {"1520us*", BLUE}}},
                 Unit::Microseconds,
                 {TailServoCPPL, "TailServoCPPL", VALUE, "label_57", "horizontalLayout_g2"}),
        plainRow(Page::Setup, "frame_8", "D", "label_32", "Tail Servo - ", "Frequency",
                 "label_33", TailServoFrequencyID, "m_cmbBoxTailServoFrequencyID",
                 fivePresets("50 Hz*", "165 Hz", "270 Hz", "333 Hz", "560 Hz"), Unit::Hertz,
                 {TailServoFrequency, "TailServoFrequency", VALUE, "label_58",
                  "horizontalLayout_g3"}),
        swashMixerRow(),
        plainRow(Page::Parameter, "frame_9", "C", "label_36", "Swashplate - ",
                 "Pitching Up Behaviour", "label_37", PitchingUpBehaviourID,
                 "m_cmbBoxPitchingUpBehaviourID",
                 fivePresets("Very Low", "Low", "Medium*", "High", "Very High"), Unit::Plain,
                 {PitchingUpBehaviour, "PitchingUpBehaviour", VALUE, "label_59",
                  "horizontalLayout_g7"}),
        plainRow(Page::Parameter, "frame_10", "D", "label_38", "Tail - ", "HeadingLock Gain",
                 "label_39", HeadingLockGainID, "m_cmbBoxHeadingLockGainID",
                 fivePresets("Very Low", "Low", "Medium*", "High", "Very High"), Unit::Plain,
                 {HeadingLockGain, "HeadingLockGain", VALUE, "label_60", "horizontalLayout_g8"}),
        plainRow(Page::Parameter, "frame_11", "E", "label_40", "", "Stick Deadband", "label_41",
                 StickDeadbandID, "m_cmbBoxStickDeadbandID",
                 fivePresets("1", "2*", "3", "4", "5"), Unit::Plain,
                 {StickDeadband, "StickDeadband", VALUE, "label_61", "horizontalLayout_g9"}),
        revoMixRow(),
        plainRow(Page::Parameter, "m_frmParaG", "G", "label_24", "", "Cyclic Response",
                 "label_25", CyclicBoostID, "m_cmbCyclicBoostID",
                 fivePresets("Off*", "Low", "Medium", "High", "Very High"), Unit::Plain,
                 {CyclicBoost, "CyclicBoost", VALUE, "label_54", "horizontalLayout_g10"}),
        plainRow(Page::Parameter, "m_frmParaH", "H", "label_26", "", "Pitch Boost", "label_27",
                 PitchBoostID, "m_cmbBoxPitchBoostID",
                 fivePresets("Off*", "Low", "Medium", "High", "Very High"), Unit::Plain,
                 {PitchBoost, "PitchBoost", VALUE, "label_55", "horizontalLayout_g11"}),
    };
}

} // namespace

size_t SettingRow::countOf(const Items& items)
{
    // Items left without text do not count: the pulse-length row gives 4, a fivePresets row 6.
    return size_t(std::count_if(items.begin(), items.end(),
                                [](const Item& item) { return item.text != nullptr; }));
}

size_t SettingRow::valueCount() const
{
    // Likewise only value lines with a name count.
    return size_t(std::count_if(values.begin(), values.end(),
                                [](const ValueLine& line) { return line.name != nullptr; }));
}

const char* SettingRow::caption(uint16_t id) const
{
    // Checked in order: preset id, then the second list when the row has one (on the swash mixer
    // row every geometry entry, so SwashServo2Angle gives "User Defined Geometry"), then named
    // value lines with a nonzero id; null when the row shows no such entry.
    if (id == presetId)
        return "Preset";
    if (hasChoice() && (id == choice.id || (kind == Kind::SwashMixer && Rules::isGeometryEntry(id))))
        return choice.caption;
    for (const ValueLine& line : values)
        if (line.name && line.id != 0 && line.id == id)
            return line.caption;
    return nullptr;
}

const std::vector<SettingRow>& settingRows()
{
    // Built on the first call and kept for the program's lifetime, so the returned reference and
    // pointers into it stay valid; the language initialises this local static once even when first
    // calls come concurrently.
    static const std::vector<SettingRow> rows = makeRows();
    return rows;
}

const SettingRow* settingRowOf(uint16_t id)
{
    // The first row that gives the id a caption owns it; null when none does.
    for (const SettingRow& row : settingRows())
        if (row.caption(id))
            return &row;
    return nullptr;
}

} // namespace ZORVI
