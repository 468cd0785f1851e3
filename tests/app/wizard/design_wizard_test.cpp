// The new-design wizard on real widgets (offscreen), driven by clicks.
#include "app/wizard/chip_selection_page.h"
#include "app/wizard/design_wizard.h"
#include "app/wizard/design_wizard_pages.h"
#include "app/wizard/tutorial_page.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/pll_context.h"
#include "core/parameters/library_model.h"
#include "tests/app/wizard/wizard_test_helpers.h"
#include "tests/chipdata/shipped_chips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for every test here. SetUp requires the installed templates to be loaded, then routes
// the wizard's message boxes and help requests into recorders. Tests read back what a user would
// have seen from box and help, and no dialog ever blocks the run.
class DesignWizard : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERT stops the test before any sheet is built. Without loaded templates, the later
        // lookups of templates by name would fail with less telling messages.
        ASSERT_TRUE(templates.Loaded());
        services.messages = &box;
        services.help = &help;
    }

    // The sheet of a "Design Properties" run over an editing copy.
    std::unique_ptr<WizardPropSheet> Properties(DesignSettings& s) {
        // DS_EDITING goes onto the caller's own settings, so the sheet edits s itself and the
        // tests read stored values straight from s after Next or Finish.
        s.flags |= DS_EDITING;
        DesignWizardLayout layout;
        // No Template page is listed. The tests find this sheet opening on the Frequency page (see
        // HelpOpensThePagesTopic), and two Next clicks reach the chip page (see ChipPage::Open).
        layout.pages = {DesignWizardPage::Frequency, DesignWizardPage::DataRate,
                        DesignWizardPage::ChipSelection, DesignWizardPage::Tutorial};
        auto sheet = BuildDesignWizard(s, layout, state, services);
        sheet->show();
        // Lets the show-time events run before the caller starts querying widgets, so every test
        // begins on a shown, settled sheet.
        QApplication::processEvents();
        return sheet;
    }
    // Next and Back click the real buttons, so the wizard's own validation and page changes run as
    // they do for a user.
    static void Next(WizardPropSheet& w) { Click(w.button(QWizard::NextButton)); }
    static void Back(WizardPropSheet& w) { Click(w.button(QWizard::BackButton)); }
    // The cast is unchecked. The caller must name the page class that belongs to the id, or the
    // returned pointer is wrong.
    template <class P> static P* PageOf(WizardPropSheet& w, int id) {
        return static_cast<P*>(w.FindPageById(id));
    }

    // A band on the 868 MHz SRD allocation that every transceiver reaches.
    static void Band868(DesignSettings& s, double width = 200e3) {
        s.lowerBandEdge = 868.0e6;
        s.upperBandEdge = 868.6e6;
        s.channelWidth = width;
        s.firstChannelCentre = 868.1e6;
        s.lastChannelCentre = 868.5e6;
        s.dataRate = 9600;
    }

    // Templates found on disk. SetUp refuses to run a test unless they loaded.
    InstalledTemplates templates;
    // Collects every message box the wizard shows. Texts(box) gives their texts in order, and
    // box.Boxes().empty() means no message appeared.
    RecordingMessageBox box;
    // Records each help topic opened, so a test can compare Opened() with the expected context
    // list.
    RecordingHelpViewer help;
    // Handed to every sheet and runner built here; SetUp points it at box and help.
    WizardServices services;
    // Passed to BuildDesignWizard for each sheet; no test here reads it directly.
    WizardDetourState state;
};

// A full new design, clicked through. It opens on the tutorial with Back disabled and Finish
// hidden. Finish shows only on the chip page, and the result keeps the chosen template and its
// values.
TEST_F(DesignWizard, NewDesignRunByClicksEndsWithFinishAndKeepsTheTemplate) {
    DesignSettings s;
    s.flags = DS_NEW_DESIGN;
    // The runner hands the sheet that RunDesignWizard builds to this lambda. RunDesignWizard
    // returns true here after Finish and false in the tests that reject the sheet.
    ScriptedWizardRunner runner(services, [&](WizardPropSheet& w) {
        auto* back = w.button(QWizard::BackButton);
        auto* next = w.button(QWizard::NextButton);
        auto* finish = w.button(QWizard::FinishButton);
        auto* tutorial = PageOf<TutorialWizardPage>(w, WIZ_PAGE_TUTORIAL);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_TUTORIAL);
        EXPECT_EQ(w.windowTitle(), "New Design Wizard");
        EXPECT_TRUE(tutorial->Text()->toPlainText().contains("New Design Wizard"));
        EXPECT_FALSE(back->isEnabled());
        EXPECT_TRUE(next->isVisible());
        EXPECT_FALSE(finish->isVisible());
        Shot(&w, "237_intro");
        // Next, Back and Next again check that Back turns on after the tutorial and off again on
        // returning to it.
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_TEMPLATE);
        EXPECT_TRUE(back->isEnabled());
        Back(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_TUTORIAL);
        EXPECT_FALSE(back->isEnabled());
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_TEMPLATE);
        auto* templatePage = PageOf<QELWizInitChipSel>(w, WIZ_PAGE_TEMPLATE);
        QListWidget* list = templatePage->Templates();
        // Row 0 is the "default" template. TheDefaultTemplateLeadsToAServedDesign also relies on
        // that row being selected on arrival.
        EXPECT_EQ(list->item(0)->text(), "default");
        const auto found = list->findItems("433 MHz ISM Transceiver", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // The description is checked right after selection, with no processEvents, so the label
        // must update synchronously with the current item.
        list->setCurrentItem(found[0]);
        EXPECT_TRUE(templatePage->Description()->text().startsWith("Transceiver for the 433 MHz ISM band"));
        // Text streamed after a gtest expectation is evaluated only on failure, so the full
        // description is printed only when the check fails.
        EXPECT_TRUE(templatePage->Description()->text().contains("Data Rate = 9.6kbps using FSK modulation"))
            << templatePage->Description()->text().toStdString();
        Shot(&w, "136_template");
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_FREQUENCY);
        EXPECT_TRUE(back->isEnabled() && next->isVisible());
        Shot(&w, "168_frequency");
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_DATA_RATE);
        EXPECT_TRUE(back->isEnabled() && next->isVisible());
        Shot(&w, "162_data_rate");
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_CHIP);
        EXPECT_TRUE(back->isEnabled());
        // On the chip page Next hides and Finish shows enabled, which makes it the last page of
        // this run.
        EXPECT_FALSE(next->isVisible());
        EXPECT_TRUE(finish->isVisible() && finish->isEnabled());
        Shot(&w, "163_chip");
        Click(finish);
    });
    EXPECT_TRUE(s.RunDesignWizard(runner));
    // The streamed text is evaluated only when the expectation fails, that is when box holds a
    // message, so front() always has an element there.
    EXPECT_TRUE(box.Boxes().empty()) << Texts(box).front();
    EXPECT_EQ(s.templateName, "433 MHz ISM Transceiver");
    EXPECT_TRUE(s.flags & DS_TEMPLATE_CHOSEN);
    // The record still holds the template object after the run. Reading loopBW from it shows that
    // the object is usable, not just present.
    ASSERT_TRUE(s.templateObject) << "the record keeps its template after the run";
    double loopBW = 0;
    EXPECT_TRUE(s.templateObject->GetDouble("loopBW", &loopBW));
    EXPECT_DOUBLE_EQ(s.lowerBandEdge, 433.05e6);
    // The first centre is the lower edge plus half the channel width: 433.05 MHz + 25 kHz / 2 =
    // 433.0625 MHz. The 25 kHz width from this template is seen again in
    // LookingBackInTheWizardCostsNothing.
    EXPECT_DOUBLE_EQ(s.firstChannelCentre, 433.05e6 + 12.5e3);
    EXPECT_FALSE(s.IsTransmitterOnly());
    EXPECT_EQ(s.chipName, "LXQ3683");
    EXPECT_EQ(s.GetModulationName(), "FSK");
    EXPECT_DOUBLE_EQ(s.dataRate, 9600);
    EXPECT_DOUBLE_EQ(s.deviation, 20e3);
}

