/*
 * Implements straight lines with optional arrow heads, open polylines, filled dots and the handle
 * that drags a whole line. Each object keeps its geometry in sheet units and derives its bounds in
 * RecalcBounds, which the constructors, the loading branch of Serialize, Offset and the end of a
 * drag rerun; a line also refreshes its normalised Line2d there for distance hit tests. Edits
 * arrive through handle ids, and ApplyEdit copies a working copy's state back, setting the sheet's
 * modified flag only when something changed.
 */
#include "views/drawing/draw_line.h"

#include "views/drawing/drawing_dialog_seams.h"
#include "views/drawing/worksheet.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

RECT PointsRect(const POINT& p, const POINT& q) {
    return NormalizeRect(RECT{p.x, p.y, q.x, q.y});
}

// Rounds halves up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
std::int32_t Round(double z) {
    return static_cast<std::int32_t>(std::floor(z + 0.5));
}

QPolygonF Polygon(const std::array<POINT, 3>& t) {
    QPolygonF poly;
    for (const POINT& p : t)
        poly << QPointF(p.x, p.y);
    return poly;
}

} // namespace

// --- Line2d ---------------------------------------------------------------

bool Line2d::Set(const POINT& p, const POINT& q) {
    // (a, b) is perpendicular to q - p and c puts p on the line; e.g. p (0,0) and q (3,4) give a =
    // -4, b = 3, c = 0, divided by 5 to -0.8, 0.6, 0.
    a = static_cast<double>(p.y) - q.y;
    b = static_cast<double>(q.x) - p.x;
    c = -(a * p.x + b * p.y);
    const double n = std::sqrt(a * a + b * b);
    // Coincident points leave a, b and c all zero, so Distance then answers 0 for every point.
    if (n == 0) return false;
    a /= n;
    b /= n;
    c /= n;
    return true;
}

double Line2d::Distance(const POINT& p) const {
    // With the example above, (3,0) lies |-2.4| = 2.4 units from the line.
    return std::fabs(a * p.x + b * p.y + c);
}

// --- DrawLine -------------------------------------------------------------

DrawLine::DrawLine(const NQDrawOptions& options)
    : flags(options.lineWidthAndArrows), colour(options.lineColour), penStyle(options.lineStyle) {
    RecalcBounds();
}

DrawLine::DrawLine(const POINT& a, const POINT& b) : first(a), second(b) {
    RecalcBounds();
}

void DrawLine::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        // Stored layout: type code, both points, flags, pen style, then the colour as a signed
        // 32-bit value that loading casts back.
        ar << GetTypeCode() << first << second << flags << penStyle << static_cast<std::int32_t>(colour);
        return;
    }
    std::int32_t c = 0;
    ar >> first >> second >> flags >> penStyle >> c;
    colour = static_cast<std::uint32_t>(c);
    // Bounds and the hit line are not stored, so they are rebuilt after loading.
    RecalcBounds();
}

