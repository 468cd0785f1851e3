/*
 * Tests ChipConfig's frequency planning against the shipped chip data. It covers planning from a
 * data rate or from a reference frequency, rounding the FSK deviation to synthesiser steps, and
 * refusing bad input with a status text. It also covers choosing a PD frequency and checks that
 * the bounded R search gives the same plans as the full one. Each configuration is prepared with
 * SetUpFor for one model and modulation; PlanFromDataRate and PlanFromReference return 1 and set
 * planValid on success, or return 0 with a statusText. Snapshot, WithRWidth, OfferedModulations
 * and PlanTable drive a grid of rates, references and directions through the plan and PD steps, so
 * results can be compared between search modes or checked against the chip's limits.
 */
#include "chipdata/chip_config.h"
#include "record_helpers.h"
#include "shipped_chips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// The eight models every grid test runs through, with LXQ3683 and LXQ3683-1 as separate entries.
const char* const kModels[] = {"LXQ3643", "LXQ3647",   "LXQ3649", "LXQ3592",
                               "LXQ3683", "LXQ3683-1", "LXQ3687", "LXQ3686"};

// An FSK transceiver at 9600 bit/s from 10 MHz needs no reference change: R = 1 gives a PD of 10
// MHz, and the clock dividers come from the CDR search.
TEST(FrequencyPlanning, FskTransceiverFrom10MHzKeepsTheReference) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
    // ASSERT so that none of the field checks run against a failed plan.
    ASSERT_EQ(c.PlanFromDataRate(9600, 10e6), 1);
    EXPECT_EQ(c.planValid, 1);
    EXPECT_EQ(c.planningMode, PLAN_FROM_DATA_RATE);
    EXPECT_EQ(c.referenceFrequency, 10e6);
    EXPECT_EQ(c.dataRate, 9600.0);
    EXPECT_EQ(c.rDivider, 1);
    EXPECT_EQ(c.pdFrequency, 10e6);
    // 10 MHz / 33 = 303.03 kHz against 32 x 9600 = 307.2 kHz: 1.36 %, within 2 %.
    EXPECT_EQ(c.demodClockDivide, 1);
    EXPECT_EQ(c.cdrClockDivide, 33);
    EXPECT_NE(c.settingsText.find("DMOD_CLK_DIVIDE = 1 \t\tDMOD_CLK = "), std::string::npos)
        << c.settingsText;
    EXPECT_NE(c.settingsText.find("CDR_CLK_DIVIDE = 33 \t\tCDR_CLK = "), std::string::npos);
    // The 1.36 % difference appears in the text rounded to one decimal.
    EXPECT_NE(c.settingsText.find("CDR_CLK difference from 32*DataRate = 1.4%\n"), std::string::npos);
    // For FSK the settings text starts with the deviation line.
    EXPECT_EQ(c.settingsText.rfind("FSK Deviation in multiples of ", 0), 0u);

    // The step is 10 MHz / 16384 = 610.35 Hz: 20 kHz is 32.77 steps.
    EXPECT_NEAR(c.RoundDeviation(20e3, 0), 33 * 10e6 / 16384, 1e-9);
    EXPECT_EQ(c.deviationWord, 33);
    // The same request gives the same result again: 33 x 610.35 Hz = 20141.6 Hz.
    EXPECT_NEAR(c.RoundDeviation(20e3, 0), 20141.6, 0.05);
    // Rounding down takes 32 steps, 32 x 610.35 Hz = 19531.25 Hz, and deviationWord follows the
    // rounding mode.
    EXPECT_NEAR(c.RoundDeviation(20e3, DEVIATION_ROUND_DOWN), 32 * 10e6 / 16384, 1e-9);
    EXPECT_EQ(c.deviationWord, 32);
}