// Help on the page the properties sheet opens with opens exactly one topic, the frequency page's.
TEST_F(DesignWizard, HelpOpensThePagesTopic) {
    DesignSettings s;
    Band868(s);
    auto w = Properties(s);
    Click(w->button(QWizard::HelpButton));
    EXPECT_EQ(help.Opened(), std::vector<int>{HelpContextOfDialog(WIZ_PAGE_FREQUENCY)});
}

// Each case gives the width typed, whether to click the single-channel button, the expected first
// and last centres, and whether DS_SINGLE_CHANNEL should be set.
TEST_F(DesignWizard, FrequencyPageMakesTheChannelPlan) {
    struct Case {
        const char* width;
        bool singleChannelButton;
        double first, last;
        bool single;
    };
    // On the 600 kHz band: 200k gives 868.0 + 0.1 = 868.1 and 868.6 − 0.1 = 868.5 MHz. 600k fills
    // the band, so there is one centre at 868.3. 600.0009k is 0.9 Hz wider than the band and is
    // still taken: first = 868.0e6 + 600000.9 / 2 = 868.30000045e6, and last equals first. With
    // 10k, the button forces a single channel at the band's middle.
    const Case cases[] = {
        {"200k", false, 868.1e6, 868.5e6, false},
        {"600k", false, 868.3e6, 868.3e6, true},
        {"600.0009k", false, 868.30000045e6, 868.30000045e6, true},
        {"10k", true, 868.3e6, 868.3e6, true},
    };
    for (const Case& c : cases) {
        DesignSettings s;
        // A 20 kHz width leaves centres that no case expects, so each expected plan must come from
        // the page's recompute on Next.
        Band868(s, 20e3);
        auto w = Properties(s);
        auto* page = PageOf<QELWizFreq>(*w, WIZ_PAGE_FREQUENCY);
        // Type reports whether the field accepted the text. The case name is streamed so a failing
        // case can be identified.
        ASSERT_TRUE(Type(page->Edit(QELWizFreq::kWidth), c.width)) << c.width;
        if (c.singleChannelButton) Click(page->SingleChannelButton());
        Next(*w);
        EXPECT_EQ(w->currentId(), WIZ_PAGE_DATA_RATE) << c.width;
        EXPECT_NEAR(s.firstChannelCentre, c.first, 1e-3) << c.width;
        EXPECT_NEAR(s.lastChannelCentre, c.last, 1e-3) << c.width;
        EXPECT_EQ((s.flags & DS_SINGLE_CHANNEL) != 0, c.single) << c.width;
    }
    // None of the four widths produces a message, not even the one slightly wider than the band.
    EXPECT_TRUE(box.Boxes().empty());
}

// The "default" template leads through every page to a design a shipped chip
// serves, and the crystal field shows only with its box checked.
TEST_F(DesignWizard, TheDefaultTemplateLeadsToAServedDesign) {
    DesignSettings s;
    s.flags = DS_NEW_DESIGN;
    ScriptedWizardRunner runner(services, [&](WizardPropSheet& w) {
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_TEMPLATE);
        EXPECT_EQ(PageOf<QELWizInitChipSel>(w, WIZ_PAGE_TEMPLATE)->Templates()->currentRow(), 0);
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_FREQUENCY);
        auto* freq = PageOf<QELWizFreq>(w, WIZ_PAGE_FREQUENCY);
        EXPECT_FALSE(freq->CrystalCheck()->isChecked());
        // With its box unchecked, the crystal field is hidden on a fresh design.
        EXPECT_TRUE(freq->Edit(QELWizFreq::kCrystal)->isHidden());
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_DATA_RATE);
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_CHIP);
        EXPECT_GT(PageOf<QELWizChipSel>(w, WIZ_PAGE_CHIP)->Devices()->count(), 0);
        Click(w.button(QWizard::FinishButton));
    });
    EXPECT_TRUE(s.RunDesignWizard(runner));
    EXPECT_TRUE(box.Boxes().empty()) << Texts(box).front();
    EXPECT_TRUE(s.templateName.empty());
    EXPECT_DOUBLE_EQ(s.lowerBandEdge, 868e6);
    EXPECT_DOUBLE_EQ(s.upperBandEdge, 868.6e6);
    EXPECT_DOUBLE_EQ(s.dataRate, 9600);
    EXPECT_FALSE(s.chipName.empty());
}

// On opening, the box mirrors DS_CRYSTAL_GIVEN and the field is hidden exactly when the box is
// unchecked.
TEST_F(DesignWizard, TheCrystalFieldGoesWithItsBox) {
    for (bool given : {false, true}) {
        DesignSettings s;
        Band868(s);
        if (given) s.flags |= DS_CRYSTAL_GIVEN;
        auto w = Properties(s);
        auto* page = PageOf<QELWizFreq>(*w, WIZ_PAGE_FREQUENCY);
        EXPECT_EQ(page->CrystalCheck()->isChecked(), given);
        EXPECT_EQ(page->Edit(QELWizFreq::kCrystal)->isHidden(), !given);
    }
}

