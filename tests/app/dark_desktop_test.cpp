// The main window's toolbar and a design's Tasks and Task Notes pages read on
// a light desktop and a dark one: every run of a page's text (headings and
// links in the pages' own colours included) stands out from the page at the
// 4.5:1 the accessibility guidelines ask of text, the "?" and "i" pictures
// as well, and the other toolbar pictures at the 3:1 of graphics. The dark
// palette comes after the program has started, as a desktop's change does.
// In both, a parameter's value shows its link state in its colour, whatever
// brought the state about: the user's values blue, apart from the text's
// own colour.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "app/main_frame.h"
#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/ui/edit_list_view.h"
#include "design/design_slots.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/palette_contrast.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/richtext/rtf_reader.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

class DarkDesktop : public LightAndDarkPalettes {
protected:
    void SetUp() override {
        ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
        ASSERT_TRUE(DismissStartScreens());
        LightAndDarkPalettes::SetUp();
        QApplication::processEvents();
    }

    void Shot(const QImage& image, const char* what) {
        // For a look at them: QEL_SHOTS names a folder.
        if (const char* folder = std::getenv("QEL_SHOTS"))
            image.save(QDir(QString::fromLocal8Bit(folder))
                           .filePath(QStringLiteral("%1_%2.png").arg(what, GetParam().name)));
    }

    // Every run of text the page shows in its viewport reads on the page.
    void ExpectPageReads(NQRichEditView* view, const char* what) {
        ASSERT_NE(view, nullptr) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        QApplication::processEvents();
        const QImage picture = view->viewport()->grab().toImage();
        Shot(picture, what);
        const QTextDocument* text = view->document();
        const QPoint scrolled(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        int checked = 0;
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
            const QPointF top = text->documentLayout()->blockBoundingRect(block).topLeft();
            const QTextLayout* layout = block.layout();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment run = it.fragment();
                if (run.text().trimmed().isEmpty()) continue;
                const int start = run.position() - block.position();
                const QTextLine line = layout->lineForTextPosition(start);
                if (!line.isValid()) continue;
                const int end = std::min(start + run.length(), line.textStart() + line.textLength());
                const QRectF box(top + QPointF(line.cursorToX(start), line.y()),
                                 top + QPointF(line.cursorToX(end), line.y() + line.height()));
                const QRect shown = box.toAlignedRect().translated(-scrolled);
                if (!picture.rect().contains(shown)) continue;
                SCOPED_TRACE(run.text().toStdString());
                EXPECT_GE(InkContrast(picture, shown), 4.5) << what;
                ++checked;
            }
        }
        EXPECT_GT(checked, 5) << what;
    }

    FreshConfig config;
    RecordingMessageBox box;
    Studio studio;
};

// The colour of a linkable value's state: Linked in the window's text
// colour, Unlinked (the user's value in force) blue, Force linked (the
// user's value set aside) red.
COLORREF LinkStateColour(bool userValue, bool userAccepted) {
    if (!userValue) return kColourWindowText;
    return userAccepted ? kColourBlue : kColourRed;
}

// Every linkable value of the list is in its state's colour; the number of
// values checked.
int ExpectLinkColours(EdListRow* first, const std::string& when) {
    int checked = 0;
    for (EdListRow* row = first; row; row = row->NextSibling()) {
        checked += ExpectLinkColours(row->FirstChild(), when);
        ELStringSubItem* cell = row->GetTextCell();
        if (!cell) continue;
        COLORREF expected = 0;
        if (auto* number = dynamic_cast<ELDouble*>(row->variable); number && number->HasFlag(ELD_LINKABLE))
            expected = LinkStateColour(number->HasFlag(ELD_USER_VALUE), number->HasFlag(ELD_USER_ACCEPTED));
        else if (auto* choice = dynamic_cast<ELModel*>(row->variable);
                 choice && choice->HasFlag(ELM_LINKABLE))
            expected = LinkStateColour(choice->HasFlag(ELM_USER_CHOICE), choice->HasFlag(ELM_USER_ACCEPTED));
        else
            continue;
        EXPECT_EQ(cell->GetTextColour(), expected) << when << ": " << row->caption;
        ++checked;
    }
    return checked;
}

} // namespace

TEST_P(DarkDesktop, ToolbarPicturesStandOut) {
    CMainFrame* frame = studio.Frame();
    auto* toolbar = frame->findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    int checked = 0;
    for (const CommandRow& row : CommandTable()) {
        if (row.icon == ToolIcon::None) continue;
        QAction* action = frame->Action(row.id);
        if (!action) continue;
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        if (!button) continue;
        SCOPED_TRACE(row.text);
        // The picture on the toolbar's background, as an enabled button shows it.
        QImage picture(button->iconSize(), QImage::Format_RGB32);
        picture.fill(toolbar->palette().color(QPalette::Window));
        QPainter painter(&picture);
        action->icon().paint(&painter, picture.rect());
        painter.end();
        const bool text = row.icon == ToolIcon::About || row.icon == ToolIcon::ContextHelp;
        EXPECT_GE(InkContrast(picture, picture.rect()), text ? 4.5 : 3.0);
        ++checked;
    }
    EXPECT_GE(checked, 10);
    Shot(toolbar->grab().toImage(), "toolbar");
}

