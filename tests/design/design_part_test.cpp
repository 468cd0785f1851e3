// A whole design as the document builds it: every design object in its slot,
// wired by the design table, applied as File > New leaves it. Its design part
// in the document file and its programming keys.

#include "chipdata/simple_ini_file.h"
#include "chipdata/wiz_data.h"
#include "core/parameters/library_model.h"
#include "design/design_table.h"
#include "linksim/output_matching.h"
#include "linksim/packet_format.h"
#include "linksim/power_cons.h"
#include "linksim/radio_link.h"
#include "linksim/receiver.h"
#include "linksim/specan/spectrum_analyser.h"
#include "linksim/sync.h"
#include "linksim/transmitter.h"
#include "platform/format.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/freq_domain.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/time_domain.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The design objects in slot order, as the document creates them; each is a
// user of the context only through the wiring.
void AddDesignObjects(DesignFixture& f) {
    // Both the test fixture and every reopened fixture call this, so they hold the same objects in
    // the same slots; the record and key comparisons below depend on that match.
    f.Add<ELOWizData>(kSlotWizData, false);
    f.Add<ELORadioLink>(kSlotRadioLink, false);
    f.Add<ELOCrystalOsc>(kSlotCrystal, false);
    f.Add<ELO_PLL>(kSlotPLL, false);
    f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter, false);
    f.Add<ELO_LockDetect>(kSlotLockDetect, false);
    f.Add<ELO_VCO>(kSlotVCO, false);
    f.Add<ELO_OutputMatching>(kSlotOutputMatching, false);
    f.Add<ELOTransmitter>(kSlotTransmitter, false);
    f.Add<ELOReceiver>(kSlotReceiver, false);
    f.Add<ELOPacketFormat>(kSlotPacketFormat, false);
    f.Add<ELOSync>(kSlotSync, false);
    f.Add<ELOPowerCons>(kSlotPowerCons, false);
    f.Add<ELOFrequency>(kSlotFrequency, false);
    f.Add<ELOFreqDomain>(kSlotFreqDomain, false);
    f.Add<ELOTimeDomain>(kSlotTimeDomain, false);
    f.Add<ELOSpectrumAnalyser>(kSlotSpectrumAnalyser, false);
    // The report takes the last slot; SerializeDesignRecord stores only the slots below
    // kSlotReport, so the report gets wiring and keys but no record.
    f.Add<PLLReport>(kSlotReport, false);
}

// Members are initialised in the order they are declared, so f exists before c binds to its
// context, and the constructor body runs only after both are set.
struct WholeDesign : ::testing::Test {
    WholeDesign() {
        AddDesignObjects(f);
        // Wiring must come after every slot is filled: ConnectDesign throws std::logic_error,
        // naming the input, when a neighbour an input reads is missing.
        ConnectDesign(c);
    }

    // The same SerializeDesignRecord call stores here and loads when given an archive built from
    // bytes, so one function defines both directions of the design part.
    std::vector<BYTE> Stored(QELDesignContext& context) {
        Archive out;
        SerializeDesignRecord(context, out);
        return out.Bytes();
    }

    // A missing section gives an empty list rather than failing, so a test can expect {} for a
    // part that is not written, such as Rx on a transmitter.
    std::vector<std::string> Keys(const SimpleIniFile& ini, const char* section) {
        std::vector<std::string> keys;
        if (const auto* s = ini.FindSection(section))
            for (const auto& e : s->entries)
                keys.push_back(e.key);
        return keys;
    }
    std::vector<std::string> Sections(const SimpleIniFile& ini) {
        std::vector<std::string> names;
        for (const auto& s : ini.Sections())
            names.push_back(s.name);
        return names;
    }
    // "(none)" marks an absent key, which the LO case for a transmitter-only chip expects as its
    // value.
    std::string Value(const SimpleIniFile& ini, const char* section, const char* key) {
        const std::string* v = ini.FindValue(section, key);
        return v ? *v : "(none)";
    }