// Refusals on the frequency page: entries out of range are refused as typed and keep the value the
// field had, while a width that doesn't fit the band is refused only on Next. None of them stores
// anything.
TEST_F(DesignWizard, FrequencyPageRefusals) {
    DesignSettings s;
    Band868(s);
    auto w = Properties(s);
    auto* page = PageOf<QELWizFreq>(*w, WIZ_PAGE_FREQUENCY);
    // The crystal: refused by the page, the field keeps its value; F2 shows
    // it again.
    EXPECT_FALSE(Type(page->Edit(QELWizFreq::kCrystal), "0"));
    // The refusal shows exactly one message, and it is the only one the fixture has recorded so
    // far.
    EXPECT_EQ(Texts(box), std::vector<std::string>{"Crystal Freq must be > 0"});
    // The field keeps the 10 MHz it opened with, and F2 rewrites the text from that value as
    // "10.0MHz".
    EXPECT_DOUBLE_EQ(page->Value(QELWizFreq::kCrystal).Value(), 10e6);
    QTest::keyClick(page->Edit(QELWizFreq::kCrystal), Qt::Key_F2);
    EXPECT_EQ(page->Edit(QELWizFreq::kCrystal)->text(), "10.0MHz");
    // A band field: refused by its own exclusive minimum.
    EXPECT_FALSE(Type(page->Edit(QELWizFreq::kLower), "0"));
    EXPECT_DOUBLE_EQ(page->Value(QELWizFreq::kLower).Value(), 868e6);
    QTest::keyClick(page->Edit(QELWizFreq::kLower), Qt::Key_F2);
    // A width wider than the band keeps the page.
    ASSERT_TRUE(Type(page->Edit(QELWizFreq::kWidth), "700k"));
    Next(*w);
    EXPECT_EQ(w->currentId(), WIZ_PAGE_FREQUENCY);
    EXPECT_EQ(Texts(box).back(), "Either FLower >= FUpper or \nChannel Width > FUpper - FLower");
    // The stored width is still Band868's 200 kHz, so a refused Next writes no field into the
    // record.
    EXPECT_DOUBLE_EQ(s.channelWidth, 200e3) << "a refusal stores nothing";
    // A crystal given is stored with its flag.
    Type(page->Edit(QELWizFreq::kWidth), "200k");
    // Clicking the box shows the crystal field, so it can take the typed value.
    Click(page->CrystalCheck());
    ASSERT_TRUE(Type(page->Edit(QELWizFreq::kCrystal), "16M"));
    Next(*w);
    EXPECT_TRUE(s.flags & DS_CRYSTAL_GIVEN);
    EXPECT_DOUBLE_EQ(s.crystalFrequency, 16e6);
}

// The template's chip preselects Transceiver on arrival. Choosing Transmitter Only is stored on
// Next, and coming back by Back keeps that choice instead of preselecting again.
TEST_F(DesignWizard, TemplateChipPreselectsTransceiverOnlyOnAFreshArrival) {
    DesignSettings s;
    s.flags = DS_NEW_DESIGN;
    ScriptedWizardRunner runner(services, [&](WizardPropSheet& w) {
        Next(w);
        auto* list = PageOf<QELWizInitChipSel>(w, WIZ_PAGE_TEMPLATE)->Templates();
        list->setCurrentItem(list->findItems("433 MHz ISM Transceiver", Qt::MatchExactly).value(0));
        // Two Next clicks go from the template page through the frequency page to the data-rate
        // page.
        Next(w);
        Next(w);
        auto* rate = PageOf<QELWizDataRate>(w, WIZ_PAGE_DATA_RATE);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_DATA_RATE) << (box.Boxes().empty() ? "" : Texts(box).back());
        EXPECT_TRUE(rate->Button(QELWizDataRate::IDC_TRANSCEIVER)->isChecked());
        Click(rate->Button(QELWizDataRate::IDC_TRANSMITTER_ONLY));
        ASSERT_TRUE(rate->Button(QELWizDataRate::IDC_TRANSMITTER_ONLY)->isChecked());
        Next(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_CHIP);
        // The record already holds the device type once the data-rate page is left forward.
        EXPECT_TRUE(s.IsTransmitterOnly());
        Back(w);
        ASSERT_EQ(w.currentId(), WIZ_PAGE_DATA_RATE) << (box.Boxes().empty() ? "" : Texts(box).back());
        EXPECT_TRUE(rate->Button(QELWizDataRate::IDC_TRANSMITTER_ONLY)->isChecked())
            << "Back keeps the choice";
        // Rejecting makes RunDesignWizard return false.
        w.reject();
    });
    EXPECT_FALSE(s.RunDesignWizard(runner));
}

// A stored rate of 0 opens as the largest rate a transceiver reaching the band offers. The test
// computes that maximum again on its own and compares.
TEST_F(DesignWizard, DataRateZeroRisesToTheMaximumOfTheDeviceType) {
    DesignSettings s;
    Band868(s);
    s.dataRate = 0;
    auto w = Properties(s);
    Next(*w);
    auto* rate = PageOf<QELWizDataRate>(*w, WIZ_PAGE_DATA_RATE);
    ASSERT_TRUE(rate->Button(QELWizDataRate::IDC_TRANSCEIVER)->isChecked());
    ASSERT_GT(rate->Maxima().transceiver, 0);
    EXPECT_DOUBLE_EQ(rate->Rate().Value(), rate->Maxima().transceiver);
    // The fastest transceiver of the shipped library that reaches the band.
    double fastest = 0;
    for (const auto& [name, chip] : ShippedChips()) {
        PLLChipShortform sf;
        chip->MakeShortform(sf);
        PLLContext req;
        // The requirements come from the record's flags, centres and crystal, with false as the
        // last argument. The chip-list test below passes true.
        req.FillFromSettings(s.flags, s.firstChannelCentre, s.lastChannelCentre, s.crystalFrequency, false);
        // Only chips whose transceiver field is 1 count, matching the transceiver maximum the page
        // shows.
        if (chip->transceiver == 1 && sf.MeetsRequirements(req))
            fastest = std::max(fastest, chip->maxDataRate);
    }
    EXPECT_DOUBLE_EQ(rate->Maxima().transceiver, fastest);
    EXPECT_TRUE(rate->MaxRateText()->text().startsWith(
        "Max data rate for transceiver chips covering the specified frequency range is "));
    // Checks that the composed label holds no doubled space.
    EXPECT_FALSE(rate->MaxRateText()->text().contains(QStringLiteral("  ")))
        << rate->MaxRateText()->text().toStdString();
    // Only the refusal's message is expected, so opening with a rate of 0 showed no message
    // itself.
    EXPECT_FALSE(Type(rate->Edit(), "0"));
    EXPECT_EQ(Texts(box), std::vector<std::string>{"Data Rate must be > 0"});
}

