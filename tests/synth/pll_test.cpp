/*
 * Tests the PLL synthesizer object: how its design frequency follows the channel range, how
 * charge-pump current choices come from chip data, how it follows the chip's frequency plan, which
 * programming keys it writes, which edits and link clicks it takes, and that its record and
 * parameter bindings hold. Each test gets a fresh fixture holding one ELO_PLL. Most tests set
 * settings or chip data, run a recalculation or a new design, then read the PLL's members.
 */
#include "synth/pll.h"

#include "chipdata/simple_ini_file.h"
#include "platform/deferred_calls.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>
#include <numbers>

namespace {

// Members initialise in declaration order, so f exists before pll is added to it. pll is a
// reference into f and is only valid while f lives.
struct PllDesign : ::testing::Test {
    DesignFixture f;
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL);

    // Only the design-frequency rules run: no design change, not forced.
    void SetChannels(double first, double last) {
        f.context->GetSettings().firstChannelCentre = first;
        f.context->GetSettings().lastChannelCentre = last;
    }
};

TEST_F(PllDesign, DesignFrequencyDefaultsToTheMeanOfTheChannelRange) {
    struct Case {
        double first, last, expected;
    };
    // Each case sets the range and recalculates with no manager and flag 0. The result must match
    // within 1e-3 Hz, and the failure message names the range.
    for (const Case c : {Case{868e6, 870e6, 869e6}, Case{400e6, 900e6, 600e6}}) {
        SetChannels(c.first, c.last);
        pll.Recalculate(nullptr, 0);
        EXPECT_NEAR(pll.m_designFreq.Value(), c.expected, 1e-3) << c.first << ".." << c.last;
    }
}

TEST_F(PllDesign, UserDesignFrequencyStaysInsideTheRangeOnly) {
    SetChannels(868e6, 870e6);
    // A return of 1 means the value was taken. 870e6 is the range's upper end, so it survives the
    // recalculation.
    ASSERT_EQ(pll.m_designFreq.ApplyUserValue(870e6, false, false), 1);
    pll.Recalculate(nullptr, 0);
    EXPECT_EQ(pll.m_designFreq.Value(), 870e6);
    SetChannels(400e6, 900e6);
    // 950e6 lies above the 900e6 end, so after recalculation the value is back at the default of
    // 600e6.
    pll.m_designFreq.ApplyUserValue(950e6, false, false);
    pll.Recalculate(nullptr, 0);
    EXPECT_NEAR(pll.m_designFreq.Value(), 600e6, 1e-3);
}

TEST_F(PllDesign, ChargePumpCurrentsAreScaledByTheSetResistance) {
    auto settings = SettingsFor(DesignSpec{});
    ChipData& chip = *settings->chipData;
    // With scale 26 over resistance 5000 and offset 0, list entries 1 and 2 give 1 × 26 / 5000 =
    // 0.0052 A and 0.0104 A.
    chip.icpScale = ChipParam(26, 0);
    chip.icpResistanceOffset = ChipParam(0, 0);
    chip.setResistance = ChipParam(5000, 0);
    chip.icp = ChipParam(1, CP_FIXED | CP_LIST);
    chip.icp.list.dimension(2);
    chip.icp.list[0] = 1;
    chip.icp.list[1] = 2;
    f.NewDesign(std::move(settings));
    ASSERT_EQ(pll.m_icp.GetChoiceValues().count, 2);
    EXPECT_NEAR(pll.m_icp.GetChoiceValues()[0], 0.0052, 1e-12);
    EXPECT_NEAR(pll.m_icp.GetChoiceValues()[1], 0.0104, 1e-12);
    // A new design takes the largest current.
    EXPECT_NEAR(pll.m_icp.Value(), 0.0104, 1e-12);
    EXPECT_EQ(pll.m_setResistance, 5000.0);
}

TEST_F(PllDesign, ZeroScaleResistanceIsAnErrorNotAnInfiniteCurrent) {
    auto settings = SettingsFor(DesignSpec{});
    // Offset and set resistance are both zero, so there is no resistance to divide by. The design
    // must log the error and still leave every current choice finite.
    settings->chipData->icpResistanceOffset = ChipParam(0, 0);
    settings->chipData->setResistance = ChipParam(0, 0);
    f.NewDesign(std::move(settings));
    EXPECT_NE(f.log.Text().find("Charge-pump scale resistance"), std::string::npos) << f.log.Text();
    for (const double v : pll.m_icp.GetChoiceValues())
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(pll.m_icp.Value()));
}

TEST_F(PllDesign, PhaseDetectorGainIsCurrentOverTwoPi) {
    pll.m_icp.SetValue(5e-3, false);
    // 5e-3 / (2π) ≈ 7.95775e-4.
    EXPECT_NEAR(pll.PhaseDetectorGain(), 7.95775e-4, 1e-9);
    IPLLDesign& seam = pll;
    // Calling through the IPLLDesign interface must give exactly the same value as the direct
    // call.
    EXPECT_EQ(seam.PhaseDetectorGain(), 5e-3 / (2 * std::numbers::pi));
}

