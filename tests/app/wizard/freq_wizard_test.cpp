// The frequency wizard on the shared test design: LXQ3683, FSK at 9600 bit/s,
// a 10 MHz crystal.
#include "app/wizard/freq_wizard.h"

#include "chipdata/chip_config.h"
#include "tests/app/wizard/wizard_test_helpers.h"
#include "tests/chipdata/shipped_chips.h"
#include "views/plot/spin_arrows.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh ChipConfig, with data rate, reference and PD frequency set over what
// SetUpFor chose. C++ constructs members in declaration order, so config and help exist before the
// dialog takes &help, and they are destroyed after it.
class FreqWizard : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpFor(config, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
        config.dataRate = 9600;
        config.referenceFrequency = 10e6;
        config.pdFrequency = 10e6;
        // The config is complete before it is bound, so the dialog's opening calculation sees 9600
        // bit/s and 10 MHz. processEvents lets the events queued by show run before any test reads
        // a widget.
        dialog.SetChipConfig(&config);
        dialog.show();
        QApplication::processEvents();
    }
    double Value(QELFreqWizard::Item item) { return dialog.Value(item).Value(); }
    // Clicks the up or down button of the PD spin. Stepping down from 10 MHz gives R = 2 and 5
    // MHz, so the PD frequency tracks the reference divided by R.
    void Arrow(bool up) { Click(up ? dialog.PDSpin()->UpButton() : dialog.PDSpin()->DownButton()); }

    ChipConfig config;
    RecordingHelpViewer help;
    QELFreqWizard dialog{nullptr, &help};
};

// The PD frequency equals the 10 MHz reference, so R = 10e6 / 10e6 = 1. The settings and advice
// shown must be the same strings the calculation wrote into config.
TEST_F(FreqWizard, OpeningCalculatesOnceFromTheDesignsValues) {
    EXPECT_EQ(config.rDivider, 1);
    EXPECT_TRUE(config.planValid);
    EXPECT_DOUBLE_EQ(Value(QELFreqWizard::kPD), 10e6);
    EXPECT_DOUBLE_EQ(Value(QELFreqWizard::kActualCrystal), 10e6);
    EXPECT_DOUBLE_EQ(Value(QELFreqWizard::kDesiredRate), 9600);
    EXPECT_EQ(dialog.RDividerText()->text(), "Reference Divider R = 1");
    EXPECT_EQ(dialog.SettingsText()->text().toStdString(), config.settingsText);
    EXPECT_EQ(dialog.MessageText()->toPlainText().toStdString(), config.adviceText);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_FALSE(dialog.MessageIsRed());
    EXPECT_EQ(dialog.Instruction()->text(),
              "2. Press 'Calculate' to determine the nearest Crystal Frequency to that desired");
    Shot(&dialog, "166_valid");
}

// The crystal radio swaps the labels, the visible result field and the instruction, but it plans
// nothing. The PD frequency and R keep their values and the actual rate stays 0.
TEST_F(FreqWizard, TheRadiosChangeLabelsOnly) {
    const double pd = config.pdFrequency;
    const int r = config.rDivider;
    Click(dialog.ModeButton(QELFreqWizard::IDC_CRYSTAL_MODE));
    EXPECT_EQ(dialog.Mode(), 1);
    EXPECT_EQ(dialog.Label(1148)->text(), "Desired Data Rate: ");
    EXPECT_EQ(dialog.Label(1150)->text(), "Crystal Freq: ");
    EXPECT_FALSE(dialog.Edit(QELFreqWizard::kActualRate)->isHidden());
    EXPECT_TRUE(dialog.Edit(QELFreqWizard::kActualCrystal)->isHidden());
    EXPECT_EQ(dialog.Instruction()->text(),
              "2. Press 'Calculate' to determine the nearest Data Rate to that desired");
    EXPECT_DOUBLE_EQ(config.pdFrequency, pd);
    EXPECT_EQ(config.rDivider, r);
    EXPECT_DOUBLE_EQ(Value(QELFreqWizard::kActualRate), 0) << "nothing is calculated until Calculate";
    Click(dialog.ModeButton(QELFreqWizard::IDC_DATA_RATE_MODE));
    EXPECT_EQ(dialog.Label(1148)->text(), "Data Rate: ");
    EXPECT_EQ(dialog.Label(1150)->text(), "Desired Crystal Freq: ");
}

