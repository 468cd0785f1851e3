/*
 * Builds fresh designs of named chips and modulations and checks what the transmitter derives from
 * them: PA choices and chip class, the ASK low level and depth reached, radiated level, supply
 * current, ASK pulling, warnings and their log text, programming keys, update ids, record round
 * trips and list-row captions. Design ends in SetLevel, so each design is recalculated before it
 * is read.
 */
#include "linksim/transmitter.h"

#include "chipdata/simple_ini_file.h"
#include "chipdata/wiz_data.h"
#include "core/parameters/edit_list_model.h"
#include "synth/channel_frequency.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Members are initialised in declaration order, so f exists before the three Add calls that use
// it; the wizard data carries the wanted depth in and the actual depth out.
struct TransmitterBench {
    DesignFixture f;
    ELOWizData& wiz = f.Add<ELOWizData>(kSlotWizData);
    // The carrier, set by the tests that need one.
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency, false);
    ELOTransmitter& tx = f.Add<ELOTransmitter>(kSlotTransmitter);

    // A new design of the chip and modulation (set as given), then "PA Level"
    // and the wanted depth, and a full recalculation.
    void Design(const char* chip, int modulation, double paLevel = 10.0, double depth = 50.0) {
        DesignSpec spec;
        spec.chip = chip;
        spec.modulation = modulation;
        auto settings = SettingsFor(spec);
        settings->modulationIndex = modulation;
        f.NewDesign(std::move(settings));
        SetLevel(paLevel, depth);
    }
    // Both inputs are set before the one recalculation. The level snaps to the nearest PA choice,
    // so the value read back can differ from the one asked for: 10.0 becomes 10.19 on LXQ3683.
    void SetLevel(double paLevel, double depth) {
        tx.m_paLevel.SetNearestChoice(paLevel, false);
        wiz.m_desiredDepth.SetValue(depth, false);
        tx.Recalculate(nullptr, 1);
    }
};

struct TransmitterDesign : ::testing::Test, TransmitterBench {};

TEST(TransmitterLevels, ChoicesFollowThePAClassOfTheChip) {
    struct Case {
        const char* chip;
        int count;
        double last;
    } cases[] = {{"LXQ3643", 96, 12},
                 {"LXQ3647", 96, 12},
                 {"LXQ3649", 63, 13},
                 {"LXQ3683", 63, 13},
                 {"LXQ3687", 63, 13}};
    for (const Case& c : cases) {
        TransmitterBench b;
        b.Design(c.chip, MOD_FSK);
        for (ELDouble* level : {&b.tx.m_paLevel, &b.tx.m_paLevelLow}) {
            const auto& choices = level->GetChoiceValues();
            ASSERT_EQ(choices.count, c.count) << c.chip;
            EXPECT_DOUBLE_EQ(choices[0], -16.0) << c.chip;
            EXPECT_NEAR(choices[c.count - 1], c.last, 1e-12) << c.chip;
        }
        EXPECT_EQ(b.tx.GetChipClass(), c.count == 96 ? 1 : 2) << c.chip;
    }
}

// 10 dBm is no PA choice: the level snaps to the nearest, and the low level
// is the choice nearest P + 20 log10(1 - d/100).
TEST(TransmitterAsk, LowLevelAndActualDepthFromTheWantedDepth) {
    struct Case {
        const char* chip;
        double high;
        double low;
        double depth;
    } cases[] = {{"LXQ3683", 10.19, 4.11, 50.34}, {"LXQ3643", 9.94, 4.04, 49.27}};
    for (const Case& c : cases) {
        TransmitterBench b;
        b.Design(c.chip, MOD_ASK, 10.0, 50.0);
        const double p = b.tx.m_paLevel.Value();
        const double low = b.tx.m_paLevelLow.Value();
        EXPECT_NEAR(p, c.high, 0.005) << c.chip;
        EXPECT_NEAR(low, c.low, 0.005) << c.chip;
        EXPECT_NEAR(low, b.tx.m_paLevelLow.NearestChoice(p + 20 * std::log10(0.5)), 1e-12) << c.chip;
        EXPECT_NEAR(b.tx.GetActualDepth(), c.depth, 0.005) << c.chip;
        EXPECT_NEAR(b.tx.GetActualDepth(), 100 * (1 - std::pow(10, (low - p) / 20)), 1e-9) << c.chip;
        EXPECT_DOUBLE_EQ(b.wiz.m_actualDepth.Value(), b.tx.GetActualDepth()) << c.chip;
        EXPECT_EQ(b.tx.GetPALevelMode(), ELOTransmitter::kTwoLevels);
        EXPECT_EQ(b.tx.GetWarnings(), 0) << c.chip;
    }
}

