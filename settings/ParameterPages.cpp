#include "ParameterPages.h"

#include "EEP.h"
#include "ParameterIds.h"
#include "ParameterRow.h"
#include "SettingRow.h"
#include "SwashPlate.h"
#include "TypedValueSpinBox.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTextDocumentFragment>

namespace ZORVI {

using namespace EEPROM;

namespace {

constexpr int PHASE_ANGLE_MIN = SwashGeometry::PHASE_ANGLE_MIN;
constexpr int PHASE_ANGLE_MAX = SwashGeometry::PHASE_ANGLE_MAX;
constexpr int PHASE_ANGLE_DEFAULT = 0;

// A label's text as it reads, without the markup of a row's heading.
QString plainText(const QLabel* label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().trimmed();
}

// The label beside a control that reads as one of the texts, the first of
// them first.
QLabel* labelReading(const QWidget* control, const QStringList& texts)
{
    const QList<QLabel*> labels =
        control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (const QString& text : texts)
        for (QLabel* label : labels)
            if (plainText(label) == text)
                return label;
    return nullptr;
}

// Each row's control is named by its setting, the row's heading and its
// caption, as the window names the setting elsewhere; the caption is tied
// to it (a preset list, which has no caption beside it, to the row's
// heading). On Linux a list is named by the value it shows, as the
// desktop's own lists are, and a screen reader says its setting from that
// tie; elsewhere, and while the list shows nothing, by its name.
void nameRowControl(QWidget* control, const QString& heading, const QString& caption)
{
    control->setAccessibleName(QStringLiteral("%1, %2").arg(heading, caption));
    if (QLabel* label = labelReading(control, {caption, heading}))
        label->setBuddy(control);
}

} // namespace

ParameterPages::ParameterPages(QWidget* pages, const EEP& memory)
    : m_memory(memory)
{
    findRows(pages);
    nameRowControls();
}

void ParameterPages::findRows(QWidget* pages)
{
    for (const SettingRow& row : settingRows())
        m_rows.append(pages->findChild<ParameterRow*>(QString::fromLatin1(row.frame)));
}

void ParameterPages::nameRowControls()
{
    for (const ParameterRow* row : m_rows) {
        const SettingRow& entry = *row->entry();
        const auto name = [&](QWidget* control, const char* caption) {
            nameRowControl(control, row->heading(), ParameterRow::translated(caption));
        };
        name(row->presetList(), entry.caption(entry.presetId));
        if (entry.hasChoice())
            name(row->choiceList(), entry.choice.caption);
        for (size_t value = 0; value < entry.valueCount(); ++value)
            name(entry.values[value].id ? row->valueLine(entry.values[value].id).spinBox
                                        : row->phaseAngleBox(),
                 entry.values[value].caption);
    }
}

ParameterRow* ParameterPages::rowOf(uint16_t id) const
{
    const SettingRow* entry = settingRowOf(id);
    for (ParameterRow* row : m_rows)
        if (row->entry() == entry)
            return row;
    return nullptr;
}

QComboBox* ParameterPages::geometryList() const
{
    return rowOf(SwashMixerMode)->choiceList();
}

TypedValueSpinBox* ParameterPages::phaseAngleBox() const
{
    return rowOf(SwashMixerMode)->phaseAngleBox();
}

QSpinBox* ParameterPages::valueRow(uint16_t id) const
{
    const ParameterRow* row = rowOf(id);
    return row ? row->valueLine(id).spinBox : nullptr;
}

QComboBox* ParameterPages::presetList(uint16_t id) const
{
    const ParameterRow* row = rowOf(id);
    return row && row->entry()->presetId == id ? row->presetList() : nullptr;
}

// The geometry list is no choice of one entry: it stands for all of the
// swash entries.
QComboBox* ParameterPages::choiceList(uint16_t id) const
{
    if (QComboBox* list = presetList(id))
        return list;
    const ParameterRow* row = rowOf(id);
    const bool ownChoice = row && row->entry()->kind != SettingRow::Kind::SwashMixer
        && row->entry()->choice.id == id;
    return ownChoice ? row->choiceList() : nullptr;
}

// ------------------------------------------------------------------ filling

void ParameterPages::refill()
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    refillValueRows();
    refillPresetLists();
}

