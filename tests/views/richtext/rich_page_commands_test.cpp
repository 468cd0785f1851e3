// Rich-text pages print their text flowing over pages with half-inch margins,
// and copy it as rich and plain text; a read-only page refuses Cut, Paste and
// Undo, and a link copied between pages stays a link with its target.

#include "core/network/workbook_doc.h"
#include "res/command_ids.h"
#include "tests/common/printed_pages.h"
#include "tests/views/richtext/rich_page_test_helpers.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/richtext/rich_page_fuzz_entry.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Numbered paragraphs long enough to wrap, enough of them to fill pages.
std::string LongReport(int paragraphs) {
    std::string body;
    for (int i = 1; i <= paragraphs; ++i)
        body += "Paragraph " + std::to_string(i) +
                ": the loop filter's phase margin and bandwidth set how fast the synthesizer settles "
                "after a channel change, and how much reference spur reaches the output.\\par ";
    return Rtf(body);
}

struct Page {
    explicit Page(bool readOnly, QWidget* parent) {
        doc.readOnly = readOnly ? 1 : 0;
        doc.linkFlags = kConvertLinkMarkup;
        view = std::make_unique<NQRichEditView>(&doc, parent);
        view->resize(500, 300);
        view->OnInitialUpdate();
    }
    std::string Text() { return doc.Document()->toPlainText().toStdString(); }
    int State(unsigned id) const {
        CommandState state;
        EXPECT_EQ(view->OnUpdateCommand(id, state), 1) << id;
        return state.enabled;
    }
    NQRichEditDoc doc;
    std::unique_ptr<NQRichEditView> view;
};

struct RichPageCommands : ::testing::Test {
    RichPageCommands() { QApplication::clipboard()->clear(); }
    LinkSink sink;
    Page report{true, &sink};
};

} // namespace

TEST_F(RichPageCommands, PrintDirectFlowsTheTextOverPagesWithoutCuttingALine) {
    report.doc.LoadFromBytes(LongReport(60));
    PdfPrinterSetup pdf(QPageSize::A4);
    EXPECT_EQ(report.view->OnCommand(ID_FILE_PRINT_DIRECT), 1);
    EXPECT_EQ(report.view->PrintedText(), nullptr) << "nothing is kept for a printer that may go";
    // The same pages again, to look at them.
    const int pages = report.view->PreparePages(PageGeometry(pdf.Printer()));
    const QTextDocument* printed = report.view->PrintedText();
    ASSERT_NE(printed, nullptr);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(pdf.PageCount(), pages);
    // The page is A4 less half an inch on every side, in the printer's dots.
    const int dpi = pdf.Printer().resolution();
    const QSize a4 = QPageSize(QPageSize::A4).sizePixels(dpi);
    EXPECT_EQ(printed->pageSize(), QSizeF(a4.width() - dpi, a4.height() - dpi));
    // The first paragraph opens the first page; every line lies wholly on one page.
    const qreal pageHeight = printed->pageSize().height();
    EXPECT_TRUE(printed->begin().text().startsWith("Paragraph 1:"));
    EXPECT_EQ(printed->documentLayout()->blockBoundingRect(printed->begin()).top(), 0);
    for (QTextBlock b = printed->begin(); b.isValid(); b = b.next()) {
        const QRectF box = printed->documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QRectF line = b.layout()->lineAt(i).rect().translated(box.topLeft());
            EXPECT_EQ(static_cast<int>(line.top() / pageHeight),
                      static_cast<int>((line.bottom() - 1) / pageHeight))
                << b.text().left(14).toStdString() << " line " << i;
        }
    }
    report.view->EndPages();
}

