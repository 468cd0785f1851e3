// The design part of the document file and the design's programming keys,
// over stand-in objects that record what is asked of them: the order of the
// records and of the objects' keys, and what an empty slot does.

#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"
#include "design/design_table.h"
#include "platform/archive.h"
#include "tests/common/design_fixture.h"

#include <string>
#include <vector>

namespace {

// Stands in for the object of one slot: its record is the slot number, its
// key names the slot, and its own wiring and loading are logged.
class SlotProbe : public ELObject {
public:
    SlotProbe(QELDesignContext& context, int slot, std::vector<std::string>& log)
        : ELObject(context, DesignSlotTypeName(slot)), m_slot(slot), m_log(log) {}

    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << m_slot;
            return;
        }
        std::int32_t slot = -1;
        ar >> slot;
        loadedSlot = slot;
        // What the configuration holds while the record is read.
        const ChipConfig& cc = GetContext().GetChipConfig();
        configChip = cc.chipData;
        configChipName = cc.chipName;
        configModulation = cc.modulationIndex;
        configFirstCentre = cc.firstChannelCentre;
        m_log.push_back(std::string("load ") + GetName());
    }
    void WriteProgrammingKeys(SimpleIniFile& ini) override {
        ini.SetSection("Probe");
        ini.SetInt(GetName(), m_slot);
        ini.ClearSection();
    }

    std::int32_t loadedSlot = -1;
    const ChipData* configChip = nullptr;
    std::string configChipName;
    int configModulation = -2;
    double configFirstCentre = -1;

private:
    std::int32_t m_slot;
    std::vector<std::string>& m_log;
};

// Puts a probe into a slot of a fixture's design, as the document fills the slots.
SlotProbe* AddProbe(DesignFixture& fixture, int slot, std::vector<std::string>& log) {
    auto* probe = new SlotProbe(*fixture.context, slot, log);
    fixture.doc.AddChild(probe);
    fixture.context->SetObject(slot, probe);
    return probe;
}

struct DesignPart : ::testing::Test {
    DesignFixture f;
    QELDesignContext& c = *f.context;
    std::vector<std::string> log;
    SlotProbe* probes[kDesignSlotCount] = {};

    void Fill(std::initializer_list<int> slots) {
        for (int slot : slots)
            probes[slot] = AddProbe(f, slot, log);
    }
    void FillAll() {
        for (int slot = 0; slot < kDesignSlotCount; ++slot)
            Fill({slot});
    }

    std::vector<BYTE> Stored() {
        Archive out;
        SerializeDesignRecord(c, out);
        return out.Bytes();
    }
};

TEST_F(DesignPart, StoresPartsThenObjectsInSlotOrderWithoutTheReport) {
    FillAll();
    f.NewDesign(DesignSpec{});
    Archive expected;
    expected << static_cast<WORD>(1);
    c.SerializeOptions(expected);
    c.GetSettings().Serialize(expected);
    c.GetChipConfig().Serialize(expected);
    for (std::int32_t slot = 0; slot < kSlotReport; ++slot)
        expected << slot;
    EXPECT_EQ(Stored(), expected.Bytes());

    // An empty slot stores nothing and reads nothing.
    c.SetObject(kSlotReceiver, nullptr);
    const std::vector<BYTE> bytes = Stored();
    EXPECT_EQ(bytes.size(), expected.Bytes().size() - 4);
    log.clear();
    Archive in(bytes);
    SerializeDesignRecord(c, in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kSlotReport - 1));
    EXPECT_EQ(log.front(), "load WIZ_DATA");
    EXPECT_EQ(log.back(), "load TIME_DOMAIN");
    for (int slot = 0; slot < kSlotReport; ++slot)
        EXPECT_EQ(probes[slot]->loadedSlot, slot == kSlotReceiver ? -1 : slot);
    EXPECT_EQ(probes[kSlotReport]->loadedSlot, -1);
}

