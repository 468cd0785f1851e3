// "Program": the hand-off file next to the design, the search for the
// programming tool and the tool's start with one argument.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/process_start.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "chipdata/chip_tables.h"
#include "chipdata/design_context.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "tests/app/start_screens.h"
#include "tests/app/studio_fixture.h"
#include "tests/common/comma_locale.h"
#include "tests/common/design_fixture.h"
#include "tests/common/handoff_folder.h"
#include "tests/common/unprivileged.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The folder the golden hand-off files were made in: they hold the design's path.
const std::string kGoldenDesignFolder = "/tmp/qel_handoff_test/";

void WriteTool(const std::string& path, const std::string& body) {
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body << "\n";
    out.close();
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string ReadText(const std::string& path) {
    auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing " + path + ">");
}

// A design names only a chip of the chip library: a name no shipped chip
// has joins it here as a test's fixture chip joins it, with the LXQ3683's
// tables under a code of its own.
void KnownChip(const std::string& name) {
    static std::int32_t nextCode = 1000;
    if (FindChipTables(name)) return;
    ChipTables row = *FindChipTables("LXQ3683");
    row.model = name;
    row.typeCode = nextCode++;
    row.receiver.tableCode = 0;
    ASSERT_TRUE(AddChipTables(row)) << name;
}

// Records every program start in place of starting it.
class ProcessSpy : public IProcessStarter {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
    };
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        starts.push_back({program, arguments});
        return true;
    }
    std::vector<Start> starts;
};

struct HandOffFixture : ::testing::Test {
    HandOffFixture() {
        tools = tooldir.path().toStdString() + "/";
        designs = designdir.path().toStdString() + "/";
    }
    // The program's settings are the test's own before the program (a
    // member below) opens them.
    FreshConfig config;
    void Start() {
        ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
        // The start-up dialog is queued; cancel it once it runs.
        EXPECT_TRUE(DismissStartScreens());
        studio.App()->SetProgrammerFolder(tools);
    }
    // A programming tool in the configured folder; the spy sees its start.
    void AddTool(const std::string& title) { WriteTool(tools + title, "true"); }
    CChildFrame* SavedDesign(const DesignSpec& spec, const std::string& name) {
        CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(spec));
        EXPECT_TRUE(child->SaveTo(QString::fromStdString(designs + name)));
        child->Document()->FindProgrammer();
        return child;
    }
    // A design as it may arrive by mail: an LXQ3683 design saved with this
    // tool name in its head and this chip of the library in its settings,
    // then opened with File > Open.
    CChildFrame* Crafted(const std::string& tool, const std::string& chip) {
        if (!m_base) m_base = studio.Frame()->NewDesign(SettingsFor(DesignSpec{}));
        m_base->Document()->SetProgrammerName(tool);
        KnownChip(chip);
        m_base->Document()->Context().GetSettings().SetChip(chip.c_str());
        // A file of its own each time: a design open already is not read again.
        const QString path =
            QString::fromStdString(designs + "crafted" + std::to_string(++m_crafted) + ".qel");
        EXPECT_TRUE(WriteFileAtomic(path.toStdString(), m_base->Document()->StoreBytes()));
        return studio.Frame()->OpenDocumentFile(path);
    }
    // The path= value of a hand-off file; empty when it has none.
    std::string HandOffPath(const std::string& txt) {
        const std::string text = ReadText(txt);
        const std::size_t at = text.find("path=");
        return at == std::string::npos ? std::string() : text.substr(at + 5, text.find('\r', at) - at - 5);
    }
    CChildFrame* m_base = nullptr;
    int m_crafted = 0;
    QTemporaryDir tooldir;
    QTemporaryDir designdir;
    std::string tools;
    // Where the designs are saved.
    std::string designs;
    RecordingMessageBox box;
    ProcessSpy spy;
    ScopedProcessStarter spyScope{&spy};
    Studio studio;
};

struct GoldenCase {
    const char* golden;
    DesignSpec spec;
    const char* tool;
};

} // namespace

