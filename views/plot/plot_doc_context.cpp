/*
 * Shows a plot as a worksheet rectangle: the object creates and owns a PlotDocument, binds it to
 * its result path once the sheet has a workbook, hands it the widened bounds for layout and asks
 * it to paint. Construction, reading a record, AttachSheet and OnSheetReady each end in BindPath,
 * which asks for traces once per plot, since m_pathBound is cleared only when MakePlot makes a new
 * plot. Copies made by Clone point at the same plot without owning it, so only the owner deletes
 * it. Handle ids below 20 belong to the rectangle, and kMarkerHandleId moves the plot's marker.
 */
#include "views/plot/plot_doc_context.h"

#include "core/ui/command_item.h"
#include "views/drawing/menu_command_view.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_document.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace {

// The plot's context menu: every command goes to the plot.
class PlotMenuHandler : public NQContextMenuHandler {
public:
    explicit PlotMenuHandler(PlotDocument* plot) : m_plot(plot) {}
    // Answers 0 when no plot is attached.
    int OnMenuCommand(int id, int code, MenuCommandState* ui, void*) override {
        return m_plot ? m_plot->OnMenuCommand(id, code, ui) : 0;
    }
    void GetContextMenu(ContextMenu& menu) override {
        menu.handler = this;
        // Cleared first so that a reused menu record keeps no earlier items.
        menu.items.clear();
        if (m_plot) m_plot->GetContextMenu(menu);
    }

private:
    PlotDocument* m_plot;
};

} // namespace

// ------------------------------------------------------------ PlotDocContext

PlotDocContext::PlotDocContext(const NQDrawOptions& options, const char* resultPath, const char* plotTitle,
                               int helpContextId)
    : NQDrawRectangle(options), m_sheet(options.sheet), m_resultPath(resultPath ? resultPath : ""),
      m_plotTitle(plotTitle ? plotTitle : "") {
    // The plot must exist before its help id is set and the path is bound.
    MakePlot();
    m_plot->m_helpContextId = helpContextId;
    BindPath();
}

PlotDocContext::PlotDocContext() = default;

// The copy shares the plot with m_ownsPlot false, so deleting a working copy leaves the owner's
// plot alive.
PlotDocContext::PlotDocContext(const PlotDocContext& other)
    : NQDrawRectangle(other), m_sheet(other.m_sheet), m_plot(other.m_plot), m_ownsPlot(false),
      m_pathBound(other.m_pathBound), m_dragStart(other.m_dragStart), m_resultPath(other.m_resultPath),
      m_plotTitle(other.m_plotTitle) {}

PlotDocContext::~PlotDocContext() {
    if (m_ownsPlot) delete m_plot;
}

void PlotDocContext::MakePlot() {
    // A shared plot is left to its owner; only an owned one is deleted here.
    if (m_ownsPlot) delete m_plot;
    m_plot = new PlotDocument(m_plotTitle);
    m_ownsPlot = true;
    m_plot->m_owner = this;
    // The new plot has no traces yet, so the path must be bound again.
    m_pathBound = false;
}

void PlotDocContext::BindPath() {
    // Without a path or a workbook nothing is marked, so AttachSheet or OnSheetReady can try again
    // later.
    if (m_pathBound || !m_plot || m_resultPath.empty()) return;
    ISheetWorkbook* workbook = m_sheet ? m_sheet->GetWorkbook() : nullptr;
    if (!workbook) return;
    m_pathBound = true;
    m_plot->AddTraceByName(m_resultPath, workbook);
}

NQDrawCanvas* PlotDocContext::Canvas() const {
    return m_sheet ? m_sheet->GetView() : nullptr;
}

void PlotDocContext::Invalidate() {
    if (NQDrawCanvas* canvas = Canvas()) canvas->RepaintArea(NormalizeRect(bounds));
}

// ------------------------------------------------------------------ record

void PlotDocContext::Serialize(Archive& ar) {
    // Writes the type code, the rectangle, version 1, a spare zero, path, title, pen and colour,
    // then a zero plot-record flag, so a stored object carries no plot record.
    if (ar.IsStoring()) {
        ar << GetTypeCode();
        NQDrawRectangle::Serialize(ar);
        ar << std::int16_t{1} << std::int32_t{0} << m_resultPath << m_plotTitle << penWidth << penStyle
           << static_cast<std::int32_t>(colour) << std::int32_t{0};
        return;
    }
    std::int16_t code = 0; // the rectangle part's type code
    ar >> code;
    NQDrawRectangle::Serialize(ar);
    std::int16_t version = 0;
    std::int32_t spare = 0;
    std::int32_t c = 0;
    std::int32_t plotRecord = 0;
    // Read in the order written; a nonzero last field means a plot record follows.
    ar >> version >> spare >> m_resultPath >> m_plotTitle >> penWidth >> penStyle >> c >> plotRecord;
    colour = static_cast<std::uint32_t>(c);
    // The plot is rebuilt and its path bound before any stored plot record is read into it.
    MakePlot();
    BindPath();
    if (plotRecord != 0) m_plot->Serialize(ar);
    RecalcBounds();
}

