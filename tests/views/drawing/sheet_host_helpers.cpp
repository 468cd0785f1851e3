/*
 * Implements the test canvas for the worksheet. The constructor binds the sheet and the selection
 * to this widget before SetZoom sizes it. RepaintArea and RepaintAll log each request in repainted
 * and repaintAllCount for tests to inspect. Render paints the widget into an image, and PixelAt
 * reads it back through the same mapping.
 */
#include "sheet_host_helpers.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

SheetHost::SheetHost(int zoom, QPoint scroll) {
    sheet.SetView(this);
    selection.Init(this);
    SetZoom(zoom, scroll);
}

void SheetHost::SetZoom(int zoom, QPoint scroll) {
    map = SheetMapping(std::max(logicalDpiX(), SheetMapping::kMinPixelsPerInch), zoom, scroll);
    // The sheet spans y from -height up to 0, so the bottom-right corner of its device rectangle
    // sets the widget size.
    const QRect r = map.ToDevice(RECT{0, -sheet.height, sheet.width, 0});
    resize(r.right() + 1, r.bottom() + 1);
    update();
}

void SheetHost::RepaintArea(const RECT& area) {
    repainted.push_back(area);
    update(map.ToDevice(area).adjusted(-2, -2, 2, 2));
}

void SheetHost::RepaintAll() {
    ++repaintAllCount;
    update();
}

QImage SheetHost::Render() {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    render(&image);
    return image;
}

QRgb SheetHost::PixelAt(const QImage& image, const POINT& p) const {
    const QPoint d = map.ToDevice(p);
    return image.pixel(d);
}

void SheetHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setTransform(map.Transform());
    DrawDC dc{p, map};
    sheet.DrawObjects(dc, selection.mode != 0 || selection.placing);
    selection.Paint(dc);
}
