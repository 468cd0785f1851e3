/*
 * Tests ELO_VCO in a DesignFixture. The tuning-law checks are covered, along with the voltage,
 * frequency and sensitivity mapping for straight-line and table laws and the start and step of a
 * transient. It also covers band listing, chip-data application, divider phase noise, on-demand
 * results, inductor fitting, programming keys and the record round trip. Each TEST_F gets a fresh
 * fixture with one VCO in kSlotVCO. Most tests set the VCO's members directly and then call the
 * method under test, so those members must be set before calls such as CheckTuningLaw or
 * ComputeResult read them. Error turns a thrown XRecalc into a value the test can compare.
 */
#include "synth/vco.h"

#include "chipdata/simple_ini_file.h"
#include "core/exceptions.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "res/string_table.h"
#include "synth/channel_frequency.h"
#include "synth/integration_context.h"
#include "synth/pll.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>
#include <numbers>

namespace {

// Runs the callable and returns the XRecalc it throws. If nothing throws, it returns an XRecalc
// with id 0 and text "no error", so a missing throw fails as a wrong id or text instead of
// escaping the test. Exceptions of other types still propagate.
XRecalc Error(const std::function<void()>& run) {
    try {
        run();
    } catch (const XRecalc& e) {
        return e;
    }
    return XRecalc(0, "no error");
}

struct VcoTest : ::testing::Test {
    DesignFixture f;
    // Members are built in declaration order, so f exists before this reference is bound to the
    // VCO that f adds.
    ELO_VCO& vco = f.Add<ELO_VCO>(kSlotVCO, false);
};

TEST_F(VcoTest, ConstantSensitivityLawSpansFiveVolts) {
    // Run on the VCO's defaults, this check yields the points 0 V at 850 MHz and 5 V at 900 MHz.
    // The slope is (900 - 850) / 5 = 10 MHz/V, so 875 MHz maps back to (875 - 850) / 10 = 2.5 V.
    vco.CheckTuningLaw();
    EXPECT_EQ(vco.m_v1, 0.0);
    EXPECT_EQ(vco.m_f1, 850e6);
    EXPECT_EQ(vco.m_v2, 5.0);
    EXPECT_EQ(vco.m_f2, 900e6);
    EXPECT_EQ(vco.FrequencyAt(0), 850e6);
    EXPECT_EQ(vco.FrequencyAt(5), 900e6);
    EXPECT_EQ(vco.SensitivityAt(870e6), 10e6);
    double v = 0;
    ASSERT_TRUE(vco.VoltageAt(875e6, &v));
    EXPECT_NEAR(v, 2.5, 1e-12);
    // Far below the law the frequency stops at 0, for every straight-line kind.
    for (int kind : {VCO_LAW_CONSTANT_KV, VCO_LAW_END_POINTS, VCO_LAW_KV_OVER_RANGE}) {
        // At -1000 V the line would give 850e6 - 1000 * 10e6, which is below zero, so each
        // straight-line kind must clamp it to 0.
        vco.m_kind = kind;
        EXPECT_EQ(vco.FrequencyAt(-1000), 0.0) << kind;
    }
}

TEST_F(VcoTest, TwoPointLawChecksItsPoints) {
    vco.m_kind = VCO_LAW_END_POINTS;
    vco.m_v1 = vco.m_v2 = 1;
    vco.m_f1 = 800e6;
    vco.m_f2 = 900e6;
    // V1 equals V2 here, so the voltage rule is reported.
    XRecalc e = Error([&] { vco.CheckTuningLaw(); });
    EXPECT_EQ(e.messageId, IDS_BAD_VCO_TUNING_LAW);
    EXPECT_EQ(e.text, "V1 must be less than V2");
    // V1 still equals V2, yet the text expected is the frequency rule, so with both faults present
    // the F1/F2 message is the one thrown.
    vco.m_f2 = 800e6;
    e = Error([&] { vco.CheckTuningLaw(); });
    EXPECT_EQ(e.text, "F2 cannot equal F1");

    // With valid points the slope is (900 - 800) / (3 - 1) = 50 MHz/V, which becomes m_kv and is
    // the sensitivity at any frequency.
    vco.m_v1 = 1;
    vco.m_v2 = 3;
    vco.m_f2 = 900e6;
    vco.CheckTuningLaw();
    EXPECT_EQ(vco.m_kv, 50e6);
    EXPECT_EQ(vco.SensitivityAt(850e6), 50e6);
    EXPECT_EQ(vco.FrequencyAt(1), 800e6);
    EXPECT_EQ(vco.FrequencyAt(3), 900e6);

    vco.m_kind = VCO_LAW_KV_OVER_RANGE;
    // The KV_OVER_RANGE kind applies the same V1 < V2 rule: here V1 is 1 V and V2 is 0.5 V.
    vco.m_v2 = 0.5;
    EXPECT_EQ(Error([&] { vco.CheckTuningLaw(); }).text, "V1 must be less than V2");
}

TEST_F(VcoTest, TableLawAndTheTransientStart) {
    vco.m_kind = VCO_LAW_TABLE;
    // The table takes flattened (voltage, frequency) pairs. At 1 V, halfway between 0 V and 2 V,
    // the frequency is 820 MHz. 870 MHz lies in the 2 V to 4 V segment, whose slope is (900 - 840)
    // / 2 = 30 MHz/V.
    vco.m_pTable = std::make_unique<NQInterpolatingTable>(&vco);
    Vector<double> pairs(6);
    const double p[] = {0, 800e6, 2, 840e6, 4, 900e6};
    for (int i = 0; i < 6; ++i)
        pairs[i] = p[i];
    vco.m_pTable->SetPoints(pairs);
    EXPECT_NEAR(vco.FrequencyAt(1), 820e6, 1e-3);
    EXPECT_NEAR(vco.SensitivityAt(870e6), 30e6, 1e-3);

    double state[3] = {};
    // These indices select the slots of the state array that StartTransient and StepTransient use
    // for phase, voltage and frequency.
    vco.m_phaseState = 0;
    vco.m_voltageState = 1;
    vco.m_frequencyState = 2;
    // The returned voltage is 2 + (870 - 840) / 30 = 3 V, and the start frequency is stored in the
    // frequency slot. 1 GHz is past the table's last point at 900 MHz, so it is refused.
    EXPECT_NEAR(vco.StartTransient(state, 870e6), 3.0, 1e-9);
    EXPECT_EQ(state[2], 870e6);
    const XRecalc e = Error([&] { vco.StartTransient(state, 1e9); });
    EXPECT_EQ(e.messageId, IDS_TRANSIENT_FAILURE);
    EXPECT_EQ(e.text, "start frequency out of range");

    // One step: the frequency follows the tuning voltage at the step's end,
    // the phase advances by 2 pi dt f at the step's mean tuning voltage, and
    // the tuning voltage stays in the record.
    IntegrationContext record;
    // outputVoltage 2 V gives 840 MHz at the step's end. The mean of 1 V gives 820 MHz, so the
    // phase grows by 2π · 1e-9 · 820e6 ≈ 5.15 rad.
    record.dt = 1e-9;
    record.outputVoltage = 2.0;
    record.meanOutputVoltage = 1.0;
    double next[3] = {};
    ASSERT_EQ(vco.StepTransient(record, next, state), 1);
    EXPECT_NEAR(next[0], 2 * std::numbers::pi * 1e-9 * 820e6, 1e-9);
    EXPECT_NEAR(next[2], 840e6, 1e-3);
    EXPECT_EQ(record.outputVoltage, 2.0);
    EXPECT_EQ(record.vcoPhase, next[0]);
    // A blocked step returns 0 instead of 1.
    record.stepBlocked = true;
    EXPECT_EQ(vco.StepTransient(record, next, state), 0);
}

TEST_F(VcoTest, AtMostTwentyBandsAreListed) {
    // All 25 bands cover the 868-870 MHz channels, but only 20 are offered, kept in their original
    // order, so B0 comes first.
    f.context->GetSettings().firstChannelCentre = 868e6;
    f.context->GetSettings().lastChannelCentre = 870e6;
    vco.m_data.bands.dimension(25);
    for (int i = 0; i < 25; ++i) {
        vco.m_data.bands[i].name = "B" + std::to_string(i);
        vco.m_data.bands[i].lowerLimit = 800e6 - i * 1e6;
        vco.m_data.bands[i].upperLimit = 900e6 + i * 1e6;
    }
    vco.m_multiband = 1;
    vco.FillBandChoices(1, 1, 1.0);
    EXPECT_EQ(vco.m_tuningBand.GetOptionArray().size(), 20u);
    EXPECT_EQ(vco.m_tuningBand.GetOptionArray().front(), "B0");
}

TEST_F(VcoTest, ChipWithoutVcoDataIsAnError) {
    // The settings are built from a default spec, then their VCO data is dropped before
    // ApplyDesign(1) takes them in, so ApplyChipData has no VCO data to read.
    auto settings = SettingsFor(DesignSpec{});
    settings->chipData->vco.reset();
    f.context->SetPendingSettings(std::move(settings));
    f.context->ApplyDesign(1);
    const XRecalc e = Error([&] { vco.ApplyChipData(); });
    EXPECT_EQ(e.messageId, IDS_BAD_VCO_TUNING_LAW);
    EXPECT_NE(e.text.find("VCO data"), std::string::npos);
}

TEST_F(VcoTest, DividerLowersThePhaseNoiseBy20LogN) {
    // Each divider gets its own fixture, so the two runs share no state.
    auto phaseNoiseWith = [](int divider) {
        DesignFixture g;
        auto& v = g.Add<ELO_VCO>(kSlotVCO, false);
        auto settings = SettingsFor(DesignSpec{});
        settings->vcoDivider = divider;
        g.context->SetPendingSettings(std::move(settings));
        g.context->ApplyDesign(1);
        v.ApplyChipData();
        return v.GetPhaseNoise().PhaseNoiseAt(100e3);
    };
    const double one = phaseNoiseWith(1);
    // This guards against both runs returning the -300 dB value that appears when phase noise is
    // switched off, which would make the difference 0.
    ASSERT_GT(one, -300);
    // Dividing by 4 must lower the phase noise by 20 log10 4, about 12.04 dB.
    EXPECT_NEAR(one - phaseNoiseWith(4), 20 * std::log10(4.0), 1e-9);
}

TEST_F(VcoTest, ResultsOnDemandFollowTheLawAndThePhaseNoise) {
    vco.CheckTuningLaw();
    // The requested result is filled by ComputeResult. It holds 60 voltages up to 30 V, and every
    // value stays on the 850 MHz + 10 MHz/V line even past the 5 V end point.
    auto* law = dynamic_cast<NQRealResult*>(vco.GetAliasedResult(ELO_VCO::kTuningLawResult, nullptr));
    ASSERT_NE(law, nullptr);
    ASSERT_EQ(vco.ComputeResult(law, 1), 1);
    ASSERT_EQ(law->m_range->GetCount(), 60);
    EXPECT_EQ(law->m_range->GetStop(), 30.0);
    for (int i = 0; i < law->m_values.count; ++i)
        EXPECT_NEAR(law->m_values[i], 850e6 + 10e6 * law->m_range->ValueAt(i), 1e-3);
    EXPECT_EQ(law->m_yUnit, "Hz");

    // The phase noise is titled with the channel it is analysed at.
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency, false);
    ELO_OscPhaseNoise& pn = vco.GetPhaseNoise();
    // Floor-and-corner model with a -150 dB floor, a 100 kHz corner and no flicker corner.
    pn.m_model.SelectId(ELO_OscPhaseNoise::kFloorCorner);
    pn.m_floor.SetValue(-150, false);
    pn.m_corner.SetValue(100e3, false);
    pn.m_flickerCorner.SetValue(0, false);
    auto* noise = dynamic_cast<NQRealResult*>(vco.GetAliasedResult(ELO_VCO::kPhaseNoiseResult, nullptr));
    ASSERT_NE(noise, nullptr);
    ASSERT_EQ(vco.ComputeResult(noise, 1), 1);
    EXPECT_EQ(noise->m_label, "ELO_VCO Phase Noise at " + channel.GetFrequencyText());
    // Five decades at 10 points each, plus the end point, gives 51 points.
    ASSERT_EQ(noise->m_values.count, 51); // 100 Hz to 10 MHz, 10 a decade
    for (int i = 0; i < noise->m_values.count; ++i)
        EXPECT_NEAR(noise->m_values[i], pn.PhaseNoiseAt(noise->m_range->ValueAt(i)), 1e-9);
    // With this option set, every point is -300; index 10 is checked as a sample.
    vco.m_optionFlags = ELO_VCO::kOptionNoPhaseNoise;
    vco.ComputeResult(noise, 1);
    EXPECT_EQ(noise->m_values[10], -300.0);
}

