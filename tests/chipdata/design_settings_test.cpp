/*
 * Tests the design-settings record: its defaults, how a chip name maps to a type code, which chip
 * names count as plain, how modulations are looked up in the chip's rows, cloning, the stored
 * record's layout, and how damaged records are refused. Row and SetRows build a chip's modulation
 * table. FillSettings moves every stored field off its default, so a field that is dropped or
 * reordered shows up in the layout and round-trip checks. The wizard tests pass ScriptedRunner in
 * place of the real wizard. It records the page layout it receives and hands out templates that
 * count their own deletion, which shows which template the record keeps afterwards.
 */
#include "chip_fixtures.h"
#include "chipdata/design_settings.h"
#include "core/parameters/library_model.h"
#include "record_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

// Only name and modulationIndex are set; every other ModType field keeps its default.
ModType Row(const char* name, int index) {
    ModType m;
    m.name = name;
    m.modulationIndex = index;
    return m;
}

void SetRows(ChipData& chip, std::initializer_list<ModType> rows) {
    // The table is sized first and filled by index in the given order, which matters because
    // SetModulation takes the first row whose name matches.
    chip.modTypes.dimension(static_cast<int>(rows.size()));
    int i = 0;
    for (const ModType& r : rows)
        chip.modTypes[i++] = r;
}

// A record with every stored field away from its default.
void FillSettings(DesignSettings& s) {
    s.flags = DS_SINGLE_CHANNEL | DS_CRYSTAL_GIVEN | DS_TRANSMITTER_ONLY;
    s.templateName = "Remote433";
    // SetChip sets chipName and chipTypeCode; FillChip then fills the chip data object itself,
    // whose chip name the clone test later expects to be "LXQ3100".
    s.SetChip("LXQ3683-1");
    FillChip(*s.chipData);
    s.lowerBandEdge = 868e6;
    s.upperBandEdge = 870e6;
    s.channelWidth = 100e3;
    s.firstChannelCentre = 868.05e6;
    s.lastChannelCentre = 869.95e6;
    s.channelSpacing = 100e3;
    s.crystalFrequency = 26e6;
    s.vcoDivider = 2;
    s.dividerOption = 2;
    s.fractionalModulus = 16384;
    s.setupFrequency = 13e6;
    s.dataRate = 38400;
    // The layout test reads this back as an int32 that follows the data rate.
    s.modulationIndex = MOD_GFSK;
    s.modulationDepth = 90;
    s.deviation = 20e3;
    // Class 1 is what ModulationClass gives an index above 2, so the class agrees with the GFSK
    // index set above.
    s.modulationClass = 1;
    s.lockDetectKind = LOCK_DETECT_DIGITAL;
}

// chipData exists from construction while templateObject starts empty; the ASSERT stops the test
// before any later check could use a missing chip.
TEST(DesignSettings, NewRecordHasTheDefaults) {
    DesignSettings s;
    EXPECT_EQ(s.flags, 0);
    EXPECT_EQ(s.chipTypeCode, CHIP_TYPE_NONE);
    ASSERT_TRUE(s.chipData);
    EXPECT_FALSE(s.templateObject);
    EXPECT_EQ(s.crystalFrequency, 10e6);
    EXPECT_EQ(s.vcoDivider, 1);
    EXPECT_EQ(s.dividerOption, 1);
    EXPECT_EQ(s.fractionalModulus, 1);
    EXPECT_EQ(s.dataRate, 9600.0);
    EXPECT_EQ(s.modulationIndex, 0);
    EXPECT_EQ(s.lockDetectKind, 0);
}

