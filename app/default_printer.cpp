/*
 * Hands out the printer for command-line printing: whatever SetDefaultPrinter installed, else a
 * built-in one that prints on the system's default printer without a dialog.
 */
#include "app/default_printer.h"

#include "core/ui/printing.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

// Null until a printer is installed; setting it back to null brings back the system printer.
IDefaultPrinter* g_printer = nullptr;

class SystemDefaultPrinter : public IDefaultPrinter {
public:
    bool Available() override { return !QPrinterInfo::defaultPrinter().isNull(); }
    bool Print(IPrintable& pages) override {
        std::unique_ptr<QPrinter> own;
        QPrinter& printer = PrinterForOnePrint(own);
        printer.setPrinterName(QPrinterInfo::defaultPrinter().printerName());
        return PrintPages(printer, pages);
    }
};

} // namespace

IDefaultPrinter* GetDefaultPrinter() {
    return g_printer;
}

void SetDefaultPrinter(IDefaultPrinter* printer) {
    g_printer = printer;
}

IDefaultPrinter& DefaultPrinter() {
    static SystemDefaultPrinter system;
    return g_printer ? *g_printer : system;
}
