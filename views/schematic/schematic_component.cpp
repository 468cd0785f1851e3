/*
 * Draws and edits schematic components, each a symbol graphic chosen by kind plus two text labels,
 * a reference designator and a value. Each NQCptGraphic subclass turns a position and an
 * orientation into lines and arcs, and into bounds that Rebuild recomputes whenever either
 * changes. Coordinates pass through SatAdd and Trunc, so extreme stored values clamp to the int32
 * range. ComponentText measures its box lazily, and only while a GUI exists, then marks its
 * owner's bounds stale. SchematicComponent builds the symbol, places the labels from the symbol's
 * anchors, reads and writes versioned records, and maps handles 1–3 to the symbol, both labels,
 * and the value alone.
 */
#include "views/schematic/schematic_component.h"

#include "views/drawing/font_manager.h"
#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"
#include "views/schematic/schematic_dialog_seams.h"

#include <QGuiApplication>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// v truncated towards zero, as an int32 offset. A stored scale can make it
// any size: it is held to +-INT32_MAX (so that it may be negated), and NaN
// counts as 0.
std::int32_t Trunc(double v) {
    // NaN is caught first because it fails every clamp comparison. Example: Trunc(-3.7) is -3,
    // Trunc(1e12) is 2147483647 and Trunc(-1e12) is -2147483647, never INT32_MIN.
    if (std::isnan(v)) return 0;
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), -kLimit, kLimit));
}

QPen SolidPen(const DrawDC& dc, std::uint32_t colour, bool erase) {
    // When erasing, the stroke takes the sheet background, so drawing the same shape again removes
    // it.
    return MakeSheetPen(dc, 0, 1, erase ? dc.background : colour);
}

void Line(DrawDC& dc, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    dc.painter.drawLine(QPointF(x0, y0), QPointF(x1, y1));
}

