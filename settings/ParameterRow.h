#pragma once

#include "SettingRow.h"

#include <QFrame>
#include <QString>

#include <cstdint>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QSpinBox;
class SwashPlate;

namespace ZORVI {

class TypedValueSpinBox;

// One row of the settings window's pages, built from its table entry
// (SettingRow): the group letter and heading with the preset list, then the
// row's lines. The form places it (a QFrame promoted to ParameterRow) and
// names its preset entry; its children carry the names the form gave them
// before, so that the window's tests and screen readers find them as
// always. The row only shows: what a change means is the window's (the
// rules, the write cycle).
class ParameterRow : public QFrame {
    Q_OBJECT
    // The name of the row's preset entry ("StickDeadbandID"); setting it
    // builds the row.
    Q_PROPERTY(QString preset READ preset WRITE setPreset)

public:
    // The widgets of a value line.
    struct ValueWidgets {
        TypedValueSpinBox* spinBox = nullptr;
        QProgressBar* progressBar = nullptr;
        QLabel* minLabel = nullptr;
        QLabel* maxLabel = nullptr;
    };

    explicit ParameterRow(QWidget* parent = nullptr);

    QString preset() const;
    void setPreset(const QString& name);

    // Null until the row is built.
    const SettingRow* entry() const { return m_entry; }
    QComboBox* presetList() const { return m_presetList; }
    // The torque direction's or the swash geometry's list; null without.
    QComboBox* choiceList() const { return m_choiceList; }
    // The line of one of the row's entries; all null for any other.
    ValueWidgets valueLine(uint16_t id) const;
    // The swash mixer row's phase angle and plate drawing.
    TypedValueSpinBox* phaseAngleBox() const;
    SwashPlate* swashPlate() const { return m_swashPlate; }

    // A value line's range, as the device describes its entry: the spin box
    // and the bar span it, the tooltip and the labels say it in the row's
    // unit.
    void showLimits(uint16_t id, int minimum, int maximum, int defaultValue);
    // Nothing shown: no value, no selection, no limits.
    void clear();
    // The swash geometry list filled with the geometries' names, its
    // selection gone; nothing is said of it meanwhile.
    void refillGeometryList();

    // The row's texts as the window uses them to name a setting.
    QString heading() const;
    static QString translated(const char* text);

signals:
    // A preset was chosen or a value line changed.
    void edited(uint16_t id, int value);
    // An item of the choice list was chosen (-1 for none).
    void choiceChosen(uint16_t id, int index);
    // A number outside a value line's range was typed and committed.
    void outOfRangeTyped(uint16_t id, int value);

private:
    void build();
    void addHeader();
    QFrame* addLine(Shape shape, const QString& name);
    QLabel* addCaption(const SettingRow::ValueLine& line, int width);
    QHBoxLayout* addValueLine(const SettingRow::ValueLine& line);
    QHBoxLayout* addChoiceLine(int captionWidth);
    void addPlainBody(QHBoxLayout* body);
    void addRevoMixBody(QHBoxLayout* body);
    void addSwashMixerBody(QHBoxLayout* body);
    void fillChoiceList(const SettingRow::Items& items);
    QString unitSuffix() const;
    QString limitText(int value) const;
    QString toolTipFormat() const;

    const SettingRow* m_entry = nullptr;
    QGridLayout* m_layout = nullptr;
    QComboBox* m_presetList = nullptr;
    QComboBox* m_choiceList = nullptr;
    SwashPlate* m_swashPlate = nullptr;
    bool m_refillingChoice = false;
};

} // namespace ZORVI
