/*
 * Exercises an editable tree list: rows added under parent ids, their layout as groups collapse,
 * expand, hide or light up, the insert path, text export, batched layout under holds, the rules
 * for adding cells, edit commit and Enter handling, the links between rows and ELDouble
 * parameters, the row help menu, and several observers sharing one list. The fixture gives each
 * test a fresh list with a recording observer attached before any row exists. Layout and message
 * counts in the observer are therefore totals since the list was made, and tests compare them
 * against a baseline they take first.
 */
#include "core/parameters/edit_list_model.h"

#include "core/parameters/el_double.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/core/parameters/param_test_support.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

class EdListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer goes in before any row is added, so layouts asked for by the very first
        // AddRow are counted, as the three-row test's layouts >= 3 check needs.
        list.SetObserver(&observer);
        // The design document's default row style: tree lines, bold top level, edit frames.
        list.SetDefaultRowStyle(EdListRow::kStyleTreeLines | EdListRow::kStyleBoldTopLevel |
                                EdListRow::kStyleEditFrame);
    }
    // The group flag is set after AddRow has already laid the row out, so UpdateLayout runs again
    // for the rects to reflect it.
    EdListRow* Group(const char* caption) {
        EdListRow* row = list.AddRow(0, caption);
        row->style |= EdListRow::kStyleGroup;
        list.UpdateLayout();
        return row;
    }

    EdListModel list;
    RecordingListObserver observer;
};

TEST_F(EdListModelTest, RowsGetIncreasingIdsAndAMissingParentMeansTheTopLevel) {
    EdListRow* a = list.AddRow(0, "a");
    EdListRow* b = list.AddRow(a->id, "b");
    // No row has id 999, so c lands at the top level; with a, that makes TopLevelCount 2.
    EdListRow* c = list.AddRow(999, "c");
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 2);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(list.TopLevelCount(), 2);
    EXPECT_EQ(list.FindRow(2), b);
    EXPECT_EQ(list.FindRow(7), nullptr);
    EXPECT_GE(observer.layouts, 3);
}

// No fixture here: the height and style arrive after three rows exist, and the loop checks that
// they reach those rows as well as the one added later.
TEST(EdListModel, RowsFilledBeforeTheListIsShownTakeItsHeightAndStyle) {
    // A design fills its rows before its window measures the font and sets
    // the list's style: the rows there look as those made afterwards.
    EdListModel list;
    EdListRow* group = list.AddRow(0, "Design Settings");
    group->style |= EdListRow::kStyleGroup;
    EdListRow* row = list.AddRow(0, "Chip");
    EdListRow* child = list.AddRow(row->id, "Band");
    list.SetRowHeight(23);
    list.AddRowStyle(EdListRow::kStyleTreeLines | EdListRow::kStyleBoldTopLevel | EdListRow::kStyleEditFrame);
    EdListRow* later = list.AddRow(0, "Data Rate");
    for (EdListRow* r : {group, row, child, later}) {
        EXPECT_EQ(r->rowHeight, 23) << r->caption;
        EXPECT_EQ(r->style & 0x13u, 0x13u) << r->caption;
    }
    EXPECT_TRUE(group->IsGroup());
    EXPECT_FALSE(row->IsGroup());
}

// The eight rows get ids 1 to 8, so SetInsertParent(7) names the seventh of them.
TEST_F(EdListModelTest, RowsAtTheInsertPathGoUnderTheGivenRow) {
    for (int i = 0; i < 8; ++i)
        list.AddRow(0, "row");
    list.SetInsertParent(7);
    EdListRow* first = list.AddRowAtInsertPath();
    EXPECT_EQ(first->parent, list.FindRow(7));
    // Entry 0 of the insert path is the parent that was set; entry 1 is the row just added under
    // it.
    EXPECT_EQ(list.GetInsertPathEntry(0), 7);
    EXPECT_EQ(list.GetInsertPathEntry(1), first->id);

    // One level deeper nests under the row just added; back up adds a sibling.
    list.InsertLevelDown();
    EdListRow* nested = list.AddRowAtInsertPath();
    EXPECT_EQ(nested->parent, first);
    list.InsertLevelUp();
    EdListRow* sibling = list.AddRowAtInsertPath();
    EXPECT_EQ(sibling->parent, list.FindRow(7));

    // As with AddRow, parent 0 means the top level.
    list.SetInsertParent(0);
    EXPECT_EQ(list.AddRowAtInsertPath()->parent, nullptr);
}