TEST_F(HandOffFixture, ProgramWritesTheGoldenFileAndStartsTheToolWithItsPath) {
    Start();
    DesignSpec fsk; // LXQ3683 transceiver, FSK
    DesignSpec ask;
    ask.modulation = MOD_ASK;
    ask.extraFlags = DS_TRANSMITTER_ONLY;
    DesignSpec gfsk;
    gfsk.chip = "LXQ3687";
    gfsk.modulation = MOD_GFSK;
    const GoldenCase cases[] = {
        {"transceiver_fsk", fsk, "LXQ3683Prog"},
        {"transmitter_ask", ask, "LXQ3683Prog"},
        {"lxq3687_gfsk", gfsk, "LXQ3687Prog"},
    };
    CommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 is not installed";
    for (const GoldenCase& c : cases) {
        fs::remove_all(tools);
        fs::create_directories(tools);
        AddTool(c.tool);
        spy.starts.clear();
        CChildFrame* child = SavedDesign(c.spec, std::string(c.golden) + ".qel");
        ASSERT_TRUE(child->Document()->ProgrammerFound()) << c.golden;
        studio.Frame()->RouteCommand(ID_PROGRAM);
        const std::string txt = designs + c.golden + ".txt";
        ASSERT_EQ(spy.starts.size(), 1u) << c.golden;
        EXPECT_EQ(spy.starts[0].program, tools + c.tool);
        EXPECT_EQ(spy.starts[0].arguments, std::vector<std::string>{txt});
        const std::string goldenPath = std::string(QEL_TEST_DATA_DIR) + "/handoff/" + c.golden + ".txt";
        const std::string handOff = AsMadeIn(ReadText(txt), designs, kGoldenDesignFolder);
        EXPECT_EQ(handOff, ReadText(goldenPath)) << c.golden;
        if (std::getenv("QEL_WRITE_GOLDEN")) std::ofstream(goldenPath, std::ios::binary) << handOff;
    }
}

TEST_F(HandOffFixture, FindProgrammerNeedsExactlyOneMatchingTool) {
    Start();
    CChildFrame* child = SavedDesign(DesignSpec{}, "design.qel");
    QELStudioDoc* doc = child->Document();
    EXPECT_FALSE(doc->ProgrammerFound());
    WriteTool(tools + "LXQ3686Prog", "true");
    std::ofstream(tools + "LXQ3683NotExecutable").put('x');
    fs::create_directories(tools + "LXQ3683Folder");
    doc->FindProgrammer();
    EXPECT_FALSE(doc->ProgrammerFound());
    WriteTool(tools + "LXQ3683Prog.exe", "true");
    doc->FindProgrammer();
    EXPECT_TRUE(doc->ProgrammerFound());
    EXPECT_EQ(doc->ProgrammerName(), "LXQ3683Prog");
    // A second matching tool: the stored choice stays while its file exists.
    WriteTool(tools + "LXQ3683Other", "true");
    doc->FindProgrammer();
    EXPECT_TRUE(doc->ProgrammerFound());
    doc->SetProgrammerName("");
    doc->FindProgrammer();
    EXPECT_FALSE(doc->ProgrammerFound());
    CommandState state;
    doc->OnUpdateCommand(ID_PROGRAM, state);
    EXPECT_FALSE(state.enabled);
}

TEST_F(HandOffFixture, ProgramRefusesWhatItCannotHandOff) {
    Start();
    AddTool("LXQ3683Prog");
    // Not a .qel name.
    CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(DesignSpec{}));
    ASSERT_TRUE(child->SaveTo(QString::fromStdString(designs + "design.dat")));
    child->Document()->FindProgrammer();
    child->Document()->OnProgram();
    ASSERT_FALSE(box.Boxes().empty());
    EXPECT_EQ(box.Boxes().back().text,
              "Error: Filename must end in .qel, change filename with SaveAs and program again");
    // A line break in the path.
    const std::string odd = designs + "two\nlines.qel";
    ASSERT_TRUE(child->SaveTo(QString::fromStdString(odd)));
    child->Document()->OnProgram();
    EXPECT_NE(box.Boxes().back().text.find("line break"), std::string::npos);
    EXPECT_FALSE(fs::exists(designs + "two\nlines.txt"));
    // A double quote in the path, which would end the quoted path= value early.
    const std::string quoted = designs + "say \"hi\".qel";
    ASSERT_TRUE(child->SaveTo(QString::fromStdString(quoted)));
    child->Document()->OnProgram();
    EXPECT_NE(box.Boxes().back().text.find("double quote"), std::string::npos) << box.Boxes().back().text;
    EXPECT_FALSE(fs::exists(designs + "say \"hi\".txt"));
    // An unwritable hand-off file (a folder stands in its way): reported, nothing started.
    ASSERT_TRUE(child->SaveTo(QString::fromStdString(designs + "blocked.qel")));
    fs::create_directories(designs + "blocked.txt");
    child->Document()->OnProgram();
    EXPECT_NE(box.Boxes().back().text.find("blocked.txt"), std::string::npos);
    EXPECT_TRUE(spy.starts.empty());
}