void PlotDocContext::AttachSheet(CNQDoc* sheet) {
    m_sheet = sheet;
    BindPath();
}

void PlotDocContext::OnSheetReady(CNQDoc* sheet) {
    m_sheet = sheet;
    if (m_plot) {
        m_plot->m_sheet = sheet;
        BindPath();
        // Traces the plot could not find before are resolved now that the sheet is ready.
        m_plot->ResolvePendingTraces();
    }
    RecalcBounds();
}

// ---------------------------------------------------------------- drawing

void PlotDocContext::Draw(DrawDC& dc, bool erase) {
    const RECT b = NormalizeRect(bounds);
    QPainter& p = dc.painter;
    // Skips all work when the painter's clip misses the object.
    if (p.hasClipping() &&
        !p.clipBoundingRect().intersects(QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top)))
        return;
    // An erase request only schedules a repaint of the area through the view.
    if (erase) {
        Invalidate();
        return;
    }
    if (!m_plot) return;
    // Layout is redone only when the plot has asked for it.
    if (m_plot->m_layoutNeeded) m_plot->Layout(bounds);
    m_plot->DrawPlot(dc);
}

void PlotDocContext::DrawOutline(DrawDC& dc) {
    QPen pen(QColor(0, 0, 0));
    // A cosmetic pen stays one device pixel wide at any zoom.
    pen.setCosmetic(true);
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    const RECT r = NormalizeRect(rect);
    dc.painter.save();
    dc.painter.setPen(pen);
    dc.painter.setBrush(Qt::NoBrush);
    dc.painter.drawRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
    dc.painter.restore();
}

void PlotDocContext::RecalcBounds() {
    NQDrawRectangle::RecalcBounds();
    bounds = WidenRect(bounds, 2, 1);
    // The plot is laid out in the widened bounds, the same area that is repainted and hit-tested.
    if (m_plot) m_plot->Layout(bounds);
}

bool PlotDocContext::HitTest(const POINT& point, int) const {
    // A hidden plot cannot be hit, so clicks pass through it.
    return m_plot && m_plot->m_plotShown && PtInRect(bounds, point);
}

// ------------------------------------------------------------ edit and handles

DrawObject* PlotDocContext::Clone(int) const {
    return new PlotDocContext(*this);
}

bool PlotDocContext::ApplyEdit(DrawObject* copy, CNQDoc* sheet) {
    return NQDrawRectangle::ApplyEdit(copy, sheet);
}

void PlotDocContext::CancelEdit(DrawObject* copyObject, CNQDoc* sheet) {
    const auto* copy = static_cast<const PlotDocContext*>(copyObject);
    // An unchanged rectangle needs no relayout or repaint.
    if (copy->rect == rect) return;
    RecalcBounds();
    NQDrawCanvas* canvas = sheet && sheet->GetView() ? sheet->GetView() : Canvas();
    if (!canvas) return;
    canvas->RepaintArea(NormalizeRect(bounds));
    // Both the restored and the abandoned bounds are repainted.
    canvas->RepaintArea(NormalizeRect(copy->bounds));
}

int PlotDocContext::CreateHandles(NQSelection* selection, int placing) {
    if (selection && m_plot && m_plot->m_markerEnabled) {
        // The marker is placed first so that its handle starts at the marker's current point.
        m_plot->Marker().Place();
        selection->AppendHandle(new PlotMarkerHandle(selection, this, &m_plot->Marker()));
    }
    NQDrawRectangle::CreateHandles(selection, placing);
    return kHandlesDrawOutline;
}

void PlotDocContext::BeginHandleDrag(int, const POINT&) {
    // Kept so that EndHandleDrag can tell whether the rectangle moved.
    m_dragStart = rect;
}

void PlotDocContext::DragHandle(int id, const POINT& p) {
    if (id < 20)
        NQDrawRectangle::DragHandle(id, p);
    else if (id == kMarkerHandleId && m_plot)
        m_plot->Marker().DragTo(p.x, p.y);
}

void PlotDocContext::EndHandleDrag(int id, const POINT& p) {
    // A marker drag ends as one more drag step; the rectangle is untouched.
    if (id > 19) {
        DragHandle(id, p);
        return;
    }
    NQDrawRectangle::DragHandle(id, p);
    // The old bounds are kept to repaint both areas when the rectangle moved.
    const RECT before = NormalizeRect(bounds);
    RecalcBounds();
    if (!(rect == m_dragStart)) {
        if (NQDrawCanvas* canvas = Canvas()) {
            canvas->RepaintArea(before);
            canvas->RepaintArea(NormalizeRect(bounds));
        }
    }
}