// The page's indents and spacing are set for the device before the text is
// laid out on its pages, not after, which laid it out again for each
// paragraph whose format follows the device.
TEST_F(RichPageCommands, ThePrintedTextIsLaidOutOnce) {
    std::string body;
    for (int i = 1; i <= 40; ++i)
        body += "\\li720\\fi360\\sb120 Paragraph " + std::to_string(i) +
                ": the crystal's tolerance sets how far the carrier may drift from its channel.\\par ";
    report.doc.LoadFromBytes(Rtf(body));
    PdfPrinterSetup pdf(QPageSize::A4);
    const int pages = report.view->PreparePages(PageGeometry(pdf.Printer()));
    EXPECT_GT(pages, 1);
    // Not once for each of the 40 paragraphs, as when their formats were set
    // after the layout, nor for the margin and the formats as one edit, as
    // when the text waited for its page under an invalid size, which is not
    // the null one that keeps it from being laid out.
    EXPECT_EQ(report.view->PrintRelayouts(), 0);
    // The indents follow the device: an inch on the page is an inch of its dots.
    const QTextDocument* printed = report.view->PrintedText();
    ASSERT_NE(printed, nullptr);
    const double dpi = pdf.Printer().resolution();
    EXPECT_NEAR(printed->begin().blockFormat().leftMargin(), dpi / 2, 2);
    report.view->EndPages();
}

TEST_F(RichPageCommands, ThePrintedTextKeepsHalfAnInchOffEveryEdge) {
    report.doc.LoadFromBytes(LongReport(60));
    const int dpi = 100;
    const std::vector<QImage> pages = PaintedPages(*report.view, 8.5, 11, dpi).pages;
    ASSERT_GE(pages.size(), 2u);
    // The text is set in points: a 10-point line is 10/72 inch.
    const int lineHeight = 2 * 10 * dpi / 72;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QRect ink = InkBounds(pages[i]);
        ASSERT_FALSE(ink.isEmpty()) << i;
        EXPECT_GE(ink.top(), dpi / 2) << i;
        EXPECT_LT(ink.top(), dpi / 2 + lineHeight) << i;
        EXPECT_GE(ink.left(), dpi / 2) << i;
        EXPECT_LT(ink.left(), dpi / 2 + 3) << i;
        EXPECT_LE(ink.right(), static_cast<int>(8.5 * dpi) - dpi / 2) << i;
        EXPECT_LE(ink.bottom(), 11 * dpi - dpi / 2) << i;
    }
    // Filled pages reach down to the bottom margin, less at most a line and the paragraph's gap.
    EXPECT_GT(InkBounds(pages[0]).bottom(), 11 * dpi - dpi / 2 - 2 * lineHeight);
}

TEST_F(RichPageCommands, IndentsAndTabsPrintInProportionToTheScreen) {
    // One inch of indent (1440 twips) and a tab stop two inches further.
    report.doc.LoadFromBytes(Rtf("\\li1440\\tx2880 A\\tab B"));
    QTextDocument* shown = report.doc.Document();
    shown->documentLayout()->documentSize();
    const QTextLine onScreen = shown->begin().layout()->lineAt(0);
    ASSERT_TRUE(onScreen.isValid());
    const double screenDpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    for (const int dpi : {100, 300}) {
        const PaintedPages paper(*report.view, 8.5, 11, dpi);
        ASSERT_EQ(paper.pages.size(), 1u);
        const QTextLine printed = report.view->PrintedText()->begin().layout()->lineAt(0);
        const double scale = dpi / screenDpi;
        EXPECT_NEAR(printed.cursorToX(0), onScreen.cursorToX(0) * scale, 1) << dpi;
        EXPECT_NEAR(printed.cursorToX(2), onScreen.cursorToX(2) * scale, 2) << dpi;
    }
}

TEST_F(RichPageCommands, PreviewBuildsThePagesWithoutAPrinter) {
    report.doc.LoadFromBytes(LongReport(60));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::unique_ptr<QPrintPreviewDialog> preview = MakePrintPreview(nullptr, printer, *report.view);
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->updatePreview();
    EXPECT_GT(pages->pageCount(), 1);
    EXPECT_EQ(pages->pageCount(), report.view->PreparePages(PageGeometry(printer)));
    report.view->EndPages();
    EXPECT_TRUE(printer.outputFileName().isEmpty());
}

