/*
 * Integer geometry for worksheet units, and the mapping between them and device pixels.
 * MulDivRound and SatAdd keep results within 32 bits, and the rect helpers build on them.
 * SheetMapping scales by zoom and pixel density, turns the upward sheet y axis downward, and
 * subtracts a scroll in device pixels. The colour, pen, font and text helpers use that mapping to
 * draw sheet objects with a QPainter.
 */
#include "views/drawing/sheet_geometry.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// Multiplies in 64 bits, rounds halves away from zero and clamps to int32; a zero divisor gives 0.
// For example, (7,1,2) gives 4 and (-7,1,2) gives -4, and a negative divisor flips both signs
// before dividing.
std::int32_t MulDivRound(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return 0;
    const std::int64_t num = static_cast<std::int64_t>(a) * b;
    std::int64_t den = c;
    std::int64_t n = num;
    if (den < 0) {
        den = -den;
        n = -n;
    }
    const std::int64_t q = n >= 0 ? (n + den / 2) / den : -((-n + den / 2) / den);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, INT32_MIN, INT32_MAX));
}

std::int32_t SatAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
}

RECT NormalizeRect(const RECT& r) {
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

// Zero width or height and inverted rects count as empty, so callers normalize first.
bool IsRectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Each dimension shorter than minSize grows by `by` on both sides. For example, width 0 with by=5
// becomes 10.
RECT WidenRect(RECT r, std::int64_t minSize, std::int32_t by) {
    if (static_cast<std::int64_t>(r.right) - r.left < minSize) {
        r.left = SatAdd(r.left, -by);
        r.right = SatAdd(r.right, by);
    }
    if (static_cast<std::int64_t>(r.bottom) - r.top < minSize) {
        r.top = SatAdd(r.top, -by);
        r.bottom = SatAdd(r.bottom, by);
    }
    return r;
}

// An empty operand is ignored; when both are empty, b is returned.
RECT UnionRect(const RECT& a, const RECT& b) {
    if (IsRectEmpty(a)) return b;
    if (IsRectEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT OffsetRect(const RECT& r, std::int32_t dx, std::int32_t dy) {
    return RECT{SatAdd(r.left, dx), SatAdd(r.top, dy), SatAdd(r.right, dx), SatAdd(r.bottom, dy)};
}

// Half-open: the right and bottom edges miss.
bool PtInRect(const RECT& r, const POINT& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The extent is the number of sheet units that map to one inch of pixels, shrinking as zoom grows.
// For example, zoom 200 halves kUnitsPerInch. Zoom, density and extent all have floors, so no
// division by zero can happen.
SheetMapping::SheetMapping(int pixelsPerInch, int zoomPercent, QPoint scroll)
    : m_ppi(std::max(pixelsPerInch, kMinPixelsPerInch)), m_zoom(std::max(zoomPercent, 1)), m_scroll(scroll) {
    m_extent = std::max(1, MulDivRound(kUnitsPerInch, 100, m_zoom));
}

// Scales first and then subtracts the scroll, so the scroll is in device pixels. y is negated
// because sheet y runs up and device y runs down.
QPoint SheetMapping::ToDevice(const POINT& p) const {
    return QPoint(MulDivRound(p.x, m_ppi, m_extent) - m_scroll.x(),
                  MulDivRound(-p.y, m_ppi, m_extent) - m_scroll.y());
}

// The inverse of ToDevice; rounding can make a round trip differ by a unit.
POINT SheetMapping::ToSheet(const QPoint& p) const {
    return POINT{MulDivRound(p.x() + m_scroll.x(), m_extent, m_ppi),
                 -MulDivRound(p.y() + m_scroll.y(), m_extent, m_ppi)};
}

// The y flip can swap which corner is on top, so the corners are sorted.
QRect SheetMapping::ToDevice(const RECT& r) const {
    const QPoint a = ToDevice(POINT{r.left, r.top});
    const QPoint b = ToDevice(POINT{r.right, r.bottom});
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// At least 1, so pixel margins and bands never vanish at low zoom.
int SheetMapping::PixelsToUnits(int pixels) const {
    return std::max(1, MulDivRound(pixels, m_extent, m_ppi));
}

QTransform SheetMapping::Transform() const {
    const double s = Scale();
    return QTransform(s, 0, 0, -s, -m_scroll.x(), -m_scroll.y());
}

// Packed as red in the low byte, green next and blue in the third byte.
QColor ColourFromRgb(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

std::uint32_t RgbFromColour(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) | (static_cast<std::uint32_t>(colour.green()) << 8) |
           (static_cast<std::uint32_t>(colour.blue()) << 16);
}

// Style 1 is dashed, 2 dotted and anything else solid. The width follows the zoom with a floor of
// one pixel.
QPen MakeSheetPen(const DrawDC& dc, int style, int width, std::uint32_t colour) {
    QPen pen(ColourFromRgb(colour));
    // Cosmetic: the width is in device pixels whatever the transform.
    pen.setCosmetic(true);
    pen.setWidthF(std::max(1.0, width * dc.map.Scale()));
    pen.setStyle(style == 1 ? Qt::DashLine : style == 2 ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QFont MakeSheetFont(const std::string& face, int height, int weight) {
    QFont font(QString::fromStdString(face));
    font.setPixelSize(std::max(1, height));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(false);
    return font;
}

QSizeF MeasureSheetText(const QFont& font, const std::string& text) {
    const QFontMetricsF fm(font);
    return QSizeF(fm.horizontalAdvance(QString::fromStdString(text)), fm.height());
}

// Rounds to whole pixels, with averageWidth at least 1 and leading never negative.
SheetFontMetrics MeasureSheetFont(const QFont& font) {
    const QFontMetricsF fm(font);
    SheetFontMetrics m;
    m.height = static_cast<int>(std::lround(fm.height()));
    m.ascent = static_cast<int>(std::lround(fm.ascent()));
    m.averageWidth = std::max(1, static_cast<int>(std::lround(fm.averageCharWidth())));
    m.externalLeading = std::max(0, static_cast<int>(std::lround(fm.leading())));
    return m;
}

// Maps the anchor through the sheet transform and then draws with an unflipped scale, so glyphs
// stay upright. The baseline sits at the ascent, so topLeft is the text's top.
void DrawSheetText(const DrawDC& dc, const POINT& topLeft, const std::string& text, const QFont& font,
                   const QColor& colour, bool turned) {
    QPainter& p = dc.painter;
    p.save();
    const QPointF anchor = dc.map.Transform().map(QPointF(topLeft.x, topLeft.y));
    const double s = dc.map.Scale();
    p.setTransform(QTransform(s, 0, 0, s, anchor.x(), anchor.y()));
    // A quarter turn against the clock on the device: the line runs up the
    // screen and the glyphs' tops face left.
    if (turned) p.rotate(-90);
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF fm(font);
    p.drawText(QPointF(0, fm.ascent()), QString::fromStdString(text));
    p.restore();
}
