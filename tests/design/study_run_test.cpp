// Studies run on a private copy of a design: a sweep's points and a
// tolerance run's boards against what the design computes for the same
// values, and against closed forms of the loop and of the path loss.

#include "chipdata/design_context.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/sample_draws.h"
#include "core/parameters/el_double.h"
#include "design/design_slots.h"
#include "design/study_run.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/vco.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace {

const char kTransceiver[] = "lxq3683_fsk_transceiver.qel";
const char kBuiltFilter[] = "built_loop_filter.qel";

StudyInput Swept(const std::string& path, StudyRange range) {
    StudyInput input;
    input.path = path;
    input.range = std::move(range);
    return input;
}

struct StudyRunTest : ::testing::Test {
    ScopedTemplateManager templates{&ShippedTemplates()};
};

TEST_F(StudyRunTest, SameSeedSameOutcomeBitForBit) {
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.seed = 20261216;
    study.samples = 12;
    study.partTolerances = true;
    study.inputs.push_back({"RADIO_LINK.Req'd Range", {}, {StudySpread::kNormal, true, 20}});
    study.chip.vcoGain = {StudySpread::kUniform, true, 10};
    study.chip.chargePumpCurrent = {StudySpread::kNormal, true, 5};
    study.chip.crystal = {StudySpread::kNormal, false, 5};
    study.figures = {"LF_CPP_3C.Loop Bandwidth", "LF_CPP_3C.Phase Margin", "RADIO_LINK.Link Margin",
                     "Report.Lock Time to 1.0kHz"};
    study.limits = {{"LF_CPP_3C.Phase Margin", ">=", 40}};
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    const StudyOutcome a = StudyRun::RunHere(bytes, study, nullptr);
    const StudyOutcome b = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(a.refusal, "");
    ASSERT_EQ(a.samples.size(), 12u);
    // The study's input, five parts, then the chip's gain and current and
    // the crystals of the transmitting and the receiving board.
    EXPECT_EQ(a.inputNames.size(), 10u);
    ASSERT_EQ(b.samples.size(), a.samples.size());
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        ASSERT_EQ(a.samples[i].inputs.size(), a.inputNames.size());
        EXPECT_EQ(std::memcmp(a.samples[i].inputs.data(), b.samples[i].inputs.data(),
                              a.samples[i].inputs.size() * sizeof(double)),
                  0);
        ASSERT_EQ(a.samples[i].figures.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_TRUE(SameBits(a.samples[i].figures[k], b.samples[i].figures[k]));
        EXPECT_EQ(a.samples[i].messages, b.samples[i].messages);
    }
    EXPECT_EQ(a.yield.inside, b.yield.inside);
    EXPECT_EQ(a.yield.total, 12);
    // The boards differ from each other, and another seed draws others.
    EXPECT_NE(a.samples[0].figures[0], a.samples[1].figures[0]);
    study.seed += 1;
    const StudyOutcome c = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(c.samples.size(), 12u);
    EXPECT_NE(c.samples[0].inputs, a.samples[0].inputs);
}