// At 20 MHz no chip fits. The frequency page still lets the user on, the data-rate label says so,
// and Next from the data-rate page is refused with a message.
TEST_F(DesignWizard, NoChipsFitAreReportedAndRefused) {
    DesignSettings s;
    Band868(s);
    // 20 MHz: no chip of the family reaches it.
    s.firstChannelCentre = s.lastChannelCentre = 20e6;
    s.lowerBandEdge = 19.9e6;
    s.upperBandEdge = 20.1e6;
    auto w = Properties(s);
    auto* freq = PageOf<QELWizFreq>(*w, WIZ_PAGE_FREQUENCY);
    Next(*w);
    // The page pointer is streamed only so a failure can show it.
    ASSERT_EQ(w->currentId(), WIZ_PAGE_DATA_RATE) << (void*)freq;
    auto* rate = PageOf<QELWizDataRate>(*w, WIZ_PAGE_DATA_RATE);
    // Clicking Transceiver makes the label reflect the current device type before its text is
    // compared.
    Click(rate->Button(QELWizDataRate::IDC_TRANSCEIVER));
    EXPECT_EQ(rate->MaxRateText()->text(), "There are no chips in the Library that meet your requirements");
    Shot(w.get(), "162_no_chips");
    Next(*w);
    EXPECT_EQ(w->currentId(), WIZ_PAGE_DATA_RATE);
    EXPECT_EQ(Texts(box),
              std::vector<std::string>{"There are no chips in the library that meet your requirements"});
}

// The data-rate page is passed at the transceiver maximum. Raising s.dataRate afterwards and
// refilling the list from the record empties it, and Finish is then refused: the sheet stays
// visible and a message is shown.
TEST_F(DesignWizard, ChipPageWithNoChipRefusesFinish) {
    DesignSettings s;
    Band868(s);
    auto w = Properties(s);
    Next(*w);
    // A rate beyond every chip: the list is empty, Finish is refused.
    auto* rate = PageOf<QELWizDataRate>(*w, WIZ_PAGE_DATA_RATE);
    rate->Rate().SetValue(rate->Maxima().transceiver, true);
    Next(*w);
    ASSERT_EQ(w->currentId(), WIZ_PAGE_CHIP);
    // 1e12 bit/s is above any chip's maximum, so the refill below lists nothing.
    s.dataRate = 1e12;
    auto* chip = PageOf<QELWizChipSel>(*w, WIZ_PAGE_CHIP);
    chip->FillDeviceList("");
    EXPECT_EQ(chip->Devices()->count(), 0);
    Click(w->button(QWizard::FinishButton));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Texts(box).back(), "There are no chips in the library that meet your requirements");
}

// The chip page over an 868 MHz design, reached by Next from the frequency page.
class ChipPage : public DesignWizard {
protected:
    QELWizChipSel* Open(DesignSettings& s) {
        sheet = Properties(s);
        Next(*sheet);
        Next(*sheet);
        EXPECT_EQ(sheet->currentId(), WIZ_PAGE_CHIP);
        return PageOf<QELWizChipSel>(*sheet, WIZ_PAGE_CHIP);
    }
    // Chip names in the order the device box lists them.
    static std::vector<std::string> Listed(QELWizChipSel* page) {
        std::vector<std::string> out;
        for (int i = 0; i < page->Devices()->count(); ++i)
            out.push_back(page->Devices()->itemText(i).toStdString());
        return out;
    }
    // Picks the first listed chip offering the modulation; false when none does.
    static bool PickModulation(QELWizChipSel* page, const char* modulation) {
        for (int i = 0; i < page->Devices()->count(); ++i) {
            page->Devices()->setCurrentIndex(i);
            page->OnDeviceChanged();
            const int m = page->Modulations()->findText(modulation);
            if (m >= 0) {
                page->Modulations()->setCurrentIndex(m);
                page->OnModulationChanged();
                return true;
            }
        }
        return false;
    }
    std::unique_ptr<WizardPropSheet> sheet;
};

// The list holds only transceivers, or only transmitters when DS_TRANSMITTER_ONLY is set. A rate
// above the slowest chip's maximum drops that chip, and a given crystal filters by the chip's
// requirements.
TEST_F(ChipPage, ListsOnlyChipsOfTheDeviceTypeFastEnoughAndMeetingTheCrystal) {
    for (bool transmitterOnly : {false, true}) {
        DesignSettings s;
        Band868(s);
        if (transmitterOnly) s.flags |= DS_TRANSMITTER_ONLY;
        QELWizChipSel* page = Open(s);
        const auto listed = Listed(page);
        ASSERT_FALSE(listed.empty());
        for (const std::string& name : listed)
            EXPECT_EQ(ShippedChip(name).transceiver == 1, !transmitterOnly) << name;
    }
    // A data rate above a chip's maximum leaves it out.
    DesignSettings s;
    Band868(s);
    QELWizChipSel* page = Open(s);
    const auto all = Listed(page);
    double slowest = 1e30;
    for (const std::string& name : all)
        slowest = std::min(slowest, ShippedChip(name).maxDataRate);
    // 1 % above the slowest listed chip's maximum: if that chip tops out at 100 kbit/s, the rate
    // becomes 101 kbit/s and the chip must leave the list.
    s.dataRate = slowest * 1.01;
    // The list is rebuilt from the changed record, and every chip still listed must reach the new
    // rate.
    page->FillDeviceList("");
    for (const std::string& name : Listed(page))
        EXPECT_GE(ShippedChip(name).maxDataRate, s.dataRate) << name;
    EXPECT_LT(Listed(page).size(), all.size());

    // A crystal given filters by what the chip can do with it.
    s.dataRate = 9600;
    s.flags |= DS_CRYSTAL_GIVEN;
    // A 1 GHz crystal, with DS_CRYSTAL_GIVEN set, must shorten the list. Each chip that remains
    // must meet the requirements built with true as the last argument.
    s.crystalFrequency = 1e9;
    page->FillDeviceList("");
    EXPECT_LT(Listed(page).size(), all.size());
    for (const std::string& name : Listed(page)) {
        PLLChipShortform sf;
        ShippedChip(name).MakeShortform(sf);
        PLLContext req;
        req.FillFromSettings(s.flags, s.firstChannelCentre, s.lastChannelCentre, s.crystalFrequency, true);
        EXPECT_TRUE(sf.MeetsRequirements(req)) << name;
    }
}

