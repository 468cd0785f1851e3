/*
 * Tests the ELDouble settings sheet, the one-number dialog and the ELDblEdit field. The sheet
 * takes a parameter through LoadFrom, its page widgets are edited, and accept() validates them.
 * Only after an accepted result does ApplyTo write them back, so every test follows that order. A
 * refusal goes to the injected IMessageBox, keeps the sheet open and switches to the page holding
 * the bad field. The ELDblEdit tests run a real active window, because validation is triggered by
 * focus leaving a field.
 */
#include "core/ui/parameter_dialogs.h"

#include "core/ui/in_place_editors.h"
#include "platform/archive.h"
#include "platform/recorders.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class Owner : public NQUpdateSource {
public:
    // Returns 1 for any code; the tests need only an update source to hand to Init.
    int OnUpdate(int) override { return 1; }
};

// A numeric parameter as a design object holds it: 10 kHz, engineering
// multipliers with smart exponents, 3 digits, step by factor 1.1.
struct Parameter {
    // A factor of 1.5 and an increment of 1000 differ from any default, so the loaded fields show
    // "1.5" and "1.00kHz".
    Parameter() {
        p.Init("Fpd", &owner, 1, ELD_EDITABLE | ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 10e3, "Hz");
        p.SetStepMode(ELD_STEP_MULTIPLY);
        p.SetFactor(1.5f);
        p.SetIncrement(1000.0f);
    }
    // Declared before p, so owner is built first and destroyed last, outliving the parameter that
    // holds its address.
    Owner owner;
    ELDouble p;
};

} // namespace

// "Multiply by" takes a factor from 1 to a decade a step (the Start and Stop
// Frequency rows step by 10); the other methods leave the factor unread.
TEST(ParameterPropertySheet, RefusesFactorsDigitCountsAndUnitsOutOfRange) {
    struct Case {
        const char* factor;
        const char* digits;
        const char* message; // null: accepted
        int page;            // the page shown after a refusal
        // Defaults to multiply with unit "Hz", so most rows name only factor, digits, message and
        // page.
        int mode = ELD_STEP_MULTIPLY;
        const char* units = "Hz";
    };
    // A unit holds none of the marks no unit uses, which a damaged file
    // shows (a design holding one would not open again).
    const char* const unitMessage =
        "Please enter a unit of letters, digits, blanks and % / . - ^ * ( ) _ ' only.";
    // Both factor ends, 1 and 10, are accepted; 0.99 and 10.5 are refused. A comma gets its own
    // hint, and digits outside 1..10 are refused on page 1. Under add or E12 the unread factor may
    // be anything, even "x" or "0". Units with a slash, blanks and parentheses pass.
    const Case cases[] = {
        {"10.5", "3", "Please enter a number between 1 and 10.", 0},
        {"0.99", "3", "Please enter a number between 1 and 10.", 0},
        {"x", "3", "Please enter a number.", 0},
        {"1,5", "3", "Please enter a number, with a point for decimals: 1.5", 0},
        {"1.5", "11", "Please enter an integer between 1 and 10.", 1},
        {"1.5", "0", "Please enter an integer between 1 and 10.", 1},
        {"1", "10", nullptr, 0},
        {"2.5", "1", nullptr, 0},
        {"10", "3", nullptr, 0},
        {"x", "3", nullptr, 0, ELD_STEP_ADD},
        {"0", "3", nullptr, 0, ELD_STEP_E12},
        {"1.5", "3", unitMessage, 1, ELD_STEP_MULTIPLY, "H~"},
        {"1.5", "3", unitMessage, 1, ELD_STEP_MULTIPLY, "Hz{"},
        {"1.5", "3", unitMessage, 1, ELD_STEP_MULTIPLY, "#"},
        {"1.5", "3", unitMessage, 1, ELD_STEP_MULTIPLY, "H\tz"},
        {"1.5", "3", nullptr, 0, ELD_STEP_MULTIPLY, "dBc/Hz"},
        {"1.5", "3", nullptr, 0, ELD_STEP_MULTIPLY,
         "\xC2\xB0"
         "C"},
        {"1.5", "3", nullptr, 0, ELD_STEP_MULTIPLY, "furlongs per (fortnight)"},
    };
    // A fresh parameter, box and sheet per case, so one row's refusal cannot leave state for the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.factor) + " " + c.digits + " " + c.units);
        Parameter param;
        RecordingMessageBox box;
        ELDoublePropertySheet sheet(nullptr, &box);
        sheet.LoadFrom(param.p);
        // button(c.mode) works because the step group's button ids are the ELD_STEP_* values.
        sheet.EditPage()->StepGroup()->button(c.mode)->setChecked(true);
        sheet.EditPage()->FactorEdit()->setText(c.factor);
        sheet.FormatPage()->DigitsEdit()->setText(c.digits);
        sheet.FormatPage()->UnitsEdit()->setText(QString::fromUtf8(c.units));
        // Shown first so that isVisible() tells a refusal, which keeps the sheet open, from an
        // acceptance.
        sheet.show();
        sheet.accept();
        if (c.message) {
            ASSERT_EQ(box.Boxes().size(), 1u) << c.factor << " " << c.digits;
            EXPECT_EQ(box.Boxes()[0].text, c.message);
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.page);
        } else {
            // The streamed Boxes()[0] is evaluated only when the expectation fails, that is, when
            // a box exists.
            EXPECT_TRUE(box.Boxes().empty()) << box.Boxes()[0].text;
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            sheet.ApplyTo(param.p);
            EXPECT_EQ(param.p.GetStepMode(), c.mode);
            // A factor the method does not use stays the row's.
            EXPECT_FLOAT_EQ(param.p.GetFactor(), c.mode == ELD_STEP_MULTIPLY ? std::stof(c.factor) : 1.5f);
        }
    }
}

