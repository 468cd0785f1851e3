#pragma once
// The canvas of one worksheet: maps worksheet units (0.1 mm, y up) to the
// screen at a zoom of 25 to 400 %, scrolls over the whole sheet, draws the
// dot grid, the objects and the selection, snaps points to the snap grid, and
// offers zoom, grid, drawing-defaults, copy and print commands.

#include "core/ui/pane_help.h"
#include "core/ui/printing.h"
#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"
#include "views/workbook/canvas_interaction.h"
#include "views/workbook/scroll_view.h"

#include "platform/view_interfaces.h"

#include <QImage>
#include <QMimeData>

#include <memory>
#include <vector>

class CNQView : public NQScrollView, public CanvasInputHost, public IPrintable, public IPaneHelp {
    Q_OBJECT
public:
    static constexpr int kMinZoom = 25;
    static constexpr int kMaxZoom = 400;
    // Below this many device pixels between grid dots the grid is not drawn.
    static constexpr int kMinGridPixels = 3;
    // The grid dots' colour, 0x00BBGGRR.
    static constexpr std::uint32_t kGridColour = 0x000080;

    explicit CNQView(CNQDoc* sheet, QWidget* parent = nullptr);
    ~CNQView() override;

    // NQDrawCanvas
    const SheetMapping& Mapping() const override { return m_map; }
    CNQDoc* Sheet() override { return m_sheet; }
    void RepaintArea(const RECT& sheetArea) override;
    void RepaintAll() override;
    QWidget* DialogParent() override { return this; }
    // An object (a plot's menu, a handle's dialog) ends the edit of the
    // current selection and goes back to idle.
    void EndSelectionEdit() override;

    // Once, when the tab is first activated: the sheet's view, the drawing
    // defaults and every object's AttachView.
    void OnInitialUpdate();
    bool IsInitialised() const { return m_initialised; }

    void SetZoom(int percent, bool updateScroll = true);
    int Zoom() const { return m_zoom; }
    // Device pixels per inch of the screen, never fewer than 110.
    int PixelsPerInch() const { return m_map.PixelsPerInch(); }
    // The mapping on a device of the given resolution (printers).
    SheetMapping MappingFor(int pixelsPerInch) const { return SheetMapping(pixelsPerInch, m_zoom); }
    void UpdateScrollSizes();

    // The nearest snap point (halves away from zero in y, upwards in x).
    POINT SnapToGrid(const POINT& p) const override;
    bool SnappingOn() const override { return snapping != 0; }
    void SetSnapping(bool on) override { snapping = on ? 1 : 0; }
    // The system drag rectangle, QApplication::startDragDistance() pixels wide
    // and high, in worksheet units.
    POINT DragSize() const override;
    // The canvas's own context menu: Edit with Copy.
    void ShowEditMenu(const POINT& p) override;
    static POINT SnapToGrid(const POINT& p, int spacingX, int spacingY);
    // Multiples of the spacing from one before the first inside [lo, hi] to
    // one beyond the last.
    static std::vector<int> GridLines(int lo, int hi, int spacing);
    // The dot grid over the device rectangle (painter without transform).
    static void DrawGrid(QPainter& painter, const SheetMapping& map, const QRect& deviceClip, int spacingX,
                         int spacingY);

    // The whole paint pass (grid, objects, selection) on a device.
    void PaintSheet(QPainter& painter, const SheetMapping& map, const QRect& deviceClip);

    void SelectSingleObject(DrawObject* object) override;
    NQSelection& Selection() { return m_selection; }
    NQDrawOptions& DrawingDefaults() { return m_options; }
    int MouseState() const { return m_input.state; }
    CanvasInteraction& Interaction() { return m_input; }

    // Copy: the selection's working copies as SVG (sized in 0.1 mm) and PNG;
    // null without a selection at rest.
    std::unique_ptr<QMimeData> MakeCopyData();
    // Printing: the sheet on one page, from the printable area's corner, at
    // the view's zoom and the device's resolution.
    int PreparePages(const PrintGeometry& geometry) override;
    void PaintPage(QPainter& painter, int page) override;

    // Dialogs run by the commands; exposed so tests can drive them.
    void OnZoomCustom();
    void OnSnapGrid();
    void OnDrawingOptions();
    void OnCopy();
    // "Save Picture...": the selection as Copy draws it, to a PNG or SVG file.
    void OnSavePicture();
    // The worksheet on a page of an exported report: at its drawing scale,
    // or smaller to fit the body, its corner at the body's.
    void PaintFitted(QPainter& painter, int dpi, const QRect& body);
    void OnWhatsThis();

    void SetMessageBox(IMessageBox* box) { m_box = box; }
    IMessageBox* MessageBox();

    // IPaneHelp: F1 on a worksheet opens the sheet's topic; the context-help
    // click opens the topic of the object under it (a plot's), else the
    // sheet's. A sheet without a topic leaves both to the window around it.
    bool OnHelpKey() override;
    int HelpContextAt(const QPoint& point) const override;

    // Settings, worksheet units.
    int snapX = 25, snapY = 25;
    int snapping = 1;
    int gridShown = 0;
    int gridX = 50, gridY = 50;

protected:
    int OnCommand(int id, int code, MenuCommandState* state) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab steps through overlapping objects instead of moving the focus.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void UpdateMapping();
    POINT ToSheet(const QMouseEvent* event) const;
    void UpdateCursor(const QPoint& device);

    CNQDoc* m_sheet;
    NQSelection m_selection;
    NQDrawOptions m_options;
    SheetMapping m_map;
    int m_zoom = 100;
    CanvasInteraction m_input{this, &m_selection, &m_options};
    QPoint m_lastDevice{-1, -1};
    bool m_initialised = false;
    int m_printDpi = 0;
    IMessageBox* m_box = nullptr;
    std::unique_ptr<IMessageBox> m_ownBox;
};