void Arc(DrawDC& dc, const RECT& box, const POINT& start, const POINT& end) {
    // ArcPoints returns at least five points (steps is at least 4), so front() always exists.
    const std::vector<QPointF> pts = ArcPoints(box, start, end);
    QPainterPath path;
    path.moveTo(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    dc.painter.setBrush(Qt::NoBrush);
    dc.painter.drawPath(path);
}

// Fonts may only be measured while a GUI exists: the library builder reads
// and writes records without one.
bool CanMeasure() {
    // qobject_cast gives null when the application is only a QCoreApplication or there is none.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// The dotted 1-unit frame of a selected symbol, label or drawing.
void DrawDottedFrame(DrawDC& dc, const RECT& r) {
    dc.painter.setPen(MakeSheetPen(dc, 2, 1, kSchematicOutlineColour));
    dc.painter.setBrush(Qt::NoBrush);
    // The rectangle is normalized so the frame is traced whichever corners were passed. The fifth
    // point repeats the first to close it.
    const RECT n = NormalizeRect(r);
    const QPointF c[] = {{double(n.left), double(n.top)},
                         {double(n.right), double(n.top)},
                         {double(n.right), double(n.bottom)},
                         {double(n.left), double(n.bottom)},
                         {double(n.left), double(n.top)}};
    dc.painter.drawPolyline(c, 5);
}

std::vector<QPointF> ArcPoints(const RECT& box, const POINT& start, const POINT& end) {
    // In double: two box edges near the int32 range (a damaged record's)
    // would overflow their sum or difference.
    const double left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
    // The parametric angle of the point where a ray from the centre meets the ellipse.
    auto param = [&](const POINT& p) {
        const double dx = p.x - cx, dy = p.y - cy;
        // Each offset is divided by the radius on its axis, so the angle is taken on a unit
        // circle. A zero radius contributes 0 instead of dividing by zero.
        return std::atan2(ry > 0 ? dy / ry : 0.0, rx > 0 ? dx / rx : 0.0);
    };
    const double a0 = param(start);
    double sweep = param(end) - a0;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    // The sweep is brought into (0, 2π], so the arc always runs with increasing angle from start
    // to end. Equal start and end points give a full ellipse.
    while (sweep <= 0)
        sweep += kTwoPi;
    while (sweep > kTwoPi)
        sweep -= kTwoPi;
    // The arc gets 48 segments per full turn, and never fewer than 4. Example: a sweep of π/2
    // gives 12 steps and 13 points; a sweep of 0.1 gives ceil(0.76) = 1, raised to 4.
    const int steps = std::max(4, static_cast<int>(std::ceil(sweep / kTwoPi * 48)));
    std::vector<QPointF> pts;
    pts.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = a0 + sweep * i / steps;
        pts.emplace_back(cx + rx * std::cos(t), cy + ry * std::sin(t));
    }
    return pts;
}

// --- NQCptGraphic -----------------------------------------------------------

void NQCptGraphic::SetPosition(const POINT& p) {
    // Each setter of position or orientation rebuilds the bounds so they never lag the geometry.
    position = p;
    Rebuild();
}

void NQCptGraphic::SetOrientation(int o) {
    orientation = o;
    Rebuild();
}

void NQCptGraphic::Offset(const POINT& d) {
    // The bounds are shifted by the same delta instead of rebuilt. The position saturates at the
    // int32 range.
    position = POINT{SatAdd(position.x, d.x), SatAdd(position.y, d.y)};
    bounds = OffsetRect(bounds, d.x, d.y);
}

void NQCptGraphic::DrawSelected(DrawDC& dc, std::uint32_t colour, double scale) {
    DrawDottedFrame(dc, bounds);
    Draw(dc, colour, scale, false);
}

bool NQCptGraphic::CopyFrom(const NQCptGraphic& other) {
    // Rebuild runs only on a real difference. ApplyEdit uses the returned flag to tell whether the
    // edit changed anything.
    const bool changed = !(position == other.position) || orientation != other.orientation;
    position = other.position;
    orientation = other.orientation;
    if (changed) Rebuild();
    return changed;
}

namespace {

// Orientation 1 of the two-position symbols: (x+a, y+b) becomes (x-b, y+a).
struct Turn {
    POINT at;
    bool vertical;
    QPointF operator()(std::int64_t a, std::int64_t b) const {
        // Example: at (0,0) and turned, t(25, 10) is (-10, 25), so the symbol's length runs along
        // +y and its width along -x.
        if (vertical) return QPointF(double(at.x) - double(b), double(at.y) + double(a));
        return QPointF(double(at.x) + double(a), double(at.y) + double(b));
    }
};

RECT TwoPositionBounds(const POINT& p, int orientation, int halfWidth) {
    // Example, position (0,0) and half width 10: orientation 1 spans x -10..10 and y 0..100; any
    // other orientation spans x 0..100 and y -10..10.
    if (orientation == 1)
        return NormalizeRect(
            RECT{SatAdd(p.x, -halfWidth), SatAdd(p.y, 0), SatAdd(p.x, halfWidth), SatAdd(p.y, 100)});
    return NormalizeRect(RECT{p.x, SatAdd(p.y, -halfWidth), SatAdd(p.x, 100), SatAdd(p.y, halfWidth)});
}

} // namespace

// --- resistor, capacitor, inductor -------------------------------------------

void NQResistorGraphic::Rebuild() {
    bounds = TwoPositionBounds(position, orientation, 10);
}
POINT NQResistorGraphic::GetRefDesAnchor(int h) const {
    // The value anchor sits one text height h further along -y than the reference designator, so
    // the labels stack. Example with h = 12 at (0,0): refDes at (25, -32), value at (25, -44).
    return POINT{SatAdd(position.x, 25), SatAdd(position.y, -h - 20)};
}
POINT NQResistorGraphic::GetValueAnchor(int h) const {
    return POINT{SatAdd(position.x, 25), SatAdd(position.y, -2 * h - 20)};
}
void NQResistorGraphic::Rotate() {
    // Only two positions exist, and any orientation other than 0 becomes 0.
    orientation = orientation == 0 ? 1 : 0;
    Rebuild();
}
void NQResistorGraphic::Draw(DrawDC& dc, std::uint32_t colour, double, bool erase) {
    dc.painter.setPen(SolidPen(dc, colour, erase));
    const Turn t{position, orientation == 1};
    // The leads run 0–25 and 75–100 along the length. The body is a closed rectangle between them,
    // 10 units to each side of the axis, which matches the half width of the bounds.
    dc.painter.drawLine(t(0, 0), t(25, 0));
    dc.painter.drawLine(t(75, 0), t(100, 0));
    const QPointF body[] = {t(25, 10), t(75, 10), t(75, -10), t(25, -10), t(25, 10)};
    dc.painter.drawPolyline(body, 5);
}

void NQCapacitorGraphic::Rebuild() {
    // A half width of 17 matches the plates drawn below.
    bounds = TwoPositionBounds(position, orientation, 17);
}
POINT NQCapacitorGraphic::GetRefDesAnchor(int h) const {
    return POINT{SatAdd(position.x, 45), SatAdd(position.y, -h - 34)};
}
POINT NQCapacitorGraphic::GetValueAnchor(int h) const {
    return POINT{SatAdd(position.x, 45), SatAdd(position.y, -2 * h - 34)};
}
void NQCapacitorGraphic::Rotate() {
    orientation = orientation == 0 ? 1 : 0;
    Rebuild();
}
void NQCapacitorGraphic::Draw(DrawDC& dc, std::uint32_t colour, double, bool erase) {
    dc.painter.setPen(SolidPen(dc, colour, erase));
    const Turn t{position, orientation == 1};
    // The leads stop at 45 and 55, and the two plates stand 10 units apart, each spanning ±17
    // across the axis.
    dc.painter.drawLine(t(0, 0), t(45, 0));
    dc.painter.drawLine(t(55, 0), t(100, 0));
    dc.painter.drawLine(t(45, 17), t(45, -17));
    dc.painter.drawLine(t(55, 17), t(55, -17));
}

void NQInductorGraphic::Rebuild() {
    bounds = TwoPositionBounds(position, orientation, 10);
}
POINT NQInductorGraphic::GetRefDesAnchor(int h) const {
    return POINT{SatAdd(position.x, 26), SatAdd(position.y, -h - 20)};
}
POINT NQInductorGraphic::GetValueAnchor(int h) const {
    return POINT{SatAdd(position.x, 26), SatAdd(position.y, -2 * h - 20)};
}
void NQInductorGraphic::Rotate() {
    orientation = orientation == 0 ? 1 : 0;
    Rebuild();
}
void NQInductorGraphic::Draw(DrawDC& dc, std::uint32_t colour, double, bool erase) {
    dc.painter.setPen(SolidPen(dc, colour, erase));
    // The loops meet where a 10-unit circle crosses 7 units off the axis:
    // 7 = trunc(sqrt(51) + 0.5).
    const std::int32_t k = static_cast<std::int32_t>(std::sqrt(51.0) + 0.5);
    const std::int32_t x = position.x, y = position.y;
    // A point at an offset from the position, held to the int32 range.
    auto P = [x, y](std::int64_t dx, std::int64_t dy) { return POINT{SatAdd(x, dx), SatAdd(y, dy)}; };
    // Turned: the leads run 0–26 and 74–100 along +y, and three arcs in overlapping 20-unit boxes
    // join at points k units off the axis.
    if (orientation == 1) {
        Line(dc, x, y, x, SatAdd(y, 26));
        Line(dc, x, SatAdd(y, 74), x, SatAdd(y, 100));
        Arc(dc, RECT{SatAdd(x, -10), SatAdd(y, 46), SatAdd(x, 10), SatAdd(y, 26)}, P(k, 43), P(0, 26));
        Arc(dc, RECT{SatAdd(x, -10), SatAdd(y, 60), SatAdd(x, 10), SatAdd(y, 40)}, P(k, 57), P(k, 43));
        Arc(dc, RECT{SatAdd(x, -10), SatAdd(y, 74), SatAdd(x, 10), SatAdd(y, 54)}, P(0, 74), P(k, 57));
        return;
    }
    // Unturned: the same three loops lie along +x, with their joins k units to the -y side of the
    // axis.
    Line(dc, x, y, SatAdd(x, 26), y);
    Line(dc, SatAdd(x, 74), y, SatAdd(x, 100), y);
    Arc(dc, RECT{SatAdd(x, 25), SatAdd(y, 10), SatAdd(x, 46), SatAdd(y, -10)}, P(43, -k), P(26, 0));
    Arc(dc, RECT{SatAdd(x, 40), SatAdd(y, 10), SatAdd(x, 60), SatAdd(y, -10)}, P(57, -k), P(43, -k));
    Arc(dc, RECT{SatAdd(x, 54), SatAdd(y, 10), SatAdd(x, 74), SatAdd(y, -10)}, P(74, 0), P(60, -k));
}

// --- ground --------------------------------------------------------------

namespace {
// Unit step along the stem of a ground (0: -y, 1: +x, 2: +y, 3: -x) and of a pin (0: +x, 1: +y, 2: -x, 3:
// -y).
POINT GroundDirection(int o) {
    static const POINT k[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    // The double modulo maps any int, negative ones included, to 0–3. Example: -1 gives 3 and 5
    // gives 1.
    return k[((o % 4) + 4) % 4];
}
POINT PinDirection(int o) {
    static const POINT k[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    return k[((o % 4) + 4) % 4];
}
QPointF Along(const POINT& p, const POINT& d, double along, double across) {
    // across runs at right angles to d.
    return QPointF(p.x + d.x * along - d.y * across, p.y + d.y * along + d.x * across);
}
RECT BoxAlong(const POINT& p, const POINT& d, std::int64_t length, std::int64_t halfWidth) {
    // This is done in int64 so that p plus length cannot overflow before SatAdd clamps it.
    const std::int64_t x1 = p.x + d.x * length, y1 = p.y + d.y * length;
    // Width is added only across the direction. Example: p (0,0), d (0,-1), length 40 and half
    // width 17 give {-17, -40, 17, 0}.
    const std::int64_t wx = d.y != 0 ? halfWidth : 0, wy = d.x != 0 ? halfWidth : 0;
    return NormalizeRect(
        RECT{SatAdd(std::min<std::int64_t>(p.x, x1), -wx), SatAdd(std::min<std::int64_t>(p.y, y1), -wy),
             SatAdd(std::max<std::int64_t>(p.x, x1), wx), SatAdd(std::max<std::int64_t>(p.y, y1), wy)});
}
} // namespace

void NQGndGraphic::Rebuild() {
    // A bar-only ground ends at the bar, at 20; the full symbol reaches the triangle's tip, at 40.
    bounds = BoxAlong(position, GroundDirection(orientation), barOnly ? 20 : 40, 17);
}
void NQGndGraphic::Rotate() {
    // The four orientations cycle 0→1→2→3→0.
    orientation = (orientation + 1) % 4;
    Rebuild();
}
void NQGndGraphic::Draw(DrawDC& dc, std::uint32_t colour, double, bool erase) {
    dc.painter.setPen(SolidPen(dc, colour, erase));
    const POINT d = GroundDirection(orientation);
    dc.painter.drawLine(Along(position, d, 0, 0), Along(position, d, 20, 0));
    dc.painter.drawLine(Along(position, d, 20, -17), Along(position, d, 20, 17));
    if (!barOnly) {
        const QPointF tri[] = {Along(position, d, 20, -17), Along(position, d, 40, 0),
                               Along(position, d, 20, 17)};
        dc.painter.drawPolyline(tri, 3);
    }
}

// --- chip pin -----------------------------------------------------------

void NQSchPinGraphic::Rebuild() {
    // The pin line is 50 units long, and its bounds, which HitTest uses, reach 5 units to each
    // side.
    bounds = BoxAlong(position, PinDirection(orientation), 50, 5);
}
void NQSchPinGraphic::Rotate() {
    orientation = (orientation + 1) % 4;
    Rebuild();
}
void NQSchPinGraphic::Draw(DrawDC& dc, std::uint32_t colour, double, bool erase) {
    dc.painter.setPen(SolidPen(dc, colour, erase));
    dc.painter.drawLine(Along(position, PinDirection(orientation), 0, 0),
                        Along(position, PinDirection(orientation), 50, 0));
}

// --- VCO ------------------------------------------------------------------

void NQVCOGraphic::Rebuild() {
    const double s = scale;
    // The bounds follow the stored scale, and without an input lead they start at the circle's
    // edge. Example: s = 1 at (0,0) gives {0, -70, 200, 70}, or {30, -70, 200, 70} with noInput.
    bounds = NormalizeRect(RECT{SatAdd(position.x, noInput ? Trunc(30 * s) : 0),
                                SatAdd(position.y, -Trunc(70 * s)), SatAdd(position.x, Trunc(200 * s)),
                                SatAdd(position.y, Trunc(70 * s))});
}
POINT NQVCOGraphic::GetRefDesAnchor(int h) const {
    // The label anchors use fixed offsets that do not follow scale.
    return POINT{SatAdd(position.x, 30), SatAdd(position.y, -2 * h - 70)};
}
POINT NQVCOGraphic::GetValueAnchor(int h) const {
    return POINT{SatAdd(position.x, 30), SatAdd(position.y, -3 * h - 70)};
}
void NQVCOGraphic::Draw(DrawDC& dc, std::uint32_t colour, double s, bool erase) {
    // The scale passed in replaces the stored one and rebuilds the bounds, so the bounds match the
    // size last drawn.
    if (s != scale) {
        scale = s;
        Rebuild();
    }
    dc.painter.setPen(SolidPen(dc, colour, erase));
    dc.painter.setBrush(Qt::NoBrush);
    const std::int32_t x = position.x, y = position.y;
    const std::int32_t r30 = Trunc(30 * s), r70 = Trunc(70 * s), r170 = Trunc(170 * s), r15 = Trunc(15 * s);
    // The circle spans 30·s to 170·s across, which gives a radius of 70·s.
    const RECT circle = NormalizeRect(RECT{SatAdd(x, r30), SatAdd(y, r70), SatAdd(x, r170), SatAdd(y, -r70)});
    dc.painter.drawEllipse(QRectF(circle.left, circle.top, double(circle.right) - circle.left,
                                  double(circle.bottom) - circle.top));
    // e is the circle's centre on x. Two half-ellipses, each 30·s wide and 30·s tall, run from
    // their outer points to e to draw the wave inside the circle.
    const std::int32_t e = SatAdd(x, Trunc(100 * s));
    Arc(dc, RECT{SatAdd(e, -r30), SatAdd(y, r15), e, SatAdd(y, -r15)}, POINT{SatAdd(e, -r30), y},
        POINT{e, y});
    Arc(dc, RECT{e, SatAdd(y, r15), SatAdd(e, r30), SatAdd(y, -r15)}, POINT{SatAdd(e, r30), y}, POINT{e, y});
    if (!noInput) Line(dc, x, y, SatAdd(x, r30), y);
    Line(dc, SatAdd(x, r170), y, SatAdd(x, Trunc(200 * s)), y);
}

// --- ComponentText ------------------------------------------------------------

void ComponentText::SetText(const char* t) {
    // A null pointer becomes empty text.
    text = t ? t : "";
    boxValid = 0; // the old box stays for the repaint of where the text was
}

QFont ComponentText::Font() const {
    // The default font is used when AssignFonts found no entry.
    return font ? font->font : NQFontManager::DefaultFont();
}

void ComponentText::Measure() {
    const QSizeF size = MeasureSheetText(Font(), text);
    const std::int32_t w = static_cast<std::int32_t>(std::lround(size.width()));
    const std::int32_t h = static_cast<std::int32_t>(std::lround(size.height()));
    std::int64_t left = anchor.x, bottom = anchor.y;
    // Centring needs every bit of kLabelAlignCenter; otherwise a right bit shifts by the full
    // width. Without the bottom flag the box spans anchor.y - h to anchor.y, and with it anchor.y
    // to anchor.y + h. Example: anchor (100,50), w 40, h 10, centred and without the bottom flag
    // gives x 80..120 and y 40..50.
    if ((alignment & kLabelAlignCenter) == kLabelAlignCenter)
        left -= w / 2;
    else if (alignment & kLabelAlignRight)
        left -= w;
    if (!(alignment & kLabelAlignBottom)) bottom -= h;
    box = NormalizeRect(RECT{SatAdd(left, 0), SatAdd(bottom, 0), SatAdd(left, w), SatAdd(bottom, h)});
    boxValid = 1;
}

void ComponentText::Redraw() {
    // Without a view there is nothing to repaint, and the box is not remeasured.
    if (!visible || !owner || !owner->view) return;
    // The old box is repainted first to clear the text where it was, and the new box after
    // measuring. The owner's bounds are marked stale because the box may have grown.
    if (!IsRectEmpty(box)) owner->view->RepaintArea(box);
    Measure();
    owner->view->RepaintArea(box);
    owner->boundsValid = 0;
}

void ComponentText::Draw(std::uint32_t c, DrawDC& dc, bool erase) {
    if (!visible) return;
    colour = c;
    if (!boxValid) Measure();
    // The box's upper edge (the larger y) is where the glyphs start.
    DrawSheetText(dc, POINT{box.left, box.bottom}, text, Font(), ColourFromRgb(erase ? dc.background : c));
}

void ComponentText::DrawOutline(DrawDC& dc) {
    if (!visible) return;
    // Without a GUI, measuring is skipped and the frame shows whatever box is stored.
    if (!boxValid && CanMeasure()) Measure();
    DrawDottedFrame(dc, box);
    POINT from = anchor;
    // The tether line starts at the symbol's position. A component with no symbol starts it at the
    // refDes anchor, which makes the refDes tether zero-length.
    if (owner) from = owner->symbol ? owner->symbol->position : owner->refDes.anchor;
    dc.painter.drawLine(QPointF(from.x, from.y), QPointF(anchor.x, anchor.y));
}

void ComponentText::Move(const POINT& d) {
    anchor = POINT{SatAdd(anchor.x, d.x), SatAdd(anchor.y, d.y)};
    // An unmeasured box is left alone; the next Measure computes it from the new anchor.
    if (boxValid) box = OffsetRect(box, d.x, d.y);
}

bool ComponentText::CopyFrom(const ComponentText& other) {
    bool changed = false;
    if (!(anchor == other.anchor)) {
        Move(POINT{other.anchor.x - anchor.x, other.anchor.y - anchor.y});
        // The assignment makes the anchor exact even where SatAdd clamped the delta in Move.
        anchor = other.anchor;
        boxValid = 0;
        changed = true;
    }
    // Font and colour are neither compared nor copied, so the result reports only changes of
    // anchor, text, alignment or visibility.
    if (text != other.text || alignment != other.alignment) {
        text = other.text;
        alignment = other.alignment;
        boxValid = 0;
        changed = true;
    }
    if (visible != other.visible) {
        visible = other.visible;
        changed = true;
    }
    return changed;
}

void ComponentText::CopyState(const ComponentText& o) {
    // Every field except owner is copied, including a measured box, so a clone needs no
    // remeasuring. The caller sets owner.
    text = o.text;
    anchor = o.anchor;
    font = o.font;
    alignment = o.alignment;
    colour = o.colour;
    box = o.box;
    boxValid = o.boxValid;
    visible = o.visible;
}

void ComponentText::SetAnchor(const POINT& p, int code) {
    anchor = p;
    boxValid = 0;
    std::int32_t a = kLabelAlignLeft;
    // The code's bits work as follows: 1 centres, 2 right-aligns (ignored when 1 is set), and 8
    // anchors the bottom edge. Bit 4, without 8 and with a font, adds half the font height to
    // anchor.y. Example: code 6 is right-aligned with the anchor shifted; code 9 is centred on the
    // bottom edge.
    if (code & 1)
        a = kLabelAlignCenter;
    else if (code & 2)
        a = kLabelAlignRight;
    if (code & 8)
        a |= kLabelAlignBottom;
    else if ((code & 4) && font)
        anchor.y = SatAdd(anchor.y, font->info.height / 2);
    alignment = a;
}

void ComponentText::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << text << anchor << visible << alignment;
        return;
    }
    // The font is not stored. The box is cleared so that it is measured afresh from the loaded
    // anchor and text.
    ar >> text >> anchor >> visible >> alignment;
    boxValid = 0;
    box = RECT{};
}

// --- SchematicComponent ------------------------------------------------------

SchematicComponent::SchematicComponent() {
    // The labels keep a back-pointer that Redraw and DrawOutline use to reach the component.
    refDes.owner = this;
    value.owner = this;
}

SchematicComponent::SchematicComponent(std::int32_t k) : kind(k) {
    refDes.owner = this;
    value.owner = this;
    CreateSymbol();
    RecalcBounds();
    AssignFonts();
    // Chip pins take their label positions from orientation, because CreateSymbol leaves their
    // labels alone.
    if (kind == kSchChipPin) PlacePinLabels();
}

SchematicComponent::SchematicComponent(const SchematicComponent& o)
    : DrawObject(o), kind(o.kind), flags(o.flags), colour(o.colour), scale(o.scale), linkLabel(o.linkLabel),
      symbol(o.symbol ? o.symbol->Clone() : nullptr), view(o.view) {
    // owner is set again after copying so the labels point at this copy and not at o.
    refDes.CopyState(o.refDes);
    value.CopyState(o.value);
    refDes.owner = this;
    value.owner = this;
    // Bounds are recomputed only if the source's were valid; otherwise they stay stale until Draw.
    if (o.boundsValid)
        RecalcBounds();
    else
        boundsValid = 0;
}

void SchematicComponent::CreateSymbol() {
    NQCptGraphic* s = nullptr;
    switch (kind) {
    case kSchResistor:
        s = new NQResistorGraphic;
        break;
    case kSchCapacitor:
        s = new NQCapacitorGraphic;
        break;
    case kSchGround:
    case kSchGroundBar: {
        auto* g = new NQGndGraphic;
        // The flag is set after construction, so Rebuild runs again to give bounds that reflect
        // it.
        g->barOnly = kind == kSchGroundBar ? 1 : 0;
        g->Rebuild();
        s = g;
        break;
    }
    case kSchVCO:
    case kSchVCONoInput: {
        auto* v = new NQVCOGraphic;
        v->noInput = kind == kSchVCONoInput ? 1 : 0;
        v->Rebuild();
        s = v;
        break;
    }
    case kSchChipPin:
        s = new NQSchPinGraphic;
        break;
    case kSchInductor:
        s = new NQInductorGraphic;
        break;
    default: // 0 and 4, and kinds from a later program: labels only
        break;
    }
    symbol.reset(s);
    // Kinds without a symbol keep their labels where they are, and chip pins get theirs from
    // PlacePinLabels.
    if (!symbol || kind == kSchChipPin) return;
    // Moves the label, and its box if measured, so that its anchor lands on to.
    auto moveTo = [](ComponentText& label, const POINT& to) {
        label.Move(POINT{to.x - label.anchor.x, to.y - label.anchor.y});
        label.anchor = to;
    };
    moveTo(refDes, symbol->GetRefDesAnchor(kLabelAnchorTextHeight));
    moveTo(value, symbol->GetValueAnchor(kLabelAnchorTextHeight));
}

void SchematicComponent::AssignFonts() {
    const NQFontManager* fonts = NQFontManager::Instance();
    const bool pin = kind == kSchChipPin;
    // Pins use different font entries from other kinds. With no font manager, the fonts stay null
    // and the default font is drawn.
    refDes.font = fonts ? fonts->Find(pin ? 7 : 5) : nullptr;
    value.font = fonts ? fonts->Find(pin ? 8 : 6) : nullptr;
}

void SchematicComponent::PlacePinLabels() {
    if (!symbol) return;
    const std::int32_t x = symbol->position.x, y = symbol->position.y;
    // Example, orientation 0 at (0,0): refDes is anchored at (-10,0), right-aligned and shifted by
    // half the font height; value is anchored at (10,0), left-aligned on its bottom edge.
    switch (symbol->orientation) {
    case 0:
        refDes.SetAnchor(POINT{SatAdd(x, -10), y}, 6);
        value.SetAnchor(POINT{SatAdd(x, 10), y}, 8);
        break;
    case 1:
        refDes.SetAnchor(POINT{x, SatAdd(y, -10)}, 1);
        value.SetAnchor(POINT{SatAdd(x, 10), y}, 8);
        break;
    case 2:
        refDes.SetAnchor(POINT{SatAdd(x, 10), y}, 4);
        value.SetAnchor(POINT{SatAdd(x, -10), y}, 10);
        break;
    default:
        refDes.SetAnchor(POINT{x, SatAdd(y, 10)}, 9);
        value.SetAnchor(POINT{SatAdd(x, 10), y}, 0);
        break;
    }
}

std::string SchematicComponent::GetLinkName() const {
    // The link label takes precedence only while its flag is set; otherwise the reference
    // designator's text is the name.
    return (flags & kFlagHasLinkLabel) ? linkLabel : refDes.text;
}

bool SchematicComponent::HasLeadEndAt(const POINT& p) const {
    // Resistors, capacitors and inductors run 100 units from their position:
    // to the right, or upwards when turned.
    if (!symbol || (kind != kSchResistor && kind != kSchCapacitor && kind != kSchInductor)) return false;
    const POINT a = symbol->position;
    // Example: a turned resistor at (10,20) has its ends at (10,20) and (10,120). Only exact
    // matches count.
    const POINT b = symbol->orientation == 1 ? POINT{a.x, SatAdd(a.y, 100)} : POINT{SatAdd(a.x, 100), a.y};
    return (p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y);
}

void SchematicComponent::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        // The version is stored added to kVersionMarker, so loading can tell these records from
        // older ones whose first value was the kind itself.
        ar << GetTypeCode() << (kVersionMarker + kVersion) << kind;
        if (symbol) ar << symbol->position << symbol->orientation;
        ar << flags << linkLabel << static_cast<std::int32_t>(colour) << scale;
        refDes.Serialize(ar);
        value.Serialize(ar);
        return;
    }
    std::int32_t first = 0, version = 1;
    ar >> first;
    // A first value below kVersionMarker is the kind of a version-1 record. Such a record has no
    // flags, link label, colour or scale, so those take the defaults set below.
    if (first >= kVersionMarker) {
        version = first - kVersionMarker;
        ar >> kind;
    } else {
        kind = first;
    }
    CreateSymbol();
    // Position and orientation are read only for kinds that have a symbol, matching what storing
    // writes.
    if (symbol) {
        POINT p;
        std::int32_t o = 0;
        ar >> p >> o;
        symbol->SetPosition(p);
        symbol->SetOrientation(o);
    }
    flags = 0;
    linkLabel.clear();
    if (version >= 2) ar >> flags >> linkLabel;
    colour = 0;
    scale = 1.0;
    if (version >= 3) {
        std::int32_t c = 0;
        ar >> c >> scale;
        colour = static_cast<std::uint32_t>(c);
    }
    refDes.Serialize(ar);
    value.Serialize(ar);
    refDes.owner = this;
    value.owner = this;
    AssignFonts();
    // Pin labels are placed again from orientation, replacing the anchors just loaded.
    if (kind == kSchChipPin) PlacePinLabels();
    RecalcBounds();
    // The bounds are marked stale after computing them so that Draw recomputes them, measuring any
    // label box that could not be measured here.
    boundsValid = 0;
}