// Exactly eight names have their own code, each of which maps back to the same name through
// ChipModelName; every other name falls back to CHIP_LXQ3643 while chipName keeps the text it was
// given.
TEST(DesignSettings, EachModelHasItsOwnCodeAndAnyOtherNameIsTakenAsLXQ3643) {
    // The codes stored designs carry, as the chip sources state them.
    const std::pair<const char*, int> models[] = {{"LXQ3643", CHIP_LXQ3643}, {"LXQ3647", CHIP_LXQ3647},
                                                  {"LXQ3649", CHIP_LXQ3649}, {"LXQ3592", CHIP_LXQ3592},
                                                  {"LXQ3683", CHIP_LXQ3683}, {"LXQ3683-1", CHIP_LXQ3683_1},
                                                  {"LXQ3687", CHIP_LXQ3687}, {"LXQ3686", CHIP_LXQ3686}};
    std::set<int> codes;
    DesignSettings s;
    for (const auto& [m, code] : models) {
        s.SetChip(m);
        EXPECT_EQ(s.chipName, m);
        EXPECT_EQ(s.chipTypeCode, code) << m;
        EXPECT_STREQ(ChipModelName(s.chipTypeCode), m);
        codes.insert(s.chipTypeCode);
    }
    // Eight distinct codes, none of them CHIP_TYPE_NONE, so no two models share a code.
    EXPECT_EQ(codes.size(), 8u);
    EXPECT_EQ(codes.count(CHIP_TYPE_NONE), 0u);

    // "LXQ3683" and "LXQ3683-1" must get different codes, so matching is on the whole name and not
    // on a prefix.
    s.SetChip("LXQ3683");
    const int plain = s.chipTypeCode;
    s.SetChip("LXQ3683-1");
    EXPECT_NE(s.chipTypeCode, plain);
    // Case and trailing spaces count: "lxq3643" and "LXQ3683 " both fall back, and so does the
    // empty name.
    for (const char* other : {"", "lxq3643", "LXQ3683 ", "LXQ9999"}) {
        s.SetChip(other);
        EXPECT_EQ(s.chipTypeCode, CHIP_LXQ3643) << other;
        EXPECT_EQ(s.chipName, other);
    }
    // A null name is stored as an empty chipName and still gets the fallback code.
    s.SetChip(nullptr);
    EXPECT_EQ(s.chipTypeCode, CHIP_LXQ3643);
    EXPECT_EQ(s.chipName, "");
}

// The accepted cases use letters, digits, '-', '_' and '.'; the refused ones include empty, a
// leading '-' or '.', slashes, backslashes, line breaks, ';', '=' and spaces.
TEST(DesignSettings, OnlyAPlainChipNameIsHandedOff) {
    for (const char* name : {"LXQ3683", "LXQ3683-1", "LXQ3592", "x_2.b"})
        EXPECT_TRUE(IsPlainChipName(name)) << name;
    for (const char* name : {"", "/usr", "LXQ3683-/x", "LXQ3683-\n[File]", "LXQ3683-\r", "-x", ".x",
                             "LXQ3683;touch", "LXQ=1", "LXQ 3683", "LXQ\\3683"})
        EXPECT_FALSE(IsPlainChipName(name)) << name;
    // The length boundary: 64 characters pass and 65 fail.
    EXPECT_TRUE(IsPlainChipName(std::string(64, 'L')));
    EXPECT_FALSE(IsPlainChipName(std::string(65, 'L')));
}

// Indices 0 to 11 map to the twelve names in this order; outside that range the name is empty and
// the class is -1.
TEST(DesignSettings, ModulationTableNamesAndClasses) {
    const char* names[] = {"ASK",  "OOK",   "GOOK",   "FSK",  "GFSK",  "RCFSK",
                           "3FSK", "3GFSK", "3RCFSK", "4FSK", "4GFSK", "4RCFSK"};
    DesignSettings s;
    for (int i = 0; i < 12; ++i) {
        s.modulationIndex = i;
        EXPECT_EQ(s.GetModulationName(), names[i]);
        // For example, i = 2 (GOOK) gives class 0 and i = 3 (FSK) gives class 1.
        EXPECT_EQ(ModulationClass(i), i <= 2 ? 0 : 1);
    }
    for (int outside : {-1, 12, 1000}) {
        s.modulationIndex = outside;
        EXPECT_EQ(s.GetModulationName(), "") << outside;
        EXPECT_EQ(ModulationClass(outside), -1);
    }
}

