// The program as main builds it: start-up, the design window with its
// worksheets, saving and reopening, the user's settings, the programming
// hand-off and the small helpers behind them.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "app/workbook_layout.h"
#include "chipdata/design_context.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "synth/pll_report.h"
#include "synth/time_domain.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/design_fixture.h"
#include "tests/common/output_targets.h"
#include "views/drawing/worksheet.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/schematic/schematic_bindings.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <optional>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

std::vector<std::string> TabNames(CNQWorkbookView* view, bool visibleOnly) {
    std::vector<std::string> names;
    for (int i = 0; i < view->Strip()->TabCount(); ++i) {
        const ViewTab* tab = view->Strip()->Tab(i);
        if (!visibleOnly || tab->visible) names.push_back(tab->name.toStdString());
    }
    return names;
}

int CountObjects(CNQDoc* sheet) {
    return sheet->objects.count;
}

} // namespace

TEST(StudioHelpers, ShortenPathKeepsHeadAndTailOnSlashes) {
    const std::string p60 = "/home/engineer/designs/radio/" + std::string(25, 'a') + "/x.qel";
    ASSERT_EQ(p60.size(), 60u);
    EXPECT_EQ(ShortenPath(p60), p60);
    const std::string p61 = p60 + "l";
    // Head to the second '/', the tail from the last '/' moved back while it fits.
    EXPECT_EQ(ShortenPath(p61), "/home ... /radio/" + std::string(25, 'a') + "/x.qell");
    const std::string longTail = "/a/" + std::string(70, 'b') + ".qel";
    EXPECT_EQ(ShortenPath(longTail), " ... /" + std::string(70, 'b') + ".qel");
}

TEST(StudioHelpers, NameMatchesChipCutsAtTheFirstDash) {
    struct Case {
        const char* candidate;
        const char* chip;
        bool match;
    };
    const Case cases[] = {
        {"LXQ3683Prog", "LXQ3683-1", true},
        {"LXQ3683", "LXQ3683", true},
        {"LXQ368", "LXQ3683", false},
        {"lxq3683", "LXQ3683", false},
        {"-Tool", "-T", true},
        {"LXQ3687Prog", "LXQ3683", false},
        {"Anything", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMatchesChip(c.candidate, c.chip), c.match) << c.candidate << " / " << c.chip;
}

TEST(StudioHelpers, OnlyAPlainFileNameNamesAProgrammingTool) {
    for (const char* name : {"LXQ3683Prog", "LXQ3683 Prog.v2", "a-b", "x."})
        EXPECT_TRUE(IsPlainToolName(name)) << name;
    for (const char* name : {"", ".", "..", "-x", "/usr/bin/env", "../LXQ3683Prog", "sub/LXQ3683Prog",
                             "LXQ3683\\Prog", "LXQ3683\nProg", "LXQ3683\rProg", "LXQ\x7f"})
        EXPECT_FALSE(IsPlainToolName(name)) << name;
    EXPECT_FALSE(IsPlainToolName(std::string("LXQ3683\0/../x", 13)));
}

TEST(StudioHelpers, ProgrammerFolderEndsInOneSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tool", "/opt/tool/"},     {"/opt/tool/", "/opt/tool/"},   {"/opt/tool//", "/opt/tool/"},
        {"/opt/tool\\\\", "/opt/tool/"}, {"/opt/tool/\\", "/opt/tool/"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormaliseProgrammerFolder(in), out) << in;
}

TEST(StudioStart, WithoutTemplatesTheProgramRefusesToStart) {
    QTemporaryDir empty;
    const std::string old = std::getenv("QELSTUDIO_HOME") ? std::getenv("QELSTUDIO_HOME") : "";
    setenv("QELSTUDIO_HOME", empty.path().toUtf8().constData(), 1);
    FreshConfig config;
    RecordingMessageBox box;
    {
        Studio studio;
        EXPECT_FALSE(studio.Start(StudioCommandLine{}, &box, 0));
        EXPECT_EQ(studio.Frame(), nullptr);
    }
    setenv("QELSTUDIO_HOME", old.c_str(), 1);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, kInstallationError);
}

