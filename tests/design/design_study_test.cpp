/*
 * Tests the design study's text form. WriteDesignStudy writes a study as one statement per line,
 * and ReadDesignStudy reads it back to an equal study or refuses it with a reason that names the
 * line. Input values and limit values are read first as text. ResolveStudyInput and
 * ResolveStudyLimit later convert that text in the parameter's or figure's unit, and the study
 * still writes it back as typed. StudyProblem says why a study cannot run, and StudyLimitHolds
 * with StudyYield count the samples that meet every limit.
 */
#include "design/design_study.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Every field is set away from its default, so the written form must contain each kind of
// statement. The list input, the spread-only input and the limits given in an order other than the
// figures' order all have to survive.
DesignStudy FullStudy() {
    DesignStudy s;
    s.kind = DesignStudy::kTolerance;
    // The largest 64-bit unsigned value, so the seed must be written with all of its digits.
    s.seed = 18446744073709551615ULL;
    s.samples = 10000;
    s.partTolerances = true;
    StudyInput a;
    a.path = "RADIO_LINK.Req'd Range";
    // A log range from 10 to 1000 in 21 points. The spread's true flag is what puts the "%" after
    // 2.5 in the written text.
    a.range = {StudyRange::kLog, 10, 1000, 21, {}};
    a.spread = {StudySpread::kNormal, true, 2.5};
    StudyInput b;
    b.path = "CRYSTAL_OSC.Frequency";
    b.range.scale = StudyRange::kList;
    // A list input carries its values alone; its ends are zeroed so they cannot show in the text.
    b.range.from = b.range.to = 0;
    b.range.values = {1e7, 2.6e7, 0.1};
    StudyInput c;
    c.path = "PLL_VCO.Kvco";
    // A spread with no range and the flag false: it is written as a bare number, "uniform
    // 1250000", with no "%".
    c.spread = {StudySpread::kUniform, false, 1.25e6};
    s.inputs = {a, b, c};
    s.chip.vcoGain = {StudySpread::kNormal, true, 5};
    s.chip.crystal = {StudySpread::kUniform, false, 10};
    s.figures = {"RADIO_LINK.Link Margin", "Report.Lock Time to 1.0kHz"};
    s.limits = {{"Report.Lock Time to 1.0kHz", "<", 1e-4}, {"RADIO_LINK.Link Margin", ">=", -0.5}};
    return s;
}

// The text is kept in design files: its form must hold still.
TEST(DesignStudy, WritesItsTextForm) {
    // The statement order is fixed: kind, seed, samples, parts, inputs, chip, figures, limits.
    // Inputs and limits keep the order they hold. Number forms differ by statement: list values
    // come out as 1e+07, while the limit 1e-4 comes out as 1e-04.
    EXPECT_EQ(WriteDesignStudy(FullStudy()), "kind tolerance\n"
                                             "seed 18446744073709551615\n"
                                             "samples 10000\n"
                                             "parts at tolerance\n"
                                             "input RADIO_LINK.Req'd Range = log 10 1000 21 normal 2.5 %\n"
                                             "input CRYSTAL_OSC.Frequency = list 1e+07 2.6e+07 0.1\n"
                                             "input PLL_VCO.Kvco = uniform 1250000\n"
                                             "chip vco gain = normal 5 %\n"
                                             "chip crystal = uniform 10\n"
                                             "figure RADIO_LINK.Link Margin\n"
                                             "figure Report.Lock Time to 1.0kHz\n"
                                             "limit Report.Lock Time to 1.0kHz < 1e-04\n"
                                             "limit RADIO_LINK.Link Margin >= -0.5\n");
}

// Each study, written and read again, must compare equal to itself, which includes the default
// study.
TEST(DesignStudy, ReadsBackWhatItWrites) {
    DesignStudy awkward;
    awkward.inputs.push_back({"A.B", {}, {}}); // neither range nor spread set
    // A name holding "=", a tiny negative end and 1/3 must come back as the same doubles, so the
    // written number carries enough digits for an exact round trip.
    awkward.inputs.push_back({"X.a=b", {StudyRange::kLinear, -1e-300, 1.0 / 3, 1, {}}, {}});
    // A figure holding "<" must not be split at that character. The value 0.1 + 0.2 is not exactly
    // 0.3, so it tests that the written digits are exact.
    awkward.limits.push_back({"Report.x<y", ">", 0.1 + 0.2});
    for (const DesignStudy& study : {DesignStudy{}, FullStudy(), awkward}) {
        std::string why;
        const std::optional<DesignStudy> read = ReadDesignStudy(WriteDesignStudy(study), why);
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(*read, study) << WriteDesignStudy(study);
    }
}