TEST_F(VcoTest, NoInductanceCoveringTheChannelsKeepsThePreviousTuning) {
    // f = f0 sqrt((L0 + Lint) / (Lint + Lext)) reaches at most sqrt 2 x 900 MHz.
    vco.m_data.tuningLaw = VCO_LAW_CONSTANT_KV;
    // The largest reach uses Lext = 0: 900 MHz · sqrt((1 nH + 1 nH) / 1 nH) ≈ 1.27 GHz. That is
    // still below the 2.0 GHz first channel, so no inductance fits.
    vco.m_data.F1 = ChipParam(800e6, 0);
    vco.m_data.F2 = ChipParam(900e6, 0);
    vco.m_data.inductorMode = 1;
    vco.m_data.internalInductance = 1e-9;
    vco.m_data.nominalExtInductance = ChipParam(1e-9, 0);
    vco.m_data.minExtInductance = 0;
    vco.m_data.maxExtInductance = 1e-6;
    vco.m_inductorMode = 1;
    vco.m_kv = 123;
    f.context->GetSettings().firstChannelCentre = 2.0e9;
    f.context->GetSettings().lastChannelCentre = 2.1e9;
    // The value is captured so the test can show that a failed fit leaves Lext as it was.
    const double lext = vco.m_lext.Value();
    // With argument 0 the failure is a false return. With 1 it is a thrown bad-tuning-law error.
    // In both cases m_kv and m_lext are left unchanged.
    EXPECT_FALSE(vco.FitInductor(0));
    const XRecalc e = Error([&] { vco.FitInductor(1); });
    EXPECT_EQ(e.messageId, IDS_BAD_VCO_TUNING_LAW);
    EXPECT_FALSE(e.text.empty());
    EXPECT_EQ(vco.m_kv, 123);
    EXPECT_EQ(vco.m_lext.Value(), lext);
}