// Design Properties is named after its command; the chip page describes each
// chip chosen from its data.
TEST_F(ChipPage, DesignPropertiesDescribeTheChosenChip) {
    DesignSettings s;
    Band868(s);
    QELWizChipSel* page = Open(s);
    EXPECT_EQ(sheet->windowTitle(), "Design Properties");
    const auto listed = Listed(page);
    // At least two chips are needed, so the description is seen to change between selections.
    ASSERT_GE(listed.size(), 2u);
    for (int i = 0; i < page->Devices()->count(); ++i) {
        page->Devices()->setCurrentIndex(i);
        page->OnDeviceChanged();
        const std::string& described = ShippedChip(listed[i]).shortformTexts[0];
        ASSERT_FALSE(described.empty()) << listed[i];
        EXPECT_EQ(page->Description()->text().toStdString(), described);
    }
    // No chip is fast enough: none is described.
    s.dataRate = 1e12;
    page->FillDeviceList("");
    EXPECT_EQ(page->Devices()->count(), 0);
    EXPECT_TRUE(page->Description()->text().isEmpty());
}

// A transmitter on a 200 kHz band around 433.92 MHz with VCO divider 2. With the chip's default
// flags the option list and its label are hidden. With both divider placements allowed, two
// options show, and Finish stores the selected placement.
TEST_F(ChipPage, ConfigurationOptionsShowOnlyWhenThereIsAChoice) {
    // A transmitter at 433.92 MHz behind its VCO divider of 2 in the loop: one option.
    DesignSettings s;
    Band868(s);
    // With Band868's 200 kHz width, the single centre is 433.82 + 0.1 = 433.92 MHz, as asserted
    // below.
    s.lowerBandEdge = 433.82e6;
    s.upperBandEdge = 434.02e6;
    s.flags |= DS_TRANSMITTER_ONLY;
    s.vcoDivider = 2;
    QELWizChipSel* page = Open(s);
    ASSERT_DOUBLE_EQ(s.firstChannelCentre, 433.92e6);
    const int i = page->Devices()->findText("LXQ3649");
    // On failure, prints every listed chip name so the missing entry can be seen.
    ASSERT_GE(i, 0) << ::testing::PrintToString(Listed(page));
    page->Devices()->setCurrentIndex(i);
    page->OnDeviceChanged();
    EXPECT_TRUE(page->Options()->isHidden());
    EXPECT_TRUE(page->OptionLabel()->isHidden());

    // The same chip allowed its divider inside or outside the loop: two
    // options in option order, the record's divider selected.
    s.chipData->chipFlags |= SF_DIVIDER_INSIDE_LOOP | SF_DIVIDER_OUTSIDE_LOOP;
    page->FillConfigOptions();
    ASSERT_FALSE(page->Options()->isHidden());
    EXPECT_FALSE(page->OptionLabel()->isHidden());
    ASSERT_EQ(page->Options()->count(), 2);
    EXPECT_TRUE(page->Options()->item(0)->text().startsWith("VCO Divider = 2  :  "))
        << page->Options()->item(0)->text().toStdString();
    // Both options carry divider 2, and the current row is 1, the later of the two.
    EXPECT_EQ(page->Options()->currentRow(), 1) << "the last option with the record's divider";
    Shot(sheet.get(), "163_two_options");

    // Finish takes the chosen option: the divider inside the loop.
    page->Options()->setCurrentRow(1);
    s.chipData->chipFlags |= SF_DIVIDER_INSIDE_LOOP | SF_DIVIDER_OUTSIDE_LOOP;
    Click(sheet->button(QWizard::FinishButton));
    EXPECT_EQ(sheet->result(), WIZARD_FINISH);
    EXPECT_EQ(s.vcoDivider, 2);
    EXPECT_EQ(s.dividerOption, SFM_DIVIDER_IN_LOOP);
}

// Each modulation shows its own value field: GFSK shows a deviation and its index, 3FSK a note on
// its three frequencies, OOK no value field, and ASK a depth refused outside (0, 100] %.
TEST_F(ChipPage, ModulationsShowTheirValueFieldIndexAndNotes) {
    DesignSettings s;
    Band868(s);
    QELWizChipSel* page = Open(s);
    if (PickModulation(page, "GFSK")) {
        ASSERT_TRUE(Type(page->ValueEdit(), "4.8k"));
        // The index is 2 × deviation / data rate: 2 × 4800 / 9600 = 1.00. The label puts two
        // spaces after the "=".
        EXPECT_EQ(page->IndexText()->text(), "Modulation Index =  1.00");
        EXPECT_EQ(page->ValueLabel()->text(), "Desired Deviation:");
        EXPECT_FALSE(page->IndexText()->isHidden());
        Shot(sheet.get(), "163_gfsk");
    } else {
        // Only GFSK is required to be offered. The later modulations are checked only when some
        // listed chip offers them.
        ADD_FAILURE() << "no listed chip offers GFSK";
    }
    if (PickModulation(page, "3FSK")) {
        EXPECT_TRUE(page->IndexText()->isHidden());
        EXPECT_EQ(page->LevelNote()->text(), "The three output frequencies are Fo - dev, Fo, Fo + dev");
        EXPECT_FALSE(page->LevelNote()->isHidden());
    }
    if (PickModulation(page, "OOK")) {
        EXPECT_TRUE(page->ValueEdit()->isHidden());
        EXPECT_TRUE(page->ValueLabel()->isHidden());
    }
    if (PickModulation(page, "ASK")) {
        EXPECT_EQ(page->ValueLabel()->text(), "Desired Depth:");
        // 0 and 120 both fall outside (0, 100] %, and each shows the same message.
        for (const char* bad : {"0", "120"}) {
            EXPECT_FALSE(Type(page->ValueEdit(), bad)) << bad;
            EXPECT_EQ(Texts(box).back(), "Modulation depth must be > 0 and <= 100%");
        }
        // After both refusals the field still holds the record's depth.
        EXPECT_DOUBLE_EQ(page->Depth().Value(), 0 + s.modulationDepth);
    }
}

// "Design Properties" shows the index of the design's own deviation, and
// "Recalc" shows the index of the deviation the field holds.
TEST_F(ChipPage, DesignPropertiesShowTheIndexOfTheDesignsDeviation) {
    struct Case {
        const char* chip;
        bool transmitterOnly;
        const char* modulation;
        double dataRate;
        double deviation;
        const char* index;
    };
    const Case cases[] = {
        {"LXQ3683", false, "FSK", 50e3, 15e3, "Modulation Index =  0.60"},
        {"LXQ3649", true, "GFSK", 9600, 4800, "Modulation Index =  1.00"},
    };
    for (const Case& c : cases) {
        DesignSettings s;
        Band868(s);
        s.dataRate = c.dataRate;
        s.deviation = c.deviation;
        if (c.transmitterOnly) s.flags |= DS_TRANSMITTER_ONLY;
        // The record is given a copy of the shipped chip's data and its chip and modulation, so
        // the page opens on them.
        s.chipData = ShippedChip(c.chip).Clone();
        s.SetChip(c.chip);
        s.SetModulation(c.modulation);
        QELWizChipSel* page = Open(s);
        ASSERT_EQ(page->Devices()->currentText().toStdString(), c.chip);
        EXPECT_EQ(page->IndexText()->text().toStdString(), c.index) << c.chip;
        page->Deviation().SetValue(c.deviation / 2, true);
        Click(page->RecalcButton());
        EXPECT_NE(page->IndexText()->text().toStdString(), c.index) << c.chip << ": Recalc";
        // Each case is cancelled. The next iteration's Open replaces the sheet.
        Click(sheet->button(QWizard::CancelButton));
    }
}