TEST_P(DarkDesktop, TasksAndTaskNotesPagesRead) {
    CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(DesignSpec{}));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([child] { return !child->Document()->IsDeferredInitPending(); }, 10000));
    QELStudioDoc* doc = child->Document();
    ScrollTab* tabs = child->WorkbookView()->Strip();
    tabs->SelectTab(QStringLiteral("Tasks"));
    ExpectPageReads(doc->TasksPage()->View(), "tasks");

    // A task with notes shows them on the Task Notes page.
    NQRichEditView* tasks = doc->TasksPage()->View();
    const auto at = tasks->LinkTargets().indexOf(QStringLiteral("PLLDesign"));
    ASSERT_GE(at, 0);
    ASSERT_TRUE(tasks->OnLinkClicked(RtfReader::LinkReference(static_cast<int>(at))));
    QApplication::processEvents();
    tabs->SelectTab(QStringLiteral("Task Notes"));
    ExpectPageReads(doc->TaskNotesPage()->View(), "task_notes");
}

// The parameter list's link icons (the chains of a value's link state and
// the arrows to a worksheet), as the list draws them on the screen, stand
// out at the 3:1 of graphics from what is behind them and from the window
// colour around the list, also where the desktop changed its palette while
// the list was open.
TEST_P(DarkDesktop, LinkIconsStandOutInTheList) {
    const QPalette chosen = QApplication::palette();
    QApplication::setPalette(GetParam().dark ? QApplication::style()->standardPalette() : DarkPalette());
    CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(DesignSpec{}));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([child] { return !child->Document()->IsDeferredInitPending(); }, 10000));
    QApplication::setPalette(chosen);
    CEdListView* list = child->EditList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QApplication::processEvents();
    const QImage picture = list->viewport()->grab().toImage();
    Shot(picture, "link_icons");
    int checked = 0;
    for (EdListRow* row : list->Model().ShownRows()) {
        const ELIconSubItem* icon = row->GetIconCell();
        if (!icon || !icon->IsVisible() || icon->iconIndex < 4 || icon->iconIndex > 7) continue;
        const QRect cell = list->ListToViewport(icon->GetRect());
        if (!picture.rect().contains(cell)) continue;
        // The icon's ink: of its pixels, the one that differs most from the
        // cell's own colour (the commonest), as in InkContrast.
        std::map<QRgb, int> counts;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ++counts[picture.pixel(x, y)];
        const QColor back(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first);
        QColor ink = back;
        for (const auto& [rgb, n] : counts)
            if (ContrastRatio(QColor(rgb), back) > ContrastRatio(ink, back)) ink = QColor(rgb);
        const QColor window = list->palette().color(QPalette::Window);
        EXPECT_GE(ContrastRatio(ink, back), 3.0) << row->caption << ", icon " << icon->iconIndex;
        EXPECT_GE(ContrastRatio(ink, window), 3.0)
            << row->caption << ", icon " << icon->iconIndex << " beside the window";
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

INSTANTIATE_TEST_SUITE_P(Palettes, DarkDesktop, LightAndDarkCases(), PaletteCaseName);

// A design saved with one Unlinked and one Force linked value of each kind (a
// number and a choice) opens with every linkable value in its state's colour,
// and so it stays after an undo back to a loaded value and after Home. The
// user's blue is drawn apart from the text of a Linked value in both palettes.
TEST_P(DarkDesktop, ValuesShowTheirLinkStateAfterAReopenAnUndoAndHome) {
    CChildFrame* child = studio.Frame()->NewDesign(SettingsFor(DesignSpec{}));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([child] { return !child->Document()->IsDeferredInitPending(); }, 10000));
    QELDesignContext* context = &child->Document()->Context();
    const auto number = [&](int slot, const char* name) {
        return context->GetObject(slot)->FindDouble(name);
    };
    const auto choice = [&](int slot, const char* name) { return context->GetObject(slot)->FindModel(name); };

    // Unlinked: typed. Force linked: typed, then set aside by the program.
    ELDouble* points = number(kSlotFreqDomain, "Pts/Decade");
    ELDouble* designFreq = number(kSlotPLL, "Design Freq");
    ELModel* specify = choice(kSlotLoopFilter, "Specify");
    ELModel* demodulator = choice(kSlotReceiver, "Demodulator");
    ASSERT_TRUE(points && designFreq && specify && demodulator);
    ASSERT_TRUE(ApplyEdit(*points, EditValue::Text("20")).Taken());
    ASSERT_TRUE(ApplyEdit(*designFreq, EditValue::Text(designFreq->NQStringSource::GetText())).Taken());
    designFreq->SetCalculatedValue(designFreq->Value());
    ASSERT_TRUE(ApplyEdit(*specify, EditValue::Text("Zero & Poles")).Taken());
    std::vector<std::string> entries;
    const int programs = demodulator->GetSelectedId();
    demodulator->GetChoices(entries);
    ASSERT_GT(entries.size(), 1u);
    ASSERT_TRUE(
        ApplyEdit(*demodulator, EditValue::Text(entries[demodulator->GetSelectedIndex() == 0 ? 1 : 0]))
            .Taken());
    demodulator->SetCalculatedId(programs);

    QTemporaryDir dir;
    const QString path = dir.filePath("link_states.qel");
    ASSERT_TRUE(child->SaveTo(path));
    ASSERT_TRUE(child->CloseDesign());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    child = studio.Frame()->OpenDocumentFile(path);
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    const auto settled = [doc] { return !doc->Undo().IsSettling() && !doc->IsCalculating(); };
    ASSERT_TRUE(WaitUntil([&] { return !doc->IsDeferredInitPending() && settled(); }, 10000));
    context = &doc->Context();
    points = number(kSlotFreqDomain, "Pts/Decade");
    designFreq = number(kSlotPLL, "Design Freq");
    specify = choice(kSlotLoopFilter, "Specify");
    demodulator = choice(kSlotReceiver, "Demodulator");
    // The file kept every state.
    ASSERT_EQ(points->GetLinkState(), LinkState::Unlinked);
    ASSERT_EQ(designFreq->GetLinkState(), LinkState::ForceLinked);
    ASSERT_EQ(specify->GetLinkState(), LinkState::Unlinked);
    ASSERT_EQ(demodulator->GetLinkState(), LinkState::ForceLinked);
    CEdListView* list = child->EditList();
    EXPECT_GT(ExpectLinkColours(list->Model().FirstRow(), "opened"), 10);

    // As drawn: the user's blue and the program's red stand apart from a
    // Linked value's text, each readable on the list.
    ELDouble* linked = number(kSlotFreqDomain, "Fmin");
    ASSERT_EQ(linked->GetLinkState(), LinkState::Linked);
    const auto ink = [list](ELVariable* v) {
        EXPECT_TRUE(ShowRow(list, v->GetRow()));
        QApplication::processEvents();
        const QImage picture = list->viewport()->grab().toImage();
        const QRect value =
            list->ListToViewport(v->GetRow()->GetTextCell()->GetRect()).adjusted(3, 3, -3, -3);
        const QColor back = list->palette().color(QPalette::Base);
        QColor most = back;
        for (int y = value.top(); y <= value.bottom(); ++y)
            for (int x = value.left(); x <= value.right(); ++x)
                if (ContrastRatio(QColor(picture.pixel(x, y)), back) > ContrastRatio(most, back))
                    most = QColor(picture.pixel(x, y));
        EXPECT_GE(ContrastRatio(most, back), 4.5) << v->RowName();
        return most;
    };
    const QColor text = ink(linked), blue = ink(points), red = ink(designFreq);
    Shot(list->viewport()->grab().toImage(), "link_states");
    EXPECT_GT(blue.blue(), blue.red() + 60);
    EXPECT_GT(blue.blue(), blue.green() + 60);
    EXPECT_GT(red.red(), red.blue() + 60);
    EXPECT_GT(red.red(), red.green() + 60);
    EXPECT_GT(std::abs(blue.blue() - text.blue()) + std::abs(blue.red() - text.red()), 80)
        << "the user's blue is not told from the text";

    // A typed value, taken back to the loaded one.
    ASSERT_TRUE(ApplyEdit(*points, EditValue::Text("30")).Taken());
    ASSERT_TRUE(WaitUntil(settled, 10000));
    ASSERT_TRUE(doc->Undo().CanUndo());
    doc->Undo().Undo();
    ASSERT_TRUE(WaitUntil(settled, 10000));
    ASSERT_EQ(points->Value(), 20);
    EXPECT_GT(ExpectLinkColours(list->Model().FirstRow(), "after the undo"), 10);

    // Home returns the loaded value to the program's; an undo brings it back.
    ASSERT_TRUE(ClickValue(list, points->GetRow()));
    PressKey(list, Qt::Key_Home);
    ASSERT_TRUE(WaitUntil(settled, 10000));
    ASSERT_EQ(points->GetLinkState(), LinkState::Linked);
    EXPECT_GT(ExpectLinkColours(list->Model().FirstRow(), "after Home"), 10);
    doc->Undo().Undo();
    ASSERT_TRUE(WaitUntil(settled, 10000));
    ASSERT_EQ(points->GetLinkState(), LinkState::Unlinked);
    EXPECT_GT(ExpectLinkColours(list->Model().FirstRow(), "after undoing Home"), 10);
}
