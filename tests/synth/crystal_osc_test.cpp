/*
 * Tests ELOCrystalOsc: taking the planned reference in a new design, its schematic label, its
 * CrystalFreq programming key, which item events open the frequency worksheet, and its record
 * round trip. It also tests how the frequency wizard and Design Properties move a plan between the
 * chip config, the crystal, the PLL and the settings.
 */
#include "synth/crystal_osc.h"

#include "chipdata/simple_ini_file.h"
#include "synth/pll.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

namespace {

struct CrystalDesign : ::testing::Test {
    DesignFixture f;
    ELOCrystalOsc& crystal = f.Add<ELOCrystalOsc>(kSlotCrystal);
};

TEST_F(CrystalDesign, TakesThePlannedReferenceAndShowsItOnTheSchematic) {
    f.NewDesign(DesignSpec{});
    EXPECT_EQ(crystal.m_frequency.Value(), f.context->GetChipConfig().referenceFrequency);
    // The default DesignSpec plans a 10 MHz reference, which the later tests here start from.
    EXPECT_EQ(crystal.m_frequency.Value(), 10e6);
    const ELLabelRow* label = crystal.FindLabel("Crystal");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->schematicPart, kSchematicCrystalPart);
    EXPECT_EQ(label->text, &crystal.m_frequency);
    EXPECT_EQ(label->mode, kLabelShown);
}

TEST_F(CrystalDesign, CrystalFrequencyKeyInMegahertz) {
    crystal.m_frequency.SetValue(10e6, false);
    SimpleIniFile ini;
    crystal.WriteProgrammingKeys(ini);
    ASSERT_NE(ini.FindValue("PLL", "CrystalFreq"), nullptr);
    // 10e6 Hz is written as megahertz with six decimals, and writing the key leaves no section
    // current in the file.
    EXPECT_EQ(*ini.FindValue("PLL", "CrystalFreq"), "10.000000");
    EXPECT_FALSE(ini.HasCurrentSection());
}

TEST_F(CrystalDesign, OnlyTheFrequencyLinkOpensTheWorksheet) {
    RecordingViewPoster poster;
    // The poster records what would be posted to the view, so the test can see which events open
    // the worksheet.
    f.doc.SetViewPoster(&poster);
    EXPECT_EQ(crystal.OnItemEvent(2, kItemEventLinkClick, 0), 0);
    EXPECT_EQ(crystal.OnItemEvent(3, kItemEventLinkClick, 0), 0);
    EXPECT_EQ(crystal.OnItemEvent(1, kItemEventKey, 0), 0);
    EXPECT_TRUE(poster.Posts().empty());
    EXPECT_EQ(crystal.OnItemEvent(1, kItemEventLinkClick, 0), 1);
    EXPECT_EQ(poster.TakePosts(),
              (std::vector<RecordingViewPoster::Post>{{WM_COMMAND, ID_FREQUENCY_WORKSHEET, 0}}));
    for (int item : {1, 2, 3, 0x10001})
        EXPECT_EQ(crystal.OnUpdate(item), 1) << item;
    EXPECT_EQ(crystal.OnUpdate(4), 0);
    // Cleared before the local poster goes out of scope, so the document keeps no pointer to it.
    f.doc.SetViewPoster(nullptr);
}

TEST_F(CrystalDesign, RecordRoundTripsAndRefusesTruncation) {
    f.NewDesign(DesignSpec{});
    ExpectRecordRoundTrips(crystal, [&] { return std::make_unique<ELOCrystalOsc>(*f.context); });
}

// The frequency worksheet hands its plan to the crystal, the PLL and the
// settings on OK, and leaves everything as it was on Cancel.
TEST_F(CrystalDesign, FrequencyWorksheet) {
    auto& pll = f.Add<ELO_PLL>(kSlotPLL);
    f.NewDesign(DesignSpec{});
    ChipConfig& c = f.context->GetChipConfig();
    const double pd = c.pdFrequency;

    // A wizard returning false is a Cancel: whatever it wrote must not reach the chip config or
    // the crystal, which keep 10 MHz and the old PD frequency.
    f.dialogs.wizard = [](ChipConfig& config) {
        config.referenceFrequency = 12e6;
        config.pdFrequency = 2e6;
        config.dataRate = 4800;
        return false;
    };
    EXPECT_FALSE(f.context->RunFrequencyWizard());
    EXPECT_EQ(c.referenceFrequency, 10e6);
    EXPECT_EQ(c.pdFrequency, pd);
    EXPECT_EQ(crystal.m_frequency.Value(), 10e6);

    f.dialogs.wizard = [](ChipConfig& config) {
        EXPECT_EQ(config.referenceFrequency, 10e6); // seeded from the crystal
        // A successful plan makes this wizard return true; ApplyFrequencyPlan then hands the data
        // rate to the settings, the reference to the crystal, and the PD frequency and R divider
        // to the PLL.
        return config.PlanFromReference(4800, 12e6) == 1;
    };
    ASSERT_TRUE(f.context->RunFrequencyWizard());
    f.context->ApplyFrequencyPlan();
    EXPECT_EQ(f.context->GetSettings().dataRate, c.dataRate);
    EXPECT_EQ(crystal.m_frequency.Value(), 12e6);
    EXPECT_EQ(pll.m_pdFreq.Value(), c.pdFrequency);
    EXPECT_EQ(pll.m_rCounter.Value(), c.rDivider);
}

// "Design Properties" keeps the PD frequency the user chose while the crystal
// stays the same, and goes back to the set-up frequency when it changes.
TEST_F(CrystalDesign, EditedDesignKeepsThePDFrequencyOfAnUnchangedCrystal) {
    auto& pll = f.Add<ELO_PLL>(kSlotPLL);
    f.NewDesign(DesignSpec{});
    // The default design sets up a 1 MHz PD frequency; moving the PLL's field to 2 MHz stands for
    // the user's choice.
    ASSERT_EQ(f.context->GetChipConfig().pdFrequency, 1e6);
    pll.m_pdFreq.SetValue(2e6, false);

    auto same = f.context->GetSettings().Clone();
    // Marked as an edit of the current design; with the crystal unchanged, ApplyDesign keeps the
    // user's 2 MHz.
    same->flags |= DS_EDITING;
    f.context->SetPendingSettings(std::move(same));
    f.context->ApplyDesign(1);
    EXPECT_EQ(f.context->GetChipConfig().pdFrequency, 2e6);

    auto other = f.context->GetSettings().Clone();
    other->flags |= DS_EDITING;
    // A 12 MHz crystal is a change, so the PD frequency goes back to the set-up 1 MHz.
    other->crystalFrequency = 12e6;
    f.context->SetPendingSettings(std::move(other));
    f.context->ApplyDesign(1);
    EXPECT_EQ(f.context->GetChipConfig().referenceFrequency, 12e6);
    EXPECT_EQ(f.context->GetChipConfig().pdFrequency, 1e6);
}

} // namespace
