/*
 * Checks the receiver block: sensitivity from the noise floor, the modulation index and ASK depth
 * penalties, each chip's mode rows, the demodulator and IF bandwidth choices, and how user choices
 * last. ReceiverBench builds a design with the wizard data block and the receiver. Its Design
 * method starts a new design from a spec, sets the wizard's modulation index and depth and
 * recalculates the receiver. A mode row takes effect when an index is selected and the kRxMode id
 * is passed to OnUpdate before Recalculate. A demodulator choice is kept by marking it with
 * ELM_USER_CHOICE. Later tests cover recalculation, new designs, reopening, rebinding, programming
 * keys, record round trips and edit list rows.
 */
#include "linksim/receiver.h"

#include "chipdata/simple_ini_file.h"
#include "chipdata/wiz_data.h"
#include "core/exceptions.h"
#include "core/parameters/edit_list_model.h"
#include "synth/channel_frequency.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>
#include <utility>

namespace {

// kTC noise over bandwidth b, the 10.9 dB noise figure and the detector's SNR.
double Sensitivity(double b, double snr) {
    // For example, b = 9600 + 1450 Hz gives 10 log10(11050) = 40.43, so -174 + 40.43 + 10.9 + 10 =
    // -112.67 dBm.
    return -174.0 + 10.0 * std::log10(b) + 10.9 + snr;
}

// A design with the wizard data and the receiver; the modulation is set as
// given even where the staged chip's list lacks it, since the receiver's
// tables cover every kind.
struct ReceiverBench {
    // Declared first, so the blocks below are added to its design.
    DesignFixture f;
    ELOWizData& wiz = f.Add<ELOWizData>(kSlotWizData);
    ELOReceiver& rx = f.Add<ELOReceiver>(kSlotReceiver);

