/*
 * Builds the block diagram from five library drawings: the chip, loop filter, lock detect, crystal
 * and antenna. The settings choose a name for each part. FetchParts copies each drawing whose name
 * changed, and Layout deletes the old connecting lines, moves each part onto its chip terminal and
 * draws new lines. Bounds are recomputed after layout, after a handle drag, or lazily on the next
 * Draw once boundsStale is set. A working copy (ownsParts 0) shares the original's parts, so it
 * only moves its own bounds and never lays out, recomputes or deletes them.
 */
#include "views/schematic/block_schematic.h"

#include "views/drawing/draw_line.h"
#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"
#include "views/schematic/schematic_bindings.h"
#include "views/schematic/schematic_lib.h"
#include "views/schematic/schematic_names.h"

#include "chipdata/chip_data.h"
#include "chipdata/design_settings.h"

#include <algorithm>

namespace sn = schematic_names;

QELSchematic::QELSchematic(CNQWorkbookDoc* workbook) : NQWorkbookDocObject(workbook) {
    names = {sn::kFirstChipPart, sn::kLoopFilterDrawing, "", sn::kCrystalDrawing, sn::kTxAntennaDrawing};
    for (NQSubSchematic*& p : parts)
        p = new NQSubSchematic();
    FetchParts();
    Layout();
}

QELSchematic::QELSchematic(const QELSchematic& other)
    : NQWorkbookDocObject(other.m_pDocument), DrawObject(other), boundsStale(0), ownsParts(0),
      view(other.view), lockDetectKind(other.lockDetectKind), parts(other.parts), origin(other.origin) {}

QELSchematic::~QELSchematic() {
    if (m_pBindings) m_pBindings->Forget(this);
    if (ownsParts)
        for (NQSubSchematic* p : parts)
            delete p;
}

void QELSchematic::UpdateFromSettings(const DesignSettings& settings) {
    const std::string partName = settings.chipData ? settings.chipData->schematicPartName : std::string();
    names[kChip] = partName.empty() ? settings.chipName : partName;
    names[kCrystal] = sn::kCrystalDrawing;
    names[kLoopFilter] = sn::kLoopFilterDrawing;
    names[kAntenna] = settings.IsTransmitterOnly() ? sn::kTxAntennaDrawing : sn::kTxRxAntennaDrawing;
    lockDetectKind = settings.lockDetectKind;
    // Kinds from LOCK_DETECT_ANALOGUE to LOCK_DETECT_DIGITAL pick a drawing by the kind minus one;
    // any other nonzero kind keeps the previous lock-detect name.
    if (lockDetectKind == LOCK_DETECT_NONE)
        names[kLockDetect].clear();
    else if (lockDetectKind >= LOCK_DETECT_ANALOGUE && lockDetectKind <= LOCK_DETECT_DIGITAL)
        names[kLockDetect] = sn::kLockDetectDrawings[static_cast<std::size_t>(lockDetectKind - 1)];
    FetchParts();
    Layout();
    if (view) view->RepaintAll();
}

NQSubSchematic* QELSchematic::PartOfBit(int partBit) const {
    // Linear search through kFoundBit; a value that is no part's bit, or a sum of bits, gives
    // null.
    for (int i = 0; i < kPartCount; ++i)
        if (kFoundBit[static_cast<std::size_t>(i)] == partBit) return GetPart(i);
    return nullptr;
}

ELStringView* QELSchematic::LinkComponent(int partBit, const char* name, int mode) {
    return NQSubSchematic::LinkComponent(PartOfBit(partBit), name, mode);
}

void QELSchematic::FetchParts() {
    for (int i = 0; i < kPartCount; ++i) {
        NQSubSchematic* part = GetPart(i);
        const std::string& wanted = names[static_cast<std::size_t>(i)];
        // Only a changed name is fetched again. A name the library lacks leaves the old drawing
        // and sets no found bit, so its labels are not rebound.
        if (part->name != wanted) {
            const NQSubSchematic* found = i == kChip ? FindChipDrawing(wanted) : FindSymbolDrawing(wanted);
            if (found) {
                part->CopyObjectsFrom(*found);
                foundBits |= kFoundBit[static_cast<std::size_t>(i)];
            }
        }
        part->AttachView(view);
    }
    // Draw recomputes the bounds on its next call, after the parts have been drawn.
    boundsStale = 1;
}

