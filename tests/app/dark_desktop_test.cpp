// The main window's toolbar and a design's Tasks and Task Notes pages read on
// a light desktop and a dark one: every run of a page's text (headings and
// links in the pages' own colours included) stands out from the page at the
// 4.5:1 the accessibility guidelines ask of text, the "?" and "i" pictures
// as well, and the other toolbar pictures at the 3:1 of graphics. The dark
// palette comes after the program has started, as a desktop's change does.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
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
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

INSTANTIATE_TEST_SUITE_P(Palettes, DarkDesktop, LightAndDarkCases(), PaletteCaseName);