void ParameterPages::clear()
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    for (ParameterRow* row : m_rows)
        row->clear();
}

// In the pages' order; the geometry is shown as a whole.
void ParameterPages::refillValueRows()
{
    for (ParameterRow* row : m_rows) {
        const SettingRow& entry = *row->entry();
        if (entry.kind == SettingRow::Kind::SwashMixer) {
            selectStoredGeometry();
            continue;
        }
        if (entry.hasChoice())
            showStoredValue(entry.choice.id);
        for (size_t value = 0; value < entry.valueCount(); ++value)
            fillValueRow(row, entry.values[value].id);
    }
}

// The stored index goes to the list unchecked; an index the list does not
// have shows no selection (and is offered for correction).
void ParameterPages::refillPresetLists()
{
    for (const ParameterRow* row : m_rows)
        showStoredValue(row->entry()->presetId);
}

void ParameterPages::fillValueRow(ParameterRow* row, uint16_t id)
{
    const ParameterRow::ValueWidgets line = row->valueLine(id);
    line.spinBox->setEnabled(m_memory.isOffered(id));
    if (!m_memory.isOffered(id)) {
        showNotOffered(line.spinBox);
        line.progressBar->setRange(0, 1);
        line.progressBar->reset();
        line.minLabel->clear();
        line.maxLabel->clear();
        return;
    }
    row->showLimits(id, m_memory.getMin(id), m_memory.getMax(id), m_memory.getDefault(id));
    line.spinBox->setValue(shownValue(id));
}

// Swash entries that fit no geometry show as the geometry they would become
// ("120 °" at the stored phase angle) until the user has chosen whether to
// correct them.
void ParameterPages::selectStoredGeometry()
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    // The geometry is stored only as a whole: without one of its entries
    // there is nothing to show or choose.
    bool offered = true;
    for (const ParameterName& parameter : PARAMETER_NAMES)
        if (Rules::isGeometryEntry(parameter.id) && !m_memory.isOffered(parameter.id))
            offered = false;
    geometryList()->setEnabled(offered);
    phaseAngleBox()->setEnabled(offered);
    if (!offered) {
        showNotOffered(geometryList());
        showNotOffered(phaseAngleBox());
        return;
    }
    geometryList()->setPlaceholderText(QString());
    const Rules::StoredGeometry stored = Rules::storedGeometry(m_memory.snapshot());
    geometryList()->setCurrentIndex(stored.index);
    setPhaseAngle(stored.phaseAngle);
    // Neither change fires when both already showed the device's geometry.
    showGeometry(SwashGeometry::definition(stored.index), stored.phaseAngle);
}

void ParameterPages::setPhaseAngle(int phaseAngle)
{
    QSpinBox* box = phaseAngleBox();
    box->setSpecialValueText(QString());
    box->setMaximum(PHASE_ANGLE_MAX);
    box->setMinimum(PHASE_ANGLE_MIN);
    box->setValue(phaseAngle);
    box->setToolTip(tr("Valid values: %1° - %2°; Default: %3°")
                        .arg(QString::number(PHASE_ANGLE_MIN), QString::number(PHASE_ANGLE_MAX),
                             QString::number(PHASE_ANGLE_DEFAULT)));
}

void ParameterPages::showGeometry(const SwashGeometry::Definition& geometry, int phaseAngle)
{
    rowOf(SwashMixerMode)
        ->swashPlate()
        ->setShape({geometry.angle,
                    geometry.aspect,
                    phaseAngle,
                    {geometry.travels[0], geometry.travels[1], geometry.travels[2]}});
}

// A parameter the device's firmware does not have: its row is disabled and
// says so, instead of showing a value nobody read.
void ParameterPages::showNotOffered(QSpinBox* spinBox)
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    spinBox->setRange(0, 0);
    spinBox->setSpecialValueText(tr("not offered by this device"));
    spinBox->setToolTip(tr("not offered by this device"));
}

