/*
 * Tests the template store. An ELObjTemplateManager holds ELObjTemplate records, each a list of
 * ELTemplate definitions; a switch definition nests further templates as blocks. Serialize writes
 * or reads them through an Archive. FillSample builds a record of each kind and SampleBytes stores
 * it. The tests read those bytes back, cut them at every length and forge counts and nesting
 * depth, expecting ArchiveException and only whole templates kept. LoadFile and LoadBytes wrap the
 * read with a single message box report, and the last tests cover option masks, ranked selections
 * and choice defaults.
 */
#include "core/parameters/templates.h"

#include "core/parameters/el_model.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/string_table.h"

#include "tests/common/template_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sets every numeric and text field to a distinct non-default value, including quotes and a
// newline in the texts, so a round trip that drops or swaps a field shows up.
ELTemplate* MakeDouble(const char* name, double def, const char* unit) {
    ELTemplate* d = Definition(ELT_DOUBLE, name);
    d->SetDefault(def);
    d->SetUnit(unit);
    d->SetFlags(ELTF_MIN_INCLUSIVE | ELTF_ENG_MULTIPLIERS);
    d->SetMin(-1.5e-12);
    d->SetMax(2.4e9);
    d->SetStep(1.1);
    d->SetPrecision(0x2000033);
    d->SetHelpId(20123);
    d->SetHighlightMask(0x11);
    d->SetShowMask(0x4);
    d->SetCaption("Caption with \"quotes\"");
    d->SetTextTip("tip\nsecond line");
    d->SetIconTip("icon tip");
    return d;
}

// A manager holding every kind of record: doubles, strings, options,
// selectors, a switch with two blocks (one of them the default), a format row
// and seeds.
void FillSample(ELObjTemplateManager& m) {
    auto* pll = new ELObjTemplate("PLL_VCO");
    pll->AppendDefinition(MakeDouble("Fref", 13e6, "Hz"));
    auto* mode = new ELTemplate;
    mode->SetType(ELT_SELECTOR);
    mode->SetVariableName("Mode");
    mode->SetLibraryName("mode");
    mode->SetDefault(2);
    // The arguments are text, value, priority, required names and excluded names, as the checks on
    // the loaded "Fractional" entry confirm.
    mode->AppendSelection(Selection("Integer", 1, 1, "N", ""));
    mode->AppendSelection(Selection("Fractional", 2, 2, "K;N", "R"));
    pll->AppendDefinition(mode);
    auto* sw = new ELTemplate;
    sw->SetType(ELT_SWITCH);
    sw->SetVariableName("Mode");
    sw->SetLibraryName("mode");
    auto* block1 = new ELObjTemplate("INT", 1);
    block1->AppendDefinition(MakeDouble("N", 64, ""));
    // Key -1 marks the default block of the switch.
    auto* blockDefault = new ELObjTemplate("DEFAULT", -1);
    auto* opts = new ELTemplate;
    opts->SetType(ELT_OPTIONS);
    opts->SetVariableName("Bands");
    opts->SetOptionsMask(0x6);
    opts->AppendOption(Option("none", 0));
    opts->AppendOption(Option("433 MHz", 2));
    opts->AppendOption(Option("868 MHz", 4));
    opts->AppendOption(Option("915 MHz", 8));
    blockDefault->AppendDefinition(opts);
    sw->AppendNested(block1);
    sw->AppendNested(blockDefault);
    pll->AppendDefinition(sw);
    auto* fmt = new ELTemplate;
    fmt->SetType(ELT_FORMAT);
    fmt->SetLevelChange(-2);
    pll->AppendDefinition(fmt);
    pll->AddSeed("pi2", 6.283185307179586);
    pll->AddSeed("MHz", 1e6);
    m.AppendTemplate(pll);

    auto* task = new ELObjTemplate("TASK");
    auto* desc = new ELTemplate;
    desc->SetType(ELT_STRING);
    desc->SetVariableName("desc");
    desc->SetLibraryName("desc");
    desc->SetDefaultText(std::string(300, 'x')); // a string above the one-byte length prefix
    task->AppendDefinition(desc);
    m.AppendTemplate(task);
    m.AppendTemplate(new ELObjTemplate("EMPTY"));
}

