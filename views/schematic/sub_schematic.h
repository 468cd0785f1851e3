#pragma once
// Named drawings: a sub-schematic groups drawing objects, among them
// numbered terminals where the block diagram joins its parts, and schematic
// components whose value labels design objects bind to their parameters.

#include "views/schematic/schematic_component.h"

#include "core/containers.h"

#include <cstdint>
#include <string>

// What the schematic bindings need of a drawing to bind a label a design
// object declared: the value label of the component with a link name, shown
// or hidden by the mode (0 hide, 1 show; other odd modes show and, with bit 3,
// make the value label visible unless bit 1 is set and the reference label
// unless bit 2 is set). The label stays valid until the drawing's members are
// replaced; the owner then reports a new copy and the label is bound again.
class NQSchematicLabels {
public:
    virtual ~NQSchematicLabels() = default;
    virtual ELStringView* LinkComponent(const char* name, int mode) = 0;
};

class NQSchTerminal : public DrawObject {
public:
    NQSchTerminal() { RecalcBounds(); }
    NQSchTerminal(const NQSchTerminal&) = default;

    void Serialize(Archive& ar) override;
    std::int16_t GetTypeCode() const override { return kSchTerminal; }
    int OnPlaced(NQDrawCanvas* canvas) override;
    bool EditProperties(NQDrawCanvas* canvas) override;
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override { Draw(dc, false); }
    int CreateHandles(NQSelection* selection, int placing) override;
    DrawObject* Clone(int) const override { return new NQSchTerminal(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void PlaceHandle(int id, const POINT& p) override { DragHandle(id, p); }
    void Offset(const POINT& d) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    bool OnContextMenu(const POINT&, NQDrawCanvas* canvas) override;
    int OnNotify(int code, int value) override;
    void RecalcBounds() override;

    static constexpr std::uint32_t kMarkerColour = 0x00000080; // red 128

    POINT point;
    std::int32_t halfSize = 15;
    std::int32_t terminalId = -1;
    std::int32_t markerShown = 1; // not stored
};

// Schematic groups (a drawing placed whole, the block schematic) move only as
// a whole: one handle over their rectangle, and an edit that shifts every
// member by the working copy's displacement.
int CreateWholeMoveHandle(NQSelection* selection, DrawObject* object);
bool ApplyWholeMove(DrawObject& object, const DrawObject& copy, CNQDoc* sheet);
void DragWholeMove(DrawObject& object, int id, const POINT& p);

class NQSubSchematic : public DrawObject, public NQSchematicLabels {
public:
    NQSubSchematic() = default;
    // Same bounds, name and flags, no members: a working copy for moving.
    NQSubSchematic(const NQSubSchematic& other);

    void Serialize(Archive& ar) override;
    std::int16_t GetTypeCode() const override { return kSubSchematic; }
    bool EditProperties(NQDrawCanvas* canvas) override;
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override { Draw(dc, false); }
    int CreateHandles(NQSelection* selection, int placing) override;
    DrawObject* Clone(int) const override { return new NQSubSchematic(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void Offset(const POINT& d) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void AttachView(NQDrawCanvas* canvas) override;
    int OnNotify(int code, int value) override;
    void RecalcBounds() override;

    const char* GetName() const { return name.c_str(); }
    // The point of the first terminal with the id, from the head.
    bool FindTerminal(std::int32_t id, POINT& out) const;
    // Replaces the members with clones of the other's (the list turns round)
    // and takes its name. Labels bound to the old members are gone.
    void CopyObjectsFrom(const NQSubSchematic& other);
    ELStringView* LinkComponent(const char* name, int mode) override;
    static ELStringView* LinkComponent(NQSubSchematic* drawing, const char* name, int mode) {
        return drawing ? drawing->LinkComponent(name, mode) : nullptr;
    }

    static constexpr std::int32_t kBoundsStale = 0x8000;

    Slist<DrawObject> objects;
    std::string name;
    std::int32_t flags = kBoundsStale;
    // A library's link between the drawings of one hash bucket.
    NQSubSchematic* m_pNextInLibrary = nullptr;
};

template <> struct IntrusiveLink<NQSubSchematic> {
    static NQSubSchematic*& Next(NQSubSchematic* e) { return e->m_pNextInLibrary; }
};

// Lets the drawing factory rebuild schematic components and terminals. The
// drawing reader calls it itself; it does no harm to call it again.
void RegisterSchematicDrawObjects();