    // A new design, then the wizard's depth and index as given and a full recalculation.
    void Design(const DesignSpec& spec, double index = 0.7, double depth = 50.0) {
        // The spec's modulation is written into the settings' modulationIndex field before the
        // design is made.
        auto settings = SettingsFor(spec);
        settings->modulationIndex = spec.modulation;
        f.NewDesign(std::move(settings));
        // The wizard values are set after NewDesign, and the receiver is then recalculated with
        // them.
        SetWizard(index, depth);
    }
    void SetWizard(double index, double depth) {
        wiz.m_modulationIndex.SetValue(index, false);
        wiz.m_desiredDepth.SetValue(depth, false);
        // Both values are set with false, then one Recalculate with 1 as its second argument picks
        // them up.
        rx.Recalculate(nullptr, 1);
    }
};

DesignSpec Spec(const char* chip, int modulation) {
    DesignSpec spec;
    spec.chip = chip;
    spec.modulation = modulation;
    return spec;
}

// Gives the test bodies direct access to f, wiz and rx.
struct ReceiverDesign : ::testing::Test, ReceiverBench {};

struct SensitivityCase {
    const char* chip;
    int modulation;
    // Index into the chip's receiver mode list.
    int row;
    // Modulation index given to the wizard; the ASK depth stays at the default 50 %.
    double index;
    int demodulator; // -1: the default
    // Expected sensitivity in dBm.
    double expected;
    // Whether the low modulation index warning bit is expected.
    bool warning207;
};

TEST(ReceiverSensitivity, FollowsTheNoiseFloorOfEachChipModeAndModulation) {
    // FSK adds 1450 Hz to the bit rate as bandwidth; ASK uses the bare 9600 Hz with a 13.9 dB SNR.
    const double fsk3683 = Sensitivity(9600 + 1450, 10.0);
    const double ask3683 = Sensitivity(9600, 13.9);
    // The first two rows agree, pinning the formula to -112.67. Penalties add on top: index 0.5
    // costs 0.673 dB, and 0.2 costs 5.8285 dB and raises the warning. ASK at 50 % depth adds 10
    // log10(5) = 6.99 dB, OOK adds nothing and GOOK adds 3 dB. The ASK and OOK rows at index 0.2
    // expect no warning.
    const SensitivityCase cases[] = {
        {"LXQ3683", MOD_FSK, 0, 0.7, -1, -112.67, false},
        {"LXQ3683", MOD_FSK, 0, 0.7, -1, fsk3683, false},
        {"LXQ3683", MOD_FSK, 0, 0.5, -1, fsk3683 + 0.673, false},
        {"LXQ3683", MOD_FSK, 0, 0.2, -1, fsk3683 + 5.8285, true},
        {"LXQ3683", MOD_FSK, 0, 0.7, 0, fsk3683 + 3.0, false},    // "Linear"
        {"LXQ3683", MOD_GFSK, 2, 0.7, -1, fsk3683 + 19.5, false}, // "Low Current"
        {"LXQ3683", MOD_4FSK, 0, 0.7, -1, fsk3683, false},
        {"LXQ3683", MOD_ASK, 0, 0.2, -1, ask3683 + 10 * std::log10(5.0), false},
        {"LXQ3683", MOD_OOK, 0, 0.2, -1, ask3683, false},
        {"LXQ3683", MOD_GOOK, 0, 0.2, -1, ask3683 + 3.0, false},
        {"LXQ3683-1", MOD_FSK, 2, 0.7, -1, fsk3683 + 20.3, false},
        {"LXQ3683-1", MOD_ASK, 0, 0.7, -1, ask3683 + 10 * std::log10(5.0), false},
        {"LXQ3687", MOD_FSK, 0, 0.7, -1, Sensitivity(9600 + 80, 9.7), false},
        {"LXQ3687", MOD_FSK, 5, 0.7, -1, Sensitivity(9600 + 80, 9.7) + 25.7, false},
        {"LXQ3687", MOD_ASK, 0, 0.7, -1, Sensitivity(9600, 0.0) + 10 * std::log10(5.0), false},
        {"LXQ3687", MOD_GOOK, 0, 0.7, -1, Sensitivity(9600, 0.0) + 3.0, false},
        {"LXQ3686", MOD_FSK, 0, 0.7, -1, Sensitivity(9600 + 1000, 10.0), false},
        {"LXQ3686", MOD_OOK, 0, 0.2, -1, Sensitivity(9600, 0.0), false},
    };
    for (const SensitivityCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " modulation " + std::to_string(c.modulation) + " row " +
                     std::to_string(c.row) + " index " + std::to_string(c.index));
        // A fresh bench per case, so no mode or user choice carries over.
        ReceiverBench b;
        auto& rx = b.rx;
        b.Design(Spec(c.chip, c.modulation), c.index);
        ASSERT_EQ(rx.m_rxMode.SelectIndex(c.row, false), 1);
        // Selecting the row is not enough; the kRxMode update applies the row to the receiver.
        ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
        if (c.demodulator >= 0) {
            ASSERT_EQ(rx.m_demodulator.SelectId(c.demodulator), 1);
            // The flag marks the demodulator as the user's choice, so recalculation keeps it.
            rx.m_demodulator.ModifyFlags(0, ELM_USER_CHOICE);
        }
        rx.Recalculate(nullptr, 0);
        EXPECT_NEAR(rx.m_sensitivity.Value(), c.expected, 0.005);
        EXPECT_EQ((rx.GetWarnings() & ELOReceiver::kWarnLowModulationIndex) != 0, c.warning207);
    }
}

TEST_F(ReceiverDesign, ModulationIndexPenaltyIsZeroAtTheReferenceIndex) {
    EXPECT_NEAR(ELOReceiver::ModulationIndexPenalty(0.7), 0.0, 1e-12);
    // 0.1 and 0.3 give the same penalty, so it stops rising as the index falls from 0.3.
    EXPECT_DOUBLE_EQ(ELOReceiver::ModulationIndexPenalty(0.1), ELOReceiver::ModulationIndexPenalty(0.3));
    // a = 2: (1/64 + 8/3) / 2.25
    EXPECT_NEAR(ELOReceiver::ModulationIndexPenalty(1.4), 10 * std::log10((1.0 / 64 + 8.0 / 3) / 2.25),
                1e-12);
}

