#include "chipdata/design_context.h"

#include "chipdata/wiz_data.h"
#include "core/parameters/el_double.h"
#include "core/parameters/library_model.h"
#include "platform/deferred_calls.h"
#include "res/command_ids.h"
#include "tests/common/design_fixture.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// An object that takes a value of a new design's template.
class SeedTarget : public ELObject {
public:
    explicit SeedTarget(QELDesignContext& context) : ELObject(context, "SEED") {}
    // Every template the object is handed adds one entry, so the size of values counts how often a
    // template was applied.
    void ApplyDesignTemplate(const LibraryObject& designTemplate) override {
        double v = 0.0;
        if (designTemplate.GetDouble("loopBW", &v)) values.push_back(v);
    }
    std::vector<double> values;
};

struct Context : ::testing::Test {
    DesignFixture f;
    QELDesignContext& c = *f.context;
    // The settings are fetched through the context on each call, so a test always sees the object
    // the context holds at that moment.
    DesignSettings& s() { return c.GetSettings(); }

    // A 1 MHz grid (PD 1 MHz, no divider, no fraction) over 868.03-869.97 MHz.
    void Grid() {
        s().lowerBandEdge = 868.03e6;
        s().upperBandEdge = 869.97e6;
        s().fractionalModulus = 1;
        c.GetChipConfig().pdFrequency = 1e6;
        c.GetChipConfig().vcoDivider = 1;
    }
};

TEST_F(Context, SnapStaysOnTheGridInsideTheBand) {
    Grid();
    // With a 1 MHz step, 869 MHz is the only grid point between 868.03 and 869.97 MHz, so every
    // frequency snaps to it.
    EXPECT_EQ(c.SnapToChannelGrid(800e6), 869e6); // first grid point at or above the edge
    EXPECT_EQ(c.SnapToChannelGrid(900e6), 869e6); // last at or below the upper edge
    // The nearest grid point, 868 MHz, lies below the band, so the next one up is taken.
    EXPECT_EQ(c.SnapToChannelGrid(868.4e6), 869e6);
    s().fractionalModulus = 4;
    // A modulus of 4 makes the step 0.25 MHz, so 868.3 MHz snaps to 868.25 MHz.
    EXPECT_EQ(c.SnapToChannelGrid(868.3e6), 868.25e6);
}

TEST_F(Context, SnapWithoutAUsableStepNeverGivesNaN) {
    Grid();
    // A zero or negative modulus is treated as 1.
    s().fractionalModulus = 0;
    EXPECT_EQ(c.SnapToChannelGrid(868.4e6), 869e6); // modulus 1
    s().fractionalModulus = -5;
    EXPECT_EQ(c.SnapToChannelGrid(868.4e6), 869e6);
    // Without a finite, positive PD frequency there is no step, so the frequency is only clamped
    // into the band.
    for (const double pd : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        c.GetChipConfig().pdFrequency = pd;
        EXPECT_EQ(c.SnapToChannelGrid(868.4e6), 868.4e6) << pd; // clamped only
        EXPECT_EQ(c.SnapToChannelGrid(1e12), 869.97e6) << pd;
    }
    EXPECT_FALSE(std::isnan(c.SnapToChannelGrid(NAN)));
}

TEST_F(Context, DefaultChannelFrequency) {
    s().firstChannelCentre = 100e6;
    s().lastChannelCentre = 130e6;
    // The range 100 to 130 MHz gives the arithmetic mean; 100 to 131 MHz gives the geometric mean,
    // about 114.46 MHz.
    EXPECT_EQ(c.DefaultChannelFrequency(), 115e6);
    s().lastChannelCentre = 131e6;
    EXPECT_DOUBLE_EQ(c.DefaultChannelFrequency(), std::sqrt(100e6 * 131e6));
    EXPECT_TRUE(c.IsInChannelRange(131e6));
    // The upper end is inclusive with no tolerance; 1 Hz beyond it is outside the range.
    EXPECT_FALSE(c.IsInChannelRange(131.000001e6));
}