TEST(ParameterPropertySheet, OkStoresStepAndFormatSettings) {
    Parameter param;
    ELDoublePropertySheet sheet(nullptr, nullptr);
    sheet.LoadFrom(param.p);
    // The loaded widgets mirror Parameter: multiply step, factor 1.5, smart exponents, engineering
    // format and 3 digits.
    EXPECT_EQ(sheet.EditPage()->StepGroup()->checkedId(), ELD_STEP_MULTIPLY);
    EXPECT_EQ(sheet.EditPage()->FactorEdit()->text(), "1.5");
    EXPECT_TRUE(sheet.EditPage()->SmartExponentsBox()->isChecked());
    EXPECT_EQ(sheet.FormatPage()->FormatGroup()->checkedId(), ELDoubleFormatPPage::kEngineering);
    EXPECT_EQ(sheet.FormatPage()->DigitsEdit()->text(), "3");
    // An increment of 1000 with 3 digits and engineering multipliers reads "1.00kHz".
    EXPECT_EQ(sheet.EditPage()->IncrementEdit()->text(), "1.00kHz");

    sheet.EditPage()->StepGroup()->button(ELD_STEP_E12)->setChecked(true);
    sheet.FormatPage()->FormatGroup()->button(ELDoubleFormatPPage::kScientific)->setChecked(true);
    sheet.FormatPage()->DigitsEdit()->setText("10");
    sheet.FormatPage()->UnitsEdit()->setText("V");
    sheet.FormatPage()->DisableBox()->setChecked(true);
    sheet.show();
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    sheet.ApplyTo(param.p);
    EXPECT_EQ(param.p.GetStepMode(), ELD_STEP_E12);
    // The digit count sits in the low four bits of the precision word, so 10 fits.
    EXPECT_EQ(param.p.GetPrecisionWord() & 0xF, 10);
    EXPECT_EQ(param.p.GetUnit(), ""); // "Disable" wins over a typed unit
    // Scientific notation clears smart exponents even though the box was checked.
    EXPECT_FALSE(param.p.HasFlag(ELD_SMART_EXPONENTS));
    EXPECT_FALSE(param.p.HasFlag(ELD_ENG_MULTIPLIERS));
    EXPECT_FALSE(param.p.HasFlag(ELD_INTEGER));
    // The sheet changes only settings; the value stays 10e3.
    EXPECT_DOUBLE_EQ(param.p.Value(), 10e3);
}

