/*
 * Implements framed views that show a workbook result on a sheet. ResultViewBase finds the result
 * by its path, either at once or in OnSheetReady once the workbook has finished deferred
 * initialisation. It becomes a data-flow user of that result and handles the rectangle, context
 * menu and the shared record. PlotSchematic copies the library drawing named by a string result
 * and centres it in its rectangle, reloading when the name changes. PlotFormattedText cuts each
 * line of a formatted-text result at tab stops, draws it from the top down, and offers its cells
 * as tab-separated text through Copy Data.
 */
#include "views/schematic/result_views.h"

#include "core/ui/command_item.h"
#include "views/drawing/menu_command_view.h"
#include "views/drawing/worksheet.h"
#include "views/schematic/schematic_bindings.h"
#include "views/schematic/schematic_lib.h"

#include "core/network/results.h"
#include "res/command_ids.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <memory>

// --- ResultViewBase ------------------------------------------------------------

ResultViewBase::ResultViewBase(const NQDrawOptions& options, std::string path)
    : NQDrawRectangle(options), sheet(options.sheet), resultPath(std::move(path)) {}

// Used for an empty object that a stored record then fills.
ResultViewBase::ResultViewBase() = default;

// A working copy: every field, but no input link of its own.
ResultViewBase::ResultViewBase(const ResultViewBase& other)
    : NQDrawRectangle(other), NQDataUser(), sheet(other.sheet), pendingWorkbook(other.pendingWorkbook),
      dragRect(other.dragRect), resultPath(other.resultPath), secondText(other.secondText),
      m_pResult(other.BoundResult()), m_workingCopy(true) {}

void ResultViewBase::BindPath() {
    ISheetWorkbook* workbook = sheet ? sheet->GetWorkbook() : nullptr;
    if (!workbook) return;
    // While the workbook is still initialising, paths may not resolve, so the lookup waits for
    // OnSheetReady.
    if (workbook->IsDeferredInitPending()) {
        pendingWorkbook = workbook;
        return;
    }
    BindFound(workbook->FindResultPath(resultPath));
}

void ResultViewBase::BindFound(NQResult* result) {
    // A path naming a result of another kind must not be used as this one.
    if (result && result->GetResultType() == WantedResultType()) Bind(result);
}

NQResult* ResultViewBase::BoundResult() const {
    // A stored pointer counts only while one of this user's input links still has that result as
    // its source.
    if (!m_pResult) return nullptr;
    if (m_workingCopy) return m_pResult;
    // The result unlinks itself from its users when it is destroyed.
    for (NQDataLink* l = m_pInputLinks; l; l = l->m_pNextInUser)
        if (l->m_pSource == m_pResult) return m_pResult;
    return nullptr;
}

void ResultViewBase::LinkTo(NQResult* result) {
    // Binding the same result again adds no second user link.
    if (BoundResult() != result) result->AddUser(this, -1, 1);
    m_pResult = result;
}

void ResultViewBase::Invalidate() {
    NQDrawCanvas* canvas = sheet ? sheet->GetView() : nullptr;
    if (canvas) canvas->RepaintArea(NormalizeRect(rect));
}

void ResultViewBase::InvalidateBoth(const RECT& a, const RECT& b) {
    NQDrawCanvas* canvas = sheet ? sheet->GetView() : nullptr;
    if (!canvas) return;
    canvas->RepaintArea(NormalizeRect(a));
    canvas->RepaintArea(NormalizeRect(b));
}

void ResultViewBase::SetBounds(const RECT& r) {
    rect = r;
    RecalcBounds();
}

void ResultViewBase::OnSheetReady(CNQDoc*) {
    if (pendingWorkbook) {
        ISheetWorkbook* workbook = pendingWorkbook;
        pendingWorkbook = nullptr;
        // The pending workbook is cleared before binding, so binding happens only once.
        BindFound(workbook->FindResultPath(resultPath));
    }
    RecalcBounds();
}

void ResultViewBase::AttachSheet(CNQDoc* s) {
    sheet = s;
    BindPath();
}

void ResultViewBase::DrawOutline(DrawDC& dc) {
    DrawDottedFrame(dc, rect);
}