TEST_F(Context, BandwidthsByModulation) {
    auto& wiz = f.Add<ELOWizData>(kSlotWizData);
    s().dataRate = 10e3;
    s().deviation = 20e3;
    ASSERT_EQ(wiz.m_basebandCoding.SelectId(ELOWizData::kCodingDoublesRate), 1);
    ASSERT_EQ(wiz.GetCodingFactor(), 2);
    // Coding factor 2 times the 10 kHz data rate.
    const double d = 20e3; // coded
    // Coding doubles the rate of indices 0 to 5 only.
    const double expectedIF[12] = {2 * d,
                                   2 * d,
                                   2 * d,
                                   2 * (d + 20e3),
                                   2 * (d + 20e3),
                                   2 * (d + 20e3),
                                   2 * (10e3 + 20e3),
                                   2 * (10e3 + 20e3),
                                   2 * (10e3 + 20e3),
                                   6 * 20e3 + 5e3,
                                   6 * 20e3 + 5e3,
                                   6 * 20e3 + 5e3};
    // The occupied bandwidth ignores coding: 2 × 20 kHz, then 3 × 20 kHz, then 7 × 20 kHz.
    const double expectedOccupied[12] = {40e3, 40e3, 40e3, 60e3,  60e3,  60e3,
                                         60e3, 60e3, 60e3, 140e3, 140e3, 140e3};
    const double expectedLoop[12] = {200e3, 200e3, 100e3, 30e3, 30e3, 30e3,
                                     15e3,  15e3,  15e3,  10e3, 10e3, 10e3};
    for (int index = 0; index < 12; ++index) {
        s().modulationIndex = index;
        EXPECT_DOUBLE_EQ(c.MinimumIFBandwidth(wiz.GetCodingFactor()), expectedIF[index]) << index;
        EXPECT_DOUBLE_EQ(c.OccupiedBandwidth(), expectedOccupied[index]) << index;
        EXPECT_DOUBLE_EQ(c.DefaultLoopBandwidth(), expectedLoop[index]) << index;
    }
    // An index past the table falls back to 1 kHz; the chip type then changes the answer.
    s().modulationIndex = 12;
    EXPECT_EQ(c.DefaultLoopBandwidth(), 1e3);
    s().chipTypeCode = CHIP_LXQ3687;
    EXPECT_EQ(c.DefaultLoopBandwidth(), 100e3);
}

// The PLL and VCO as the loop filter hands them over: fixed gains.
struct FixedPLL : IPLLDesign {
    // The detector gain is the pump current divided by 2π, in amperes per radian.
    double PhaseDetectorGain() override { return 1e-3 / (2 * std::numbers::pi); } // 1 mA pump
    void ApplyChipConfig(const ChipConfig&) override {}
    double DesignFrequency() const override { return 868e6; }
    double PDFrequency() const override { return 1e6; }
    double ChargePumpCurrent() const override { return 1e-3; }
    double LeakageCurrent() const override { return 0.0; }
    double PhaseNoiseFOM() const override { return -300.0; }
};
struct FixedVCO : IVCODesign {
    double SensitivityAt(double f) override {
        asked = f;
        return 20e6;
    }
    double asked = 0;
};

TEST_F(Context, LoopGainFactorOfTheGivenPLLAndVCO) {
    // Kpd Kvco / (N j f) with N = 868 MHz / 1 MHz, at the design frequency's sensitivity.
    FixedPLL pll;
    FixedVCO vco;
    c.GetChipConfig().pdFrequency = 1e6;
    for (double f : {1e3, 30e3, 1e6}) {
        const std::complex<double> g = c.LoopGainFactor(f, pll, vco);
        EXPECT_EQ(g.real(), 0.0);
        // At 30 kHz: 1.5915e-4 × 20e6 = 3183.1, divided by 868 × 30e3 = 2.604e7, gives about
        // 1.222e-4. The factor is negative imaginary because 1/j = -j.
        EXPECT_NEAR(g.imag(), -(1e-3 / (2 * std::numbers::pi)) * 20e6 / (868 * f), 1e-12 * std::abs(g.imag()))
            << f;
    }
    // The sensitivity is read at the 868 MHz design frequency, not at the offset f.
    EXPECT_EQ(vco.asked, 868e6);
    // No usable divider: no gain rather than a NaN.
    c.GetChipConfig().pdFrequency = 0;
    EXPECT_EQ(c.LoopGainFactor(30e3, pll, vco), std::complex<double>(0.0));
}

// The dialog edits a copy of the word: only a confirmed, changed word is
// answered, and the design keeps its own until the document stores it.
TEST_F(Context, OptionsDialog) {
    // Deferred calls are captured so the test can check that running the dialog queues nothing.
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    int word = -1;
    // The dialog answers 1, the same as the current options, so nothing changes. Next a changed
    // answer is given without confirmation, and only the third run, confirmed and changed, returns
    // true.
    f.dialogs.optionsAnswer = 1; // unchanged
    EXPECT_FALSE(c.RunOptionsDialog(word));
    f.dialogs.optionsConfirm = false;
    f.dialogs.optionsAnswer = 0;
    EXPECT_FALSE(c.RunOptionsDialog(word));
    f.dialogs.optionsConfirm = true;
    EXPECT_TRUE(c.RunOptionsDialog(word));
    EXPECT_EQ(word, 0);
    EXPECT_EQ(c.GetOptions(), 1);
    EXPECT_EQ(calls.WaitingCount(), 0u);
    EXPECT_EQ(f.dialogs.optionsRuns, 3);
}

