#pragma once
// Framed views of results on worksheets: a schematic view shows the drawing
// whose name a string result holds (the link budget's block diagram, the
// packet layout), a text view shows the lines of a formatted-text result.
// Both follow their result through the data-flow pass.

#include "views/drawing/draw_rectangle.h"
#include "views/schematic/sub_schematic.h"

#include "core/network/data_flow.h"

#include <array>
#include <string>
#include <vector>

class ISheetWorkbook;
class NQFormattedTextResult;
class NQResult;
class NQStringResult;
struct NQFontInfo;
class SchematicBindings;

// What both views share: the sheet they lie on, the result path, and the
// binding that waits for the workbook to finish its one-time initialisation.
class ResultViewBase : public NQDrawRectangle, public NQDataUser {
public:
    static constexpr std::int16_t kVersion = 1;
    // A result whose owner says so is not drawn (its data is being rebuilt).
    static constexpr int kResultStateHidden = 0x2000000;

    ResultViewBase(const NQDrawOptions& options, std::string resultPath);
    ResultViewBase();
    ResultViewBase(const ResultViewBase& other);

    // Binds the result at the path when the workbook is built, else waits
    // for OnSheetReady. A path naming nothing, or a result of another type,
    // leaves the view unbound.
    void BindPath();
    // Repaints the rectangle on the sheet's canvas (nothing without one).
    void Invalidate();
    // The bound result; null when none is bound or it has gone.
    NQResult* BoundResult() const;
    // The result's pass failed and it holds nothing now: shown so.
    void OnPassFailed(const std::string&) override { Recalculate(nullptr, 0); }
    CNQDoc* GetSheet() const { return sheet; }

    // DrawObject
    void SetBounds(const RECT& r) override;
    void OnSheetReady(CNQDoc* sheet) override;
    void AttachSheet(CNQDoc* sheet) override;
    int GetEditStyle() const override { return kEditCopyDrawnInFull; }
    int OnPlaced(NQDrawCanvas*) override { return kPlacedKeep; }
    bool EditProperties(NQDrawCanvas*) override { return true; }
    void DrawOutline(DrawDC& dc) override;
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;
    void CancelEdit(DrawObject* copy, CNQDoc* sheet) override;
    void BeginHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    bool OnContextMenu(const POINT& p, NQDrawCanvas* canvas) override;
    void RecalcBounds() override;

    // Whether the view's menu offers Copy Data, and what it puts on the
    // clipboard (tab-separated text; empty while there is nothing to copy).
    virtual bool OffersCopyData() const { return false; }
    virtual std::string CopyDataText() const { return {}; }

    // Handle ids from this one up belong to no rectangle handle.
    static constexpr int kFirstForeignHandle = 20;

    CNQDoc* sheet = nullptr;
    ISheetWorkbook* pendingWorkbook = nullptr;
    RECT dragRect;
    std::string resultPath;
    std::string secondText; // always empty; kept for the record

protected:
    // The result type this view shows (kResultString, kResultFormattedText).
    virtual int WantedResultType() const = 0;
    virtual void Bind(NQResult* result) = 0;
    // Binds the result when it is of the type this view shows.
    void BindFound(NQResult* result);
    // Makes the view a user of the result (once) and remembers it.
    void LinkTo(NQResult* result);
    // Rectangle record and the common tail; the text view adds its help id.
    void SerializeCommon(Archive& ar);
    // Repaints the two rectangles on the sheet's canvas.
    void InvalidateBoth(const RECT& a, const RECT& b);

    NQResult* m_pResult = nullptr;
    // A working copy of an edit: it has no input link and lives only as long
    // as the edit, so it uses the result its original was bound to.
    bool m_workingCopy = false;
};

class PlotSchematic : public ResultViewBase {
public:
    PlotSchematic(const NQDrawOptions& options, std::string resultPath);
    // Leaves the bindings that bind its labels.
    ~PlotSchematic() override;
    PlotSchematic& operator=(const PlotSchematic&) = delete;

    // Becomes a user of the result and shows the drawing it names.
    void Bind(NQResult* result) override;
    // Copies the drawing the result names again (a name missing from the
    // library keeps the drawing), counts the reload, re-centres, repaints.
    void Reload();
    NQSubSchematic* GetSubSchematic() { return &drawing; }
    int GetReloadCount() const { return reloadCount; }
    NQStringResult* GetResult() const;
    NQDrawCanvas* GetView() const { return view; }
    void SetBindings(SchematicBindings* bindings) { m_pBindings = bindings; }

    // NQDataUser: reloads when the result names another drawing.
    void Recalculate(NQRecalcManager* manager, int force) override;

    // DrawObject
    void Serialize(Archive& ar) override;
    std::int16_t GetTypeCode() const override { return kPlotSchematic; }
    int GetHelpContext() const override { return 0; }
    void Draw(DrawDC& dc, bool erase) override;
    DrawObject* Clone(int) const override { return new PlotSchematic(*this); }
    void AttachView(NQDrawCanvas* canvas) override;
    void RecalcBounds() override;

    NQSubSchematic drawing;
    std::string shownName;
    std::int32_t reloadCount = -1;
    NQDrawCanvas* view = nullptr;

protected:
    int WantedResultType() const override;

private:
    // A copy with copies of the drawing's members and no input links.
    PlotSchematic(const PlotSchematic& other);
    // Shows the drawing the result names now.
    void LoadDrawing();

    SchematicBindings* m_pBindings = nullptr;
};

// One piece of a formatted text as it is drawn: the text, its font and the
// point of its left edge on its baseline's line (bottom-aligned).
struct FormattedTextPiece {
    std::string text;
    const NQFontInfo* font = nullptr;
    POINT at;
};

class PlotFormattedText : public ResultViewBase {
public:
    static constexpr int kMaxTabStops = 10;

    PlotFormattedText(const NQDrawOptions& options, std::string resultPath);
    // The factory's empty view; a record follows.
    PlotFormattedText() = default;

    void Bind(NQResult* result) override;
    NQFormattedTextResult* GetResult() const;
    // Tab stops as offsets from the rectangle's left edge; at most ten are
    // kept, the rest ignored.
    void SetTabStops(const std::vector<std::int32_t>& positions);
    // Where each piece of each line goes: without tab stops a line is one
    // piece; with n stops it is cut at its tabs and piece k goes to stop k,
    // empty pieces and those after the n-th are left out.
    std::vector<FormattedTextPiece> LayoutText() const;
    // The lines the view shows, one row each, their tab-separated parts as
    // cells (trimmed): the figures as the text words them.
    bool OffersCopyData() const override { return true; }
    std::string CopyDataText() const override;

    // NQDataUser: repaints.
    void Recalculate(NQRecalcManager* manager, int force) override;

    // DrawObject
    void Serialize(Archive& ar) override;
    std::int16_t GetTypeCode() const override { return kPlotFormattedText; }
    int GetHelpContext() const override { return helpContext; }
    void Draw(DrawDC& dc, bool erase) override;
    DrawObject* Clone(int) const override { return new PlotFormattedText(*this); }

    std::int32_t helpContext = 0;
    std::int32_t tabCount = 0;
    std::array<std::int32_t, kMaxTabStops> tabPositions{};

protected:
    int WantedResultType() const override;

private:
    PlotFormattedText(const PlotFormattedText& other) = default;
    // A result to draw: bound, and not hidden by its state.
    NQFormattedTextResult* ShownResult() const;
};

// Lets the drawing factory rebuild the result views that are stored on their
// own (the formatted text).
void RegisterResultViewDrawObjects();