void SchematicComponent::OnSpaceKey() {
    if (symbol) symbol->Rotate();
    // Chip pin labels follow the rotation.
    if (kind == kSchChipPin) PlacePinLabels();
    RecalcBounds();
}

int SchematicComponent::OnPlaced(NQDrawCanvas* canvas) {
    view = canvas;
    // Cancelling the properties dialog after placement discards the new component.
    return EditProperties(canvas) ? kPlacedKeep : kPlacedDiscard;
}

bool SchematicComponent::EditProperties(NQDrawCanvas* canvas) {
    ComponentProperties p;
    p.linkLabel = linkLabel;
    p.refDes = refDes.text;
    p.value = value.text;
    p.refDesVisible = refDes.visible != 0;
    p.valueVisible = value.visible != 0;
    p.scale = scale;
    p.colour = colour;
    // On cancel nothing is changed.
    if (!EditComponentProperties(canvas ? canvas->DialogParent() : nullptr, p)) return false;
    refDes.SetText(p.refDes.c_str());
    value.SetText(p.value.c_str());
    refDes.visible = p.refDesVisible ? 1 : 0;
    value.visible = p.valueVisible ? 1 : 0;
    scale = p.scale;
    colour = p.colour;
    linkLabel = p.linkLabel;
    // The link-label flag follows the text: it is set when the text is non-empty and cleared when
    // it is empty.
    flags = linkLabel.empty() ? (flags & ~kFlagHasLinkLabel) : (flags | kFlagHasLinkLabel);
    boundsValid = 0;
    return true;
}