namespace {

// The layout's sums and differences of coordinates, held to the int32 range:
// a damaged installed library may put a terminal or an edge anywhere.
std::int32_t Diff(std::int64_t a, std::int64_t b) {
    // -b is formed in 64 bits, so negating an int32 minimum cannot overflow before SatAdd clamps.
    return SatAdd(a, -b);
}

// Moves the part so that its terminal lies on the point; false when the part
// has no such terminal.
bool MoveTerminalTo(NQSubSchematic* part, int id, const POINT& target) {
    POINT t;
    if (!part->FindTerminal(id, t)) return false;
    // The offset is target minus terminal: a terminal at (30, 40) moved to (100, -50) shifts the
    // part by (70, -90).
    part->Offset(POINT{Diff(target.x, t.x), Diff(target.y, t.y)});
    return true;
}

// The upper edge (the larger y) of a part.
std::int32_t UpperEdge(const NQSubSchematic* part) {
    const RECT b = part->GetBounds();
    // Larger y is upward, and the rectangle may not be normalized, so the larger of top and bottom
    // is taken.
    return std::max(b.top, b.bottom);
}

} // namespace

int QELSchematic::Layout() {
    // A working copy shares the original's parts and has no lines of its own, so it leaves
    // everything where it is.
    if (!ownsParts) return 0;
    lines.DeleteAll();
    NQSubSchematic* chip = GetPart(kChip);
    NQSubSchematic* filter = GetPart(kLoopFilter);
    auto line = [&](const POINT& a, const POINT& b) { lines.PushHead(new DrawLine(a, b)); };

    // The chip: feedback input at x = 400, upper edge at y = -200.
    POINT p;
    // A missing terminal returns 0 at once, and later steps never run. The lines were already
    // deleted and some parts may already have moved.
    if (!chip->FindTerminal(sn::kChipFeedback, p)) return 0;
    // Traced: feedback at x 120 and upper edge 30 give an offset of (280, -230). That puts the
    // feedback at x 400 and the upper edge at -200.
    chip->Offset(POINT{Diff(origin.x, p.x), Diff(-std::int64_t{UpperEdge(chip)}, origin.y)});

    // The crystal's input sits on the chip's crystal terminal itself, so no line joins them.
    if (!chip->FindTerminal(sn::kChipCrystal, p) || !MoveTerminalTo(GetPart(kCrystal), sn::kPartInput, p))
        return 0;

    if (!chip->FindTerminal(sn::kChipLoopFilter, p)) return 0;
    // The filter starts 50 to the right of the chip's terminal. A terminal at (600, -300) puts the
    // filter input at (650, -300), with a short line between.
    const POINT filterIn{SatAdd(p.x, 50), p.y};
    line(p, filterIn);
    if (!MoveTerminalTo(filter, sn::kPartInput, filterIn)) return 0;

    // Matches Shows: kind 0 means no lock-detect part, so it is neither placed nor drawn.
    if (lockDetectKind != 0) {
        if (!chip->FindTerminal(sn::kChipLockDetect, p)) return 0;
        // The connection drops 100 below the terminal, then runs 50 to the right to the circuit's
        // input.
        const POINT corner{p.x, SatAdd(p.y, -100)}, detectIn{SatAdd(p.x, 50), SatAdd(p.y, -100)};
        line(p, corner);
        line(corner, detectIn);
        if (!MoveTerminalTo(GetPart(kLockDetect), sn::kPartInput, detectIn)) return 0;
    }

    // The feedback path from the filter's output back to the chip's input,
    // above both.
    POINT out, in;
    if (!filter->FindTerminal(sn::kLoopFilterOutput, out) || !chip->FindTerminal(sn::kChipFeedback, in))
        return 0;
    // The path clears the chip by 100 and the filter by 50. A chip edge of -200 and a filter edge
    // of -120 give max(-100, -70) = -70.
    const std::int32_t y = std::max(SatAdd(UpperEdge(chip), 100), SatAdd(UpperEdge(filter), 50));
    line(in, POINT{origin.x, y});
    line(POINT{out.x, y}, POINT{origin.x, y});
    line(POINT{out.x, y}, out);
    // A path above -10 moves the whole diagram down until it sits at -10. For example, y = 20
    // shifts everything by -30, including the lines already made.
    if (y > -10) Offset(POINT{0, Diff(-10, y)});

    // The antenna is placed after any shift, against the chip's final terminal.
    if (!chip->FindTerminal(sn::kChipAntenna, p) || !MoveTerminalTo(GetPart(kAntenna), sn::kPartInput, p))
        return 0;

    OnNotify(101, 0);
    RecalcBounds();
    // Traced: a left edge of -35 shifts everything 45 to the right.
    if (bounds.left < 10) Offset(POINT{Diff(10, bounds.left), 0});
    return 1;
}