// A sweep's point reads what the design computes once the user typed the
// same value: every figure, to the bit.
TEST_F(StudyRunTest, OnePointSweepIsTheOrdinaryPass) {
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    const struct {
        const char* path;
        double value;
    } cases[] = {{"RADIO_LINK.Req'd Range", 420}, {"LF_CPP_3C.Loop Bandwidth", 21e3}, {"PLL_VCO.Icp", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OpenedDesign reference(bytes);
        auto* p = dynamic_cast<ELDouble*>(FindDesignParameter(reference.doc.Context(), c.path));
        ASSERT_NE(p, nullptr);
        // 0: the value the design has.
        const double value = c.value != 0 ? c.value : p->Value();
        ASSERT_TRUE(p->ApplyUserValue(value, false, true));
        SettleDesign(reference.calls, reference.doc);
        const std::vector<DesignFigure> expected = CollectDesignFigures(reference.doc.Context());

        DesignStudy study;
        study.inputs.push_back(Swept(c.path, {StudyRange::kList, 0, 0, 1, {value}}));
        for (const DesignFigure& f : expected)
            if (f.object != "SPEC_ANALYSER") study.figures.push_back(f.object + "." + f.name);
        const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
        ASSERT_EQ(outcome.refusal, "");
        ASSERT_EQ(outcome.samples.size(), 1u);
        ASSERT_EQ(outcome.samples[0].figures.size(), study.figures.size());
        EXPECT_EQ(outcome.samples[0].inputs, std::vector<double>{value});
        int compared = 0;
        for (std::size_t i = 0; i < study.figures.size(); ++i) {
            const DesignFigure* f = FindDesignFigure(expected, study.figures[i]);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(SameBits(outcome.samples[0].figures[i], f->value)) << study.figures[i];
            compared += f->value ? 1 : 0;
        }
        EXPECT_GT(compared, 50);
    }
}

// The link margin follows the path loss of the design's model: free space
// 20 log10 d, the exponent model 10 n log10 d, two rays 40 log10 d beyond
// their crossover distance (82 m at 868 MHz with the 1.5 m antennas).
TEST_F(StudyRunTest, DistanceSweepFollowsThePathLoss) {
    const struct {
        const char* model;
        double slope; // dB per decade of distance
        double from;  // m
    } models[] = {{"Free Space", 20, 10}, {"Path Loss Exponent", 32, 10}, {"Two Ray", 40, 100}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.model);
        const std::vector<BYTE> bytes =
            EditedBytes(kTransceiver, {{"RADIO_LINK.Prop. Model", m.model}, {"RADIO_LINK.Exponent", "3.2"}});
        DesignStudy study;
        study.inputs.push_back(
            Swept("RADIO_LINK.Req'd Range", {StudyRange::kLog, m.from, 1000 * m.from, 7, {}}));
        study.figures = {"RADIO_LINK.Link Margin"};
        const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
        ASSERT_EQ(outcome.refusal, "");
        ASSERT_EQ(outcome.samples.size(), 7u);
        const double first = outcome.samples[0].figures[0].value();
        for (const StudySample& s : outcome.samples) {
            ASSERT_TRUE(s.figures[0]);
            EXPECT_NEAR(*s.figures[0], first - m.slope * std::log10(s.inputs[0] / m.from), 1e-9)
                << s.inputs[0];
        }
    }
}

// The open loop of the charge pump, passive third-order filter and VCO
// from their parts: G(f) = Icp/(2 pi) Kv Z(j 2 pi f) / (N j f).
std::complex<double> OpenLoop(double f, double icp, double kv, double n, double c1, double c2, double c3,
                              double r1, double r2) {
    const std::complex<double> s(0, 2 * PI * f);
    const std::complex<double> shunt3 = 1.0 / (s * c3);
    const std::complex<double> branch = r1 + 1.0 / (s * c2);
    const std::complex<double> zA = 1.0 / (s * c1 + 1.0 / branch + 1.0 / (r2 + shunt3));
    const std::complex<double> z = zA * shunt3 / (r2 + shunt3);
    return icp / (2 * PI) * kv * z / (n * std::complex<double>(0, f));
}

