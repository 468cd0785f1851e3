/*
 * Tests of ChipConfig: its defaults, the limits SetChip copies from a chip and its model, the band
 * and modulation choice, deviation rounding for linear and GFSK steps, PD frequency stepping
 * through the R divider, the clock divides derived from the reference, and the stored record with
 * its backup and restore. FillStored, StepOf1kHz and FskAt10MHz build the starting configurations,
 * while SetUpFor, ShippedChip and the record helpers come from the included test headers. Each
 * test builds its own ChipConfig, so no state passes between tests.
 */
#include "chipdata/chip_config.h"
#include "record_helpers.h"
#include "shipped_chips.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives each field of the stored record a value unlike the default: 3 doubles, 9 ints, three
// strings of 6, 14 and 7 characters, and a planning mode other than PLAN_FROM_DATA_RATE.
void FillStored(ChipConfig& c) {
    c.referenceFrequency = 26e6;
    c.dataRate = 38400;
    c.pdFrequency = 13e6;
    c.rDivider = 2;
    c.referenceDoubler = 1;
    c.dividerFactor = 17;
    c.indexCounter = 64;
    c.bbosClockDivide = 16;
    c.demodClockDivide = 3;
    c.cdrClockDivide = 21;
    c.sequencerClockDivide = 260;
    c.planValid = 1;
    c.statusText = "status";
    c.settingsText = "line 1\nline 2\n";
    c.adviceText = "advice\n";
    c.planningMode = PLAN_FROM_REFERENCE;
}

// The constructor leaves modulationIndex at 0, but ResetDerived sets it to -1, so both values are
// pinned here; vcoDivider starts at 1, not 0.
TEST(ChipConfig, NewObjectHasNoPlanAndNoChip) {
    ChipConfig c;
    EXPECT_EQ(c.referenceFrequency, 0.0);
    EXPECT_EQ(c.rDivider, 0);
    EXPECT_EQ(c.planValid, 0);
    EXPECT_EQ(c.planningMode, PLAN_FROM_DATA_RATE);
    EXPECT_EQ(c.modulationIndex, 0);
    EXPECT_EQ(c.vcoDivider, 1);
    EXPECT_EQ(c.chipData, nullptr);
    c.ResetDerived();
    EXPECT_EQ(c.modulationIndex, -1);
}

// One row per shipped model with the values SetChip must give; the fields follow the aggregate
// order of the rows below.
struct ModelLimitCase {
    const char* model;
    int linear, gfsk, maxWord, maxExponent, maxFactor, maxDemod, maxCdr;
    double askLimit, fskLimit, tolerance;
};

