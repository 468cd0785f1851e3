/*
 * Tests the compiler's text form of the template manager: a manager is written to source text,
 * read back, and must then serialize to the same bytes. Store and Recompiled produce the two byte
 * images that are compared. The shipped templates.dat is loaded, round-tripped, cut at every
 * length and damaged at chosen bytes. StructureOfTemplates walks its binary layout to find the
 * bytes that hold versions, counts, string lengths, kinds and exponents. Other tests check that
 * source mistakes name their file, line and column, that numbers follow the program's grammar, and
 * that the shipped libraries read against the shipped templates without complaint.
 */
#include "tools/templatec/template_source.h"

#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "platform/file_io.h"
#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Serializes the manager into an empty archive and returns the written bytes, so two managers can
// be compared byte for byte.
std::vector<BYTE> Store(ELObjTemplateManager& m) {
    Archive ar;
    m.Serialize(ar);
    return ar.Bytes();
}

// Prints m as source text, compiles that text into a fresh manager under the source name "dump",
// and stores the result; bytes equal to Store(m) mean the text form lost nothing.
std::vector<BYTE> Recompiled(ELObjTemplateManager& m) {
    ELObjTemplateManager again;
    ReadTemplateSource(WriteTemplateSource(m), "dump", again);
    return Store(again);
}

std::string ShippedPath() {
    return InstallFolder() + "res/templates.dat";
}

// Texts that a careless writer would turn into other values or other texts.
const char* const kAwkwardTexts[] = {"",
                                     " leading and trailing ",
                                     "yes",
                                     "null",
                                     "~",
                                     "123",
                                     "0x10",
                                     "a: b",
                                     "# not a comment",
                                     "- dash",
                                     "line\nbreak",
                                     "tab\there",
                                     "quote \" and 'apostrophe'",
                                     "{braces} [brackets]",
                                     "\xC2\xB5s and \xC2\xB0"
                                     "C",
                                     "*anchor",
                                     "&ref",
                                     "!tag",
                                     "%",
                                     "@",
                                     "`",
                                     "|",
                                     ">",
                                     "trailing\n"};

TEST(TemplateSource, EveryFieldAndAwkwardTextSurvivesAPrintAndARead) {
    ELObjTemplateManager m;
    int n = 0;
    // The entry made of two adjacent literals is one text; the split stops the hex escape from
    // swallowing the following letter, which is itself a hex digit.
    for (const char* text : kAwkwardTexts) {
        // The second argument starts at -1, so a negative value is exercised as well.
        auto* t = new ELObjTemplate(text, n - 1);
        t->SetReserved(n * 7);
        auto* d = new ELTemplate;
        // With n = 6 the type is 42; with n = 7 it is ELT_DOUBLE + 1, so the other definitions
        // cycle through six consecutive type values starting at ELT_DOUBLE.
        d->SetType(n % 7 == 6 ? 42 : ELT_DOUBLE + n % 6); // one type without a name
        // The top bit makes this a negative int32, and bits at both ends of the word must all
        // survive printing.
        d->SetFlags(static_cast<std::int32_t>(0x80000000u | 0x40000000u | 0x1u | 0x4000u));
        d->SetVariableName(text);
        d->SetLibraryName(n % 2 ? text : "lib");
        d->SetCaption(text);
        d->SetLevelChange(n - 3);
        d->SetReserved(n);
        d->SetHelpId(-n);
        // All bits set, which as an int32 is -1.
        d->SetHighlightMask(static_cast<std::int32_t>(0xFFFFFFFFu));
        d->SetShowMask(n);
        // Every third definition gets -0.0, whose sign only a byte comparison notices. 1.1 has no
        // exact binary form, so it must be printed with enough digits to read back as the same
        // double.
        d->SetStep(n % 3 ? 1.1 : -0.0);
        d->SetUnit(text);
        // The extreme finite doubles; their printed text must read back without overflowing.
        d->SetMin(std::numeric_limits<double>::lowest());
        d->SetMax(std::numeric_limits<double>::max());
        d->SetPrecision(0x2000033);
        // n = 0 gives 0, and every other n gives a subnormal multiple of the smallest denormal,
        // which needs full precision to read back.
        d->SetDefault(std::numeric_limits<double>::denorm_min() * n);
        d->SetDefaultText(text);
        d->SetOptionsMask(n);
        d->SetTextTip(text);
        d->SetIconTip(text);
        auto* o = new ELOption;
        o->text = text;
        o->bits = n;
        o->reserved = n;
        o->reservedText = text;
        d->AppendOption(o);
        auto* s = new ELSelection;
        s->text = text;
        s->value = -n;
        s->priority = n;
        s->requiredNames = text;
        s->excludedNames = text;
        s->flag = n;
        s->reserved = 2 * n;
        d->AppendSelection(s);
        // Each definition nests a template holding one definition, so both the printer and the
        // reader must recurse.
        auto* block = new ELObjTemplate(text, n);
        auto* inner = new ELTemplate;
        inner->SetType(ELT_FORMAT);
        inner->SetLevelChange(1);
        block->AppendDefinition(inner);
        d->AppendNested(block);
        t->AppendDefinition(d);
        // 0.1 has no exact binary form, so the seed numbers also test printing with enough digits.
        t->AddSeed(text, 0.1 * n);
        m.AppendTemplate(t);
        ++n;
    }
    EXPECT_EQ(Recompiled(m), Store(m));
}