bool ResultViewBase::ApplyEdit(DrawObject* copyObject, CNQDoc*) {
    // A working copy made by Clone is the only object passed in, so the static cast matches its
    // type.
    const auto* copy = static_cast<const ResultViewBase*>(copyObject);
    // Returns false when nothing editable changed, which tells the caller no edit took place.
    if (rect == copy->rect && colour == copy->colour && penStyle == copy->penStyle &&
        penWidth == copy->penWidth)
        return false;
    rect = copy->rect;
    colour = copy->colour;
    penStyle = copy->penStyle;
    penWidth = copy->penWidth;
    RecalcBounds();
    return true;
}

void ResultViewBase::CancelEdit(DrawObject* copyObject, CNQDoc*) {
    const auto* copy = static_cast<const ResultViewBase*>(copyObject);
    // Both rectangles are repainted, erasing wherever the copy was drawn.
    if (rect == copy->rect) return;
    RecalcBounds();
    InvalidateBoth(rect, copy->rect);
}

void ResultViewBase::BeginHandleDrag(int, const POINT&) {
    // The rectangle at drag start lets EndHandleDrag repaint both the old and new area.
    dragRect = rect;
}

void ResultViewBase::DragHandle(int id, const POINT& p) {
    if (id >= kFirstForeignHandle) return;
    NQDrawRectangle::DragHandle(id, p);
}

void ResultViewBase::EndHandleDrag(int id, const POINT& p) {
    // The final drag position is applied first; foreign handles change nothing, so nothing is
    // repainted for them.
    DragHandle(id, p);
    if (id >= kFirstForeignHandle) return;
    RecalcBounds();
    if (!(rect == dragRect)) InvalidateBoth(dragRect, rect);
}

void ResultViewBase::GetHandlePosition(int id, POINT* point, RECT* r, int mode) const {
    if (id >= kFirstForeignHandle) return;
    NQDrawRectangle::GetHandlePosition(id, point, r, mode);
}

bool ResultViewBase::OnContextMenu(const POINT& p, NQDrawCanvas* canvas) {
    // The "Edit" popup with its one command, routed through the canvas.
    QWidget* parent = canvas ? canvas->DialogParent() : nullptr;
    QMenu edit(QObject::tr("Edit"), parent);
    AddCommandItem(edit, CommandPane::ResultView, ID_EDIT_COPY);
    auto* target = dynamic_cast<NQMenuCommandView*>(parent);
    if (target) target->UpdateMenu(&edit);
    // A text's figures copy as data beside the drawing's Copy; greyed while
    // the text shows nothing.
    const std::string data = CopyDataText();
    if (OffersCopyData())
        AddCommandItem(edit, CommandPane::ResultView, ID_PLOT_COPY_DATA)->setEnabled(!data.empty());
    // Sheet coordinates map to the canvas's device and then to the screen. Without a parent widget
    // the menu opens at the cursor.
    const QPoint at = parent ? parent->mapToGlobal(canvas->Mapping().ToDevice(p)) : QCursor::pos();
    QAction* chosen = edit.exec(at);
    // Copy Data is handled here. Any other chosen command goes to the command view, and without
    // one it does nothing.
    if (chosen && chosen->data().toInt() == ID_PLOT_COPY_DATA) {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(QString::fromStdString(data));
        // The clipboard takes ownership of the mime data, so the unique pointer gives it up.
        QGuiApplication::clipboard()->setMimeData(mime.release());
    } else if (chosen && target) {
        target->RunCommand(chosen->data().toInt());
    }
    return true;
}

void ResultViewBase::RecalcBounds() {
    // The bounds start from the rectangle with its right edge one further and its bottom one
    // lower. This is normalized and then widened by 2 and 1, so frame pixels on the edge are
    // repainted too.
    const RECT grown =
        NormalizeRect(RECT{rect.left, rect.top, SatAdd(rect.right, 1), SatAdd(rect.bottom, -1)});
    bounds = WidenRect(grown, 2, 1);
    rect = NormalizeRect(rect);
}

void ResultViewBase::SerializeCommon(Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetTypeCode();
        NQDrawRectangle::Serialize(ar);
        // Stores and loads must keep this field order. The reserved field is written as 0 and
        // ignored on load, and the colour is kept as its 32-bit pattern.
        ar << kVersion << std::int32_t{0} << resultPath << secondText << penWidth << penStyle
           << static_cast<std::int32_t>(colour);
        return;
    }
    std::int16_t code = 0, version = 0;
    std::int32_t reserved = 0, c = 0;
    // Unlike the block schematic, the type code is read here and discarded.
    ar >> code;
    NQDrawRectangle::Serialize(ar);
    ar >> version >> reserved >> resultPath >> secondText >> penWidth >> penStyle >> c;
    colour = static_cast<std::uint32_t>(c);
}

