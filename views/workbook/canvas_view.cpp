/*
 * Draws one worksheet and turns the canvas's Qt events into calls on its CanvasInteraction. Every
 * conversion between worksheet units and device pixels goes through m_map, which is rebuilt
 * whenever the zoom, the scroll position or the viewport size changes. A paint pass draws the grid
 * dots, then the objects, then the selection, with the rubber band on top. Commands go first to
 * the interaction and then to the view's own zoom, grid, copy, help and print handlers. The first
 * canvas of a sheet becomes the sheet's view and passes its repaints on to the sheet's other
 * canvases.
 */
#include "views/workbook/canvas_view.h"

#include "core/ui/command_item.h"
#include "core/ui/parameter_dialogs.h"
#include "core/ui/qt_message_box.h"
#include "platform/output_file.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "views/plot/plot_data.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/workbook/canvas_dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

CNQView::CNQView(CNQDoc* sheet, QWidget* parent) : NQScrollView(parent), m_sheet(sheet) {
    m_selection.Init(this);
    // The next point of a placement follows the pointer with no button held.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Right presses reach the interaction; the menu is opened from there.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    // The mapping is built here, so events that arrive before OnInitialUpdate already have one.
    UpdateMapping();
}

CNQView::~CNQView() {
    // The selection's copies and handles go first; the sheet and its objects
    // forget us (a schematic label repaints itself through its view
    // whenever its parameter changes, also while its sheet has no tab).
    m_selection.End(NQSelection::kCancel);
    if (!m_sheet) return;
    m_sheet->RemoveCanvas(this);
    // When no canvas is left in the list, the sheet and its objects are given a null view.
    if (m_sheet->GetView() == this) {
        // Another window's canvas of the sheet, where there is one, takes over.
        NQDrawCanvas* next = m_sheet->Canvases().empty() ? nullptr : m_sheet->Canvases().front();
        m_sheet->SetView(next);
        for (DrawObject* o = m_sheet->objects.head; o; o = o->m_pNext)
            o->AttachView(next);
    }
}

// An injected box, set through SetMessageBox, wins. Otherwise a Qt box is made once, owned by the
// view and returned on every later call.
IMessageBox* CNQView::MessageBox() {
    if (m_box) return m_box;
    if (!m_ownBox) m_ownBox = std::make_unique<QtMessageBox>(this, GetHelpViewer());
    return m_ownBox.get();
}

void CNQView::OnInitialUpdate() {
    // Repeated activations return here, so AddCanvas and AttachView run once per view.
    if (m_initialised) return;
    m_initialised = true;
    UpdateScrollSizes();
    m_options.sheet = m_sheet;
    m_input.tool = DrawTool(&m_options, DrawTool::kSelect);
    m_sheet->AddCanvas(this);
    // The objects keep the sheet's first canvas; it passes their repaints on
    // to the others.
    if (m_sheet->GetView()) return;
    // Only the first canvas to arrive becomes the sheet's view. A later one just registers and is
    // repainted through the first one's forwarding.
    m_sheet->SetView(this);
    for (DrawObject* o = m_sheet->objects.head; o; o = o->m_pNext)
        o->AttachView(this);
}

void CNQView::UpdateMapping() {
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The density is never below kMinPixelsPerInch. The scroll bars' values shift the device
    // origin, so the mapping has to be rebuilt after every scroll.
    m_map = SheetMapping(std::max(logicalDpiX(), SheetMapping::kMinPixelsPerInch), m_zoom, scroll);
}

void CNQView::SetZoom(int percent, bool updateScroll) {
    m_zoom = percent;
    UpdateMapping();
    if (updateScroll) UpdateScrollSizes();
}

void CNQView::UpdateScrollSizes() {
    // The sheet runs from y = -height to 0 because y points up. The unscrolled mapping gives the
    // full size in pixels.
    const SheetMapping unscrolled(m_map.PixelsPerInch(), m_zoom);
    const QRect r = unscrolled.ToDevice(RECT{0, -m_sheet->height, m_sheet->width, 0});
    const QSize area = viewport()->size();
    // The range is the content minus the viewport, never below 0. For example, a sheet 1200 px
    // wide in an 800 px viewport gives a range of 0..400, a page step of 800 and a single step of
    // 80.
    horizontalScrollBar()->setRange(0, std::max(0, r.width() - area.width()));
    horizontalScrollBar()->setPageStep(std::max(1, area.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, area.width() / 10));
    verticalScrollBar()->setRange(0, std::max(0, r.height() - area.height()));
    verticalScrollBar()->setPageStep(std::max(1, area.height()));
    verticalScrollBar()->setSingleStep(std::max(1, area.height() / 10));
    // setRange may have clamped the bars' values, so the mapping is taken from them again.
    UpdateMapping();
    SyncBorrowedScrollBar();
}