TEST(ChipConfig, SetChipTakesTheChipsLimitsAndThoseOfItsModel) {
    const ModelLimitCase cases[] = {
        {"LXQ3643", 4096, 4096, 127, 7, 127, 0, 0, 0, 0, 0},
        {"LXQ3647", 4096, 4096, 127, 7, 127, 0, 0, 0, 0, 0},
        {"LXQ3649", 16384, 4096, 511, 7, 127, 0, 0, 0, 0, 0},
        {"LXQ3592", 16384, 4096, 511, 7, 127, 0, 0, 0, 0, 0},
        {"LXQ3683", 16384, 4096, 511, 7, 127, 4, 255, 6e6, 12e6, 0.02},
        {"LXQ3683-1", 16384, 4096, 511, 7, 127, 4, 255, 6e6, 12e6, 0.02},
        {"LXQ3687", 65536, 65536, 511, 0, 0, 15, 255, 0, 15e6, 0.02},
        {"LXQ3686", 16384, 0, 511, 0, 0, 4, 255, 0, 12e6, 0.02},
    };
    // A fresh ChipConfig for each model keeps one row's limits from hiding behind another's, and
    // SCOPED_TRACE names the failing model.
    for (const ModelLimitCase& k : cases) {
        SCOPED_TRACE(k.model);
        const ChipData& chip = ShippedChip(k.model);
        ChipConfig c;
        EXPECT_EQ(c.SetChip(&chip, ChipTypeCodeOf(k.model)), 1);
        EXPECT_EQ(c.chipName, k.model);
        EXPECT_EQ(c.chipData, &chip);
        EXPECT_EQ(c.linearDeviationDivisor, k.linear);
        EXPECT_EQ(c.gfskDeviationDivisor, k.gfsk);
        EXPECT_EQ(c.maxDeviationWord, k.maxWord);
        EXPECT_EQ(c.maxGfskExponent, k.maxExponent);
        EXPECT_EQ(c.maxDividerFactor, k.maxFactor);
        EXPECT_EQ(c.maxDemodClockDivide, k.maxDemod);
        EXPECT_EQ(c.maxCdrClockDivide, k.maxCdr);
        EXPECT_EQ(c.askDemodClockLimit, k.askLimit);
        EXPECT_EQ(c.fskDemodClockLimit, k.fskLimit);
        EXPECT_EQ(c.cdrClockTolerance, k.tolerance);
        // The remaining limits are checked against the chip data itself rather than fixed numbers.
        EXPECT_EQ(c.IsTransceiver(), chip.transceiver == 1);
        EXPECT_EQ(c.HasReferenceDoubler(), (chip.chipFlags & CHIP_REFERENCE_DOUBLER) != 0);
        EXPECT_EQ(c.maxR, static_cast<int>(chip.MaxRCounter()));
        EXPECT_EQ(c.maxN, static_cast<int>(chip.MaxNCounter()));
        EXPECT_EQ(c.minN, static_cast<int>(chip.minNB.Min()));
        EXPECT_EQ(c.maxPDFrequency, chip.maxPDFrequency.value);
        EXPECT_EQ(c.maxReferenceFrequency, chip.maxRefFrequency.value);
    }
    // The largest fractional N of the LXQ3683: 1023 + 16383 / 16384.
    ChipConfig c;
    c.SetChip(&ShippedChip("LXQ3683"), CHIP_LXQ3683);
    EXPECT_DOUBLE_EQ(c.MaxTotalN(), 1023.0 + 16383.0 / 16384.0);
    // Without a modulus there is no fractional part, and no division by zero.
    c.nModulus = 0;
    EXPECT_EQ(c.MaxTotalN(), 1023.0);
}

// A made-up chip with five modulation rows whose clock limits are 1 to 5 MHz. As an LXQ3683, ASK,
// FSK and 4RCFSK take the model's own 6 and 12 MHz limits, while 3GFSK and 4GFSK keep the row's
// value.
TEST(ChipConfig, DemodulatorClockLimitFollowsTheModulationKind) {
    ChipData chip;
    const struct {
        int index;
        double rowLimit;
    } rows[] = {{MOD_ASK, 1e6}, {MOD_FSK, 2e6}, {MOD_3GFSK, 3e6}, {MOD_4GFSK, 4e6}, {MOD_4RCFSK, 5e6}};
    chip.modTypes.dimension(5);
    for (int i = 0; i < 5; ++i) {
        chip.modTypes[i].modulationIndex = rows[i].index;
        chip.modTypes[i].demodClockLimit = rows[i].rowLimit;
        chip.modTypes[i].minDataRate = 100 * (i + 1);
        chip.modTypes[i].maxDataRate = 1000 * (i + 1);
    }
    ChipConfig c;
    c.SetChip(&chip, CHIP_LXQ3683);
    const struct {
        int index;
        double limit;
    } expected[] = {{MOD_ASK, 6e6}, {MOD_FSK, 12e6}, {MOD_3GFSK, 3e6}, {MOD_4GFSK, 4e6}, {MOD_4RCFSK, 12e6}};
    for (int i = 0; i < 5; ++i) {
        // The data rates always come from the row: row 2 gives 200 to 2000.
        c.SetBandAndModulation(1e8, 2e8, 2, expected[i].index);
        EXPECT_EQ(c.demodClockLimit, expected[i].limit) << expected[i].index;
        EXPECT_EQ(c.minDataRate, 100.0 * (i + 1));
        EXPECT_EQ(c.maxDataRate, 1000.0 * (i + 1));
        EXPECT_EQ(c.modulationBit, 1 << expected[i].index);
    }
    EXPECT_EQ(c.firstChannelCentre, 1e8);
    EXPECT_EQ(c.lastChannelCentre, 2e8);
    EXPECT_EQ(c.vcoDivider, 2);
    // No row for the modulation: the chip offers no rate for it.
    c.SetBandAndModulation(1e8, 2e8, 1, MOD_GFSK);
    EXPECT_EQ(c.maxDataRate, 0.0);
    EXPECT_EQ(c.minDataRate, 0.0);
}