void PlotDocContext::GetHandlePosition(int id, POINT* point, RECT* out, int mode) const {
    if (id < 20) {
        NQDrawRectangle::GetHandlePosition(id, point, out, mode);
        return;
    }
    // Ids other than the marker's above 19 leave the point unchanged.
    if (id == kMarkerHandleId && m_plot && point) {
        PlotMarker& marker = m_plot->Marker();
        *point = POINT{marker.m_handleX, marker.m_handleY};
    }
}

// ------------------------------------------------------------ context menu

bool PlotDocContext::OnContextMenu(const POINT& p, NQDrawCanvas* canvas) {
    if (!m_plot) return false;
    // The handler lives on the stack only while the menu is shown.
    PlotMenuHandler handler(m_plot);
    ContextMenu items;
    handler.GetContextMenu(items);
    QWidget* parent = canvas ? canvas->DialogParent() : nullptr;
    // The menu's commands go to the plot first and then through the
    // worksheet view's routing, which serves "&Copy".
    auto* view = dynamic_cast<NQMenuCommandView*>(parent);
    if (auto* host = dynamic_cast<NQContextMenuHost*>(parent)) handler.RegisterWith(host);
    QMenu menu(parent);
    for (const ContextMenuItem& item : items.items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = AddCommandItem(menu, item);
        const MenuCommandState state =
            view ? view->CommandStateOf(item.commandId) : items.QueryState(item.commandId);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
    }
    // Without a parent widget the menu opens at the mouse pointer.
    const QPoint at = parent ? parent->mapToGlobal(canvas->Mapping().ToDevice(p)) : QCursor::pos();
    if (QAction* chosen = menu.exec(at)) {
        const int id = chosen->data().toInt();
        if (view)
            view->RunCommand(id);
        else
            items.Run(id);
    }
    // True whenever a plot exists, whether or not a command was chosen.
    return true;
}

NQContextMenuHandler* PlotDocContext::CreateContextMenuHandler(NQDrawCanvas* canvas) {
    // None without a plot or any canvas to show a menu on.
    if (!m_plot || !(canvas || Canvas())) return nullptr;
    return new PlotMenuHandler(m_plot);
}

// ---------------------------------------------------------- PlotMarkerHandle

PlotMarkerHandle::PlotMarkerHandle(NQSelection* selection, PlotDocContext* object, PlotMarker* marker)
    : SelectHandle(selection, object, PlotDocContext::kMarkerHandleId, kFlags, kCursorWE),
      cx(selection ? selection->handleCx : 3), cy(selection ? selection->handleCy : 3), marker(marker) {}

void PlotMarkerHandle::UpdateFromObject() {
    object->GetHandlePosition(id, &point, nullptr, 1);
    dragPoint = point;
}

// The marker is where the handle is: after an axis change, a typed
// position or a recalculation the handle follows the marker's line.
POINT PlotMarkerHandle::At() const {
    // Without a marker the handle stays at its last drag point.
    return marker ? POINT{marker->m_handleX, marker->m_handleY} : dragPoint;
}

int PlotMarkerHandle::HitTest(const POINT& p) const {
    const SheetMapping& map = selection->Mapping();
    const QPoint d = map.ToDevice(At());
    const QPoint q = map.ToDevice(p);
    // A hit within cx by cy device pixels of the apex answers 2: with cx 3, a press 3 pixels to
    // the side hits and 4 misses.
    return std::abs(q.x() - d.x()) <= cx && std::abs(q.y() - d.y()) <= cy ? 2 : 0;
}

void PlotMarkerHandle::Draw(DrawDC& dc) {
    const QPoint d = dc.map.ToDevice(At());
    // Apex at the marker point, base 2·cy below it and cx to each side: with 3 and 3, a triangle 6
    // wide and 6 tall.
    const QPoint triangle[] = {d, QPoint(d.x() - cx, d.y() + 2 * cy), QPoint(d.x() + cx, d.y() + 2 * cy)};
    dc.painter.save();
    // The points are already in device pixels, so the sheet's transform is dropped.
    dc.painter.resetTransform();
    dc.painter.setPen(QPen(Qt::black, 0));
    dc.painter.setBrush(QColor(0x80, 0x80, 0x80));
    dc.painter.drawPolygon(triangle, 3);
    dc.painter.restore();
}

RECT PlotMarkerHandle::PaintArea() const {
    return object ? NormalizeRect(object->GetBounds()) : RECT{};
}

void RegisterPlotDrawObjects() {
    // Records made with kPlotDocContext are rebuilt through the empty constructor.
    RegisterDrawObjectType(kPlotDocContext, &MakeDrawObject<PlotDocContext>);
}