TEST_F(Context, PreferencesRecordRoundTripsAndRefusesTruncation) {
    Archive out;
    c.SerializeOptions(out);
    const std::vector<BYTE> defaults = out.Bytes();
    EXPECT_EQ(defaults, (std::vector<BYTE>{1, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}));
    std::vector<BYTE> changed = defaults;
    changed[2] = 0; // options word 0
    // Every prefix, from empty to one byte short of the full record, must throw and leave the
    // options as they were.
    for (std::size_t n = 0; n < changed.size(); ++n) {
        Archive cut(std::vector<BYTE>(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_THROW(c.SerializeOptions(cut), ArchiveException);
        EXPECT_EQ(c.GetOptions(), 1) << n;
    }
    Archive in(changed);
    c.SerializeOptions(in);
    EXPECT_EQ(c.GetOptions(), 0);
    Archive again;
    // Storing again writes exactly the bytes that were read.
    c.SerializeOptions(again);
    EXPECT_EQ(again.Bytes(), changed);
}

TEST_F(Context, ApplyDesignWithoutPendingSettingsDoesNothing) {
    f.NewDesign(DesignSpec{});
    const DesignSettings* before = &s();
    const double pd = c.GetChipConfig().pdFrequency;
    // NewDesign leaves nothing pending, so this call changes neither the settings object nor the
    // plan.
    c.ApplyDesign(1);
    EXPECT_EQ(&s(), before);
    EXPECT_EQ(c.GetChipConfig().pdFrequency, pd);
    c.SetPendingSettings(s().Clone());
    // Pending settings are dropped without being applied.
    c.ApplyDesign(0);
    EXPECT_EQ(c.GetPendingSettings(), nullptr);
    EXPECT_EQ(&s(), before);
}

TEST_F(Context, ApplyDesignPlansTheNewSettings) {
    // Applying a design must cause exactly one view update.
    const int updates = f.views.Updates();
    f.NewDesign(DesignSpec{});
    const ChipConfig& cc = c.GetChipConfig();
    EXPECT_EQ(cc.planValid, 1) << cc.statusText;
    EXPECT_EQ(cc.referenceFrequency, 10e6); // the given crystal
    EXPECT_EQ(cc.pdFrequency, 1e6);         // nearest to the set-up frequency
    EXPECT_EQ(cc.chipName, "LXQ3683");
    EXPECT_EQ(c.GetChipName(), "LXQ3683");
    EXPECT_EQ(f.views.Updates(), updates + 1);
    EXPECT_NO_THROW(c.CheckPlan());
}

TEST_F(Context, FailedPlanIsOneCheck) {
    ChipConfig& cc = c.GetChipConfig();
    // A failed plan throws with its own status text as the message.
    cc.planValid = 0;
    cc.statusText = "Data Rate out of range for chip";
    try {
        c.CheckPlan();
        ADD_FAILURE() << "no error";
    } catch (const XRecalc& e) {
        EXPECT_EQ(e.text, "Data Rate out of range for chip");
    }
    cc.planValid = 1;
    cc.pdFrequency = 1e6;
    for (const double ref : {0.0, PLAN_NOT_FOUND, std::nan("")})
        EXPECT_THROW((cc.referenceFrequency = ref, c.CheckPlan()), XRecalc) << ref;
    cc.referenceFrequency = 10e6;
    EXPECT_NO_THROW(c.CheckPlan());
    cc.pdFrequency = 0;
    EXPECT_THROW(c.CheckPlan(), XRecalc);
}

// Every object of a new design is handed the wizard's template; a design
// whose properties are edited keeps its values.
TEST_F(Context, OnlyANewDesignTakesItsTemplatesValues) {
    // The two targets sit in different slots, so the test can check that every object is handed
    // the template.
    auto& first = f.Add<SeedTarget>(kSlotLoopFilter);
    auto& second = f.Add<SeedTarget>(kSlotTransmitter);
    // Each call builds fresh settings whose template model sets loopBW to 50k; ReadModel answers 1
    // on success.
    auto withTemplate = [](std::int32_t flags) {
        auto settings = SettingsFor(DesignSpec{});
        settings->flags |= flags;
        settings->templateObject = std::make_unique<LibraryObject>("demo");
        settings->templateObject->BindTemplate(ShippedTemplates().FindTemplate("WizardDefaults"));
        std::string errors;
        EXPECT_EQ(settings->templateObject->ReadModel(".model demo\nloopBW = 50k\n.endmodel\n", errors), 1)
            << errors;
        return settings;
    };
    f.NewDesign(withTemplate(0));
    EXPECT_EQ(first.values, std::vector<double>{50e3});
    EXPECT_EQ(second.values, std::vector<double>{50e3});
    // Settings flagged DS_EDITING are applied without handing the template out again, so first
    // still holds one value.
    c.SetPendingSettings(withTemplate(DS_EDITING));
    c.ApplyDesign(1);
    EXPECT_EQ(first.values.size(), 1u);
}

} // namespace