// Design Properties opens the chip page on the design's depth and deviation;
// a deviation entered there survives a look back at the earlier pages.
TEST_F(ChipPage, TheDesignsDepthAndDeviationShowAndAnEntrySurvivesBackAndNext) {
    DesignSettings s;
    Band868(s);
    s.modulationDepth = 80;
    s.deviation = 12345;
    QELWizChipSel* page = Open(s);
    EXPECT_DOUBLE_EQ(page->Deviation().Value(), 12345);
    EXPECT_DOUBLE_EQ(page->Depth().Value(), 80);
    page->Deviation().SetValue(5000, true);
    Back(*sheet);
    Next(*sheet);
    EXPECT_DOUBLE_EQ(page->Deviation().Value(), 5000);
    EXPECT_DOUBLE_EQ(page->Depth().Value(), 80);
    Click(sheet->button(QWizard::FinishButton));
    EXPECT_EQ(sheet->result(), WIZARD_FINISH);
    EXPECT_DOUBLE_EQ(s.deviation, 5000);
}

// Cancelling stores nothing. A new design's run returns false, and an edit of a clone leaves the
// original untouched.
TEST_F(DesignWizard, CancelLeavesTheDesignAsItWas) {
    // A new design: the caller gets false and builds nothing.
    DesignSettings fresh;
    fresh.flags = DS_NEW_DESIGN;
    ScriptedWizardRunner cancelNew(services, [](WizardPropSheet& w) { w.reject(); });
    EXPECT_FALSE(fresh.RunDesignWizard(cancelNew));

    // "Design Properties" edits a copy; cancelled, the copy is dropped.
    DesignSettings current;
    Band868(current);
    current.dataRate = 4800;
    // Edits go to the clone only, so the original is checked afterwards against its own values.
    std::unique_ptr<DesignSettings> pending = current.Clone();
    pending->flags |= DS_EDITING;
    ScriptedWizardRunner cancelEdit(services, [&](WizardPropSheet& w) {
        auto* freq = PageOf<QELWizFreq>(w, WIZ_PAGE_FREQUENCY);
        // 600k fills the band and would make a single channel (see
        // FrequencyPageMakesTheChannelPlan). The checks below show that none of it reached
        // current.
        Type(freq->Edit(QELWizFreq::kWidth), "600k");
        Next(w);
        w.reject();
    });
    EXPECT_FALSE(pending->RunDesignWizard(cancelEdit));
    EXPECT_DOUBLE_EQ(current.channelWidth, 200e3);
    EXPECT_DOUBLE_EQ(current.dataRate, 4800);
    EXPECT_FALSE(current.flags & DS_SINGLE_CHANNEL);
}

// A missing introduction file leaves the tutorial page empty without any message, and Next still
// moves on to the template page.
TEST_F(DesignWizard, AMissingIntroductionShowsAnEmptyPageAndNextGoesOn) {
    DesignSettings s;
    s.flags = DS_NEW_DESIGN;
    DesignWizardLayout layout;
    layout.pages = {DesignWizardPage::Template, DesignWizardPage::Frequency, DesignWizardPage::DataRate,
                    DesignWizardPage::ChipSelection, DesignWizardPage::Tutorial};
    layout.templateRichTextPages = {"no_such_page.rtf"};
    auto w = BuildDesignWizard(s, layout, state, services);
    w->show();
    QApplication::processEvents();
    // Although Template is listed first, the new design opens on the tutorial page.
    ASSERT_EQ(w->currentId(), WIZ_PAGE_TUTORIAL);
    EXPECT_TRUE(PageOf<TutorialWizardPage>(*w, WIZ_PAGE_TUTORIAL)->Text()->toPlainText().isEmpty());
    EXPECT_TRUE(box.Boxes().empty());
    Next(*w);
    EXPECT_EQ(w->currentId(), WIZ_PAGE_TEMPLATE);
}

// Typed values are taken whichever way the page is left. The fields are
// typed into as a user does, and the page is left by its button clicked, the
// button's mnemonic (which takes no focus from the field) or Return.
class TypedFields : public ChipPage {
public:
    using ChipPage::PickModulation;

protected:
    // The three ways of leaving a page: clicking the button, pressing Alt with its mnemonic
    // letter, or pressing Return in the field.
    enum class Route { Click, Mnemonic, Return };
    static const char* Name(Route r) {
        return r == Route::Click ? "click" : r == Route::Mnemonic ? "mnemonic" : "Return";
    }

    // Design Properties on the page, its window active for the keys.
    WizardPage* OpenAt(DesignSettings& s, int page) {
        sheet = Properties(s);
        while (sheet->currentId() != page && sheet->currentId() != -1)
            Next(*sheet);
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet->FindPageById(page);
    }
    // Clicked into, its text selected with Ctrl+A and typed over.
    static void TypeInto(ELDblEdit* edit, const char* text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    // Leaves the page forward (Next, or Finish on the last page) or back;
    // a mnemonic's button clicks itself a moment after the key.
    void Leave(ELDblEdit* edit, Route route, bool back = false) {
        // Forward means Next while it is visible, otherwise Finish, which is how the chip page,
        // the last one, is left.
        const QWizard::WizardButton which = back ? QWizard::BackButton
                                            : sheet->button(QWizard::NextButton)->isVisible()
                                                ? QWizard::NextButton
                                                : QWizard::FinishButton;
        QAbstractButton* button = sheet->button(which);
        switch (route) {
        case Route::Click:
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case Route::Mnemonic: {
            const int amp = button->text().indexOf('&');
            ASSERT_GE(amp, 0) << button->text().toStdString();
            // The letter after '&' in the button text, upper-cased. For letters that value is also
            // the Qt::Key code.
            const auto key = static_cast<Qt::Key>(button->text().at(amp + 1).toUpper().unicode());
            // Alt+letter is sent to the field, so the focus stays in the field while the button
            // acts.
            QTest::keyClick(edit, key, Qt::AltModifier);
            // The key pressed the button down; it clicks when it comes up.
            const QPointer<QAbstractButton> pressed(button);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed || !pressed->isDown(); }, 10000))
                << "the button stayed down";
            break;
        }
        case Route::Return:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        }
        QApplication::processEvents();
    }
};

