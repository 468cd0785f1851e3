#pragma once
// Printing in tests: the run's printer turned into a PDF file in a temporary
// folder, the pages of the PDF it wrote, and a view's pages painted on sheets
// of paper in memory, to look at what landed where.

#include "core/ui/printing.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

// The page objects of a PDF file (0 when there is none).
inline int PdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return static_cast<int>(QString::fromLatin1(file.readAll()).count(page));
}

// The run's printer while this lives: PDF output, the whole paper printable.
class PdfPrinterSetup {
public:
    explicit PdfPrinterSetup(QPageSize::PageSizeId paper = QPageSize::Letter) {
        QPrinter& printer = m_setup.Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path());
        printer.setPageSize(QPageSize(paper));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    QPrinter& Printer() { return m_setup.Printer(); }
    QString Path() const { return m_folder.filePath(QStringLiteral("printed.pdf")); }
    QByteArray Bytes() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int PageCount() const { return PdfPageCount(Path()); }

private:
    QTemporaryDir m_folder;
    PrinterSetup m_setup;
    ScopedPrinterSetup m_scope{&m_setup};
};

// The pages of a view painted as a printer without margins of its own would
// print them, on white paper of the given size at dpi dots per inch. The
// paper stays, as the device the view laid its pages out for.
struct PaintedPages {
    PaintedPages(IPrintable& printable, double widthInches, double heightInches, int dpi)
        : paper(static_cast<int>(widthInches * dpi), static_cast<int>(heightInches * dpi),
                QImage::Format_RGB32) {
        paper.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        paper.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        paper.fill(Qt::white);
        const PrintGeometry geometry{&paper, dpi, dpi, PrintBody(paper.rect(), paper.rect(), dpi, dpi)};
        const int count = printable.PreparePages(geometry);
        for (int i = 0; i < count; ++i) {
            QImage page = paper.copy();
            QPainter painter(&page);
            printable.PaintPage(painter, i);
            painter.end();
            pages.push_back(page);
        }
    }
    QImage paper;
    std::vector<QImage> pages;
};

// The smallest rectangle holding every pixel that is not white.
inline QRect InkBounds(const QImage& page) {
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    return ink;
}