TEST(DesignSettings, SetModulationTakesTheFirstMatchingRowOrKeepsTheIndex) {
    DesignSettings s;
    SetRows(*s.chipData,
            {Row("GFSK", MOD_GFSK), Row("FSK", MOD_FSK), Row("ASK", MOD_ASK), Row("FSK", MOD_4FSK)});
    // Two rows are named "FSK"; the earlier one, carrying MOD_FSK, wins over the later MOD_4FSK
    // row.
    s.SetModulation("FSK");
    EXPECT_EQ(s.modulationIndex, MOD_FSK);
    EXPECT_EQ(s.modulationClass, 1);
    s.SetModulation("ASK");
    EXPECT_EQ(s.modulationIndex, MOD_ASK);
    EXPECT_EQ(s.modulationClass, 0);

    // Not offered (or differently spelt): the index stays and the class follows it.
    s.modulationIndex = MOD_GOOK;
    s.modulationClass = 1;
    // "OOK" has no row, "gfsk" differs only in case, and "" matches nothing; in each case the
    // class is recomputed from the kept GOOK index, turning the 1 set above into 0.
    for (const char* other : {"OOK", "gfsk", ""}) {
        s.SetModulation(other);
        EXPECT_EQ(s.modulationIndex, MOD_GOOK) << other;
        EXPECT_EQ(s.modulationClass, 0) << other;
    }
    // An index outside the table leaves the class as it was.
    s.modulationIndex = 40;
    s.modulationClass = 1;
    s.SetModulation("none");
    EXPECT_EQ(s.modulationClass, 1);
}

// The rows are given out of index order, with a duplicate index under a second name and an index
// 12 that lies beyond the table.
TEST(DesignSettings, ListAndMaskFollowTableOrderWithEachIndexOnce) {
    DesignSettings s;
    SetRows(*s.chipData, {Row("GFSK", MOD_GFSK), Row("FSK", MOD_FSK), Row("ASK", MOD_ASK),
                          Row("FSK-2", MOD_FSK), Row("X", 12)});
    std::vector<std::string> list = {"kept"};
    s.ListModulations(list);
    // Names are appended after the existing "kept" entry, ordered by index rather than by row:
    // GFSK's row comes first but is listed last, and neither "FSK-2" nor the index-12 row appears.
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "ASK", "FSK", "GFSK"}));
    // One bit per offered index (1 << index); the duplicate FSK row sets the same bit again and
    // index 12 adds nothing.
    EXPECT_EQ(s.ModulationMask(), (1 << MOD_ASK) | (1 << MOD_FSK) | (1 << MOD_GFSK));
}

// The stored fields are compared through their serialized bytes, so the check covers every field
// the record writes.
TEST(DesignSettings, CloneCopiesEveryFieldAndTheChipButNotTheTemplate) {
    DesignSettings s;
    FillSettings(s);
    s.templateObject = std::make_unique<LibraryObject>("Remote433");
    auto c = s.Clone();
    EXPECT_EQ(StoreRecord(*c), StoreRecord(s));
    EXPECT_EQ(c->crystalFrequency, 26e6);
    EXPECT_FALSE(c->templateObject);
    ASSERT_TRUE(c->chipData);
    // The chip data is a separate object, so changing the original's chip name below leaves the
    // clone's name unchanged.
    EXPECT_NE(c->chipData.get(), s.chipData.get());
    s.chipData->chipName = "changed";
    EXPECT_EQ(c->chipData->chipName, "LXQ3100");
}

