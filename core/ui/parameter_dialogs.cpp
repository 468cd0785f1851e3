/*
 * Builds the dialogs for an ELDouble parameter: a one-number entry dialog, and a two-page property
 * sheet whose Edit page covers stepping and whose Format page covers display. The entry dialog and
 * the Edit page each own a separate ELDouble, which is attached to an ELDblEdit as its view and
 * detached again in the destructor. The sheet is used in a load, run, apply order. LoadFrom copies
 * the parameter into the pages' public fields and pushes them into the controls. accept pulls each
 * page back and stops at the first refused field. ApplyTo writes the fields to the parameter, and
 * QtParameterDialogs then notifies the parameter's owner.
 */
#include "core/ui/parameter_dialogs.h"

#include "core/ui/dialog_fields.h"
#include "core/ui/event_guard.h"
#include "core/ui/in_place_editors.h"
#include "core/ui/pane_help.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cfloat>
#include <charconv>

std::string RangeMessageReal(double min, double max) {
    // DBL_DIG significant digits let limits print in full without padding. For example, the factor
    // range reads "between 1 and 10".
    return Format("Please enter a number between %.*g and %.*g.", DBL_DIG, min, DBL_DIG, max);
}

std::string RangeMessageInt(int min, int max) {
    return Format("Please enter an integer between %d and %d.", min, max);
}

namespace {

constexpr const char* kUnitCharactersMessage =
    "Please enter a unit of letters, digits, blanks and % / . - ^ * ( ) _ ' only.";

// The result is not NUL-terminated, so the string is built from the end pointer to_chars returns.
// 64 chars hold any float's shortest form.
std::string ShortestFloatText(float x) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    return std::string(text, end);
}

// The unit of a step added to a value: a level in decibels (dBm, dBc, dBW)
// steps by a difference in dB.
std::string StepUnit(const std::string& unit) {
    // rfind from position 0 is a starts-with test: "dBm" and "dBc" give "dB", "Hz" stays "Hz".
    return unit.rfind("dB", 0) == 0 ? std::string("dB") : unit;
}

} // namespace

// ---------------------------------------------------------------------------

EditELDoubleDlg::EditELDoubleDlg(QWidget* parent) : QDialog(parent) {
    // A placeholder title. OnInitDialog replaces it when m_title is set.
    setWindowTitle("Dialog");
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    m_promptLabel = new QLabel(this);
    m_numberEdit = new ELDblEdit(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_numberEdit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditELDoubleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EditELDoubleDlg::reject);
}

EditELDoubleDlg::~EditELDoubleDlg() {
    m_number.DetachView(m_numberEdit);
}

void EditELDoubleDlg::showEvent(QShowEvent* event) {
    // Setup waits for the first show so that the prompt, value, unit and digits set after
    // construction are used. m_initialised keeps a second show from attaching the view again.
    if (!m_initialised) GuardEvent(nullptr, nullptr, [this] { OnInitDialog(); });
    QDialog::showEvent(event);
}

void EditELDoubleDlg::OnInitDialog() {
    m_initialised = true;
    if (!m_title.empty()) setWindowTitle(QString::fromStdString(m_title));
    m_promptLabel->setText(QString::fromStdString(m_prompt));
    // The number is item 1 with this dialog as its update source, which is why OnUpdate accepts
    // item 1 only.
    m_number.Init("", this, 1, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, m_value, m_unit.c_str());
    // Only a count other than the default of 3 is passed on.
    if (m_digits != 3) m_number.SetPrecision(m_digits, false);
    m_number.AttachView(m_numberEdit);
    // With the text selected, typing replaces the old value at once.
    m_numberEdit->selectAll();
    m_numberEdit->setFocus();
}

int EditELDoubleDlg::OnUpdate(int itemId) {
    // 1 accepts the new value of item 1; any other item is refused with 0.
    return itemId == 1 ? 1 : 0;
}

void EditELDoubleDlg::accept() {
    GuardEvent(nullptr, nullptr, [this] {
        // Commit takes the typed text into m_number. When it fails, the dialog stays open with the
        // text selected for retyping, and m_value keeps its old value.
        if (!m_numberEdit->Commit()) {
            m_numberEdit->setFocus();
            m_numberEdit->selectAll();
            return;
        }
        m_value = m_number.Value();
        QDialog::accept();
    });
}

// ---------------------------------------------------------------------------