// A board keeps its parts: on a design not yet built, a tolerance run holds
// the loop filter at the parts Build chooses and says so; the gain and
// current the chip spreads move the loop bandwidth and margin to the
// crossing of |G| = 1 of that sample's Kv, Icp and those parts.
TEST_F(StudyRunTest, ChipSpreadsMoveTheLoopOfFixedPartsToItsCrossing) {
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    OpenedDesign design(bytes);
    auto* filter = dynamic_cast<ELO_LoopFilter*>(design.doc.Context().GetObject(kSlotLoopFilter));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->Mode(), ELO_LoopFilter::kModeParts);
    filter->OnBuild();
    SettleDesign(design.calls, design.doc);
    const QELDesignContext& context = design.doc.Context();
    auto* pll = dynamic_cast<ELO_PLL*>(context.GetObject(kSlotPLL));
    auto* vco = dynamic_cast<ELO_VCO*>(context.GetObject(kSlotVCO));
    ASSERT_TRUE(pll && vco);
    auto part = [&](const char* name) {
        return design.Figure(std::string("LF_CPP_3C.") + name).value_or(NAN);
    };
    const double c1 = part("C1"), c2 = part("C2"), c3 = part("C3") + vco->InputCapacitance();
    const double r1 = part("R1"), r2 = part("R2");
    const double n = pll->DesignFrequency() / pll->PDFrequency();

    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = 10;
    study.seed = 7;
    study.chip.vcoGain = {StudySpread::kUniform, true, 20};
    study.chip.chargePumpCurrent = {StudySpread::kUniform, true, 20};
    study.figures = {"LF_CPP_3C.Loop Bandwidth", "LF_CPP_3C.Phase Margin"};
    const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.inputNames, (std::vector<std::string>{"VCO gain", "charge pump current"}));
    ASSERT_EQ(outcome.samples.size(), 10u);
    ASSERT_EQ(outcome.setupNotes.size(), 1u);
    EXPECT_EQ(
        outcome.setupNotes[0].rfind("The loop filter is held at the parts Build would choose (R1 = ", 0), 0u)
        << outcome.setupNotes[0];
    for (const StudySample& s : outcome.samples) {
        const double kv = s.inputs[0], icp = s.inputs[1];
        auto gain = [&](double f) { return std::abs(OpenLoop(f, icp, kv, n, c1, c2, c3, r1, r2)); };
        // |G| falls through 1 once between 10 Hz and 10 MHz: bisect on log f.
        double lo = 10, hi = 10e6;
        ASSERT_GT(gain(lo), 1);
        ASSERT_LT(gain(hi), 1);
        for (int i = 0; i < 200; ++i) {
            const double mid = std::sqrt(lo * hi);
            (gain(mid) > 1 ? lo : hi) = mid;
        }
        const double fc = std::sqrt(lo * hi);
        const double pm = 180 + std::arg(OpenLoop(fc, icp, kv, n, c1, c2, c3, r1, r2)) * 180 / PI;
        ASSERT_TRUE(s.figures[0] && s.figures[1]);
        EXPECT_NEAR(*s.figures[0], fc, 1e-4 * fc) << kv << " " << icp;
        EXPECT_NEAR(*s.figures[1], pm, 1e-4 * pm) << kv << " " << icp;
    }
}

// The table holds what each board ran with: with the charge-pump current
// drawn as an input (moved to the nearest current the chip offers) and
// spread as the chip's, its column is that input's value times the chip's
// spread, not the design's nominal current times it; the columns carry
// their units.
TEST_F(StudyRunTest, TheCurrentColumnHoldsWhatEachBoardRanWith) {
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = 12;
    study.seed = 3;
    study.inputs.push_back({"PLL_VCO.Icp", {}, {StudySpread::kNormal, true, 40}});
    study.chip.chargePumpCurrent = {StudySpread::kUniform, true, 20};
    study.figures = {"LF_CPP_3C.Loop Bandwidth"};
    const StudyOutcome outcome = StudyRun::RunHere(GoldenBytes(kBuiltFilter), study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.inputNames, (std::vector<std::string>{"PLL_VCO.Icp", "charge pump current"}));
    EXPECT_EQ(outcome.inputUnits, (std::vector<std::string>{"A", "A"}));
    ASSERT_EQ(outcome.samples.size(), 12u);
    bool moved = false;
    for (std::size_t n = 0; n < outcome.samples.size(); ++n) {
        const StudySample& s = outcome.samples[n];
        // The board's draws in their order: the input, then the chip's current.
        SampleDraws draws(study.seed, n);
        draws.Normal();
        const double spread = 1 + 0.2 * (2 * draws.Uniform() - 1);
        ASSERT_EQ(s.inputs.size(), 2u);
        EXPECT_NEAR(s.inputs[1], s.inputs[0] * spread, 1e-12 * s.inputs[1]) << n;
        moved = moved || s.inputs[0] != outcome.samples[0].inputs[0];
    }
    EXPECT_TRUE(moved) << "every board drew the same current";
}