// For GFSK the reference is chosen so that reference = dividerFactor x R x indexCounter x
// dataRate, with indexCounter one of 16, 32, 64 or 128 and dividerFactor between 1 and 126.
TEST(FrequencyPlanning, GfskReferenceIsAnExactMultipleOfTheDataRate) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3643"), "LXQ3643", MOD_GFSK);
    ASSERT_EQ(c.PlanFromDataRate(9600, 10e6), 1);
    EXPECT_EQ(c.planValid, 1);
    EXPECT_TRUE(c.indexCounter == 16 || c.indexCounter == 32 || c.indexCounter == 64 ||
                c.indexCounter == 128);
    EXPECT_GE(c.dividerFactor, 1);
    EXPECT_LE(c.dividerFactor, 126);
    EXPECT_EQ(c.referenceFrequency, double(c.dividerFactor) * c.rDivider * c.indexCounter * 9600.0);
    EXPECT_DOUBLE_EQ(c.pdFrequency, c.referenceFrequency / c.rDivider);
    // The multiple of 16 x 9600 nearest to 10 MHz: 1040 x 9600.
    EXPECT_EQ(c.referenceFrequency, 1040 * 9600.0);
    // For GFSK the settings text starts with the deviation list instead of the FSK multiples line.
    EXPECT_EQ(c.settingsText.rfind("GFSK Deviations {", 0), 0u);
}

TEST(FrequencyPlanning, GfskSearchesNeverTakeAPDAboveTheChipsMaximum) {
    // With a 5 MHz PD limit the 9.984 MHz plan (R = 1) is out; the nearest
    // reference that the limit allows divides down to at most 5 MHz.
    auto chip = ShippedChip("LXQ3643").Clone();
    // Only the clone is changed, so other tests still see the shipped 20 MHz-class limits.
    chip->maxPDFrequency.value = 5e6;
    // Direction 0 plans from the data rate and direction 1 from the reference; both searches must
    // respect the lowered limit.
    for (int direction = 0; direction < 2; ++direction) {
        ChipConfig c;
        SetUpFor(c, *chip, "LXQ3643", MOD_GFSK);
        ASSERT_EQ(direction == 0 ? c.PlanFromDataRate(9600, 10e6) : c.PlanFromReference(9600, 10e6), 1);
        EXPECT_LE(c.pdFrequency, 5e6) << direction;
        // The unrestricted plan is 9.984 MHz, so any R of 1 would exceed 5 MHz.
        EXPECT_GE(c.rDivider, 2) << direction;
        EXPECT_DOUBLE_EQ(c.referenceFrequency,
                         double(c.dividerFactor) * c.rDivider * c.indexCounter * c.dataRate);
    }
}

// A refused rate leaves the earlier plan's data rate and reference in place, but planValid drops
// to 0.
TEST(FrequencyPlanning, DataRateOutsideTheChipsRangeIsRefused) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3683"), "LXQ3683", MOD_FSK);
    ASSERT_EQ(c.PlanFromDataRate(9600, 10e6), 1);
    const std::vector<BYTE> before = StoreRecord(c);
    // One above the maximum, one below the minimum, zero, a negative value, NaN and infinity are
    // all refused with the same text.
    for (double rate : {c.maxDataRate + 1, c.minDataRate - 1, 0.0, -9600.0, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(c.PlanFromDataRate(rate, 10e6), 0) << rate;
        EXPECT_EQ(c.statusText, "Data Rate out of range for chip");
        EXPECT_EQ(c.planValid, 0);
        EXPECT_EQ(c.dataRate, 9600.0);
        EXPECT_EQ(c.referenceFrequency, 10e6);
    }
    // A modulation the chip has no row for offers no rate at all.
    c.SetBandAndModulation(868.05e6, 869.95e6, 1, MOD_4GFSK);
    // With no row for the modulation, the rate is refused with the same text as an out-of-range
    // rate.
    EXPECT_EQ(c.PlanFromDataRate(9600, 10e6), 0);
    EXPECT_EQ(c.statusText, "Data Rate out of range for chip");
}

