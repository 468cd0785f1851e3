// The workbook: its three panes, deferred initialisation, sheets, pages,
// posted messages and the tab menu's commands.

#include "workbook_test_helpers.h"

#include "core/exceptions.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/text_logging_view.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "views/drawing/font_manager.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// A design-like workbook: builds two fixed sheets.
class TwoSheetWorkbook : public CNQWorkbookDoc {
public:
    // Counts each call before checking failBuild, so a build that throws still shows as one
    // attempt; a throwing build adds no sheets.
    void BuildWorkbook() override {
        ++builds;
        if (failBuild) throw XError("workbook build failed");
        AddSheet("Block");
        AddSheet("Plots");
    }
    // Records every announced sheet name in order, so tests can compare the whole announcement
    // sequence.
    void OnSheetAdded(const std::string& name) override { added.push_back(name); }
    // Keeps only ID_LINK_MESSAGE, reading lParam as a C string; emplace_back copies the text into
    // a std::string at once, so the pointer only has to live for the call.
    void OnAppMessage(unsigned message, std::uintptr_t, std::intptr_t lParam) override {
        if (message == ID_LINK_MESSAGE) links.emplace_back(reinterpret_cast<const char*>(lParam));
    }
    int builds = 0;
    bool failBuild = false;
    std::vector<std::string> added;
    std::vector<std::string> links;
};

// The fixture wires the parts together but does not update any pane, so each test picks the update
// order itself through UpdatePanes.
struct WorkbookFixture : ::testing::Test {
    // One recording box serves both the document and the view, so confirmations and errors from
    // either side show up in the same box.Boxes() list.
    WorkbookFixture() : parts(&doc), view(&doc) {
        doc.SetHost(&parts);
        doc.SetMessageBox(&box);
        view.SetMessageBox(&box);
        view.resize(900, 500);
        parts.SetMessageWindow(&log);
    }
    // Updates the three panes in the given order (0 view, 1 list, 2 log).
    void UpdatePanes(std::array<int, 3> order) {
        for (int pane : order) {
            if (pane == 0) view.OnInitialUpdate();
            if (pane == 1) list.OnInitialUpdate(&doc);
            if (pane == 2) log.OnInitialUpdate(&doc);
        }
    }
    // Counts the tabs with this exact name: 0 means the sheet has no tab, and more than 1 would
    // mean a duplicate tab.
    int TabsShowing(const std::string& name) const {
        int n = 0;
        for (int i = 0; i < view.Strip()->TabCount(); ++i)
            n += view.Strip()->Tab(i)->name.toStdString() == name;
        return n;
    }
    // Members are built in declaration order, so doc exists before parts and view receive &doc.
    // They are destroyed in reverse, so view goes before doc.
    NQFontManager fonts;
    RecordingMessageBox box;
    TwoSheetWorkbook doc;
    WorkbookParts parts;
    CNQWorkbookView view;
    CEdListView list;
    TextLoggingView log;
};

} // namespace

// Starting from the sorted {0,1,2}, next_permutation walks all six update orders. Each pass builds
// fresh objects, so no state carries over from an earlier order.
TEST(WorkbookPanesTest, EverySheetHasOneTabWhicheverPaneIsUpdatedLast) {
    std::array<int, 3> order{0, 1, 2};
    do {
        NQFontManager fonts;
        TwoSheetWorkbook doc;
        WorkbookParts parts(&doc);
        doc.SetHost(&parts);
        CNQWorkbookView view(&doc);
        CEdListView list;
        TextLoggingView log;
        for (int pane : order) {
            if (pane == 0) view.OnInitialUpdate();
            if (pane == 1) list.OnInitialUpdate(&doc);
            if (pane == 2) log.OnInitialUpdate(&doc);
        }
        // For example, order {1,2,0} gives "120", which tags every failure message with the order
        // that produced it.
        const std::string which =
            std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
        // However the panes are ordered, the design's BuildWorkbook runs exactly once.
        EXPECT_EQ(doc.builds, 1) << which;
        // The report page comes first: it is added before the design builds.
        std::vector<std::string> names;
        for (int i = 0; i < view.Strip()->TabCount(); ++i)
            names.push_back(view.Strip()->Tab(i)->name.toStdString());
        // Three tabs: the report page, then the two sheets the design adds.
        EXPECT_EQ(names, (std::vector<std::string>{"Report", "Block", "Plots"})) << which;
        // Once every pane has been updated, no deferred initialisation is left waiting.
        EXPECT_FALSE(doc.IsDeferredInitPending()) << which;
        // The edit list's new rows get the workbook's default style bits.
        EXPECT_EQ(list.Model().GetDefaultRowStyle() & 0x13u, 0x13u) << which;
    } while (std::next_permutation(order.begin(), order.end()));
}