// A shallower depth needs more average power for the same difference
// between the levels: (1 + (1 - d)^2) / d^2 against on-off keying.
TEST(ReceiverAskDepth, PenaltyIsTheAveragePowerForTheSameLevelDifference) {
    // Depth in percent; at d = 1 the ratio is (1 + 0) / 1 = 1, or 0 dB.
    const std::pair<double, double> cases[] = {{100.0, 0.0}, {50.0, 6.99}, {10.0, 22.58}};
    for (const auto& [depth, penalty] : cases)
        EXPECT_NEAR(ELOReceiver::AskDepthPenalty(depth), penalty, 0.005) << depth;
    // The exact ratios: 5 at 50 %, 181 at 10 %.
    EXPECT_NEAR(ELOReceiver::AskDepthPenalty(50.0), 10 * std::log10(5.0), 1e-12);
    EXPECT_NEAR(ELOReceiver::AskDepthPenalty(10.0), 10 * std::log10(181.0), 1e-12);
    // The penalty grows as the depth falls.
    EXPECT_GT(ELOReceiver::AskDepthPenalty(49.0), ELOReceiver::AskDepthPenalty(50.0));
}

TEST_F(ReceiverDesign, ModeRowSetsTheRegistersIP3AndCurrent) {
    Design(Spec("LXQ3687", MOD_FSK));
    // One row sets the LNA mode, gain and mixer linearity, the input IP3, the current, the IF and
    // the default demodulator together.
    ASSERT_EQ(rx.m_rxMode.SelectIndex(4, false), 1); // "Low Gain"
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
    EXPECT_EQ(rx.m_rxMode.NQStringSource::GetText(), "Low Gain");
    EXPECT_EQ(rx.m_lnaMode.GetSelectedId(), 1);
    EXPECT_EQ(rx.m_lnaGain.GetSelectedId(), 3);
    EXPECT_EQ(rx.m_mixerLinearity.GetSelectedId(), 0);
    EXPECT_DOUBLE_EQ(rx.m_inputIP3.Value(), -5.0);
    EXPECT_DOUBLE_EQ(rx.m_rxCurrent.Value(), 0.0221);
    EXPECT_DOUBLE_EQ(rx.m_ifFrequency.Value(), 100e3);
    EXPECT_EQ(rx.m_demodulator.GetSelectedId(), 1); // "2FSK Correl."
}

TEST_F(ReceiverDesign, OnlyLXQ3686HidesTheLNAGainRow) {
    for (const char* chip : {"LXQ3683", "LXQ3683-1", "LXQ3687", "LXQ3686"}) {
        Design(Spec(chip, MOD_FSK));
        // All chips listed but one show the LNA gain row.
        EXPECT_EQ((rx.GetFlags() & ELOReceiver::kFlagShowLNAGain) != 0, std::string(chip) != "LXQ3686")
            << chip;
    }
}

TEST(ReceiverDemodulator, OptionsFollowChipAndModulation) {
    struct Case {
        const char* chip;
        int modulation;
        int defaultId;
        int count;
    } cases[] = {{"LXQ3683", MOD_OOK, 2, 1},
                 {"LXQ3683", MOD_RCFSK, 1, 2},
                 {"LXQ3687", MOD_3GFSK, 2, 1},
                 {"LXQ3687", MOD_4RCFSK, 3, 1},
                 {"LXQ3686", MOD_GFSK, 1, 2}};
    for (const Case& c : cases) {
        ReceiverBench b;
        auto& rx = b.rx;
        b.Design(Spec(c.chip, c.modulation));
        // Both the default demodulator id and the number of options depend on chip and modulation.
        EXPECT_EQ(rx.m_demodulator.GetSelectedId(), c.defaultId) << c.chip << " " << c.modulation;
        EXPECT_EQ(rx.m_demodulator.GetOptionsVector().count, c.count) << c.chip << " " << c.modulation;
    }
}