TEST_F(RichPageCommands, SelectAllAndCopyPutRichAndPlainTextOnTheClipboard) {
    report.doc.LoadFromBytes(
        Rtf("Run the <a \"FREQWORKSHEET\">frequency wizard</a> first.\\par {\\b Then} build."));
    EXPECT_EQ(report.State(ID_EDIT_COPY), 0); // nothing selected yet
    EXPECT_EQ(report.view->OnCommand(ID_EDIT_SELECT_ALL), 1);
    EXPECT_EQ(report.State(ID_EDIT_COPY), 1);
    EXPECT_EQ(report.view->OnCommand(ID_EDIT_COPY), 1);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "Run the frequency wizard first.\nThen build.");
    ASSERT_TRUE(data->hasHtml());
    const QString html = data->html();
    EXPECT_TRUE(html.contains("frequency wizard"));
    EXPECT_TRUE(html.contains("font-weight")) << "bold is kept";
    EXPECT_TRUE(html.contains("#0000ff")) << "the link keeps its colour";
    // Outside the program the page's link references lead nowhere.
    EXPECT_FALSE(html.contains("qel:link"));
    EXPECT_FALSE(html.contains("FREQWORKSHEET"));
    EXPECT_TRUE(data->hasFormat(kRichTextMimeType));
}

TEST_F(RichPageCommands, TheRightClickMenuAndTheKeysCopyToo) {
    report.doc.LoadFromBytes(Rtf("Reference spur level"));
    std::unique_ptr<QMenu> menu(report.view->CreateEditMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Select All");
    EXPECT_EQ(menu->actions()[1]->text(), "Copy");
    EXPECT_FALSE(menu->actions()[1]->isEnabled()) << "nothing to copy yet";
    menu->actions()[0]->trigger();
    // The next right click finds the selection.
    menu.reset(report.view->CreateEditMenu());
    ASSERT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Reference spur level");

    for (const auto& [key, text] : {std::pair{Qt::Key_C, "Reference"}, std::pair{Qt::Key_Insert, "spur"}}) {
        QApplication::clipboard()->clear();
        QTextCursor word = report.doc.Document()->find(QString::fromLatin1(text));
        report.view->setTextCursor(word);
        QTest::keyClick(report.view.get(), key, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), text);
    }
}