void SchematicComponent::Draw(DrawDC& dc, bool erase) {
    // A hidden component draws nothing but still has its bounds brought up to date.
    if (!IsHidden()) {
        if (symbol) symbol->Draw(dc, colour, scale, erase);
        refDes.Draw(colour, dc, erase);
        value.Draw(colour, dc, erase);
    }
    if (!boundsValid) RecalcBounds();
}

void SchematicComponent::DrawOutline(DrawDC& dc) {
    if (symbol) symbol->DrawSelected(dc, colour, scale);
    refDes.DrawOutline(dc);
    value.DrawOutline(dc);
}

int SchematicComponent::CreateHandles(NQSelection* selection, int placing) {
    if (!selection) return kHandlesDrawOutline;
    const int f = kHandleWholeRect | kHandleMovesX | kHandleMovesY;
    // The main handle is id 1 for a symbol, or id 2 for a labels-only component, whose drag then
    // moves both labels.
    auto* h = new RectangularHandle(selection, this, symbol ? 1 : 2, f, kCursorMove);
    if (symbol && !placing) {
        const RECT b = symbol->GetBounds();
        // The handle gets the offset from the symbol bounds' left and top edges to the symbol's
        // position.
        h->grabOffset = POINT{symbol->position.x - b.left, symbol->position.y - b.top};
    }
    selection->AppendHandle(h);
    // While placing, only the main handle exists. Afterwards each visible label gets its own
    // handle: id 2 for refDes, only when there is a symbol (without one, id 2 is already the main
    // handle), and id 3 for the value.
    if (!placing) {
        if (symbol && refDes.visible)
            selection->AppendHandle(new RectangularHandle(selection, this, 2, f, kCursorMove));
        if (value.visible) selection->AppendHandle(new RectangularHandle(selection, this, 3, f, kCursorMove));
    }
    return kHandlesDrawOutline;
}