// For FSK the minimum IF bandwidth is 2 (R + deviation).
TEST_F(ReceiverDesign, IFBandwidthTakesTheNextLargerChoice) {
    struct Case {
        double deviation;
        double expected;
    } cases[] = {{65400, 200e3}, {20e3, 100e3}, {40400, 150e3}, {200e3, 200e3}};
    for (const Case& c : cases) {
        DesignSpec spec = Spec("LXQ3683", MOD_FSK);
        spec.deviation = c.deviation;
        Design(spec);
        EXPECT_DOUBLE_EQ(rx.m_ifBandwidth.Value(), c.expected) << c.deviation;
        // No calculated choice sets the narrow bandwidth warning.
        EXPECT_FALSE(rx.GetWarnings() & ELOReceiver::kWarnNarrowIFBandwidth);
    }
    // Recalculate keeps the user's 100 kHz, which is below the minimum, so the warning bit is set.
    ASSERT_EQ(rx.m_ifBandwidth.ApplyUserValue(100e3, false, false), 1);
    rx.Recalculate(nullptr, 0);
    EXPECT_DOUBLE_EQ(rx.m_ifBandwidth.Value(), 100e3);
    EXPECT_TRUE(rx.GetWarnings() & ELOReceiver::kWarnNarrowIFBandwidth);
    // ReportWarnings returns 1 and writes the warning to the log.
    EXPECT_EQ(rx.ReportWarnings(), 1);
    EXPECT_NE(f.log.Text().find("Warning 208: Receiver IF Bandwidth below recommended minimum"),
              std::string::npos);
}

TEST_F(ReceiverDesign, ModeAndUserSensitivitySurviveRecalcAllUntilTheChipChanges) {
    Design(Spec("LXQ3683", MOD_FSK));
    ASSERT_EQ(rx.m_rxMode.SelectIndex(3, false), 1);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
    ASSERT_EQ(rx.m_sensitivity.ApplyUserValue(-99.0, false, false), 1);
    // RecalcAll keeps the selected row with its IP3, and the user's sensitivity.
    f.RecalcAll();
    EXPECT_EQ(rx.m_rxMode.GetSelectedIndex(), 3);
    EXPECT_DOUBLE_EQ(rx.m_inputIP3.Value(), 6.8);
    EXPECT_TRUE(rx.m_sensitivity.HasFlag(ELD_USER_VALUE));
    EXPECT_DOUBLE_EQ(rx.m_sensitivity.Value(), -99.0);

    // An "Rx Mode" edit returns "Sensitivity" to its calculated value.
    ASSERT_EQ(rx.m_rxMode.SelectIndex(1, false), 1);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
    // Choosing another row clears the user flag on sensitivity.
    EXPECT_FALSE(rx.m_sensitivity.HasFlag(ELD_USER_VALUE));

    // Another chip starts at its first row.
    ASSERT_EQ(rx.m_sensitivity.ApplyUserValue(-99.0, false, false), 1);
    ASSERT_EQ(rx.m_demodulator.SelectId(0), 1);
    rx.m_demodulator.ModifyFlags(0, ELM_USER_CHOICE);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kDemodulator), 1);
    // A new design with another chip resets the mode to the first row and the demodulator to the
    // chip's default, and clears both user flags.
    f.NewDesign(Spec("LXQ3687", MOD_FSK));
    EXPECT_EQ(rx.m_rxMode.GetSelectedIndex(), 0);
    EXPECT_EQ(rx.m_demodulator.GetSelectedId(), 1); // the chip's default again
    EXPECT_FALSE(rx.m_demodulator.HasFlag(ELM_USER_CHOICE));
    EXPECT_FALSE(rx.m_sensitivity.HasFlag(ELD_USER_VALUE));
}