// An Archive built without input bytes collects what Serialize writes.
std::vector<BYTE> Store(ELObjTemplateManager& m) {
    Archive ar;
    m.Serialize(ar);
    return ar.Bytes();
}

std::vector<BYTE> SampleBytes() {
    ELObjTemplateManager m;
    FillSample(m);
    return Store(m);
}

// Deletes its file when it goes out of scope; the process id in the name keeps parallel runs
// apart.
struct TempFile {
    explicit TempFile(const std::string& name)
        : path((std::filesystem::temp_directory_path() /
                ("qel_templates_" + std::to_string(::getpid()) + "_" + name))
                   .string()) {}
    ~TempFile() { std::filesystem::remove(path); }
    void Write(const std::vector<BYTE>& bytes) const { ASSERT_TRUE(WriteFileAtomic(path, bytes)); }
    std::string path;
};

TEST(ObjTemplates, StoredRecordsLoadBackWithEveryField) {
    const std::vector<BYTE> bytes = SampleBytes();
    ELObjTemplateManager loaded;
    Archive in(bytes, "templates.dat");
    loaded.Serialize(in);
    // Reading must consume every byte, and storing the loaded manager must reproduce the same
    // bytes, so every field reads back as it was written.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Store(loaded), bytes);

    ASSERT_EQ(loaded.GetTemplates().count, 3);
    ELObjTemplate* pll = loaded.FindTemplate("PLL_VCO");
    ASSERT_NE(pll, nullptr);
    // A template built without a key reads back -1.
    EXPECT_EQ(pll->GetKey(), -1);
    ASSERT_EQ(pll->GetDefinitionCount(), 4);
    const ELTemplate* fref = pll->GetFirst();
    EXPECT_STREQ(fref->GetName(), "Fref");
    EXPECT_EQ(fref->GetType(), ELT_DOUBLE);
    EXPECT_EQ(fref->GetDefault(), 13e6);
    EXPECT_EQ(fref->GetMin(), -1.5e-12);
    EXPECT_EQ(fref->GetMax(), 2.4e9);
    EXPECT_EQ(fref->GetPrecision(), 0x2000033);
    EXPECT_EQ(fref->GetReserved(), -1);
    EXPECT_EQ(fref->GetTextTip(), "tip\nsecond line");
    EXPECT_EQ(fref->GetNested(), nullptr);

    const ELTemplate* mode = fref->GetNext();
    ASSERT_EQ(mode->GetSelectionList().count, 2);
    const ELSelection* frac = mode->GetSelectionList().tail;
    EXPECT_EQ(frac->text, "Fractional");
    EXPECT_EQ(frac->value, 2);
    EXPECT_EQ(frac->priority, 2);
    EXPECT_EQ(frac->requiredNames, "K;N");
    EXPECT_EQ(frac->excludedNames, "R");
    EXPECT_EQ(frac->reserved, -1);

    const ELTemplate* sw = mode->GetNext();
    ASSERT_EQ(sw->GetNestedCount(), 2);
    EXPECT_EQ(sw->GetNestedAt(0)->GetKey(), 1);
    EXPECT_EQ(sw->GetNestedAt(1)->GetKey(), -1);
    // An index past the last block gives nullptr.
    EXPECT_EQ(sw->GetNestedAt(2), nullptr);
    const ELTemplate* bands = sw->GetNestedAt(1)->GetFirst();
    ASSERT_EQ(bands->GetOptionList().count, 4);
    EXPECT_EQ(bands->GetOptionList().head->bits, 0);
    EXPECT_EQ(bands->GetOptionList().tail->text, "915 MHz");

    EXPECT_EQ(sw->GetNext()->GetLevelChange(), -2);
    ASSERT_EQ(pll->GetSeeds().count, 2);
    EXPECT_EQ(pll->GetSeeds()[1].name, "MHz");
    EXPECT_EQ(pll->GetSeeds()[1].value, 1e6);

    EXPECT_EQ(loaded.FindTemplate("TASK")->GetFirst()->GetDefaultText(), std::string(300, 'x'));
    const ELObjTemplate* empty = loaded.FindTemplate("EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetFirst(), nullptr);
    EXPECT_EQ(empty->GetSeeds().count, 0);
}

TEST(ObjTemplates, FindTemplateIsExactAndTakesTheFirst) {
    ELObjTemplateManager m;
    m.AppendTemplate(new ELObjTemplate("TASK", 1));
    m.AppendTemplate(new ELObjTemplate("TASK", 2));
    // The first of two same-named templates wins, and a lookup differing in case or length, or a
    // null name, finds nothing.
    EXPECT_EQ(m.FindTemplate("TASK")->GetKey(), 1);
    EXPECT_EQ(m.FindTemplate("Task"), nullptr);
    EXPECT_EQ(m.FindTemplate("TAS"), nullptr);
    EXPECT_EQ(m.FindTemplate(nullptr), nullptr);
}

TEST(ObjTemplates, ReadingReplacesWhatTheManagerHeld) {
    const std::vector<BYTE> bytes = SampleBytes();
    ELObjTemplateManager m;
    // Reading replaces the held list rather than appending to it.
    m.AppendTemplate(new ELObjTemplate("OLD"));
    Archive in(bytes);
    m.Serialize(in);
    EXPECT_EQ(m.FindTemplate("OLD"), nullptr);
    EXPECT_EQ(m.GetTemplates().count, 3);
}

// The reader does not check version words, so changing the low byte of either one leaves the
// records readable.
TEST(ObjTemplates, VersionWordsOtherThanOneReadAlike) {
    std::vector<BYTE> bytes = SampleBytes();
    bytes[0] = 7; // the manager record's version
    bytes[6] = 9; // the first template's version
    ELObjTemplateManager m;
    Archive in(bytes);
    m.Serialize(in);
    EXPECT_NE(m.FindTemplate("PLL_VCO"), nullptr);
}

TEST(ObjTemplates, EveryTruncationThrowsAndKeepsOnlyWholeTemplates) {
    const std::vector<BYTE> bytes = SampleBytes();
    // Where each template ends: the manager's header of version and count,
    // then the templates one after the other.
    ELObjTemplateManager sample;
    FillSample(sample);
    std::vector<std::size_t> ends;
    // The manager header is a 2-byte version and a 4-byte count, so the first template starts at
    // byte 6. Each template's own serialized size then gives where it ends.
    std::size_t at = 2 + 4;
    for (ELObjTemplate* t = sample.GetTemplates().head; t; t = t->m_pNext) {
        Archive one;
        t->Serialize(one);
        at += one.Bytes().size();
        ends.push_back(at);
    }
    ASSERT_EQ(ends.back(), bytes.size());

    // len stops one short of the full size, so every prefix lacks at least one byte and must
    // throw.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
        ELObjTemplateManager m;
        Archive in(cut, "templates.dat");
        EXPECT_THROW(m.Serialize(in), ArchiveException) << "prefix of " << len << " bytes";
        int whole = 0;
        // whole counts the templates whose last byte lies inside the prefix. A cut inside the
        // second template, for example, must keep exactly the first.
        while (whole < static_cast<int>(ends.size()) && ends[static_cast<std::size_t>(whole)] <= len)
            ++whole;
        EXPECT_EQ(m.GetTemplates().count, whole) << "prefix of " << len << " bytes";
    }
}