    // Casts the slot's object to its concrete class so that tests can reach members such as
    // m_paLevel or m_frequency.
    template <class T> T& Object(int slot) { return *dynamic_cast<T*>(c.GetObject(slot)); }

    DesignFixture f;
    QELDesignContext& c = *f.context;
};

TEST_F(WholeDesign, StoreLoadStoreIsByteIdentical) {
    DesignSpec spec;
    spec.lockDetectKind = LOCK_DETECT_DIGITAL;
    f.NewDesign(spec);
    // A PA level set as the user's value puts a non-default value into the record, so the round
    // trip checks more than a fresh design would.
    Object<ELOTransmitter>(kSlotTransmitter).m_paLevel.ApplyUserValue(5.0, true, false);
    f.RecalcAll();
    const std::vector<BYTE> bytes = Stored(c);
    SimpleIniFile keys;
    WriteDesignProgrammingKeys(c, keys);

    // A second design built the same way but never given NewDesign, so everything it holds after
    // loading comes from the bytes.
    DesignFixture g;
    AddDesignObjects(g);
    ConnectDesign(*g.context);
    Archive in(bytes, "design");
    SerializeDesignRecord(*g.context, in);
    // AtEnd shows the load read every byte that was stored, no more and no fewer.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Stored(*g.context), bytes);

    // The reopened design computes to the same hand-off.
    g.RecalcAll();
    // Recalculating the reopened design must not change its record, which shows the stored values
    // are already the computed ones.
    EXPECT_EQ(Stored(*g.context), bytes);
    SimpleIniFile reopened;
    WriteDesignProgrammingKeys(*g.context, reopened);
    std::string a, b;
    keys.GetText(a);
    reopened.GetText(b);
    // The keys text from the reopened design must match the original text exactly, section by
    // section.
    EXPECT_EQ(b, a);
}

// A new design's wizard template sets the loop bandwidth and the PA level as
// the user's own values; the level lands on the PA's nearest step.
TEST_F(WholeDesign, NewDesignTakesTheLoopBandwidthAndPALevelOfItsTemplate) {
    auto settings = SettingsFor(DesignSpec{});
    settings->templateObject = std::make_unique<LibraryObject>("demo");
    settings->templateObject->BindTemplate(ShippedTemplates().FindTemplate("WizardDefaults"));
    std::string errors;
    // ReadModel must return 1 here; on any other result errors holds the reason, which the
    // assertion prints.
    ASSERT_EQ(
        settings->templateObject->ReadModel(".model demo\nloopBW = 50k\npaLevel = 7\n.endmodel\n", errors), 1)
        << errors;
    f.NewDesign(std::move(settings));
    const ELDouble& bandwidth = Object<ELO_LoopFilterP3C>(kSlotLoopFilter).m_loopBandwidth;
    const ELDouble& level = Object<ELOTransmitter>(kSlotTransmitter).m_paLevel;
    // The model's "50k" is read as 50e3 Hz and kept as the user's value, not recomputed by the
    // loop filter.
    EXPECT_EQ(bandwidth.Value(), 50e3);
    EXPECT_TRUE(bandwidth.HasFlag(ELD_USER_VALUE));
    // The level is snapped to the PA's nearest step: the value equals NearestChoice(7.0) and lies
    // within 0.5 of the 7 in the model.
    EXPECT_EQ(level.Value(), level.NearestChoice(7.0));
    EXPECT_NEAR(level.Value(), 7.0, 0.5);
    EXPECT_TRUE(level.HasFlag(ELD_USER_VALUE));
}

