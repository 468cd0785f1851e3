// The print commands every view shares: the page body half an inch off the
// paper's edges, the print dialog's page range, and a view that fails while
// its preview is built.

#include "core/ui/printing.h"

#include "core/exceptions.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/common/printed_pages.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Five pages; remembers which it painted, or throws as a parameter can.
class FivePages : public IPrintable {
public:
    int PreparePages(const PrintGeometry& g) override {
        geometry = g;
        return 5;
    }
    void PaintPage(QPainter& painter, int page) override {
        if (fail) throw XError("Bad dimension in Vector::Vector");
        painter.drawRect(geometry.body);
        painted.push_back(page);
    }
    void EndPages() override { ++ended; }
    PrintGeometry geometry;
    std::vector<int> painted;
    int ended = 0;
    bool fail = false;
};

} // namespace

TEST(PrintBodyTest, HalfAnInchOffEveryEdgeOfThePaperWithinWhatThePrinterReaches) {
    // Letter at 600 dpi: 5100 x 6600 dots, all of it printable.
    const QRect letter(0, 0, 5100, 6600);
    EXPECT_EQ(PrintBody(letter, letter, 600, 600), QRect(300, 300, 4500, 6000));
    // A printer that keeps 0.25 inch unprinted: the painter's origin is its
    // printable corner, so the margin there is the other quarter inch.
    const QRect reach = letter.adjusted(150, 150, -150, -150);
    EXPECT_EQ(PrintBody(letter, reach, 600, 600), QRect(150, 150, 4500, 6000));
    // One that keeps 0.75 inch: the body is all it can print.
    const QRect narrow = letter.adjusted(450, 450, -450, -450);
    EXPECT_EQ(PrintBody(letter, narrow, 600, 600), QRect(0, 0, 4200, 5700));
    // Different resolutions across and down.
    EXPECT_EQ(PrintBody(QRect(0, 0, 1200, 600), QRect(0, 0, 1200, 600), 200, 100), QRect(100, 50, 1000, 500));
}

TEST(PrintPagesTest, ThePrintDialogsPageRangeIsPrintedAndTheViewLetGoAfter) {
    PdfPrinterSetup pdf;
    QPrinter& printer = pdf.Printer();
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    FivePages view;
    EXPECT_TRUE(PrintPages(printer, view));
    EXPECT_EQ(view.painted, (std::vector<int>{1, 2}));
    EXPECT_EQ(pdf.PageCount(), 2);
    EXPECT_EQ(view.ended, 1);
    // Print direct prints every page, whatever range the last dialog chose.
    view.painted.clear();
    RunPrintCommand(ID_FILE_PRINT_DIRECT, nullptr, view, nullptr);
    EXPECT_EQ(view.painted, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pdf.PageCount(), 5);
}

TEST(PrintPagesTest, AViewThatFailsInItsPreviewIsReportedAndThePreviewStays) {
    FivePages view;
    view.fail = true;
    RecordingMessageBox box;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::unique_ptr<QPrintPreviewDialog> preview = MakePrintPreview(nullptr, printer, view, &box);
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->updatePreview();
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_NE(box.Boxes()[0].text.find("Bad dimension in Vector::Vector"), std::string::npos)
        << box.Boxes()[0].text;
    EXPECT_EQ(view.ended, 1);
}