TEST(ObjTemplates, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
    struct Case {
        std::int32_t count;
        const char* what;
    } cases[] = {{-1, "negative"}, {0x7fffffff, "huge"}, {3, "more than present"}};
    for (const Case& c : cases) {
        Archive out;
        // A hand-written manager header with the case's count is followed by a single template, so
        // each count disagrees with the bytes present.
        out << static_cast<WORD>(1) << c.count;
        ELObjTemplate t("T");
        t.Serialize(out);
        ELObjTemplateManager m;
        Archive in(out.Bytes());
        EXPECT_THROW(m.Serialize(in), ArchiveException) << c.what;
    }
}

TEST(ObjTemplates, DeeplyNestedBlocksAreRefusedNotRecursedWithoutEnd) {
    // A switch whose block holds a switch whose block holds a switch...
    auto* top = new ELObjTemplate("DEEP");
    ELObjTemplate* at = top;
    // Nests 200 switches, each block holding the next switch.
    for (int i = 0; i < 200; ++i) {
        auto* sw = new ELTemplate;
        sw->SetType(ELT_SWITCH);
        auto* block = new ELObjTemplate("B", i);
        sw->AppendNested(block);
        at->AppendDefinition(sw);
        at = block;
    }
    ELObjTemplateManager deep;
    deep.AppendTemplate(top);
    const std::vector<BYTE> bytes = Store(deep);
    ELObjTemplateManager m;
    Archive in(bytes);
    EXPECT_THROW(m.Serialize(in), ArchiveException);
    // Refusing the depth keeps nothing, not even the partly read outer template.
    EXPECT_EQ(m.GetTemplates().count, 0);
}