TEST(TemplateSource, ShippedTemplatesLoadFromTheInstallation) {
    RecordingMessageBox box;
    ELObjTemplateManager m;
    // box collects every message box that Load raises; an empty list means Load complained about
    // nothing.
    ASSERT_EQ(m.Load(&box), 1) << ShippedPath();
    EXPECT_TRUE(box.Boxes().empty());

    struct Key {
        const char* templateName;
        const char* library;
        std::int32_t type;
    } keys[] = {
        {"TASK", "notes", ELT_STRING},
        {"TASK", "views", ELT_STRING},
        {"TASK", "show", ELT_DOUBLE},
        {"WizardDefaults", "desc", ELT_STRING},
        {"WizardDefaults", "FLower", ELT_DOUBLE},
        {"WizardDefaults", "FUpper", ELT_DOUBLE},
        {"WizardDefaults", "FChWidth", ELT_DOUBLE},
        {"WizardDefaults", "Fref", ELT_DOUBLE},
        {"WizardDefaults", "dataRate", ELT_DOUBLE},
        {"WizardDefaults", "modulation", ELT_STRING},
        {"WizardDefaults", "chip", ELT_STRING},
        {"WizardDefaults", "vcoDiv", ELT_DOUBLE},
        {"WizardDefaults", "modDepth", ELT_DOUBLE},
        {"WizardDefaults", "modDev", ELT_DOUBLE},
        {"WizardDefaults", "modIndex", ELT_DOUBLE},
        {"WizardDefaults", "loopBW", ELT_DOUBLE},
        {"WizardDefaults", "paLevel", ELT_DOUBLE},
    };
    // An ASSERT inside the loop ends the test at the first missing template or key. The inner scan
    // keeps the last definition whose library name matches, so a duplicated key is judged by its
    // last copy.
    for (const Key& k : keys) {
        const ELObjTemplate* t = m.FindTemplate(k.templateName);
        ASSERT_NE(t, nullptr) << k.templateName;
        const ELTemplate* found = nullptr;
        for (const ELTemplate* d = t->GetFirst(); d; d = d->GetNext())
            if (d->GetLibraryName() == k.library) found = d;
        ASSERT_NE(found, nullptr) << k.templateName << "." << k.library;
        EXPECT_EQ(found->GetType(), k.type) << k.library;
        // Users treat a missing key as absent, so no key may demand a value.
        EXPECT_TRUE(found->GetFlags() & ELTF_OPTIONAL) << k.library;
    }
}

TEST(TemplateSource, ShippedTemplatesPrintAndRecompileToTheSameBytes) {
    // Reading the shipped file must consume every byte, and printing and recompiling must give
    // back the file itself, so the source form can regenerate it exactly.
    auto bytes = ReadWholeFile(ShippedPath());
    ASSERT_TRUE(bytes) << ShippedPath();
    ELObjTemplateManager m;
    Archive in(*bytes, ShippedPath());
    m.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Recompiled(m), *bytes);
}

TEST(TemplateSource, EveryTruncationOfTheShippedFileIsReportedOnce) {
    auto bytes = ReadWholeFile(ShippedPath());
    ASSERT_TRUE(bytes);
    // Tries every proper prefix, from empty up to one byte short. Each must fail with 0 and raise
    // exactly one message box that names the file.
    for (std::size_t len = 0; len < bytes->size(); ++len) {
        RecordingMessageBox box;
        ELObjTemplateManager m;
        EXPECT_EQ(m.LoadBytes(std::vector<BYTE>(bytes->begin(), bytes->begin() + len), ShippedPath(), &box),
                  0);
        ASSERT_EQ(box.Boxes().size(), 1u) << "prefix of " << len << " bytes";
        EXPECT_NE(box.Boxes()[0].text.find(ShippedPath()), std::string::npos);
    }
}