// One typed field: the page it is on, an optional set-up, how to reach its edit, the text typed,
// how to read the record, and the value expected there.
struct FieldCase {
    const char* name;
    int page;
    // Sets the page up for the field: the crystal box checked, a modulation chosen.
    void (*prepare)(WizardPage*);
    ELDblEdit* (*edit)(WizardPage*);
    const char* typed;
    double (*stored)(const DesignSettings&);
    double expected;
};

QELWizFreq* FreqPage(WizardPage* p) {
    return static_cast<QELWizFreq*>(p);
}
QELWizChipSel* ChipSelPage(WizardPage* p) {
    return static_cast<QELWizChipSel*>(p);
}

// Values are typed with suffixes: "868.2M" is stored as 868.2e6 and "4.8k" as 4800. The deviation
// and depth share the chip page's value edit, and the modulation picked decides which one it is.
const FieldCase kFieldCases[] = {
    {"lower band edge", WIZ_PAGE_FREQUENCY, nullptr,
     [](WizardPage* p) { return FreqPage(p)->Edit(QELWizFreq::kLower); }, "868.2M",
     [](const DesignSettings& s) { return s.lowerBandEdge; }, 868.2e6},
    {"upper band edge", WIZ_PAGE_FREQUENCY, nullptr,
     [](WizardPage* p) { return FreqPage(p)->Edit(QELWizFreq::kUpper); }, "868.4M",
     [](const DesignSettings& s) { return s.upperBandEdge; }, 868.4e6},
    {"channel width", WIZ_PAGE_FREQUENCY, nullptr,
     [](WizardPage* p) { return FreqPage(p)->Edit(QELWizFreq::kWidth); }, "100k",
     [](const DesignSettings& s) { return s.channelWidth; }, 100e3},
    {"crystal", WIZ_PAGE_FREQUENCY, [](WizardPage* p) { Click(FreqPage(p)->CrystalCheck()); },
     [](WizardPage* p) { return FreqPage(p)->Edit(QELWizFreq::kCrystal); }, "12M",
     [](const DesignSettings& s) { return s.crystalFrequency; }, 12e6},
    {"data rate", WIZ_PAGE_DATA_RATE, nullptr,
     [](WizardPage* p) { return static_cast<QELWizDataRate*>(p)->Edit(); }, "4.8k",
     [](const DesignSettings& s) { return s.dataRate; }, 4800},
    {"deviation", WIZ_PAGE_CHIP,
     [](WizardPage* p) { ASSERT_TRUE(TypedFields::PickModulation(ChipSelPage(p), "FSK")); },
     [](WizardPage* p) { return ChipSelPage(p)->ValueEdit(); }, "10k",
     [](const DesignSettings& s) { return s.deviation; }, 10e3},
    {"modulation depth", WIZ_PAGE_CHIP,
     [](WizardPage* p) { ASSERT_TRUE(TypedFields::PickModulation(ChipSelPage(p), "ASK")); },
     [](WizardPage* p) { return ChipSelPage(p)->ValueEdit(); }, "80",
     [](const DesignSettings& s) { return s.modulationDepth; }, 80},
};

// 7 fields × 3 routes gives 21 runs, each on fresh settings and a fresh sheet. Chip-page fields
// are left by Finish, so the result is checked; the others must leave their page.
TEST_F(TypedFields, EveryFieldIsStoredWhicheverWayThePageIsLeft) {
    for (const FieldCase& c : kFieldCases) {
        for (Route route : {Route::Click, Route::Mnemonic, Route::Return}) {
            SCOPED_TRACE(std::string(c.name) + " left by " + Name(route));
            DesignSettings s;
            Band868(s);
            WizardPage* page = OpenAt(s, c.page);
            ASSERT_EQ(sheet->currentId(), c.page);
            if (c.prepare) c.prepare(page);
            ELDblEdit* edit = c.edit(page);
            TypeInto(edit, c.typed);
            Leave(edit, route);
            EXPECT_TRUE(box.Boxes().empty()) << Texts(box).front();
            if (c.page == WIZ_PAGE_CHIP)
                EXPECT_EQ(sheet->result(), WIZARD_FINISH);
            else
                EXPECT_NE(sheet->currentId(), c.page);
            EXPECT_DOUBLE_EQ(c.stored(s), c.expected);
            // Destroys this run's sheet before the next run builds another.
            sheet.reset();
        }
    }
}

