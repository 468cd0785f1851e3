#pragma once
// Printing of the views. Every view that prints (the parameter list, the
// worksheets, the rich-text pages) hands its pages to the same commands:
// Print (the print dialog), print direct (no dialog) and Print Preview, all on
// the printer of the run, whose printer, paper and orientation Print Setup
// chooses. Pages are laid out in the device's own resolution.

#include "platform/service_scope.h"

#include <QRect>

#include <memory>

class IMessageBox;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

// The margin of printed text pages on all four sides, from the paper's edges:
// 720 twips, half an inch.
constexpr int kPrintMarginTwips = 720;

// Where a page is printed: the device whose resolution the view lays itself
// out in, and the body of the page in the painter's coordinates.
struct PrintGeometry {
    QPaintDevice* device = nullptr;
    int dpiX = 0;
    int dpiY = 0;
    QRect body;
};

// The paper less the margins, within what the device can print, in the
// coordinates of a painter whose origin is the printable area's corner.
// paper and printable are in device dots, both relative to the paper's corner.
QRect PrintBody(const QRect& paper, const QRect& printable, int dpiX, int dpiY);
// The geometry of a page of a printer or PDF writer.
PrintGeometry PageGeometry(QPagedPaintDevice& device);

// What a view prints.
class IPrintable {
public:
    virtual ~IPrintable() = default;
    // Lays the view out for pages of this geometry; the number of pages (at
    // least 1). Called before the pages are painted, again for every print.
    virtual int PreparePages(const PrintGeometry& geometry) = 0;
    // Paints one page (from 0) of the last preparation.
    virtual void PaintPage(QPainter& painter, int page) = 0;
    // The pages are painted: what the view kept for them goes (the device
    // it laid them out for may go next).
    virtual void EndPages() {}
};

// Prints every page, or the printer's page range when the print dialog named
// one, each on a sheet of its own. False when the device could not be opened
// for painting (a printer error, an output file that cannot be written).
bool PrintPages(QPagedPaintDevice& device, IPrintable& printable);

// The printer of the run: Print Setup and the print dialog change it, and
// every print and preview of any view starts from its choices. Owned by the
// main window for the whole run; without one each print uses a fresh printer.
class PrinterSetup {
public:
    PrinterSetup();
    ~PrinterSetup();
    PrinterSetup(const PrinterSetup&) = delete;
    PrinterSetup& operator=(const PrinterSetup&) = delete;

    // Made at the first print: finding the system's printers takes time.
    QPrinter& Printer();

private:
    std::unique_ptr<QPrinter> m_printer;
};

void SetPrinterSetup(PrinterSetup* setup);
PrinterSetup* GetPrinterSetup();
using ScopedPrinterSetup = ServiceScope<PrinterSetup, &GetPrinterSetup, &SetPrinterSetup>;

// The printer of the run, or without one a fresh printer that `own` keeps
// for the caller; set to print every page.
QPrinter& PrinterForOnePrint(std::unique_ptr<QPrinter>& own);

// ID_FILE_PRINT, ID_FILE_PRINT_DIRECT and ID_FILE_PRINT_PREVIEW.
bool IsPrintCommand(unsigned id);
// Runs one of the print commands for the view; a print that fails is told in
// a message box (the given one, else one of its own over parent).
void RunPrintCommand(unsigned id, QWidget* parent, IPrintable& printable, IMessageBox* box);
// The preview of the view's pages on the printer, laid out as they will print;
// it never prints unless its own Print button is pressed. A view that fails
// to paint its pages is reported in the message box (else one of Qt's).
std::unique_ptr<QPrintPreviewDialog> MakePrintPreview(QWidget* parent, QPrinter& printer,
                                                      IPrintable& printable, IMessageBox* box = nullptr);
// The framework's print-setup dialog template; F1 in Print Setup opens its topic.
inline constexpr int kPrintSetupDialogId = 28681;
// Print Setup: the printer's paper and orientation.
void RunPrintSetup(QWidget* parent);