TEST(FrequencyPlanning, SearchThatFindsNothingIsNoValidPlan) {
    // ASK on the LXQ3683 from 26 MHz: every 26 MHz / k lies above the 6 MHz
    // demodulator clock limit, so no divider pair exists.
    ChipConfig ask;
    SetUpFor(ask, ShippedChip("LXQ3683"), "LXQ3683", MOD_ASK);
    EXPECT_EQ(ask.PlanFromDataRate(9600, 26e6), 0);
    EXPECT_EQ(ask.planValid, 0);
    // A failed search from the data rate marks the reference as PLAN_NOT_FOUND, while a failed
    // search from the reference marks the data rate.
    EXPECT_EQ(ask.referenceFrequency, PLAN_NOT_FOUND);
    EXPECT_EQ(ask.statusText, "No Reference Frequency found for this Data Rate");

    // LXQ3687 from 1.9 MHz: 1.9 MHz / k never lies in its 2-15 MHz demodulator window.
    ChipConfig narrow;
    SetUpFor(narrow, ShippedChip("LXQ3687"), "LXQ3687", MOD_FSK);
    EXPECT_EQ(narrow.PlanFromReference(9600, 1.9e6), 0);
    EXPECT_EQ(narrow.planValid, 0);
    EXPECT_EQ(narrow.dataRate, PLAN_NOT_FOUND);
    // planningMode records the direction even when the plan fails.
    EXPECT_EQ(narrow.planningMode, PLAN_FROM_REFERENCE);
    EXPECT_EQ(narrow.statusText, "No Data Rate found for this Reference Frequency");
}

// The reference is checked against the chip before any rate or divider search: above the chip's
// limit, too low to reach the band, zero, and a reference that leaves no valid PD.
TEST(FrequencyPlanning, ReferenceChecksComeFirst) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3643"), "LXQ3643", MOD_FSK);
    EXPECT_EQ(c.PlanFromReference(9600, 41e6), 0);
    EXPECT_EQ(c.statusText, "Reference Frequency out of range for chip");
    // 400 kHz x 1023.99 cannot reach 434.79 MHz.
    EXPECT_EQ(c.PlanFromReference(9600, 400e3), 0);
    EXPECT_EQ(c.statusText, "Reference Frequency too low to reach upper frequency limit");
    // A zero reference is refused; only the return value and planValid are checked here.
    EXPECT_EQ(c.PlanFromReference(9600, 0), 0);
    EXPECT_EQ(c.planValid, 0);

    ChipConfig l;
    SetUpFor(l, ShippedChip("LXQ3687"), "LXQ3687", MOD_FSK);
    EXPECT_EQ(l.PlanFromReference(9600, 1e6), 0);
    EXPECT_EQ(l.statusText, "No valid PD Frequency for this reference frequency");
}

// Planning from a 26 MHz reference keeps the requested rate and picks the smallest R that keeps
// the PD within the limit.
TEST(FrequencyPlanning, FskTransmitterFromAReferenceKeepsTheRateWithTheHighestPD) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3643"), "LXQ3643", MOD_FSK);
    ASSERT_EQ(c.PlanFromReference(9600, 26e6), 1);
    EXPECT_EQ(c.dataRate, 9600.0);
    EXPECT_EQ(c.referenceFrequency, 26e6);
    // 26 MHz is above the 20 MHz PD limit: R = 2.
    EXPECT_EQ(c.rDivider, 2);
    EXPECT_EQ(c.pdFrequency, 13e6);
    EXPECT_EQ(c.planValid, 1);
    // The wanted rate is limited to the chip's range.
    ASSERT_EQ(c.PlanFromReference(1e6, 26e6), 1);
    // A request of 1 Mbit/s is clamped to the chip's maximum rate rather than refused.
    EXPECT_EQ(c.dataRate, c.maxDataRate);
}

// Doubling 9.6 MHz gives 19.2 MHz at R = 1, which is higher than any PD the undoubled reference
// gives, so the doubler is enabled and reported first in the settings text.
TEST(FrequencyPlanning, DoublerChipTakesTheDoubledReferenceWhenItGivesAHigherPD) {
    ChipConfig c;
    SetUpFor(c, ShippedChip("LXQ3686"), "LXQ3686", MOD_FSK);
    ASSERT_EQ(c.PlanFromReference(9600, 9.6e6), 1);
    EXPECT_EQ(c.referenceDoubler, 1);
    EXPECT_EQ(c.rDivider, 1);
    EXPECT_EQ(c.pdFrequency, 19.2e6);
    EXPECT_EQ(c.settingsText.rfind("Enable Reference Doubler\n", 0), 0u);
}

