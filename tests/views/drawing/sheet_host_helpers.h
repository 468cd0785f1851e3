#pragma once
// A widget that paints a worksheet with its selection at a given zoom, as the
// canvas will: the sheet without its selected objects, then the selection.

#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"

#include <QImage>
#include <QWidget>

#include <vector>

// A worksheet that counts how often it is marked modified.
class CountingSheet : public CNQDoc {
public:
    void SetModifiedFlag(bool modified = true) override {
        if (modified) ++modifiedCount;
        CNQDoc::SetModifiedFlag(modified);
    }
    int modifiedCount = 0;
};

class SheetHost : public QWidget, public NQDrawCanvas {
public:
    explicit SheetHost(int zoom = 100, QPoint scroll = {});

    void SetZoom(int zoom, QPoint scroll = {});

    const SheetMapping& Mapping() const override { return map; }
    CNQDoc* Sheet() override { return &sheet; }
    void RepaintArea(const RECT& area) override;
    void RepaintAll() override;
    QWidget* DialogParent() override { return this; }

    // The whole widget painted now.
    QImage Render();
    // Device pixel of a worksheet point.
    QRgb PixelAt(const QImage& image, const POINT& p) const;

    CountingSheet sheet;
    SheetMapping map;
    NQSelection selection;
    std::vector<RECT> repainted;
    int repaintAllCount = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