// A board's crystal is off by its own error: the transmitter's and the
// receiver's are drawn apart, and the packet's frequency offset is the
// carrier times their difference; the Stability rating stays the rating.
// A transmit-only design draws one crystal; a typed Freq Offset stays.
TEST_F(StudyRunTest, EachBoardHasItsOwnCrystalError) {
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    OpenedDesign design(bytes);
    const double rating = design.Figure("CRYSTAL_OSC.Stability").value_or(NAN);
    const double offset = design.Figure("PACKET_FORMAT.Freq Offset").value_or(NAN);
    ASSERT_GT(rating, 0);
    // The design's offset is both ends at their rating: 2 f rating / 1e6.
    const double carrier = offset * 1e6 / (2 * rating);
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = 20;
    study.seed = 5;
    study.chip.crystal = {StudySpread::kNormal, false, 10};
    study.figures = {"PACKET_FORMAT.Freq Offset", "CRYSTAL_OSC.Stability"};
    const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.inputNames, (std::vector<std::string>{"transmitter crystal", "receiver crystal"}));
    EXPECT_EQ(outcome.inputUnits, (std::vector<std::string>{"ppm", "ppm"}));
    ASSERT_EQ(outcome.samples.size(), 20u);
    double sum = 0, squares = 0;
    for (const StudySample& s : outcome.samples) {
        const double tx = s.inputs[0], rx = s.inputs[1];
        ASSERT_TRUE(s.figures[0] && s.figures[1]);
        EXPECT_NEAR(*s.figures[0], carrier * std::fabs(tx - rx) / 1e6, 1e-9 * carrier * 1e-6)
            << tx << " " << rx;
        EXPECT_EQ(*s.figures[1], rating);
        sum += tx + rx;
        squares += tx * tx + rx * rx;
    }
    // Signed errors about none, of the spread asked (40 draws).
    EXPECT_LT(std::fabs(sum / 40), 5.0);
    EXPECT_NEAR(std::sqrt(squares / 40), 10.0, 4.0);

    // A typed Freq Offset is the user's: it stays.
    const std::vector<BYTE> typed = EditedBytes(kTransceiver, {{"PACKET_FORMAT.Freq Offset", "1.5kHz"}});
    const StudyOutcome kept = StudyRun::RunHere(typed, study, nullptr);
    ASSERT_EQ(kept.refusal, "");
    for (const StudySample& s : kept.samples)
        EXPECT_EQ(s.figures[0], std::optional<double>(1500));

    const StudyOutcome alone =
        StudyRun::RunHere(GoldenBytes("lxq3683_ask_868_transmit_only.qel"), study, nullptr);
    ASSERT_EQ(alone.refusal, "");
    EXPECT_EQ(alone.inputNames, (std::vector<std::string>{"transmitter crystal"}));
}