// A hand-written set-up: comments, blanks, CR LF, "%" joined to the number.
TEST(DesignStudy, ReadsAHandWrittenSetUp) {
    std::string why;
    // A comment line, a blank line, CR LF endings, leading and doubled spaces, "=" without spaces,
    // "3%" joined to its number and a limit without spaces around ">=" are all accepted.
    const std::optional<DesignStudy> s =
        ReadDesignStudy("# range\r\n\r\n  kind sweep\r\ninput  radio_link.req'd range=linear 10 100 10 \r\n"
                        "chip Charge Pump Current = uniform 3%\nlimit RADIO_LINK.Link Margin>=0\n",
                        why);
    ASSERT_TRUE(s) << why;
    ASSERT_EQ(s->inputs.size(), 1u);
    // The path is kept in the case it was typed in.
    EXPECT_EQ(s->inputs[0].path, "radio_link.req'd range");
    // A linear range from 10 to 100 with 10 points yields 10 values.
    EXPECT_EQ(StudyRangeValues(s->inputs[0].range).size(), 10u);
    // The chip name is matched whatever its case, and "3%" sets the relative flag with the amount
    // 3.
    EXPECT_EQ(s->chip.chargePumpCurrent, (StudySpread{StudySpread::kUniform, true, 3}));
    ASSERT_EQ(s->limits.size(), 1u);
    EXPECT_EQ(s->limits[0], (StudyLimit{"RADIO_LINK.Link Margin", ">=", 0}));
}

