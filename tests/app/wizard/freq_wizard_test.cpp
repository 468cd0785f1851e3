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
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class FreqWizard : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpFor(config, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
        config.dataRate = 9600;
        config.referenceFrequency = 10e6;
        config.pdFrequency = 10e6;
        dialog.SetChipConfig(&config);
        dialog.show();
        QApplication::processEvents();
    }
    double Value(QELFreqWizard::Item item) { return dialog.Value(item).Value(); }
    void Arrow(bool up) { Click(up ? dialog.PDSpin()->UpButton() : dialog.PDSpin()->DownButton()); }

    ChipConfig config;
    RecordingHelpViewer help;
    QELFreqWizard dialog{nullptr, &help};
};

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

} // namespace
