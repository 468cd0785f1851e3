#include "views/workbook/worksheet_fuzz_entry.h"

#include "views/drawing/draw_group.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_doc_context.h"
#include "views/workbook/view_types.h"

#include <QImage>
#include <QPainter>

namespace {

// What the program does with a sheet it read: paints it and stores it again.
void UseSheet(CNQDoc& sheet) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const SheetMapping map(110, 25);
        painter.setTransform(map.Transform());
        DrawDC dc{painter, map};
        sheet.DrawObjects(dc, false);
    }
    Archive out;
    sheet.Serialize(out);
}

} // namespace

int FuzzWorksheetRecord(const std::uint8_t* data, std::size_t size) {
    RegisterViewTypes();
    const std::vector<BYTE> bytes(data, data + size);
    {
        CNQDoc sheet;
        Archive ar(bytes, "fuzz");
        try {
            sheet.Serialize(ar);
        } catch (const ArchiveException&) {
        }
        UseSheet(sheet);
    }
    {
        // A group record without its type code, as the group reader sees it.
        DrawGroupObject group;
        Archive ar(bytes, "fuzz");
        try {
            group.Serialize(ar);
        } catch (const ArchiveException&) {
        }
    }
    {
        // A plot record after its type code, laid out in what it read.
        PlotDocContext plot;
        Archive ar(bytes, "fuzz");
        try {
            plot.Serialize(ar);
        } catch (const ArchiveException&) {
        }
        plot.RecalcBounds();
    }
    return 0;
}