TEST(FrequencyPlanning, WithoutChipDataPlanningSaysSo) {
    ChipConfig c;
    // Passing a null chip leaves the configuration without chip data even though a type code is
    // given.
    c.SetChip(nullptr, CHIP_LXQ3683);
    c.SetBandAndModulation(868.05e6, 869.95e6, 1, MOD_FSK);
    EXPECT_EQ(c.PlanFromDataRate(9600, 10e6), 0);
    EXPECT_EQ(c.planValid, 0);
    EXPECT_EQ(c.statusText, "No chip selected");
    // Planning from the reference fails the same way and still records the planning mode.
    EXPECT_EQ(c.PlanFromReference(9600, 10e6), 0);
    EXPECT_EQ(c.planningMode, PLAN_FROM_REFERENCE);
    EXPECT_EQ(c.planValid, 0);
}

// Everything a planning or PD step leaves behind.
std::vector<BYTE> Snapshot(ChipConfig& c) {
    // deviationWord and gfskExponent are appended as raw four-byte values, so the comparison also
    // covers these two results.
    std::vector<BYTE> bytes = StoreRecord(c);
    for (std::int32_t v : {c.deviationWord, c.gfskExponent})
        bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&v), reinterpret_cast<const BYTE*>(&v) + 4);
    return bytes;
}

// maxR is marked undefined so that the R limit comes from a 10-bit counter, giving maxR 1023; with
// unlimited set, the width is flagged as not given and maxR becomes 2147483647.
std::unique_ptr<ChipData> WithRWidth(const ChipData& chip, bool unlimited) {
    auto c = chip.Clone();
    c->maxR.flags |= CP_UNDEFINED;
    c->rCounterBits = ChipParam(10, unlimited ? CP_NOT_GIVEN : 0);
    return c;
}

// Gives the distinct modulation indices of the chip's rows in ascending order, so both loops of
// the equivalence test visit them in the same order.
std::vector<int> OfferedModulations(const ChipData& chip) {
    std::set<int> s;
    for (const ModType& m : chip.modTypes)
        s.insert(m.modulationIndex);
    return {s.begin(), s.end()};
}

// Plans every offered modulation at 1.2, 9.6 and 38.4 kbit/s from 10 and 26 MHz
// in both directions, each followed by the three PD requests; calls check with
// the configuration after each step.
template <class Check> void PlanTable(const ChipData& chip, const std::string& model, Check check) {
    // This loop order must match the hand-written loops in the full-search test, because the
    // snapshots are compared by position.
    for (int modulation : OfferedModulations(chip)) {
        for (double rate : {1200.0, 9600.0, 38400.0}) {
            for (double reference : {10e6, 26e6}) {
                for (int direction = 0; direction < 2; ++direction) {
                    ChipConfig c;
                    SetUpFor(c, chip, model, modulation);
                    auto step = [&](const char* what, auto&& op) {
                        op(c);
                        check(c, ::testing::Message()
                                     << model << " mod " << modulation << " rate " << rate << " ref "
                                     << reference << " dir " << direction << " " << what);
                    };
                    step("plan", [&](ChipConfig& x) {
                        if (direction == 0)
                            x.PlanFromDataRate(rate, reference);
                        else
                            x.PlanFromReference(rate, reference);
                        // The deviation is rounded after each plan so that deviationWord appears
                        // in the snapshot.
                        x.RoundDeviation(20e3, 0);
                    });
                    // The PD is captured after planning; the two nearest-PD requests then aim at
                    // 0.3 x pd and at pd itself.
                    const double pd = c.pdFrequency;
                    // Steps down twice and back up once, walking through the neighbouring PD
                    // choices.
                    step("smaller", [](ChipConfig& x) { x.ChoosePDFrequency(PD_NEXT_SMALLER, 0); });
                    step("smaller", [](ChipConfig& x) { x.ChoosePDFrequency(PD_NEXT_SMALLER, 0); });
                    step("larger", [](ChipConfig& x) { x.ChoosePDFrequency(PD_NEXT_LARGER, 0); });
                    step("nearest", [pd](ChipConfig& x) { x.ChoosePDFrequency(PD_NEAREST, pd * 0.3); });
                    step("nearest", [pd](ChipConfig& x) { x.ChoosePDFrequency(PD_NEAREST, pd); });
                }
            }
        }
    }
}

