/*
 * Turns a view's IPrintable into printed, previewed or PDF pages on a QPrinter. RunPrintCommand
 * picks the printer through PrinterForOnePrint: either the run's PrinterSetup registered with
 * SetPrinterSetup, or a fresh one. It then shows the preview, the print dialog or neither, and
 * prints with PrintPages. PrintPages computes the page geometry, has the view prepare, paints the
 * chosen range one page per sheet, and ends with EndPages on every path. Layout is in device dots
 * from the device's logical resolution, with a half-inch margin clipped to the printable area.
 */
#include "core/ui/printing.h"

#include "core/ui/event_guard.h"
#include "core/ui/pane_help.h"
#include "core/ui/qt_message_box.h"
#include "res/command_ids.h"
#include "res/command_rows.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace {

// The registered setup, not owned here; null until SetPrinterSetup is called.
PrinterSetup* g_printerSetup = nullptr;

constexpr int kTwipsPerInch = 1440;

} // namespace

QRect PrintBody(const QRect& paper, const QRect& printable, int dpiX, int dpiY) {
    // The margin in device dots: at 600 dpi, 600 * 720 / 1440 = 300 dots on each side.
    const int mx = dpiX * kPrintMarginTwips / kTwipsPerInch;
    const int my = dpiY * kPrintMarginTwips / kTwipsPerInch;
    // A printer that cannot reach the margin keeps to what it can print.
    return paper.adjusted(mx, my, -mx, -my).intersected(printable).translated(-printable.topLeft());
}

PrintGeometry PageGeometry(QPagedPaintDevice& device) {
    PrintGeometry g;
    g.device = &device;
    g.dpiX = device.logicalDpiX();
    g.dpiY = device.logicalDpiY();
    const QPageLayout layout = device.pageLayout();
    // The painter's origin is the printable area's corner (the paper's in
    // full-page mode, where the two are one).
    g.body = PrintBody(layout.fullRectPixels(g.dpiX), layout.paintRectPixels(g.dpiX), g.dpiX, g.dpiY);
    return g;
}

bool PrintPages(QPagedPaintDevice& device, IPrintable& printable) {
    // Its destructor calls EndPages on every return, including the failures below.
    struct End {
        IPrintable& printable;
        ~End() { printable.EndPages(); }
    } end{printable};
    // A view that reports 0 pages still gets one.
    const int count = std::max(1, printable.PreparePages(PageGeometry(device)));
    int first = 0;
    int last = count - 1;
    auto* printer = dynamic_cast<QPrinter*>(&device);
    // Qt pages count from 1, with 0 for unset. For example, a range of 2 to 9 on a 5-page view
    // prints indexes 1 to 4.
    if (printer && printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = printer->fromPage() - 1;
        if (printer->toPage() > 0) last = std::min(last, printer->toPage() - 1);
    }
    // A range that starts past the last page prints nothing and counts as success.
    if (first > last) return true;
    QPainter painter;
    if (!painter.begin(&device)) return false;
    for (int page = first; page <= last; ++page) {
        // The first page needs no newPage, because begin opened it.
        if (page > first && !device.newPage()) return false;
        // save and restore keep one page's painter state from carrying over to the next.
        painter.save();
        printable.PaintPage(painter, page);
        painter.restore();
    }
    if (!painter.end()) return false;
    // Success also requires that the printer is not left in its error state.
    return !(printer && printer->printerState() == QPrinter::Error);
}

PrinterSetup::PrinterSetup() = default;

PrinterSetup::~PrinterSetup() = default;

QPrinter& PrinterSetup::Printer() {
    // QPrinter::HighResolution lays pages out at the printer's own resolution.
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void SetPrinterSetup(PrinterSetup* setup) {
    g_printerSetup = setup;
}

PrinterSetup* GetPrinterSetup() {
    return g_printerSetup;
}

bool IsPrintCommand(unsigned id) {
    return id == ID_FILE_PRINT || id == ID_FILE_PRINT_DIRECT || id == ID_FILE_PRINT_PREVIEW;
}

std::unique_ptr<QPrintPreviewDialog> MakePrintPreview(QWidget* parent, QPrinter& printer,
                                                      IPrintable& printable, IMessageBox* box) {
    auto dialog = std::make_unique<QPrintPreviewDialog>(&printer, parent);
    // The pages are painted from the dialog's own events: nothing may unwind into them.
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                     [&printable, box](QPrinter* pages) {
                         // The preview hands over its own printer, so the view is laid out for
                         // that printer's pages.
                         GuardEvent(nullptr, box, [&] { PrintPages(*pages, printable); });
                     });
    return dialog;
}

QPrinter& PrinterForOnePrint(std::unique_ptr<QPrinter>& own) {
    QPrinter* printer = nullptr;
    if (PrinterSetup* setup = GetPrinterSetup()) {
        printer = &setup->Printer();
    } else {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    // A page range belongs to one print, not to the printer.
    printer->setPrintRange(QPrinter::AllPages);
    // 0, 0 clears a from/to range left by an earlier print dialog.
    printer->setFromTo(0, 0);
    return *printer;
}

void RunPrintCommand(unsigned id, QWidget* parent, IPrintable& printable, IMessageBox* box) {
    if (!IsPrintCommand(id)) return;
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = &PrinterForOnePrint(own);
    if (id == ID_FILE_PRINT_PREVIEW) {
        // Preview returns here; printing from it goes through its paintRequested connection.
        MakePrintPreview(parent, *printer, printable, box)->exec();
        return;
    }
    if (id == ID_FILE_PRINT) {
        QPrintDialog dialog(printer, parent);
        // A layout pass gives the page count for the dialog's range limits and is released at
        // once. PrintPages prepares again for the settings the dialog returns.
        dialog.setMinMax(1, std::max(1, printable.PreparePages(PageGeometry(*printer))));
        printable.EndPages();
        if (dialog.exec() != QDialog::Accepted) return;
    }
    if (PrintPages(*printer, printable)) return;
    const QString where = printer->outputFormat() == QPrinter::PdfFormat
                              ? QStringLiteral("the file \"%1\"").arg(printer->outputFileName())
                              : QStringLiteral("the printer \"%1\"").arg(printer->printerName());
    const std::string text = QStringLiteral("Cannot print on %1.").arg(where).toStdString();
    // Used only when no box was given.
    QtMessageBox fallback(parent, nullptr);
    (box ? box : &fallback)->Show(text, IMessageBox::Ok, CommandHelpContext(id));
}

void RunPrintSetup(QWidget* parent) {
    PrinterSetup* setup = GetPrinterSetup();
    std::unique_ptr<QPrinter> own;
    if (!setup) own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without a registered setup, the chosen paper and orientation last only as long as this
    // dialog.
    QPageSetupDialog dialog(setup ? &setup->Printer() : own.get(), parent);
    SetDialogHelpContext(&dialog, HelpContextOfDialog(kPrintSetupDialogId));
    dialog.exec();
}