// The bytes of templates.dat that hold its structure, found by reading it as
// the program does: each record's version, every count, every string's
// length prefix, each definition's kind, and the two exponent bytes of every
// number (a damaged exponent makes a huge or non-finite value).
class StructureOfTemplates {
public:
    // Walks the whole file at construction. ReadWhole then says whether the walk ended exactly at
    // the end of the file, which the damage test requires before it trusts the marks.
    explicit StructureOfTemplates(const std::vector<BYTE>& bytes) : m_ar(bytes, "templates.dat") {
        Mark(2); // version
        for (std::int32_t n = Count(); n > 0; --n)
            ObjectTemplate();
    }
    bool ReadWhole() const { return m_ar.AtEnd(); }
    const std::set<std::size_t>& Bytes() const { return m_marked; }

private:
    // Marks bytes skip through size - 1 of the next size bytes, then reads past all of them;
    // Mark(8, 6) therefore marks only the last two.
    void Mark(std::size_t size, std::size_t skip = 0) {
        for (std::size_t i = skip; i < size; ++i)
            m_marked.insert(m_ar.Position() + i);
        std::vector<BYTE> ignored(size);
        m_ar.Read(ignored.data(), size);
    }
    // Marks the four count bytes, then copies them from the archive's buffer at the remembered
    // position, because Mark throws the bytes it reads away. A count of zero or below runs none of
    // the loops that use it.
    std::int32_t Count() {
        const std::size_t at = m_ar.Position();
        Mark(4);
        std::int32_t n = 0;
        std::memcpy(&n, m_ar.Bytes().data() + at, 4);
        return n;
    }
    // Plain integers are read only to move past them and are never marked; the damage test reaches
    // them only through its head and stride.
    void Int() {
        std::int32_t ignored = 0;
        m_ar >> ignored;
    }
    void Number() { Mark(8, 6); }
    void Text() {
        const std::vector<BYTE>& b = m_ar.Bytes();
        const std::size_t at = m_ar.Position();
        // One byte below 255; else 0xFF and a WORD; past 0xFFFE a DWORD too.
        const std::size_t prefix = b[at] != 0xFF ? 1 : (b[at + 1] != 0xFF || b[at + 2] != 0xFF) ? 3 : 7;
        for (std::size_t i = 0; i < prefix; ++i)
            m_marked.insert(at + i);
        m_ar.ReadString();
    }
    // Each record is a version, a name, two integers, the definitions and then the seeds, each
    // seed being a text and a number.
    void ObjectTemplate() {
        Mark(2);
        Text();
        Int();
        Int();
        for (std::int32_t n = Count(); n > 0; --n)
            Definition();
        for (std::int32_t n = Count(); n > 0; --n) {
            Text();
            Number();
        }
    }
    void Definition() {
        Mark(2);
        for (int i = 0; i < 4; ++i)
            Number(); // default, step, max, min
        for (int i = 0; i < 6; ++i)
            Int(); // flags, options mask, help, reserved, level change, precision
        Mark(4);   // the kind: number, text, options, selector, switch
        Int();
        Int(); // highlight and show masks
        for (int i = 0; i < 7; ++i)
            Text();
        // Each option is a version, two integers and two texts.
        for (std::int32_t n = Count(); n > 0; --n) {
            Mark(2);
            Int();
            Int();
            Text();
            Text();
        }
        // Each selection is a version, two integers, three texts and two more integers.
        for (std::int32_t n = Count(); n > 0; --n) {
            Mark(2);
            Int();
            Int();
            Text();
            Text();
            Text();
            Int();
            Int();
        }
        // Nested templates recurse, so the walk follows blocks at any depth.
        for (std::int32_t n = Count(); n > 0; --n)
            ObjectTemplate();
    }

    Archive m_ar;
    std::set<std::size_t> m_marked;
};