bool SchematicComponent::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    // copyObject must be a SchematicComponent.
    auto* copy = static_cast<SchematicComponent*>(copyObject);
    bool changed = false;
    if (symbol && copy->symbol) changed |= symbol->CopyFrom(*copy->symbol);
    changed |= refDes.CopyFrom(copy->refDes);
    changed |= value.CopyFrom(copy->value);
    // The comparison comes before the assignments below, which copy every field whether or not it
    // differs.
    changed |= flags != copy->flags || linkLabel != copy->linkLabel || scale != copy->scale ||
               colour != copy->colour || view != copy->view;
    flags = copy->flags;
    linkLabel = copy->linkLabel;
    scale = copy->scale;
    colour = copy->colour;
    view = copy->view;
    boundsValid = 0;
    if (changed) {
        // Only a real change marks the sheet modified and recomputes bounds; otherwise the bounds
        // stay marked stale.
        if (sheet) sheet->SetModifiedFlag();
        RecalcBounds();
    }
    return changed;
}

bool SchematicComponent::HitTest(const POINT& p, int) const {
    // A point hits the component if it lies in the symbol's bounds or in either label's stored
    // box.
    return (symbol && PtInRect(symbol->GetBounds(), p)) || PtInRect(refDes.box, p) || PtInRect(value.box, p);
}

