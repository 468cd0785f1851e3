#pragma once
// One x-y plot of one or more results: three axes (X, Y and a second Y on
// the right), the traces that follow the results, a cursor marker, a title
// and a legend. It lives inside a plot object on a worksheet, which owns it,
// gives it its rectangle and paints it; the plot lays itself out in
// worksheet units with fonts measured there, so it needs no device until it
// draws. The commands of its context menu reach it through OnMenuCommand.
//
// Coordinates are worksheet units with y growing upward: "bottom" is the
// smaller y.

#include "core/numbers/trace_table.h"
#include "core/parameters/context_menu.h"
#include "platform/archive.h"
#include "views/plot/plot_axis.h"
#include "views/plot/plot_marker.h"
#include "views/plot/plot_text.h"
#include "views/plot/plot_trace.h"

#include <memory>
#include <string>
#include <vector>

class CNQDoc;
class ISheetWorkbook;
class NQResult;
class PlotDocContext;
class QWidget;
struct DrawDC;

class PlotDocument : public IPlotTraceHost {
public:
    // Menu 140 ("plot").
    static constexpr int kMenuId = 140;
    enum Command : int {
        kCmdWhatsThis = ID_WHATS_THIS,
        kCmdSolidGrid = ID_PLOT_SOLID_GRID,
        kCmdBlackWhite = ID_PLOT_BLACK_WHITE,
        kCmdLastScale = ID_PLOT_LAST_SCALE,
        kCmdAxes = ID_PLOT_AXES,
        kCmdAutoAll = ID_PLOT_AUTO_ALL,
        kCmdAutoX = ID_PLOT_AUTO_X,
        kCmdAutoY = ID_PLOT_AUTO_Y,
        kCmdAutoY2 = ID_PLOT_AUTO_Y2,
        kCmdCopy = ID_EDIT_COPY,
        kCmdCopyData = ID_PLOT_COPY_DATA,
        kCmdExportData = ID_PLOT_EXPORT_DATA,
        kCmdSavePicture = ID_PLOT_SAVE_PICTURE,
        kCmdSaveTrace = ID_PLOT_SAVE_TRACE,
        kCmdMarkerEnable = ID_PLOT_MARKER_ENABLE,
        kCmdMarkerDisable = ID_PLOT_MARKER_DISABLE,
        kCmdMarkerPosition = ID_PLOT_MARKER_POSITION,
        kCmdSavedTrace = ID_PLOT_SAVED_TRACE,
        kCmdComponents = ID_PLOT_COMPONENTS,
        kCmdLegend = ID_PLOT_LEGEND,
        kCmdLoadTrace = ID_PLOT_LOAD_TRACE,
        kCmdNoItem = ID_PLOT_NO_ITEM,
    };
    // Legend word: shown bit, kind in the low four bits.
    static constexpr int kLegendShownBit = 0x10;
    static constexpr int kLegendRow = 1;
    static constexpr int kLegendColumn = 2;
    static constexpr int kSavedIndex = 100;
    // Curves of Load Trace: drawn as the saved copies are, after them.
    static constexpr int kLoadedIndex = 200;
    static constexpr PlotColour kTraceColours[10] = {0xff,     0xff0000, 0xff00,   0xd11ae6, 0xdeb421,
                                                     0x268f07, 0x4080ff, 0x7b1c5f, 0x4080,   0x1f8ff};
    static constexpr PlotColour kGridColour = PlotRgb(0, 128, 0);

    // The title shown when not empty.
    explicit PlotDocument(const std::string& title = {});
    ~PlotDocument() override;
    PlotDocument(const PlotDocument&) = delete;
    PlotDocument& operator=(const PlotDocument&) = delete;

    // The traces of the result at the path: at once, or, while the
    // workbook's one-time initialisation is pending, when the sheet reports
    // ready (names are kept in order). A path no result has adds nothing.
    void AddTraceByName(const std::string& path, ISheetWorkbook* workbook);
    void ResolvePendingTraces();
    bool HasPendingTraces() const { return !m_pendingNames.empty(); }
    // The traces of one result and its companions; the number made.
    int AddResultTraces(NQResult* result);

    // Places title, axes, legend and marker read-out in the rectangle (any
    // corner order).
    void Layout(const RECT& rect);
    // Everything, on a painter whose transform maps worksheet units to the device.
    void DrawPlot(DrawDC& dc);

    // IPlotTraceHost
    void SetTitle(const std::string& title) override;
    void SetPlotShown(bool shown) override { m_plotShown = shown ? 1 : 0; }
    void AttachPrimaryTrace(NQPlotTrace* trace) override;
    void AttachY2Trace(NQPlotTrace* trace) override;
    void UpdatePrimaryScale(NQPlotTrace* trace) override;
    void UpdateY2Scale(NQPlotTrace* trace) override;
    void TraceChanged(NQPlotTrace* trace) override;

