/*
 * Keeps a rectangle frame as the two corners the user placed, in rect, and derives bounds from
 * them through RecalcBounds. Each method that moves rect calls RecalcBounds except DragHandle, so
 * bounds lag behind during a live drag until EndHandleDrag. Handles 1 to 8 sit on the corners and
 * edge midpoints, and handle 9 covers the whole rectangle. Placing creates only handles 6 and 3,
 * which PlaceHandle sets; later editing drags any of them. Drawing strokes the outline only, and
 * hit testing accepts only points near the frame.
 */
#include "views/drawing/draw_rectangle.h"

#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"

NQDrawRectangle::NQDrawRectangle(const NQDrawOptions& options)
    : penWidth(options.lineWidthAndArrows), colour(options.lineColour), penStyle(options.lineStyle) {
    RecalcBounds();
}

NQDrawRectangle::NQDrawRectangle(const NQDrawRectangle& other)
    : DrawObject(other), rect(other.rect), penWidth(other.penWidth), colour(other.colour),
      penStyle(other.penStyle) {}

// Storing writes the type code ahead of the fields, but loading reads only rect, width, style and
// colour, so the type code must already have been read from the archive. The colour travels as a
// signed 32-bit value and is cast back to unsigned, keeping its bits.
void NQDrawRectangle::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetTypeCode() << rect << penWidth << penStyle << static_cast<std::int32_t>(colour);
        return;
    }
    std::int32_t c = 0;
    ar >> rect >> penWidth >> penStyle >> c;
    colour = static_cast<std::uint32_t>(c);
    // Bounds are not stored, so they are rebuilt from the loaded corners.
    RecalcBounds();
}

void NQDrawRectangle::SetBounds(const RECT& r) {
    rect = r;
    RecalcBounds();
}

void NQDrawRectangle::Draw(DrawDC& dc, bool erase) {
    // When erasing, the same pen strokes the frame in the background colour instead of its own.
    dc.painter.setPen(MakeSheetPen(dc, penStyle, penWidth, erase ? dc.background : colour));
    dc.painter.setBrush(Qt::NoBrush);
    const QPointF a(rect.left, rect.top), b(rect.right, rect.top), c(rect.right, rect.bottom),
        d(rect.left, rect.bottom);
    // Repeating the first corner closes the polyline into a frame; with no brush the inside stays
    // unfilled.
    const QPointF corners[] = {a, b, c, d, a};
    dc.painter.drawPolyline(corners, 5);
}

int NQDrawRectangle::CreateHandles(NQSelection* selection, int placing) {
    // Without a selection no handles are made, and only the outline mode is answered.
    if (!selection) return kHandlesDrawOutline;
    struct H {
        int id;
        int cursor;
    };
    // The two placed corners first: placing stops after them.
    static const H kOrder[] = {{6, kCursorNWSE}, {3, kCursorNWSE}, {2, kCursorNS},   {1, kCursorNESW},
                               {4, kCursorWE},   {7, kCursorNS},   {8, kCursorNESW}, {5, kCursorWE}};
    // While placing, only the first two entries of kOrder (ids 6 and 3) are created. Otherwise all
    // eight corner and edge handles are created, followed by handle 9, which moves the whole
    // frame.
    const int n = placing ? 2 : 8;
    for (int i = 0; i < n; ++i)
        selection->AppendHandle(new RectangularHandle(selection, this, kOrder[i].id,
                                                      kHandleMovesX | kHandleMovesY, kOrder[i].cursor));
    if (!placing)
        selection->AppendHandle(new RectangularHandle(
            selection, this, 9, kHandleWholeRect | kHandleFrameRing | kHandleMovesX | kHandleMovesY,
            kCursorMove));
    return kHandlesDrawOutline;
}

void NQDrawRectangle::GetHandlePosition(int id, POINT* point, RECT* out, int) const {
    // Midpoints use integer division of the summed edges, so with left 0 and right 5 the middle
    // handles sit at x 2.
    const std::int32_t mx = (rect.left + rect.right) / 2;
    const std::int32_t my = (rect.top + rect.bottom) / 2;
    POINT p;
    // Ids 6 and 3 are the stored corners (left/top and right/bottom). Of the derived points, 1 to
    // 3 run along the bottom field, 7 and 8 along the top, and 4 and 5 sit at mid-height.
    switch (id) {
    case 1:
        p = POINT{rect.left, rect.bottom};
        break;
    case 2:
        p = POINT{mx, rect.bottom};
        break;
    case 3:
        p = POINT{rect.right, rect.bottom};
        break;
    case 4:
        p = POINT{rect.left, my};
        break;
    case 5:
        p = POINT{rect.right, my};
        break;
    case 6:
        p = POINT{rect.left, rect.top};
        break;
    case 7:
        p = POINT{mx, rect.top};
        break;
    case 8:
        p = POINT{rect.right, rect.top};
        break;
    case 9:
        // Handle 9 answers the whole rectangle through out and leaves point untouched; unknown ids
        // write neither.
        if (out) *out = rect;
        return;
    default:
        return;
    }
    if (point) *point = p;
}

