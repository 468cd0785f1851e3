// The workbook painted offscreen: six tabs with one scrolled out, a sheet
// with its grid and a selection, and a page with links. QEL_WORKBOOK_GRABS
// names a folder to save the pictures in for a person to look at.

#include "core/network/workbook_doc.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/font_manager.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DesignWorkbook : public CNQWorkbookDoc {
public:
    void BuildWorkbook() override {
        tasks = AddRichTextPage("Tasks", false, false);
        tasks->linkFlags = kConvertLinkMarkup;
        tasks->LoadFromBytes(
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b Tasks}\\par\\fs20 "
            "1. Choose the band with the <a \"FREQWORKSHEET\">frequency wizard</a>.\\par "
            "2. Check the <a \"LINKBUDGET\">link budget</a> and the <a \"PACKET\">packet format</a>.\\par "
            "3. Plain text stays plain.\\par}");
        block = AddSheet("Block");
        AddSheet("Receiver");
        AddSheet("Transmitter");
        AddSheet("Plots");
    }
    NQRichEditDoc* tasks = nullptr;
    CNQDoc* block = nullptr;
};

void Save(const QImage& image, const char* name) {
    const char* dir = std::getenv("QEL_WORKBOOK_GRABS");
    if (dir && *dir) image.save(QString("%1/workbook_%2.png").arg(dir, name));
}

} // namespace

TEST(WorkbookGrabTest, SixTabsASheetWithGridAndSelectionAndALinkedPage) {
    NQFontManager fonts;
    DesignWorkbook doc;
    WorkbookParts parts(&doc);
    doc.SetHost(&parts);
    CNQWorkbookView view(&doc);
    view.resize(900, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.OnInitialUpdate();
    doc.RegisterEditListView(nullptr);
    // Without an edit list the test stands in for it: run the initialisation.
    doc.DeferredInit();
    ASSERT_EQ(view.Strip()->TabCount(), 6);

    auto* rect = new NQDrawRectangle;
    rect->SetBounds(RECT{300, -700, 1100, -300});
    rect->penWidth = 3;
    rect->colour = 0xC00000;
    doc.block->AddObject(rect);
    auto* line = new DrawLine(POINT{1300, -500}, POINT{2000, -500});
    line->flags = 2 | kArrowEnd;
    doc.block->AddObject(line);
    auto* text = new NQDrawText;
    text->anchor = POINT{300, -250};
    text->text = "Receiver front end";
    text->flags = kTextLeft | kTextBottom | kTextMeasure | kTextSingleLine;
    text->SetFontId(3);
    doc.block->AddObject(text);

    ASSERT_TRUE(view.Strip()->SelectTab("Block"));
    auto* canvas = qobject_cast<CNQView*>(view.CurrentView());
    ASSERT_TRUE(canvas);
    canvas->gridShown = 1;
    canvas->SelectSingleObject(rect);
    view.Strip()->SetFirstShown(1);
    QApplication::processEvents();
    const QImage sheet = view.grab().toImage();
    Save(sheet, "sheet");

    // A grid dot and the red frame are on screen.
    const SheetMapping& map = canvas->Mapping();
    const QPoint dot = canvas->viewport()->mapTo(&view, map.ToDevice(POINT{1500, -1000}));
    EXPECT_EQ(sheet.pixel(dot * sheet.devicePixelRatio()), qRgb(128, 0, 0));
    // The scrolled-out tab has no place on the strip.
    EXPECT_TRUE(view.Strip()->Tab(0)->rect.isNull());
    EXPECT_EQ(view.Strip()->Tab(0)->name, "Tasks");

    ASSERT_TRUE(view.Strip()->SelectTab("Tasks"));
    QApplication::processEvents();
    const QImage page = view.grab().toImage();
    Save(page, "page");
    ASSERT_TRUE(doc.tasks->View());
    EXPECT_EQ(doc.tasks->View()->ConvertedLinkCount(), 3);
}
