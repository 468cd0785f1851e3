#pragma once
// Circuit symbols of a schematic: a component is one symbol (resistor,
// capacitor, inductor, ground, VCO, chip pin) with two labels, the reference
// designator and the value. The value label can observe a parameter's text,
// so a drawing shows the design's live values.

#include "views/drawing/draw_object.h"

#include "core/parameters/string_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct NQFontEntry;
class SchematicComponent;

// Symbol kinds of a component.
enum SchematicKind : std::int32_t {
    kSchLabelsOnly = 0,
    kSchResistor = 1,
    kSchCapacitor = 2,
    kSchGround = 3,
    kSchLabelsOnlyTool = 4, // offered by a placement tool; shows its labels only
    kSchVCO = 5,
    kSchVCONoInput = 6,
    kSchChipPin = 7,
    kSchGroundBar = 8,
    kSchInductor = 9,
};

// Text alignment flags of a label.
constexpr std::int32_t kLabelAlignLeft = 0;
constexpr std::int32_t kLabelAlignRight = 2;
constexpr std::int32_t kLabelAlignCenter = 6;
constexpr std::int32_t kLabelAlignTop = 0;
constexpr std::int32_t kLabelAlignBottom = 8;

// The colour of selection frames and leader lines (red 173, green 134, blue 75).
constexpr std::uint32_t kSchematicOutlineColour = 0x004B86AD;
// The text height a component passes to its symbol for the label anchors.
constexpr int kLabelAnchorTextHeight = 35;

// The geometry of one symbol. Sheet units, y growing upwards.
class NQCptGraphic {
public:
    NQCptGraphic() = default;
    NQCptGraphic(const NQCptGraphic&) = default;
    NQCptGraphic& operator=(const NQCptGraphic&) = delete;

    virtual void Rebuild() = 0;
    virtual ~NQCptGraphic() = default;
    virtual NQCptGraphic* Clone() const = 0;
    virtual void SetPosition(const POINT& p);
    virtual void SetOrientation(int o);
    virtual POINT GetRefDesAnchor(int) const { return position; }
    virtual POINT GetValueAnchor(int) const { return position; }
    virtual void Offset(const POINT& delta);
    virtual void Rotate() {}
    // The symbol in the colour, or in the background when erasing.
    virtual void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) = 0;
    virtual void DrawSelected(DrawDC& dc, std::uint32_t colour, double scale);
    virtual RECT GetBounds() const { return bounds; }
    // Takes the other's position and orientation; answers whether either changed.
    virtual bool CopyFrom(const NQCptGraphic& other);

    std::int32_t orientation = 0;
    POINT position;
    RECT bounds;
};

class NQResistorGraphic : public NQCptGraphic {
public:
    NQResistorGraphic() { Rebuild(); }
    void Rebuild() override;
    NQCptGraphic* Clone() const override { return new NQResistorGraphic(*this); }
    POINT GetRefDesAnchor(int h) const override;
    POINT GetValueAnchor(int h) const override;
    void Rotate() override;
    void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) override;
};

class NQCapacitorGraphic : public NQCptGraphic {
public:
    NQCapacitorGraphic() { Rebuild(); }
    void Rebuild() override;
    NQCptGraphic* Clone() const override { return new NQCapacitorGraphic(*this); }
    POINT GetRefDesAnchor(int h) const override;
    POINT GetValueAnchor(int h) const override;
    void Rotate() override;
    void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) override;
};

class NQInductorGraphic : public NQCptGraphic {
public:
    NQInductorGraphic() { Rebuild(); }
    void Rebuild() override;
    NQCptGraphic* Clone() const override { return new NQInductorGraphic(*this); }
    POINT GetRefDesAnchor(int h) const override;
    POINT GetValueAnchor(int h) const override;
    void Rotate() override;
    void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) override;
};

class NQGndGraphic : public NQCptGraphic {
public:
    NQGndGraphic() { Rebuild(); }
    void Rebuild() override;
    NQCptGraphic* Clone() const override { return new NQGndGraphic(*this); }
    void Rotate() override;
    void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) override;

    std::int32_t barOnly = 0;
};

class NQVCOGraphic : public NQCptGraphic {
public:
    NQVCOGraphic() { Rebuild(); }
    void Rebuild() override;
    NQCptGraphic* Clone() const override { return new NQVCOGraphic(*this); }
    POINT GetRefDesAnchor(int h) const override;
    POINT GetValueAnchor(int h) const override;
    void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) override;

    double scale = 1.0;
    std::uint8_t noInput = 0;
};