// Automatic recalculation is switched off and the report is given a custom title before any pane
// updates. The panes are then updated in reverse order, log first.
TEST_F(WorkbookFixture, DeferredInitLeavesAutomaticRecalculationOnAndNamesTheReport) {
    doc.GetRecalcManager()->m_automatic = 0;
    doc.SetReportTitle("Link Report");
    UpdatePanes({2, 1, 0});
    EXPECT_EQ(doc.GetRecalcManager()->m_automatic, 1);
    // The report tab takes the custom title instead of "Report", and it is also the first name
    // announced through OnSheetAdded.
    EXPECT_EQ(TabsShowing("Link Report"), 1);
    EXPECT_EQ(doc.added, (std::vector<std::string>{"Link Report", "Block", "Plots"}));
    // The report's control exists once its view does.
    EXPECT_NE(doc.GetReportControl(), nullptr);
}

// The view is shown first, so the visibility check below shows that a throwing build leaves the
// window up.
TEST_F(WorkbookFixture, AFailedInitialisationIsReportedAndLeavesAWorkingWorkbook) {
    view.show();
    doc.failBuild = true;
    doc.GetRecalcManager()->m_automatic = 0;
    UpdatePanes({0, 1, 2});
    EXPECT_EQ(doc.builds, 1);
    EXPECT_TRUE(view.isVisible());
    // Recalculation is still switched back to automatic even though the build threw.
    EXPECT_EQ(doc.GetRecalcManager()->m_automatic, 1);
    // The error text reaches the log pane; on failure the streamed log text is printed to help
    // diagnosis.
    EXPECT_NE(log.toPlainText().toStdString().find("workbook build failed"), std::string::npos)
        << log.toPlainText().toStdString();
    // Never run twice.
    view.OnInitialUpdate();
    EXPECT_EQ(doc.builds, 1);
}

// ID_NEW_SHEET returns 1 for each handled command and names the sheets Sheet1, then Sheet2.
TEST_F(WorkbookFixture, NewSheetsAreNumberedAndDeletingDoesNotLowerTheCounter) {
    UpdatePanes({0, 1, 2});
    EXPECT_EQ(doc.OnCommand(ID_NEW_SHEET), 1);
    EXPECT_EQ(doc.OnCommand(ID_NEW_SHEET), 1);
    EXPECT_EQ(TabsShowing("Sheet1"), 1);
    EXPECT_EQ(TabsShowing("Sheet2"), 1);
    // New sheets are not announced to the design document.
    EXPECT_EQ(std::count(doc.added.begin(), doc.added.end(), "Sheet1"), 0);

    // Delete the selected sheet (Sheet2, the last one added).
    box.SetAnswer(IMessageBox::IdOk);
    ASSERT_EQ(view.Strip()->GetSelectedTabName(), "Sheet2");
    // The box was set to answer IdOk, so the delete confirmation goes ahead.
    view.OnCommand(ID_TAB_DELETE);
    EXPECT_EQ(TabsShowing("Sheet2"), 0);
    // Three sheets are left: Block, Plots and Sheet1.
    EXPECT_EQ(doc.Sheets().size(), 3u);
    // The last tab is selected in its place.
    EXPECT_EQ(view.Strip()->GetSelectedTabName(), view.Strip()->LastTab()->name);
    // Sheet2 is gone, yet the next new sheet is Sheet3, not Sheet2: the counter keeps its value of
    // 2 instead of being recomputed from the sheets left.
    doc.OnNewSheet();
    EXPECT_EQ(TabsShowing("Sheet3"), 1);
}