ELDoubleEditPPage::ELDoubleEditPPage(QWidget* parent, IMessageBox* box) : QWidget(parent), m_box(box) {
    // The increment starts at 1.0 with no unit; LoadFrom replaces both before the view is
    // attached. It is item 1 for OnUpdate.
    m_increment.Init("", this, 1, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 1.0, "");

    auto* group = new QGroupBox("Increment Method", this);
    m_stepGroup = new QButtonGroup(this);
    const char* names[] = {"None", "Add", "Multiply by", "1, 2, 5 ..", "E12", "E24", "E48", "E96"};
    std::array<QRadioButton*, 8> radios{};
    for (int i = 0; i < 8; ++i) {
        radios[i] = new QRadioButton(names[i], group);
        // The button ids 0 to 7 follow the names' order and are stored directly as the step mode
        // through checkedId.
        m_stepGroup->addButton(radios[i], i);
    }
    m_incrementEdit = new ELDblEdit(group);
    m_factorEdit = new QLineEdit(group);
    m_smartBox = new QCheckBox("Use Smart Exponents", this);

    auto* grid = new QGridLayout(group);
    grid->addWidget(radios[0], 0, 0);
    grid->addWidget(radios[1], 1, 0);
    grid->addWidget(m_incrementEdit, 1, 1);
    grid->addWidget(radios[2], 2, 0);
    grid->addWidget(m_factorEdit, 2, 1);
    grid->addWidget(new QLabel("Use Series:", group), 3, 0);
    // The series buttons go in rows 4 to 8, below the "Use Series:" label in row 3.
    for (int i = 3; i < 8; ++i)
        grid->addWidget(radios[i], i + 1, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_smartBox);
    layout->addStretch();
}

ELDoubleEditPPage::~ELDoubleEditPPage() {
    m_increment.DetachView(m_incrementEdit);
}

void ELDoubleEditPPage::OnInitDialog() {
    // Called by LoadFrom after the increment's unit and value are set, so the edit shows them from
    // the start.
    m_increment.AttachView(m_incrementEdit);
}

int ELDoubleEditPPage::OnUpdate(int itemId) {
    // A value of 0 or less is refused with the message and returns 0; for example 0.5 returns 1
    // and -1 returns 0.
    if (itemId != 1) return 0;
    if (m_increment.Value() > 0) return 1;
    ShowPlainMessage(m_box, this, "Increment must be > 0");
    return 0;
}

bool ELDoubleEditPPage::DoDataExchange(bool save) {
    if (!save) {
        // The parameter keeps its factor in single precision: the shortest
        // text that reads back to it is what the user typed (1.1, not
        // 1.10000002384186), and OK without an edit stores it unchanged.
        m_factorEdit->setText(QString::fromStdString(ShortestFloatText(static_cast<float>(m_factor))));
        // A mode with no button, such as the default -1, clears every button. An exclusive group
        // will not uncheck its last checked button, so exclusivity is lifted while clearing.
        if (QAbstractButton* b = m_stepGroup->button(m_stepMode)) {
            b->setChecked(true);
        } else {
            m_stepGroup->setExclusive(false);
            for (QAbstractButton* button : m_stepGroup->buttons())
                button->setChecked(false);
            m_stepGroup->setExclusive(true);
        }
        m_smartBox->setChecked(m_smartExponents != 0);
        return true;
    }
    // The increment is committed before anything else is read, so a bad increment is reported
    // first and nothing on this page is stored.
    if (!m_incrementEdit->Commit()) {
        m_incrementEdit->setFocus();
        m_incrementEdit->selectAll();
        return false;
    }
    // The factor is read only when the row steps by it; the other methods
    // keep the row's factor as it was.
    const int stepMode = m_stepGroup->checkedId();
    if (stepMode == ELD_STEP_MULTIPLY) {
        double factor = 0;
        if (!ReadDoubleField(m_factorEdit->text(), factor))
            return RefuseField(m_box, this, m_factorEdit, NotANumberMessage(m_factorEdit->text()));
        // The bounds are inclusive: 1 and 10 pass, 1.5 passes, 0.5 and 12 are refused.
        if (factor < kLeastFactor || factor > kGreatestFactor)
            return RefuseField(m_box, this, m_factorEdit, RangeMessageReal(kLeastFactor, kGreatestFactor));
        m_factor = factor;
    }
    // checkedId is -1 when no method is checked, and -1 is stored as it is.
    m_stepMode = stepMode;
    m_smartExponents = m_smartBox->isChecked() ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------------------

ELDoubleFormatPPage::ELDoubleFormatPPage(QWidget* parent, IMessageBox* box) : QWidget(parent), m_box(box) {
    m_formatGroup = new QButtonGroup(this);
    const char* names[] = {"Integer", "Scientific Notation", "Engineering Multipliers (k, M, G  etc)"};
    auto* layout = new QGridLayout(this);
    // The button ids match the Format enum: 0 integer, 1 scientific, 2 engineering.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(names[i], this);
        m_formatGroup->addButton(radio, i);
        layout->addWidget(radio, i, 0, 1, 3);
    }
    m_digitsEdit = new QLineEdit(this);
    m_unitsEdit = new QLineEdit(this);
    m_disableBox = new QCheckBox("Disable", this);
    layout->addWidget(new QLabel("Significant Digits", this), 3, 0);
    layout->addWidget(m_digitsEdit, 3, 1);
    layout->addWidget(new QLabel("Units", this), 4, 0);
    layout->addWidget(m_unitsEdit, 4, 1);
    layout->addWidget(m_disableBox, 4, 2);
    layout->setRowStretch(5, 1);
}