// On a built design with every spread at zero, every board is the design
// itself, to the bit; a study input that is also a spread part is refused.
TEST_F(StudyRunTest, BoardsWithoutSpreadAreTheNominalDesign) {
    const std::vector<BYTE> bytes = GoldenBytes(kBuiltFilter);
    OpenedDesign design(bytes);
    const std::vector<DesignFigure> nominal = CollectDesignFigures(design.doc.Context());
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = 4;
    study.partTolerances = true;
    study.resistors = {StudySpread::kUniform, 0};
    study.capacitors = {StudySpread::kNormal, 0};
    study.inputs.push_back({"RADIO_LINK.Req'd Range", {}, {StudySpread::kNormal, true, 0}});
    study.chip.vcoGain = {StudySpread::kNormal, true, 0};
    study.chip.chargePumpCurrent = {StudySpread::kUniform, false, 0};
    for (const DesignFigure& f : nominal)
        if (f.object != "SPEC_ANALYSER") study.figures.push_back(f.object + "." + f.name);
    const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    EXPECT_TRUE(outcome.setupNotes.empty());
    ASSERT_EQ(outcome.samples.size(), 4u);
    int compared = 0;
    for (const StudySample& s : outcome.samples)
        for (std::size_t i = 0; i < study.figures.size(); ++i) {
            const DesignFigure* f = FindDesignFigure(nominal, study.figures[i]);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(SameBits(s.figures[i], f->value)) << study.figures[i];
            compared += f->value ? 1 : 0;
        }
    EXPECT_GT(compared, 200);

    study.inputs.push_back({"LF_CPP_3C.C2", {}, {StudySpread::kNormal, true, 1}});
    EXPECT_EQ(StudyRun::RunHere(bytes, study, nullptr).refusal,
              "Input LF_CPP_3C.C2: the part spreads at its tolerance with the parts; spread it either as an "
              "input or with the parts.");
}

// A VCO gain or pump current drawn at or below zero makes no loop that can
// work (a negative one feeds back positively): the board is refused, with
// its own message number, no figures and outside every limit, and counted
// among the messages; the other boards are computed as ever.
TEST_F(StudyRunTest, AChipDrawAtOrBelowZeroIsRefused) {
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = 24;
    study.seed = 3;
    study.chip.vcoGain = {StudySpread::kNormal, true, 90};
    study.chip.chargePumpCurrent = {StudySpread::kNormal, true, 90};
    study.figures = {"LF_CPP_3C.Loop Bandwidth", "LF_CPP_3C.Phase Margin"};
    study.limits = {{"LF_CPP_3C.Phase Margin", ">=", -1000}};
    const StudyOutcome outcome = StudyRun::RunHere(GoldenBytes(kBuiltFilter), study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.samples.size(), 24u);
    int gains = 0, currents = 0, refused = 0;
    for (const StudySample& s : outcome.samples) {
        const bool gain = !(s.inputs[0] > 0), current = !(s.inputs[1] > 0);
        gains += gain;
        currents += current;
        const auto has = [&s](const char* words) {
            return std::find(s.messages.begin(), s.messages.end(), words) != s.messages.end();
        };
        EXPECT_EQ(has("VCO gain drawn at or below zero"), gain);
        EXPECT_EQ(has("charge pump current drawn at or below zero"), current);
        if (gain || current) {
            ++refused;
            EXPECT_EQ(s.messageId, kChipDrawRefused);
            EXPECT_FALSE(s.figures[0] || s.figures[1]);
        } else {
            EXPECT_EQ(s.messageId, 0u);
            ASSERT_TRUE(s.figures[1]);
            EXPECT_GT(*s.figures[1], 0);
        }
    }
    ASSERT_GT(gains, 0);
    ASSERT_GT(currents, 0);
    // Every computed board meets the limit; none refused does.
    EXPECT_EQ(outcome.yield.total, 24);
    EXPECT_EQ(outcome.yield.inside, 24 - refused);
    const auto counted = [&](const char* words) {
        for (const auto& [text, count] : outcome.messageCounts)
            if (text == words) return count;
        return 0;
    };
    EXPECT_EQ(counted("VCO gain drawn at or below zero"), gains);
    EXPECT_EQ(counted("charge pump current drawn at or below zero"), currents);
    EXPECT_EQ(counted(kRefusedDrawWords), 0);
}