void CNQView::RepaintArea(const RECT& sheetArea) {
    // The device rectangle is widened by two pixels on every side before it is invalidated.
    viewport()->update(m_map.ToDevice(sheetArea).adjusted(-2, -2, 2, 2));
    // Only the sheet's view forwards. Another CNQView fails this check, so the repaint does not
    // bounce back.
    if (m_sheet && m_sheet->GetView() == this)
        for (NQDrawCanvas* other : m_sheet->Canvases())
            if (other != this) other->RepaintArea(sheetArea);
}

void CNQView::RepaintAll() {
    viewport()->update();
    if (m_sheet && m_sheet->GetView() == this)
        for (NQDrawCanvas* other : m_sheet->Canvases())
            if (other != this) other->RepaintAll();
}

POINT CNQView::SnapToGrid(const POINT& p, int spacingX, int spacingY) {
    // A spacing of zero or less is treated as 1.
    const double sx = spacingX > 0 ? spacingX : 1;
    const double sy = spacingY > 0 ? spacingY : 1;
    // In x, halves round upward. With a spacing of 50, x = 25 gives 50 and x = -25 gives 0.
    const double x = std::floor((p.x + sx / 2) / sx) * sx;
    // In y, the magnitude is rounded and then the sign is restored, so halves go away from zero: y
    // = 25 gives 50 and y = -25 gives -50.
    const double ay = std::floor((std::abs(static_cast<double>(p.y)) + sy / 2) / sy) * sy;
    return POINT{static_cast<std::int32_t>(x), static_cast<std::int32_t>(p.y < 0 ? -ay : ay)};
}

POINT CNQView::SnapToGrid(const POINT& p) const {
    return SnapToGrid(p, snapX, snapY);
}

std::vector<int> CNQView::GridLines(int lo, int hi, int spacing) {
    std::vector<int> lines;
    if (spacing <= 0 || hi < lo) return lines;
    const std::int64_t s = spacing;
    // Floor and ceiling divisions that hold for negative coordinates too.
    auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // -floorDiv(-lo, s) is the ceiling of lo/s. For lo = -30, hi = 120 and s = 50, first is -50
    // and last is 150, giving -50, 0, 50, 100 and 150. The 64-bit arithmetic keeps the one-step
    // extension clear of int overflow.
    const std::int64_t first = (-floorDiv(-static_cast<std::int64_t>(lo), s) - 1) * s;
    const std::int64_t last = (floorDiv(hi, s) + 1) * s;
    for (std::int64_t v = first; v <= last; v += s)
        lines.push_back(static_cast<int>(v));
    return lines;
}

void CNQView::DrawGrid(QPainter& painter, const SheetMapping& map, const QRect& deviceClip, int spacingX,
                       int spacingY) {
    if (spacingX <= 0 || spacingY <= 0 || deviceClip.isEmpty()) return;
    // Dots closer than a few pixels are noise, and there would be millions.
    if (spacingX * map.Scale() < kMinGridPixels || spacingY * map.Scale() < kMinGridPixels) return;
    const POINT a = map.ToSheet(deviceClip.topLeft());
    const POINT b = map.ToSheet(deviceClip.bottomRight());
    // With y pointing up, the clip's corners can map in reverse order, so min and max put each
    // range in order.
    const std::vector<int> xs = GridLines(std::min(a.x, b.x), std::max(a.x, b.x), spacingX);
    const std::vector<int> ys = GridLines(std::min(a.y, b.y), std::max(a.y, b.y), spacingY);
    // One row of dots, stamped at every grid row: far cheaper than a point
    // per dot.
    QImage row(deviceClip.width(), 1, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    const QRgb dot = qRgb(128, 0, 0);
    auto* line = reinterpret_cast<QRgb*>(row.scanLine(0));
    for (int x : xs) {
        const int dx = map.ToDevice(POINT{x, 0}).x() - deviceClip.left();
        if (dx >= 0 && dx < row.width()) line[dx] = dot;
    }
    painter.save();
    // The row is placed in device pixels, so the sheet transform must not apply to it. save and
    // restore give the caller back its transform.
    painter.resetTransform();
    for (int y : ys) {
        const int dy = map.ToDevice(POINT{0, y}).y();
        // Rows outside the clip are skipped, including the extra line GridLines adds at each end.
        if (dy >= deviceClip.top() && dy <= deviceClip.bottom())
            painter.drawImage(deviceClip.left(), dy, row);
    }
    painter.restore();
}

void CNQView::PaintSheet(QPainter& painter, const SheetMapping& map, const QRect& deviceClip) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The grid is drawn before the transform is set because DrawGrid works in device pixels.
    if (gridShown) DrawGrid(painter, map, deviceClip, gridX, gridY);
    painter.setTransform(map.Transform());
    DrawDC dc{painter, map};
    // The flag passed here is set while a selection is being edited or an object is being placed.
    m_sheet->DrawObjects(dc, m_selection.mode != 0 || m_selection.placing);
    // The selection is painted after the objects, so its copies and handles lie on top.
    m_selection.Paint(dc);
}

