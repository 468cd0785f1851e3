// "Program": the hand-off file next to the design, the search for the
// programming tool and the tool's start with one argument.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "chipdata/design_context.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/app/start_screens.h"
#include "tests/common/comma_locale.h"
#include "tests/common/design_fixture.h"
#include "tests/common/handoff_folder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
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

struct HandOffFixture : ::testing::Test {
    HandOffFixture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QSettings("Quillon", "CVN QEL Design Studio").clear();
        tools = tooldir.path().toStdString() + "/";
        designs = designdir.path().toStdString() + "/";
    }
    void Start() {
        ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
        // The start-up dialog is queued; cancel it once it runs.
        EXPECT_TRUE(DismissStartScreens());
        studio.App()->SetProgrammerFolder(tools);
    }
    // A spy tool that writes its arguments, one per line, to a file.
    void AddSpy(const std::string& title) {
        WriteTool(tools + title, "for a in \"$@\"; do echo \"$a\"; done > " + tools + "args.txt");
    }
    CChildFrame* SavedDesign(const DesignSpec& spec, const std::string& name) {
        CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(spec));
        EXPECT_TRUE(child->SaveTo(QString::fromStdString(designs + name)));
        child->Document()->FindProgrammer();
        return child;
    }
    std::string WaitForArgs() {
        const std::string path = tools + "args.txt";
        for (int i = 0; i < 200 && !fs::exists(path); ++i)
            QTest::qWait(25);
        QTest::qWait(50);
        return ReadText(path);
    }
    QTemporaryDir config;
    QTemporaryDir tooldir;
    QTemporaryDir designdir;
    std::string tools;
    // Where the designs are saved.
    std::string designs;
    RecordingMessageBox box;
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
        AddSpy(c.tool);
        CChildFrame* child = SavedDesign(c.spec, std::string(c.golden) + ".qel");
        ASSERT_TRUE(child->Document()->ProgrammerFound()) << c.golden;
        studio.Frame()->RouteCommand(ID_PROGRAM);
        const std::string txt = designs + c.golden + ".txt";
        EXPECT_EQ(WaitForArgs(), txt + "\n") << c.golden;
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
    AddSpy("LXQ3683Prog");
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
    // An unwritable hand-off file (a folder stands in its way): reported, nothing started.
    ASSERT_TRUE(child->SaveTo(QString::fromStdString(designs + "blocked.qel")));
    fs::create_directories(designs + "blocked.txt");
    child->Document()->OnProgram();
    EXPECT_NE(box.Boxes().back().text.find("blocked.txt"), std::string::npos);
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(tools + "args.txt"));
}

TEST_F(HandOffFixture, LXQ3592CannotBeProgrammed) {
    Start();
    DesignSpec spec;
    spec.chip = "LXQ3592";
    AddSpy("LXQ3592Prog");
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