std::vector<std::array<POINT, 3>> DrawLine::ArrowHeads() const {
    std::vector<std::array<POINT, 3>> heads;
    const std::int32_t arrows = flags & (kArrowStart | kArrowEnd | kArrowMiddle | kArrowMiddleBack);
    if (!arrows) return heads;
    // "Start" is the end with the smaller x (then the smaller y), whatever
    // order the points were put down in.
    const bool firstIsA = first.x < second.x || (first.x == second.x && first.y <= second.y);
    const POINT A = firstIsA ? first : second;
    const POINT B = firstIsA ? second : first;
    const double dx = static_cast<double>(B.x) - A.x;
    const double dy = static_cast<double>(B.y) - A.y;
    const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    if (length == 0.0f) return heads; // no direction to point in
    const double ux = dx / length, uy = dy / length;
    const bool large = flags & kArrowLarge;
    // L is negative so the base of each head lies behind its tip along the direction; W is the
    // half-width of the base.
    const double L = large ? -40 : -25;
    const double W = large ? -11 : -7;
    // For direction (1,0) at small size the tip is P and the base corners are P + (-25,-7) and P +
    // (-25,7): 25 long and 14 wide.
    auto endHead = [&](const POINT& P, double vx, double vy) {
        return std::array<POINT, 3>{
            P, POINT{SatAdd(P.x, Round(L * vx - W * vy)), SatAdd(P.y, Round(W * vx + L * vy))},
            POINT{SatAdd(P.x, Round(L * vx + W * vy)), SatAdd(P.y, Round(L * vy - W * vx))}};
    };
    // Summed in 64 bits so the midpoint of far-apart ends does not overflow.
    const POINT M{static_cast<std::int32_t>((static_cast<std::int64_t>(A.x) + B.x) / 2),
                  static_cast<std::int32_t>((static_cast<std::int64_t>(A.y) + B.y) / 2)};
    auto middleHead = [&](double vx, double vy) {
        // Half the length lies on each side of the midpoint: for small heads and direction (1,0)
        // the tip lands at M.x + 13 and the base at M.x - 12 after Round.
        const double h = L / 2;
        return std::array<POINT, 3>{
            POINT{SatAdd(M.x, Round(-h * vx)), SatAdd(M.y, Round(-h * vy))},
            POINT{SatAdd(M.x, Round(h * vx - W * vy)), SatAdd(M.y, Round(W * vx + h * vy))},
            POINT{SatAdd(M.x, Round(h * vx + W * vy)), SatAdd(M.y, Round(h * vy - W * vx))}};
    };
    // Start heads point outward through A, end heads outward through B; heads are pushed in the
    // order start, end, middle, middle-back.
    if (flags & kArrowStart) heads.push_back(endHead(A, -ux, -uy));
    if (flags & kArrowEnd) heads.push_back(endHead(B, ux, uy));
    if (flags & kArrowMiddle) heads.push_back(middleHead(ux, uy));
    if (flags & kArrowMiddleBack) heads.push_back(middleHead(-ux, -uy));
    return heads;
}

void DrawLine::Draw(DrawDC& dc, bool erase) {
    // Erasing redraws the same shape in the background colour.
    const std::uint32_t c = erase ? dc.background : colour;
    QPainter& p = dc.painter;
    p.setPen(MakeSheetPen(dc, penStyle, flags & kLineWidthMask, c));
    p.drawLine(QPointF(first.x, first.y), QPointF(second.x, second.y));
    const auto heads = ArrowHeads();
    if (heads.empty()) return;
    // Style 0 keeps the outline of the heads solid on dashed or dotted lines.
    QPen solid = MakeSheetPen(dc, 0, flags & kLineWidthMask, c);
    p.setPen(solid);
    p.setBrush(ColourFromRgb(c));
    for (const auto& t : heads)
        p.drawPolygon(Polygon(t));
    p.setBrush(Qt::NoBrush);
}

int DrawLine::CreateHandles(NQSelection* selection, int placing) {
    if (!selection) return kHandlesDrawOutline;
    selection->AppendHandle(
        new RectangularHandle(selection, this, 1, kHandleMovesX | kHandleMovesY, kCursorCross));
    selection->AppendHandle(
        new RectangularHandle(selection, this, 2, kHandleMovesX | kHandleMovesY, kCursorCross));
    // The whole-line handle, id 3, is added only once the line exists, not while it is being
    // placed.
    if (!placing) selection->AppendHandle(new LineSegmentHandle(selection, this, 3));
    return kHandlesDrawOutline;
}

void DrawLine::GetHandlePosition(int id, POINT* point, RECT* rect, int) const {
    if (id == 1 && point) *point = first;
    if (id == 2 && point) *point = second;
    // The rectangle carries the two end points unnormalised; LineSegmentHandle::UpdateFromObject
    // reads them back as left-top and right-bottom.
    if (id == 3 && rect) *rect = RECT{first.x, first.y, second.x, second.y};
}

void DrawLine::PlaceHandle(int id, const POINT& p) {
    if (id == 1) first = p;
    if (id == 2) second = p;
}

void DrawLine::DragHandle(int id, const POINT& p) {
    if (id == 1) first = p;
    if (id == 2) second = p;
    if (id == 3) {
        // second moves by the same step as first before first is overwritten: first (0,0), second
        // (10,5) and p (3,4) give (3,4) and (13,9).
        second = POINT{second.x + p.x - first.x, second.y + p.y - first.y};
        first = p;
    }
}