// An IdCancel answer to the confirmation leaves both the tab and the sheet in place.
TEST_F(WorkbookFixture, CancelledDeleteKeepsTheSheet) {
    UpdatePanes({0, 1, 2});
    box.SetAnswer(IMessageBox::IdCancel);
    view.Strip()->SelectTab("Block");
    view.OnCommand(ID_TAB_DELETE);
    EXPECT_EQ(TabsShowing("Block"), 1);
    EXPECT_EQ(doc.Sheets().size(), 2u);
}

// Marking any sheet modified makes the workbook report 1 and need saving. Clearing the workbook's
// flag with 0 clears each sheet's flag as well.
TEST_F(WorkbookFixture, ClearingModifiedClearsTheSheetsAndASheetMakesTheWorkbookModified) {
    UpdatePanes({0, 1, 2});
    doc.Sheets()[0]->SetModifiedFlag(true);
    doc.Sheets()[1]->SetModifiedFlag(true);
    EXPECT_TRUE(doc.NeedsSaving());
    EXPECT_EQ(doc.IsModified(), 1);
    doc.SetModifiedFlag(0);
    EXPECT_FALSE(doc.Sheets()[0]->IsModified());
    EXPECT_FALSE(doc.Sheets()[1]->IsModified());
    EXPECT_FALSE(doc.NeedsSaving());
}

TEST_F(WorkbookFixture, BroadcastAndSheetReadyReachEveryObjectOfEverySheet) {
    // A minimal DrawObject. Each notification is stored as code*1000+value, so (100, 1) becomes
    // 100001. Sheet-ready calls are simply counted.
    struct Counting : DrawObject {
        int CreateHandles(NQSelection*, int) override { return 0; }
        DrawObject* Clone(int) const override { return nullptr; }
        bool ApplyEdit(DrawObject*, CNQDoc*) override { return false; }
        int OnNotify(int code, int value) override {
            codes.push_back(code * 1000 + value);
            return 0;
        }
        void OnSheetReady(CNQDoc*) override { ++ready; }
        std::vector<int> codes;
        int ready = 0;
    };
    // Sheets A and B are added before any pane updates, so initialisation has to reach objects
    // that already exist.
    CNQDoc* a = doc.AddSheet("A");
    CNQDoc* b = doc.AddSheet("B");
    auto* x = new Counting;
    auto* y = new Counting;
    a->AddObject(x);
    b->AddObject(y);
    UpdatePanes({0, 1, 2});
    EXPECT_EQ(x->ready, 1);
    EXPECT_EQ(y->ready, 1);
    // One broadcast reaches the objects on both sheets exactly once.
    doc.OnBroadcast(100, 1);
    EXPECT_EQ(x->codes, std::vector<int>{100001});
    EXPECT_EQ(y->codes, std::vector<int>{100001});
}

// A registered target gets an index that goes in wParam of WM_APP_POSTED_CALL.
TEST_F(WorkbookFixture, PostedMessagesRunThroughTheDocumentWhenDispatched) {
    UpdatePanes({0, 1, 2});
    struct Target : NQWorkbookDocObject {
        void OnPostedCall(std::intptr_t arg) override { args.push_back(arg); }
        std::vector<std::intptr_t> args;
    } target;
    const int index = doc.RegisterPostTarget(&target);
    EXPECT_EQ(doc.PostToView(WM_APP_POSTED_CALL, static_cast<std::uintptr_t>(index), 1), 1);
    // Posting an index that was never registered is still accepted and returns 1.
    EXPECT_EQ(doc.PostToView(WM_APP_POSTED_CALL, 999, 1), 1);
    EXPECT_TRUE(target.args.empty()); // nothing runs before the event loop
    QCoreApplication::sendPostedEvents(&view);
    // Only the registered index reaches OnPostedCall; the post with 999 leaves args unchanged.
    EXPECT_EQ(target.args, std::vector<std::intptr_t>{1});
    // A posted command: New Sheet.
    doc.PostToView(WM_COMMAND, ID_NEW_SHEET, 0);
    QCoreApplication::sendPostedEvents(&view);
    EXPECT_EQ(TabsShowing("Sheet1"), 1);
    // target is a local that goes out of scope while the fixture's document lives on, so it is
    // unregistered first.
    doc.UnregisterPostTarget(&target);
}

