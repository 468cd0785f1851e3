#pragma once
// The worksheet object that shows a plot: a framed rectangle that owns a
// PlotDocument bound to one result path, hands it its bounds for layout and
// paints it, routes the plot's context menu to it and adds the cursor
// marker's drag handle to its selection handles. Working copies made while
// the object is edited share the plot without owning it.

#include "views/drawing/draw_rectangle.h"
#include "views/drawing/selection.h"

#include <string>

class PlotDocument;
class PlotMarker;

class PlotDocContext : public NQDrawRectangle {
public:
    static constexpr int kMarkerHandleId = 21;

    // A new plot on the options' sheet; its traces come from the result path
    // at once, or when the sheet reports ready while the workbook is still
    // being built. No path: a plot without traces.
    PlotDocContext(const NQDrawOptions& options, const char* resultPath, const char* plotTitle,
                   int helpContextId);
    // Empty, for the type-code factory: the plot comes with the record.
    PlotDocContext();
    ~PlotDocContext() override;
    PlotDocContext& operator=(const PlotDocContext&) = delete;

    PlotDocument* Plot() const { return m_plot; }
    bool OwnsPlot() const { return m_ownsPlot; }
    CNQDoc* Sheet() const { return m_sheet; }
    const std::string& ResultPath() const { return m_resultPath; }
    const std::string& PlotTitle() const { return m_plotTitle; }
    // Repaints the object's rectangle in the sheet's view (none without one).
    void Invalidate();

    std::int16_t GetTypeCode() const override { return kPlotDocContext; }
    void Serialize(Archive& ar) override;
    void OnSheetReady(CNQDoc* sheet) override;
    void AttachSheet(CNQDoc* sheet) override;
    int GetEditStyle() const override { return kEditCopyDrawnInFull; }
    int OnPlaced(NQDrawCanvas*) override { return kPlacedKeep; }
    bool EditProperties(NQDrawCanvas*) override { return true; }
    int GetHelpContext() const override { return 0; }
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    DrawObject* Clone(int workingCopy) const override;
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;
    void CancelEdit(DrawObject* copy, CNQDoc* sheet) override;
    bool HitTest(const POINT& point, int tolerance) const override;
    void BeginHandleDrag(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    bool OnContextMenu(const POINT& p, NQDrawCanvas* canvas) override;
    NQContextMenuHandler* CreateContextMenuHandler(NQDrawCanvas* canvas) override;
    void RecalcBounds() override;

private:
    PlotDocContext(const PlotDocContext& other);
    // Creates and owns a plot with the stored title.
    void MakePlot();
    // Asks the plot for the traces of the result path once a workbook is known.
    void BindPath();
    NQDrawCanvas* Canvas() const;

    CNQDoc* m_sheet = nullptr;
    PlotDocument* m_plot = nullptr;
    bool m_ownsPlot = false;
    bool m_pathBound = false;
    RECT m_dragStart{};
    std::string m_resultPath;
    std::string m_plotTitle;
};

// The drag handle of the plot's cursor marker: a grey triangle under the
// plot whose apex is the marker's foot; it moves only sideways.
class PlotMarkerHandle : public SelectHandle {
public:
    static constexpr int kFlags = 0xE2;

    PlotMarkerHandle(NQSelection* selection, PlotDocContext* object, PlotMarker* marker);
    void UpdateFromObject() override;
    int HitTest(const POINT& p) const override;
    void Draw(DrawDC& dc) override;
    // The whole plot: the marker line and the read-out move with the handle.
    RECT PaintArea() const override;
    // Where the handle sits now: the marker's handle point.
    POINT At() const;

    int cx, cy; // device pixels
    PlotMarker* marker;
};

// Lets the drawing factory rebuild plots from their records.
void RegisterPlotDrawObjects();