void DrawLine::EndHandleDrag(int id, const POINT& p) {
    DragHandle(id, p);
    // Bounds and the hit line are refreshed only when the drag ends, not on each DragHandle step.
    RecalcBounds();
}

void DrawLine::Offset(const POINT& d) {
    first = POINT{SatAdd(first.x, d.x), SatAdd(first.y, d.y)};
    second = POINT{SatAdd(second.x, d.x), SatAdd(second.y, d.y)};
    RecalcBounds();
}

void DrawLine::RecalcBounds() {
    // The result is ignored: for a zero-length line Distance answers 0 and HitTest rests on the
    // bounds alone.
    line.Set(first, second);
    RECT r = PointsRect(first, second);
    // A thin line still gets a band of 10 units to be caught in.
    bounds = WidenRect(r, 5, 5);
}

bool DrawLine::HitTest(const POINT& p, int tolerance) const {
    // A hit lies within the widened bounds and closer than tolerance + 5 to the infinite line;
    // with tolerance 3 the distance must be under 8.
    return PtInRect(bounds, p) && line.Distance(p) < tolerance + 5;
}

bool DrawLine::IsInside(const RECT& area) const {
    // Only the end points count, not the 5-unit band added to the bounds.
    return PtInRect(area, first) && PtInRect(area, second);
}

bool DrawLine::EditProperties(NQDrawCanvas* canvas) {
    // The dialog edits a copy; the fields change only when RunLineDialog returns true.
    LineDialogValues values{penStyle, flags, colour};
    if (!RunLineDialog(canvas ? canvas->DialogParent() : nullptr, values)) return false;
    penStyle = values.style;
    flags = values.flags;
    colour = values.colour;
    return true;
}

bool DrawLine::OnContextMenu(const POINT&, NQDrawCanvas* canvas) {
    EditProperties(canvas);
    // Repaints the whole canvas and answers true whether or not the dialog was accepted.
    if (canvas) canvas->RepaintAll();
    return true;
}

bool DrawLine::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    const auto* copy = static_cast<const DrawLine*>(copyObject);
    const bool changed = !(first == copy->first) || !(second == copy->second) || colour != copy->colour ||
                         penStyle != copy->penStyle || flags != copy->flags;
    if (!changed) return false;
    first = copy->first;
    second = copy->second;
    colour = copy->colour;
    penStyle = copy->penStyle;
    flags = copy->flags;
    // The sheet is marked modified only when a value differed.
    if (sheet) sheet->SetModifiedFlag();
    RecalcBounds();
    return true;
}

// --- DrawPolyLine ---------------------------------------------------------

DrawPolyLine::DrawPolyLine() : points(10) {
    RecalcBounds();
}

DrawPolyLine::DrawPolyLine(const NQDrawOptions& options)
    : points(10), penWidth(options.lineWidthAndArrows), colour(options.lineColour),
      penStyle(options.lineStyle) {
    RecalcBounds();
}

void DrawPolyLine::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        // Stored layout: type code, point count, the points, pen width, pen style, colour.
        ar << GetTypeCode() << count;
        for (int i = 0; i < count; ++i)
            ar << points[i];
        ar << penWidth << penStyle << static_cast<std::int32_t>(colour);
        return;
    }
    std::int32_t n = 0;
    ar >> n;
    // Drawing starts at point 0, so a polyline needs one; the count must be
    // backed by the bytes that follow.
    if (n < 1) ar.ThrowCorrupt("polyline without points");
    ar.CheckAvailable(static_cast<std::size_t>(n), 8);
    // Sized to n before count is set, so every index read below exists.
    points.dimension(n);
    count = n;
    for (int i = 0; i < n; ++i)
        ar >> points[i];
    std::int32_t c = 0;
    ar >> penWidth >> penStyle >> c;
    colour = static_cast<std::uint32_t>(c);
    RecalcBounds();
}

void DrawPolyLine::Draw(DrawDC& dc, bool erase) {
    if (count < 1) return;
    QPainter& p = dc.painter;
    p.setPen(MakeSheetPen(dc, penStyle, penWidth, erase ? dc.background : colour));
    QPolygonF poly;
    for (int i = 0; i < count; ++i)
        poly << QPointF(points[i].x, points[i].y);
    p.drawPolyline(poly);
}