// "9.6k" commits the 9600 that SetUp already set, so OK stays enabled. "4.8k" is a new value,
// which disables OK until Calculate plans it and stores 4800 in config.
TEST_F(FreqWizard, ANewDesiredValueDisablesOkUntilCalculate) {
    ASSERT_TRUE(Type(dialog.Edit(QELFreqWizard::kDesiredRate), "9.6k"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled()) << "the same value";
    ASSERT_TRUE(Type(dialog.Edit(QELFreqWizard::kDesiredRate), "4.8k"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    Click(dialog.CalculateButton());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_DOUBLE_EQ(config.dataRate, 4800);
}

TEST_F(FreqWizard, TheArrowsStepThePDFrequency) {
    Arrow(false);
    EXPECT_EQ(dialog.RDividerText()->text(), "Reference Divider R = 2");
    EXPECT_DOUBLE_EQ(Value(QELFreqWizard::kPD), 5e6);
    Arrow(true);
    EXPECT_EQ(dialog.RDividerText()->text(), "Reference Divider R = 1");
    EXPECT_DOUBLE_EQ(Value(QELFreqWizard::kPD), 10e6);
}

// A desired rate of 50M cannot be planned. planValid goes false, the message shows
// config.statusText in red, and Cancel becomes the default button.
TEST_F(FreqWizard, AFailedPlanIsRedWithCancelDefaultAndOkDisabled) {
    ASSERT_TRUE(Type(dialog.Edit(QELFreqWizard::kDesiredRate), "50M"));
    Click(dialog.CalculateButton());
    ASSERT_FALSE(config.planValid);
    EXPECT_EQ(dialog.MessageText()->toPlainText().toStdString(), config.statusText);
    EXPECT_TRUE(dialog.MessageIsRed());
    EXPECT_TRUE(dialog.CancelButton()->isDefault());
    EXPECT_FALSE(dialog.OkButton()->isDefault());
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "the failed plan must not reach the design";
    Shot(&dialog, "166_failed");
}

// A given value typed into its field is never lost: Calculate plans with it,
// and Return or OK take it (which disables OK until the next Calculate)
// rather than accepting the plan of the value before; a refused entry
// leaves the plan and the dialog as they were.
TEST_F(FreqWizard, TypedValuesAreTakenByCalculateReturnAndOk) {
    // The three ways of committing the typed value that the loop tries for each case.
    enum class Route { Calculate, Return, Ok };
    struct Case {
        const char* name;
        int mode; // the radio: 0 the data rate is given, 1 the crystal
        QELFreqWizard::Item item;
        const char* typed;
        double expected;
        // The ChipConfig member that the plan for this case writes, so that one check serves both
        // the data rate and the crystal.
        double ChipConfig::*planned;
    };
    const Case cases[] = {
        {"data rate", 0, QELFreqWizard::kDesiredRate, "4.8k", 4800, &ChipConfig::dataRate},
        {"crystal", 1, QELFreqWizard::kCrystal, "12M", 12e6, &ChipConfig::referenceFrequency},
    };
    // The window must be active so that clicking a field gives it keyboard focus, which the Return
    // route and the focus check on "abc" rely on.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const Case& c : cases) {
        for (Route route : {Route::Calculate, Route::Return, Route::Ok}) {
            SCOPED_TRACE(std::string(c.name) + (route == Route::Calculate ? " by Calculate"
                                                : route == Route::Return  ? " by Return"
                                                                          : " by OK"));
            // Each pass selects its radio and calculates first, so OK starts enabled. A disabled
            // OK afterwards then shows that the typed value was taken.
            Click(dialog.ModeButton(c.mode == 0 ? QELFreqWizard::IDC_DATA_RATE_MODE
                                                : QELFreqWizard::IDC_CRYSTAL_MODE));
            Click(dialog.CalculateButton());
            ASSERT_TRUE(dialog.OkButton()->isEnabled());
            ELDblEdit* edit = dialog.Edit(c.item);
            QTest::mouseClick(edit, Qt::LeftButton);
            // Ctrl+A selects the old text, so the typed keys replace it instead of appending to
            // it.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, c.typed);
            if (route == Route::Calculate) QTest::mouseClick(dialog.CalculateButton(), Qt::LeftButton);
            if (route == Route::Return) QTest::keyClick(edit, Qt::Key_Return);
            if (route == Route::Ok) QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            QApplication::processEvents();
            // Had Return or OK accepted the plan of the old value, the dialog would have closed.
            EXPECT_TRUE(dialog.isVisible()) << "the plan of the value before was accepted";
            EXPECT_DOUBLE_EQ(Value(c.item), c.expected);
            // On these routes the value is taken but not yet planned, so OK is disabled. Only a
            // Calculate makes config hold the new value.
            if (route != Route::Calculate) {
                EXPECT_FALSE(dialog.OkButton()->isEnabled());
                Click(dialog.CalculateButton());
            }
            EXPECT_DOUBLE_EQ(config.*c.planned, c.expected);
            // Back to the design's values for the next case.
            ASSERT_TRUE(Type(dialog.Edit(c.item), c.item == QELFreqWizard::kCrystal ? "10M" : "9.6k"));
        }
    }

    // "abc" is no number: the field keeps it with its error tip, and neither
    // button acts on the value before.
    Click(dialog.ModeButton(QELFreqWizard::IDC_DATA_RATE_MODE));
    // A valid plan of 9600 exists before "abc" is typed.
    Click(dialog.CalculateButton());
    const double pd = config.pdFrequency;
    ELDblEdit* edit = dialog.Edit(QELFreqWizard::kDesiredRate);
    for (QPushButton* button : {dialog.CalculateButton(), dialog.OkButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        // Zero acts as a marker: Calculate writes a PD frequency back into config, so a 0 here
        // afterwards shows that neither button planned with the old value.
        config.pdFrequency = 0;
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "abc");
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(config.pdFrequency, 0) << "Calculate ran on the value before";
        EXPECT_EQ(edit->text(), "abc");
        EXPECT_TRUE(edit->hasFocus());
        // Restored so that the next button's pass starts from the same config.
        config.pdFrequency = pd;
    }
}

} // namespace
