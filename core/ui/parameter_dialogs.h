#pragma once
// The dialogs behind a numeric parameter: the value dialog that asks for one
// engineering number, and the "Edit" and "Format" pages of a parameter's
// "Properties". Each number field is itself a standalone parameter shown in
// an ELDblEdit, so typing, prefixes, limits and error tips behave as in the
// edit list.

#include "core/parameters/el_double.h"
#include "platform/view_interfaces.h"

#include <QDialog>
#include <QWidget>

#include <array>

class ELDblEdit;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// Texts of the dialogs' range validation, the framework's standard wording.
std::string RangeMessageReal(double min, double max);
std::string RangeMessageInt(int min, int max);

class EditELDoubleDlg : public QDialog, public NQUpdateSource {
    Q_OBJECT
public:
    // Dialog 151: F1 opens its topic, 0x20000 + 151.
    static constexpr int kDialogId = 151;
    enum ControlId { IDC_PROMPT = 1027, IDC_NUMBER = 1028 };

    explicit EditELDoubleDlg(QWidget* parent = nullptr);
    ~EditELDoubleDlg() override;

    // Set before running; m_value is read back after OK.
    std::string m_prompt;
    double m_value = 0.0;
    std::string m_unit;
    std::string m_title;
    // Significant digits shown (1 to 10); a zoom of 400.7 % needs four.
    int m_digits = 3;

    void OnInitDialog();
    // OK: the typed number must be accepted first.
    void accept() override;
    // The number is the only item this dialog accepts.
    int OnUpdate(int itemId) override;

    ELDblEdit* NumberEdit() const { return m_numberEdit; }
    ELDouble& Number() { return m_number; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ELDblEdit* m_numberEdit;
    QLabel* m_promptLabel;
    ELDouble m_number;
    bool m_initialised = false;
};

// "Edit": how the parameter steps.
class ELDoubleEditPPage : public QWidget, public NQUpdateSource {
    Q_OBJECT
public:
    enum ControlId {
        IDC_INCREMENT = 1023,
        IDC_FACTOR = 1024,
        IDC_SMART_EXPONENTS = 1025,
        IDC_STEP_NONE = 1026,
    };

    // A factor "Multiply by" takes: from 1 up to a decade a step, the step
    // of the analysis's Start and Stop Frequency rows.
    static constexpr double kLeastFactor = 1.0;
    static constexpr double kGreatestFactor = 10.0;

    ELDoubleEditPPage(QWidget* parent, IMessageBox* box);
    ~ELDoubleEditPPage() override;

    double m_factor = 0.0;
    int m_stepMode = -1;
    int m_smartExponents = 0;
    ELDouble m_increment;

    void OnInitDialog();
    // Controls to fields (or back with save false); false when a value is refused.
    bool DoDataExchange(bool save);
    int OnUpdate(int itemId) override;

    ELDblEdit* IncrementEdit() const { return m_incrementEdit; }
    QLineEdit* FactorEdit() const { return m_factorEdit; }
    QButtonGroup* StepGroup() const { return m_stepGroup; }
    QCheckBox* SmartExponentsBox() const { return m_smartBox; }

private:
    IMessageBox* m_box;
    ELDblEdit* m_incrementEdit;
    QLineEdit* m_factorEdit;
    QButtonGroup* m_stepGroup;
    QCheckBox* m_smartBox;
};

// "Format": how the parameter's value is written.
class ELDoubleFormatPPage : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        IDC_FORMAT_INTEGER = 1019,
        IDC_DIGITS = 1020,
        IDC_DISABLE_UNITS = 1021,
        IDC_UNITS = 1022
    };
    enum Format { kInteger = 0, kScientific = 1, kEngineering = 2 };

    ELDoubleFormatPPage(QWidget* parent, IMessageBox* box);

    int m_disableUnits = 0;
    int m_format = -1;
    int m_digits = 0;
    std::string m_units;

    bool DoDataExchange(bool save);

    QButtonGroup* FormatGroup() const { return m_formatGroup; }
    QLineEdit* DigitsEdit() const { return m_digitsEdit; }
    QLineEdit* UnitsEdit() const { return m_unitsEdit; }
    QCheckBox* DisableBox() const { return m_disableBox; }

private:
    IMessageBox* m_box;
    QButtonGroup* m_formatGroup;
    QLineEdit* m_digitsEdit;
    QLineEdit* m_unitsEdit;
    QCheckBox* m_disableBox;
};

// The property sheet of "Properties": Edit and Format pages, OK and Cancel.
class ELDoublePropertySheet : public QDialog {
    Q_OBJECT
public:
    // The pages' dialog ids: F1 opens 0x20000 + the shown page's.
    static constexpr int kEditPageId = 149;
    static constexpr int kFormatPageId = 148;
    ELDoublePropertySheet(QWidget* parent, IMessageBox* box);

    // Fills the pages from the parameter.
    void LoadFrom(ELDouble& parameter);
    // After OK: the display and stepping settings go to the parameter, whose
    // views show the value again. The owner is not asked: nothing of the
    // value changes.
    void ApplyTo(ELDouble& parameter);
    // OK: each page checks its values; a refusal keeps the sheet open on that page.
    void accept() override;

    ELDoubleEditPPage* EditPage() const { return m_edit; }
    ELDoubleFormatPPage* FormatPage() const { return m_format; }
    QTabWidget* Tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
    ELDoubleEditPPage* m_edit;
    ELDoubleFormatPPage* m_format;
};

// The views' answer to a parameter's "Properties" command.
class QtParameterDialogs : public IParameterDialogs {
public:
    QtParameterDialogs(QWidget* parent, IMessageBox* box) : m_parent(parent), m_box(box) {}
    void EditProperties(ELDouble& parameter) override;

protected:
    // After OK: the sheet's settings go to the parameter and its owner hears
    // that its stored record changed. A design's program applies them as a
    // change of the design instead.
    virtual void ApplyProperties(ELDoublePropertySheet& sheet, ELDouble& parameter);

private:
    QWidget* m_parent;
    IMessageBox* m_box;
};