// Every file so far says version 1; the word is read and never refused, and
// a file that says less still holds every record of version 1.
TEST_F(DesignPart, TheVersionWordIsReadWithoutACheck) {
    FillAll();
    f.NewDesign(DesignSpec{});
    const std::vector<BYTE> bytes = Stored();
    ASSERT_EQ(bytes[0] | (bytes[1] << 8), 1);
    for (const WORD version : {0, 1, 2, 0xFFFF}) {
        SCOPED_TRACE(version);
        std::vector<BYTE> part = bytes;
        part[0] = static_cast<BYTE>(version);
        part[1] = static_cast<BYTE>(version >> 8);
        log.clear();
        Archive in(part);
        SerializeDesignRecord(c, in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(log.size(), static_cast<std::size_t>(kSlotReport));
        EXPECT_EQ(Stored(), bytes);
    }
}

TEST_F(DesignPart, LoadingRebuildsTheChipPartBeforeTheFirstObject) {
    DesignSpec spec;
    spec.chip = "LXQ3687";
    spec.modulation = MOD_GFSK;
    f.NewDesign(spec);
    Fill({kSlotWizData});
    const std::vector<BYTE> bytes = Stored();

    DesignFixture g;
    SlotProbe* probe = AddProbe(g, kSlotWizData, log);
    Archive in(bytes);
    SerializeDesignRecord(*g.context, in);
    const DesignSettings& loaded = g.context->GetSettings();
    ASSERT_NE(loaded.chipData, nullptr);
    EXPECT_EQ(probe->configChip, loaded.chipData.get());
    EXPECT_EQ(probe->configChipName, "LXQ3687");
    EXPECT_EQ(probe->configModulation, MOD_GFSK);
    EXPECT_EQ(probe->configFirstCentre, loaded.firstChannelCentre);
    // The plan's stored part came back as it was.
    EXPECT_EQ(g.context->GetChipConfig().pdFrequency, c.GetChipConfig().pdFrequency);
    EXPECT_EQ(g.context->GetChipConfig().dataRate, c.GetChipConfig().dataRate);
}

TEST_F(DesignPart, EveryTruncationIsRefusedAndTheChipPartStaysOnTheSettings) {
    FillAll();
    f.NewDesign(DesignSpec{});
    const std::vector<BYTE> bytes = Stored();

    DesignFixture g;
    for (int slot = 0; slot < kDesignSlotCount; ++slot)
        AddProbe(g, slot, log);
    g.NewDesign(DesignSpec{});
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Archive cut(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_THROW(SerializeDesignRecord(*g.context, cut), ArchiveException)
            << "prefix of " << n << " bytes";
        // A settings record that loaded replaced the chip record: the
        // configuration must not keep pointing at the dropped one.
        const ChipData* chip = g.context->GetChipConfig().chipData;
        EXPECT_TRUE(chip == nullptr || chip == g.context->GetSettings().chipData.get()) << n;
    }
}

// The crystal is not part of the settings record; a reopened design takes it
// from its plan, so that "Design Properties" replans with it.
TEST_F(DesignPart, LoadingTakesTheCrystalFromAValidPlan) {
    DesignSpec spec;
    spec.crystal = 16e6;
    f.NewDesign(spec);
    const double reference = c.GetChipConfig().referenceFrequency;
    ASSERT_EQ(c.GetChipConfig().planValid, 1);
    ASSERT_NE(reference, 10e6);

    struct Case {
        const char* what;
        bool crystalGiven;
        int planValid;
        double expected;
    };
    for (const Case& k : {Case{"crystal given, plan valid", true, 1, reference},
                          Case{"no crystal given", false, 1, 10e6}, Case{"plan not valid", true, 0, 10e6}}) {
        DesignSettings& s = c.GetSettings();
        s.flags = k.crystalGiven ? (s.flags | DS_CRYSTAL_GIVEN) : (s.flags & ~DS_CRYSTAL_GIVEN);
        c.GetChipConfig().planValid = k.planValid;
        const std::vector<BYTE> bytes = Stored();

        DesignFixture g;
        Archive in(bytes);
        SerializeDesignRecord(*g.context, in);
        EXPECT_EQ(g.context->GetSettings().crystalFrequency, k.expected) << k.what;
    }

    // The settings record on its own leaves the crystal as it was.
    Archive settings;
    c.GetSettings().Serialize(settings);
    DesignSettings alone;
    alone.crystalFrequency = 3e6;
    Archive in(settings.Bytes());
    alone.Serialize(in);
    EXPECT_EQ(alone.crystalFrequency, 3e6);
}

TEST_F(DesignPart, KeysCallTheObjectsInOrderAndStopForATransmitter) {
    FillAll();
    f.NewDesign(DesignSpec{});
    auto probeKeys = [&] {
        SimpleIniFile ini;
        WriteDesignProgrammingKeys(c, ini);
        std::vector<std::string> keys;
        if (const auto* section = ini.FindSection("Probe"))
            for (const auto& e : section->entries)
                keys.push_back(e.key);
        return keys;
    };
    EXPECT_EQ(probeKeys(), (std::vector<std::string>{"WIZ_DATA", "CRYSTAL_OSC", "PLL_VCO", "VCO",
                                                     "TRANSMITTER", "RECEIVER", "SYNC"}));
    c.GetSettings().flags |= DS_TRANSMITTER_ONLY;
    EXPECT_EQ(probeKeys(),
              (std::vector<std::string>{"WIZ_DATA", "CRYSTAL_OSC", "PLL_VCO", "VCO", "TRANSMITTER"}));

    // Without any object the context writes its own keys only.
    for (int slot = 0; slot < kDesignSlotCount; ++slot)
        c.SetObject(slot, nullptr);
    c.GetSettings().flags &= ~DS_TRANSMITTER_ONLY;
    SimpleIniFile ini;
    WriteDesignProgrammingKeys(c, ini);
    std::string text;
    ini.GetText(text);
    const ChipConfig& cc = c.GetChipConfig();
    EXPECT_EQ(text, "\n[Phy]\nChip=LXQ3683\nModulation=FSK\nTX_FREQUENCY_DEVIATION=" +
                        std::to_string(cc.deviationWord) +
                        "\n\n[Rx]\nBBOS_CLK_DIVIDE=" + std::to_string(cc.bbosClockDivide) +
                        "\nDEMOD_CLK_DIVIDE=" + std::to_string(cc.demodClockDivide) +
                        "\nCDR_CLOCK_DIVIDE=" + std::to_string(cc.cdrClockDivide) +
                        "\nSEQUENCER_CLOCK_DIVIDE=" + std::to_string(cc.sequencerClockDivide) + "\n");
}

} // namespace
