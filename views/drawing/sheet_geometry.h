#pragma once
// One mapping from worksheet units to device pixels, shared by the canvas,
// printing and the clipboard. Worksheet units are 0.1 mm at 100 % zoom with y
// growing upwards; the device has y growing downwards.

#include "platform/archive.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QSizeF>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <string>

// a * b / c in 64 bits, rounded half away from zero; 0 when c is 0.
std::int32_t MulDivRound(std::int32_t a, std::int32_t b, std::int32_t c);

// a + b held to the int32 range: coordinates from a damaged file may lie at
// its edges, and bounds widen them.
std::int32_t SatAdd(std::int64_t a, std::int64_t b);

// The rectangle with left <= right and top <= bottom (top is the smaller y).
RECT NormalizeRect(const RECT& r);
// The smallest rectangle holding both; an empty (all-zero-size) one counts as nothing.
RECT UnionRect(const RECT& a, const RECT& b);
bool IsRectEmpty(const RECT& r);
// Widens a normalised rectangle by `by` on both sides in each direction in
// which it is narrower than minSize.
RECT WidenRect(RECT r, std::int64_t minSize, std::int32_t by);
RECT OffsetRect(const RECT& r, std::int32_t dx, std::int32_t dy);
// Right and bottom edges excluded.
bool PtInRect(const RECT& r, const POINT& p);

class SheetMapping {
public:
    static constexpr int kUnitsPerInch = 254; // 0.1 mm units at 100 %
    static constexpr int kMinPixelsPerInch = 110;

    SheetMapping() = default;
    SheetMapping(int pixelsPerInch, int zoomPercent, QPoint scroll = {});

    int PixelsPerInch() const { return m_ppi; }
    int Zoom() const { return m_zoom; }
    QPoint Scroll() const { return m_scroll; }
    // The window extent of one inch of device: 254 x 100 / zoom, rounded.
    int Extent() const { return m_extent; }
    // Device pixels per worksheet unit.
    double Scale() const { return static_cast<double>(m_ppi) / m_extent; }

    QPoint ToDevice(const POINT& p) const;
    POINT ToSheet(const QPoint& p) const;
    // Normalised device rectangle covering the worksheet rectangle.
    QRect ToDevice(const RECT& r) const;
    // Device pixels as worksheet units (rounded, at least 1).
    int PixelsToUnits(int pixels) const;
    // The painter transform: worksheet units to device pixels.
    QTransform Transform() const;

private:
    int m_ppi = kMinPixelsPerInch;
    int m_zoom = 100;
    int m_extent = 254;
    QPoint m_scroll;
};

// A 0x00BBGGRR colour.
QColor ColourFromRgb(std::uint32_t colour);
std::uint32_t RgbFromColour(const QColor& colour);

// What a drawing object paints on: the painter (with the mapping's transform
// set) and the mapping itself, for texts and pixel-sized marks.
struct DrawDC {
    QPainter& painter;
    const SheetMapping& map;
    // The window background, used when an object is erased.
    std::uint32_t background = 0xFFFFFF;
};

// A pen of the system style (0 solid, 1 dashed, 2 dotted) and a width in
// worksheet units, never thinner than one device pixel.
QPen MakeSheetPen(const DrawDC& dc, int style, int width, std::uint32_t colour);

// Fonts are sized in worksheet units and unhinted, so a text measures the
// same at every zoom.
QFont MakeSheetFont(const std::string& face, int height, int weight);
// Width and height of a text in worksheet units (one line, as given).
QSizeF MeasureSheetText(const QFont& font, const std::string& text);

// The metrics of a sheet font in worksheet units, rounded: height (ascent
// and descent), ascent, average character width and the external leading
// (a line of text takes height + external leading).
struct SheetFontMetrics {
    int height = 0;
    int ascent = 0;
    int averageWidth = 0;
    int externalLeading = 0;
};
SheetFontMetrics MeasureSheetFont(const QFont& font);

// Draws one line with its top-left corner at the worksheet point: the anchor
// is mapped to the device and the glyphs scaled there, because the y-flipped
// transform would mirror them. Turned, the line reads from bottom to top: it
// starts at the point and runs upward, its glyphs to the right of the
// vertical line through the point (the top-left corner before the turn).
void DrawSheetText(const DrawDC& dc, const POINT& topLeft, const std::string& text, const QFont& font,
                   const QColor& colour, bool turned = false);