// Looking back costs nothing. A new design, moved through by Alt+N and Alt+B
// as a user does: what was entered on the data-rate and chip pages survives
// a look back; a new band lists the chips again and keeps a data rate they
// still reach; another template brings its own values.
TEST_F(TypedFields, LookingBackInTheWizardCostsNothing) {
    DesignSettings s;
    s.flags = DS_NEW_DESIGN;
    ScriptedWizardRunner runner(services, [&](WizardPropSheet& w) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // Alt and the letter of a button's mnemonic, to whatever has the focus.
        const auto press = [&](Qt::Key letter, int expected) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &w, letter, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.currentId() == expected; }, 2000))
                << "on " << w.currentId() << (box.Boxes().empty() ? "" : ": " + Texts(box).back());
            QApplication::processEvents();
        };
        const auto chooseTemplate = [&](const char* name) {
            QListWidget* list = PageOf<QELWizInitChipSel>(w, WIZ_PAGE_TEMPLATE)->Templates();
            const auto found = list->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name;
            list->scrollToItem(found[0]);
            // Scrolling first makes the item visible, so a click at the centre of its rectangle in
            // the viewport selects it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
            ASSERT_EQ(list->currentItem(), found[0]);
        };
        auto* freq = PageOf<QELWizFreq>(w, WIZ_PAGE_FREQUENCY);
        auto* rate = PageOf<QELWizDataRate>(w, WIZ_PAGE_DATA_RATE);
        auto* chip = PageOf<QELWizChipSel>(w, WIZ_PAGE_CHIP);
        const auto transceiver = [&] { return rate->Button(QELWizDataRate::IDC_TRANSCEIVER)->isChecked(); };

        press(Qt::Key_N, WIZ_PAGE_TEMPLATE);
        chooseTemplate("868 MHz SRD Transmitter");
        press(Qt::Key_N, WIZ_PAGE_FREQUENCY);
        press(Qt::Key_N, WIZ_PAGE_DATA_RATE);
        // The transmitter template arrives with Transceiver unchecked and a rate of 4800.
        ASSERT_FALSE(transceiver());
        ASSERT_DOUBLE_EQ(rate->Rate().Value(), 4800);
        QTest::mouseClick(rate->Button(QELWizDataRate::IDC_TRANSCEIVER), Qt::LeftButton);
        TypeInto(rate->Edit(), "38.4k");
        press(Qt::Key_N, WIZ_PAGE_CHIP);
        const int chosen = chip->Devices()->findText("LXQ3686");
        ASSERT_GE(chosen, 0);
        chip->Devices()->setCurrentIndex(chosen);
        chip->OnDeviceChanged();
        chip->Modulations()->setCurrentIndex(chip->Modulations()->findText("FSK"));
        chip->OnModulationChanged();
        TypeInto(chip->ValueEdit(), "25k");

        // Back to the data-rate page, which shows what it stored; an entry
        // typed there, never stored, survives a look at the frequency page.
        press(Qt::Key_B, WIZ_PAGE_DATA_RATE);
        // Back shows the stored choice and rate. 19.2k is then typed but not stored, and it must
        // survive a visit to the frequency page.
        EXPECT_TRUE(transceiver());
        EXPECT_DOUBLE_EQ(rate->Rate().Value(), 38.4e3);
        TypeInto(rate->Edit(), "19.2k");
        press(Qt::Key_B, WIZ_PAGE_FREQUENCY);
        press(Qt::Key_N, WIZ_PAGE_DATA_RATE);
        EXPECT_TRUE(transceiver());
        EXPECT_DOUBLE_EQ(rate->Rate().Value(), 19.2e3);
        press(Qt::Key_N, WIZ_PAGE_CHIP);
        EXPECT_EQ(chip->Devices()->currentText(), "LXQ3686");
        EXPECT_EQ(chip->Modulations()->currentText(), "FSK");
        EXPECT_DOUBLE_EQ(chip->Deviation().Value(), 25e3);
        // 2 × 25 kHz / 19.2 kbit/s = 2.604, shown as 2.60.
        EXPECT_EQ(chip->IndexText()->text(), "Modulation Index =  2.60"); // 2 x 25 kHz / 19.2 kbit/s

        // Another band: the maximum rate and the chips are found again; the
        // rate and the chip chosen stay while the chips still serve them.
        press(Qt::Key_B, WIZ_PAGE_DATA_RATE);
        press(Qt::Key_B, WIZ_PAGE_FREQUENCY);
        // A new band from 433.05 to 434.79 MHz with 25 kHz channels. The first centre becomes
        // 433.05 MHz + 12.5 kHz.
        TypeInto(freq->Edit(QELWizFreq::kLower), "433.05M");
        TypeInto(freq->Edit(QELWizFreq::kUpper), "434.79M");
        TypeInto(freq->Edit(QELWizFreq::kWidth), "25k");
        press(Qt::Key_N, WIZ_PAGE_DATA_RATE);
        EXPECT_TRUE(transceiver());
        ASSERT_GT(rate->Maxima().transceiver, 19.2e3);
        EXPECT_DOUBLE_EQ(rate->Rate().Value(), 19.2e3);
        EXPECT_TRUE(rate->MaxRateText()->text().startsWith("Max data rate for transceiver chips"));
        press(Qt::Key_N, WIZ_PAGE_CHIP);
        EXPECT_DOUBLE_EQ(s.firstChannelCentre, 433.05e6 + 12.5e3);
        EXPECT_EQ(chip->Devices()->currentText(), "LXQ3686");
        EXPECT_DOUBLE_EQ(chip->Deviation().Value(), 25e3);

        // Another template: each page comes forward with its values.
        press(Qt::Key_B, WIZ_PAGE_DATA_RATE);
        press(Qt::Key_B, WIZ_PAGE_FREQUENCY);
        press(Qt::Key_B, WIZ_PAGE_TEMPLATE);
        EXPECT_EQ(PageOf<QELWizInitChipSel>(w, WIZ_PAGE_TEMPLATE)->Templates()->currentItem()->text(),
                  "868 MHz SRD Transmitter");
        // Choosing the transceiver template brings its band, its 25 kHz width, 9600 bit/s, and its
        // chip with FSK at 20 kHz.
        chooseTemplate("433 MHz ISM Transceiver");
        press(Qt::Key_N, WIZ_PAGE_FREQUENCY);
        EXPECT_DOUBLE_EQ(freq->Value(QELWizFreq::kLower).Value(), 433.05e6);
        EXPECT_DOUBLE_EQ(freq->Value(QELWizFreq::kUpper).Value(), 434.79e6);
        EXPECT_DOUBLE_EQ(freq->Value(QELWizFreq::kWidth).Value(), 25e3);
        press(Qt::Key_N, WIZ_PAGE_DATA_RATE);
        EXPECT_TRUE(transceiver());
        EXPECT_DOUBLE_EQ(rate->Rate().Value(), 9600);
        press(Qt::Key_N, WIZ_PAGE_CHIP);
        EXPECT_EQ(chip->Devices()->currentText(), "LXQ3683");
        EXPECT_EQ(chip->Modulations()->currentText(), "FSK");
        EXPECT_DOUBLE_EQ(chip->Deviation().Value(), 20e3);
        // Alt+F sends Finish's mnemonic to the focused field, and the sheet must close within two
        // seconds.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    });
    EXPECT_TRUE(s.RunDesignWizard(runner));
    EXPECT_TRUE(box.Boxes().empty()) << Texts(box).front();
    EXPECT_EQ(s.templateName, "433 MHz ISM Transceiver");
    EXPECT_EQ(s.chipName, "LXQ3683");
    EXPECT_DOUBLE_EQ(s.dataRate, 9600);
    EXPECT_DOUBLE_EQ(s.deviation, 20e3);
}

// A refused entry keeps the page by every way of leaving it, Back too, with
// its one message, and stores nothing.
TEST_F(TypedFields, ARefusedEntryKeepsThePageWhicheverWayItIsLeft) {
    for (bool back : {false, true}) {
        for (Route route : {Route::Click, Route::Mnemonic, Route::Return}) {
            if (back && route == Route::Return) continue;
            SCOPED_TRACE(std::string(back ? "Back" : "Next") + " by " + Name(route));
            // Messages from earlier runs stay in box, so only those after this count are compared.
            const std::size_t before = box.Boxes().size();
            DesignSettings s;
            Band868(s);
            auto* page = static_cast<QELWizDataRate*>(OpenAt(s, WIZ_PAGE_DATA_RATE));
            TypeInto(page->Edit(), "0");
            Leave(page->Edit(), route, back);
            EXPECT_EQ(sheet->currentId(), WIZ_PAGE_DATA_RATE);
            const std::vector<std::string> shown = Texts(box);
            EXPECT_EQ(std::vector<std::string>(shown.begin() + before, shown.end()),
                      std::vector<std::string>{"Data Rate must be > 0"});
            EXPECT_DOUBLE_EQ(s.dataRate, 9600);
            sheet.reset();
        }
    }
}

} // namespace