TEST_F(RichPageCommands, AReadOnlyPageRefusesCutPasteAndUndo) {
    report.doc.LoadFromBytes(Rtf("Lock time 120 us"));
    QApplication::clipboard()->setText("pasted");
    report.view->OnCommand(ID_EDIT_SELECT_ALL);
    for (unsigned id : {ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO}) {
        EXPECT_EQ(report.State(id), 0) << id;
        EXPECT_EQ(report.view->OnCommand(id), 1) << id;
    }
    QTest::keyClick(report.view.get(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(report.view.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(report.view.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(report.Text(), "Lock time 120 us");
    EXPECT_EQ(QApplication::clipboard()->text(), "pasted");
}

TEST_F(RichPageCommands, AWritablePageCutsPastesAndUndoesAsAnEditorDoes) {
    Page notes(false, &sink);
    notes.doc.LoadFromBytes(Rtf("Crystal 26 MHz, 10 ppm"));
    EXPECT_EQ(notes.State(ID_EDIT_UNDO), 0); // loading is no edit
    QTextCursor word = notes.doc.Document()->find(", 10 ppm");
    notes.view->setTextCursor(word);
    EXPECT_EQ(notes.State(ID_EDIT_CUT), 1);
    notes.view->OnCommand(ID_EDIT_CUT);
    EXPECT_EQ(notes.Text(), "Crystal 26 MHz");
    EXPECT_EQ(QApplication::clipboard()->text(), ", 10 ppm");
    QTextCursor start(notes.doc.Document());
    notes.view->setTextCursor(start);
    EXPECT_EQ(notes.State(ID_EDIT_PASTE), 1);
    notes.view->OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(notes.Text(), ", 10 ppmCrystal 26 MHz");
    EXPECT_EQ(notes.State(ID_EDIT_UNDO), 1);
    notes.view->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(notes.Text(), "Crystal 26 MHz");
    notes.view->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(notes.Text(), "Crystal 26 MHz, 10 ppm");
}

TEST_F(RichPageCommands, ALinkCopiedIntoAnotherPageStaysALinkToItsTarget) {
    // The notes page has links of its own, so the copied link's index means
    // something else there.
    Page notes(false, &sink);
    notes.doc.LoadFromBytes(Rtf("See <a \"TASK1\">task one</a>. "));
    report.doc.LoadFromBytes(
        Rtf("Open the <a \"ZERO\">start</a> or the <a \"FREQWORKSHEET\">frequency wizard</a>."));
    report.view->setTextCursor(report.doc.Document()->find("frequency wizard"));
    report.view->OnCommand(ID_EDIT_COPY);
    QTextCursor end(notes.doc.Document());
    end.movePosition(QTextCursor::End);
    notes.view->setTextCursor(end);
    notes.view->OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(notes.Text(), "See task one. frequency wizard");

    QTextCursor pasted = notes.doc.Document()->find("frequency wizard");
    QTextCursor inside(notes.doc.Document());
    inside.setPosition(pasted.selectionStart() + 1);
    const QTextCharFormat f = inside.charFormat();
    ASSERT_TRUE(f.isAnchor());
    EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(notes.view->OnLinkClicked(f.anchorHref()));
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_EQ(sink.targets, std::vector<std::string>{"FREQWORKSHEET"});
}

TEST_F(RichPageCommands, PastedReferencesWithoutTheirTargetsAreNoLinks) {
    // Bytes from elsewhere that claim this program's format.
    Page notes(false, &sink);
    notes.doc.LoadFromBytes(Rtf("x"));
    auto* data = new QMimeData;
    data->setData(kRichTextMimeType,
                  R"({"html":"<a href=\"qel:link/0\">one</a> <a href=\"qel:link/7\">two</a>",)"
                  R"("links":{"0":"","5":"ELSEWHERE"}})");
    QApplication::clipboard()->setMimeData(data);
    notes.view->OnCommand(ID_EDIT_PASTE);
    for (const char* label : {"one", "two"}) {
        QTextCursor c = notes.doc.Document()->find(label);
        ASSERT_FALSE(c.isNull()) << label;
        QTextCursor inside(notes.doc.Document());
        inside.setPosition(c.selectionStart() + 1);
        EXPECT_FALSE(inside.charFormat().isAnchor()) << label;
    }
    QApplication::clipboard()->setMimeData(new QMimeData);
    notes.view->OnCommand(ID_EDIT_PASTE); // an empty clipboard pastes nothing
    EXPECT_EQ(notes.Text().find("one two"), 0u);
}

TEST(RichPagePasteFuzzEntryTest, HostileClipboardTextNeverBreaksThePage) {
    const char* inputs[] = {
        "",
        "not json",
        R"({"html":42,"links":[]})",
        R"({"html":"<a href=\"qel:link/99999999999\">x</a><a href=\"qel:link/-3\">y</a>","links":{"-3":"T"}})",
        R"({"html":"<a href=\"qel:link/0\"><a href=\"qel:link/0\">nested</a></a>","links":{"0":"A"}})",
        R"({"html":"<table><tr><td><a href=\"qel:link/0\">cell</a></td></tr></table>","links":{"0":"B"}})",
    };
    for (const char* in : inputs)
        EXPECT_EQ(FuzzRichPagePaste(reinterpret_cast<const std::uint8_t*>(in), std::strlen(in)), 0) << in;
}