void ParameterPages::showNotOffered(QComboBox* list)
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    list->setCurrentIndex(-1);
    list->setPlaceholderText(tr("not offered by this device"));
    list->setToolTip(tr("not offered by this device"));
}

void ParameterPages::showStoredValue(uint16_t id)
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    if (QComboBox* list = choiceList(id)) {
        list->setEnabled(m_memory.isOffered(id));
        if (!m_memory.isOffered(id)) {
            showNotOffered(list);
            return;
        }
        if (list->placeholderText() == tr("not offered by this device")) {
            list->setPlaceholderText(QString());
            list->setToolTip(QString());
        }
    }
    if (QSpinBox* spinBox = valueRow(id))
        spinBox->setValue(shownValue(id));
    else if (QComboBox* list = presetList(id))
        list->setCurrentIndex(shownValue(id));
    else if (id == TorqueDirection)
        choiceList(TorqueDirection)->setCurrentIndex(torqueDirectionIndex(shownValue(id)));
    else if (Rules::isGeometryEntry(id))
        selectStoredGeometry();
}

int ParameterPages::shownValue(uint16_t id) const
{
    return m_memory.get(id, EEP::FieldNewValue);
}

// The torque direction list's item for a stored direction; a value that is
// neither 1 nor -1 selects none, as the list cannot show it.
int ParameterPages::torqueDirectionIndex(int direction)
{
    if (direction == 1)
        return 0;
    return direction == -1 ? 1 : -1;
}

// -------------------------------------------------------------------- words

QString ParameterPages::headingOf(uint16_t id) const
{
    const ParameterRow* row = rowOf(id);
    return row ? row->heading() : QString();
}

QString ParameterPages::settingText(uint16_t id) const
{
    if (const ParameterRow* row = rowOf(id))
        return QStringLiteral("%1 (%2)").arg(row->heading(),
                                             ParameterRow::translated(row->entry()->caption(id)));
    const char* name = parameterName(id);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(id, 4, 16, QChar('0'));
}

QString ParameterPages::captionOf(uint16_t id) const
{
    if (Rules::isGeometryEntry(id))
        return QStringLiteral("%1: %2").arg(settingText(id),
                                            QString::fromLatin1(parameterName(id)));
    return settingText(id);
}

// A preset index with the list's text, a torque direction with its name
// (a value that is no direction says so).
QString ParameterPages::valueText(uint16_t id, int value) const
{
    QString item;
    if (QComboBox* list = presetList(id))
        item = list->itemText(value);
    else if (id == TorqueDirection)
        item = torqueDirectionIndex(value) < 0
            ? tr("neither direction")
            : choiceList(TorqueDirection)->itemText(torqueDirectionIndex(value));
    const QString number = QString::number(value);
    return item.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(number, item);
}

QString ParameterPages::shownSetting(uint16_t setting, const Rules::Parameters& parameters) const
{
    if (Rules::isGeometryEntry(setting))
        return shownGeometry(parameters);
    const int value = parameters.at(setting).value;
    if (const QSpinBox* spinBox = valueRow(setting))
        return spinBox->prefix() + QString::number(value) + spinBox->suffix();
    const QComboBox* list = choiceList(setting);
    const int index = setting == TorqueDirection ? torqueDirectionIndex(value) : value;
    const QString item = list && index >= 0 ? list->itemText(index) : QString();
    return item.isEmpty() ? valueText(setting, value) : item;
}

QString ParameterPages::shownGeometry(const Rules::Parameters& parameters) const
{
    const Rules::StoredGeometry geometry = Rules::storedGeometry(parameters);
    if (!geometry.recognised)
        return tr("no geometry of the list");
    const QSpinBox* phaseAngle = phaseAngleBox();
    return tr("%1, phase angle %2")
        .arg(geometryName(geometry.index),
             phaseAngle->prefix() + QString::number(geometry.phaseAngle) + phaseAngle->suffix());
}

QString ParameterPages::presetText(uint16_t id, int index) const
{
    const QComboBox* list = presetList(id);
    return list ? list->itemText(index) : QString();
}

QString ParameterPages::geometryName(int index) const
{
    return geometryList()->itemText(index);
}

} // namespace ZORVI