TEST(StudioStart, CommandLineTakesTheFileAndTheSplashSwitch) {
    auto line = ParseCommandLine({"qelstudio", "--no-splash", "/d/a.qel"});
    EXPECT_FALSE(line.splash);
    EXPECT_EQ(line.file, "/d/a.qel");
    line = ParseCommandLine({"qelstudio"});
    EXPECT_TRUE(line.splash);
    EXPECT_TRUE(line.file.isEmpty());
}

// A recent file reaches the settings file once the program is idle, with
// no save of the settings asked for.
TEST_F(StudioFixture, ARecentFileIsWrittenToTheSettingsFileWhenTheProgramIsIdle) {
    StartProgram();
    const QString path = QSettings("Quillon", "CVN QEL Design Studio").fileName();
    studio.App()->AddRecentFile(QStringLiteral("/d/idle.qel"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("/d/idle.qel");
        },
        5000));
}

TEST_F(StudioFixture, SettingsAreWrittenWhereQSettingsReadsThem) {
    StartProgram();
    QELStudioApp* app = studio.App();
    app->WriteSettingInt("wm", 1);
    app->WriteSettingInt("ctr0", 7);
    app->SetLastFile("/designs/a.qel");
    app->SetProgrammerFolder("/opt/Tools\\");
    for (const char* f : {"/d/1.qel", "/d/2.qel", "/d/3.qel", "/d/4.qel", "/d/5.qel", "/d/3.qel"})
        app->AddRecentFile(f);
    app->SaveFileInfo();
    QSettings s("Quillon", "CVN QEL Design Studio");
    EXPECT_EQ(s.value("1.00 Settings/wm").toInt(), 1);
    EXPECT_EQ(s.value("1.00 Settings/ctr0").toInt(), 7);
    EXPECT_EQ(s.value("1.00 FileInfo/LastFile").toString(), "/designs/a.qel");
    EXPECT_EQ(s.value("1.00 FileInfo/ProgrammerFileDir").toString(), "/opt/Tools/");
    // An emptied folder stays empty: no tool is looked for, not even in "/".
    app->SetProgrammerFolder("");
    EXPECT_EQ(app->GetFolder(kFolderProgrammer), "");
    EXPECT_EQ(app->RecentFiles(), QStringList({"/d/3.qel", "/d/5.qel", "/d/4.qel", "/d/2.qel"}));
    EXPECT_EQ(app->GetFolder(kFolderResources), app->InstallFolder() + "res/");
    EXPECT_EQ(app->GetFolder(kFolderChipLibrary), app->InstallFolder() + "lib/Chip/");
    EXPECT_EQ(app->GetFolder(kFolderVCOLibrary), app->InstallFolder() + "lib/VCO/");
    EXPECT_EQ(app->GetFolder(7), "");
}

TEST_F(StudioFixture, ANewDesignHasTheFixedWorkbook) {
    StartProgram();
    CChildFrame* child = NewDesign();
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    const std::vector<std::string> sheets = {"Schematic", "Link", "PLL",     "Tx Spec",
                                             "Packet",    "Sync", "Pwr Cons"};
    std::vector<std::string> all = {"Report", "Tasks", "Task Notes"};
    all.insert(all.end(), sheets.begin(), sheets.end());
    EXPECT_EQ(TabNames(child->WorkbookView(), false), all);
    // A new design opens in task mode on the Tasks page; outside task mode
    // every sheet is shown but the two task pages.
    EXPECT_EQ(TabNames(child->WorkbookView(), true), std::vector<std::string>{"Tasks"});
    doc->OnTaskMode();
    std::vector<std::string> shown = {"Report"};
    shown.insert(shown.end(), sheets.begin(), sheets.end());
    EXPECT_EQ(TabNames(child->WorkbookView(), true), shown);
    // The sheet list holds every sheet and page with its receiver-only flag.
    std::vector<std::pair<std::string, int>> listed;
    for (const WorkSheetInfo& info : doc->SheetList())
        listed.emplace_back(info.name, info.receiverOnly);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Report", 0}, {"Tasks", 0},   {"Task Notes", 0}, {"Schematic", 0}, {"Link", 1},
        {"PLL", 0},    {"Tx Spec", 0}, {"Packet", 1},     {"Sync", 1},      {"Pwr Cons", 0}};
    EXPECT_EQ(listed, expected);
    // Each sheet holds the objects of its layout.
    const auto& layouts = DesignSheetLayouts();
    ASSERT_EQ(doc->Sheets().size(), layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i)
        EXPECT_EQ(CountObjects(doc->Sheets()[i]), static_cast<int>(layouts[i].objects.size()))
            << layouts[i].name;
    EXPECT_NE(doc->Bindings().GetBlockSchematic(), nullptr);
    // The wizard's settings were applied: no pending record, no new-design flag.
    EXPECT_EQ(doc->Context().GetPendingSettings(), nullptr);
    EXPECT_EQ(doc->Context().GetSettings().flags & DS_DESIGN_CHANGED, 0);
    EXPECT_EQ(doc->Context().GetChipName(), "LXQ3683");
}