TEST(ObjTemplates, LoadReportsAMissingFileOnceByName) {
    RecordingMessageBox box;
    ELObjTemplateManager m;
    const std::string path = "/nonexistent/qel/res/templates.dat";
    EXPECT_EQ(m.LoadFile(path, &box), 0);
    ASSERT_EQ(box.Boxes().size(), 1u);
    // The message names the full path and carries the help context of the file-not-found string.
    EXPECT_EQ(box.Boxes()[0].text, "Error 110: Can't find file " + path + "\nReinstall QEL Studio");
    EXPECT_EQ(box.Boxes()[0].helpContext, HelpContextOfMessage(IDS_FILE_NOT_FOUND));
    EXPECT_EQ(m.GetTemplates().count, 0);
}

TEST(ObjTemplates, LoadOfADamagedFileReportsOnceAndKeepsWhatItRead) {
    const std::vector<BYTE> bytes = SampleBytes();
    TempFile file("damaged.dat");
    // Writes every seventh prefix, starting with the empty file; each must fail with exactly one
    // corruption box offering Ok and Help.
    for (std::size_t len = 0; len < bytes.size(); len += 7) {
        file.Write(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len)));
        RecordingMessageBox box;
        ELObjTemplateManager m;
        EXPECT_EQ(m.LoadFile(file.path, &box), 0);
        ASSERT_EQ(box.Boxes().size(), 1u) << "prefix of " << len << " bytes";
        EXPECT_EQ(box.Boxes()[0].text,
                  "Error 111: File " + file.path + " is corrupted.\nReinstall QEL Studio.");
        EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::OkHelp);
    }
    file.Write(bytes);
    RecordingMessageBox box;
    ELObjTemplateManager m;
    EXPECT_EQ(m.LoadFile(file.path, &box), 1);
    EXPECT_TRUE(box.Boxes().empty());
    EXPECT_EQ(m.GetTemplates().count, 3);
}