// --- PlotSchematic -------------------------------------------------------------

PlotSchematic::PlotSchematic(const NQDrawOptions& options, std::string path)
    : ResultViewBase(options, std::move(path)) {
    // Bounds are set from the rectangle before binding, because Bind loads the drawing but does
    // not centre it.
    RecalcBounds();
    BindPath();
}

// The member drawings are cloned, so a working copy can be moved without moving the original's
// objects.
PlotSchematic::PlotSchematic(const PlotSchematic& other)
    : ResultViewBase(other), shownName(other.shownName), reloadCount(other.reloadCount), view(other.view) {
    drawing.name = other.drawing.name;
    drawing.flags = other.drawing.flags;
    drawing.bounds = other.drawing.bounds;
    // The copy's members: clones pushed at the tail keep the drawing order.
    for (DrawObject* o = other.drawing.objects.head; o; o = o->m_pNext)
        drawing.objects.Append(o->Clone(0));
}

PlotSchematic::~PlotSchematic() {
    if (m_pBindings) m_pBindings->Forget(this);
}

int PlotSchematic::WantedResultType() const {
    return kResultString;
}

// BindFound accepts only results of kResultString, so the cast matches the bound type.
NQStringResult* PlotSchematic::GetResult() const {
    return static_cast<NQStringResult*>(BoundResult());
}

void PlotSchematic::Bind(NQResult* result) {
    LinkTo(result);
    LoadDrawing();
}

void PlotSchematic::LoadDrawing() {
    NQStringResult* result = GetResult();
    if (!result) return;
    // The name is recorded even when the library lacks it, so Recalculate does not retry the same
    // name on every pass.
    shownName = result->m_text;
    if (const NQSubSchematic* found = FindSymbolDrawing(shownName)) drawing.CopyObjectsFrom(*found);
    drawing.AttachView(view);
    // The count starts at -1, so the first load makes it 0.
    ++reloadCount;
}

void PlotSchematic::Reload() {
    LoadDrawing();
    RecalcBounds();
    Invalidate();
}

void PlotSchematic::Recalculate(NQRecalcManager*, int) {
    const NQStringResult* result = GetResult();
    if (result && shownName != result->m_text) Reload();
}

// Loading does not bind: the path is resolved later, when the view is attached to a sheet.
void PlotSchematic::Serialize(Archive& ar) {
    SerializeCommon(ar);
    if (!ar.IsStoring()) RecalcBounds();
}

void PlotSchematic::Draw(DrawDC& dc, bool erase) {
    if (erase) {
        Invalidate();
        return;
    }
    drawing.Draw(dc, false);
}

void PlotSchematic::AttachView(NQDrawCanvas* canvas) {
    view = canvas;
    drawing.AttachView(canvas);
}

void PlotSchematic::RecalcBounds() {
    ResultViewBase::RecalcBounds();
    drawing.RecalcBounds();
    const RECT d = drawing.GetBounds();
    // The midpoint sum is taken in 64 bits to avoid int32 overflow.
    auto half = [](std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>((a + b) / 2); };
    // Traced: a rectangle from 0 to 200 and a drawing from 40 to 80 have midpoints 100 and 60, so
    // the drawing moves 40.
    const std::int32_t dx = half(rect.left, rect.right) - half(d.left, d.right);
    const std::int32_t dy = half(rect.top, rect.bottom) - half(d.top, d.bottom);
    if (dx || dy) drawing.Offset(POINT{dx, dy});
}

// --- PlotFormattedText ---------------------------------------------------------

PlotFormattedText::PlotFormattedText(const NQDrawOptions& options, std::string path)
    : ResultViewBase(options, std::move(path)) {
    RecalcBounds();
    BindPath();
}

int PlotFormattedText::WantedResultType() const {
    return kResultFormattedText;
}

NQFormattedTextResult* PlotFormattedText::GetResult() const {
    return static_cast<NQFormattedTextResult*>(BoundResult());
}

NQFormattedTextResult* PlotFormattedText::ShownResult() const {
    NQFormattedTextResult* result = GetResult();
    return result && !(result->m_state & kResultStateHidden) ? result : nullptr;
}

