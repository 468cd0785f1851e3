/*
 * Tests LibraryObject, which binds to an ELObjTemplate and then reads a model text between .model
 * and .endmodel into one library variable per template definition. BindTemplate creates the
 * children that ReadModel fills. Each ReadModel runs the whole text again, clears every variable
 * first, and appends problems to an errors string framed by dashed lines and the model's name; it
 * returns 1 for a text without problems and 0 otherwise. GetDouble, GetString and GetViews answer
 * only for variables the text defined. Later tests cover lists, option masks, selectors, switches
 * that gate nested blocks, seeds, and ELTemplateLibrary loading models from a file.
 */
#include "core/parameters/library_model.h"

#include "core/parameters/library_keystream.h"
#include "core/parameters/template_library.h"
#include "core/parameters/template_links.h"
#include "core/parameters/templates.h"

#include "tests/common/template_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The dashed line that frames each error report above and below its heading, and closes it.
const std::string kDash = "---------------------------------------\n";

// Wraps a body in a model block. The name is inserted as given, so a quoted name arrives in the
// text with its quotes.
std::string Model(const std::string& body, const char* name = "m") {
    return std::string(".model ") + name + "\n" + body + ".endmodel\n";
}

// A model type with one variable of each kind.
struct WizardLike : ::testing::Test {
    // One optional string, one optional double defaulted to 1e8 with ELTF_DEFAULT_IF_UNDEFINED,
    // one required double, and "_model". The seed kHz is 1e3, so "9.6*kHz" reads as 9600.
    // BindTemplate runs after the definitions and the seed are added.
    WizardLike() : t("WizardLike"), model("WizardLike") {
        t.AppendDefinition(Definition(ELT_STRING, "desc", ELTF_OPTIONAL));
        auto* flower = Definition(ELT_DOUBLE, "FLower", ELTF_OPTIONAL | ELTF_DEFAULT_IF_UNDEFINED);
        flower->SetDefault(1e8);
        t.AppendDefinition(flower);
        t.AppendDefinition(Definition(ELT_DOUBLE, "dataRate"));
        t.AppendDefinition(Definition(ELT_STRING, "_model"));
        t.AddSeed("kHz", 1e3);
        model.BindTemplate(&t);
    }
    ELObjTemplate t;
    LibraryObject model;
};

TEST_F(WizardLike, ABoundModelReadsItsVariablesFromTheText) {
    std::string errors;
    EXPECT_EQ(
        model.ReadModel(
            Model("desc = \"ISM band\"\nFLower = 433.05M\ndataRate = 9.6*kHz\n", "\"433 MHz ISM\"").c_str(),
            errors),
        1)
        << errors;
    EXPECT_EQ(errors, "");
    double v = 0;
    ASSERT_TRUE(model.GetDouble("FLower", &v));
    EXPECT_DOUBLE_EQ(v, 433.05e6);
    ASSERT_TRUE(model.GetDouble("dataRate", &v));
    EXPECT_DOUBLE_EQ(v, 9600);
    std::string s;
    ASSERT_TRUE(model.GetString("desc", s));
    EXPECT_EQ(s, "ISM band");
    // The template variable named "_model" receives the model's name.
    ASSERT_TRUE(model.GetString("_model", s));
    // The quotes around the model's name are removed before the name is stored.
    EXPECT_EQ(s, "433 MHz ISM");
    // GetString refuses a double variable, and GetDouble refuses a name that has no variable.
    EXPECT_FALSE(model.GetString("FLower", s));
    EXPECT_FALSE(model.GetDouble("nothing", &v));
}