// A damaged byte of the file's structure (a length or count turned huge, a
// string cut short, a number made huge or not a number) loads or is reported,
// and never reads outside the file; so does one in a stride over the rest.
// (The fuzz target templates_fuzz, seeded with the shipped file, damages the
// rest byte by byte.)
TEST(TemplateSource, ADamagedByteOfTheShippedFilesStructureLoadsOrIsReported) {
    auto bytes = ReadWholeFile(ShippedPath());
    ASSERT_TRUE(bytes);
    const StructureOfTemplates structure(*bytes);
    ASSERT_TRUE(structure.ReadWhole()) << "the walk of the file's structure does not match the file";
    // Besides the structural bytes, the first 64 bytes and every seventh byte are damaged. For
    // example, position 70 is picked by the stride, while position 71 is picked only if the walk
    // marked it.
    constexpr std::size_t kHead = 64;
    constexpr std::size_t kStride = 7;
    std::vector<std::size_t> damaged;
    for (std::size_t at = 0; at < bytes->size(); ++at)
        if (at < kHead || at % kStride == 0 || structure.Bytes().count(at)) damaged.push_back(at);
    for (std::size_t at : damaged) {
        // Each picked byte is set to 0x00, 0x7F and 0xFF, each time on a fresh copy, so one damage
        // never carries into the next load.
        for (BYTE value : {BYTE{0x00}, BYTE{0x7F}, BYTE{0xFF}}) {
            std::vector<BYTE> copy = *bytes;
            copy[at] = value;
            RecordingMessageBox box;
            ELObjTemplateManager m;
            const int loaded = m.LoadBytes(std::move(copy), ShippedPath(), &box);
            // A load that succeeds must be silent, and one that fails must report exactly once.
            EXPECT_EQ(box.Boxes().size(), loaded ? 0u : 1u) << "byte " << at << " set to " << int(value);
        }
    }
}

TEST(TemplateSource, MistakesInTheSourceNameTheirLine) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"format: 1\ntemplates:\n  - name: T\n    definitions:\n      - type: double\n        nmae: x\n",
         "src:6:9: unknown key 'nmae' in a definition"},
        {"format: 1\ntemplates:\n  - name: T\n    definitions:\n      - type: dubble\n",
         "src:5:15: unknown type 'dubble'"},
        {"format: 1\ntemplates:\n  - name: T\n    definitions:\n      - type: double\n        flags: "
         "[optionl]\n",
         "src:6:17: unknown flag 'optionl'"},
        {"format: 1\ntemplates:\n  - name: T\n    definitions:\n      - type: double\n        default: 1,5\n",
         "src:6:18: '1,5' is not a number"},
        {"format: 1\ntemplates:\n  - name: T\n    key: 0x100000000\n",
         "src:4:10: '0x100000000' is not a 32-bit whole number"},
        {"format: 1\ntemplates:\n  - key: 1\n", "src:3:5: a template needs a name"},
        {"format: 1\ntemplates:\n  - name: T\n    definitions:\n      - name: x\n",
         "src:5:9: a definition needs a type"},
        {"format: 1\ntemplates:\n  - name: [unclosed\n", "src:4:1: "},
        {"format: 1\ntemplates:\n  - {[a]: 1}\n", "src:3:6: a text is expected"},
        {"templates: []\n", "src:1:1: no 'format' key"},
        {"format: 2\ntemplates: []\n", "src:1:9: format '2' is not known: this tool reads format 1"},
    };
    for (const Case& c : cases) {
        ELObjTemplateManager m;
        try {
            ReadTemplateSource(c.source, "src", m);
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const TemplateSourceError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
    }
}

