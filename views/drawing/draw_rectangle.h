/*
 * Declares the rectangle drawing object: a DrawObject holding two placed corners plus a pen width,
 * style and colour, with overrides for storage, painting, handles, hit testing and edits. Cloning
 * goes through the copy constructor, so a clone carries the same corners and pen. The space key
 * toggles the colour bits under the mask 0xFF00FF, and a second press restores them.
 */
#pragma once
// A framed rectangle; the base of the framed result views.

#include "views/drawing/draw_object.h"

class NQDrawRectangle : public DrawObject {
public:
    // Bounds are derived at once so a fresh object has them before any corner is set.
    NQDrawRectangle() { RecalcBounds(); }
    explicit NQDrawRectangle(const NQDrawOptions& options);
    NQDrawRectangle(const NQDrawRectangle& other);

    std::int16_t GetTypeCode() const override { return kDrawRectangle; }
    void Serialize(Archive& ar) override;
    void SetBounds(const RECT& r) override;
    void OnSpaceKey() override { colour ^= 0xFF00FF; }
    // Placing needs no dialog, so a placed rectangle is always kept.
    int OnPlaced(NQDrawCanvas*) override { return kPlacedKeep; }
    void Draw(DrawDC& dc, bool erase) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void PlaceHandle(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void Offset(const POINT& d) override;
    void RecalcBounds() override;
    bool IsInside(const RECT& area) const override;
    bool HitTest(const POINT& p, int tolerance) const override;
    DrawObject* Clone(int) const override { return new NQDrawRectangle(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;

    RECT rect; // the two placed corners in placing order, not normalised
    std::int32_t penWidth = 1;
    std::uint32_t colour = 0;
    std::int32_t penStyle = 0;
};
