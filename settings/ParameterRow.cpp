/*
 * Builds one settings row from its SettingRow table entry and later reaches into it by widget
 * name. Setting the preset name resolves it to an entry, and build lays out a header (group
 * letter, heading, preset list), a separator and a body chosen by the entry's kind: one value
 * line, the torque direction over value lines, or the geometry and phase angle beside the plate
 * drawing. Each control reports its changes as edited, choiceChosen or outOfRangeTyped with its
 * parameter id. valueLine and phaseAngleBox find widgets by the names build gave them, and
 * showLimits, clear and refillGeometryList then change them in place.
 */
#include "ParameterRow.h"

#include "ParameterIds.h"
#include "SwashPlate.h"
#include "TypedValueSpinBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace ZORVI {

namespace {

// The form's texts were translated in the form's context, the window's in
// the window's: the row keeps both.
constexpr const char* FORM_CONTEXT = "ZORVIKMiniSetupClass";
// Used by translated and toolTipFormat, so the heading, geometry names and tool tips come from the
// window's translations while formText serves the form's.
constexpr const char* WINDOW_CONTEXT = "ZORVI::ZORVIKMiniSetup";

constexpr int LINE_SPACING = 6;
// Used as both minimum and maximum width, so every preset list is exactly this wide.
constexpr int PRESET_LIST_WIDTH = 150;
constexpr int SPIN_BOX_WIDTH = 100;
constexpr int LIMIT_WIDTH = 50;
constexpr int LETTER_WIDTH = 50;
constexpr int HEADING_INDENT = 10;
constexpr int SWASH_PLATE_SIZE = 150;
// The phase angle spin box's range until the window sets the device's.
constexpr int PHASE_ANGLE_FORM_LIMIT = 90;

// The group letter stands out on the manual's orange.
const char LETTER_STYLE[] = "background-color: rgb(245, 171, 47);\ncolor: rgb(0, 0, 0);";

// Rich text as the form's editor wrote it, so that the headings look as
// they always did.
QString richText(const QString& spans)
{
    // The spans fill the single paragraph; the body's font and size are fixed here for every
    // heading.
    return QStringLiteral(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
               "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
               "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
               "p, li { white-space: pre-wrap; }\n"
               "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; "
               "font-weight:400; font-style:normal;\">\n"
               "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
               "-qt-block-indent:0; text-indent:0px;\">%1</p></body></html>")
        .arg(spans);
}

// The style is inserted after a leading space inside the attribute, matching the editor's own
// markup.
QString span(const QString& style, const QString& text)
{
    return QStringLiteral("<span style=\" %1\">%2</span>").arg(style, text);
}

QString formText(const char* text)
{
    return QCoreApplication::translate(FORM_CONTEXT, text);
}

QIcon iconOf(const char* path)
{
    QIcon icon;
    icon.addFile(QString::fromUtf8(path), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

// Fixes the spacer along its longer-is-across direction: addFixedSpacer(body, 5, 20) gives width <
// height, so the width of 5 is fixed and the height may grow; (20, 5) would fix the height
// instead.
void addFixedSpacer(QBoxLayout* layout, int width, int height)
{
    const bool across = width < height;
    layout->addItem(new QSpacerItem(width, height, across ? QSizePolicy::Fixed : QSizePolicy::Minimum,
                                    across ? QSizePolicy::Minimum : QSizePolicy::Fixed));
}

QHBoxLayout* lineLayout(const char* name)
{
    auto* layout = new QHBoxLayout();
    layout->setSpacing(LINE_SPACING);
    layout->setObjectName(QString::fromLatin1(name));
    return layout;
}

// Builds widget names such as prefixed("m_lbl", name, "Min"); valueLine and clear find widgets by
// these exact names, so builders and finders must agree.
QString prefixed(const char* prefix, const char* name, const char* suffix = "")
{
    return QString::fromLatin1(prefix) + QString::fromLatin1(name) + QString::fromLatin1(suffix);
}

} // namespace

// Builds nothing: the row stays empty until setPreset finds its entry.
ParameterRow::ParameterRow(QWidget* parent)
    : QFrame(parent)
{
}

// Empty before the row is built, or when the preset id has no known name.
QString ParameterRow::preset() const
{
    const char* name = m_entry ? EEPROM::parameterName(m_entry->presetId) : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

// Takes effect only once: a call after the row is built, or with a name that is no parameter, is
// ignored. The name must be the preset of its entry; a name that resolves to another entry's id,
// or to an entry whose presetId differs, resets the entry so a later call can still build the row.
void ParameterRow::setPreset(const QString& name)
{
    uint16_t id = 0;
    if (m_entry || !EEPROM::parameterId(name.toLatin1().constData(), &id))
        return;
    m_entry = settingRowOf(id);
    if (m_entry && m_entry->presetId == id)
        build();
    else
        m_entry = nullptr;
}

QString ParameterRow::translated(const char* text)
{
    return QCoreApplication::translate(WINDOW_CONTEXT, text);
}

// Requires a built row, as the entry is dereferenced. The two parts are joined without a space, in
// plain text, unlike the heading label's rich text.
QString ParameterRow::heading() const
{
    return translated(m_entry->headingStart) + translated(m_entry->headingEnd);
}

// In the form's order: the focus moves through the rows as it always did.
void ParameterRow::build()
{
    // Grid rows: 0 header, 1 separator, 2 spacer, 3 body, 4 spacer.
    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setObjectName(prefixed("gridLayout_", m_entry->frame));
    m_layout->setContentsMargins(0, 0, 0, 0);
    addHeader();
    m_layout->addWidget(addLine(QFrame::HLine, prefixed("separator_", m_entry->frame)), 1, 0);
    m_layout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    auto* body = new QHBoxLayout();
    body->setSpacing(LINE_SPACING);
    body->setObjectName(prefixed("bodyLayout_", m_entry->frame));
    addFixedSpacer(body, 5, 20);
    // Each kind adds its own controls between the two fixed side spacers.
    switch (m_entry->kind) {
    case SettingRow::Kind::Plain: addPlainBody(body); break;
    case SettingRow::Kind::RevoMix: addRevoMixBody(body); break;
    case SettingRow::Kind::SwashMixer: addSwashMixerBody(body); break;
    }
    addFixedSpacer(body, 5, 20);
    m_layout->addLayout(body, 3, 0);
    m_layout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 4, 0);
}

void ParameterRow::addHeader()
{
    auto* header = new QHBoxLayout();
    header->setSpacing(0);
    header->setObjectName(prefixed("headerLayout_", m_entry->frame));
    auto* letter = new QLabel(this);
    letter->setObjectName(QString::fromLatin1(m_entry->letterLabel));
    letter->setMinimumSize(QSize(LETTER_WIDTH, 0));
    letter->setStyleSheet(QString::fromUtf8(LETTER_STYLE));
    letter->setAlignment(Qt::AlignCenter);
    letter->setText(richText(span(QStringLiteral("font-size:12pt; font-weight:600;"),
                                  QString::fromLatin1(m_entry->letter))));
    header->addWidget(letter);
    header->addWidget(addLine(QFrame::VLine, prefixed("headerLine_", m_entry->frame)));
    auto* heading = new QLabel(this);
    heading->setObjectName(QString::fromLatin1(m_entry->headingLabel));
    heading->setIndent(HEADING_INDENT);
    // The start's first character is tested: an empty start adds no span, leaving only the bold
    // end.
    const QString start = *m_entry->headingStart
        ? span(QStringLiteral("font-size:8pt;"), formText(m_entry->headingStart))
        : QString();
    heading->setText(richText(
        start + span(QStringLiteral("font-size:8pt; font-weight:600;"),
                     formText(m_entry->headingEnd))));
    header->addWidget(heading);
    header->addItem(new QSpacerItem(40, 25, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The items are added before the signal is connected, so the first addItem moving the index
    // from -1 to 0 emits no edited during the build.
    m_presetList = new QComboBox(this);
    for (size_t item = 0; item < m_entry->presetCount(); ++item)
        m_presetList->addItem(iconOf(m_entry->presets[item].icon),
                              formText(m_entry->presets[item].text));
    m_presetList->setObjectName(QString::fromLatin1(m_entry->presetList));
    m_presetList->setMinimumSize(QSize(PRESET_LIST_WIDTH, 0));
    m_presetList->setMaximumSize(QSize(PRESET_LIST_WIDTH, QWIDGETSIZE_MAX));
    const uint16_t id = m_entry->presetId;
    // Every later index change is forwarded, including the -1 set by clear, with no quiet flag as
    // the choice list has.
    connect(m_presetList, &QComboBox::currentIndexChanged, this,
            [this, id](int index) { emit edited(id, index); });
    header->addWidget(m_presetList);
    m_layout->addLayout(header, 0, 0);
}

// A one-pixel plain rule; HLine separates header and body, VLine sits beside the letter.
QFrame* ParameterRow::addLine(Shape shape, const QString& name)
{
    auto* line = new QFrame(this);
    line->setObjectName(name);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setFrameShape(shape);
    return line;
}

// The minimum width lets the captions of a row's lines share one column width.
QLabel* ParameterRow::addCaption(const SettingRow::ValueLine& line, int width)
{
    auto* caption = new QLabel(this);
    caption->setObjectName(QString::fromLatin1(line.captionLabel));
    caption->setMinimumSize(QSize(width, 0));
    caption->setText(formText(line.caption));
    return caption;
}

// Lays out caption, spin box, minimum label, progress bar and maximum label, each named from
// line.name so valueLine can find them again.
QHBoxLayout* ParameterRow::addValueLine(const SettingRow::ValueLine& line)
{
    QHBoxLayout* layout = lineLayout(line.layout);
    layout->addWidget(addCaption(line, m_entry->captionWidth));
    auto* spinBox = new TypedValueSpinBox(this);
    spinBox->setObjectName(prefixed("m_spinBox", line.name));
    // With keyboard tracking off, valueChanged fires only once a typed value is finished, so
    // edited never carries a half-typed number.
    spinBox->setKeyboardTracking(false);
    spinBox->setMinimumSize(QSize(SPIN_BOX_WIDTH, 0));
    spinBox->setSuffix(unitSuffix());
    layout->addWidget(spinBox);
    const auto addLimit = [&](const char* end) {
        auto* label = new QLabel(this);
        label->setObjectName(prefixed("m_lbl", line.name, end));
        label->setMinimumSize(QSize(LIMIT_WIDTH, 0));
        label->setMaximumSize(QSize(LIMIT_WIDTH, QWIDGETSIZE_MAX));
        return label;
    };
    QLabel* minimum = addLimit("Min");
    minimum->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    layout->addWidget(minimum);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(prefixed("m_progressBar", line.name));
    // A placeholder range: showLimits gives the bar the parameter's own limits.
    bar->setMaximum(100);
    bar->setValue(0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    layout->addWidget(addLimit("Max"));
    // The bar follows the value before anybody hears of it.
    connect(spinBox, &QSpinBox::valueChanged, bar, &QProgressBar::setValue);
    // The id is copied into each lambda, so the row may hold several value lines, each reporting
    // its own parameter.
    const uint16_t id = line.id;
    connect(spinBox, &QSpinBox::valueChanged, this, [this, id](int value) { emit edited(id, value); });
    // Forwarded with the line's parameter id, like edited.
    connect(spinBox, &TypedValueSpinBox::outOfRangeTyped, this,
            [this, id](int value) { emit outOfRangeTyped(id, value); });
    return layout;
}

// Reuses addCaption through a temporary ValueLine; addCaption reads only its caption and
// captionLabel.
QHBoxLayout* ParameterRow::addChoiceLine(int captionWidth)
{
    const SettingRow::ChoiceLine& line = m_entry->choice;
    QHBoxLayout* layout = lineLayout(line.layout);
    QLabel* caption = addCaption({line.id, nullptr, line.caption, line.captionLabel, line.layout},
                                 captionWidth);
    layout->addWidget(caption);
    m_choiceList = new QComboBox(this);
    // Filled before the connection below, so the build's first index change emits no choiceChosen.
    fillChoiceList(line.items);
    m_choiceList->setObjectName(QString::fromLatin1(line.list));
    const uint16_t id = line.id;
    connect(m_choiceList, &QComboBox::currentIndexChanged, this, [this, id](int index) {
        // m_refillingChoice is raised only by refillGeometryList, so replacing the geometry items
        // reports no choice.
        if (!m_refillingChoice)
            emit choiceChosen(id, index);
    });
    layout->addWidget(m_choiceList);
    return layout;
}

void ParameterRow::addPlainBody(QHBoxLayout* body)
{
    // A plain row has exactly one value line, the entry's first.
    body->addLayout(addValueLine(m_entry->values[0]));
}

// The torque direction above the three value lines.
void ParameterRow::addRevoMixBody(QHBoxLayout* body)
{
    auto* lines = new QVBoxLayout();
    lines->setSpacing(LINE_SPACING);
    lines->setObjectName(QStringLiteral("revoMixLayout"));
    lines->addLayout(addChoiceLine(m_entry->captionWidth));
    // Stretches across beside its caption while keeping a fixed height.
    m_choiceList->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    for (size_t value = 0; value < m_entry->valueCount(); ++value)
        lines->addLayout(addValueLine(m_entry->values[value]));
    body->addLayout(lines);
}

// The geometry and the phase angle beside the drawing of the plate. Their
// captions are as wide as they may get: the list and the spin box take the
// rest.
void ParameterRow::addSwashMixerBody(QHBoxLayout* body)
{
    auto* lines = new QVBoxLayout();
    lines->setSpacing(LINE_SPACING);
    lines->setObjectName(QStringLiteral("geometryLayout"));
    QHBoxLayout* geometry = addChoiceLine(m_entry->captionWidth);
    // Item 0 is the caption addChoiceLine added first; with its minimum already at captionWidth
    // this caps it at exactly that width, leaving the list the rest.
    geometry->itemAt(0)->widget()->setMaximumSize(QSize(m_entry->captionWidth, QWIDGETSIZE_MAX));
    lines->addLayout(geometry);
    const SettingRow::ValueLine& phase = m_entry->values[0];
    QHBoxLayout* phaseLine = lineLayout(phase.layout);
    QLabel* caption = addCaption(phase, m_entry->captionWidth);
    caption->setMaximumSize(QSize(m_entry->captionWidth, QWIDGETSIZE_MAX));
    phaseLine->addWidget(caption);
    auto* phaseAngle = new TypedValueSpinBox(this);
    phaseAngle->setObjectName(prefixed("m_spinBox", phase.name));
    phaseAngle->setKeyboardTracking(false);
    // Stepping past one end of the range continues from the other.
    phaseAngle->setWrapping(true);
    phaseAngle->setMinimum(-PHASE_ANGLE_FORM_LIMIT);
    phaseAngle->setMaximum(PHASE_ANGLE_FORM_LIMIT);
    phaseAngle->setSuffix(formText(" °"));
    phaseLine->addWidget(phaseAngle);
    lines->addLayout(phaseLine);
    lines->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    body->addLayout(lines);
    // A fixed square of 150 pixels, set as both its minimum and its maximum size.
    m_swashPlate = new SwashPlate(this);
    m_swashPlate->setObjectName(QStringLiteral("m_SwashPlate"));
    m_swashPlate->setMinimumSize(QSize(SWASH_PLATE_SIZE, SWASH_PLATE_SIZE));
    m_swashPlate->setMaximumSize(QSize(SWASH_PLATE_SIZE, SWASH_PLATE_SIZE));
    m_swashPlate->setText(formText("SwashPlate Visualizer"));
    body->addWidget(m_swashPlate);
}

void ParameterRow::clear()
{
    // A range of 0 to 0 keeps the value at the minimum, where the special text shows, so the box
    // displays a blank instead of 0.
    for (QSpinBox* spinBox : findChildren<QSpinBox*>()) {
        spinBox->setRange(0, 0);
        spinBox->setSpecialValueText(QStringLiteral(" "));
        spinBox->setToolTip(QString());
    }
    for (QProgressBar* progressBar : findChildren<QProgressBar*>())
        progressBar->reset();
    for (QComboBox* list : findChildren<QComboBox*>()) {
        // This fires currentIndexChanged with -1, so the preset list emits edited and the choice
        // list emits choiceChosen.
        list->setCurrentIndex(-1);
        list->setPlaceholderText(QString());
        list->setToolTip(QString());
    }
    // Matches the names addValueLine gives its limit labels.
    const QRegularExpression limitLabel(QStringLiteral("^m_lbl.*(Min|Max)$"));
    for (QLabel* label : findChildren<QLabel*>(limitLabel))
        label->clear();
}

// Adds the items in table order, their texts translated in the form's context.
void ParameterRow::fillChoiceList(const SettingRow::Items& items)
{
    for (size_t item = 0; item < SettingRow::countOf(items); ++item)
        m_choiceList->addItem(formText(items[item].text));
}

void ParameterRow::refillGeometryList()
{
    // Raised for this function only and restored on return, so neither the clear nor the new items
    // emit choiceChosen.
    const QScopedValueRollback<bool> quiet(m_refillingChoice, true);
    m_choiceList->clear();
    // The geometry names are translated in the window's context, unlike the form's choice texts.
    for (size_t item = 0; item < SettingRow::countOf(m_entry->geometries); ++item)
        m_choiceList->addItem(translated(m_entry->geometries[item].text));
}

ParameterRow::ValueWidgets ParameterRow::valueLine(uint16_t id) const
{
    // Id 0 marks a line without its own parameter, such as the phase angle line, so it yields
    // all-null widgets, as an unknown id does.
    if (!m_entry || id == 0)
        return {};
    for (size_t value = 0; value < m_entry->valueCount(); ++value) {
        const SettingRow::ValueLine& line = m_entry->values[value];
        if (line.id != id)
            continue;
        return {findChild<TypedValueSpinBox*>(prefixed("m_spinBox", line.name)),
                findChild<QProgressBar*>(prefixed("m_progressBar", line.name)),
                findChild<QLabel*>(prefixed("m_lbl", line.name, "Min")),
                findChild<QLabel*>(prefixed("m_lbl", line.name, "Max"))};
    }
    return {};
}

// Null unless the row is the swash mixer's; its phase angle is always that entry's first value
// line.
TypedValueSpinBox* ParameterRow::phaseAngleBox() const
{
    if (!m_entry || m_entry->kind != SettingRow::Kind::SwashMixer)
        return nullptr;
    return findChild<TypedValueSpinBox*>(prefixed("m_spinBox", m_entry->values[0].name));
}

// The id must have a value line in this row: every widget returned by valueLine is dereferenced.
void ParameterRow::showLimits(uint16_t id, int minimum, int maximum, int defaultValue)
{
    const ValueWidgets line = valueLine(id);
    // Clearing the special text stops clear's blank from standing in for the minimum value.
    line.spinBox->setSpecialValueText(QString());
    line.spinBox->setMaximum(maximum);
    line.spinBox->setMinimum(minimum);
    line.progressBar->setMaximum(maximum);
    line.progressBar->setMinimum(minimum);
    // For example, Hertz limits 50 and 400 with default 200 read "Valid values: 50Hz - 400Hz;
    // Default: 200Hz".
    line.spinBox->setToolTip(toolTipFormat().arg(QString::number(minimum),
                                                 QString::number(maximum),
                                                 QString::number(defaultValue)));
    // The limit labels put a space before the unit ("50 Hz"), unlike the tool tip.
    line.minLabel->setText(limitText(minimum));
    line.maxLabel->setText(limitText(maximum));
}

// Translated in the form's context, with a leading space so the spin box reads "200 Hz"; a plain
// unit has no suffix.
QString ParameterRow::unitSuffix() const
{
    switch (m_entry->unit) {
    case SettingRow::Unit::Hertz: return formText(" Hz");
    case SettingRow::Unit::Microseconds: return formText(" us");
    case SettingRow::Unit::Plain: break;
    }
    return QString();
}

// Not translated: the number and unit are joined as they are.
QString ParameterRow::limitText(int value) const
{
    switch (m_entry->unit) {
    case SettingRow::Unit::Hertz: return QStringLiteral("%1 Hz").arg(value);
    case SettingRow::Unit::Microseconds: return QStringLiteral("%1 us").arg(value);
    case SettingRow::Unit::Plain: break;
    }
    return QString::number(value);
}

// Each format takes minimum, maximum and default as %1, %2 and %3, translated in the window's
// context.
QString ParameterRow::toolTipFormat() const
{
    switch (m_entry->unit) {
    case SettingRow::Unit::Hertz:
        return QCoreApplication::translate(WINDOW_CONTEXT, "Valid values: %1Hz - %2Hz; Default: %3Hz");
    case SettingRow::Unit::Microseconds:
        return QCoreApplication::translate(WINDOW_CONTEXT, "Valid values: %1us - %2us; Default: %3us");
    case SettingRow::Unit::Plain: break;
    }
    return QCoreApplication::translate(WINDOW_CONTEXT, "Valid values: %1 - %2; Default: %3");
}

} // namespace ZORVI