// Group() makes id 1, so rows added with parent 1 sit under it. The group is never expanded yet
// its child is listed, so CollectText drops rows hidden with SetVisible, not collapsed ones; the
// hidden row's child goes with it.
TEST_F(EdListModelTest, CollectTextGivesTheVisibleRowsWithTheirPrefixes) {
    Group("Design Settings");
    ELDouble fc;
    fc.Init("Fc", nullptr, 1, ELD_ENG_MULTIPLIERS, 433.92e6, "Hz");
    fc.SetCaption("Centre Frequency");
    fc.AttachRow(list.AddRow(1, nullptr));
    EdListRow* hidden = list.AddRow(1, "Inactive block");
    list.AddRow(hidden->id, "Nested in the inactive block");
    hidden->SetVisible(false);
    list.AddRow(0, "Top");

    Strings lines;
    list.CollectText(lines);
    EXPECT_EQ(lines,
              (Strings{"%%tDesign Settings", "Centre Frequency\t" + fc.FormatValue(433.92e6), "%%bTop"}));
    // Three digits in a field of four, as engineering numbers are written.
    EXPECT_EQ(fc.FormatValue(433.92e6), " 434MHz");
}

TEST_F(EdListModelTest, LayoutShowsExpandedChildrenHighlightedRowsAndSeparatesGroups) {
    EdListRow* g1 = Group("Group 1");
    EdListRow* child = list.AddRow(g1->id, "child");
    EdListRow* g2 = Group("Group 2");
    const int h = list.GetRowHeight();

    // Collapsed: the child is not shown.
    EXPECT_EQ(list.ShownRows(), (std::vector<EdListRow*>{g1, g2}));
    EXPECT_TRUE(g1->hasBox);
    EXPECT_EQ(g1->rowRect.top, 1);
    // Worked with h = 20: g1 at 1, g2 at 1 + 20 + 10 + 1 = 32, the half row being the gap between
    // groups; the collapsed child takes no space.
    EXPECT_EQ(g2->rowRect.top, 1 + h + h / 2 + 1);

    // A highlighted row shows through its collapsed parent.
    child->SetHighlighted(true);
    EXPECT_EQ(list.ShownRows(), (std::vector<EdListRow*>{g1, child, g2}));
    EXPECT_TRUE(g1->state & EdListRow::kStateDescendantShown);
    child->SetHighlighted(false);

    g1->SetExpanded(true);
    EXPECT_EQ(list.GetShownCount(), 3);
    // Hit codes: 1 inside the expand box, 2 inside the caption.
    EXPECT_EQ(g1->HitTest(g1->boxRect.left + 1, g1->boxRect.top + 1), 1);
    EXPECT_EQ(child->HitTest(child->captionRect.left + 1, child->rowRect.top + 1), 2);

    // The current row follows the layout when rows go away.
    list.SetCurrentRow(2);
    g1->SetExpanded(false);
    EXPECT_EQ(list.GetCurrentRow(), 1);
    EXPECT_EQ(list.CountRows(), 3);
}

// Rows unfolded and lit one after another under a hold (nested, as a
// broadcast inside a broadcast) ask for no layout until the outer hold ends,
// which lays the list out once: the layout the changes give one by one.
TEST_F(EdListModelTest, ChangesUnderAHoldAreLaidOutOnceWhenItEnds) {
    EdListRow* g1 = Group("Group 1");
    EdListRow* a = list.AddRow(g1->id, "a");
    EdListRow* g2 = Group("Group 2");
    EdListRow* b = list.AddRow(g2->id, "b");
    EdListRow* c = list.AddRow(g2->id, "c");
    // Baseline taken after the setup layouts, so only layouts caused inside the holds are
    // compared.
    const int before = observer.layouts;
    {
        EdListModel::LayoutHold hold(&list);
        g1->SetExpanded(true);
        {
            EdListModel::LayoutHold inner(&list);
            c->SetHighlighted(true);
            b->SetVisible(false);
        }
        g1->SetExpanded(false);
        g1->SetExpanded(true);
        // While any hold is open, ShownRows keeps the layout from before the hold.
        EXPECT_EQ(observer.layouts, before);
        EXPECT_EQ(list.ShownRows(), (std::vector<EdListRow*>{g1, g2}));
    }
    EXPECT_EQ(observer.layouts, before + 1);
    // The net result: g1 ends expanded, b is hidden, and c is highlighted, so it shows through its
    // collapsed group g2.
    EXPECT_EQ(list.ShownRows(), (std::vector<EdListRow*>{g1, a, g2, c}));
    // A hold with nothing changed lays nothing out; one on no list is harmless.
    { EdListModel::LayoutHold hold(&list); }
    { EdListModel::LayoutHold none(nullptr); }
    EXPECT_EQ(observer.layouts, before + 1);
}

