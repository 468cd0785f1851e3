/*
 * Builds the design's PDF report. ExportDesignReport gathers the printable views from the
 * workbook's tab strip and draws each one onto A4 pages framed by header and footer bands. It then
 * hands the finished bytes to WriteOutputFile. DesignOutputStem supplies the stem a file chooser
 * offers.
 */
#include "app/report_export.h"

#include "app/command_line.h"
#include "core/ui/printing.h"
#include "platform/output_file.h"
#include "views/drawing/worksheet.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <vector>

namespace {

// The report page, named by its tab.
constexpr const char* kReportTab = "Report";

} // namespace

QString DesignOutputStem(const QString& designPath, const QString& title) {
    // A design never saved has no path, so its title is the stem; otherwise /d/filt.v2.qel gives
    // /d/filt.v2, since completeBaseName drops only the last suffix.
    if (designPath.isEmpty()) return title;
    const QFileInfo design(designPath);
    return design.dir().filePath(design.completeBaseName());
}

bool ExportDesignReport(CNQWorkbookView& workbook, const QString& designName, const QString& path,
                        const QDateTime& when, std::string& error, int* pages) {
    // What the file holds, in order: the Report, then the worksheets.
    std::vector<IPrintable*> parts;
    ScrollTab* strip = workbook.Strip();
    // The first pass takes the tab named Report if its view is a rich-edit view, and the second
    // takes every worksheet view in tab order, so the Report comes first wherever its tab sits.
    for (int i = 0; i < strip->TabCount(); ++i)
        if (strip->Tab(i)->name == QLatin1String(kReportTab))
            if (auto* page = dynamic_cast<NQRichEditView*>(strip->Tab(i)->view)) parts.push_back(page);
    for (int i = 0; i < strip->TabCount(); ++i)
        if (auto* sheet = dynamic_cast<CNQView*>(strip->Tab(i)->view)) parts.push_back(sheet);

    // Made in memory and written whole: a report killed or refused on its
    // way leaves the one it replaces as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(designName);
    pdf.setCreator(QString::fromLatin1(kProgramTitleAndVersion));
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&pdf)) {
        error = "Cannot write the file " + path.toStdString() + ": the PDF could not be started";
        return false;
    }
    const PrintGeometry page = PageGeometry(pdf);
    // A line of 8-point text above and below the body names the design,
    // the date and the page.
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8);
    // With dpiY at 300 the band is 300*2/10 = 60 device pixels, a fifth of an inch, taken off both
    // the top and the bottom of the body.
    const int band = page.dpiY * 2 / 10;
    PrintGeometry body = page;
    body.body.adjust(0, band, 0, -band);
    // The C locale keeps the date's digits and format the same whatever the user's locale.
    const QString date = QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm"));
    int number = 0;
    // Each call after the first opens a new PDF page. It then draws the name at the left and the
    // date at the right of the top band, and the 1-based page number in the bottom band, restoring
    // the painter's state afterwards.
    auto frame = [&] {
        if (number > 0) pdf.newPage();
        ++number;
        painter.save();
        painter.setFont(small);
        painter.setPen(Qt::black);
        const QRect top(page.body.left(), page.body.top(), page.body.width(), band);
        painter.drawText(top, Qt::AlignLeft | Qt::AlignTop, designName);
        painter.drawText(top, Qt::AlignRight | Qt::AlignTop, date);
        const QRect bottom(page.body.left(), page.body.bottom() - band, page.body.width(), band);
        painter.drawText(bottom, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Page %1").arg(number));
        painter.restore();
    };

    for (IPrintable* part : parts) {
        auto* sheetView = dynamic_cast<CNQView*>(part);
        // A part that reports no pages still gets one, and a worksheet gets exactly one page with
        // its sheet fitted into the body.
        const int count = std::max(1, part->PreparePages(body));
        for (int p = 0; p < (sheetView ? 1 : count); ++p) {
            frame();
            painter.save();
            if (sheetView && sheetView->Sheet())
                sheetView->PaintFitted(painter, page.dpiX, body.body);
            else
                part->PaintPage(painter, p);
            painter.restore();
        }
        part->EndPages();
    }
    // With no parts at all, one framed page is still drawn.
    if (number == 0) frame();
    std::string why = "the PDF could not be finished";
    // Only painter.end completes the PDF in the buffer; if it fails, the default reason is
    // reported.
    if (!painter.end() ||
        !WriteOutputFile(path.toStdString(),
                         std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &why)) {
        error = "Cannot write the file " + path.toStdString() + ": " + why;
        return false;
    }
    if (pages) *pages = number;
    return true;
}