// The factor is kept in single precision: the page shows the shortest text
// that reads back to it, and OK without an edit (the increment field clicked
// into on the way) stores the parameter's record unchanged.
TEST(ParameterPropertySheet, TheFactorReadsAsTypedAndOkWithoutAnEditKeepsTheRecord) {
    struct Case {
        float factor;
        const char* shown;
    };
    // nextafter(1.0f, 2.0f) is the smallest float above 1 and needs eight significant digits to
    // read back, hence "1.0000001".
    const Case cases[] = {
        {1.1f, "1.1"},
        {std::nextafter(1.0f, 2.0f), "1.0000001"},
        {1.2345678f, "1.2345678"},
        {2.0f, "2"},
    };
    // Serializing to bytes compares the whole stored record, not just the fields the test names.
    const auto record = [](ELDouble& p) {
        Archive ar;
        p.Serialize(ar);
        return ar.Bytes();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Parameter param;
        param.p.SetFactor(c.factor);
        // More digits than the increment field shows ("1.23kHz").
        param.p.SetIncrement(1234.5f);
        const std::vector<BYTE> before = record(param.p);
        RecordingMessageBox box;
        ELDoublePropertySheet sheet(nullptr, &box);
        sheet.LoadFrom(param.p);
        sheet.show();
        sheet.activateWindow();
        // Mouse clicks move keyboard focus only in an active window, and leaving a field is what
        // commits it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        EXPECT_EQ(sheet.EditPage()->FactorEdit()->text(), c.shown);
        // Focus passes through the increment field, so its displayed text is committed without
        // being edited.
        QTest::mouseClick(sheet.EditPage()->IncrementEdit(), Qt::LeftButton);
        QAbstractButton* ok = sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_TRUE(box.Boxes().empty());
        sheet.ApplyTo(param.p);
        EXPECT_EQ(record(param.p), before);
    }
}

TEST(ParameterPropertySheet, AnIncrementOfZeroIsRefused) {
    Parameter param;
    RecordingMessageBox box;
    ELDoublePropertySheet sheet(nullptr, &box);
    sheet.LoadFrom(param.p);
    sheet.show();
    sheet.EditPage()->IncrementEdit()->setText("0");
    sheet.accept();
    ASSERT_FALSE(box.Boxes().empty());
    EXPECT_EQ(box.Boxes()[0].text, "Increment must be > 0");
    EXPECT_TRUE(sheet.isVisible());
    // The refused zero never reaches the page's increment, which keeps the loaded 1000.
    EXPECT_FLOAT_EQ(static_cast<float>(sheet.EditPage()->m_increment.Value()), 1000.0f);
}

// A level in dBm steps by a difference in dB.
TEST(ParameterPropertySheet, TheStepOfALevelInDecibelsIsInDecibels) {
    Owner owner;
    ELDouble level;
    // Unit "dBm" with add stepping: the sheet shows and reads the increment in plain "dB", with a
    // blank before the unit.
    level.Init("PA Level", &owner, 1, ELD_EDITABLE | ELD_ENG_MULTIPLIERS, 5, "dBm");
    level.SetStepMode(ELD_STEP_ADD);
    level.SetIncrement(1.0f);
    RecordingMessageBox box;
    ELDoublePropertySheet sheet(nullptr, &box);
    sheet.LoadFrom(level);
    sheet.show();
    EXPECT_EQ(sheet.EditPage()->IncrementEdit()->text(), "1.00 dB");
    sheet.EditPage()->IncrementEdit()->setText("0.5 dB");
    sheet.accept();
    EXPECT_TRUE(box.Boxes().empty()) << box.Boxes()[0].text;
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    sheet.ApplyTo(level);
    EXPECT_FLOAT_EQ(level.GetIncrement(), 0.5f);
    // Editing the increment in dB leaves the parameter's own unit "dBm" in place.
    EXPECT_EQ(level.GetUnit(), "dBm");
}

TEST(EditELDoubleDlg, ReadsOneEngineeringNumberAndKeepsItsCaptionWithoutTitle) {
    EditELDoubleDlg dialog;
    dialog.m_prompt = "Marker frequency";
    dialog.m_unit = "Hz";
    // Prompt, unit and value are set before show(), which is when the field is filled.
    dialog.m_value = 433.92e6;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_EQ(dialog.NumberEdit()->text().toStdString(), dialog.Number().NQStringSource::GetText());
    // 433.92e6 at three digits with a multiplier shows as "434MHz".
    EXPECT_EQ(dialog.NumberEdit()->text().trimmed(), "434MHz");
    dialog.NumberEdit()->setText("2.5k");
    // accept() parses the field: "2.5k" is 2500.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.m_value, 2500.0);

    // With m_title set, the title replaces the default "Dialog"; text with an unknown unit is
    // refused and the dialog stays open.
    EditELDoubleDlg bad;
    bad.m_title = "Marker";
    bad.show();
    EXPECT_EQ(bad.windowTitle(), "Marker");
    bad.NumberEdit()->setText("2.5 volts");
    bad.accept();
    EXPECT_TRUE(bad.isVisible());
}