bool ELDoubleFormatPPage::DoDataExchange(bool save) {
    if (!save) {
        m_disableBox->setChecked(m_disableUnits != 0);
        // When m_format has no button, the group keeps whatever it showed.
        if (QAbstractButton* b = m_formatGroup->button(m_format)) b->setChecked(true);
        m_digitsEdit->setText(QString::number(m_digits));
        m_unitsEdit->setText(QString::fromStdString(m_units));
        return true;
    }
    int digits = 0;
    // The count is checked before the unit. For example, a row loaded with 0 digits may keep 0,
    // while 11 is refused with the 1 to 10 message.
    if (!ReadIntField(m_digitsEdit->text(), digits))
        return RefuseField(m_box, this, m_digitsEdit, "Please enter an integer.");
    // The row's own count is taken back as shown, also where it is none a
    // user could type (0: a whole number's row shows all its digits).
    if ((digits < 1 || digits > 10) && digits != m_digits)
        return RefuseField(m_box, this, m_digitsEdit, RangeMessageInt(1, 10));
    // Read before the unit check, because a disabled unit is not checked. It is stored even when
    // the unit is then refused.
    m_disableUnits = m_disableBox->isChecked() ? 1 : 0;
    // A unit of the marks no unit uses would not open again: the design
    // reader takes such a unit for a damaged one.
    const std::string units = m_unitsEdit->text().toStdString();
    // With units disabled any text passes and is kept in m_units, but ApplyTo writes an empty
    // unit.
    if (!m_disableUnits && !IsUnitText(units))
        return RefuseField(m_box, this, m_unitsEdit, kUnitCharactersMessage);
    // The format, digits and unit are written only after every check passed.
    m_format = m_formatGroup->checkedId();
    m_digits = digits;
    m_units = units;
    return true;
}

// ---------------------------------------------------------------------------

ELDoublePropertySheet::ELDoublePropertySheet(QWidget* parent, IMessageBox* box) : QDialog(parent) {
    m_tabs = new QTabWidget(this);
    m_edit = new ELDoubleEditPPage(m_tabs, box);
    m_format = new ELDoubleFormatPPage(m_tabs, box);
    m_tabs->addTab(m_edit, "Edit");
    m_tabs->addTab(m_format, "Format");
    // F1 opens the shown page's topic.
    const auto pageHelp = [this](int page) {
        // The help context follows the shown tab: page 0 gives the Edit page's id, any other page
        // the Format page's.
        SetDialogHelpContext(this, HelpContextOfDialog(page == 0 ? kEditPageId : kFormatPageId));
    };
    // Set by hand for the first tab, because the connection below only hears later tab changes.
    pageHelp(0);
    connect(m_tabs, &QTabWidget::currentChanged, this, pageHelp);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ELDoublePropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ELDoublePropertySheet::reject);
}