void CNQView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Only the exposed rectangle is cleared and handed on as the clip.
    painter.fillRect(event->rect(), Qt::white);
    PaintSheet(painter, m_map, event->rect());
    const RECT band = m_input.RubberRect();
    // The band is drawn only while the left button holds it open. RubberRect is already empty when
    // nothing has been drawn.
    if (m_input.state == CanvasInteraction::kRubberBand && m_input.rubberDrawn) {
        // The band in device pixels: a dotted one-pixel outline.
        QPen pen(ColourFromRgb(CanvasInteraction::kRubberColour));
        pen.setStyle(Qt::DotLine);
        pen.setWidth(0);
        painter.resetTransform();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRect r = m_map.ToDevice(band);
        // A zero-width pen is one device pixel at any zoom. Shrinking by one keeps the right and
        // bottom edges inside the band's pixels.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void CNQView::resizeEvent(QResizeEvent* event) {
    NQScrollView::resizeEvent(event);
    // The viewport size changes the scroll ranges, and they in turn change the mapping.
    UpdateScrollSizes();
}

void CNQView::scrollContentsBy(int, int) {
    // Because the origin moved, the whole viewport is repainted rather than the old pixels being
    // shifted.
    UpdateMapping();
    viewport()->update();
}

void CNQView::focusOutEvent(QFocusEvent* event) {
    // The interaction is told first, so a held drag or band is settled before Qt finishes the
    // focus change.
    m_input.FocusLost();
    NQScrollView::focusOutEvent(event);
}

POINT CNQView::ToSheet(const QMouseEvent* event) const {
    return m_map.ToSheet(event->position().toPoint());
}

POINT CNQView::DragSize() const {
    const int d = QApplication::startDragDistance();
    // The same pixel distance is converted for both axes, so the result shrinks as the zoom grows.
    return POINT{m_map.PixelsToUnits(d), m_map.PixelsToUnits(d)};
}

void CNQView::UpdateCursor(const QPoint& device) {
    // The pointer shape over the handles of a selection; the arrow while a
    // handle is dragged.
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int state = m_input.state;
    if (m_selection.mode != 0 && hasFocus() && state != CanvasInteraction::kDraggingHandle &&
        state != CanvasInteraction::kPlacingNext) {
        const POINT p = m_map.ToSheet(device);
        bool set = false;
        // The loop stops at the first handle that claims the point, so earlier handles in the list
        // win where handles overlap.
        for (SelectHandle* h = m_selection.handles.head; h && !set; h = h->m_pNext)
            set = h->SetCursorIfHit(p, &shape);
    }
    viewport()->setCursor(shape);
}

void CNQView::mousePressEvent(QMouseEvent* event) {
    // The press pixel is remembered, so a move event reported at the same pixel is not taken as
    // motion.
    m_lastDevice = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_input.LeftPress(ToSheet(event));
    } else if (event->button() == Qt::RightButton) {
        m_input.RightPress(ToSheet(event));
    }
    event->accept();
}

void CNQView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint device = event->position().toPoint();
    // Moves that do not change the pixel, including repeats Qt may send, do not reach the
    // interaction. The cursor is still refreshed.
    if (device != m_lastDevice) {
        m_lastDevice = device;
        m_input.Move(ToSheet(event));
    }
    UpdateCursor(device);
    event->accept();
}

