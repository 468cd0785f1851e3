// The parameter list's columns are as wide as the captions and values of the
// rows it holds, and its pane opens that wide: at the program's usual window
// sizes no caption or value of a new design is cut, whichever of the shipped
// design templates the wizard started from, nor of a design opened from the
// command line with every row unfolded and a measurement chosen whose name
// is longer than the usual values.

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "core/ui/edit_list_view.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"

#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ListColumns : StudioFixture {
    void SetUp() override { StartProgram(); }
};

// The rows whose caption or value the last painting cut.
std::vector<std::string> CutRows(CEdListView* list) {
    list->viewport()->grab(); // paints every shown row
    std::vector<std::string> cut;
    for (EdListRow* row : list->Model().ShownRows()) {
        if (row->IsGroup()) continue;
        if (row->state & EdListRow::kStateCaptionTruncated) cut.push_back("caption " + row->caption);
        if (ELStringSubItem* cell = row->GetTextCell();
            cell && (cell->cellFlags & EdListSubItem::kCellTruncated))
            cut.push_back("value of " + row->caption + ": " + cell->GetText());
    }
    return cut;
}

} // namespace

TEST_F(ListColumns, NoCaptionOrValueIsCutAtTheUsualWindowSizes) {
    ELTemplateLibrary library("WizardDefaults", &box);
    library.SetFile("wizdefaults.ldr");
    std::vector<std::string> names = library.GetModelNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto settings = SettingsFor(DesignSpec{});
        settings->templateObject.reset(library.NewObject());
        ASSERT_EQ(library.LoadModel(settings->templateObject.get(), name.c_str()), 1);
        settings->templateName = name;
        settings->flags |= DS_TEMPLATE_CHOSEN;
        CChildFrame* child = studio.Frame()->NewDesign(std::move(settings));
        ASSERT_NE(child, nullptr);
        for (const QSize size : {QSize(1066, 666), QSize(1600, 1000)}) {
            SCOPED_TRACE(size.width());
            studio.Frame()->resize(size);
            QApplication::processEvents();
            CEdListView* list = child->EditList();
            ASSERT_TRUE(WaitUntil([list] { return list->width() >= list->PaneWidth(); }, 5000))
                << list->width() << " < " << list->PaneWidth();
            const std::vector<std::string> cut = CutRows(list);
            EXPECT_TRUE(cut.empty()) << cut.front();
        }
        ASSERT_TRUE(child->CloseDesign());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ListColumns, EveryCaptionShowsWholeInADesignOpenedFromTheCommandLine) {
    studio.Frame()->resize(1066, 666);
    CChildFrame* child = studio.Frame()->OpenDocumentFile(
        QStringLiteral(QEL_TEST_DATA_DIR "/golden/lxq3683_fsk_transceiver.qel"), PanesOrder::ListFirst);
    ASSERT_NE(child, nullptr);
    CEdListView* list = child->EditList();
    ASSERT_TRUE(WaitUntil([child] { return !child->Document()->IsDeferredInitPending(); }, 10000));
    QApplication::processEvents();
    // The pane opened as wide as every caption and value of the rows it holds.
    std::vector<EdListRow*> listed;
    list->Model().ListedRows(listed);
    const int opened = list->width();
    EXPECT_GE(opened, list->PaneWidth());

    // Every row unfolded, and the spectrum analyser asked for the adjacent
    // channel power, the last entry of its row's drop-down, as a user does.
    for (EdListRow* row : listed)
        if (row->HasVisibleChild()) row->SetExpanded(true);
    QApplication::processEvents();
    const auto& shown = list->Model().ShownRows();
    const auto at = std::find_if(shown.begin(), shown.end(),
                                 [](const EdListRow* r) { return r->caption == "Measurement"; });
    ASSERT_NE(at, shown.end());
    list->setFocus();
    list->MoveFocus(1, static_cast<int>(at - shown.begin()), true);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_NE(list->OpenEditor(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return (*at)->GetTextCell()->GetText() == "Adjacent Channel Power"; }, 5000))
        << (*at)->GetTextCell()->GetText();
    ASSERT_TRUE(WaitUntil([list] { return list->width() >= list->PaneWidth(); }, 5000))
        << list->width() << " < " << list->PaneWidth();
    const std::vector<std::string> cut = CutRows(list);
    EXPECT_TRUE(cut.empty()) << cut.front();

    // Every caption and value of the list fits its column, in view or not.
    const int* edges = list->Model().GetColumnEdges();
    const QFontMetrics normal(list->GetFont()), bold(list->GetBoldFont());
    list->Model().ListedRows(listed);
    for (EdListRow* row : listed) {
        if (row->IsGroup()) continue;
        const QFontMetrics& font = row->IsCaptionBold() ? bold : normal;
        EXPECT_LE(row->CaptionLeft() + font.horizontalAdvance(QString::fromStdString(row->caption)), edges[0])
            << row->caption;
        if (ELStringSubItem* cell = row->GetTextCell()) {
            EXPECT_LE(normal.horizontalAdvance(QString::fromStdString(cell->GetText())),
                      edges[1] - edges[0] - 6)
                << row->caption << ": " << cell->GetText();
        }
    }
}

// A caption that needs more room than the pane has widens the pane, taking
// the room from the workbook; once the user has dragged the pane's edge,
// the width the user chose holds.
TEST_F(ListColumns, ThePaneFollowsLongerCaptionsUntilTheUserSetsItsWidth) {
    studio.Frame()->resize(1066, 666);
    CChildFrame* child = NewDesign();
    ASSERT_NE(child, nullptr);
    CEdListView* list = child->EditList();
    ASSERT_TRUE(WaitUntil([list] { return list->width() >= list->PaneWidth() && list->isVisible(); }, 5000));
    auto* splitter = qobject_cast<QSplitter*>(list->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EdListRow* row = list->Model().ShownRows().back();
    auto lengthen = [&](const std::string& caption) {
        row->caption = caption;
        list->UpdateLayout();
        QApplication::processEvents();
    };
    const int before = list->width();
    lengthen(row->caption + " with some twenty more letters");
    EXPECT_GT(list->PaneWidth(), before);
    EXPECT_EQ(list->width(), list->PaneWidth());

    // The user's own width.
    const QPoint handle = splitter->handle(1)->rect().center();
    QTest::mousePress(splitter->handle(1), Qt::LeftButton, {}, handle);
    QTest::mouseMove(splitter->handle(1), handle - QPoint(40, 0));
    QTest::mouseRelease(splitter->handle(1), Qt::LeftButton, {}, handle - QPoint(40, 0));
    QApplication::processEvents();
    const int chosen = list->width();
    ASSERT_LT(chosen, list->PaneWidth());
    lengthen(row->caption + " and yet more");
    EXPECT_EQ(list->width(), chosen);
}