TEST_F(WholeDesign, EveryTruncationIsRefused) {
    f.NewDesign(DesignSpec{});
    const std::vector<BYTE> bytes = Stored(c);

    DesignFixture g;
    AddDesignObjects(g);
    ConnectDesign(*g.context);
    // Every prefix fails, from the empty one up to one byte short; a 100-byte part gives 100
    // refused loads.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Archive cut(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_THROW(SerializeDesignRecord(*g.context, cut), ArchiveException)
            << "prefix of " << n << " bytes";
    }
    // The whole part still loads over whatever the refused ones left.
    Archive in(bytes);
    // A full load over the state left by the refused loads must still give back the same bytes, so
    // a failed load leaves nothing that blocks a later good one.
    SerializeDesignRecord(*g.context, in);
    EXPECT_EQ(Stored(*g.context), bytes);
}

TEST_F(WholeDesign, KeysOfATransceiverInTheirSectionsAndOrder) {
    f.NewDesign(DesignSpec{});
    SimpleIniFile ini;
    WriteDesignProgrammingKeys(c, ini);
    // A transceiver writes Sync last; the VCO and Sync keys are not checked here.
    EXPECT_EQ(Sections(ini), (std::vector<std::string>{"Phy", "Tx", "Rx", "PLL", "VCO", "Sync"}));
    EXPECT_EQ(Keys(ini, "Phy"), (std::vector<std::string>{"Chip", "Modulation", "TX_FREQUENCY_DEVIATION",
                                                          "Deviation_kHz", "BaudRate"}));
    EXPECT_EQ(Keys(ini, "Tx"), (std::vector<std::string>{"Frequency", "INT", "FRAC", "PALevel"}));
    EXPECT_EQ(Keys(ini, "Rx"),
              (std::vector<std::string>{"LO_Frequency", "LO_INT", "LO_FRAC", "LNA_MODE", "LNA_GAIN",
                                        "MIXER_LINEARITY", "IF_BW", "DEMOD", "BBOS_CLK_DIVIDE",
                                        "DEMOD_CLK_DIVIDE", "CDR_CLOCK_DIVIDE", "SEQUENCER_CLOCK_DIVIDE"}));
    EXPECT_EQ(Keys(ini, "PLL"),
              (std::vector<std::string>{"CrystalFreq", "RefDivider", "RefDoubler", "IcpIndex", "Prescaler"}));
    // The writer closes its last section, so later writes to this file cannot add to it by
    // accident.
    EXPECT_FALSE(ini.HasCurrentSection());

    EXPECT_EQ(Value(ini, "Phy", "Chip"), "LXQ3683");
    EXPECT_EQ(Value(ini, "Phy", "Modulation"), "FSK");
    const double channel = Object<ELOFrequency>(kSlotFrequency).m_frequency.Value();
    ASSERT_GT(channel, 868e6);
    // "%f" gives six decimals of MHz; a channel of 868.3e6 Hz is written as "868.300000".
    EXPECT_EQ(Value(ini, "Tx", "Frequency"), Format("%f", channel / 1e6));
    const ChipConfig& cc = c.GetChipConfig();
    EXPECT_EQ(Value(ini, "Rx", "CDR_CLOCK_DIVIDE"), std::to_string(cc.cdrClockDivide));
    // The deviation is written in kHz; a deviation of 20000 Hz gives "20.000000".
    EXPECT_EQ(Value(ini, "Phy", "Deviation_kHz"),
              Format("%f", Object<ELOWizData>(kSlotWizData).m_actualDeviation.Value() / 1000));
}

TEST_F(WholeDesign, TransmitOnlyDesignWritesNoReceiverPart) {
    for (const char* chip : {"LXQ3683", "LXQ3643"}) {
        DesignSpec spec;
        spec.chip = chip;
        spec.extraFlags = DS_TRANSMITTER_ONLY;
        // The same fixture is given a new design for each chip, so nothing of the previous chip's
        // plan may leak into the keys.
        f.NewDesign(spec);
        SimpleIniFile ini;
        WriteDesignProgrammingKeys(c, ini);
        EXPECT_EQ(ini.FindSection("Sync"), nullptr) << chip;
        // A transceiver chip still gets its receiver's LO words; nothing else of the receiver.
        const std::vector<std::string> rx =
            std::string(chip) == "LXQ3683" ? std::vector<std::string>{"LO_Frequency", "LO_INT", "LO_FRAC"}
                                           : std::vector<std::string>{};
        // LXQ3683 keeps three LO keys; LXQ3643 writes no Rx keys, so Keys returns an empty list
        // for it.
        EXPECT_EQ(Keys(ini, "Rx"), rx) << chip;
        EXPECT_EQ(Keys(ini, "Tx").back(), "PALevel") << chip;
        EXPECT_NE(ini.FindSection("VCO"), nullptr) << chip;
    }
}

