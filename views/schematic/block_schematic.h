#pragma once
// The block diagram of the design on the "Schematic" worksheet: the chip with
// its loop filter, optional lock-detect circuit, crystal oscillator and
// antenna network, each a drawing copied from the symbol libraries and joined
// at numbered terminals by connecting lines. The labels the design objects
// declare for its parts are bound by the design's schematic bindings.

#include "views/schematic/sub_schematic.h"

#include "chipdata/design_seams.h"
#include "core/network/recalc_manager.h"

#include <array>
#include <string>

class CNQWorkbookDoc;
class SchematicBindings;

class QELSchematic : public NQWorkbookDocObject, public DrawObject {
public:
    // The parts, in drawing and record order.
    enum Part { kChip = 0, kLoopFilter = 1, kLockDetect = 2, kCrystal = 3, kAntenna = 4, kPartCount = 5 };
    static constexpr std::int16_t kVersion = 3;
    static constexpr std::int32_t kOriginX = 400;
    static constexpr std::int32_t kOriginY = 200;

    // The first chip with its standard parts, fetched and laid out.
    explicit QELSchematic(CNQWorkbookDoc* workbook);
    // Leaves the bindings that reach it; deletes its parts when it owns them.
    ~QELSchematic() override;
    QELSchematic& operator=(const QELSchematic&) = delete;

    // Chooses the parts from the settings, fetches what changed, lays out
    // and repaints.
    void UpdateFromSettings(const DesignSettings& settings);
    // The found bits of the parts fetched since their labels were last bound.
    int GetPartBits() const { return foundBits; }
    void ClearPartBits(int bits) { foundBits &= ~bits; }
    // The value label of the part's first component linked under name (in a
    // LinkComponent mode); null when the part has no such component.
    ELStringView* LinkComponent(int partBit, const char* name, int mode);

    // Copies each part whose wanted name changed from its library (the chip
    // from the chip library) and sets its found bit; a name not found keeps
    // the part's drawing. Every part gets the view.
    void FetchParts();
    // Joins the parts at their terminals; 0 when a terminal is missing (the
    // layout stops there) or for a working copy, 1 when complete.
    int Layout();

    NQSubSchematic* GetPart(int part) const { return parts[static_cast<std::size_t>(part)]; }
    // The drawing of a found bit (1, 2, 4, 8, 32); null for any other value.
    NQSubSchematic* PartOfBit(int partBit) const;
    // Set by the bindings that hand this schematic to the design context.
    void SetBindings(SchematicBindings* bindings) { m_pBindings = bindings; }

    // DrawObject
    int GetEditStyle() const override { return kEditStaysDrawn | kEditCopyDrawnInFull; }
    void Serialize(Archive& ar) override;
    std::int16_t GetTypeCode() const override { return kQELSchematic; }
    int OnPlaced(NQDrawCanvas*) override { return 0; }
    bool EditProperties(NQDrawCanvas*) override { return false; }
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    DrawObject* Clone(int) const override { return new QELSchematic(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void Offset(const POINT& d) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void AttachView(NQDrawCanvas* canvas) override;
    int OnNotify(int code, int value) override;
    void RecalcBounds() override;

    static constexpr std::array<int, kPartCount> kFoundBit = {kSchematicChipPart, kSchematicLoopFilterPart,
                                                              kSchematicLockDetectPart, kSchematicCrystalPart,
                                                              kSchematicAntennaPart};

    Slist<DrawObject> lines; // owned connecting lines
    std::int32_t boundsStale = 1;
    std::int32_t ownsParts = 1;
    NQDrawCanvas* view = nullptr;
    std::array<std::string, kPartCount> names;
    std::int32_t lockDetectKind = 0;
    std::array<NQSubSchematic*, kPartCount> parts{};
    POINT origin{kOriginX, kOriginY};
    std::int32_t foundBits = 0;

private:
    // A working copy for moving: shares the parts and takes the bounds, the
    // view, the lock-detect kind and the origin; no lines and no names.
    QELSchematic(const QELSchematic& other);
    bool Shows(int part) const { return part != kLockDetect || lockDetectKind != 0; }

    SchematicBindings* m_pBindings = nullptr;
};