TEST_F(StudioFixture, ATransmitterOnlyDesignHidesTheReceiverSheets) {
    StartProgram();
    DesignSpec spec;
    spec.extraFlags = DS_TRANSMITTER_ONLY;
    CChildFrame* child = NewDesign(spec);
    child->Document()->OnTaskMode();
    EXPECT_EQ(TabNames(child->WorkbookView(), true),
              (std::vector<std::string>{"Report", "Schematic", "PLL", "Tx Spec", "Pwr Cons"}));
}

TEST_F(StudioFixture, SaveReopenSaveIsByteIdenticalAndAppliesNoSettings) {
    StartProgram();
    QTemporaryDir dir;
    const QString first = dir.filePath("design.qel");
    const QString second = dir.filePath("again.qel");
    CChildFrame* child = NewDesign();
    // The second save is the settled one (the spectrum analyser re-derives
    // its preset while it stores).
    ASSERT_TRUE(child->SaveTo(first));
    ASSERT_TRUE(child->SaveTo(first));
    EXPECT_FALSE(child->Document()->IsModified());
    EXPECT_EQ(studio.App()->LastFile(), first);
    CloseDesign(child);
    CChildFrame* reopened = studio.Frame()->OpenDocumentFile(first);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Document()->Context().GetChipName(), "LXQ3683");
    ASSERT_TRUE(reopened->SaveTo(second));
    EXPECT_EQ(ReadWholeFile(first.toStdString()), ReadWholeFile(second.toStdString()));
    EXPECT_EQ(studio.App()->RecentFiles(), QStringList({second, first}));
}

// The PLL report is headed by the document's file name and ends with the
// settings as the edit list shows them.
TEST_F(StudioFixture, TheReportSumsUpTheEditListUnderTheFileName) {
    StartProgram();
    QTemporaryDir dir;
    CChildFrame* child = NewDesign();
    auto* report = dynamic_cast<PLLReport*>(child->Document()->Context().GetObject(kSlotReport));
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->BuildReportText().find("Design1 analysed at"), std::string::npos);
    ASSERT_TRUE(child->SaveTo(dir.filePath("receiver.qel")));
    const std::string text = report->BuildReportText();
    EXPECT_NE(text.find("receiver.qel analysed at"), std::string::npos);
    const auto summary = text.find("Summary of Settings");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_NE(text.find("Design Settings", summary), std::string::npos) << text.substr(summary);
    EXPECT_NE(text.find("Chip\tLXQ3683", summary), std::string::npos) << text.substr(summary);
}