// The view lives only inside the inner scope. While it exists the document has a poster, and after
// it is destroyed the poster is null and PostToView returns 0.
TEST(WorkbookViewLifeTest, TheViewDetachesItsPosterWhenItGoes) {
    NQFontManager fonts;
    TwoSheetWorkbook doc;
    WorkbookParts parts(&doc);
    doc.SetHost(&parts);
    {
        CNQWorkbookView view(&doc);
        view.OnInitialUpdate();
        EXPECT_NE(doc.GetViewPoster(), nullptr);
    }
    EXPECT_EQ(doc.GetViewPoster(), nullptr);
    EXPECT_EQ(doc.PostToView(WM_COMMAND, ID_NEW_SHEET, 0), 0);
}

// A small RTF file is written to the temp folder, and the chooser returns its path in place of a
// file dialog.
TEST_F(WorkbookFixture, NotesLoadReplaceAndRemove) {
    UpdatePanes({0, 1, 2});
    const std::string path = testing::TempDir() + "notes_test.rtf";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("{\\rtf1\\ansi First notes\\par}", f);
        std::fclose(f);
    }
    parts.SetNotesChooser([&] { return path; });
    doc.OnCommand(ID_LOAD_NOTES);
    ASSERT_NE(doc.GetNotesPage(), nullptr);
    EXPECT_EQ(TabsShowing("Notes"), 1);
    // In front of all tabs.
    EXPECT_EQ(view.Strip()->Tab(0)->name, "Notes");
    EXPECT_TRUE(doc.GetNotesPage()->Document()->toPlainText().contains("First notes"));
    // Loading notes a second time replaces the page instead of adding a second Notes tab.
    doc.OnCommand(ID_LOAD_NOTES);
    EXPECT_EQ(TabsShowing("Notes"), 1);
    doc.OnCommand(ID_REMOVE_NOTES);
    EXPECT_EQ(TabsShowing("Notes"), 0);
    EXPECT_EQ(doc.GetNotesPage(), nullptr);
    EXPECT_TRUE(doc.GetNotes().empty());
    doc.OnCommand(ID_REMOVE_NOTES); // none: nothing changes
    // Three tabs remain: Report, Block and Plots.
    EXPECT_EQ(view.Strip()->TabCount(), 3);
    // A cancelled dialog leaves no notes.
    parts.SetNotesChooser([] { return std::string(); });
    doc.OnCommand(ID_LOAD_NOTES);
    EXPECT_EQ(doc.GetNotesPage(), nullptr);
}

// ID_MESSAGE_AUTO_SHOW toggles auto-show off, and the update handler reports that as checked 0.
// Closing a row turns auto-show back on, and opening one turns it off.
TEST_F(WorkbookFixture, MessageWindowCommandsSwitchAutoShow) {
    UpdatePanes({0, 1, 2});
    log.SetAutoShow(true);
    doc.OnCommand(ID_MESSAGE_AUTO_SHOW);
    EXPECT_FALSE(log.AutoShowOn());
    CommandState state;
    doc.OnUpdateCommand(ID_MESSAGE_AUTO_SHOW, state);
    EXPECT_EQ(state.checked, 0);
    doc.OnCommand(ID_MESSAGE_CLOSE_ROW);
    EXPECT_TRUE(log.AutoShowOn());
    doc.OnCommand(ID_MESSAGE_OPEN_ROW);
    EXPECT_FALSE(log.AutoShowOn());
}

