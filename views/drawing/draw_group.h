#pragma once
// A group made from a multiple selection: moves and draws its members as one.

#include "views/drawing/draw_object.h"

#include "core/containers.h"

class DrawGroupObject : public DrawObject {
public:
    explicit DrawGroupObject(CNQDoc* owner = nullptr) : owner(owner) {}

    // Pushes the member at the head and widens the bounds by it.
    void AddMember(DrawObject* object);

    std::int16_t GetTypeCode() const override { return kDrawGroup; }
    // Storing writes every member's record; loading reads members through the
    // factory and stops at the first it cannot build (ArchiveException),
    // keeping the members read before it.
    void Serialize(Archive& ar) override;
    int GetEditStyle() const override { return kEditStaysDrawn | kEditCopyDrawnInFull; }
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void BeginHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void Offset(const POINT& d) override;
    void RecalcBounds() override;
    int OnNotify(int code, int value) override;
    // A working copy carries only the frame the user moves.
    DrawObject* Clone(int) const override;
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;

    CNQDoc* owner;
    Slist<DrawObject> members;
    std::int32_t border = 0;
    std::int32_t borderWidth = 1;
    std::uint32_t borderColour = 0;
    std::int32_t borderStyle = 0;
    POINT dragStart;
};
