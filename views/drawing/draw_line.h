/*
 * Declares the line geometry and three drawing objects built on it. Line2d holds a normalised line
 * equation that DrawLine and LineSegmentHandle rebuild from two end points to measure distances
 * for hit tests. DrawLine packs pen width and arrow choices into one flags word, DrawPolyLine
 * keeps a growable point array of which only the first count entries are used, and DrawDot is a
 * centre and radius; each derives its bounds in RecalcBounds.
 */
#pragma once
// Straight lines with arrow heads, open polylines and dots.

#include "views/drawing/draw_object.h"
#include "views/drawing/selection.h"

#include "core/containers.h"

#include <array>
#include <vector>

// The line a*x + b*y + c = 0 through two points, normalised so that
// |a*x + b*y + c| is a point's distance from it.
class Line2d {
public:
    virtual ~Line2d() = default;
    // False (and all zero) when the points coincide.
    bool Set(const POINT& p, const POINT& q);
    double Distance(const POINT& p) const;

    double a = 0, b = 0, c = 0;
};

// Line flags: the low 16 bits are the pen width.
constexpr std::int32_t kLineWidthMask = 0xFFFF;
// The arrow bits sit above the width: 0x20003 is a 3-unit pen with an end arrow.
constexpr std::int32_t kArrowStart = 0x10000;
constexpr std::int32_t kArrowEnd = 0x20000;
constexpr std::int32_t kArrowMiddle = 0x40000;
constexpr std::int32_t kArrowMiddleBack = 0x80000;
// Large heads are 40 long and 22 wide instead of 25 and 14.
constexpr std::int32_t kArrowLarge = 0x100000;

class DrawLine : public DrawObject {
public:
    DrawLine() { RecalcBounds(); }
    explicit DrawLine(const NQDrawOptions& options);
    DrawLine(const POINT& first, const POINT& second);

    std::int16_t GetTypeCode() const override { return kDrawLine; }
    void Serialize(Archive& ar) override;
    void Draw(DrawDC& dc, bool erase) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void PlaceHandle(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void Offset(const POINT& d) override;
    void RecalcBounds() override;
    bool HitTest(const POINT& p, int tolerance) const override;
    bool IsInside(const RECT& area) const override;
    // XOR with 0xFF00FF flips the low and third bytes of the colour; a second press restores it.
    void OnSpaceKey() override { colour ^= 0xFF00FF; }
    int OnPlaced(NQDrawCanvas*) override { return kPlacedKeep; }
    bool EditProperties(NQDrawCanvas* canvas) override;
    bool OnContextMenu(const POINT& p, NQDrawCanvas* canvas) override;
    // The copy constructor of DrawObject copies only the bounds, so the clone starts unselected
    // and with m_pNext null.
    DrawObject* Clone(int) const override { return new DrawLine(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;

    // The filled triangles the flags ask for, in drawing order; none for a
    // line of zero length, whose direction is undefined.
    std::vector<std::array<POINT, 3>> ArrowHeads() const;

    POINT first, second;
    // Pen width 1, no arrow heads.
    std::int32_t flags = 1;
    std::uint32_t colour = 0;
    std::int32_t penStyle = 0;
    // Kept in step with first and second by RecalcBounds and used by HitTest.
    Line2d line;
};

class DrawPolyLine : public DrawObject {
public:
    DrawPolyLine();
    explicit DrawPolyLine(const NQDrawOptions& options);
    DrawPolyLine(const DrawPolyLine& other) = default;

    std::int16_t GetTypeCode() const override { return kDrawPolyLine; }
    void Serialize(Archive& ar) override;
    void Draw(DrawDC& dc, bool erase) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    SelectHandle* AddPlacementHandle(NQSelection* selection) override;
    int OnPlaced(NQDrawCanvas*) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void PlaceHandle(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void Offset(const POINT& d) override;
    void RecalcBounds() override;
    // The tolerance is ignored; a hit is any point in the bounds.
    bool HitTest(const POINT& p, int) const override { return PtInRect(bounds, p); }
    bool IsInside(const RECT& area) const override;
    DrawObject* Clone(int) const override { return new DrawPolyLine(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;

    Vector<POINT> points; // capacity; the first `count` are in use
    // One point in use from the start.
    std::int32_t count = 1;
    std::int32_t penWidth = 1;
    std::uint32_t colour = 0;
    std::int32_t penStyle = 0;
};

class DrawDot : public DrawObject {
public:
    DrawDot() { RecalcBounds(); }
    explicit DrawDot(const NQDrawOptions& options);

    std::int16_t GetTypeCode() const override { return kDrawDot; }
    void Serialize(Archive& ar) override;
    void Draw(DrawDC& dc, bool erase) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void PlaceHandle(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    // DragHandle already rebuilds the bounds.
    void EndHandleDrag(int id, const POINT& p) override { DragHandle(id, p); }
    void Offset(const POINT& d) override;
    void RecalcBounds() override;
    int OnPlaced(NQDrawCanvas*) override { return kPlacedKeep; }
    DrawObject* Clone(int) const override { return new DrawDot(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;

    POINT centre;
    // Matches the default dotRadius of NQDrawOptions.
    std::int32_t radius = 3;
    std::uint32_t colour = 0;
};

// Moves a whole line: hit near the line between its two points.
class LineSegmentHandle : public SelectHandle {
public:
    LineSegmentHandle(NQSelection* selection, DrawObject* object, int id);
    void UpdateFromObject() override;
    int HitTest(const POINT& p) const override;

    // The line's other end; UpdateFromObject takes it from the right and bottom of the rectangle.
    POINT second;
    Line2d line;
    // The end points' box, normalised; HitTest widens it by the grab distance.
    RECT hitRect;
    int hitDistance; // device pixels
};