TEST_F(WizardLike, UndefinedValuesAreAbsentEvenWhenDefaulted) {
    std::string errors;
    EXPECT_EQ(model.ReadModel(Model("dataRate = 4800\n").c_str(), errors), 1) << errors;
    double v = -1;
    // FLower holds its 1e8 default but carries kUndefined, so GetDouble returns false and leaves v
    // at -1; GetString also leaves its target untouched.
    EXPECT_FALSE(model.GetDouble("FLower", &v));
    EXPECT_EQ(v, -1);
    auto* flower = static_cast<LibDouble*>(model.FindChild("FLower"));
    EXPECT_EQ(flower->GetNumber(), 1e8);
    EXPECT_TRUE(flower->GetFlags() & LibVariable::kUndefined);
    std::string s = "kept";
    EXPECT_FALSE(model.GetString("desc", s));
    EXPECT_EQ(s, "kept");

    // A second reading overwrites the first: no value of an earlier model survives.
    EXPECT_EQ(model.ReadModel(Model("FLower = 1\n").c_str(), errors), 0);
    EXPECT_FALSE(model.GetDouble("dataRate", &v));
}

// A symbol of the wrong kind is not taken, so it also counts as unused.
TEST_F(WizardLike, TheReportFramesEveryProblemWithTheModelsName) {
    // errors starts non-empty, and the report is appended after "before\n" instead of replacing
    // it.
    std::string errors = "before";
    EXPECT_EQ(model.ReadModel(Model("desc = 5\nhelper = 2\nFLower = helper * 1M\n", "bad").c_str(), errors),
              0);
    // Here the report lists the type error first, then the missing required variable, then the
    // unused names. desc is listed both as wrongly typed and as unused; helper appears only as
    // unused.
    EXPECT_EQ(errors, "before\n" + kDash + "Errors in model \"bad\"\n" + kDash +
                          "Symbol \"desc\" must be type STRING\n"
                          "Symbol \"dataRate\" must be defined\n"
                          "Error in model \"bad\" - unused symbols:\n"
                          "desc\t\thelper\t\t\n" +
                          kDash);
}

TEST_F(WizardLike, ASyntaxErrorStopsTheProgramButTheVariablesAreStillRead) {
    std::string errors;
    // The undefined name "nowhere" stops the run at desc. dataRate, assigned after it, is never
    // set and is reported missing, while FLower, assigned before it, keeps 2e6.
    EXPECT_EQ(model.ReadModel(Model("FLower = 2M\ndesc = nowhere\ndataRate = 1\n", "syn").c_str(), errors),
              0);
    // The report starts with a newline even when errors was empty, and the syntax message runs
    // straight into the closing dashes without a newline of its own.
    EXPECT_EQ(errors, "\n" + kDash + "Errors in model \"syn\"\n" + kDash +
                          "Symbol \"dataRate\" must be defined\n"
                          "Syntax Error in model syn: Undefined Symbol -  nowhere" +
                          kDash);
    double v = 0;
    EXPECT_TRUE(model.GetDouble("FLower", &v));
    EXPECT_EQ(v, 2e6);
}

// A text whose very first token is bad runs nothing, but the variables are
// still read: they are absent and say so, none keeps the earlier model's value.
TEST_F(WizardLike, ATextThatCannotStartStillReadsEveryVariable) {
    std::string errors;
    ASSERT_EQ(model.ReadModel(Model("desc = \"a\"\ndataRate = 1\n").c_str(), errors), 1) << errors;
    EXPECT_EQ(model.ReadModel("@\n", errors), 0);
    EXPECT_NE(errors.find("Symbol \"dataRate\" must be defined\n"), std::string::npos) << errors;
    // The syntax message carries an empty model name for this text.
    EXPECT_NE(errors.find("Syntax Error in model : "), std::string::npos) << errors;
    double v = 0;
    EXPECT_FALSE(model.GetDouble("dataRate", &v));
    std::string s;
    EXPECT_FALSE(model.GetString("desc", s));
}