void ELDoublePropertySheet::LoadFrom(ELDouble& p) {
    m_edit->m_stepMode = p.GetStepMode();
    m_edit->m_factor = p.GetFactor();
    // The increment takes the step unit, so a dBm parameter steps in dB. The unit is set before
    // the value.
    m_edit->m_increment.SetUnits(StepUnit(p.GetUnit()).c_str(), false);
    m_edit->m_increment.SetValue(p.GetIncrement(), true);
    m_edit->m_smartExponents = p.HasFlag(ELD_SMART_EXPONENTS) ? 1 : 0;
    m_format->m_units = p.GetUnit();
    // Only the low four bits of the precision word hold the digit count (0 to 15). ApplyTo writes
    // the other bits back unchanged.
    m_format->m_digits = p.GetPrecisionWord() & 0xF;
    // Integer takes precedence over engineering when both flags are set. When neither is set, the
    // format is scientific.
    m_format->m_format = p.HasFlag(ELD_INTEGER)           ? ELDoubleFormatPPage::kInteger
                         : p.HasFlag(ELD_ENG_MULTIPLIERS) ? ELDoubleFormatPPage::kEngineering
                                                          : ELDoubleFormatPPage::kScientific;
    // Attaches the increment's view now that its unit and value are in place, then fills both
    // pages' controls.
    m_edit->OnInitDialog();
    m_edit->DoDataExchange(false);
    m_format->DoDataExchange(false);
}

void ELDoublePropertySheet::accept() {
    GuardEvent(nullptr, nullptr, [this] {
        // The Edit page is checked first. On a refusal the sheet switches to that page so the
        // focused field is visible. Nothing reaches the parameter before ApplyTo.
        if (!m_edit->DoDataExchange(true)) {
            m_tabs->setCurrentWidget(m_edit);
            return;
        }
        if (!m_format->DoDataExchange(true)) {
            m_tabs->setCurrentWidget(m_format);
            return;
        }
        QDialog::accept();
    });
}

void ELDoublePropertySheet::ApplyTo(ELDouble& p) {
    // The parameter takes the increment and the factor as float, so the doubles are narrowed here;
    // 0.1 becomes the nearest float.
    p.SetIncrement(static_cast<float>(m_edit->m_increment.Value()));
    p.SetStepMode(m_edit->m_stepMode);
    p.SetFactor(static_cast<float>(m_edit->m_factor));
    p.ModifyFlags(ELD_SMART_EXPONENTS, m_edit->m_smartExponents ? unsigned{ELD_SMART_EXPONENTS} : 0u);
    // With units disabled the parameter gets an empty unit, whatever text was typed.
    p.SetUnits(m_format->m_disableUnits ? "" : m_format->m_units.c_str(), false);
    // Replaces the low four bits only. For example, a word of 0x35 with 4 digits becomes 0x34.
    p.SetPrecisionWord((p.GetPrecisionWord() & ~0xF) | (m_format->m_digits & 0xF));
    // The Integer and Scientific calls both name ELD_SMART_EXPONENTS, so the format chosen can
    // override the Edit page's check box written just above.
    switch (m_format->m_format) {
    case ELDoubleFormatPPage::kInteger:
        p.ModifyFlags(ELD_ENG_MULTIPLIERS | ELD_SMART_EXPONENTS, ELD_INTEGER);
        break;
    case ELDoubleFormatPPage::kScientific:
        p.ModifyFlags(ELD_INTEGER | ELD_ENG_MULTIPLIERS | ELD_SMART_EXPONENTS, 0);
        break;
    case ELDoubleFormatPPage::kEngineering:
        p.ModifyFlags(ELD_INTEGER, ELD_ENG_MULTIPLIERS);
        break;
    // An unset format (-1) leaves the format flags as they were.
    default:
        break;
    }
    // Views redraw the unchanged value in the new format.
    p.RefreshViews();
}

void QtParameterDialogs::EditProperties(ELDouble& parameter) {
    ELDoublePropertySheet sheet(m_parent, m_box);
    sheet.LoadFrom(parameter);
    // Cancel leaves the parameter untouched; LoadFrom changed only the sheet.
    if (sheet.exec() != QDialog::Accepted) return;
    ApplyProperties(sheet, parameter);
}

void QtParameterDialogs::ApplyProperties(ELDoublePropertySheet& sheet, ELDouble& parameter) {
    sheet.ApplyTo(parameter);
    // The step, limits and format are part of the parameter's stored record:
    // its owner hears that the design changed.
    if (NQUpdateSource* owner = parameter.GetOwner())
        owner->OnItemNotify(parameter.GetItemId(), kItemNotifyRecordChanged, 0);
}