void SchematicComponent::EndHandleDrag(int id, const POINT& p) {
    DragHandle(id, p);
    RecalcBounds();
}

void SchematicComponent::DragHandle(int id, const POINT& p) {
    switch (id) {
    case 1:
        if (symbol) {
            // The labels move by the symbol's delta so they keep their offsets from it.
            const POINT d{p.x - symbol->position.x, p.y - symbol->position.y};
            symbol->SetPosition(p);
            refDes.Move(d);
            value.Move(d);
        }
        break;
    case 2: {
        // Dragging the reference designator carries the value along, while id 3 moves the value
        // alone.
        const POINT d{p.x - refDes.anchor.x, p.y - refDes.anchor.y};
        refDes.Move(d);
        value.Move(d);
        break;
    }
    case 3:
        value.Move(POINT{p.x - value.anchor.x, p.y - value.anchor.y});
        break;
    default:
        break;
    }
}

void SchematicComponent::PlaceHandle(int id, const POINT& p) {
    // During placement only handles 1 and 2 follow the cursor.
    if (id == 1 || id == 2) DragHandle(id, p);
}

void SchematicComponent::Offset(const POINT& d) {
    if (symbol) symbol->Offset(d);
    refDes.Move(d);
    value.Move(d);
    RecalcBounds();
}