// Names are joined by two tabs, with a newline in place of the tabs after every fourth name. The
// last line ends with two tabs and a newline unless it was full, so exactly four names end in an
// empty line. With an empty template every name in the body is unused, and ReadModel returns 0.
TEST(LibraryModel, UnusedNamesAreListedFourToALine) {
    struct Case {
        const char* body;
        const char* listed;
    } cases[] = {
        {"a=1\nb=2\nc=3\nd=4\ne=5\n", "a\t\tb\t\tc\t\td\ne\t\t\n"},
        {"a=1\nb=2\nc=3\nd=4\n", "a\t\tb\t\tc\t\td\n\n"},
        {"a=1\n", "a\t\t\n"},
    };
    for (const Case& c : cases) {
        LibraryObject model("M");
        ELObjTemplate t("M");
        model.BindTemplate(&t);
        std::string errors;
        EXPECT_EQ(model.ReadModel(Model(c.body).c_str(), errors), 0);
        EXPECT_EQ(errors, "\n" + kDash + "Errors in model \"m\"\n" + kDash +
                              "Error in model \"m\" - unused symbols:\n" + c.listed + kDash);
    }
}

TEST(LibraryModel, ListsAndDefaults) {
    ELObjTemplate t("T");
    t.AppendDefinition(Definition(ELT_DOUBLE, "plain"));
    t.AppendDefinition(Definition(ELT_DOUBLE, "withDefault"));
    t.AppendDefinition(Definition(ELT_STRING, "views"));
    LibraryObject model("T");
    model.BindTemplate(&t);
    std::string errors;
    ASSERT_EQ(model.ReadModel(Model("plain = {1, 2, 3}\nwithDefault = {1, 2; 2}\n"
                                    "views = {\"Schematic\", \"PLL\"; \"PLL\"}\n")
                                  .c_str(),
                              errors),
              1)
        << errors;
    double v = 0;
    // Without a default after a semicolon, GetDouble has nothing to return and kListWithDefault
    // stays clear, though the list keeps its three values; with "; 2" the number is 2 and the flag
    // is set.
    EXPECT_FALSE(model.GetDouble("plain", &v));
    auto* plain = static_cast<LibDouble*>(model.FindChild("plain"));
    EXPECT_EQ(plain->GetList().count, 3);
    EXPECT_EQ(plain->GetFlags() & LibVariable::kListWithDefault, 0);
    auto* withDefault = static_cast<LibDouble*>(model.FindChild("withDefault"));
    EXPECT_EQ(withDefault->GetNumber(), 2);
    EXPECT_TRUE(withDefault->GetFlags() & LibVariable::kListWithDefault);

    std::vector<std::string> views{"Tasks"};
    std::string first;
    // GetViews appends the views list to what the vector already holds and reports the list's
    // default through first.
    EXPECT_TRUE(model.GetViews(views, &first));
    EXPECT_EQ(views, (std::vector<std::string>{"Tasks", "Schematic", "PLL"}));
    EXPECT_EQ(first, "PLL");

    ASSERT_EQ(model.ReadModel(Model("plain = 1\nwithDefault = 1\nviews = \"Link\"\n").c_str(), errors), 1);
    views.clear();
    EXPECT_TRUE(model.GetViews(views, &first));
    // A single string gives exactly one entry.
    EXPECT_EQ(views, std::vector<std::string>{"Link"});

    LibraryObject none("T");
    // An object that was never bound has no views variable, so GetViews returns false.
    EXPECT_FALSE(none.GetViews(views, nullptr));
}

TEST(LibraryModel, OptionsOutsideTheMaskAreKeptAndReported) {
    ELObjTemplate t("T");
    ELTemplate* bands = Definition(ELT_OPTIONS, "bands");
    bands->SetOptionsMask(4);
    t.AppendDefinition(bands);
    LibraryObject model("T");
    model.BindTemplate(&t);
    std::string errors;
    // 5 sets bits 1 and 4, and mask 4 does not cover bit 1, so unknown options are reported and
    // ReadModel returns 0. The value 5 is still kept and readable.
    EXPECT_EQ(model.ReadModel(Model("bands = 5\n").c_str(), errors), 0);
    EXPECT_NE(errors.find("Symbol \"bands\" has unknown options selected\n"), std::string::npos);
    double v = 0;
    EXPECT_TRUE(model.GetDouble("bands", &v));
    EXPECT_EQ(v, 5);
}