// With P at −16 dBm the low level has no lower choice, so both levels sit at −16 and the depth is
// 0. The no-ASK-level flag then gives one reported warning, logged as warning 206.
TEST_F(TransmitterDesign, AskAtTheLowestChoiceReachesNoDepth) {
    Design("LXQ3683", MOD_ASK, -16.0, 50.0);
    EXPECT_DOUBLE_EQ(tx.m_paLevelLow.Value(), -16.0);
    EXPECT_DOUBLE_EQ(tx.GetActualDepth(), 0.0);
    EXPECT_TRUE(tx.GetWarnings() & ELOTransmitter::kWarnNoAskLevel);
    EXPECT_EQ(tx.ReportWarnings(), 1);
    EXPECT_NE(f.log.Text().find("Warning 206: Cannot achieve ASK with current tx power setting"),
              std::string::npos);
}

// Full depth (and more) has no finite low level: the lowest choice is the target.
TEST_F(TransmitterDesign, FullDepthTargetsTheLowestChoice) {
    // At 100% the target P + 20 log10(0) is −∞, and at 150% it is the logarithm of a negative
    // number. Both still end at the lowest choice, with a finite depth and no warning.
    for (double depth : {100.0, 150.0}) {
        Design("LXQ3683", MOD_ASK, 10.0, depth);
        EXPECT_DOUBLE_EQ(tx.m_paLevelLow.Value(), -16.0) << depth;
        EXPECT_TRUE(std::isfinite(tx.GetActualDepth())) << depth;
        EXPECT_EQ(tx.GetWarnings(), 0) << depth;
    }
    // Once P itself is −16, full depth falls back to the no-depth case above.
    SetLevel(-16.0, 100.0);
    EXPECT_DOUBLE_EQ(tx.m_paLevelLow.Value(), -16.0);
    EXPECT_DOUBLE_EQ(tx.GetActualDepth(), 0.0);
    EXPECT_TRUE(tx.GetWarnings() & ELOTransmitter::kWarnNoAskLevel);
}

// The expected level is P plus the modulation's mean offset, less the 1.5 dB filter loss. OOK
// halves the mean power (−3.01 dB), GOOK quarters it (−6.02 dB), FSK and 4RCFSK keep P, and ASK
// averages the linear powers of its two levels.
TEST(TransmitterRadiation, MeanPowerOverTheModulationLessFilterLoss) {
    struct Case {
        int modulation;
        double offset; // dB from P, or NaN for the ASK mean
    } cases[] = {{MOD_ASK, NAN}, {MOD_OOK, -3.01}, {MOD_GOOK, -6.02}, {MOD_FSK, 0.0}, {MOD_4RCFSK, 0.0}};
    for (const Case& c : cases) {
        TransmitterBench b;
        b.Design("LXQ3683", c.modulation);
        b.tx.m_filterLoss.SetValue(1.5, false);
        const double p = b.tx.m_paLevel.Value();
        double expected = p + c.offset - 1.5;
        if (std::isnan(c.offset)) {
            const double low = b.tx.m_paLevelLow.Value();
            expected = 10 * std::log10((std::pow(10, low / 10) + std::pow(10, p / 10)) / 2) - 1.5;
        }
        EXPECT_NEAR(b.tx.GetRadiatedLevel(), expected, 1e-9) << c.modulation;
    }
}