TEST_F(HandOffFixture, AToolNamedByTheDesignFileStartsOnlyFromTheConfiguredFolder) {
    Start();
    // A program outside the configured folder, and one in a folder below it.
    QTemporaryDir elsewhere;
    const std::string outside = elsewhere.path().toStdString();
    WriteTool(outside + "/LXQ3683Evil", "true");
    fs::create_directories(tools + "LXQ3683");
    fs::create_directories(tools + "LXQ3683sub");
    WriteTool(tools + "LXQ3683sub/LXQ3683Prog", "true");
    WriteTool(tools + "-x", "true");
    const std::string escape = "LXQ3683/../../" + fs::path(outside).filename().string() + "/LXQ3683Evil";
    ASSERT_TRUE(fs::exists(tools + escape));
    AddTool("LXQ3683Prog");
    struct Case {
        const char* what;
        std::string tool;
        std::string chip;
    };
    // Each tool name matches its chip name, so only the check of the name
    // itself stands in the way.
    const Case cases[] = {
        {"absolute path", outside + "/LXQ3683Evil", outside},
        {"leaving the folder", escape, "LXQ3683"},
        {"a folder below", "LXQ3683sub/LXQ3683Prog", "LXQ3683"},
        {"an option", "-x", "-x"},
    };
    for (const Case& c : cases) {
        spy.starts.clear();
        CChildFrame* child = Crafted(c.tool, c.chip);
        ASSERT_NE(child, nullptr) << c.what;
        QELStudioDoc* doc = child->Document();
        // The stored name counts as not found, and the folder is searched.
        EXPECT_NE(doc->ProgrammerName(), c.tool) << c.what;
        doc->OnProgram();
        for (const ProcessSpy::Start& start : spy.starts)
            EXPECT_EQ(start.program, tools + "LXQ3683Prog") << c.what;
        // An LXQ3683 design finds the folder's own tool and programs with it.
        EXPECT_EQ(spy.starts.size(), c.chip == "LXQ3683" ? 1u : 0u) << c.what;
    }
}

TEST_F(HandOffFixture, ProgramRefusesAChipNameThatIsNotPlain) {
    Start();
    AddTool("LXQ3683Prog");
    for (const std::string chip : {"LXQ3683-/x", "LXQ3683-\n[File]\npath=x", "LXQ3683-;x=1"}) {
        spy.starts.clear();
        CChildFrame* child = Crafted("LXQ3683Prog", chip);
        ASSERT_NE(child, nullptr) << chip;
        // The tool matches the chip's stem, so Program is offered...
        ASSERT_TRUE(child->Document()->ProgrammerFound()) << chip;
        const std::size_t shown = box.Boxes().size();
        child->Document()->OnProgram();
        // ...and refused with a message: nothing written, nothing started.
        ASSERT_EQ(box.Boxes().size(), shown + 1) << chip;
        EXPECT_NE(box.Boxes().back().text.find("chip name"), std::string::npos) << chip;
        EXPECT_FALSE(fs::exists(designs + "crafted.txt")) << chip;
        EXPECT_TRUE(spy.starts.empty()) << chip;
    }
}

TEST_F(HandOffFixture, ProgramStartsNothingWhenTheFolderWasEmptiedMeanwhile) {
    Start();
    AddTool("LXQ3683Prog");
    CChildFrame* child = SavedDesign(DesignSpec{}, "design.qel");
    ASSERT_TRUE(child->Document()->ProgrammerFound());
    // Another design's "Configure Programming" empties the folder: the bare
    // name must not start (from the working folder or the search path).
    studio.App()->SetProgrammerFolder("");
    child->Document()->OnProgram();
    EXPECT_TRUE(spy.starts.empty());
    EXPECT_FALSE(child->Document()->ProgrammerFound());
}

TEST_F(HandOffFixture, LXQ3592CannotBeProgrammed) {
    Start();
    DesignSpec spec;
    spec.chip = "LXQ3592";
    AddTool("LXQ3592Prog");
    CChildFrame* child = SavedDesign(spec, "design.qel");
    CommandState state;
    child->Document()->OnUpdateCommand(ID_PROGRAM, state);
    EXPECT_FALSE(state.enabled);
}

TEST_F(HandOffFixture, ConfigureDialogListsTheMatchingToolsOfTheFolder) {
    Start();
    WriteTool(tools + "LXQ3683A", "true");
    WriteTool(tools + "LXQ3683B.exe", "true");
    WriteTool(tools + "LXQ3687C", "true");
    DialogConfigureProgramming dialog;
    dialog.SetValues(QString::fromStdString(tools + "//"), "LXQ3683B", "LXQ3683-1");
    ASSERT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.Programmer(), "LXQ3683B");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.SetFolderChooser([](const QString&) { return QStringLiteral("/nonexistent/folder"); });
    dialog.OnBrowse();
    EXPECT_EQ(dialog.List()->count(), 0);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.FolderEdit()->text(), "/nonexistent/folder");
}