// A second model that gives a name a value of the wrong kind reports it, and
// the variable is then absent: the first model's value must not pass for it.
TEST(LibraryModel, AValueOfTheWrongKindLeavesNoEarlierValueBehind) {
    ELObjTemplate t("T");
    t.AppendDefinition(Definition(ELT_DOUBLE, "f", ELTF_OPTIONAL));
    ELTemplate* bits = Definition(ELT_OPTIONS, "bits", ELTF_OPTIONAL);
    bits->SetOptionsMask(0xF);
    t.AppendDefinition(bits);
    t.AppendDefinition(Definition(ELT_STRING, "views", ELTF_OPTIONAL));
    LibraryObject model("T");
    model.BindTemplate(&t);
    std::string errors;
    ASSERT_EQ(model.ReadModel(Model("f = 2\nbits = 1\nviews = {\"PLL\", \"Link\"}\n").c_str(), errors), 1)
        << errors;

    // Each variable now gets the other kind: a string for the double and for the options, and a
    // number for the string list.
    EXPECT_EQ(model.ReadModel(Model("f = \"x\"\nbits = \"y\"\nviews = 3\n").c_str(), errors), 0);
    for (const char* message : {"Symbol \"f\" must be NUMBER\n", "Symbol \"bits\" must be NUMBER\n",
                                "Symbol \"views\" must be type STRING\n"})
        EXPECT_NE(errors.find(message), std::string::npos) << message;
    // GetDouble returns false for both and leaves v at -1, while GetViews still succeeds, with an
    // empty list.
    double v = -1;
    EXPECT_FALSE(model.GetDouble("f", &v));
    EXPECT_FALSE(model.GetDouble("bits", &v));
    EXPECT_EQ(v, -1);
    std::vector<std::string> views;
    EXPECT_TRUE(model.GetViews(views, nullptr));
    EXPECT_TRUE(views.empty());
}

// Option bits are the number truncated to a whole 32-bit number; a number no
// such whole number holds selects no known bit (not the bits of its low word).
TEST(LibraryModel, OptionNumbersBeyondAWholeNumberSelectNoKnownBit) {
    ELObjTemplate t("T");
    ELTemplate* kind = Definition(ELT_OPTIONS, "kind");
    kind->SetOptionsMask(0xF);
    t.AppendDefinition(kind);
    ELTemplate* sw = Definition(ELT_SWITCH, "kind");
    // The switch follows the options variable of the same name, and its block keyed 3 holds
    // inBlock, which is read only when that block is selected.
    auto* block = new ELObjTemplate("B3", 3);
    block->AppendDefinition(Definition(ELT_DOUBLE, "inBlock", ELTF_OPTIONAL));
    sw->AppendNested(block);
    t.AppendDefinition(sw);
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"4294967299.0", 4294967299.0}, {"1e10", 1e10}, {"-1e10", -1e10}, {"3.9", 3.9}};
    for (const Case& c : cases) {
        LibraryObject model("T");
        model.BindTemplate(&t);
        std::string errors;
        model.ReadModel(Model(std::string("kind = ") + c.text + "\ninBlock = 1\n").c_str(), errors);
        // 4294967299.0 lies above INT32_MAX, and 1e10 and -1e10 lie outside 32 bits, so each is
        // reported and the block is skipped. 3.9 truncates to 3, which mask 0xF covers and which
        // selects block 3.
        const bool whole = c.value == 3.9;
        EXPECT_EQ(errors.find("Symbol \"kind\" has unknown options selected\n") == std::string::npos, whole)
            << c.text << errors;
        double v = 0;
        EXPECT_TRUE(model.GetDouble("kind", &v));
        EXPECT_EQ(v, c.value); // kept as written
        EXPECT_EQ(model.GetDouble("inBlock", &v), whole) << c.text;
    }
    // ModelTextToInt32 truncates toward zero and clamps: -2147483648.9 gives INT32_MIN,
    // 2147483647.9 gives INT32_MAX, -7.9 gives -7, and NaN gives INT32_MIN.
    EXPECT_EQ(ModelTextToInt32(-2147483648.9), INT32_MIN);
    EXPECT_EQ(ModelTextToInt32(2147483647.9), INT32_MAX);
    EXPECT_EQ(ModelTextToInt32(-7.9), -7);
    EXPECT_EQ(ModelTextToInt32(std::nan("")), INT32_MIN);
}