// For each shipped chip a PLL and a VCO are designed from the chip's name. The log must hold no
// error 209, the sensitivity at the PLL's design frequency must be positive and the phase noise at
// 100 kHz must be finite. LXQ3687 is the one chip expected to log the no-external-inductance
// error.
TEST(VcoDesign, EveryShippedChipGivesATuningLawAndPhaseNoise) {
    for (const auto& [name, chip] : ShippedChips()) {
        SCOPED_TRACE(name);
        DesignFixture f;
        auto& pll = f.Add<ELO_PLL>(kSlotPLL);
        auto& vco = f.Add<ELO_VCO>(kSlotVCO);
        f.NewDesign(DesignSpec{name});
        if (name == "LXQ3687") {
            // Its VCO reaches 960 MHz only without an external inductor, and
            // the smallest one it takes (1 nH) brings it below 750 MHz: the
            // 868 MHz channels are out of reach, and the tuning says so.
            EXPECT_NE(f.log.Text().find("Error 209: Bad Data in VCO Tuning Law: No external inductance"),
                      std::string::npos)
                << f.log.Text();
            continue;
        }
        EXPECT_EQ(f.log.Text().find("Error 209"), std::string::npos) << f.log.Text();
        EXPECT_GT(vco.SensitivityAt(pll.DesignFrequency()), 0);
        const double pn = vco.GetPhaseNoise().PhaseNoiseAt(100e3);
        EXPECT_TRUE(std::isfinite(pn)) << pn;
    }
}