class NQSchPinGraphic : public NQCptGraphic {
public:
    NQSchPinGraphic() { Rebuild(); }
    void Rebuild() override;
    NQCptGraphic* Clone() const override { return new NQSchPinGraphic(*this); }
    void Rotate() override;
    void Draw(DrawDC& dc, std::uint32_t colour, double scale, bool erase) override;
};

// The rectangle with a dotted 1-unit pen of the outline colour, hollow.
void DrawDottedFrame(DrawDC& dc, const RECT& r);

// One point of an arc on the ellipse in the box, counter-clockwise in sheet
// coordinates (y up) from the start ray to the end ray, as polyline points.
// Both rays run from the box centre through the given points.
std::vector<QPointF> ArcPoints(const RECT& box, const POINT& start, const POINT& end);

// A label of a component: a read-only view of a text.
class ComponentText : public ELStringView {
public:
    ComponentText() = default;

    void SetText(const char* text) override;
    std::string GetText() override { return text; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return false; }
    // Repaints the label where it was and where it is now on its owner's canvas.
    void Redraw() override;

    void Draw(std::uint32_t colour, DrawDC& dc, bool erase);
    void DrawOutline(DrawDC& dc);
    // Takes anchor, text, alignment and visibility; answers whether any changed.
    bool CopyFrom(const ComponentText& other);
    // Copies every field but the text source.
    void CopyState(const ComponentText& other);
    // Bits of the code: 0 centred, 1 right, 3 bottom, 2 centred vertically
    // (top alignment, y raised by half the font's height).
    void SetAnchor(const POINT& p, int code);
    void Serialize(Archive& ar);
    // Moves the anchor, and a valid box with it.
    void Move(const POINT& delta);
    // Measures the box with the font's metrics now.
    void Measure();
    QFont Font() const;

    SchematicComponent* owner = nullptr;
    std::string text;
    POINT anchor;
    const NQFontEntry* font = nullptr;
    std::int32_t alignment = kLabelAlignLeft | kLabelAlignBottom;
    std::uint32_t colour = 0;
    RECT box;
    std::int32_t boxValid = 0;
    std::int32_t visible = 1;
};

class SchematicComponent : public DrawObject {
public:
    // The factory's empty component: kind 1, no symbol; a record follows.
    SchematicComponent();
    // A new component of a kind, for the placement tools.
    explicit SchematicComponent(std::int32_t kind);
    SchematicComponent(const SchematicComponent& other);

    void CreateSymbol();
    void AssignFonts();
    void PlacePinLabels();
    std::string GetLinkName() const;
    // Whether one of the part's two leads ends at the point (resistors,
    // capacitors and inductors; no other kind has leads of its own).
    bool HasLeadEndAt(const POINT& p) const;

    void Serialize(Archive& ar) override;
    std::int16_t GetTypeCode() const override { return kSchematicComponent; }
    void OnSpaceKey() override;
    int OnPlaced(NQDrawCanvas* canvas) override;
    bool EditProperties(NQDrawCanvas* canvas) override;
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    DrawObject* Clone(int) const override { return new SchematicComponent(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;
    bool HitTest(const POINT& point, int tolerance) const override;
    void EndHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void PlaceHandle(int id, const POINT& p) override;
    void Offset(const POINT& delta) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void AttachView(NQDrawCanvas* canvas) override { view = canvas; }
    bool OnContextMenu(const POINT&, NQDrawCanvas* canvas) override;
    int OnNotify(int code, int value) override;
    void RecalcBounds() override;

    bool IsHidden() const { return (flags & kFlagHidden) != 0; }

    static constexpr std::int32_t kFlagHidden = 0x1;
    static constexpr std::int32_t kFlagHasLinkLabel = 0x2;
    static constexpr std::int32_t kVersionMarker = 0x01000000;
    static constexpr std::int32_t kVersion = 3;

    std::int32_t kind = kSchResistor;
    std::int32_t flags = 0;
    std::uint32_t colour = 0;
    double scale = 1.0;
    std::string linkLabel;
    std::unique_ptr<NQCptGraphic> symbol;
    ComponentText refDes;
    ComponentText value;
    NQDrawCanvas* view = nullptr;
    std::int32_t boundsValid = 0;
};