// Column 3 is outside the value and icon columns, so AddCell refuses it and the test deletes the
// cell itself; the second string cell is refused because the row already has one.
TEST_F(EdListModelTest, CellsAreRefusedOutsideTheValueAndIconColumnsOrTwice) {
    EdListRow* row = list.AddRow(0, "r");
    auto* bad = new ELIconSubItem();
    bad->column = 3;
    EXPECT_FALSE(row->AddCell(bad));
    delete bad;
    EXPECT_TRUE(row->AddCell(new ELStringSubItem()));
    ELStringSubItem second;
    EXPECT_FALSE(row->AddCell(&second));
    // The accepted cell starts one pixel right of the first column edge.
    EXPECT_EQ(row->FindCell(1)->rect.left, list.GetColumnEdges()[0] + 1);
}

// Committing the text the cell already shows returns true yet sends the owner no update.
TEST_F(EdListModelTest, UnchangedCommitNeverReachesTheSource) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 1, ELD_EDITABLE, 5, nullptr);
    p.AttachRow(list.AddRow(0, nullptr));
    ELStringSubItem* cell = p.GetRow()->GetTextCell();
    EXPECT_EQ(cell->BeginEdit(), kEditBox);
    EXPECT_TRUE(cell->CommitEdit(cell->GetText().c_str()));
    EXPECT_TRUE(owner.updates.empty());
}

// Flags 0 leave the cell not editable: BeginEdit gives kEditNone and hands the owner a single
// Enter key event instead.
TEST_F(EdListModelTest, ACellThatIsNotEditableHandsEnterToItsSource) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 3, 0, 5, nullptr);
    p.AttachRow(list.AddRow(0, nullptr));
    ELStringSubItem* cell = p.GetRow()->GetTextCell();
    EXPECT_EQ(cell->BeginEdit(), kEditNone);
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0].kind, kItemEventKey);
    EXPECT_EQ(owner.events[0].key, kKeyEnter);
}

// Removing the row clears the parameter's link to it; a parameter that goes out of scope strips
// its cells and variable from the row. RemoveRow accepts nullptr but refuses a row the list never
// held.
TEST_F(EdListModelTest, RowsAndParametersOutliveEachOtherSafely) {
    ELDouble p;
    p.Init("p", nullptr, 1, 0, 5, nullptr);
    EdListRow* row = list.AddRow(0, nullptr);
    p.AttachRow(row);
    EXPECT_EQ(p.ViewCount(), 1);
    EXPECT_TRUE(list.RemoveRow(row));
    EXPECT_EQ(p.GetRow(), nullptr);
    EXPECT_EQ(p.ViewCount(), 0);
    EXPECT_TRUE(list.ShownRows().empty());

    EdListRow* other = list.AddRow(0, nullptr);
    {
        ELDouble q;
        q.Init("q", nullptr, 1, 0, 5, nullptr);
        q.AttachRow(other);
    }
    EXPECT_EQ(other->FirstCell(), nullptr);
    EXPECT_EQ(other->variable, nullptr);
    EXPECT_TRUE(list.RemoveRow(nullptr));
    EdListRow stray(&list, 99, 0, 20);
    EXPECT_FALSE(list.RemoveRow(&stray));
}