// A configuration whose deviation step is 1 kHz: PD = divisor x 1 kHz.
ChipConfig& StepOf1kHz(ChipConfig& c, const char* model, int modulation) {
    SetUpFor(c, ShippedChip(model), model, modulation);
    c.vcoDivider = 1;
    // For LXQ3683 FSK this is 16384 × 1000 = 16.384 MHz, and the step is pd / divisor = 1 kHz.
    c.pdFrequency = (modulation == MOD_GFSK ? c.gfskDeviationDivisor : c.linearDeviationDivisor) * 1000.0;
    return c;
}

// In mode 0, 2500 Hz is 2.5 steps and rounds up to word 3, while 2400 rounds down to 2. A value of
// 1e9 clamps at LXQ3683's maxDeviationWord of 511. Negative and NaN input give 0, but rounding 0
// up gives word 1. The result is always the word times 1 kHz.
TEST(ChipConfig, LinearDeviationRoundsToWholeWordsWithinTheRegister) {
    ChipConfig c;
    StepOf1kHz(c, "LXQ3683", MOD_FSK);
    const struct {
        double deviation;
        int mode;
        int word;
    } cases[] = {
        {2500, 0, 3},
        {2500, DEVIATION_ROUND_DOWN, 2},
        {2500, DEVIATION_ROUND_UP, 3},
        {2400, 0, 2},
        {499, 0, 0},
        {1e9, 0, 511},
        {1e9, 1, 511},
        {-5000, 0, 0},
        {0, DEVIATION_ROUND_UP, 1},
        {0, 0, 0},
        {NAN, 0, 0},
    };
    for (const auto& k : cases) {
        const double result = c.RoundDeviation(k.deviation, k.mode);
        EXPECT_EQ(c.deviationWord, k.word) << k.deviation << " mode " << k.mode;
        EXPECT_DOUBLE_EQ(result, k.word * 1000.0) << k.deviation << " mode " << k.mode;
    }
    // The step shrinks with the VCO output divider.
    c.vcoDivider = 2;
    EXPECT_DOUBLE_EQ(c.RoundDeviation(2500, 0), 2500.0);
    EXPECT_EQ(c.deviationWord, 5);
}

// The result is 1 kHz × 2^exponent. At 3000, steps of 2 and 4 are equally far, so exponent 1 wins,
// while 3100 is nearer 4, giving exponent 2. A value of 1e9 clamps at LXQ3683's maxGfskExponent of
// 7.
TEST(ChipConfig, GfskDeviationRoundsToPowersOfTwoSteps) {
    ChipConfig c;
    StepOf1kHz(c, "LXQ3683", MOD_GFSK);
    const struct {
        double deviation;
        int mode;
        int exponent;
    } cases[] = {
        // 4 and 2 steps are equally far from 3: the lower exponent wins.
        {3000, 0, 1},
        {3100, 0, 2},
        {3000, DEVIATION_ROUND_DOWN, 1},
        {3000, DEVIATION_ROUND_UP, 2},
        {4000, 0, 2},
        {1e9, 0, 7},
        {1e9, DEVIATION_ROUND_UP, 7},
        {100, DEVIATION_ROUND_DOWN, 0},
        // No deviation is one step, 2^0, without a logarithm of 0.
        {0, 0, 0},
        {-1000, DEVIATION_ROUND_UP, 0},
    };
    for (const auto& k : cases) {
        const double result = c.RoundDeviation(k.deviation, k.mode);
        EXPECT_EQ(c.gfskExponent, k.exponent) << k.deviation << " mode " << k.mode;
        EXPECT_DOUBLE_EQ(result, std::ldexp(1000.0, k.exponent)) << k.deviation;
    }
    // The LXQ3687 rounds GFSK linearly with its GFSK divisor.
    ChipConfig l;
    StepOf1kHz(l, "LXQ3687", MOD_GFSK);
    EXPECT_DOUBLE_EQ(l.RoundDeviation(3000, 0), 3000.0);
    EXPECT_EQ(l.deviationWord, 3);
}