void PlotFormattedText::Bind(NQResult* result) {
    LinkTo(result);
}

void PlotFormattedText::SetTabStops(const std::vector<std::int32_t>& positions) {
    // Only the first ten stops are kept. Entries past tabCount keep old values that are never
    // read.
    tabCount = static_cast<std::int32_t>(std::min<std::size_t>(positions.size(), kMaxTabStops));
    for (std::int32_t i = 0; i < tabCount; ++i)
        tabPositions[static_cast<std::size_t>(i)] = positions[static_cast<std::size_t>(i)];
}

std::vector<FormattedTextPiece> PlotFormattedText::LayoutText() const {
    std::vector<FormattedTextPiece> pieces;
    const NQFormattedTextResult* result = ShownResult();
    if (!result) return pieces;
    const std::int32_t stops = std::clamp(tabCount, 0, kMaxTabStops);
    // The lines run downward from the upper edge, the larger y. Each line first steps down by its
    // height and then by its gap.
    std::int64_t y = std::max(rect.top, rect.bottom);
    for (int i = 0; i < result->m_lines.count; ++i) {
        const NQTextLine& line = result->m_lines[i];
        y -= line.height;
        const std::int32_t at = static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX));
        if (stops == 0) {
            pieces.push_back({line.text, line.font, POINT{rect.left, at}});
        } else {
            // The added tab ends the last cell like the others. For "A\tB\tC" with two stops, A
            // goes to stop 0 and B to stop 1, and C is dropped.
            const std::string text = line.text + '\t';
            std::size_t from = 0;
            for (std::int32_t k = 0; k < stops; ++k) {
                const std::size_t tab = text.find('\t', from);
                if (tab == std::string::npos) break;
                // An empty cell is not drawn but still uses its stop: "\tB" puts B at stop 1.
                if (tab > from)
                    pieces.push_back(
                        {text.substr(from, tab - from), line.font,
                         POINT{SatAdd(rect.left, tabPositions[static_cast<std::size_t>(k)]), at}});
                from = tab + 1;
            }
        }
        y -= line.gap;
    }
    return pieces;
}

std::string PlotFormattedText::CopyDataText() const {
    const NQFormattedTextResult* result = ShownResult();
    if (!result) return {};
    // Only spaces and tabs are trimmed; a cell of nothing else becomes empty.
    auto trim = [](const std::string& s) {
        const std::size_t a = s.find_first_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t") - a + 1);
    };
    std::string text;
    for (int i = 0; i < result->m_lines.count; ++i) {
        const std::string& line = result->m_lines[i].text;
        std::string row;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            // With no further tab, the length npos takes the rest of the line.
            const std::string cell = trim(line.substr(from, tab == std::string::npos ? tab : tab - from));
            // Empty cells are left out, so "  1.5 \t\t dB" gives the row "1.5\tdB". Empty rows are
            // left out too.
            if (!cell.empty()) row += (row.empty() ? "" : "\t") + cell;
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (!row.empty()) text += row + '\n';
    }
    return text;
}

void PlotFormattedText::Recalculate(NQRecalcManager*, int) {
    // Text is built from the result when drawn, so a new result only needs a repaint.
    Invalidate();
}

void PlotFormattedText::Serialize(Archive& ar) {
    SerializeCommon(ar);
    if (ar.IsStoring()) {
        // The help id follows the common record in both directions.
        ar << helpContext;
        return;
    }
    ar >> helpContext;
    RecalcBounds();
}

void PlotFormattedText::Draw(DrawDC& dc, bool erase) {
    // A hidden or unbound result is neither drawn nor erased.
    if (!ShownResult()) return;
    if (erase) {
        Invalidate();
        return;
    }
    for (const FormattedTextPiece& piece : LayoutText()) {
        const QFont font =
            piece.font ? MakeSheetFont(piece.font->face, piece.font->height, piece.font->weight) : QFont();
        // Bottom-aligned: the text's cell ends at the piece's y.
        const std::int32_t top = SatAdd(piece.at.y, MeasureSheetFont(font).height);
        DrawSheetText(dc, POINT{piece.at.x, top}, piece.text, font, Qt::black);
    }
}

void RegisterResultViewDrawObjects() {
    // Only the formatted-text view is registered with the factory.
    RegisterDrawObjectType(kPlotFormattedText, &MakeDrawObject<PlotFormattedText>);
}