// The default configuration runs the bounded searches; a second one with SetBoundedSearches(false)
// repeats every step, and each snapshot must match byte for byte.
TEST(FrequencyPlanning, BoundedSearchesPlanLikeTheFullSearchOverEveryR) {
    for (const char* model : kModels) {
        const auto chip = WithRWidth(ShippedChip(model), false);
        ChipConfig probe;
        probe.SetChip(chip.get(), ChipTypeCodeOf(model));
        // A 10-bit R counter gives maxR = 2^10 - 1 = 1023.
        ASSERT_EQ(probe.maxR, 1023) << model;
        // The same steps on a second configuration that runs every R.
        std::vector<std::vector<BYTE>> bounded;
        PlanTable(*chip, model,
                  [&](ChipConfig& c, const ::testing::Message&) { bounded.push_back(Snapshot(c)); });
        std::size_t i = 0;
        int valid = 0;
        for (int modulation : OfferedModulations(*chip)) {
            for (double rate : {1200.0, 9600.0, 38400.0}) {
                for (double reference : {10e6, 26e6}) {
                    for (int direction = 0; direction < 2; ++direction) {
                        ChipConfig c;
                        c.SetBoundedSearches(false);
                        SetUpFor(c, *chip, model, modulation);
                        auto compare = [&](const char* what) {
                            ASSERT_LT(i, bounded.size());
                            EXPECT_EQ(Snapshot(c), bounded[i])
                                << model << " mod " << modulation << " rate " << rate << " ref " << reference
                                << " dir " << direction << " " << what;
                            ++i;
                        };
                        if (direction == 0)
                            c.PlanFromDataRate(rate, reference);
                        else
                            c.PlanFromReference(rate, reference);
                        c.RoundDeviation(20e3, 0);
                        // At least one valid plan per model is required, so the comparison is not
                        // made only between failures.
                        valid += c.planValid;
                        compare("plan");
                        const double pd = c.pdFrequency;
                        c.ChoosePDFrequency(PD_NEXT_SMALLER, 0);
                        compare("smaller");
                        c.ChoosePDFrequency(PD_NEXT_SMALLER, 0);
                        compare("smaller");
                        c.ChoosePDFrequency(PD_NEXT_LARGER, 0);
                        compare("larger");
                        c.ChoosePDFrequency(PD_NEAREST, pd * 0.3);
                        compare("nearest");
                        c.ChoosePDFrequency(PD_NEAREST, pd);
                        compare("nearest");
                    }
                }
            }
        }
        // Both runs must take the same number of steps, with no snapshot left unmatched.
        EXPECT_EQ(i, bounded.size());
        EXPECT_GT(valid, 0) << model;
    }
}

// Runs the grid once with the 10-bit R counter and once with the width not given, checking each
// valid plan against the chip's PD, R and reference limits.
TEST(FrequencyPlanning, PlansRespectTheChipsLimitsAlsoWithAnUnlimitedRCounter) {
    for (bool unlimited : {false, true}) {
        for (const char* model : kModels) {
            const auto chip = WithRWidth(ShippedChip(model), unlimited);
            PlanTable(*chip, model, [&](ChipConfig& c, const ::testing::Message& where) {
                if (unlimited) {
                    // With no counter width given, maxR is the largest int32.
                    EXPECT_EQ(c.maxR, 2147483647) << where;
                }
                // A failed plan has nothing to check against the limits.
                if (!c.planValid) return;
                EXPECT_LE(c.pdFrequency, c.maxPDFrequency) << where;
                EXPECT_GE(c.rDivider, 1) << where;
                EXPECT_LE(c.rDivider, c.maxR) << where;
                EXPECT_LE(c.referenceFrequency, c.maxReferenceFrequency) << where;
                EXPECT_NE(c.dataRate, PLAN_NOT_FOUND) << where;
                EXPECT_NE(c.referenceFrequency, PLAN_NOT_FOUND) << where;
                // For GOOK, and for GFSK on every chip except LXQ3687, the reference must be an
                // exact product of the dividers, the index counter and the data rate.
                if (c.modulationIndex == MOD_GOOK ||
                    (c.modulationIndex == MOD_GFSK && c.chipTypeCode != CHIP_LXQ3687)) {
                    EXPECT_DOUBLE_EQ(c.referenceFrequency,
                                     double(c.dividerFactor) * c.rDivider * c.indexCounter * c.dataRate)
                        << where;
                }
            });
        }
    }
}

} // namespace