void SchematicComponent::GetHandlePosition(int id, POINT*, RECT* rect, int) const {
    if (!rect) return;
    if (id == 1 && symbol) *rect = symbol->GetBounds();
    if (id == 2) *rect = refDes.box;
    if (id == 3) *rect = value.box;
}

bool SchematicComponent::OnContextMenu(const POINT&, NQDrawCanvas* canvas) {
    if (EditProperties(canvas) && canvas) canvas->RepaintAll();
    // True is returned whether or not the dialog was confirmed.
    return true;
}

int SchematicComponent::OnNotify(int code, int v) {
    // Code 100 shows or hides both labels together. Every code returns 0.
    if (code == 100) {
        refDes.visible = v != 0 ? 1 : 0;
        value.visible = v != 0 ? 1 : 0;
    }
    return 0;
}

void SchematicComponent::RecalcBounds() {
    // Without a GUI, unmeasured boxes are used as they stand.
    if (CanMeasure()) {
        if (refDes.visible && !refDes.boxValid) refDes.Measure();
        if (value.visible && !value.boxValid) value.Measure();
    }
    RECT b = symbol ? symbol->GetBounds() : RECT{};
    // With no symbol, b is an empty RECT at the origin, so the refDes box replaces it instead of
    // being joined to it.
    if (refDes.visible) b = symbol ? UnionRect(b, refDes.box) : refDes.box;
    if (value.visible) b = UnionRect(b, value.box);
    bounds = NormalizeRect(b);
    boundsValid = 1;
}