// One normal input against one limit: the share inside is the normal
// distribution's, within the run's 99 % interval.
TEST_F(StudyRunTest, YieldOfOneNormalInputIsTheNormalDistribution) {
    // Free space: the margin falls by 20 log10(d / d0) dB, so "margin >= m"
    // holds while d <= d0 10^((M0 - m)/20).
    const std::vector<BYTE> bytes = EditedBytes(
        kTransceiver, {{"RADIO_LINK.Prop. Model", "Free Space"}, {"RADIO_LINK.Req'd Range", "1000m"}});
    OpenedDesign design(bytes);
    const double m0 = design.Figure("RADIO_LINK.Link Margin").value_or(NAN);
    ASSERT_TRUE(std::isfinite(m0));
    const double sigma = 100;  // m
    const double bound = 1080; // m: 0.8 sigma above the nominal range
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = 10000;
    study.seed = 1;
    study.inputs.push_back({"RADIO_LINK.Req'd Range", {}, {StudySpread::kNormal, false, sigma}});
    study.figures = {"RADIO_LINK.Link Margin"};
    study.limits = {{"RADIO_LINK.Link Margin", ">=", m0 - 20 * std::log10(bound / 1000)}};
    const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.yield.total, 10000);
    const double expected = 0.5 * std::erfc(-0.8 / std::sqrt(2.0)); // P(Z <= 0.8)
    EXPECT_LE(outcome.yield.low, expected);
    EXPECT_GE(outcome.yield.high, expected);
    EXPECT_NEAR(outcome.yield.high - outcome.yield.low,
                2 * kNormal99 * std::sqrt(expected * (1 - expected) / 1e4), 1e-3);
}

// A sample whose pass ends in an error is kept and its message counted, and
// it has no figures (not those of the sample before it); the sample after
// it computes what a run of its own value alone computes.
TEST_F(StudyRunTest, AFailedSampleIsCountedAndHasNoFigures) {
    DesignStudy study;
    study.inputs.push_back(Swept("LF_CPP_3C.Phase Margin", {StudyRange::kList, 0, 0, 1, {45, 85, 60, 89}}));
    study.figures = {"LF_CPP_3C.C1", "RADIO_LINK.Link Margin"};
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    const StudyOutcome outcome = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.samples.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const StudySample& s = outcome.samples[i];
        const bool fails = i % 2 == 1; // 85 and 89 degrees put the last pole too low
        EXPECT_EQ(s.messageId, fails ? 201u : 0u);
        ASSERT_EQ(s.figures.size(), 2u);
        EXPECT_EQ(s.figures[0].has_value(), !fails);
        EXPECT_EQ(s.figures[1].has_value(), !fails);
    }
    ASSERT_FALSE(outcome.messageCounts.empty());
    EXPECT_EQ(outcome.messageCounts[0].first.rfind("Error 201: Loop Filter Error - ", 0), 0u)
        << outcome.messageCounts[0].first;
    EXPECT_EQ(outcome.messageCounts[0].second, 2);

    study.inputs[0].range.values = {60};
    const StudyOutcome alone = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(alone.samples.size(), 1u);
    EXPECT_TRUE(SameBits(alone.samples[0].figures[0], outcome.samples[2].figures[0]));
    EXPECT_TRUE(SameBits(alone.samples[0].figures[1], outcome.samples[2].figures[1]));
}

// A sweep is checked as it is set up: a linear range whose points a
// whole-number row would move is refused; one on whole numbers runs.
TEST_F(StudyRunTest, SetUpRefusesARangeWhosePointsTheRowWouldMove) {
    DesignStudy study;
    study.inputs.push_back(Swept("PACKET_FORMAT.Preamble Length", {StudyRange::kLinear, 30, 40, 4, {}}));
    study.figures = {"POWER_CONS.Battery Life"};
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    const StudyOutcome refused = StudyRun::RunHere(bytes, study, nullptr);
    EXPECT_EQ(refused.refusal.rfind("Input PACKET_FORMAT.Preamble Length: the range has points the row "
                                    "cannot take (\"Preamble Length\" took 33bits",
                                    0),
              0u)
        << refused.refusal;
    EXPECT_TRUE(refused.samples.empty());
    study.inputs[0].range.points = 11;
    const StudyOutcome ran = StudyRun::RunHere(bytes, study, nullptr);
    EXPECT_EQ(ran.refusal, "");
    EXPECT_TRUE(ran.setupNotes.empty());
    ASSERT_EQ(ran.samples.size(), 11u);
    // A longer preamble keeps the transmitter on longer: the battery lasts less.
    for (std::size_t i = 1; i < ran.samples.size(); ++i)
        EXPECT_LT(*ran.samples[i].figures[0], *ran.samples[i - 1].figures[0]) << i;
}