// There are three ways to lose the step: LXQ3686 has no GFSK divisor, the PD frequency is 0, or
// the VCO divider is 0. Each returns 0 and clears the word or exponent preset before it (5 or 9).
TEST(ChipConfig, DeviationWithoutAStepIsZero) {
    ChipConfig noDivisor;
    SetUpFor(noDivisor, ShippedChip("LXQ3686"), "LXQ3686", MOD_GFSK);
    noDivisor.pdFrequency = 10e6;
    noDivisor.gfskExponent = 5;
    EXPECT_EQ(noDivisor.RoundDeviation(20e3, 0), 0.0);
    EXPECT_EQ(noDivisor.gfskExponent, 0);

    ChipConfig noPD;
    StepOf1kHz(noPD, "LXQ3683", MOD_FSK);
    noPD.pdFrequency = 0;
    noPD.deviationWord = 9;
    EXPECT_EQ(noPD.RoundDeviation(20e3, 1), 0.0);
    EXPECT_EQ(noPD.deviationWord, 0);

    ChipConfig noDivider;
    StepOf1kHz(noDivider, "LXQ3683", MOD_GFSK);
    noDivider.vcoDivider = 0;
    EXPECT_EQ(noDivider.RoundDeviation(20e3, 0), 0.0);
    EXPECT_EQ(noDivider.gfskExponent, 0);
}

// LXQ3683 FSK on 868-870 MHz with a 10 MHz reference directly at the PD.
ChipConfig& FskAt10MHz(ChipConfig& c, double reference = 10e6, int r = 1) {
    SetUpFor(c, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
    c.referenceFrequency = reference;
    c.rDivider = r;
    // Deriving the PD from reference and R keeps the two consistent for ChoosePDFrequency's
    // stepping.
    c.pdFrequency = reference / r;
    c.dataRate = 9600;
    return c;
}

// NEXT_LARGER lowers R and NEXT_SMALLER raises it. At either limit the call still returns 1, but
// it only writes advice and leaves R, the PD frequency and settingsText as they were. A real step
// clears the advice and rebuilds settingsText, for example 10 MHz / 2 = 5 MHz.
TEST(ChipConfig, SteppingThePDFrequencyByTheRDivider) {
    ChipConfig c;
    FskAt10MHz(c);
    c.settingsText = "unchanged";
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEXT_LARGER, 0), 1);
    EXPECT_EQ(c.adviceText, "R divider already at minimum\n");
    EXPECT_EQ(c.rDivider, 1);
    EXPECT_EQ(c.pdFrequency, 10e6);
    EXPECT_EQ(c.settingsText, "unchanged");

    EXPECT_EQ(c.ChoosePDFrequency(PD_NEXT_SMALLER, 0), 1);
    EXPECT_EQ(c.adviceText, "");
    EXPECT_EQ(c.rDivider, 2);
    EXPECT_EQ(c.pdFrequency, 5e6);
    EXPECT_NE(c.settingsText, "unchanged");
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEXT_LARGER, 0), 1);
    EXPECT_EQ(c.rDivider, 1);

    c.rDivider = c.maxR;
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEXT_SMALLER, 0), 1);
    EXPECT_EQ(c.adviceText, "R divider already at maximum\n");
    EXPECT_EQ(c.rDivider, c.maxR);

    // 40 MHz over 1 is above the 20 MHz PD limit.
    ChipConfig top;
    // Stepping from R 2 to R 1 would give 40 MHz, twice the limit, so R stays at 2.
    FskAt10MHz(top, 40e6, 2);
    EXPECT_EQ(top.ChoosePDFrequency(PD_NEXT_LARGER, 0), 1);
    EXPECT_EQ(top.adviceText, "Maximum PD frequency is 20MHz\n");
    EXPECT_EQ(top.rDivider, 2);

    // 1.6 MHz / 2 x (1023 + 1) = 819.2 MHz no longer reaches 869.95 MHz.
    ChipConfig low;
    FskAt10MHz(low, 1.6e6, 1);
    EXPECT_EQ(low.ChoosePDFrequency(PD_NEXT_SMALLER, 0), 1);
    EXPECT_EQ(low.adviceText, "Cannot reduce PD frequency and still achieve 869.95MHz\n");
    EXPECT_EQ(low.rDivider, 1);

    // With the first channel at 23 x 12.5 MHz the minimum N allows no PD above 12.5 MHz.
    ChipConfig nmin;
    // The PD is 50 MHz / 4 = 12.5 MHz. At R 3 it would be 16.7 MHz, and 287.5 MHz / 16.7 MHz is
    // about 17.2, under the minimum N of 23.
    FskAt10MHz(nmin, 50e6, 4);
    nmin.SetBandAndModulation(287.5e6, 290e6, 1, MOD_FSK);
    EXPECT_EQ(nmin.ChoosePDFrequency(PD_NEXT_LARGER, 0), 1);
    EXPECT_EQ(nmin.adviceText, "Due to Nmin, PD frequency cannot exceed 12.5MHz\n");
    EXPECT_EQ(nmin.rDivider, 4);

    // Modes 0 and 4 are not PD choices and return 0 without stepping.
    EXPECT_EQ(c.ChoosePDFrequency(0, 0), 0);
    EXPECT_EQ(c.ChoosePDFrequency(4, 0), 0);
}

