#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZORVI {

// One row of the settings window's pages, as data: its group letter and
// heading, the preset list and the entries it edits, with every text and
// name the row shows. The window builds its rows from this table, the rules
// count the presets of each list from it and take the swash geometries'
// names from it, so that a row is described in one place. The texts are the
// window's own English; the window translates them.
struct SettingRow {
    // A plain row has a preset list and value lines. The swash mixer's row
    // edits the geometry (its choice line, the phase angle as its one value
    // line, and the drawing of the plate); the revo mix row has the torque
    // direction as its choice line above its value lines.
    enum class Kind { Plain, SwashMixer, RevoMix };
    enum class Page { Setup, Parameter };
    enum class Unit { Plain, Hertz, Microseconds };

    static constexpr size_t MAX_ITEMS = 6;
    static constexpr size_t MAX_VALUES = 3;

    struct Item {
        const char* text = nullptr;
        const char* icon = nullptr; // a resource path, or none
    };
    using Items = std::array<Item, MAX_ITEMS>;

    // A caption and a spin box; a row's value line also has its limits and
    // a bar between them. The widgets are named after `name`
    // (m_spinBox<name>, m_lbl<name>Min, m_progressBar<name>, m_lbl<name>Max).
    struct ValueLine {
        uint16_t id = 0; // none: the phase angle is the window's own
        const char* name = nullptr;
        const char* caption = nullptr;
        const char* captionLabel = nullptr;
        const char* layout = nullptr;
    };

    // A caption and a list: the torque direction, or the swash geometry
    // (whose list stands for all of the swash entries).
    struct ChoiceLine {
        uint16_t id = 0;
        const char* list = nullptr;
        const char* caption = nullptr;
        const char* captionLabel = nullptr;
        const char* layout = nullptr;
        Items items{};
    };

    Kind kind = Kind::Plain;
    Page page = Page::Setup;
    const char* frame = nullptr;
    const char* letter = nullptr;
    const char* letterLabel = nullptr;
    // The heading reads headingStart (plain) followed by headingEnd (bold).
    const char* headingStart = nullptr;
    const char* headingEnd = nullptr;
    const char* headingLabel = nullptr;
    uint16_t presetId = 0;
    const char* presetList = nullptr;
    Items presets{};
    Unit unit = Unit::Plain;
    int captionWidth = 0;
    ChoiceLine choice{};
    // The swash geometries' names, in the order of SwashGeometry::Index:
    // the geometry list shows them once a device is connected (before, the
    // choice line's items, as the form wrote them).
    Items geometries{};
    std::array<ValueLine, MAX_VALUES> values{};

    // What names an entry in its row: "Preset" for the preset list, else
    // its line's caption (the geometry's for every swash entry); null for an
    // entry of another row.
    const char* caption(uint16_t id) const;
    std::string heading() const { return std::string(headingStart) + headingEnd; }
    size_t presetCount() const { return countOf(presets); }
    size_t valueCount() const;
    bool hasChoice() const { return choice.list != nullptr; }

    static size_t countOf(const Items& items);
};

// Every row, in the pages' order.
const std::vector<SettingRow>& settingRows();
// The row that edits an entry (its preset, a value, its choice, or one of
// the swash entries for the geometry's row); null for any other.
const SettingRow* settingRowOf(uint16_t id);

} // namespace ZORVI