namespace {

// A dialog with two number fields and OK / Cancel, the Cancel button
// labelled in another language: only its role says what it is.
class TwoFieldDialog : public QDialog {
public:
    TwoFieldDialog() {
        // Both parameters start at 1.0 within an inclusive 0..10, so any entry above 10 is
        // refused.
        a.Init("A", &owner, 1, ELD_EDITABLE | ELD_MAX_INCLUSIVE, 1.0, "");
        b.Init("B", &owner, 2, ELD_EDITABLE | ELD_MAX_INCLUSIVE, 1.0, "");
        a.SetLimits(0, 10);
        b.SetLimits(0, 10);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(editA = new ELDblEdit(this));
        layout->addWidget(editB = new ELDblEdit(this));
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton("OK", QDialogButtonBox::AcceptRole);
        cancel = buttons->addButton("Abbrechen", QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        // Views are attached after the edits exist, so each parameter fills its own field.
        a.AttachView(editA);
        b.AttachView(editB);
    }
    // The views are detached here, while both edits still exist, because QDialog deletes its
    // children only after this body and the members are gone.
    ~TwoFieldDialog() override {
        a.DetachView(editA);
        b.DetachView(editB);
    }
    Owner owner;
    ELDouble a;
    ELDouble b;
    ELDblEdit* editA;
    ELDblEdit* editB;
    QPushButton* cancel;
};

} // namespace

TEST(ELDblEdit, TwoRefusingFieldsDoNotTossTheFocusBackAndForth) {
    TwoFieldDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Both fields hold entries their parameters will refuse (above 10).
    dialog.editB->setText("50");
    dialog.editA->setFocus();
    dialog.editA->setText("99");
    // Leaving A with 99 is refused and pulls focus back to A. B, which briefly had focus with its
    // own refused 50, must not pull it back again.
    dialog.editB->setFocus();
    int changes = 0;
    // Connected after the setFocus calls, so only the focus moves during event processing are
    // counted.
    QObject::connect(qApp, &QApplication::focusChanged, &dialog, [&changes] { ++changes; });
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), dialog.editA);
    EXPECT_FALSE(RefocusPending());
    EXPECT_LE(changes, 1);
    EXPECT_DOUBLE_EQ(dialog.a.Value(), 1.0);
    EXPECT_DOUBLE_EQ(dialog.b.Value(), 1.0);
    // The refused entry stays selected in A, and neither parameter changed.
    EXPECT_EQ(dialog.editA->selectedText(), "99");
}

TEST(ELDblEdit, CancelIsKnownByItsRoleAndSkipsValidation) {
    TwoFieldDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.editA->setFocus();
    dialog.editA->setText("99");
    // Moving focus to the reject-role button skips validation: no tip, and the parameter keeps
    // 1.0.
    dialog.cancel->setFocus();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), dialog.cancel);
    EXPECT_EQ(dialog.editA->Tip(), nullptr);
    EXPECT_DOUBLE_EQ(dialog.a.Value(), 1.0);

    // To any other control the entry is committed: a valid one is taken.
    dialog.editA->setFocus();
    dialog.editA->setText("7");
    dialog.editB->setFocus();
    QApplication::processEvents();
    // Moving to a field instead commits the valid 7.
    EXPECT_DOUBLE_EQ(dialog.a.Value(), 7.0);
}

TEST(ELDblEdit, KeysGoToTheParameterFirstAndF2RestoresItsValue) {
    TwoFieldDialog dialog;
    dialog.a.SetStepMode(ELD_STEP_ADD);
    dialog.a.SetIncrement(2.0f);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.editA->setFocus();
    // In add mode PageUp steps by the increment of 2, so 1 becomes 3 without going through the
    // text.
    QTest::keyClick(dialog.editA, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(dialog.a.Value(), 3.0);
    dialog.editA->setText("8");
    // F2 drops the typed "8" and shows the parameter's own text again.
    QTest::keyClick(dialog.editA, Qt::Key_F2);
    EXPECT_EQ(dialog.editA->text().toStdString(), dialog.a.NQStringSource::GetText());
    // A refused Enter shows the field's own tip and keeps the dialog open.
    dialog.editA->setText("99");
    QTest::keyClick(dialog.editA, Qt::Key_Return);
    ASSERT_NE(dialog.editA->Tip(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.editA->Tip()->isVisible(); }, 5000));
    EXPECT_TRUE(dialog.isVisible());
}