// The Report follows every pass that changes what it prints: one edit of
// each design object, and its row reads the new value on the page, dated
// anew; a pass that changes nothing it prints leaves the page as it was.
TEST_F(StudioFixture, TheReportFollowsEveryEditAndOnlyThose) {
    StartProgram();
    CChildFrame* child = NewDesign();
    QELStudioDoc* doc = child->Document();
    auto* report = dynamic_cast<PLLReport*>(doc->Context().GetObject(kSlotReport));
    ASSERT_NE(report, nullptr);
    ASSERT_NE(doc->GetReportPage(), nullptr);
    // Each writing of the report is dated a second later than the last.
    std::time_t now = 1700000000;
    report->SetClock([&now]() -> std::optional<std::time_t> { return ++now; });
    auto page = [doc] { return doc->GetReportPage()->Document()->toPlainText().toStdString(); };
    auto flush = [] {
        if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
    };
    flush();
    // The parameter, and its row's caption in the list and the report.
    struct Case {
        int slot;
        const char* parameter;
        const char* caption;
        double value;
    };
    const Case cases[] = {
        {kSlotRadioLink, "Fade Margin", "Fade Margin", 13.0},
        {kSlotPacketFormat, "Payload Bits", "Payload Length", 48.0},
        {kSlotSync, "Errors Allowed", "Errors Allowed", 2.0},
        {kSlotPowerCons, "Sleep Time", "Sleep Time", 7.0},
        {kSlotSpectrumAnalyser, "Span", "Span", 200e3},
        {kSlotTransmitter, "Antenna Gain", "Antenna Gain", -3.0},
        {kSlotReceiver, "Filter Loss", "Filter Loss", 2.5},
        {kSlotLoopFilter, "Loop Bandwidth", "Loop Bandwidth", 20e3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        ELObject* object = doc->Context().GetObject(c.slot);
        ASSERT_NE(object, nullptr);
        ELDouble* p = object->FindDouble(c.parameter);
        ASSERT_NE(p, nullptr);
        const std::string before = page();
        ASSERT_EQ(p->ApplyUserValue(c.value, true, true), 1);
        flush();
        const std::string after = page();
        EXPECT_NE(after, before);
        const std::string row = std::string(c.caption) + "\t" + p->GetText();
        EXPECT_NE(after.find(row), std::string::npos) << row << " not in\n" << after;
        EXPECT_EQ(before.find(row), std::string::npos) << row;
    }
    // Recalc All computes every object again to the same values: the page
    // keeps its text and its date.
    const std::string settled = page();
    const std::time_t written = now;
    doc->GetRecalcManager()->Recalc(1);
    flush();
    EXPECT_EQ(page(), settled);
    EXPECT_EQ(now, written) << "the report was written again";
}

TEST_F(StudioFixture, AFileOfAnotherKindIsRefusedByName) {
    StartProgram();
    QTemporaryDir dir;
    const QString path = dir.filePath("other.qel");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x15"
                "cvn qel design studio\x01\x00\x00\x00\x00\x00\x00",
                29);
    }
    EXPECT_EQ(studio.Frame()->OpenDocumentFile(path), nullptr);
    ASSERT_FALSE(box.Boxes().empty());
    EXPECT_NE(box.Boxes().back().text.find(path.toStdString()), std::string::npos);
    EXPECT_TRUE(studio.Frame()->Children().isEmpty());
}

TEST_F(StudioFixture, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    StartProgram();
    QTemporaryDir dir;
    const QString path = dir.filePath("design.qel");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    CChildFrame* child = NewDesign();
    child->Document()->SetModifiedFlag(1);
    // A file size limit makes every write beyond 16 bytes fail, also for root.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = child->SaveTo(path);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(child->Document()->IsModified());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    ASSERT_FALSE(box.Boxes().empty());
    EXPECT_NE(box.Boxes().back().text.find("design.qel"), std::string::npos);
}

// A design is only ever saved whole by a rename, which would put a file in
// the place of a FIFO or a device: Save As onto one, or onto a link to one,
// is refused and leaves it as it was.
TEST_F(StudioFixture, SaveAsOntoAFifoIsRefused) {
    StartProgram();
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("design.qel").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("design.qel", dir.filePath("link.qel").toStdString());
    CChildFrame* child = NewDesign();
    for (const QString& path : {dir.filePath("design.qel"), dir.filePath("link.qel")}) {
        EXPECT_FALSE(child->SaveTo(path));
        ASSERT_FALSE(box.Boxes().empty());
        EXPECT_EQ(box.Boxes().back().text,
                  "Cannot save the design to " + path.toStdString() + ": it is not a regular file");
        EXPECT_TRUE(IsFifo(fifo));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.filePath("link.qel").toStdString()));
}