TEST_F(WholeDesign, ModulationKeysByModulation) {
    f.NewDesign(DesignSpec{});
    ChipConfig& cc = c.GetChipConfig();
    // These values are set after NewDesign, so the expected keys can only come from what the
    // writer reads from the configuration at the time it is called.
    cc.indexCounter = 64;
    cc.dividerFactor = 5;
    cc.deviationWord = 77;
    cc.gfskExponent = 3;
    const auto& wiz = Object<ELOWizData>(kSlotWizData);
    const std::string deviation = Format("%f", wiz.m_actualDeviation.Value() / 1000);
    const std::string alpha = Format("%f", wiz.m_alpha.Value());
    using KeyList = std::vector<std::pair<std::string, std::string>>;
    const KeyList fsk = {{"TX_FREQUENCY_DEVIATION", "77"}, {"Deviation_kHz", deviation}};
    const KeyList rcfsk = {{"Alpha", alpha}, {"TX_FREQUENCY_DEVIATION", "77"}, {"Deviation_kHz", deviation}};
    struct Case {
        int modulation;
        int chip;
        KeyList keys;
    };
    const Case cases[] = {
        {MOD_ASK, CHIP_LXQ3683, {}},
        {MOD_OOK, CHIP_LXQ3683, {}},
        {MOD_GOOK, CHIP_LXQ3683, {{"INDEX_COUNTER", "64"}, {"DIVIDER_FACTOR", "5"}}},
        {MOD_FSK, CHIP_LXQ3683, fsk},
        {MOD_GFSK,
         CHIP_LXQ3683,
         {{"INDEX_COUNTER", "2"}, {"DIVIDER_FACTOR", "5"}, {"GFSK_MOD_CONTROL", "3"}}},
        {MOD_GFSK, CHIP_LXQ3687, fsk},
        {MOD_RCFSK, CHIP_LXQ3683, rcfsk},
        {MOD_3FSK, CHIP_LXQ3683, fsk},
        {MOD_3GFSK, CHIP_LXQ3683, {}},
        {MOD_3RCFSK, CHIP_LXQ3683, rcfsk},
        {MOD_4FSK, CHIP_LXQ3683, fsk},
        {MOD_4GFSK, CHIP_LXQ3683, {}},
        {MOD_4RCFSK, CHIP_LXQ3683, rcfsk},
    };
    DesignSettings& s = c.GetSettings();
    for (const Case& k : cases) {
        // Only the settings change between cases, with no new design; the modulation keys follow
        // whatever modulation and chip the settings hold at the moment of writing.
        s.modulationIndex = k.modulation;
        s.chipTypeCode = k.chip;
        SimpleIniFile ini;
        WriteDesignProgrammingKeys(c, ini);
        // The section's keys from "Modulation" up to the wizard data's "BaudRate".
        const auto& entries = ini.FindSection("Phy")->entries;
        ASSERT_GE(entries.size(), 3u);
        ASSERT_EQ(entries[1].key, "Modulation");
        EXPECT_EQ(entries[1].value, ModulationName(k.modulation));
        EXPECT_EQ(entries.back().key, "BaudRate");
        KeyList written;
        // This skips Chip and Modulation and the trailing BaudRate; with five entries only indices
        // 2 and 3 are collected.
        for (std::size_t i = 2; i + 1 < entries.size(); ++i)
            written.emplace_back(entries[i].key, entries[i].value);
        // GOOK writes the index counter as its raw value, 64, while GFSK on LXQ3683 writes the
        // code 2 (see the next test) and adds GFSK_MOD_CONTROL.
        EXPECT_EQ(written, k.keys) << ModulationName(k.modulation) << " on " << ChipModelName(k.chip);
    }
}