TEST_F(ReceiverDesign, ReopeningKeepsTheReceiverMode) {
    Design(Spec("LXQ3683-1", MOD_FSK));
    ASSERT_EQ(rx.m_rxMode.SelectIndex(4, false), 1);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
    ASSERT_EQ(rx.m_demodulator.SelectId(0), 1); // "Linear", the user's
    rx.m_demodulator.ModifyFlags(0, ELM_USER_CHOICE);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kDemodulator), 1);
    rx.Recalculate(nullptr, 0);
    Archive out;
    // The record carries the chosen row and the user's demodulator.
    rx.Serialize(out);

    // The reopened design: a fresh receiver reads the record, then the
    // document's first full recalculation runs.
    ELOReceiver& reopened = f.Add<ELOReceiver>(kSlotReceiver);
    Archive in(out.Bytes(), "design");
    reopened.Serialize(in);
    // The choices read from the record must survive the first full recalculation.
    f.RecalcAll();
    EXPECT_EQ(reopened.m_rxMode.NQStringSource::GetText(), "Rx Mode 5");
    EXPECT_EQ(reopened.m_rxMode.GetSelectedIndex(), 4);
    EXPECT_DOUBLE_EQ(reopened.m_inputIP3.Value(), -8.25);
    EXPECT_EQ(reopened.m_demodulator.NQStringSource::GetText(), "Linear");
    EXPECT_TRUE(reopened.m_demodulator.HasFlag(ELM_USER_CHOICE));
    // Sensitivity comes out the same as before saving.
    EXPECT_NEAR(reopened.m_sensitivity.Value(), rx.m_sensitivity.Value(), 1e-9);
}

TEST_F(ReceiverDesign, AskWithoutDepthIsAnErrorNamingTheParameter) {
    Design(Spec("LXQ3683", MOD_ASK));
    // Zero and negative depths are both refused.
    for (double depth : {0.0, -5.0}) {
        wiz.m_desiredDepth.SetValue(depth, false);
        try {
            rx.Recalculate(nullptr, 1);
            ADD_FAILURE() << "depth " << depth << " accepted";
        } catch (const XRecalc& e) {
            // The message names the wizard parameter.
            EXPECT_NE(e.text.find("Desired Depth"), std::string::npos);
        }
        // The throw leaves the base sensitivity finite.
        EXPECT_TRUE(std::isfinite(rx.GetBaseSensitivity()));
    }
}

TEST_F(ReceiverDesign, TransmitterOnlyDesignSwitchesTheReceiverOff) {
    DesignSpec spec = Spec("LXQ3683", MOD_FSK);
    spec.extraFlags = DS_TRANSMITTER_ONLY;
    f.NewDesign(spec);
    EXPECT_TRUE(rx.IsDisabled());
    // The disabled receiver holds no modes, and Recalculate does not fill them.
    EXPECT_EQ(rx.GetModes().count, 0);
    rx.Recalculate(nullptr, 1);
    EXPECT_EQ(rx.GetModes().count, 0);
    SimpleIniFile ini;
    // A disabled receiver writes nothing, not even an empty section.
    rx.WriteProgrammingKeys(ini);
    EXPECT_TRUE(ini.Sections().empty());

    f.NewDesign(Spec("LXQ3683", MOD_FSK));
    EXPECT_FALSE(rx.IsDisabled());
    // A receiving design brings back six mode rows.
    EXPECT_EQ(rx.GetModes().count, 6);
}

TEST_F(ReceiverDesign, EditRules) {
    Design(Spec("LXQ3683", MOD_FSK));
    // kFirstTemplateVariableId is accepted along with the receiver's own edit ids; the other ids
    // listed, 0x10000 among them, are ignored.
    for (int id : {1, 2, 3, 4, 5, 9, 12, kFirstTemplateVariableId})
        EXPECT_EQ(rx.OnUpdate(id), 1) << id;
    for (int id : {0, 6, 7, 8, 10, 11, 13, 14, 0x10000})
        EXPECT_EQ(rx.OnUpdate(id), 0) << id;
}