TEST(OptionsDialogTest, HiddenBoxesKeepTheirBits) {
    OptionsDialog dialog;
    dialog.SetOptions(0x2 | 0x1000000 | 0x1 | 0x40);
    dialog.Box(1201)->setChecked(false);
    EXPECT_EQ(dialog.Options(), 0x2 | 0x1000000 | 0x40);
    dialog.SetOptions(0);
    dialog.Box(1201)->setChecked(true);
    EXPECT_EQ(dialog.Options(), 0x1);
    EXPECT_FALSE(dialog.Box(1206)->isVisibleTo(&dialog));
}

TEST(ProgressDialogTest, EscapeAndCancelRaiseTheFlagAndKeepTheDialog) {
    ProgressDialog dialog;
    dialog.Open("Running time simulation", "Press Cancel or ESC to abort");
    dialog.SetPercent(40);
    EXPECT_EQ(dialog.PumpMessages(), 0);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.PumpMessages(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Bar()->value(), 40);
    dialog.Open("Running time simulation", "again");
    EXPECT_EQ(dialog.CancelFlag(), 0);
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.PumpMessages(), 1);
    dialog.Close();
    EXPECT_FALSE(dialog.isVisible());
}

// The small dialog boxes cannot be resized, as dialog boxes are not (a
// desktop then draws no resize handle under their buttons), and are wide
// enough for their whole title: the desktop cuts a longer title in the middle.
TEST(SmallDialogs, KeepTheirSizeAndShowTheirWholeTitle) {
    ProgressDialog progress;
    StartingDialog start(QString{});
    OptionsDialog options;
    CAboutDlg about;
    for (QDialog* dialog : std::initializer_list<QDialog*>{&progress, &start, &options, &about}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        QFont bold = dialog->font();
        bold.setBold(true);
        const QString title = dialog->windowTitle() + QStringLiteral(" \u2014 CVN QEL Design Studio");
        EXPECT_GT(dialog->width(), QFontMetrics(bold).horizontalAdvance(title));
        dialog->hide();
    }
}