void CNQView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Buttons other than left and right are accepted but do nothing.
        m_input.LeftRelease(ToSheet(event));
    } else if (event->button() == Qt::RightButton) {
        m_input.RightRelease();
    }
    event->accept();
}

void CNQView::keyPressEvent(QKeyEvent* event) {
    // The canvas's own keys stop here: handed on, Tab would move the focus
    // from the parent.
    switch (event->key()) {
    case Qt::Key_Control:
        // Auto-repeat is ignored, so CtrlPressed runs once per hold and CtrlReleased once per
        // release.
        if (!event->isAutoRepeat()) m_input.CtrlPressed();
        break;
    case Qt::Key_Escape:
        m_input.Escape();
        break;
    case Qt::Key_Space:
        m_input.Space();
        break;
    case Qt::Key_Tab:
        m_input.Tab();
        break;
    case Qt::Key_Backtab:
        break; // no backward step; the focus stays
    default:
        NQScrollView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CNQView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) m_input.CtrlReleased();
    // Unlike a press, a release is always handed to the base class as well.
    NQScrollView::keyReleaseEvent(event);
}

void CNQView::contextMenuEvent(QContextMenuEvent* event) {
    // The right press has already opened the menu.
    event->accept();
}

void CNQView::ShowEditMenu(const POINT& p) {
    QMenu menu(QStringLiteral("Edit"), this);
    AddCommandItem(menu, CommandPane::Canvas, ID_EDIT_COPY);
    UpdateMenu(&menu);
    // The sheet point is mapped to viewport pixels and then to the screen. If the menu closes
    // without a choice, nothing runs.
    QAction* chosen = menu.exec(viewport()->mapToGlobal(m_map.ToDevice(p)));
    if (chosen) RunCommand(chosen->data().toInt());
}

void CNQView::EndSelectionEdit() {
    // The selection ends before the interaction goes idle, so no state is left pointing at the
    // ended edit.
    m_selection.End(0);
    m_input.EndedFromOutside();
}

void CNQView::SelectSingleObject(DrawObject* object) {
    // The handle size is set before Select, so the handles it builds use it.
    m_selection.handleCx = 3;
    m_selection.handleCy = 3;
    m_selection.Select({object});
    m_input.SelectedFromOutside();
}

int CNQView::OnCommand(int id, int code, MenuCommandState* state) {
    const bool update = code == kMenuUpdate;
    // Every id handled here returns 1, whether updating or running. A disabled command does
    // nothing when invoked.
    auto answer = [&](bool enabled, auto&& run) {
        if (update) {
            if (state) state->enabled = enabled;
        } else if (enabled) {
            run();
        }
        return 1;
    };
    // Tool and group commands are claimed by the interaction before the view's own ids are
    // checked.
    if (m_input.OnCommand(id, update, state)) return 1;
    switch (id) {
    case ID_ZOOM_50:
    case ID_ZOOM_100:
    case ID_ZOOM_200: {
        const int zoom = id == ID_ZOOM_50 ? 50 : id == ID_ZOOM_100 ? 100 : 200;
        return answer(true, [&] {
            SetZoom(zoom, true);
            RepaintAll();
        });
    }
    case ID_ZOOM_CUSTOM:
        return answer(true, [&] { OnZoomCustom(); });
    case ID_SNAP_GRID:
        return answer(true, [&] { OnSnapGrid(); });
    case ID_DRAWING_OPTIONS:
        return answer(true, [&] { OnDrawingOptions(); });
    case ID_EDIT_COPY:
        // Copy and Save Picture need a selection at rest, which matches the null MakeCopyData
        // returns otherwise.
        return answer(m_input.state == CanvasInteraction::kSelected, [&] { OnCopy(); });
    case ID_PLOT_SAVE_PICTURE:
        return answer(m_input.state == CanvasInteraction::kSelected, [&] { OnSavePicture(); });
    case ID_WHATS_THIS: {
        // What's This needs exactly one selected object with a working copy that has a nonzero
        // topic.
        const bool one = m_selection.selected.count == 1 && m_selection.selected.head->copy &&
                         m_selection.selected.head->copy->GetHelpContext() != 0;
        return answer(one, [&] { OnWhatsThis(); });
    }
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        return answer(true, [&] { RunPrintCommand(static_cast<unsigned>(id), this, *this, MessageBox()); });
    default:
        return 0;
    }
}