// Outside the points the first or last value is held; between points the value is linear, so 5
// gives (19.1 + 28.5) / 2 = 23.8.
TEST(InterpolateClamped, BelowOnBetweenAndAbove) {
    const CurvePoint points[] = {{-20, 14.8}, {-10, 15.9}, {0, 19.1}, {10, 28.5}};
    const int n = static_cast<int>(std::size(points));
    EXPECT_DOUBLE_EQ(InterpolateClamped(n, points, -30), 14.8);
    EXPECT_DOUBLE_EQ(InterpolateClamped(n, points, -20), 14.8);
    EXPECT_DOUBLE_EQ(InterpolateClamped(n, points, 0), 19.1);
    EXPECT_DOUBLE_EQ(InterpolateClamped(n, points, 10), 28.5);
    EXPECT_NEAR(InterpolateClamped(n, points, 5), (19.1 + 28.5) / 2, 1e-12);
    EXPECT_NEAR(InterpolateClamped(n, points, -15), (14.8 + 15.9) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(InterpolateClamped(n, points, 13), 28.5);
}

// The expected currents are written as interpolations. LXQ3683 at −16 dBm lies 0.4 of the way from
// −20 to −10, giving 14.8 + 1.1 × 0.4 = 15.24 mA, and LXQ3649 at 13 gives 32.25 mA. GetTxCurrent
// is in amps.
TEST(TransmitterCurrent, TableOfTheChipAtThePALevel) {
    struct Case {
        const char* chip;
        double level;
        double milliamps;
    } cases[] = {{"LXQ3683", -16, 14.8 + (15.9 - 14.8) * 0.4},
                 {"LXQ3683", 13, 28.5},
                 {"LXQ3647", -16, 19},
                 {"LXQ3649", 13, 24 + 11 * 0.75},
                 {"LXQ3683-1", 13, 21},
                 {"LXQ3686", -16, 14.6 + (15.8 - 14.6) * 0.4}};
    for (const Case& c : cases) {
        TransmitterBench b;
        b.Design(c.chip, MOD_FSK, c.level);
        ASSERT_DOUBLE_EQ(b.tx.m_paLevel.Value(), c.level) << c.chip;
        EXPECT_NEAR(b.tx.GetTxCurrent(), c.milliamps * 1e-3, 1e-12) << c.chip << " " << c.level;
    }
}

// ASK on LXQ3683 at 10 dBm and 50% puts the high level at choice 56 and the low one at 43. The
// carrier is set and recalculated before the pulling is read.
TEST_F(TransmitterDesign, AskPullingBetweenTheTwoLevels) {
    Design("LXQ3683", MOD_ASK, 10.0, 50.0);
    channel.m_frequency.SetValue(433.92e6, false);
    tx.Recalculate(nullptr, 0);
    ASSERT_EQ(tx.m_paLevel.NearestChoiceIndex(), 56);
    ASSERT_EQ(tx.m_paLevelLow.NearestChoiceIndex(), 43);
    EXPECT_NEAR(tx.GetAskPulling(), -24.84e3, 5.0);
    const double f0 = 433.92e6;
    // The high level's pull at index 56 is 433.92e6 × 0.000109 × sin(−7 × 2π / 102) ≈ 47297 ×
    // −0.418 ≈ −19.77 kHz.
    const double pull56 = f0 * 0.000109 * std::sin(-7 * 2 * kPi / 102);

    // At the lowest choice (index 0) the PA pulls by a fixed fraction.
    tx.m_paLevelLow.SetValue(-16.0, false);
    // The pulling is the low level's pull less the high level's: −114989 − (−19768) ≈ −95.2 kHz.
    EXPECT_NEAR(tx.GetAskPulling(), f0 * -0.000265 - pull56, 1e-6);
}

// Only 4FSK and 4RCFSK raise the alternating-pattern warning, and its log text names PRBS9 in its
// place; 4GFSK and binary FSK raise none.
TEST(TransmitterPattern, AlternatingPatternWarnsForFourLevelFskWithoutShaping) {
    struct Case {
        int modulation;
        bool warning;
    } cases[] = {{MOD_4FSK, true}, {MOD_4RCFSK, true}, {MOD_4GFSK, false}, {MOD_FSK, false}};
    for (const Case& c : cases) {
        TransmitterBench b;
        b.Design("LXQ3683", c.modulation);
        ASSERT_EQ(b.tx.m_dataPattern.SelectId(ELOTransmitter::kAlternatingPattern), 1);
        b.tx.Recalculate(nullptr, 0);
        EXPECT_EQ((b.tx.GetWarnings() & ELOTransmitter::kWarnAlternatingPattern) != 0, c.warning)
            << c.modulation;
        if (c.warning) {
            EXPECT_EQ(b.tx.ReportWarnings(), 1);
            EXPECT_NE(
                b.f.log.Text().find("Alternating data pattern only works in binary modulation types, PRBS9 "
                                    "will be used."),
                std::string::npos);
        }
    }
}

// The Tx section holds PA choice indices, 56 and 43 for this ASK design, while an FSK design
// writes a single entry. The writer leaves no section open.
TEST_F(TransmitterDesign, TxKeysAndEditRules) {
    Design("LXQ3683", MOD_ASK, 10.0, 50.0);
    SimpleIniFile ini;
    tx.WriteProgrammingKeys(ini);
    EXPECT_FALSE(ini.HasCurrentSection());
    const auto* section = ini.FindSection("Tx");
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->entries.size(), 2u);
    EXPECT_EQ(section->entries[0].key, "PALevel");
    EXPECT_EQ(section->entries[0].value, "56");
    EXPECT_EQ(section->entries[1].key, "PALevelLow");
    EXPECT_EQ(section->entries[1].value, "43");

    Design("LXQ3683", MOD_FSK, 0.0);
    SimpleIniFile fsk;
    tx.WriteProgrammingKeys(fsk);
    ASSERT_NE(fsk.FindSection("Tx"), nullptr);
    EXPECT_EQ(fsk.FindSection("Tx")->entries.size(), 1u);

    // Ids 1 to 5 are the transmitter's item ids from the template table, and they return 1 along
    // with the first template variable id; 0, 6 and 0x10000 return 0.
    for (int id : {1, 2, 3, 4, 5, kFirstTemplateVariableId})
        EXPECT_EQ(tx.OnUpdate(id), 1) << id;
    for (int id : {0, 6, 0x10000})
        EXPECT_EQ(tx.OnUpdate(id), 0) << id;
}