TEST(LibraryModel, SelectorsTakeTheFirstSelectionThatHoldsByPriority) {
    ELObjTemplate t("T");
    ELTemplate* mode = Definition(ELT_SELECTOR, "mode");
    // In these calls the second number is the priority, the third text lists names that must be
    // defined, separated by semicolons, and the fourth lists names that must not be. Selections
    // are tried from priority 1 upward, so N and K give 10, N alone gives 20, and no N gives 30.
    mode->AppendSelection(Selection("", 20, 2, "N", ""));
    mode->AppendSelection(Selection("", 10, 1, "N;K", ""));
    mode->AppendSelection(Selection("", 30, 3, "", "N"));
    mode->AppendSelection(Selection("", 99, 4, "", "")); // both lists empty: never holds
    t.AppendDefinition(mode);
    t.AppendDefinition(Definition(ELT_DOUBLE, "N", ELTF_OPTIONAL));
    t.AppendDefinition(Definition(ELT_DOUBLE, "K", ELTF_OPTIONAL));
    struct Case {
        const char* body;
        int value; // -1: none holds
    } cases[] = {{"N=1\nK=2\n", 10}, {"N=1\n", 20}, {"K=1\n", 30}, {"", 30}};
    for (const Case& c : cases) {
        LibraryObject model("T");
        model.BindTemplate(&t);
        std::string errors;
        model.ReadModel(Model(c.body).c_str(), errors);
        double v = 0;
        EXPECT_TRUE(model.GetDouble("mode", &v)) << c.body << errors;
        EXPECT_EQ(v, c.value) << c.body;
    }

    ELObjTemplate gap("G");
    ELTemplate* g = Definition(ELT_SELECTOR, "mode");
    g->AppendSelection(Selection("", 1, 2, "N", "")); // no priority 1: the chain never starts
    gap.AppendDefinition(g);
    LibraryObject model("G");
    model.BindTemplate(&gap);
    std::string errors;
    // With no selection holding, ReadModel returns 0 with the message below, and mode is left
    // undefined.
    EXPECT_EQ(model.ReadModel(Model("N=1\n").c_str(), errors), 0);
    EXPECT_NE(errors.find("Unable to determine value of \"mode\" from defined parameters\n"),
              std::string::npos);
    double v = 0;
    EXPECT_FALSE(model.GetDouble("mode", &v));
}

// A switch following an options or a selector variable, with a block keyed 3.
struct SwitchedModel {
    // One template serves both followed kinds: mask 0xF matters when the followed variable is an
    // options variable, and the selections matter when it is a selector. Priorities run from 1 to
    // 6 without a gap, so the selection chain starts.
    explicit SwitchedModel(std::int32_t followedType) : t("S"), type(followedType) {
        ELTemplate* followed = Definition(followedType, "kind");
        followed->SetOptionsMask(0xF);
        // Selector: the value v is chosen when the text defines "pick<v>".
        int priority = 1;
        for (int v : {1, 2, 3, 4, 7, 8})
            followed->AppendSelection(Selection("", v, priority++, ("pick" + std::to_string(v)).c_str(), ""));
        t.AppendDefinition(followed);
        ELTemplate* sw = Definition(ELT_SWITCH, "kind");
        auto* block = new ELObjTemplate("B3", 3);
        block->AppendDefinition(Definition(ELT_DOUBLE, "inBlock", ELTF_OPTIONAL));
        sw->AppendNested(block);
        t.AppendDefinition(sw);
    }
    // Whether the block's variable was read for the followed value.
    bool BlockReadFor(int value) {
        LibraryObject model("S");
        model.BindTemplate(&t);
        std::string errors;
        const std::string v = std::to_string(value);
        // An options variable is given the number itself; a selector gets its value from the
        // matching "pick" name being defined.
        const std::string choice = type == ELT_OPTIONS ? "kind = " + v : "pick" + v + " = 1";
        model.ReadModel(Model(choice + "\ninBlock = 1\n").c_str(), errors);
        double read = 0;
        return model.GetDouble("inBlock", &read);
    }
    ELObjTemplate t;
    std::int32_t type;
};