    void AutoScaleX();
    void AutoScaleY();
    void AutoScaleY2();

    // The plot's own record: WORD version (not checked), int32 help context id.
    void Serialize(Archive& ar);

    // Menu 140 and its routing: run (kMenuRun) or report the state of
    // (kMenuUpdate, into ui) a command; nonzero when the plot handles it.
    void GetContextMenu(ContextMenu& menu) const;
    int OnMenuCommand(int id, int code, MenuCommandState* ui);

    // Commands, also for tests and the owner.
    void SaveTraces();
    void ToggleSavedTraces();
    // Load Trace's curves drawn over the plot as saved curves are, shown at
    // once and named in the legend after `file`, the file they were read
    // from (its name without folder and suffix; a colon and the curve's
    // name after it when the file holds several); not stored with the
    // design (plot_data.cpp).
    int AddLoadedTraces(const std::vector<TraceData>& traces, const std::string& file);
    // Copy Data, Export Data and Load Trace (plot_data.cpp); false when
    // nothing was done (no curve, a choice cancelled, a file refused).
    bool CopyData() const;
    bool ExportData() const;
    bool LoadTrace();
    void SwapLastScales();
    void EnableMarker();
    void DisableMarker();
    // The "&Axes" dialog; true when it was accepted.
    bool RunAxesDialog(QWidget* parent);
    bool RunMarkerPositionDialog(QWidget* parent);

    // Traces in list order (head first).
    const std::vector<std::unique_ptr<NQPlotTrace>>& Traces() const { return m_traces; }
    NQPlotTrace* HeadTrace() const { return m_traces.empty() ? nullptr : m_traces.front().get(); }
    PlotMarker& Marker() { return m_marker; }
    IPlotText& Text() { return m_text; }
    // After every visible change: the marker read-out and a repaint.
    void Refresh();

    PlotDocContext* m_owner = nullptr;
    CNQDoc* m_sheet = nullptr;
    std::string m_title;
    int m_titleShown = 0;
    int m_helpContextId = 0;
    RectPlotAxis m_x, m_y, m_y2;
    int m_y2Present = 0;
    int m_plotShown = 1;
    int m_grid = 1;
    int m_solidGrid = 0;
    PlotColour m_gridColour = kGridColour;
    int m_blackWhite = 0;
    int m_componentsAvailable = 0;
    int m_showComponents = 0;
    int m_lastScaleSet[3] = {0, 0, 0};
    AxisScale m_lastScale[3];

    // Layout results.
    RECT m_outer{};
    int m_x0 = 0, m_yb = 0, m_x1 = 0, m_yt = 0;
    int m_tick = 0;
    int m_tickLabelOffset = 0;
    int m_halfWidth = 0;
    int m_halfAscent = 0;
    int m_titleX = 0, m_titleY = 0;
    int m_legend = 0;
    int m_legendX = 0, m_legendTextY = 0, m_legendLineY = 0;
    int m_legendRight = 0;
    int m_charWidth = 0;
    int m_ascent = 0;
    int m_lineHeight = 0;
    int m_layoutNeeded = 0;

    PlotFont m_titleFont{"Arial", 40, 700, false};
    PlotFont m_tickFont{"Arial", 30, 400, false};
    PlotFont m_axisTitleFont{"Arial", 32, 400, false};
    PlotFont m_rotatedFont{"Arial", 30, 400, true};

    int m_savedTracesExist = 0;
    int m_showSavedTraces = 0;
    ISheetWorkbook* m_pendingWorkbook = nullptr;
    std::vector<std::string> m_pendingNames;
    int m_markerEnabled = 0;

private:
    // A trace takes part in autoscaling.
    bool TakesPart(const NQPlotTrace& trace) const;
    NQPlotTrace* FirstTraceWithIndex(int index) const;
    void SaveLastScale(int axis);
    void AutoScaleXFromResult(NQPlotTrace* trace);
    void AutoScaleYFromResult(NQPlotTrace* trace);
    void MakeLinear(RectPlotAxis& axis);
    void DrawGrid(DrawDC& dc);
    void DrawAxes(DrawDC& dc);
    void DrawTraces(DrawDC& dc);
    void DrawLegend(DrawDC& dc);
    void Relayout();
    // The worksheet the plot is on; none for a plot on its own.
    CNQDoc* HomeSheet() const;
    QWidget* DialogParent() const;
    // The colour of the `added`-th loaded curve (plot_data.cpp).
    PlotColour UnusedTraceColour(int added) const;

    std::vector<std::unique_ptr<NQPlotTrace>> m_traces;
    PlotMarker m_marker;
    SheetPlotText m_text;
};