TEST(ChipConfig, NearestPDFrequencyKeepsTheRDividerInRange) {
    ChipConfig c;
    FskAt10MHz(c);
    c.referenceDoubler = 1;
    // 10 MHz / 2.5 MHz gives R 4, and the nearest choice turns the reference doubler off.
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEAREST, 2.5e6), 1);
    EXPECT_EQ(c.rDivider, 4);
    EXPECT_EQ(c.pdFrequency, 2.5e6);
    EXPECT_EQ(c.referenceDoubler, 0);
    // A target of 0 asks for the largest R; no reference at all still keeps R at 1.
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEAREST, 0), 1);
    EXPECT_EQ(c.rDivider, c.maxR);
    c.referenceFrequency = 0;
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEAREST, 5e6), 1);
    EXPECT_EQ(c.rDivider, 1);
    c.firstChannelCentre = 0;
    c.referenceFrequency = 10e6;
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEAREST, 5e6), 1);
    EXPECT_GE(c.rDivider, 1);
}

// In a GFSK plan the product indexCounter × R × dividerFactor fixes the data rate, so every PD
// step must keep it. It is taken in 64 bits so that three int factors cannot overflow. Unlike FSK,
// a step that is refused here returns 0.
TEST(ChipConfig, GfskPDSteppingKeepsTheDataRate) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3643"), "LXQ3643", MOD_GFSK);
    ASSERT_EQ(c.PlanFromDataRate(9600, 10e6), 1);
    const std::int64_t product = std::int64_t{c.indexCounter} * c.rDivider * c.dividerFactor;
    const double pd = c.pdFrequency;
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEXT_LARGER, 0), 0);
    EXPECT_EQ(c.adviceText, "No larger compatible PD Frequency available\n");
    EXPECT_EQ(c.pdFrequency, pd);

    ASSERT_EQ(c.ChoosePDFrequency(PD_NEXT_SMALLER, 0), 1);
    EXPECT_EQ(c.adviceText, "");
    EXPECT_LT(c.pdFrequency, pd);
    EXPECT_EQ(std::int64_t{c.indexCounter} * c.rDivider * c.dividerFactor, product);
    EXPECT_DOUBLE_EQ(c.pdFrequency, c.referenceFrequency / c.rDivider);
    EXPECT_NE(c.settingsText.find("INDEX_COUNTER = "), std::string::npos);

    // Asking for the original PD brings back a plan with the same product.
    ASSERT_EQ(c.ChoosePDFrequency(PD_NEAREST, pd), 1);
    EXPECT_EQ(c.pdFrequency, pd);
    EXPECT_EQ(std::int64_t{c.indexCounter} * c.rDivider * c.dividerFactor, product);

    // With R at 0 no PD can be found, and the call returns 0 with advice.
    c.rDivider = 0;
    EXPECT_EQ(c.ChoosePDFrequency(PD_NEAREST, pd), 0);
    EXPECT_EQ(c.adviceText, "No suitable PD Frequency available\n");
}

// Seven deviations doubling from the 1 kHz step are listed, each with three significant digits:
// 1.00kHz but 16.0kHz.
TEST(ChipConfig, SettingsTextListsTheGfskDeviationsAndDividers) {
    ChipConfig c;
    StepOf1kHz(c, "LXQ3643", MOD_GFSK);
    c.indexCounter = 16;
    c.dividerFactor = 65;
    c.BuildSettingsText();
    EXPECT_EQ(c.settingsText,
              "GFSK Deviations {1.00kHz, 2.00kHz, 4.00kHz, 8.00kHz, 16.0kHz, 32.0kHz, 64.0kHz}\n"
              "INDEX_COUNTER = 16 \t\tDIVIDER_VALUE = 65\n");
}