// Only the two placing handles have an effect here; any other id is ignored.
void NQDrawRectangle::PlaceHandle(int id, const POINT& p) {
    if (id == 6) {
        rect.left = p.x;
        rect.top = p.y;
    } else if (id == 3) {
        // The second corner takes in the pixel row and column it was put on.
        rect.right = p.x + 1;
        // For a second corner put at (30, 5), this stores right 31 and bottom 4.
        rect.bottom = p.y - 1;
    }
}

void NQDrawRectangle::DragHandle(int id, const POINT& p) {
    // Each id moves only the edges its handle sits on, so side handles change one coordinate and
    // corner handles two; bounds are not refreshed here.
    switch (id) {
    case 1:
        rect.left = p.x;
        rect.bottom = p.y;
        break;
    case 2:
        rect.bottom = p.y;
        break;
    case 3:
        rect.right = p.x;
        rect.bottom = p.y;
        break;
    case 4:
        rect.left = p.x;
        break;
    case 5:
        rect.right = p.x;
        break;
    case 6:
        rect.left = p.x;
        rect.top = p.y;
        break;
    case 7:
        rect.top = p.y;
        break;
    case 8:
        rect.right = p.x;
        rect.top = p.y;
        break;
    case 9:
        // Handle 9 takes p as the new left/top corner, shifting the rectangle without changing its
        // size.
        rect = OffsetRect(rect, p.x - rect.left, p.y - rect.top);
        break;
    default:
        break;
    }
}

void NQDrawRectangle::EndHandleDrag(int id, const POINT& p) {
    // The final position is applied as in a live drag, and then bounds catch up with rect.
    DragHandle(id, p);
    RecalcBounds();
}

void NQDrawRectangle::Offset(const POINT& d) {
    rect = OffsetRect(rect, d.x, d.y);
    RecalcBounds();
}

void NQDrawRectangle::RecalcBounds() {
    // Bounds reach one unit past right and one below bottom, saturating at the int range: rect
    // {10, 20, 31, 4} gives {10, 20, 32, 3} before NormalizeRect orders it.
    bounds = NormalizeRect(RECT{rect.left, rect.top, SatAdd(rect.right, 1), SatAdd(rect.bottom, -1)});
}

bool NQDrawRectangle::IsInside(const RECT& area) const {
    // Only the two stored corners are tested, so the rectangle counts as inside when both lie in
    // area.
    return PtInRect(area, POINT{rect.left, rect.top}) && PtInRect(area, POINT{rect.right, rect.bottom});
}

bool NQDrawRectangle::HitTest(const POINT& p, int t) const {
    const RECT& b = bounds;
    // near accepts points within t of bounds grown on every side, and onFrame accepts points
    // within t of any edge. Together they make a hit only on a band round the frame: with bounds
    // {0, 0, 100, 50} and t 2, (1, 25) hits but the centre (50, 25) does not.
    const bool near = p.x >= b.left - t && p.x <= b.right + t && p.y >= b.top - t && p.y <= b.bottom + t;
    const bool onFrame = p.x <= b.left + t || p.x >= b.right - t || p.y <= b.top + t || p.y >= b.bottom - t;
    return near && onFrame;
}

bool NQDrawRectangle::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    // copyObject must be an NQDrawRectangle; the cast is not checked.
    const auto* copy = static_cast<const NQDrawRectangle*>(copyObject);
    // An unchanged copy returns false without touching the modified flag; bounds are not compared
    // because they follow from rect.
    if (rect == copy->rect && colour == copy->colour && penStyle == copy->penStyle &&
        penWidth == copy->penWidth)
        return false;
    rect = copy->rect;
    colour = copy->colour;
    penStyle = copy->penStyle;
    penWidth = copy->penWidth;
    // With a null sheet the new values are still taken, but nothing is flagged as modified.
    if (sheet) sheet->SetModifiedFlag();
    RecalcBounds();
    return true;
}