void QELSchematic::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        // Only the kind and four names are stored; the drawings themselves come from the libraries
        // again on load.
        ar << GetTypeCode() << kVersion << lockDetectKind << names[kChip] << names[kLoopFilter]
           << names[kLockDetect] << names[kAntenna];
        return;
    }
    // Loading starts at the version: the type code stored first is not read here.
    std::int16_t version = 0;
    ar >> version >> lockDetectKind >> names[kChip] >> names[kLoopFilter] >> names[kLockDetect] >>
        names[kAntenna];
    // The loaded names differ from the part names, so every part is fetched and laid out again.
    FetchParts();
    Layout();
}

void QELSchematic::Draw(DrawDC& dc, bool erase) {
    if (erase) {
        // Erasing just asks the view to repaint the last bounds.
        if (view) view->RepaintArea(bounds);
        return;
    }
    for (int i = 0; i < kPartCount; ++i)
        if (Shows(i)) GetPart(i)->Draw(dc, false);
    for (DrawObject* l = lines.head; l; l = l->m_pNext)
        l->Draw(dc, false);
    if (boundsStale) {
        RecalcBounds();
        boundsStale = 0;
    }
}

void QELSchematic::DrawOutline(DrawDC& dc) {
    DrawDottedFrame(dc, bounds);
}

int QELSchematic::CreateHandles(NQSelection* selection, int) {
    return CreateWholeMoveHandle(selection, this);
}

bool QELSchematic::ApplyEdit(DrawObject* copy, CNQDoc* sheet) {
    return ApplyWholeMove(*this, *copy, sheet);
}

void QELSchematic::EndHandleDrag(int id, const POINT& p) {
    DragHandle(id, p);
    RecalcBounds();
}

void QELSchematic::DragHandle(int id, const POINT& p) {
    DragWholeMove(*this, id, p);
}

// A working copy moves only its rectangle; the parts it shares stay where the original put them.
void QELSchematic::Offset(const POINT& d) {
    if (ownsParts) {
        for (DrawObject* l = lines.head; l; l = l->m_pNext)
            l->Offset(d);
        for (NQSubSchematic* p : parts)
            p->Offset(d);
    }
    bounds = OffsetRect(bounds, d.x, d.y);
}

void QELSchematic::GetHandlePosition(int id, POINT*, RECT* rect, int) const {
    // Only handle 1, the whole-move handle, has a position: the frame of the bounds.
    if (id == 1 && rect) *rect = bounds;
}

void QELSchematic::AttachView(NQDrawCanvas* canvas) {
    view = canvas;
    for (NQSubSchematic* p : parts)
        p->AttachView(canvas);
    for (DrawObject* l = lines.head; l; l = l->m_pNext)
        l->AttachView(canvas);
}

int QELSchematic::OnNotify(int code, int value) {
    for (NQSubSchematic* p : parts)
        p->OnNotify(code, value);
    for (DrawObject* l = lines.head; l; l = l->m_pNext)
        l->OnNotify(code, value);
    return 0;
}

void QELSchematic::RecalcBounds() {
    if (!ownsParts) return;
    // No lines means Layout stopped before drawing any, so the bounds are empty.
    if (!lines.head) {
        bounds = RECT{};
        return;
    }
    RECT b{};
    for (DrawObject* l = lines.head; l; l = l->m_pNext)
        b = UnionRect(b, l->GetBounds());
    // A hidden lock-detect part does not widen the bounds.
    for (int i = 0; i < kPartCount; ++i)
        if (Shows(i)) b = UnionRect(b, GetPart(i)->GetBounds());
    bounds = NormalizeRect(b);
}