// A range's ends are read before its values are counted: ends with a
// letter or a unit run the same points as their plain numbers, and a log
// range with an end at 0 gets the same refusal however its ends are written.
TEST_F(StudyRunTest, ARangeCountsItsValuesOnceItsEndsRead) {
    const std::vector<BYTE> bytes = GoldenBytes(kTransceiver);
    auto run = [&bytes](const std::string& range, std::string& why) {
        const std::optional<DesignStudy> study = ReadDesignStudy(
            "kind sweep\ninput LF_CPP_3C.Loop Bandwidth = " + range + "\nfigure LF_CPP_3C.Phase Margin\n",
            why);
        if (!study) return StudyOutcome{};
        return StudyRun::RunHere(bytes, *study, nullptr);
    };
    std::string why;
    const StudyOutcome plain = run("log 10000 100000 3", why);
    ASSERT_EQ(plain.refusal, "");
    ASSERT_EQ(plain.samples.size(), 3u);
    // 10 kHz, sqrt(10) times it, 100 kHz.
    EXPECT_EQ(plain.samples[0].inputs[0], 1e4);
    EXPECT_NEAR(plain.samples[1].inputs[0], 1e4 * std::sqrt(10.0), 1e-9);
    EXPECT_EQ(plain.samples[2].inputs[0], 1e5);
    for (const char* written : {"log 10k 100k 3", "log 10kHz 100000 3", "log 10000 0.1M 3"}) {
        SCOPED_TRACE(written);
        const StudyOutcome lettered = run(written, why);
        EXPECT_EQ(lettered.refusal, "");
        ASSERT_EQ(lettered.samples.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(lettered.samples[i].inputs, plain.samples[i].inputs) << i;
            EXPECT_TRUE(SameBits(lettered.samples[i].figures[0], plain.samples[i].figures[0])) << i;
        }
    }
    for (const char* written : {"log 0 100000 5", "log 0 100k 5", "log 10k -1 5", "log 10kHz 0 5"}) {
        SCOPED_TRACE(written);
        EXPECT_TRUE(run(written, why).samples.empty());
        EXPECT_EQ(why, "line 2: a log range runs between values above 0");
    }
}

TEST_F(StudyRunTest, RefusesWhatTheDesignDoesNotHave) {
    const struct {
        const char* input;
        const char* figure;
        const char* refusal;
    } cases[] = {
        {"RADIO_LINK.Nothing", "RADIO_LINK.Link Margin",
         "The design has no numeric parameter RADIO_LINK.Nothing."},
        {"RADIO_LINK.Prop. Model", "RADIO_LINK.Link Margin",
         "The design has no numeric parameter RADIO_LINK.Prop. Model."},
        {"RADIO_LINK.Req'd Range", "Report.Nothing", "The design has no figure Report.Nothing."},
        // What the design holds near a name it has not.
        {"RADIO_LINK.Range", "RADIO_LINK.Link Margin",
         "The design has no numeric parameter RADIO_LINK.Range; nearest: RADIO_LINK.Req'd Range (Required "
         "Range), RADIO_LINK.Max Range (Maximum Range)."},
        {"RADIO.Req'd Range", "RADIO_LINK.Link Margin",
         "The design has no numeric parameter RADIO.Req'd Range; the design has no object RADIO (nearest: "
         "RADIO_LINK)."},
    };
    for (const auto& c : cases) {
        DesignStudy study;
        study.inputs.push_back(Swept(c.input, {StudyRange::kLinear, 1, 2, 2, {}}));
        study.figures = {c.figure};
        const StudyOutcome outcome = StudyRun::RunHere(GoldenBytes(kTransceiver), study, nullptr);
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_TRUE(outcome.samples.empty());
    }
}

} // namespace