// Without the splash, the start dialog waits until the desktop has shown the
// main window (until then the window has neither its place nor its size)
// and opens centred over it, not at the screen's corner.
TEST(StartupDialogs, WaitForTheMainWindowAndOpenOverIt) {
    FreshConfig config;
    CMainFrame frame;
    frame.setGeometry(300, 200, 900, 600);
    frame.winId(); // its window is made, not yet shown
    QRect opened;
    ModalSteps steps;
    steps.On<StartingDialog>("start", [&](StartingDialog* d) {
        opened = d->frameGeometry();
        d->reject();
    });
    frame.StartupDialogsOnceShown();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_FALSE(steps.Done("start"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    frame.show();
    ASSERT_TRUE(WaitUntil([&] { return steps.Done("start"); }, 10000));
    EXPECT_TRUE(frame.geometry().contains(opened.center()))
        << opened.center().x() << "," << opened.center().y();
}

// The program's windows as the user sees them; saved to /work/shots/app/
// when QEL_APP_SHOTS is set.
TEST_F(StudioFixture, WindowsAsTheUserSeesThem) {
    const char* shots = std::getenv("QEL_APP_SHOTS");
    auto shot = [shots](QWidget* w, const QString& name) {
        QApplication::processEvents();
        const QPixmap pm = w->grab();
        EXPECT_FALSE(pm.isNull()) << name.toStdString();
        if (shots) {
            QDir().mkpath(QString::fromLatin1(shots));
            pm.save(QString::fromLatin1(shots) + "/" + name + ".png");
        }
    };
    {
        CSplashWnd splash(nullptr);
        splash.show();
        // The picture is revealed from a timer; a loaded machine may take longer.
        QTRY_COMPARE_WITH_TIMEOUT(splash.RevealedRows(), 307, 10000);
        shot(&splash, "splash");
    }
    {
        StartingDialog start(QStringLiteral("/home/engineer/designs/radio/links/868MHz/"
                                            "receiver_with_long_name_for_the_test.qel"));
        start.show();
        shot(&start, "start_dialog");
    }
    StartProgram();
    studio.Frame()->resize(1400, 900);
    CChildFrame* child = NewDesign();
    CNQWorkbookView* view = child->WorkbookView();
    for (int i = 0; i < view->Strip()->TabCount(); ++i) {
        ViewTab* tab = view->Strip()->Tab(i);
        if (!tab->visible) continue;
        view->Strip()->SelectTab(tab->name);
        QTest::qWait(50);
        shot(studio.Frame(), "sheet_" + QString(tab->name).replace(' ', '_'));
    }
    DialogConfigureProgramming dialog;
    dialog.SetValues(QStringLiteral("/opt/Corvane BV/LXQ3xxx Evaluation Software"), QString(), "LXQ3683");
    dialog.show();
    shot(&dialog, "dialog_243");
}

namespace {

// Processor time that moves on by a fixed step at every reading, so the
// transient run opens its progress dialog at once.
class SteppingClock : public IProcessorClock {
public:
    double ProcessorMilliseconds() override { return m_now += 600; }

private:
    double m_now = 0.0;
};

} // namespace

// The progress dialog's pump delivers posted events; a close of the design
// window or the main window, New, Open, "Design Properties" and "Program"
// arriving then must leave the running design alone.
TEST_F(StudioFixture, CloseRequestsDuringACalculationLeaveTheDesignAlive) {
    StartProgram();
    CChildFrame* child = NewDesign();
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    auto* td = dynamic_cast<ELOTimeDomain*>(doc->Context().GetObject(kSlotTimeDomain));
    ASSERT_NE(td, nullptr);
    ASSERT_NE(td->m_transientSim.GetSelectedId(), ELOTimeDomain::kNoSimulation);
    // A run long enough to reach its first progress readings.
    td->m_stopTime.SetValue(1e-3, false);
    td->m_stopTime.SetReferenceValue(1e-3);
    td->m_stopTime.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
    SteppingClock clock;
    td->SetClock(&clock);

    CMainFrame* frame = studio.Frame();
    QPointer<CChildFrame> alive(child);
    QPointer<QMdiSubWindow> sub(frame->Mdi()->subWindowList().value(0));
    ASSERT_FALSE(sub.isNull());
    RecordingProgressDialog dialog;
    ScopedProgressDialog installed{&dialog};
    int pumps = 0;
    bool calculating = false, newRefused = false, propertiesEnabled = true, programEnabled = true;
    dialog.OnPump([&] {
        if (++pumps > 1) return;
        calculating = doc->IsCalculating();
        // What the user's clicks post while the dialog pumps.
        QTimer::singleShot(0, sub.data(), &QWidget::close);
        QTimer::singleShot(0, frame, &QWidget::close);
        QTimer::singleShot(0, frame, [&] { newRefused = frame->OnFileNew() == nullptr; });
        QTimer::singleShot(0, frame, [frame] { frame->OnFileOpen(); });
        QApplication::processEvents();
        CommandState state;
        child->OnUpdateCommand(ID_DESIGN_PROPERTIES, state);
        propertiesEnabled = state.enabled != 0;
        state = CommandState{};
        child->OnUpdateCommand(ID_PROGRAM, state);
        programEnabled = state.enabled != 0;
        frame->UpdateCommands();
    });
    bool chooserAsked = false;
    frame->SetFileChooser([&chooserAsked](bool, const QString&) {
        chooserAsked = true;
        return QString();
    });
    dialog.CancelAtPump(2);
    doc->RecalcAll();
    td->SetClock(nullptr);
    QApplication::processEvents();

    EXPECT_GE(pumps, 1);
    EXPECT_TRUE(calculating);
    EXPECT_TRUE(newRefused);
    EXPECT_FALSE(chooserAsked);
    EXPECT_FALSE(propertiesEnabled);
    EXPECT_FALSE(programEnabled);
    ASSERT_FALSE(alive.isNull());
    ASSERT_FALSE(sub.isNull());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->Children().size(), 1);
    // The pass ran to its end: the document is idle and its run stopped at the cancel.
    EXPECT_FALSE(doc->IsCalculating());
    EXPECT_TRUE(td->LastRun().cancelled);
    EXPECT_FALSE(dialog.IsOpen());
    // Once the pass is over, the same close goes through.
    doc->SetModifiedFlag(0);
    EXPECT_TRUE(sub->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
