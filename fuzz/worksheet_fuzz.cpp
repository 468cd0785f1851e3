// A worksheet record and a group record (the drawing objects of a worksheet
// or a report page) through the views' own fuzz entry; then the worksheet is
// read as a document opens it, and what was read before any damage is painted
// as its view paints it, hit-tested, copied as an edit does and stored again.

#include "views/drawing/font_manager.h"
#include "views/drawing/sheet_geometry.h"
#include "views/drawing/worksheet.h"
#include "views/drawing/worksheet_fuzz_entry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text objects measure and draw with fonts, which need the application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    static NQFontManager fonts;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorksheetRecord(data, size);

    CNQDoc sheet;
    try {
        Archive in(size ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>(), "fuzz");
        sheet.Serialize(in);
    } catch (const ArchiveException&) {
        // The objects read before the damage stay on the sheet.
    }
    QImage image(300, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        const SheetMapping map(110, 25);
        QPainter painter(&image);
        painter.setTransform(map.Transform());
        DrawDC dc{painter, map};
        sheet.DrawObjects(dc, false);
    }
    for (DrawObject* o = sheet.objects.head; o; o = o->m_pNext) {
        const RECT bounds = o->GetBounds();
        o->HitTest(POINT{bounds.left, bounds.top}, 5);
        std::unique_ptr<DrawObject> copy(o->Clone(1));
    }
    sheet.FindObjectAt(POINT{100, 100}, 5);
    Archive out;
    sheet.Serialize(out);
    return 0;
}