TEST_F(TransmitterDesign, RecordRoundTripsAndRefusesTruncation) {
    Design("LXQ3683", MOD_ASK, 10.0, 50.0);
    ExpectRecordRoundTrips(tx, [&] { return std::make_unique<ELOTransmitter>(*f.context); });
}

} // namespace

namespace {

TEST_F(TransmitterDesign, LowLevelRowAndCaptionsFollowTheModulation) {
    EdListModel list;
    // The rows are attached before any design, so each Design must update them. The repeated ASK
    // case shows the hidden low row coming back.
    EdListRow highRow(&list, 1, 0, 16);
    EdListRow lowRow(&list, 2, 0, 16);
    tx.m_paLevel.AttachRow(&highRow);
    tx.m_paLevelLow.AttachRow(&lowRow);
    struct Case {
        int modulation;
        const char* caption;
        bool lowShown;
    } cases[] = {{MOD_ASK, "PA Level (High)", true},
                 {MOD_OOK, "PA Level (Peak)", false},
                 {MOD_GFSK, "PA Level", false},
                 {MOD_ASK, "PA Level (High)", true}};
    for (const Case& c : cases) {
        Design("LXQ3683", c.modulation);
        EXPECT_EQ(highRow.GetText(), c.caption) << c.modulation;
        EXPECT_EQ(lowRow.IsVisible(), c.lowShown) << c.modulation;
    }
    EXPECT_EQ(lowRow.GetText(), "PA Level (Low)");
}

} // namespace