TEST_F(WholeDesign, GfskIndexCounterIsWrittenAsItsCode) {
    DesignSpec spec;
    spec.modulation = MOD_GFSK;
    f.NewDesign(spec);
    // Each doubling of the counter raises the code by one: 16→0, 32→1, 64→2, 128→3.
    for (const auto& [counter, code] : {std::pair{16, "0"}, {32, "1"}, {64, "2"}, {128, "3"}}) {
        c.GetChipConfig().indexCounter = counter;
        SimpleIniFile ini;
        WriteDesignProgrammingKeys(c, ini);
        EXPECT_EQ(Value(ini, "Phy", "INDEX_COUNTER"), code) << counter;
    }
}

TEST_F(WholeDesign, ReceiverLocalOscillatorAt43392MHz) {
    auto settings = SettingsFor(DesignSpec{});
    settings->firstChannelCentre = settings->lastChannelCentre = 433.92e6;
    settings->channelWidth = settings->channelSpacing = 25e3;
    // The band edges lie 12.5 kHz either side of 433.92 MHz, which is half the 25 kHz channel
    // width.
    settings->lowerBandEdge = 433.9075e6;
    settings->upperBandEdge = 433.9325e6;
    settings->vcoDivider = 2;
    settings->flags |= DS_SINGLE_CHANNEL;
    f.NewDesign(std::move(settings));
    // The LO words come from the plan, so the plan must be valid before the keys are read.
    ASSERT_EQ(c.GetChipConfig().planValid, 1);
    auto& channel = Object<ELOFrequency>(kSlotFrequency);
    channel.m_frequency.SetValue(433.92e6, false);

    SimpleIniFile ini;
    WriteDesignProgrammingKeys(c, ini);
    EXPECT_EQ(Value(ini, "Tx", "Frequency"), "433.920000");
    // On LXQ3683 the LO sits 200 kHz below the channel: 433.92 − 0.20 = 433.72 MHz.
    EXPECT_EQ(Value(ini, "Rx", "LO_Frequency"), "433.720000");
    // The LO words reach 433.72 MHz within half a synthesizer step.
    const ChipConfig& cc = c.GetChipConfig();
    const double m = c.GetSettings().fractionalModulus;
    const double step = cc.pdFrequency / cc.vcoDivider / m;
    // The synthesizer count is n = LO_INT·m + LO_FRAC, and the LO frequency is n·step, where step
    // = pdFrequency / vcoDivider / m.
    const double n = std::stod(Value(ini, "Rx", "LO_INT")) * m + std::stod(Value(ini, "Rx", "LO_FRAC"));
    EXPECT_LE(std::abs(n * step - 433.72e6), step / 2);

    // The other transceivers' offsets; transmitters have no LO.
    struct Case {
        int chip;
        const char* lo;
    };
    // The offsets are 200 kHz on LXQ3683_1, 100 kHz on LXQ3687 and none on LXQ3686; LXQ3643 writes
    // no LO, so Value returns "(none)".
    for (const Case& k : {Case{CHIP_LXQ3683_1, "433.720000"}, Case{CHIP_LXQ3687, "433.820000"},
                          Case{CHIP_LXQ3686, "433.920000"}, Case{CHIP_LXQ3643, "(none)"}}) {
        // Only the chip code changes, with no replan; the LO key follows the chip in the settings
        // while the plan stays the same.
        c.GetSettings().chipTypeCode = k.chip;
        SimpleIniFile other;
        WriteDesignProgrammingKeys(c, other);
        EXPECT_EQ(Value(other, "Rx", "LO_Frequency"), k.lo) << ChipModelName(k.chip);
    }
}

} // namespace