TEST(DesignSettings, RecordLayoutIsVersionOneInItemOrder) {
    DesignSettings s;
    FillSettings(s);
    // Without chip data the record ends with marker 0, and no chip record follows.
    s.chipData.reset();
    const std::vector<BYTE> bytes = StoreRecord(s);
    Archive ar(bytes, "settings");
    WORD version = 0;
    std::int32_t flags = 0, code = 0, i32 = 0;
    std::string text;
    double d = 0;
    ar >> version >> flags;
    EXPECT_EQ(version, 1);
    EXPECT_EQ(flags, s.flags);
    ar >> text;
    EXPECT_EQ(text, "Remote433");
    ar >> text >> code;
    EXPECT_EQ(text, "LXQ3683-1");
    EXPECT_EQ(code, CHIP_LXQ3683_1);
    // In order: lower and upper band edge, channel width, first and last channel centre, and
    // channel spacing, as FillSettings set them.
    const double band[] = {868e6, 870e6, 100e3, 868.05e6, 869.95e6, 100e3};
    for (double v : band) {
        ar >> d;
        EXPECT_EQ(d, v);
    }
    // vcoDivider, dividerOption and fractionalModulus, each stored as an int32.
    for (int v : {2, 2, 16384}) {
        ar >> i32;
        EXPECT_EQ(i32, v);
    }
    ar >> d;
    EXPECT_EQ(d, 13e6);
    ar >> d;
    EXPECT_EQ(d, 38400.0);
    ar >> i32;
    EXPECT_EQ(i32, MOD_GFSK);
    ar >> d;
    EXPECT_EQ(d, 90.0);
    ar >> d;
    EXPECT_EQ(d, 20e3);
    // modulationClass, lockDetectKind and then the chip-data marker.
    for (int v : {1, LOCK_DETECT_DIGITAL, 0}) {
        ar >> i32;
        EXPECT_EQ(i32, v);
    }
    // No crystal frequency: the record ends with the chip-data marker 0.
    EXPECT_TRUE(ar.AtEnd());
}

// The round trip is checked once with marker 1 followed by the chip record, and once with marker
// 0.
TEST(DesignSettings, RoundTripsByteIdenticallyWithAndWithoutChipData) {
    DesignSettings s;
    FillSettings(s);
    ExpectByteIdenticalRoundTrip<DesignSettings>(StoreRecord(s));
    s.chipData.reset();
    ExpectByteIdenticalRoundTrip<DesignSettings>(StoreRecord(s));

    // Loading with marker 0 drops the chip data; marker 1 brings it back.
    DesignSettings target;
    // crystalFrequency is not part of the record, so a load must leave this 12 MHz alone.
    target.crystalFrequency = 12e6;
    LoadRecord(target, StoreRecord(s));
    EXPECT_FALSE(target.chipData);
    EXPECT_EQ(target.crystalFrequency, 12e6);
    DesignSettings withChip;
    FillSettings(withChip);
    // A marker-1 record reloaded into a target whose chipData is null recreates the chip data.
    LoadRecord(target, StoreRecord(withChip));
    ASSERT_TRUE(target.chipData);
    EXPECT_EQ(StoreRecord(target), StoreRecord(withChip));
    EXPECT_EQ(target.crystalFrequency, 12e6);
}

// Every prefix of the record is refused, and a refused load must leave the target exactly as it
// was before.
TEST(DesignSettings, DamagedRecordIsRefusedAndChangesNothing) {
    DesignSettings s;
    FillSettings(s);
    const std::vector<BYTE> bytes = StoreRecord(s);
    ExpectEveryTruncationRefused<DesignSettings>(bytes);

    DesignSettings target;
    FillSettings(target);
    // 1200 differs from the source's 38400, so any field overwritten before the throw would show
    // up in the comparison.
    target.dataRate = 1200;
    const std::vector<BYTE> before = StoreRecord(target);
    // The record is cut after 10 bytes, at its middle, and one byte short of its end.
    for (std::size_t n : {std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
        Archive ar(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), "cut");
        EXPECT_THROW(target.Serialize(ar), ArchiveException);
        EXPECT_EQ(StoreRecord(target), before) << n;
    }

    // A chip-data marker other than 0 or 1 is damage, not a third kind of record.
    s.chipData.reset();
    std::vector<BYTE> marked = StoreRecord(s);
    // With no chip data the marker is the last four bytes, an int32 stored little-endian, so
    // setting its first byte makes its value 2.
    marked[marked.size() - 4] = 2;
    Archive ar(marked, "marked");
    EXPECT_THROW(target.Serialize(ar), ArchiveException);
    EXPECT_EQ(StoreRecord(target), before);
}