TEST_F(VcoTest, ProgrammingKeysFollowBandsAndDivider) {
    vco.m_multiband = 1;
    // With three named bands and index 2 selected, the key holds the index, "2", not the name
    // "High".
    vco.m_tuningBand.ModifyFlags(ELM_LIST | ELM_OPTIONS, ELM_ARRAY);
    vco.m_tuningBand.SetOptionArray({"Low", "Mid", "High"});
    vco.m_tuningBand.SelectIndex(2, false);
    vco.m_dividerOption = 1;
    // A divider of 4.7 is written as "4", dropping the fraction.
    vco.m_dividerN.SetValue(4.7, false);
    SimpleIniFile ini;
    vco.WriteProgrammingKeys(ini);
    ASSERT_NE(ini.FindValue("VCO", "VCOBand"), nullptr);
    EXPECT_EQ(*ini.FindValue("VCO", "VCOBand"), "2");
    ASSERT_NE(ini.FindValue("VCO", "VCODivider"), nullptr);
    EXPECT_EQ(*ini.FindValue("VCO", "VCODivider"), "4");
    // "Lext" belongs to the LXQ3687 only.
    EXPECT_EQ(ini.FindValue("VCO", "Lext"), nullptr);
    // After writing, no section is left open in the file.
    EXPECT_FALSE(ini.HasCurrentSection());
}

TEST_F(VcoTest, RecordRoundTrips) {
    // A table law is used so that the table's points are part of the record compared after reading
    // back into a fresh VCO on the same context.
    vco.m_kind = VCO_LAW_TABLE;
    vco.m_pTable = std::make_unique<NQInterpolatingTable>(&vco);
    Vector<double> pairs(4);
    pairs[0] = 0;
    pairs[1] = 800e6;
    pairs[2] = 4;
    pairs[3] = 900e6;
    vco.m_pTable->SetPoints(pairs);
    ExpectRecordRoundTrips(vco, [&] { return std::make_unique<ELO_VCO>(*f.context); });
}

} // namespace