TEST_F(ReceiverDesign, RxKeysInOrder) {
    DesignSpec spec = Spec("LXQ3683", MOD_FSK);
    spec.deviation = 40400; // minimum IF bandwidth 100 kHz: the 150 kHz choice
    Design(spec);
    ASSERT_EQ(rx.m_rxMode.SelectIndex(2, false), 1); // "Low Current": 1, 1, 0
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
    rx.Recalculate(nullptr, 0);
    SimpleIniFile ini;
    rx.WriteProgrammingKeys(ini);
    // No section is left open after writing.
    EXPECT_FALSE(ini.HasCurrentSection());
    const auto* section = ini.FindSection("Rx");
    ASSERT_NE(section, nullptr);
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& e : section->entries)
        keys.emplace_back(e.key, e.value);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"LNA_MODE", "1"}, {"LNA_GAIN", "1"}, {"MIXER_LINEARITY", "0"}, {"IF_BW", "1"}, {"DEMOD", "1"}};
    // The keys come out in this fixed order.
    EXPECT_EQ(keys, expected);
}

TEST_F(ReceiverDesign, RecordRoundTripsAndRefusesTruncation) {
    Design(Spec("LXQ3687", MOD_FSK));
    ExpectRecordRoundTrips(rx, [&] { return std::make_unique<ELOReceiver>(*f.context); });
}

TEST_F(ReceiverDesign, HugeModeCountIsCorrupt) {
    for (std::int32_t n : {0x7fffffff, -1}) {
        Archive bytes;
        // A record's leading fields followed by an impossible mode count: the largest int32 or -1.
        bytes << WORD{1} << std::int32_t{0} << std::int32_t{1} << 0.0 << 0.0 << n;
        auto copy = std::make_unique<ELOReceiver>(*f.context);
        Archive in(bytes.Bytes(), "design");
        // Reading must throw ArchiveException for either count.
        EXPECT_THROW(copy->Serialize(in), ArchiveException) << n;
    }
}

} // namespace

namespace {

TEST_F(ReceiverDesign, RowsFollowTheChipAndTheTransmitterOnlyFlag) {
    EdListModel list;
    // Two rows of a local edit list are attached to the receiver and LNA gain fields, so their
    // visibility can be read back.
    EdListRow receiverRow(&list, 1, 0, 16);
    EdListRow gainRow(&list, 2, 0, 16);
    rx.m_receiver.AttachRow(&receiverRow);
    rx.m_lnaGain.AttachRow(&gainRow);
    Design(Spec("LXQ3686", MOD_FSK));
    // The chip without an LNA gain row hides the attached row.
    EXPECT_FALSE(gainRow.IsVisible());
    Design(Spec("LXQ3683", MOD_FSK));
    EXPECT_TRUE(gainRow.IsVisible());
    EXPECT_TRUE(receiverRow.IsVisible());
    DesignSpec spec = Spec("LXQ3683", MOD_FSK);
    spec.extraFlags = DS_TRANSMITTER_ONLY;
    f.NewDesign(spec);
    // A transmitter-only design hides the receiver row itself.
    EXPECT_FALSE(receiverRow.IsVisible());
}

// A new binding of the template (Refresh) brings back the template's empty
// lists; the chip's modes and demodulators and the choices made stay.
TEST_F(ReceiverDesign, RebindingKeepsTheChipsOptionsAndChoices) {
    Design(Spec("LXQ3683", MOD_FSK));
    ASSERT_EQ(rx.m_rxMode.SelectIndex(3, false), 1);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kRxMode), 1);
    ASSERT_EQ(rx.m_demodulator.SelectId(0), 1); // "Linear"
    rx.m_demodulator.ModifyFlags(0, ELM_USER_CHOICE);
    ASSERT_EQ(rx.OnUpdate(ELOReceiver::kDemodulator), 1);
    // Refresh rebinds the template. The checks below show six modes, the chosen row, its mixer
    // linearity, two demodulators and the user's choice all kept.
    rx.Refresh(0);
    EXPECT_EQ(rx.m_rxMode.GetOptionsVector().count, 6);
    EXPECT_EQ(rx.m_rxMode.GetSelectedIndex(), 3);
    EXPECT_EQ(rx.m_mixerLinearity.GetSelectedId(), 1);
    EXPECT_EQ(rx.m_demodulator.GetOptionsVector().count, 2);
    EXPECT_EQ(rx.m_demodulator.GetSelectedId(), 0);
    EXPECT_TRUE(rx.m_demodulator.HasFlag(ELM_USER_CHOICE));
}

} // namespace
