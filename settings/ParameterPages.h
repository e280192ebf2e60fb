#pragma once

#include "ParameterRules.h"
#include "SwashGeometry.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdint>

class QComboBox;
class QSpinBox;
class QWidget;

namespace ZORVI {

class ParameterRow;
class TypedValueSpinBox;

namespace EEPROM {
class EEP;
}

// The settings window's parameter pages: the rows its form placed, found in
// the table's order and named for screen readers, filled from the parameter
// memory, and a setting in the words its row shows it. The pages only show;
// what a change means (the rules, the write cycle) is the window's.
class ParameterPages {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    // The rows are children of `pages`; their values are `memory`'s.
    ParameterPages(QWidget* pages, const EEPROM::EEP& memory);

    const QList<ParameterRow*>& rows() const { return m_rows; }
    ParameterRow* rowOf(uint16_t id) const;
    QComboBox* geometryList() const;
    TypedValueSpinBox* phaseAngleBox() const;
    // The value line of an entry; null for a preset, a choice or no row.
    QSpinBox* valueRow(uint16_t id) const;
    QComboBox* presetList(uint16_t id) const;
    // The preset list, or the torque direction's list, of an entry.
    QComboBox* choiceList(uint16_t id) const;

    // While the rows are filled from the parameter memory they store
    // nothing: filling the pages writes nothing to the device.
    bool isFilling() const { return m_filling; }
    // Every row shows what the parameter memory holds.
    void refill();
    // Nothing shown, rather than values the device may not hold.
    void clear();
    // Shows what the parameter memory holds (or is about to write) for an
    // entry in its row, without storing anything.
    void showStoredValue(uint16_t id);
    // The plate drawn once for the whole geometry at the phase angle.
    void showGeometry(const SwashGeometry::Definition& geometry, int phaseAngle);

    // What the parameter memory holds for an entry, with a change not yet
    // written included: what the device holds once the write cycle has run.
    int shownValue(uint16_t id) const;
    // A setting as the pages name it (its row's heading and caption), as
    // the lists caption it (each swash entry by its own name), one of its
    // values and its value as its row shows them.
    QString headingOf(uint16_t id) const;
    QString settingText(uint16_t id) const;
    QString captionOf(uint16_t id) const;
    QString valueText(uint16_t id, int value) const;
    QString shownSetting(uint16_t setting, const Rules::Parameters& parameters) const;
    QString presetText(uint16_t id, int index) const;
    QString geometryName(int index) const;

private:
    void findRows(QWidget* pages);
    // Screen readers name each row's control by its setting.
    void nameRowControls();
    void refillValueRows();
    void refillPresetLists();
    void fillValueRow(ParameterRow* row, uint16_t id);
    void selectStoredGeometry();
    void setPhaseAngle(int phaseAngle);
    void showNotOffered(QSpinBox* spinBox);
    void showNotOffered(QComboBox* list);
    QString shownGeometry(const Rules::Parameters& parameters) const;
    static int torqueDirectionIndex(int direction);

    const EEPROM::EEP& m_memory;
    QList<ParameterRow*> m_rows;
    bool m_filling = false;
};

} // namespace ZORVI