TEST(ObjTemplates, LoadWithoutAMessageBoxStillReadsAndSurvives) {
    ELObjTemplateManager m;
    // With no message box given, both a missing file and 100 bytes of 0xFF still return 0.
    EXPECT_EQ(m.LoadFile("/nonexistent/templates.dat"), 0);
    TempFile file("garbage.dat");
    file.Write(std::vector<BYTE>(100, 0xFF));
    EXPECT_EQ(m.LoadFile(file.path), 0);
}
TEST(ObjTemplates, OptionListsMeetTheMaskAndSelectionListsTheFilter) {
    ELTemplate options;
    options.SetType(ELT_OPTIONS);
    options.AppendOption(Option("none", 0));
    options.AppendOption(Option("433 MHz", 2));
    options.AppendOption(Option("868 MHz", 4));
    ELTemplate selector;
    selector.SetType(ELT_SELECTOR);
    selector.AppendSelection(Selection("manual", 7, 0, "", ""));
    selector.AppendSelection(Selection("auto", 9, 1, "x", ""));

    struct Case {
        unsigned mask;
        std::vector<int> ids;
    } cases[] = {{0, {0}}, {2, {0, 2}}, {6, {0, 2, 4}}, {8, {0}}};
    for (const Case& c : cases) {
        Vector<CStringWithID> out;
        options.GetOptions(out, c.mask);
        std::vector<int> ids;
        for (const CStringWithID& e : out)
            ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids) << "mask " << c.mask;
    }
    Vector<CStringWithID> out;
    options.GetOptions(out, 4);
    EXPECT_EQ(out[1].text, "868 MHz");

    selector.GetSelections(out, false);
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out[0].id, 7);
    // With the filter on, "manual" (priority 0, no required names) drops out and only "auto" is
    // listed.
    selector.GetSelections(out, true);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out[0].text, "auto");
    EXPECT_EQ(out[0].id, 9);

    // The wrong kind of definition leaves the list as it was.
    options.GetSelections(out, false);
    // Both wrong-kind calls find out holding the single "auto" entry, so a count of 1 shows that
    // nothing was cleared or appended.
    selector.GetOptions(out, 0xFF);
    EXPECT_EQ(out.count, 1);

    ELTemplate noOptions;
    noOptions.SetType(ELT_OPTIONS);
    noOptions.AppendOption(Option("433 MHz", 2));
    // The list is cleared first: it held one entry, and with mask 0 and no zero-bit option it ends
    // empty.
    noOptions.GetOptions(out, 0);
    EXPECT_EQ(out.count, 0);
    ELTemplate unranked;
    unranked.SetType(ELT_SELECTOR);
    unranked.AppendSelection(Selection("manual", 7, 0, "", ""));
    // The same clearing happens for selections: a selector whose only entry has priority 0 lists
    // nothing when filtered.
    unranked.GetSelections(out, true);
    EXPECT_EQ(out.count, 0);
}

} // namespace

namespace {

// A choice's default is a whole number (an option's bits, a selection's
// value); one that no int32 holds is a damaged file, refused with its message
// before anything binds it. Any double stays a number definition's default.
TEST(ObjTemplates, ChoiceDefaultBeyondAWholeNumberIsADamagedFile) {
    struct Case {
        std::int32_t type;
        double value;
        int loads;
    } cases[] = {{ELT_SELECTOR, 1e300, 0},       {ELT_SELECTOR, std::nan(""), 0}, {ELT_OPTIONS, -1e300, 0},
                 {ELT_OPTIONS, 2147483648.0, 0}, {ELT_SELECTOR, 2147483647.0, 1}, {ELT_SELECTOR, -2.5, 1},
                 {ELT_DOUBLE, 1e300, 1}};
    for (const Case& c : cases) {
        ELObjTemplateManager source;
        auto* t = new ELObjTemplate("T");
        auto* d = new ELTemplate;
        d->SetType(c.type);
        d->SetVariableName("v");
        d->SetDefault(c.value);
        t->AppendDefinition(d);
        source.AppendTemplate(t);
        Archive ar;
        source.Serialize(ar);

        RecordingMessageBox box;
        ELObjTemplateManager m;
        // LoadBytes returns 1 on success. On failure it shows exactly one box and keeps no
        // template, so the template count equals loads.
        EXPECT_EQ(m.LoadBytes(ar.Bytes(), "templates.dat", &box), c.loads) << c.type << " " << c.value;
        EXPECT_EQ(box.Boxes().size(), c.loads ? 0u : 1u);
        EXPECT_EQ(m.GetTemplates().count, c.loads);
    }
}

} // namespace