// WhenModal is scheduled before ID_TAB_RENAME, because the command blocks inside the modal dialog
// until the script closes it.
TEST_F(WorkbookFixture, RenamingToAnotherTabsNameIsRefused) {
    UpdatePanes({0, 1, 2});
    view.Strip()->SelectTab("Block");
    box.SetAnswer(IMessageBox::IdOk);
    WhenModal([&](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "Plots");
        PressButton(d, QDialogButtonBox::Ok);
        // The clash with "Plots" brings up a message box but leaves the dialog open for another
        // try.
        EXPECT_TRUE(d->isVisible());
        edit->selectAll();
        QTest::keyClicks(edit, "Schematic");
        PressButton(d, QDialogButtonBox::Ok);
    });
    view.OnCommand(ID_TAB_RENAME);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text,
              "There is already a worksheet called \"Plots\", please choose another name");
    EXPECT_EQ(view.Strip()->GetSelectedTabName(), "Schematic");
    // Sheets()[0] is Block, the selected sheet, so the rename reaches the document's title as well
    // as the tab.
    EXPECT_EQ(doc.Sheets()[0]->title, "Schematic");

    // Confirming the unchanged name is accepted.
    WhenModal([&](QWidget* d) { PressButton(d, QDialogButtonBox::Ok); });
    // Confirming the current name matches only its own tab, so no new box is added.
    view.OnCommand(ID_TAB_RENAME);
    EXPECT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(view.Strip()->GetSelectedTabName(), "Schematic");
}

TEST_F(WorkbookFixture, TabMenuOffersOnlyRename) {
    UpdatePanes({0, 1, 2});
    // The caller owns the returned menu and deletes it below.
    QMenu* menu = view.CreateTabMenu();
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* a : menu->actions())
        items.emplace_back(a->text().toStdString(), a->isEnabled());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{
                         {"&Insert", false}, {"&Delete", false}, {"&Rename", true}, {"&Copy", false}}));
    delete menu;
}

TEST_F(WorkbookFixture, TutorialPagesStepWithTheButtonsAndKeepTheirPlaceOnAMissingFile) {
    const std::string dir = testing::TempDir();
    for (const char* name : {"tut1.rtf", "tut2.rtf"}) {
        std::FILE* f = std::fopen((dir + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fprintf(f, "{\\rtf1\\ansi Page %s\\par}", name);
        std::fclose(f);
    }
    // The third file does not exist, so stepping onto it exercises the error path.
    doc.SetTutorialFiles({"tut1.rtf", "tut2.rtf", "missing.rtf"}, dir);
    // The view is shown so that the isVisible checks on the buttons reflect the tutorial page
    // being current.
    view.show();
    UpdatePanes({0, 1, 2});
    ASSERT_NE(doc.GetTutorialPage(), nullptr);
    EXPECT_EQ(view.Strip()->Tab(0)->name, "Tutorial");
    EXPECT_EQ(view.Strip()->GetSelectedTabName(), "Tutorial");
    EXPECT_TRUE(doc.GetTutorialPage()->Document()->toPlainText().contains("tut1"));
    EXPECT_TRUE(view.NextButton()->isVisible());
    EXPECT_TRUE(view.NextButton()->isEnabled());
    EXPECT_FALSE(view.PreviousButton()->isEnabled());

    QTest::mouseClick(view.NextButton(), Qt::LeftButton);
    EXPECT_EQ(doc.TutorialPosition(), 1);
    EXPECT_TRUE(doc.GetTutorialPage()->Document()->toPlainText().contains("tut2"));
    EXPECT_TRUE(view.PreviousButton()->isEnabled());

    box.SetAnswer(IMessageBox::IdOk);
    // Stepping from position 1 to the unreadable file reports the full path and keeps position 1.
    // IdOk dismisses the error box.
    QTest::mouseClick(view.NextButton(), Qt::LeftButton);
    EXPECT_EQ(doc.TutorialPosition(), 1);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Unable to open file: " + dir + "missing.rtf");

    // ID_TUTORIAL_FIRST goes back to position 0.
    doc.OnCommand(ID_TUTORIAL_FIRST);
    EXPECT_EQ(doc.TutorialPosition(), 0);
    // Closing a tutorial workbook never asks to save.
    doc.SetModifiedFlag(1);
    EXPECT_FALSE(doc.NeedsSaving());
    // Other pages hide the buttons.
    view.Strip()->SelectTab("Block");
    EXPECT_FALSE(view.NextButton()->isVisible());
}