// With chipData null, SetModulation keeps the index, the list stays empty and the mask is 0, while
// SetChip still sets the type code.
TEST(DesignSettings, WithoutChipDataTheModulationCallsSeeNoChip) {
    DesignSettings s;
    s.chipData.reset();
    s.modulationIndex = MOD_FSK;
    s.SetModulation("ASK");
    EXPECT_EQ(s.modulationIndex, MOD_FSK);
    std::vector<std::string> list;
    s.ListModulations(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(s.ModulationMask(), 0);
    s.SetChip("LXQ3687");
    EXPECT_EQ(s.chipTypeCode, CHIP_LXQ3687);
}

// A template that tells when it is deleted.
class CountedTemplate : public LibraryObject {
public:
    // m_deleted is not owned by the template and must outlive it; the destructor counts each
    // deletion there.
    explicit CountedTemplate(int* deleted) : LibraryObject("wizdefault"), m_deleted(deleted) {}
    ~CountedTemplate() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// Plays the wizard: records the layout, lets the pages fill the record and
// ends with the scripted result.
class ScriptedRunner : public IDesignWizardRunner {
public:
    // Stands in for the wizard: it records the pages and rich-text list, notes whether the state
    // arrived without a template, gives both the state and the settings a counted template,
    // changes the chip and the data rate, and returns the scripted result.
    int RunWizard(DesignSettings& settings, const DesignWizardLayout& layout,
                  WizardDetourState& state) override {
        ++runs;
        pages = layout.pages;
        richText = layout.templateRichTextPages;
        stateWasEmpty = !state.templateObject;
        state.templateObject = std::make_unique<CountedTemplate>(&stateTemplatesDeleted);
        settings.templateObject = std::make_unique<CountedTemplate>(&settingsTemplatesDeleted);
        settings.SetChip("LXQ3687");
        settings.dataRate = 4800;
        return result;
    }

    // Defaults to the finishing result; the finish test overrides it per case.
    int result = WIZARD_FINISH;
    int runs = 0;
    std::vector<DesignWizardPage> pages;
    std::vector<std::string> richText;
    bool stateWasEmpty = false;
    int stateTemplatesDeleted = 0;
    int settingsTemplatesDeleted = 0;
};

// A new design gets the Template page first plus one rich-text introduction; an edited design gets
// neither, and the runner's changes to chip and data rate remain in the record.
TEST(DesignSettings, NewDesignWizardStartsWithTheTemplatePageAndItsIntroduction) {
    using P = DesignWizardPage;
    ScriptedRunner runner;
    DesignSettings fresh;
    fresh.flags = DS_NEW_DESIGN;
    EXPECT_TRUE(fresh.RunDesignWizard(runner));
    EXPECT_EQ(runner.pages,
              (std::vector<P>{P::Template, P::Frequency, P::DataRate, P::ChipSelection, P::Tutorial}));
    EXPECT_EQ(runner.richText, std::vector<std::string>{"wp.rtf"});
    // The wizard state the runner receives has no template yet.
    EXPECT_TRUE(runner.stateWasEmpty);
    EXPECT_EQ(fresh.chipTypeCode, CHIP_LXQ3687);
    EXPECT_EQ(fresh.dataRate, 4800.0);

    ScriptedRunner again;
    DesignSettings existing;
    existing.flags = DS_EDITING;
    EXPECT_TRUE(existing.RunDesignWizard(again));
    EXPECT_EQ(again.pages, (std::vector<P>{P::Frequency, P::DataRate, P::ChipSelection, P::Tutorial}));
    EXPECT_TRUE(again.richText.empty());
}

TEST(DesignSettings, WizardIsFinishedOnlyByTheFinishResultAndDropsTheRunsTemplate) {
    // Checks the finish value, small values and the value just above it; only WIZARD_FINISH may
    // return true.
    for (int result : {WIZARD_FINISH, 0, 1, 2, WIZARD_FINISH + 1}) {
        ScriptedRunner runner;
        runner.result = result;
        DesignSettings s;
        s.flags = DS_NEW_DESIGN;
        EXPECT_EQ(s.RunDesignWizard(runner), result == WIZARD_FINISH) << result;
        EXPECT_EQ(runner.runs, 1);
        // The run's own template is gone; the record keeps the one it was given.
        EXPECT_EQ(runner.stateTemplatesDeleted, 1);
        EXPECT_EQ(runner.settingsTemplatesDeleted, 0);
        EXPECT_TRUE(s.templateObject);
        // Resetting the record's template is what deletes it, which shows that the record kept
        // ownership after the run.
        s.templateObject.reset();
        EXPECT_EQ(runner.settingsTemplatesDeleted, 1);
    }
}

} // namespace