int DrawPolyLine::CreateHandles(NQSelection* selection, int) {
    // kHandlesMayAddPlacement lets placing go on adding points; each point gets a handle whose id
    // is its index.
    const int answer = kHandlesDrawOutline | kHandlesMayAddPlacement;
    if (!selection) return answer;
    for (int i = 0; i < count; ++i)
        selection->AppendHandle(
            new RectangularHandle(selection, this, i, kHandleMovesX | kHandleMovesY, kCursorCross));
    return answer;
}

SelectHandle* DrawPolyLine::AddPlacementHandle(NQSelection* selection) {
    // Grow before the last free entry is taken, keeping the points placed so far.
    if (count >= points.GetCount() - 1) points.ResizeKeepingContents(std::max(2 * count, 2));
    // The new point starts zeroed; its handle id is its index, count, before count goes up.
    points[count] = POINT{};
    auto* handle = new RectangularHandle(selection, this, count, kHandleMovesX | kHandleMovesY, kCursorCross);
    handle->endsPlacement = true;
    ++count;
    selection->AppendHandle(handle);
    return handle;
}

int DrawPolyLine::OnPlaced(NQDrawCanvas*) {
    // The last point was following the pointer.
    if (count > 0) --count;
    // With three entries the trailing one is dropped and two points are kept; fewer than two left
    // discards the polyline.
    return count < 2 ? kPlacedDiscard : (kPlacedKeep | kHandlesMayAddPlacement);
}

void DrawPolyLine::GetHandlePosition(int id, POINT* point, RECT*, int) const {
    // Ids outside the points in use are ignored.
    if (point && id >= 0 && id < count) *point = points[id];
}

void DrawPolyLine::PlaceHandle(int id, const POINT& p) {
    if (id >= 0 && id < count) points[id] = p;
}

void DrawPolyLine::DragHandle(int id, const POINT& p) {
    PlaceHandle(id, p);
}

void DrawPolyLine::EndHandleDrag(int id, const POINT& p) {
    PlaceHandle(id, p);
    RecalcBounds();
}

void DrawPolyLine::Offset(const POINT& d) {
    for (int i = 0; i < count; ++i)
        points[i] = POINT{SatAdd(points[i].x, d.x), SatAdd(points[i].y, d.y)};
    RecalcBounds();
}

void DrawPolyLine::RecalcBounds() {
    if (count < 1) {
        bounds = RECT{};
        return;
    }
    // Seeded from point 0 so the box starts on a real point, then grown to hold the rest.
    RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.right = std::max(r.right, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    bounds = WidenRect(r, 2, 1);
}

bool DrawPolyLine::IsInside(const RECT& area) const {
    // Every point must lie in the area; with no points the answer is true.
    for (int i = 0; i < count; ++i)
        if (!PtInRect(area, points[i])) return false;
    return true;
}

bool DrawPolyLine::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    const auto* copy = static_cast<const DrawPolyLine*>(copyObject);
    bool changed = false;
    // A different count takes the whole point array; an equal count compares and copies point by
    // point.
    if (count != copy->count) {
        count = copy->count;
        points = copy->points;
        changed = true;
    } else {
        for (int i = 0; i < count; ++i)
            if (!(points[i] == copy->points[i])) {
                points[i] = copy->points[i];
                changed = true;
            }
    }
    // Pen settings are copied unconditionally but only count as a change when they differ.
    if (colour != copy->colour || penStyle != copy->penStyle || penWidth != copy->penWidth) changed = true;
    colour = copy->colour;
    penStyle = copy->penStyle;
    penWidth = copy->penWidth;
    if (changed) {
        if (sheet) sheet->SetModifiedFlag();
        RecalcBounds();
    }
    return changed;
}

// --- DrawDot --------------------------------------------------------------

DrawDot::DrawDot(const NQDrawOptions& options) : radius(options.dotRadius), colour(options.lineColour) {
    RecalcBounds();
}