TEST_F(PllDesign, FollowsTheFrequencyPlan) {
    f.NewDesign(DesignSpec{});
    const ChipConfig& c = f.context->GetChipConfig();
    // The comparisons below only mean something when the plan is valid. The doubler's selected id
    // is 1 when the plan doubles the reference.
    ASSERT_EQ(c.planValid, 1);
    EXPECT_EQ(pll.m_pdFreq.Value(), c.pdFrequency);
    EXPECT_EQ(pll.m_rCounter.Value(), c.rDivider);
    EXPECT_EQ(pll.m_refDoubler.GetSelectedId(), c.referenceDoubler ? 1 : 0);
    EXPECT_NEAR(pll.m_designFreq.Value(), f.context->DefaultChannelFrequency(), 1e-3);
}

TEST_F(PllDesign, FailedPlanStopsThePassWithItsStatus) {
    DesignSpec spec;
    spec.dataRate = 1e9; // above every chip's rate
    f.NewDesign(spec);
    EXPECT_EQ(f.context->GetChipConfig().planValid, 0);
    EXPECT_NE(f.log.Text().find("Error: Data Rate out of range for chip"), std::string::npos) << f.log.Text();
}

TEST_F(PllDesign, ProgrammingKeys) {
    for (const char* chip : {"LXQ3683", "LXQ3687"}) {
        // Each chip gets its own fixture g, so the two designs share no state.
        DesignFixture g;
        auto& p = g.Add<ELO_PLL>(kSlotPLL);
        DesignSpec spec;
        spec.chip = chip;
        g.NewDesign(spec);
        SimpleIniFile ini;
        p.WriteProgrammingKeys(ini);
        // Writing must leave no section open.
        EXPECT_FALSE(ini.HasCurrentSection());
        const auto* section = ini.FindSection("PLL");
        ASSERT_NE(section, nullptr);
        std::vector<std::string> keys;
        for (const auto& e : section->entries)
            keys.push_back(e.key);
        // Keys are compared as an ordered vector, so order matters. LXQ3687 writes no Prescaler
        // key.
        if (std::string(chip) == "LXQ3687")
            EXPECT_EQ(keys, (std::vector<std::string>{"RefDivider", "RefDoubler", "IcpIndex"}));
        else
            EXPECT_EQ(keys, (std::vector<std::string>{"RefDivider", "RefDoubler", "IcpIndex", "Prescaler"}));
        EXPECT_EQ(*ini.FindValue("PLL", "RefDivider"), std::to_string(g.context->GetChipConfig().rDivider));
        EXPECT_EQ(*ini.FindValue("PLL", "IcpIndex"), std::to_string(p.m_icp.GetChoiceIndex()));
    }
}

TEST_F(PllDesign, EditsMarkChangedOnlyForTheirItems) {
    DeferredCalls calls; // the pass waits until the queue is flushed
    ScopedDeferredCalls installed(&calls);
    struct Case {
        int item;
        int taken;
    };
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{5, 1}, Case{8, 1}, Case{9, 1}, Case{0x10001, 1},
                         Case{2, 0}, Case{3, 0}, Case{6, 0}, Case{7, 0}, Case{10, 0}}) {
        // The flags are cleared before each case, so bit 0 reflects only this edit.
        pll.m_changeFlags = 0;
        EXPECT_EQ(pll.OnUpdate(c.item), c.taken) << c.item;
        EXPECT_EQ(pll.m_changeFlags & 1, c.taken) << c.item;
    }
}

TEST_F(PllDesign, LinkIconsOfThePlanOpenTheFrequencyWorksheet) {
    RecordingViewPoster poster;
    f.doc.SetViewPoster(&poster);
    for (int item = 0; item <= 10; ++item) {
        const int handled = pll.OnItemEvent(item, kItemEventLinkClick, 0);
        // Only items 2 to 4 take a link click, and each posts one command. That gives exactly
        // three posts, since the key event on item 3 is not handled.
        EXPECT_EQ(handled, item >= 2 && item <= 4) << item;
    }
    EXPECT_EQ(pll.OnItemEvent(3, kItemEventKey, 0), 0);
    const auto posts = poster.TakePosts();
    ASSERT_EQ(posts.size(), 3u);
    for (const auto& p : posts)
        EXPECT_EQ(p, (RecordingViewPoster::Post{WM_COMMAND, ID_FREQUENCY_WORKSHEET, 0}));
    // The poster is detached before the local object goes out of scope.
    f.doc.SetViewPoster(nullptr);
}

TEST_F(PllDesign, RecordRoundTripsAndRefusesTruncation) {
    f.NewDesign(DesignSpec{});
    // A non-default leakage makes the round trip check a changed value.
    pll.m_leakage.SetValue(1e-9, false);
    ExpectRecordRoundTrips(pll, [&] { return std::make_unique<ELO_PLL>(*f.context); });
}

TEST_F(PllDesign, EveryParameterIsBoundToItsDefinition) {
    for (NQSymbol* child = pll.FirstChild(); child; child = pll.NextChild(child)) {
        auto* v = static_cast<ELVariable*>(child);
        ASSERT_NE(v->GetDefinition(), nullptr) << child->GetName();
        EXPECT_STREQ(v->GetDefinition()->GetName(), child->GetName());
        // Item ids must stay below kFirstTemplateVariableId.
        EXPECT_LT(v->GetItemId(), kFirstTemplateVariableId) << child->GetName();
    }
    // The PLL must have exactly 8 parameters.
    EXPECT_EQ(pll.ChildCount(), 8);
}

} // namespace