// A row with no help id offers no menu; once helpId is set the row handles its own menu, and
// ID_ROW_WHATS_THIS opens that id.
TEST_F(EdListModelTest, RowMenuOpensTheRowsHelp) {
    RecordingHelpViewer help;
    ScopedHelpViewer installedHelp(&help);
    EdListRow* row = list.AddRow(0, "r");
    EXPECT_EQ(row->GetContextMenuHandler(), nullptr);
    row->helpId = 42;
    ASSERT_EQ(row->GetContextMenuHandler(), row);
    ContextMenu menu;
    row->GetContextMenu(menu);
    EXPECT_EQ(menu.Run(ID_ROW_WHATS_THIS), 1);
    EXPECT_EQ(help.Opened(), std::vector<int>{42});
    EXPECT_EQ(row->OnMenuCommand(ID_PARAM_SET_UNUSED, kMenuRun, nullptr, nullptr), 0);
}

// One list shown in two windows: both repaint every change, and a message or
// an error tip appears once, in the list the user works in.
TEST_F(EdListModelTest, EveryObserverSeesChangesTheFrontOneAloneShowsMessages) {
    // Adding the same observer twice still leaves its counts equal to the fixture observer's
    // below, so the second add does not double its notifications.
    RecordingListObserver other;
    list.AddObserver(&other);
    list.AddObserver(&other);
    ELDouble p;
    p.Init("p", nullptr, 1, 0, 5, nullptr);
    p.AttachRow(list.AddRow(0, "p"));
    p.SetValue(6, true);
    EXPECT_GT(other.layouts, 0);
    EXPECT_EQ(other.layouts, observer.layouts);
    EXPECT_GT(other.cellChanges, 0);
    EXPECT_EQ(other.cellChanges, observer.cellChanges);

    // Messages and tips go only to the front observer: the fixture's until MoveObserverToFront,
    // then the other.
    list.ShowMessage("first");
    TipMessage tip;
    tip.text = "tip";
    list.ShowErrorTip(RECT{0, 0, 10, 10}, tip);
    list.MoveObserverToFront(&other);
    list.ShowMessage("second");
    EXPECT_EQ(observer.messages, Strings{"first"});
    EXPECT_EQ(other.messages, Strings{"second"});
    EXPECT_EQ(observer.tips.size(), 1u);
    EXPECT_TRUE(other.tips.empty());
    list.HideErrorTip();
    // The tip is hidden in the observer that showed it.
    EXPECT_FALSE(observer.tipShown);

    list.RemoveObserver(&other);
    list.ShowMessage("third");
    list.UpdateLayout();
    EXPECT_EQ(observer.messages, (Strings{"first", "third"}));
    EXPECT_EQ(other.messages, Strings{"second"});
    // Once removed, the other observer receives no further layouts.
    EXPECT_LT(other.layouts, observer.layouts);
    p.DetachRow();
}

} // namespace

namespace {

// A second AttachRow takes the row over: the first parameter loses the row and its icon cell, and
// the row's caption follows the new parameter's name.
TEST(EdListRowCells, ARowTakenOverByAnotherParameterLeavesTheFirstWithoutIt) {
    EdListModel list;
    EdListRow* row = list.AddRow(0, nullptr);
    ELDouble first, second;
    first.Init("first", nullptr, 1, 0, 1, nullptr);
    second.Init("second", nullptr, 2, 0, 2, nullptr);
    first.AttachRow(row);
    second.AttachRow(row);
    EXPECT_EQ(first.GetRow(), nullptr);
    EXPECT_EQ(first.GetIconCell(), nullptr);
    EXPECT_EQ(first.ViewCount(), 0);
    EXPECT_EQ(row->variable, &second);
    EXPECT_EQ(row->caption, "second");
}

// The tooltip stays empty until the cell is flagged truncated, then shows the full value text; the
// linkable parameter's icon cell has its own fixed tip.
TEST(EdListRowCells, ATruncatedValueShowsItsFullTextBeforeTheTip) {
    EdListModel list;
    ELDouble p;
    p.Init("p", nullptr, 1, ELD_LINKABLE, 123456789, "Hz");
    p.AttachRow(list.AddRow(0, nullptr));
    ELStringSubItem* cell = p.GetRow()->GetTextCell();
    EXPECT_EQ(cell->GetTooltip(), "");
    cell->cellFlags |= EdListSubItem::kCellTruncated;
    EXPECT_TRUE(cell->HasTip());
    EXPECT_EQ(cell->GetTooltip(), cell->GetText());
    EXPECT_EQ(p.GetIconCell()->GetTooltip(), kTipLinkedIcon);
}

} // namespace