void DrawDot::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetTypeCode() << centre << radius << static_cast<std::int32_t>(colour);
        return;
    }
    std::int32_t c = 0;
    ar >> centre >> radius >> c;
    colour = static_cast<std::uint32_t>(c);
    RecalcBounds();
}

void DrawDot::Draw(DrawDC& dc, bool erase) {
    const std::uint32_t c = erase ? dc.background : colour;
    dc.painter.setPen(MakeSheetPen(dc, 0, 1, c));
    dc.painter.setBrush(ColourFromRgb(c));
    // In doubles: a damaged record may put the bounds at the ends of int.
    dc.painter.drawEllipse(QRectF(bounds.left, bounds.top, static_cast<double>(bounds.right) - bounds.left,
                                  static_cast<double>(bounds.bottom) - bounds.top));
    dc.painter.setBrush(Qt::NoBrush);
}

int DrawDot::CreateHandles(NQSelection* selection, int) {
    // A single whole-rectangle handle, id 1, moves the dot.
    if (!selection) return kHandlesDrawOutline;
    selection->AppendHandle(new RectangularHandle(
        selection, this, 1, kHandleWholeRect | kHandleMovesX | kHandleMovesY, kCursorMove));
    return kHandlesDrawOutline;
}

void DrawDot::GetHandlePosition(int id, POINT*, RECT* rect, int) const {
    if (id == 1 && rect) *rect = bounds;
}

void DrawDot::PlaceHandle(int id, const POINT& p) {
    // Unlike DragHandle, this leaves the bounds as they were.
    if (id == 1) centre = p;
}

void DrawDot::DragHandle(int id, const POINT& p) {
    if (id != 1) return;
    centre = p;
    RecalcBounds();
}

void DrawDot::Offset(const POINT& d) {
    centre = POINT{SatAdd(centre.x, d.x), SatAdd(centre.y, d.y)};
    RecalcBounds();
}

void DrawDot::RecalcBounds() {
    // The radius is negated in 64 bits so even the most negative int32 radius negates without
    // overflow; NormalizeRect orders the corners if the radius is negative.
    RECT r = NormalizeRect(RECT{SatAdd(centre.x, -static_cast<std::int64_t>(radius)),
                                SatAdd(centre.y, -static_cast<std::int64_t>(radius)),
                                SatAdd(centre.x, radius), SatAdd(centre.y, radius)});
    // One more on the right and bottom: centre (10,10) and radius 3 give (7,7,14,14) before
    // widening.
    r.right = SatAdd(r.right, 1);
    r.bottom = SatAdd(r.bottom, 1);
    bounds = WidenRect(r, 2, 1);
}

bool DrawDot::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    const auto* copy = static_cast<const DrawDot*>(copyObject);
    if (centre == copy->centre && radius == copy->radius && colour == copy->colour) return false;
    centre = copy->centre;
    radius = copy->radius;
    colour = copy->colour;
    if (sheet) sheet->SetModifiedFlag();
    RecalcBounds();
    return true;
}

// --- LineSegmentHandle ----------------------------------------------------

LineSegmentHandle::LineSegmentHandle(NQSelection* selection, DrawObject* object, int id)
    : SelectHandle(selection, object, id, kHandleMovesX | kHandleMovesY, kCursorMove),
      hitDistance(selection ? selection->handleCx : 3) {}

void LineSegmentHandle::UpdateFromObject() {
    RECT r;
    // Mode 2 asks for the rectangle, which DrawLine fills with its two end points.
    object->GetHandlePosition(id, nullptr, &r, 2);
    point = POINT{r.left, r.top};
    dragPoint = point;
    second = POINT{r.right, r.bottom};
    line.Set(point, second);
    hitRect = NormalizeRect(r);
}

int LineSegmentHandle::HitTest(const POINT& p) const {
    // hitDistance is in device pixels; converting it to sheet units keeps the grab band the same
    // width on screen whatever the mapping.
    const int d = selection->Mapping().PixelsToUnits(hitDistance);
    const RECT r = WidenRect(hitRect, d, d / 2);
    const bool inside = p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
    // Answers 2 for a hit and 0 for a miss: inside the widened box and closer than d to the line.
    return inside && line.Distance(p) < d ? 2 : 0;
}