TEST(LibraryModel, OptionsSwitchReadsEveryBlockSharingABit) {
    SwitchedModel m(ELT_OPTIONS);
    // Block 3 is read for every value sharing a bit with 3: 1, 2, 3 and 7 do, while 4 and 8 do
    // not.
    for (int v : {1, 2, 3, 7})
        EXPECT_TRUE(m.BlockReadFor(v)) << v;
    for (int v : {4, 8})
        EXPECT_FALSE(m.BlockReadFor(v)) << v;
}

TEST(LibraryModel, SelectorSwitchReadsOnlyTheBlockOfItsValue) {
    SwitchedModel m(ELT_SELECTOR);
    // A selector switch reads block 3 only when its value is exactly 3.
    EXPECT_TRUE(m.BlockReadFor(3));
    for (int v : {1, 2, 4, 7, 8})
        EXPECT_FALSE(m.BlockReadFor(v)) << v;
}

TEST(LibraryModel, BindingSkipsAMissingFollowedVariableAndAChildOfTheWrongKind) {
    ELObjTemplate t("T");
    t.AppendDefinition(Definition(ELT_DOUBLE, "clash")); // the model already has a text of this name
    ELTemplate* sw = Definition(ELT_SWITCH, "neverCreated");
    auto* block = new ELObjTemplate("B", -1);
    block->AppendDefinition(Definition(ELT_DOUBLE, "inBlock", ELTF_OPTIONAL));
    sw->AppendNested(block);
    t.AppendDefinition(sw);
    t.AppendDefinition(Definition(ELT_DOUBLE, "after"));
    LibraryObject model("T");
    auto* clash = new LibString("clash");
    model.AddChild(clash);
    model.BindTemplate(&t);
    const Vector<ELTemplateLink>& links = model.GetBlockLink()->GetLinks();
    // The three top-level definitions give three links. The existing LibString "clash" stays in
    // place without a link, and the switch whose followed variable was never created gets none
    // either; only "after" is linked.
    ASSERT_EQ(links.count, 3);
    EXPECT_EQ(links[0].libVariable, nullptr);
    EXPECT_EQ(links[1].libVariable, nullptr);
    EXPECT_NE(links[2].libVariable, nullptr);
    EXPECT_EQ(model.FindChild("clash"), clash);

    std::string errors;
    // ReadModel returns 0, yet "after" is still read as 3, and the switch's block variable is
    // never read.
    EXPECT_EQ(model.ReadModel(Model("after = 3\nclash = 1\n").c_str(), errors), 0);
    double v = 0;
    EXPECT_TRUE(model.GetDouble("after", &v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(model.GetDouble("inBlock", &v));
}

TEST(LibraryModel, SeedsArePredefinedAndNeverReportedUnused) {
    ELObjTemplate t("T");
    t.AppendDefinition(Definition(ELT_DOUBLE, "f"));
    t.AddSeed("MHz", 1e6);
    t.AddSeed("unusedSeed", 1);
    t.AddSeed("MHz", 5); // a name defined already keeps its first value
    LibraryObject model("T");
    model.BindTemplate(&t);
    std::string errors;
    // MHz keeps its first value, 1e6, so 433*MHz is 433e6; the seed the text never uses does not
    // make ReadModel report it as unused.
    EXPECT_EQ(model.ReadModel(Model("f = 433*MHz\n").c_str(), errors), 1) << errors;
    double v = 0;
    EXPECT_TRUE(model.GetDouble("f", &v));
    EXPECT_EQ(v, 433e6);
}

TEST(LibraryModel, BindingWithoutATemplateTakesTheOneNamedLikeTheModel) {
    ELObjTemplateManager manager;
    auto* task = new ELObjTemplate("TASK");
    task->AppendDefinition(Definition(ELT_DOUBLE, "show", ELTF_OPTIONAL));
    manager.AppendTemplate(task);
    ScopedTemplateManager installedTemplates(&manager);
    LibraryObject model("TASK");
    // With a null template, BindTemplate looks one up by the model's name in the installed
    // manager. "Task" does not match "TASK", so nothing binds and no children are made, and
    // ReadModel(nullptr) still returns 1.
    model.BindTemplate(nullptr);
    EXPECT_EQ(model.GetTemplate(), task);
    EXPECT_NE(model.FindChild("show"), nullptr);
    LibraryObject other("Task");
    other.BindTemplate(nullptr);
    EXPECT_EQ(other.GetTemplate(), nullptr);
    EXPECT_EQ(other.ChildCount(), 0);
    std::string errors;
    EXPECT_EQ(other.ReadModel(nullptr, errors), 1);
}

TEST(LibraryModel, ALibraryLoadsItsModelsIntoObjectsBoundToItsType) {
    namespace fs = std::filesystem;
    // A directory unique to this process under the temp directory, removed at the end of the test.
    const fs::path home = fs::temp_directory_path() / ("qel_libmodel_" + std::to_string(::getpid()));
    fs::create_directories(home / "res");
    std::string text = "; wizard defaults\n"
                       ".model default\n.endmodel\n"
                       ".MODEL \"ISM 433\"\r\nFLower = 433.05M\r\ndesc = \"band\"\r\n.EndModel\r\n";
    // The file is written after ApplyLibraryKeystream transforms the text in place, and
    // ELTemplateLibrary reads it back in that form.
    ApplyLibraryKeystream(text.data(), text.size());
    std::ofstream(home / "res" / "wiz.ldr", std::ios::binary) << text;
    // The previous QELSTUDIO_HOME is saved so it can be restored afterwards; the library finds
    // "wiz.ldr" in the res directory under it.
    const char* old = std::getenv("QELSTUDIO_HOME");
    const std::string oldHome = old ? old : "";
    ::setenv("QELSTUDIO_HOME", home.c_str(), 1);

    ELObjTemplateManager manager;
    auto* wiz = new ELObjTemplate("WizardDefaults");
    wiz->AppendDefinition(Definition(ELT_DOUBLE, "FLower", ELTF_OPTIONAL));
    wiz->AppendDefinition(Definition(ELT_STRING, "desc", ELTF_OPTIONAL));
    manager.AppendTemplate(wiz);
    ScopedTemplateManager installedTemplates(&manager);
    {
        ELTemplateLibrary library("WizardDefaults");
        library.SetFile("wiz.ldr");
        // Two models are counted, "default" and "ISM 433"; the second uses mixed-case keywords and
        // CRLF line ends, and the leading comment line is not a model.
        ASSERT_EQ(library.GetModelCount(), 2);
        ASSERT_NE(library.GetOwnModel(), nullptr);
        EXPECT_EQ(library.GetOwnModel()->GetTemplate(), wiz);
        std::unique_ptr<LibraryObject> model(library.NewObject());
        EXPECT_STREQ(model->GetName(), "WizardDefaults");
        EXPECT_EQ(library.LoadModel(model.get(), "ISM 433"), 1);
        double v = 0;
        EXPECT_TRUE(model->GetDouble("FLower", &v));
        EXPECT_DOUBLE_EQ(v, 433.05e6);
        // Model names are matched with case: "ism 433" returns 0 and leaves the earlier values,
        // while the empty "default" model clears FLower.
        EXPECT_EQ(library.LoadModel(model.get(), "ism 433"), 0);
        EXPECT_TRUE(model->GetDouble("FLower", &v)); // unchanged by a name it does not have
        EXPECT_EQ(library.LoadModel(model.get(), "default"), 1);
        EXPECT_FALSE(model->GetDouble("FLower", &v));

        ELTemplateLibrary untyped("");
        // A library with an empty type name has no model of its own.
        EXPECT_EQ(untyped.GetOwnModel(), nullptr);
    }
    if (old)
        ::setenv("QELSTUDIO_HOME", oldHome.c_str(), 1);
    else
        ::unsetenv("QELSTUDIO_HOME");
    fs::remove_all(home);
}

} // namespace