// A chip's amount may carry its unit; a bare number is in Hz/V, A and ppm;
// each is written back in the form it was read.
TEST(DesignStudy, ChipAmountsCarryTheirUnits) {
    const struct {
        const char* line;
        double amount;
    } cases[] = {
        {"chip vco gain = normal 5 MHz/V", 5e6},
        {"chip vco gain = normal 5000000", 5e6},
        {"chip vco gain = uniform 250kHz/V", 2.5e5},
        {"chip charge pump current = normal 0.2 mA", 0.2e-3},
        {"chip charge pump current = normal 200u", 200e-6},
        {"chip charge pump current = normal 0.0002", 0.0002},
        {"chip crystal = normal 10 ppm", 10},
        {"chip crystal = normal 10", 10},
        {"chip crystal = normal 10 %", 10},
    };
    for (const auto& c : cases) {
        std::string why;
        const std::optional<DesignStudy> s = ReadDesignStudy(c.line, why);
        ASSERT_TRUE(s) << c.line << ": " << why;
        // Each case sets one chip spread only, so the first whose shape is not kNone is the one
        // that was read.
        const StudySpread& spread = s->chip.vcoGain.shape != StudySpread::kNone ? s->chip.vcoGain
                                    : s->chip.chargePumpCurrent.shape != StudySpread::kNone
                                        ? s->chip.chargePumpCurrent
                                        : s->chip.crystal;
        // Amounts are stored in the base unit: 5 MHz/V gives 5e6, and 200u gives 200e-6. A
        // crystal's "%" amount stays 10.
        EXPECT_DOUBLE_EQ(spread.amount, c.amount) << c.line;
        const std::string written = WriteDesignStudy(*s);
        // The line is written back with its unit text exactly as it was read, not in the base
        // unit.
        EXPECT_NE(written.find(std::string(c.line) + '\n'), std::string::npos) << written;
    }
    const struct {
        const char* line;
        const char* why;
    } refused[] = {
        {"chip vco gain = normal 5 MHz", "\"MHz\" is no unit of this value, which is in Hz/V"},
        {"chip vco gain = normal -5 MHz/V", "\"-5 MHz/V\" is not an amount (a number, 0 or more)"},
        {"chip charge pump current = normal 0.2 mV", "\"mV\" is no unit of this value, which is in A"},
        {"chip crystal = normal 10 ppb", "\"ppb\" is no unit of this value, which is in ppm"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(ReadDesignStudy(c.line, why)) << c.line;
        EXPECT_EQ(why.rfind(std::string("line 1: ") + c.why, 0), 0u) << why;
    }
}

// One number grammar for scripts: an input's values, range ends and amount
// are read as --set reads a value, a bare number in the parameter's unit,
// engineering letters and the unit allowed, once the parameter's unit is
// known; each is written back as it was written.
TEST(DesignStudy, InputNumbersReadAsAScriptsNumbersAndSaveAsWritten) {
    const struct {
        const char* line;
        const char* unit;
        std::vector<double> values; // a list's, or a range's ends
        // For a list these are its values; for a range they are its two ends, and points are not
        // checked.
        double amount;              // NaN: no spread
    } cases[] = {
        {"input LF_CPP_3C.Loop Bandwidth = list 20k 30kHz 40000", "Hz", {20e3, 30e3, 40e3}, NAN},
        {"input LF_CPP_3C.Loop Bandwidth = linear 30k 100k 5", "Hz", {30e3, 100e3}, NAN},
        {"input POWER_CONS.Idle/Rx Time = list 0.02 100\xC2\xB5s 5m", "s", {0.02, 100e-6, 5e-3}, NAN},
        {"input POWER_CONS.Idle/Rx Time = log 1e-4 10ms 3", "s", {1e-4, 10e-3}, NAN},
        {"input RADIO_LINK.Req'd Range = list 250m 1e3", "m", {250, 1000}, NAN},
        {"input LF_CPP_3C.Loop Bandwidth = normal 2 kHz", "Hz", {}, 2e3},
        {"input PLL_VCO.Icp = list 0.5m normal 50u", "A", {0.5e-3}, 50e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string why;
        std::optional<DesignStudy> read = ReadDesignStudy(c.line, why);
        ASSERT_TRUE(read) << why;
        ASSERT_EQ(read->inputs.size(), 1u);
        // Written back as it was written, and read so again.
        const std::string written = WriteDesignStudy(*read);
        // The text written after reading still holds the line exactly as typed, prefixes included.
        EXPECT_NE(written.find(std::string(c.line) + '\n'), std::string::npos) << written;
        const std::optional<DesignStudy> again = ReadDesignStudy(written, why);
        ASSERT_TRUE(again) << why;
        EXPECT_EQ(*again, *read);
        // Read in the parameter's unit.
        StudyInput input = read->inputs[0];
        // Only here are the numbers converted, with the parameter's unit known. For example, 30kHz
        // becomes 30e3 and 5m becomes 5e-3 when the unit is "s".
        ASSERT_TRUE(ResolveStudyInput(input, c.unit, why)) << why;
        const StudyRange& r = input.range;
        // A list gives its values. A range gives its ends, unless the case expects none because it
        // is a spread-only line.
        const std::vector<double> got = r.scale == StudyRange::kList ? r.values
                                        : c.values.empty()           ? std::vector<double>{}
                                                                     : std::vector<double>{r.from, r.to};
        ASSERT_EQ(got.size(), c.values.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.values[i], 1e-12 * c.values[i]) << i;
        if (!std::isnan(c.amount)) {
            EXPECT_NEAR(input.spread.amount, c.amount, 1e-12 * c.amount);
        }
        // A resolved study equals the one as written: running the stored
        // set-up again is no new set-up.
        DesignStudy resolved = *read;
        resolved.inputs[0] = input;
        // Putting the resolved input in place of the read one leaves the study equal, so resolving
        // changes nothing that equality compares.
        EXPECT_EQ(resolved, *read);
    }
    const struct {
        const char* line;
        const char* unit;
        const char* why;
    } refused[] = {
        {"input RADIO_LINK.Req'd Range = list 5furlongs", "m",
         "Syntax Error: \"furlongs\" is no unit of this value, which is in m"},
        {"input POWER_CONS.Idle/Rx Time = list 20kHz", "s",
         "Syntax Error: \"kHz\" is no unit of this value, which is in s"},
        {"input LF_CPP_3C.Loop Bandwidth = log -1k 10k 3", "Hz", "a log range runs between values above 0"},
        {"input LF_CPP_3C.Loop Bandwidth = normal -2 kHz", "Hz", "\"-2 kHz\" is not an amount"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        std::string why;
        std::optional<DesignStudy> read = ReadDesignStudy(c.line, why);
        // Each of these lines reads without error: a wrong unit or a non-positive log end shows
        // only once the unit is known.
        ASSERT_TRUE(read) << why;
        EXPECT_FALSE(ResolveStudyInput(read->inputs[0], c.unit, why));
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

// The parts' tolerances: "parts at tolerance" alone takes resistors at 1 %
// and capacitors at 5 %, uniform, and is written back alone; a kind given
// otherwise is written after it.
TEST(DesignStudy, PartsKeepTheirKindsTolerance) {
    std::string why;
    const std::string usual = "kind tolerance\nseed 1\nsamples 1000\nparts at tolerance\n";
    const std::optional<DesignStudy> plain = ReadDesignStudy(usual, why);
    ASSERT_TRUE(plain) << why;
    // "parts at tolerance" alone gives resistors a uniform 1 % and capacitors a uniform 5 %.
    EXPECT_EQ(plain->resistors, (StudyPartTolerance{StudySpread::kUniform, 1}));
    EXPECT_EQ(plain->capacitors, (StudyPartTolerance{StudySpread::kUniform, 5}));
    // With those defaults, no resistor or capacitor line is written.
    EXPECT_EQ(WriteDesignStudy(*plain), usual);
    // Resistors are written before capacitors whatever order they were read in, and "10%" comes
    // back as "10 %".
    const std::string own = usual + "resistors at 0.5 % normal\ncapacitors at 10 % uniform\n";
    const std::optional<DesignStudy> given = ReadDesignStudy(usual + "capacitors at 10% uniform\n"
                                                                     "resistors at 0.5 % normal\n",
                                                             why);
    ASSERT_TRUE(given) << why;
    EXPECT_EQ(given->resistors, (StudyPartTolerance{StudySpread::kNormal, 0.5}));
    EXPECT_EQ(WriteDesignStudy(*given), own);
    // These are refused: a missing spread, a missing "at", 100 % or more, a negative amount and an
    // unknown shape.
    for (const char* refused : {"resistors at 1 %", "capacitors 5 % uniform", "resistors at 100 % uniform",
                                "resistors at -1 % normal", "capacitors at 5 % triangle"}) {
        EXPECT_FALSE(ReadDesignStudy(refused, why)) << refused;
        EXPECT_NE(why.find("line 1: "), std::string::npos) << why;
    }
}

TEST(DesignStudy, RefusesWhatItCannotTakeWhole) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"kind both", "line 1: a study is of kind"},
        {"kind sweep\nseed -1", "line 2: the seed"},
        {"samples 0", "1 to 1000000 samples"},
        {"samples 1000001", "1 to 1000000 samples"},
        {"input A.B", "write input NAME"},
        {"input = linear 1 2 3", "write input NAME"},
        {"input A.B = linear 1 2", "linear FROM TO POINTS"},
        {"input A.B = linear 1 2 0", "1 to 1000000 points"},
        {"input A.B = log 0 10 3", "above 0"},
        {"input A.B = list", "no values"},
        {"input A.B = list 1 x", "\"x\" is not a number"},
        {"input A.B = list 1 nan", "\"nan\" is not a number"},
        {"input A.B = linear 1 inf 3", "linear FROM TO POINTS"},
        {"input A.B = normal -1 %", "not an amount"},
        {"input A.B = normal 1 % 2", "\"2\" follows"},
        {"input A.B = triangle 1", "uniform or normal"},
        {"input A.B = normal", "no amount"},
        {"chip pll gain = normal 1", "vco gain, charge pump current and crystal"},
        {"chip crystal =", "spread is missing"},
        {"parts held", "parts at tolerance"},
        {"figure", "write figure"},
        {"limit A.B 5", "OP one of"},
        {"limit RADIO_LINK.Link Margin => 10", "\"=>\" is not an operator of a limit"},
        {"limit RADIO_LINK.Link Margin == 10", "\"==\" is not an operator of a limit"},
        {"limit RADIO_LINK.Link Margin = 10", "\"=\" is not an operator of a limit"},
        {"limit RADIO_LINK.Link Margin <> 10", "\"<>\" is not an operator of a limit"},
        {"limit RADIO_LINK.Link Margin >= ten", "\"ten\" is not a number"},
        {"limit < 5", "write OBJECT.Figure OP VALUE"},
        {"limit A.B >=", "write OBJECT.Figure OP VALUE"},
        {"sweep A.B", "\"sweep\" is no statement"},
        // A statement that holds one value is given once, as a batch switch is.
        {"samples 3\nsamples 5", "line 2: \"samples\" was given on line 1: a study takes one"},
        {"kind tolerance\n# then\nkind sweep", "line 3: \"kind\" was given on line 1"},
        {"seed 1\nseed 1", "line 2: \"seed\" was given on line 1"},
        {"parts at tolerance\nparts at tolerance", "line 2: \"parts\" was given on line 1"},
        {"resistors at 1 % uniform\nresistors at 2 % normal", "line 2: \"resistors\" was given on line 1"},
        {"chip vco gain = normal 5 %\nchip VCO gain = uniform 1 %",
         "line 2: \"chip vco gain\" was given on line 1"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ReadDesignStudy(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
    }
}

// One limit grammar for a study's limits, --check and the dialog: the value
// is read in the figure's unit with its prefixes once the figure is known,
// and written back as it was written.
TEST(DesignStudy, LimitsReadTheirValueInTheFiguresUnit) {
    const struct {
        const char* line;
        const char* unit;
        const char* op;
        // NaN means the value's unit is not the figure's unit, so resolving must fail.
        double bound; // NaN: the value is none in the unit
    } cases[] = {
        {"Report.Lock Detect Time < 1m", "s", "<", 1e-3},
        {"Report.Lock Detect Time < 100us", "s", "<", 1e-4},
        {"RADIO_LINK.Link Margin >= 10 dB", "dB", ">=", 10},
        {"RADIO_LINK.Link Margin>=-0.5", "dB", ">=", -0.5},
        {"Report.x<y <= 2k", "Hz", "<=", 2000},
        {"LF_CPP_3C.Phase Margin > 45 apples", "deg", ">", NAN},
        {"Report.Lock Time to 1.0kHz < 70\xCE\xBCs", "s", "<", 70e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        StudyLimit limit;
        std::string why, written;
        // The value's text as typed is returned through written, and it is what the study writes
        // back later.
        ASSERT_TRUE(ReadStudyLimit(c.line, limit, why, &written)) << why;
        EXPECT_EQ(limit.op, c.op);
        const bool resolves = ResolveStudyLimit(limit, c.unit, why);
        EXPECT_EQ(resolves, !std::isnan(c.bound)) << why;
        if (!resolves) {
            EXPECT_EQ(
                why.rfind(std::string("Syntax Error: \"apples\" is no unit of this value, which is in ") +
                              c.unit + " (",
                          0),
                0u)
                << why;
            continue;
        }
        // The value is now in the base unit: 100us gives 1e-4, and 2k gives 2000.
        EXPECT_NEAR(limit.value, c.bound, 1e-12 * std::fabs(c.bound));
        // A study keeps the value as written.
        DesignStudy study;
        study.limits = {limit};
        const std::string text = WriteDesignStudy(study);
        // The study writes the typed text, such as "1m", not the resolved number.
        EXPECT_NE(text.find(limit.figure + " " + c.op + " " + written), std::string::npos) << text;
        const std::optional<DesignStudy> read = ReadDesignStudy(text, why);
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(read->limits, study.limits);
    }
}

TEST(DesignStudy, SaysWhyAStudyCannotRun) {
    DesignStudy sweep;
    // A default study, a sweep with no inputs, cannot run, so a reason is given.
    EXPECT_NE(StudyProblem(sweep), "");
    sweep.inputs.push_back({"A.B", {StudyRange::kLinear, 1, 2, 1000, {}}, {}});
    EXPECT_EQ(StudyProblem(sweep), "");
    // The sweep points are the product of the inputs' points: 1000 here.
    EXPECT_EQ(StudySweepPoints(sweep), 1000);
    sweep.inputs.push_back({"C.D", {StudyRange::kLinear, 1, 2, 1001, {}}, {}});
    // 1000 × 1001 points is over the 1000000 ceiling, so the reason quotes it.
    EXPECT_NE(StudyProblem(sweep).find("1000000"), std::string::npos);
    sweep.inputs.back().range.points = 1000;
    // 1000 × 1000 reaches the ceiling exactly and is accepted.
    EXPECT_EQ(StudySweepPoints(sweep), 1000000);
    sweep.inputs.push_back(sweep.inputs.back());
    // A third input is refused because a sweep takes one or two.
    EXPECT_NE(StudyProblem(sweep).find("one or two"), std::string::npos);

    DesignStudy tolerance;
    tolerance.kind = DesignStudy::kTolerance;
    EXPECT_NE(StudyProblem(tolerance).find("Nothing spreads"), std::string::npos);
    tolerance.partTolerances = true;
    // Part tolerances alone are enough spread for a tolerance study.
    EXPECT_EQ(StudyProblem(tolerance), "");
    tolerance.inputs.push_back({"A.B", {}, {}});
    // An input in a tolerance study must carry a spread, and the reason names its path.
    EXPECT_NE(StudyProblem(tolerance).find("A.B has no spread"), std::string::npos);
}

// A figure not computed meets no limit; a limit names its figure as a user
// types it.
TEST(DesignStudy, YieldCountsSamplesInsideEveryLimit) {
    const struct {
        const char* op;
        double bound;
        bool below, at, above;
    } ops[] = {{"<", 1, true, false, false},
               {"<=", 1, true, true, false},
               {">", 1, false, false, true},
               {">=", 1, false, true, true},
               {"=", 1, false, false, false}};
    for (const auto& o : ops) {
        const StudyLimit limit{"A.B", o.op, o.bound};
        EXPECT_EQ(StudyLimitHolds(limit, 0.5), o.below) << o.op;
        EXPECT_EQ(StudyLimitHolds(limit, 1.0), o.at) << o.op;
        EXPECT_EQ(StudyLimitHolds(limit, 2.0), o.above) << o.op;
        // A figure that is missing fails every operator.
        EXPECT_FALSE(StudyLimitHolds(limit, std::nullopt)) << o.op;
        // A figure that is not finite was not computed: it fails every limit.
        for (double notFinite : {INFINITY, -INFINITY, NAN})
            EXPECT_FALSE(StudyLimitHolds(limit, notFinite)) << o.op << " " << notFinite;
    }

    DesignStudy study;
    study.figures = {"Report.Phase Margin", "Report.Lock Time"};
    // "report.phasemargin" meets "Report.Phase Margin": case and spaces are ignored in the
    // figure's name.
    study.limits = {{"report.phasemargin", ">=", 45}, {"Report.Lock Time", "<", 1e-4}};
    std::vector<StudySample> samples(4);
    samples[0].figures = {50.0, 5e-5};         // inside
    samples[1].figures = {40.0, 5e-5};         // margin too small
    samples[2].figures = {50.0, std::nullopt}; // lock not reached
    samples[3].figures = {45.0, 9e-5};         // inside
    // Samples 0 and 3 pass, since 45 >= 45 and 9e-5 < 1e-4. Sample 1 fails on the margin, and
    // sample 2 on the missing lock time, giving 2 of 4 and a share of 0.5.
    const YieldEstimate y = StudyYield(study, samples);
    EXPECT_EQ(y.inside, 2);
    EXPECT_EQ(y.total, 4);
    EXPECT_EQ(y.share, 0.5);
    // The low and high bounds lie on either side of the share.
    EXPECT_LT(y.low, 0.5);
    EXPECT_GT(y.high, 0.5);
    // A limit on a figure the study does not read fails every sample.
    study.limits.push_back({"Report.Jitter", "<", 1});
    // Report.Jitter is not among the study's figures, so no sample meets it and none is counted
    // inside.
    EXPECT_EQ(StudyYield(study, samples).inside, 0);
}

} // namespace
