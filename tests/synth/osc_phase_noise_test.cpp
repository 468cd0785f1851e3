/*
 * Tests the oscillator phase-noise element by selecting a model id, setting its parameters and
 * comparing PhaseNoiseAt with hand-computed closed forms. Tables are rebuilt into segments by
 * BuildSegments before they are queried. Carrier columns are reduced to one curve by
 * InterpolateAtFrequency. Validation messages are read back from the fixture's log. LoadModel, the
 * current record and a hand-written version 1 record are each checked to leave the element in the
 * expected model and segment state.
 */
#include "synth/osc_phase_noise.h"

#include "chipdata/vco_context.h"
#include "core/numbers/range.h"
#include "res/string_table.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>

namespace {

// Power ratio to decibels; Db(2) is about 3.01, the rise where two equal noise terms add.
double Db(double ratio) {
    return 10 * std::log10(ratio);
}

struct PhaseNoiseTest : ::testing::Test {
    DesignFixture f;
    // Each test gets a fresh DesignFixture with the element added to it, and reaches its members
    // through this reference.
    ELO_OscPhaseNoise& pn = f.Add<ELO_OscPhaseNoise>(kDesignSlotCount, false);

    void Select(int model) { pn.m_model.SelectId(model); }
    // Writes flat offset/level pairs into the table and then rebuilds the segments, so the segment
    // data that PhaseNoiseAt and ModelError read matches the new table.
    void Pairs(std::initializer_list<double> values) {
        pn.m_table.dimension(static_cast<int>(values.size()));
        int i = 0;
        for (double v : values)
            pn.m_table[i++] = v;
        // With no carriers each table row is two values: an offset and one level.
        pn.m_carriers.dimension(0);
        pn.BuildSegments();
    }
};

TEST_F(PhaseNoiseTest, FormulaModelsMatchTheirClosedForms) {
    Select(ELO_OscPhaseNoise::kFloorCorner);
    pn.m_floor.SetValue(-150, false);
    pn.m_corner.SetValue(100e3, false);
    pn.m_flickerCorner.SetValue(0, false);
    // At the corner the 1/f^2 term equals the floor, and with a zero flicker corner the result is
    // -150 + 3.01 = -146.99.
    EXPECT_NEAR(pn.PhaseNoiseAt(100e3), -150 + Db(2), 1e-9);
    EXPECT_NEAR(pn.PhaseNoiseAt(100e3), -146.99, 5e-3);

    Select(ELO_OscPhaseNoise::kLevelAtOffset);
    pn.m_level.SetValue(-108, false);
    pn.m_levelOffset.SetValue(100e3, false);
    EXPECT_NEAR(pn.PhaseNoiseAt(100e3), -108.0, 1e-9);
    // With a flicker corner the level at the offset still holds.
    pn.m_flickerCorner.SetValue(10e3, false);
    // Adding the flicker corner changes the curve's shape, but the model stays pinned to the given
    // level at its offset.
    EXPECT_NEAR(pn.PhaseNoiseAt(100e3), -108.0, 1e-9);

    Select(ELO_OscPhaseNoise::kResonator);
    pn.m_noiseFigure.SetValue(6, false);
    pn.m_resonatorPower.SetValue(0, false);
    pn.m_loadedQ.SetValue(15, false);
    pn.m_testFrequency.SetValue(900e6, false);
    // Half-bandwidth of the resonator: test frequency over twice the loaded Q, so 900 MHz / 30 =
    // 30 MHz.
    const double fc = 900e6 / 30;
    // The ratio is 30 MHz / 10 kHz = 3000, and Db(9e6 + 1) is about 69.54. Resonator power 0 drops
    // that term, so 6 - 177 + 69.54 + 3.01 is about -98.45.
    EXPECT_NEAR(pn.PhaseNoiseAt(10e3), 6 - 177 + Db((fc / 10e3) * (fc / 10e3) + 1) + Db(2), 1e-9);
    EXPECT_NEAR(pn.PhaseNoiseAt(10e3), -98.45, 5e-3);

    // The divider lowers every value; model 0 stays undefined.
    pn.m_dividerOffset = 20 * std::log10(4.0);
    EXPECT_NEAR(pn.PhaseNoiseAt(10e3), -98.45 - 12.04, 5e-3);
    Select(ELO_OscPhaseNoise::kNone);
    // The kNone model returns the -300 value for every offset.
    EXPECT_EQ(pn.PhaseNoiseAt(10e3), -300.0);
}

TEST_F(PhaseNoiseTest, TableSegmentsAndRollOffToTheFloor) {
    Select(ELO_OscPhaseNoise::kTable);
    pn.m_floor.SetValue(-160, false);
    // The 1/f^2 roll-off from the last point (fl, ll) down to the floor.
    auto rollOff = [](double f, double fl, double ll) {
        // m is chosen so the floor plus m/f^2 passes through the last point: at f = fl, m/f^2 + 1
        // = 10^((ll+160)/10).
        const double m = fl * fl * (std::pow(10.0, (ll + 160) / 10) - 1);
        return -160 + Db(m / (f * f) + 1);
    };

    Pairs({1e3, -80});
    // A single pair forms no segment and no breakpoints.
    EXPECT_EQ(pn.m_segmentCount, 0);
    EXPECT_EQ(pn.m_breakpoints.count, 0);
    // Without segments nothing is known of the last point: the floor alone.
    EXPECT_NEAR(pn.PhaseNoiseAt(1e4), -160, 1e-9);

    Pairs({1e3, -80, 1e5, -120});
    EXPECT_EQ(pn.m_segmentCount, 1);
    // One segment drops 40 dB over two decades, so 10 kHz, one decade in, lies at -100.
    EXPECT_NEAR(pn.PhaseNoiseAt(1e4), -100, 1e-9); // -20 dB/decade
    EXPECT_NEAR(pn.PhaseNoiseAt(1e5), -120, 1e-9);

    Pairs({1e3, -80, 1e4, -110, 1e5, -120});
    EXPECT_EQ(pn.m_segmentCount, 2);
    // These offsets are the log-midpoints of each decade, so they sit halfway down each segment:
    // -80 to -110 gives -95, and -110 to -120 gives -115.
    EXPECT_NEAR(pn.PhaseNoiseAt(1e3 * std::sqrt(10.0)), -95, 1e-9);
    EXPECT_NEAR(pn.PhaseNoiseAt(1e4 * std::sqrt(10.0)), -115, 1e-9);
    EXPECT_NEAR(pn.PhaseNoiseAt(1e6), rollOff(1e6, 1e5, -120), 1e-9);

    // The sweep gives the point values.
    NQLogarithmicRange range(1e2, 1e7, 10);
    Vector<double> out(range.GetCount());
    pn.PhaseNoiseSweep(range, out);
    for (int i = 0; i < out.count; ++i)
        EXPECT_NEAR(out[i], pn.PhaseNoiseAt(range.ValueAt(i)), 1e-9) << range.ValueAt(i);
}

TEST_F(PhaseNoiseTest, CarrierColumnsInterpolateAndEndColumnsHoldOutside) {
    Select(ELO_OscPhaseNoise::kTable);
    pn.m_floor.SetValue(-160, false);
    // Offsets with levels at 400 MHz and 900 MHz.
    const double rows[] = {1e3, -80, -70, 1e4, -100, -90, 1e5, -120, -110};
    pn.m_table.dimension(9);
    for (int i = 0; i < 9; ++i)
        pn.m_table[i] = rows[i];
    pn.m_carriers.dimension(2);
    pn.m_carriers[0] = 400e6;
    pn.m_carriers[1] = 900e6;
    pn.BuildSegments();
    ASSERT_EQ(pn.m_segmentCount, 2);
    struct Case {
        double carrier, at1e4;
    };
    for (const Case c :
         {Case{100e6, -100}, Case{400e6, -100}, Case{650e6, -95}, Case{900e6, -90}, Case{2e9, -90}}) {
        pn.InterpolateAtFrequency(c.carrier);
        EXPECT_NEAR(pn.PhaseNoiseAt(1e4), c.at1e4, 1e-9) << c.carrier;
    }
}

TEST_F(PhaseNoiseTest, ValidationReportsTheSevenChecks) {
    pn.SetOwner(&pn, 4, IDS_BAD_VCO_TUNING_LAW);
    pn.m_corner.SetValue(0, false);
    pn.m_flickerCorner.SetValue(-1, false);
    pn.m_levelOffset.SetValue(0, false);
    pn.m_loadedQ.SetValue(0, false);
    pn.m_noiseFigure.SetValue(0, false);
    pn.m_testFrequency.SetValue(0, false);
    // A single check id validates only that check and returns 0 when it fails. Passing -1 below
    // runs them all and writes each message to the fixture's log.
    EXPECT_EQ(pn.Validate(ELO_OscPhaseNoise::kCorner), 0);
    pn.m_flickerCorner.SetValue(2e7, false);
    pn.Validate(-1);
    const std::string log = f.log.Text();
    for (const char* text :
         {"Phase Noise: Corner Freq must be > 0", "Phase Noise: Flicker Corner Freq must be >= 0",
          "Phase Noise: Flicker Corner Freq must be <= 10MHz", "Phase Noise: Offset Freq must be > 0",
          "Phase Noise: Loaded Q must be > 0", "Phase Noise: Noise Figure must be > 0dB",
          "Phase Noise: Test Freq must be > 0"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    EXPECT_NE(log.find(LoadString(IDS_BAD_VCO_TUNING_LAW)), std::string::npos);
    // ModelError returns the corner message, not any of the other failing checks.
    EXPECT_EQ(pn.ModelError(), "Phase Noise: Corner Freq must be > 0");
}

TEST_F(PhaseNoiseTest, ValuesThatGiveNoCurveAreNamed) {
    pn.m_corner.SetValue(1e5, false);
    pn.m_flickerCorner.SetValue(1e4, false);
    Select(ELO_OscPhaseNoise::kLevelAtOffset);
    pn.m_floor.SetValue(-150, false);
    pn.m_levelOffset.SetValue(1e5, false);
    // Above the floor, but not once the flicker noise there is taken off.
    pn.m_level.SetValue(-150 + Db(1.05), false);
    EXPECT_FALSE(pn.ModelError().empty());
    pn.m_level.SetValue(-140, false);
    EXPECT_TRUE(pn.ModelError().empty());

    Select(ELO_OscPhaseNoise::kTable);
    // Two rows at the same offset make a segment of zero width, which ModelError reports.
    Pairs({1e4, -80, 1e4, -100});
    EXPECT_FALSE(pn.ModelError().empty());
    Pairs({1e3, -80, 1e4, -100});
    EXPECT_TRUE(pn.ModelError().empty());
}

TEST_F(PhaseNoiseTest, LoadModelTakesTheChipsValuesAndKind) {
    VCOPhaseNoiseModel model;
    model.kind = VCOPhaseNoiseModel::FloorAndCorner;
    model.floor = ChipParam(-155, 0);
    model.corner = ChipParam(50e3, 0);
    model.flickerCorner = ChipParam(0, 0);
    // The FloorAndCorner kind with an empty table selects kFloorCorner, so the corner lies 3.01 dB
    // above the floor.
    pn.LoadModel(model);
    EXPECT_EQ(pn.Model(), ELO_OscPhaseNoise::kFloorCorner);
    EXPECT_NEAR(pn.PhaseNoiseAt(50e3), -155 + Db(2), 1e-9);
    model.table.dimension(4);
    model.table[0] = 1e3;
    model.table[1] = -80;
    model.table[2] = 1e5;
    model.table[3] = -120;
    // A non-empty table selects kTable even though the kind is unchanged, and its two pairs build
    // one segment.
    pn.LoadModel(model);
    EXPECT_EQ(pn.Model(), ELO_OscPhaseNoise::kTable);
    EXPECT_EQ(pn.m_segmentCount, 1);
}

TEST_F(PhaseNoiseTest, RecordRoundTripsAndOlderRecordsLoad) {
    Select(ELO_OscPhaseNoise::kTable);
    Pairs({1e3, -80, 1e4, -110, 1e5, -120});
    pn.m_dividerOffset = 6.02;
    // Round-trips the current record through a fresh element built on the fixture's context.
    ExpectRecordRoundTrips(pn, [&] { return std::make_unique<ELO_OscPhaseNoise>(*f.context); });

    // Version 1: no divider offset and no carriers.
    Archive out;
    // Writes the version 1 layout by hand: the version word, the model id, these nine values in
    // this order, then the table.
    out << WORD{1};
    pn.m_model.Serialize(out);
    for (ELDouble* p : {&pn.m_testFrequency, &pn.m_noiseFigure, &pn.m_corner, &pn.m_flickerCorner,
                        &pn.m_floor, &pn.m_level, &pn.m_levelOffset, &pn.m_resonatorPower, &pn.m_loadedQ})
        p->Serialize(out);
    pn.m_table.Serialize(out);
    ELO_OscPhaseNoise old(*f.context);
    old.AttachTemplate();
    old.Refresh(0);
    Archive in(out.Bytes(), "v1");
    old.Serialize(in);
    // AtEnd shows that reading the version 1 record consumed exactly the fields written.
    EXPECT_TRUE(in.AtEnd());
    // The divider offset is absent from version 1 and reads as 0.
    EXPECT_EQ(old.m_dividerOffset, 0.0);
    EXPECT_EQ(old.Model(), ELO_OscPhaseNoise::kTable);
    // Segments are rebuilt from the loaded table, so the old record answers queries at once.
    EXPECT_EQ(old.m_segmentCount, 2);
    EXPECT_NEAR(old.PhaseNoiseAt(1e4), -110, 1e-9);
}

} // namespace