TEST_F(HandOffFixture, AReceivedFolderCannotMakeProgramWriteOutsideIt) {
    Start();
    AddTool("LXQ3683Prog");
    // A folder as an archive unpacks it: the design, and beside it links in
    // the hand-off file's place, one to a file of the user's outside the
    // folder and one to a file that does not exist yet.
    QTemporaryDir home;
    const std::string outside = home.path().toStdString() + "/";
    const std::string outsideName = fs::path(home.path().toStdString()).filename().string();
    std::ofstream(outside + ".bashrc") << "the user's own\n";
    fs::create_symlink("../" + outsideName + "/.bashrc", designs + "received.txt");
    fs::create_symlink("../" + outsideName + "/planted", designs + "dangling.txt");
    for (const char* name : {"received", "dangling"}) {
        const std::size_t shown = box.Boxes().size();
        CChildFrame* child = SavedDesign(DesignSpec{}, std::string(name) + ".qel");
        ASSERT_TRUE(child->Document()->ProgrammerFound()) << name;
        studio.Frame()->RouteCommand(ID_PROGRAM);
        EXPECT_EQ(box.Boxes().size(), shown + 1) << name;
        if (box.Boxes().size() > shown) {
            EXPECT_EQ(box.Boxes().back().text, "Cannot write the programming file " + designs + name +
                                                   ".txt: its name is taken by a link or by something else "
                                                   "that is not a regular file");
            // Its Help and F1 open Program's topic, which says what to do.
            EXPECT_EQ(box.Boxes().back().buttons, IMessageBox::OkHelp);
            EXPECT_EQ(box.Boxes().back().helpContext, CommandHelpContext(ID_PROGRAM));
        }
        EXPECT_TRUE(fs::is_symlink(designs + name + ".txt")) << name;
    }
    EXPECT_TRUE(spy.starts.empty());
    EXPECT_EQ(ReadText(outside + ".bashrc"), "the user's own\n");
    std::vector<std::string> outsideFiles;
    for (const auto& entry : fs::directory_iterator(outside))
        outsideFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(outsideFiles, std::vector<std::string>{".bashrc"});
}

TEST_F(HandOffFixture, ADesignOpenedByARelativeNameIsHandedOffByItsFullPath) {
    Start();
    AddTool("LXQ3683Prog");
    SavedDesign(DesignSpec{}, "design.qel");
    // Opened from the folder it is in, as "qelstudio -- -dash.qel" would.
    struct WorkingFolder {
        explicit WorkingFolder(const std::string& folder) { fs::current_path(folder); }
        ~WorkingFolder() { fs::current_path(before); }
        const fs::path before = fs::current_path();
    } inDesigns(designs);
    const std::string here = fs::current_path().string() + "/";
    for (const std::string name : {"relative", "-dash"}) {
        fs::copy_file(designs + "design.qel", designs + name + ".qel");
        spy.starts.clear();
        CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(name + ".qel"));
        ASSERT_NE(child, nullptr) << name;
        ASSERT_TRUE(child->Document()->ProgrammerFound()) << name;
        studio.Frame()->RouteCommand(ID_PROGRAM);
        ASSERT_EQ(spy.starts.size(), 1u) << name;
        // The tool gets a full path, which can never be read as an option.
        EXPECT_EQ(spy.starts[0].arguments, std::vector<std::string>{here + name + ".txt"});
        EXPECT_EQ(HandOffPath(here + name + ".txt"), "\"" + here + name + ".qel\"");
    }
}

TEST_F(HandOffFixture, AToolCountsOnlyWhenThisUserMayRunIt) {
    // Executable for its owner's group only, and for everyone.
    WriteTool(tools + "LXQ3683Group", "true");
    fs::permissions(tools + "LXQ3683Group",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all);
    WriteTool(tools + "LXQ3683Anyone", "true");
    fs::permissions(tools + "LXQ3683Anyone", fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
    unprivileged::OpenToUnprivileged(tools);
    EXPECT_HOLDS_UNPRIVILEGED([this]() -> std::string {
        const std::vector<std::string> found = ListProgrammers(tools, "LXQ3683");
        if (found == std::vector<std::string>{"LXQ3683Anyone"}) return {};
        std::string listed = "listed:";
        for (const std::string& title : found)
            listed += " " + title;
        return listed;
    });
}
