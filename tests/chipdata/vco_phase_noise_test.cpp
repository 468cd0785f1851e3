/*
 * Checks VCOPhaseNoiseModel::PhaseNoiseAt for each model kind against hand-computed levels. It
 * also checks that a level-at-offset model whose level is not above its floor is reported by
 * DataError and refused with XRecalc. The Model helper zeroes the flicker corner so that only the
 * terms of the kind under test shape the result. Where no noise is defined, the model returns
 * -300.
 */
#include "chip_fixtures.h"
#include "chipdata/vco_context.h"
#include "core/exceptions.h"
#include "res/string_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

VCOPhaseNoiseModel Model(int kind) {
    VCOPhaseNoiseModel pn;
    pn.kind = kind;
    pn.flickerCorner.value = 0;
    return pn;
}

TEST(VCOPhaseNoiseModel, LeesonAgreesWithTheTextbookFormula) {
    VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::Leeson);
    pn.noiseFigure.value = 3;
    pn.resonatorPower.value = 0;
    pn.loadedQ.value = 20;
    pn.carrierFrequency.value = 100e6;
    const double fm = 10e3;
    const double l = pn.PhaseNoiseAt(fm);
    EXPECT_NEAR(l, -126.04, 0.005);
    // Here f0 / (2 QL fm) = 100e6 / (2 · 20 · 10e3) = 250, and 10 log10(1 + 250²) ≈ 47.96 dB.
    // Added to -174, that gives the -126.04 checked above.
    EXPECT_NEAR(l, -174.0 + 10 * std::log10(1 + 250.0 * 250.0), 1e-9);

    // Leeson: L(fm) = 10 log10(F k T / (2 Ps) (1 + (f0 / (2 QL fm))^2)), with kT
    // at 290 K. The model rounds kT / 2 to -177 dBm/Hz and a 3 dB noise figure
    // to a factor 2, which moves the result by a few hundredths of a dB.
    const double kT = 1.380649e-23 * 290.0 * 1e3; // mW/Hz
    const double F = std::pow(10.0, 0.3);
    const double Ps = 1.0; // mW
    const double f0 = 100e6, QL = 20;
    const double leeson = 10 * std::log10(F * kT / (2 * Ps) * (1 + std::pow(f0 / (2 * QL * fm), 2)));
    EXPECT_NEAR(l, leeson, 0.05);

    // Far from the carrier the resonator no longer shapes the noise: the floor.
    EXPECT_NEAR(pn.PhaseNoiseAt(1e12), -174.0, 1e-6);
}

TEST(VCOPhaseNoiseModel, FloorAndCorner) {
    VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::FloorAndCorner);
    pn.floor.value = -150;
    pn.corner.value = 100e3;
    // At fm equal to the corner, the corner term doubles the noise: the floor plus 10 log10 2 ≈
    // 3.01 dB.
    EXPECT_NEAR(pn.PhaseNoiseAt(100e3), -150 + 10 * std::log10(2.0), 1e-9);
    // The flicker corner adds 10 log10(1 + ff / fm); the adjustment comes off.
    pn.flickerCorner.value = 100e3;
    pn.adjustment = 2;
    // With ff equal to fm, the flicker term adds another 10 log10 2.
    EXPECT_NEAR(pn.PhaseNoiseAt(100e3), -150 + 2 * 10 * std::log10(2.0) - 2, 1e-9);
}

TEST(VCOPhaseNoiseModel, LevelAtOffsetPassesThroughItsLevel) {
    for (double flicker : {0.0, 1e3, 50e3}) {
        VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::LevelAtOffset);
        pn.floor.value = -160;
        pn.level.value = -100;
        pn.levelOffset.value = 10e3;
        pn.flickerCorner.value = flicker;
        EXPECT_TRUE(pn.DataError().empty());
        // At fm equal to the level offset, the result is exactly the given level, whatever the
        // flicker corner.
        EXPECT_NEAR(pn.PhaseNoiseAt(10e3), -100.0, 1e-9) << flicker;
    }
}

TEST(VCOPhaseNoiseModel, LevelOnOrBelowTheFloorIsRefused) {
    struct Case {
        double level, flicker;
    } cases[] = {{-160, 0}, {-170, 0}, {-159.9, 10e3}};
    for (const auto& k : cases) {
        VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::LevelAtOffset);
        pn.floor.value = -160;
        pn.level.value = k.level;
        pn.levelOffset.value = 10e3;
        pn.flickerCorner.value = k.flicker;
        EXPECT_NE(pn.DataError(), "") << k.level;
        try {
            // The refusal comes at any offset, not only at the level offset. It carries
            // IDS_BAD_VCO_TUNING_LAW, and its text names the level field.
            pn.PhaseNoiseAt(1e3);
            ADD_FAILURE() << "level " << k.level << " was not refused";
        } catch (const XRecalc& e) {
            EXPECT_EQ(e.messageId, IDS_BAD_VCO_TUNING_LAW);
            EXPECT_NE(e.text.find("PN Level"), std::string::npos) << e.text;
        }
    }
    // Other kinds do not use the level.
    VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::FloorAndCorner);
    pn.level.value = -200;
    EXPECT_TRUE(pn.DataError().empty());
}

TEST(VCOPhaseNoiseModel, NoneAndUnknownKindsGiveNoNoise) {
    for (int kind : {0, 5, -1}) {
        VCOPhaseNoiseModel pn = Model(kind);
        pn.adjustment = 3;
        for (double fm : {1.0, 1e4, 1e9})
            EXPECT_EQ(pn.PhaseNoiseAt(fm), -300.0) << kind;
    }
}

TEST(VCOPhaseNoiseModel, TableOfPairsIsLinearInOffsetWithoutAdjustment) {
    VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::Table);
    SetList(pn.table, {1e3, -80, 1e4, -100, 1e5, -120});
    pn.adjustment = 5;
    // Between pairs the level is linear in the offset: 5.5e3 lies halfway between 1e3 and 1e4, so
    // it gets -90. The adjustment of 5 is not applied, and offsets outside the table give -300.
    EXPECT_DOUBLE_EQ(pn.PhaseNoiseAt(5.5e3), -90.0);
    EXPECT_DOUBLE_EQ(pn.PhaseNoiseAt(1e5), -120.0);
    EXPECT_EQ(pn.PhaseNoiseAt(500), -300.0);
    EXPECT_EQ(pn.PhaseNoiseAt(2e5), -300.0);
}

TEST(VCOPhaseNoiseModel, TableWithColumnsReadsTheMiddleColumn) {
    VCOPhaseNoiseModel pn = Model(VCOPhaseNoiseModel::Table);
    SetList(pn.columnKeys, {315e6, 433e6, 868e6});
    // With column keys, each row is an offset followed by one level per column. With three columns
    // the middle column, index 1, is read, giving -80 and -100, so 5.5e3 gets -90.
    SetList(pn.table, {1e3, -70, -80, -90, 1e4, -95, -100, -105});
    EXPECT_DOUBLE_EQ(pn.PhaseNoiseAt(5.5e3), -90.0);
    // Two columns: (2 - 1) / 2 = column 0.
    SetList(pn.columnKeys, {315e6, 868e6});
    SetList(pn.table, {1e3, -70, -80, 1e4, -90, -100});
    EXPECT_DOUBLE_EQ(pn.PhaseNoiseAt(5.5e3), -80.0);
    EXPECT_EQ(pn.PhaseNoiseAt(1e6), -300.0);
}

} // namespace