void CNQView::OnZoomCustom() {
    EditELDoubleDlg dialog(this);
    dialog.m_prompt = "Enter Zoom %";
    dialog.m_value = m_zoom;
    // The typed value is truncated, never rounded by the field's display.
    dialog.m_digits = 10;
    if (dialog.exec() != QDialog::Accepted) return;
    const double truncated = std::trunc(dialog.m_value);
    // The truncated value must lie in 25..400. For example, 150.9 gives 150 and 24.9 gives 24,
    // which is refused. NaN fails both comparisons and is refused too.
    if (!(truncated >= kMinZoom && truncated <= kMaxZoom)) {
        MessageBox()->Show("Zoom must be between 25% and 400%", IMessageBox::Ok, 0);
        return;
    }
    SetZoom(static_cast<int>(truncated), true);
    RepaintAll();
}

void CNQView::OnSnapGrid() {
    EditSnapGridDlg dialog(this, MessageBox(), snapping, gridShown, snapX, gridX);
    if (dialog.exec() != QDialog::Accepted) return;
    snapping = dialog.snapping;
    gridShown = dialog.gridShown;
    // The dialog offers one spacing per kind, and it is applied to both axes.
    snapX = snapY = dialog.snapUnits;
    gridX = gridY = dialog.gridUnits;
    RepaintAll();
}

void CNQView::OnDrawingOptions() {
    DrawingOptionsDialog dialog(this, m_options.lineStyle, m_options.lineColour, m_options.textColour,
                                m_options.dotRadius);
    if (dialog.exec() != QDialog::Accepted) return;
    m_options.lineStyle = dialog.LineStyle();
    m_options.lineColour = dialog.LineColour();
    m_options.textColour = dialog.TextColour();
    // Only the defaults for new objects change. Nothing is repainted, because existing objects are
    // untouched.
    m_options.dotRadius = dialog.DotRadius();
}

std::unique_ptr<QMimeData> CNQView::MakeCopyData() {
    if (m_input.state != CanvasInteraction::kSelected || m_selection.selected.count == 0) return nullptr;
    RECT b = NormalizeRect(m_selection.GetBounds());
    // Both extents include their last unit.
    b.right = SatAdd(b.right, 1);
    b.top = SatAdd(b.top, -1);
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    // An empty or overflowing frame yields no data at all.
    if (w <= 0 || h <= 0) return nullptr;
    // The working copies are drawn, so that the picture matches its frame.
    auto drawCopies = [&](QPainter& painter, const SheetMapping& map) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setTransform(map.Transform());
        DrawDC dc{painter, map};
        for (DrawSelectContext* c = m_selection.selected.head; c; c = c->m_pNext)
            if (DrawObject* o = c->copy ? c->copy : c->object) o->Draw(dc, false);
    };
    // SVG at 254 dots per inch: one unit is one dot, 0.1 mm.
    constexpr int kSvgDpi = SheetMapping::kUnitsPerInch;
    QByteArray svg;
    {
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setResolution(kSvgDpi);
        generator.setSize(QSize(w, h));
        generator.setViewBox(QRect(0, 0, w, h));
        QPainter painter(&generator);
        // At 254 dots per inch and 100 %, one unit is one SVG pixel. The offset moves the frame's
        // corner to the image origin.
        const SheetMapping map(kSvgDpi, 100, QPoint(b.left, -b.bottom));
        drawCopies(painter, map);
    }
    const SheetMapping screen(m_map.PixelsPerInch(), m_zoom, {});
    // The PNG uses the screen's density and the view's zoom. The unscrolled rectangle gives its
    // size, and the scrolled mapping below moves that rectangle to (0, 0).
    const QRect device = screen.ToDevice(b);
    // The image is at least 1 by 1 even when the frame rounds to nothing.
    QImage png(std::max(1, device.width()), std::max(1, device.height()), QImage::Format_RGB32);
    png.fill(Qt::white);
    {
        QPainter painter(&png);
        const SheetMapping map(m_map.PixelsPerInch(), m_zoom, device.topLeft());
        drawCopies(painter, map);
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/svg+xml"), svg);
    data->setImageData(png);
    // A plot copied alone brings its curves as a table of numbers too.
    if (m_selection.selected.count == 1) {
        DrawSelectContext* only = m_selection.selected.head;
        const auto* plot = dynamic_cast<const PlotDocContext*>(only->copy ? only->copy : only->object);
        if (plot && plot->Plot()) {
            const std::vector<TraceData> traces = PlotTraceData(*plot->Plot());
            // A table too large to read back is left out; the picture goes still.
            if (!traces.empty() && TraceTableOverflow(traces).empty())
                data->setText(QString::fromStdString(FormatTraceTable(traces, '\t')));
        }
    }
    return data;
}