// The sequencer divide matches the reference over 100 kHz, rounded to nearest, so 7.99 MHz gives
// 79.9, which becomes 80. The BBOS divide jumps to 8, 16 and 32 at 8, 16 and 32 MHz references.
TEST(ChipConfig, ClockDividesFollowTheReference) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
    const struct {
        double reference;
        int bbos;
        int sequencer;
    } cases[] = {{7.99e6, 4, 80}, {8e6, 8, 80}, {16e6, 16, 160}, {31.9e6, 16, 319}, {32e6, 32, 320}};
    for (const auto& k : cases) {
        c.referenceFrequency = k.reference;
        c.SetClockDivides();
        EXPECT_EQ(c.bbosClockDivide, k.bbos) << k.reference;
        EXPECT_EQ(c.sequencerClockDivide, k.sequencer) << k.reference;
    }
    // After switching to ASK, 10 MHz gives 250, which is 40 kHz per count.
    c.SetBandAndModulation(868.05e6, 869.95e6, 1, MOD_ASK);
    c.referenceFrequency = 10e6;
    c.SetClockDivides();
    EXPECT_EQ(c.sequencerClockDivide, 250);
    // The sentinel of a plan not found stays within the register's integer.
    c.referenceFrequency = PLAN_NOT_FOUND;
    c.SetClockDivides();
    EXPECT_EQ(c.sequencerClockDivide, 2147483647);
    EXPECT_EQ(c.bbosClockDivide, 32);
}

TEST(ChipConfig, StoredPartRoundTripsAndDamageIsRefused) {
    ChipConfig c;
    FillStored(c);
    const std::vector<BYTE> bytes = StoreRecord(c);
    // Version, 3 float64, 9 int32, three strings, the planning mode.
    EXPECT_EQ(bytes.size(), 2u + 24u + 36u + (1 + 6) + (1 + 14) + (1 + 7) + 4u);
    ExpectByteIdenticalRoundTrip<ChipConfig>(bytes);
    ExpectEveryTruncationRefused<ChipConfig>(bytes);

    // A load resets the chip-derived part; a refused one changes nothing.
    ChipConfig target;
    SetUpFor(target, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
    // A record one byte short throws ArchiveException before anything is written: the chip name
    // and planning mode stay as they were.
    Archive cut(std::vector<BYTE>(bytes.begin(), bytes.end() - 1), "cut");
    EXPECT_THROW(target.Serialize(cut), ArchiveException);
    EXPECT_EQ(target.chipName, "LXQ3683");
    EXPECT_EQ(target.planningMode, PLAN_FROM_DATA_RATE);
    // A full load runs the reset of the derived part, so chipData becomes null and modulationIndex
    // -1, and storing again gives the same bytes.
    LoadRecord(target, bytes);
    EXPECT_EQ(target.chipData, nullptr);
    EXPECT_EQ(target.modulationIndex, -1);
    EXPECT_EQ(target.planningMode, PLAN_FROM_REFERENCE);
    EXPECT_EQ(StoreRecord(target), bytes);
}

// The backup matches the stored record but leaves chipData null. Restoring from a fresh config
// makes the record equal its defaults, yet chipName stays LXQ3687, so the name is not part of the
// stored record.
TEST(ChipConfig, BackupAndRestoreCopyOnlyTheStoredPart) {
    ChipConfig c;
    FillStored(c);
    SetUpFor(c, ShippedChip("LXQ3687"), "LXQ3687", MOD_FSK);
    ChipConfig copy;
    c.BackupSettings(copy);
    EXPECT_EQ(StoreRecord(copy), StoreRecord(c));
    EXPECT_EQ(copy.chipData, nullptr);

    ChipConfig fresh;
    c.RestoreSettings(fresh);
    EXPECT_EQ(StoreRecord(c), StoreRecord(fresh));
    EXPECT_EQ(c.chipName, "LXQ3687");
    c.RestoreSettings(copy);
    EXPECT_EQ(c.rDivider, 2);
    EXPECT_EQ(c.adviceText, "advice\n");
}

} // namespace