// Numbers are read as a user types them in the program, and only so.
TEST(TemplateSource, NumbersFollowTheProgramsNumberGrammar) {
    // Builds a template with one definition from the given number and returns its default; the
    // flow mapping places the number text straight into the YAML.
    auto read = [](const std::string& number) {
        ELObjTemplateManager m;
        ReadTemplateSource("format: 1\ntemplates:\n  - name: T\n    definitions:\n"
                           "      - {type: double, name: x, default: " +
                               number + "}\n",
                           "src", m);
        return m.FindTemplate("T")->GetFirst()->GetDefault();
    };
    const struct {
        const char* text;
        double value;
    } accepted[] = {{"433.92e6", 433.92e6}, {"433.92M", 433.92e6}, {"2.2n", 2.2e-9}, {"+7", 7},
                    {"-.5", -0.5},          {"1e-300", 1e-300}};
    // Suffixes scale the number: 433.92M is 433.92e6 and 2.2n is 2.2e-9. EXPECT_DOUBLE_EQ allows a
    // few units in the last place.
    for (const auto& c : accepted)
        EXPECT_DOUBLE_EQ(read(c.text), c.value) << c.text;
    // Rejected inputs are non-finite spellings, hex, a value that overflows a double, a suffix
    // after an exponent, and trailing words. Each must fail as not a number rather than be read as
    // its leading part.
    for (const char* text : {"nan", "inf", "-inf", ".inf", "0x10", "1e999", "1e3k", "12 apples"}) {
        try {
            read(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const TemplateSourceError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a number"), std::string::npos) << e.what();
        }
    }
}

TEST(TemplateSource, NameSetsBothVariableAndLibraryName) {
    ELObjTemplateManager m;
    // name fills both the variable and the library name, while variable and library set each one
    // on its own. A flags list may mix a named flag with a raw number, and the two are combined
    // with OR.
    ReadTemplateSource("format: 1\n"
                       "templates:\n"
                       "  - name: T\n"
                       "    definitions:\n"
                       "      - {type: double, name: Fref, default: 13e6, flags: [optional, 0x40000000]}\n"
                       "      - {type: string, variable: Chip, library: chip}\n",
                       "src", m);
    const ELTemplate* fref = m.FindTemplate("T")->GetFirst();
    EXPECT_EQ(fref->GetVariableName(), "Fref");
    EXPECT_EQ(fref->GetLibraryName(), "Fref");
    EXPECT_EQ(fref->GetDefault(), 13e6);
    EXPECT_EQ(fref->GetFlags(), ELTF_OPTIONAL | 0x40000000);
    EXPECT_EQ(fref->GetNext()->GetVariableName(), "Chip");
    EXPECT_EQ(fref->GetNext()->GetLibraryName(), "chip");
}
// The shipped libraries and templates agree: every model reads without a
// report against the template of its library's type, and the wizard finds its
// "default" model.
TEST(TemplateSource, ShippedModelsReadCleanlyAgainstTheShippedTemplates) {
    // installedTemplates is given the loaded manager for the rest of the test, and each library's
    // NewObject below must then find a template for its type.
    ELObjTemplateManager templates;
    ASSERT_EQ(templates.Load(), 1);
    ScopedTemplateManager installedTemplates(&templates);
    struct Library {
        const char* file;
        const char* type;
    } libraries[] = {{"Task.ldr", "TASK"}, {"wizdefaults.ldr", "WizardDefaults"}};
    for (const Library& lib : libraries) {
        ELTemplateLibrary library(lib.type);
        library.SetFile(lib.file);
        ASSERT_GT(library.GetModelCount(), 0) << lib.file;
        // One object per library is reused for every model. ReadModel must return 1, and errors is
        // streamed into the failure message.
        std::unique_ptr<LibraryObject> model(library.NewObject());
        ASSERT_NE(model->GetTemplate(), nullptr) << lib.type;
        for (int i = 0; i < library.GetModelCount(); ++i) {
            std::string text;
            ASSERT_TRUE(library.GetModelText(i, text));
            std::string errors;
            EXPECT_EQ(model->ReadModel(text.c_str(), errors), 1) << lib.file << errors;
        }
    }
    ELTemplateLibrary wizard("WizardDefaults");
    wizard.SetFile("wizdefaults.ldr");
    EXPECT_GE(wizard.FindModel("default"), 0);
    std::unique_ptr<LibraryObject> model(wizard.NewObject());
    // Loads the second listed model by name and checks that its band is ordered, with the lower
    // edge below the upper.
    ASSERT_EQ(wizard.LoadModel(model.get(), wizard.GetModelNames()[1].c_str()), 1);
    double lower = 0, upper = 0;
    EXPECT_TRUE(model->GetDouble("FLower", &lower));
    EXPECT_TRUE(model->GetDouble("FUpper", &upper));
    EXPECT_LT(lower, upper);

    // Every design template but "default" gives the template page its whole
    // summary, and one offered as a transceiver names a chip by which the
    // data-rate page chooses "Transceiver".
    for (const std::string& name : wizard.GetModelNames()) {
        if (name == "default") continue;
        ASSERT_EQ(wizard.LoadModel(model.get(), name.c_str()), 1);
        double v = 0;
        std::string text;
        for (const char* key : {"FLower", "FUpper", "FChWidth", "dataRate"})
            EXPECT_TRUE(model->GetDouble(key, &v)) << name << ": " << key;
        EXPECT_TRUE(model->GetString("modulation", text)) << name;
        std::string chip;
        // chip starts empty and the call's result is ignored, so only the text that ends up in
        // chip matters.
        model->GetString("chip", chip);
        // Both sides must agree: a name containing "Transceiver" needs the expected chip, and any
        // other name must not have it.
        EXPECT_EQ(name.find("Transceiver") != std::string::npos, chip.find("LXQ368") != std::string::npos)
            << name << ": chip \"" << chip << "\"";
    }
}

} // namespace