void CNQView::OnSavePicture() {
    std::unique_ptr<QMimeData> data = MakeCopyData();
    if (!data) return;
    // Both formats come from the same MakeCopyData, so the file matches what Copy puts on the
    // clipboard.
    const QString path = ChoosePlotFile(DialogParent(), true, QStringLiteral("Save Picture"),
                                        QStringLiteral("PNG pictures (*.png);;SVG pictures (*.svg)"));
    if (path.isEmpty()) return;
    std::vector<BYTE> bytes;
    // Any name not ending in .svg, case ignored, is written as PNG.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
        bytes.assign(svg.begin(), svg.end());
    } else {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG");
        bytes.assign(png.begin(), png.end());
    }
    std::string why;
    // A failed write reports the path and the writer's reason, with the command's help topic.
    if (!WriteOutputFile(path.toStdString(),
                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why))
        QtMessageBox(DialogParent(), nullptr)
            .Show("Cannot write the file " + path.toStdString() + ": " + why, IMessageBox::Ok,
                  CommandHelpContext(ID_PLOT_SAVE_PICTURE));
}

void CNQView::OnCopy() {
    std::unique_ptr<QMimeData> data = MakeCopyData();
    // release hands ownership of the data to the clipboard.
    if (data) QApplication::clipboard()->setMimeData(data.release());
}

int CNQView::PreparePages(const PrintGeometry& geometry) {
    // The whole sheet always goes on one page. Only the printer's horizontal density is kept for
    // PaintPage.
    m_printDpi = geometry.dpiX;
    return 1;
}

void CNQView::PaintPage(QPainter& painter, int) {
    const SheetMapping map(m_printDpi, m_zoom);
    // With no scroll offset, the page clip covers the whole sheet from its corner.
    const QRect page = map.ToDevice(RECT{0, -m_sheet->height, m_sheet->width, 0});
    PaintSheet(painter, map, page);
}

void CNQView::PaintFitted(QPainter& painter, int dpi, const QRect& body) {
    const RECT sheet{0, -m_sheet->height, m_sheet->width, 0};
    const QRect size = SheetMapping(dpi, m_zoom).ToDevice(sheet);
    // The scale is never above 1. A sheet 2000 px wide at the given dpi in a 1000 px body gives
    // 0.5, so 300 dpi becomes 150.
    const double scale = std::min({1.0, body.width() / std::max(1.0, double(size.width())),
                                   body.height() / std::max(1.0, double(size.height()))});
    // The drawing objects place themselves through the mapping (some in
    // device pixels), so the mapping, not the painter, scales and places it.
    const SheetMapping map(std::max(1, static_cast<int>(dpi * scale)), m_zoom, -body.topLeft());
    PaintSheet(painter, map, map.ToDevice(sheet));
}

int CNQView::HelpContextAt(const QPoint& point) const {
    // The point is in widget coordinates, so it is mapped into the viewport before the mapping
    // turns it into sheet units. Hits use the interaction's current tolerance.
    DrawObject* object =
        m_sheet ? m_sheet->FindObjectAt(m_map.ToSheet(viewport()->mapFrom(this, point)), m_input.hitTolerance)
                : nullptr;
    int context = 0;
    // A plot keeps its topic in its plot document (its own "What's This").
    if (const auto* plot = dynamic_cast<const PlotDocContext*>(object))
        context = plot->Plot() ? plot->Plot()->m_helpContextId : 0;
    else if (object)
        context = object->GetHelpContext();
    // Zero from the object falls back to the sheet's topic, and zero there leaves the help to the
    // surrounding window.
    return context != 0 ? context : m_sheet ? m_sheet->helpContext : 0;
}

bool CNQView::OnHelpKey() {
    // The result is true when Show returns nonzero.
    return NQHelpContext(m_sheet ? m_sheet->helpContext : 0).Show() != 0;
}

void CNQView::OnWhatsThis() {
    // This uses the same condition that enables the command, so a stale invocation does nothing.
    if (m_selection.selected.count != 1 || !m_selection.selected.head->copy) return;
    NQHelpContext(m_selection.selected.head->copy->GetHelpContext()).Show();
}
