/*
 * Holds a tree of parameter rows, each with value cells in the columns after the caption, and lays
 * out the rows that show for the observers that draw them. Cells pass edits, keys and icon clicks
 * to their source, and reach the list through their row for redraws, tips and messages. Changes to
 * the tree, expansion, highlight or visibility call UpdateLayout, which walks the tree in order,
 * fills the shown list and every rectangle, then tells each observer; a LayoutHold defers that
 * until the last hold ends. Row and cell changes are announced only for rows shown by the last
 * layout.
 */
#include "core/parameters/edit_list_model.h"

#include "core/parameters/el_variable.h"
#include "res/command_ids.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Half-open: a point on the right or bottom edge is outside, so neighbouring cells never both
// claim it.
bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Expand box: 9 pixels (half the 16-pixel image width, made odd), a quarter
// of it as the caption's indent, half of it to the tree line.
constexpr int kBox = 9;
// With kBox 9, integer division gives a quarter of 2 and a half of 4.
constexpr int kBoxQuarter = kBox / 4;
constexpr int kBoxHalf = kBox / 2;

} // namespace

// ---------------------------------------------------------------- cells

bool EdListSubItem::GetHelp(NQHelpContext& context) {
    // set follows whether a topic exists, as the NQHelpContext constructor sets it.
    context.helpId = row ? row->helpId : 0;
    context.set = context.helpId != 0 ? 1 : 0;
    return context.helpId != 0;
}

bool EdListSubItem::HitTest(int x, int y) const {
    return Inside(rect, x, y);
}

EdListModel* EdListSubItem::GetList() const {
    return row ? row->GetList() : nullptr;
}

void EdListSubItem::Invalidate() {
    if (EdListModel* list = GetList()) list->NotifyCellChanged(this);
}

std::string ELStringSubItem::GetTooltip() {
    std::string tip = m_pSource ? m_pSource->GetItemTip(m_itemId) : std::string();
    // A truncated cell's tip leads with its full text and puts the source's tip after a blank
    // line; otherwise only the source's tip is given, which may be empty.
    if (!(cellFlags & kCellTruncated)) return tip;
    std::string full = m_text;
    if (!tip.empty()) full += "\r\n\r\n" + tip;
    return full;
}

void ELStringSubItem::OnKey(unsigned key) {
    if (!IsEditable() || !m_pSource) return;
    // The committing flag is set only while the source handles the key, as in CommitEdit.
    SetViewFlag(kViewCommitting, true);
    m_pSource->OnItemEvent(m_itemId, kItemEventKey, static_cast<int>(key));
    SetViewFlag(kViewCommitting, false);
}

bool ELStringSubItem::Activate() {
    BeginEdit();
    return true;
}

int ELStringSubItem::BeginEdit() {
    if (!IsEditable()) {
        // A read-only cell hands Enter to its source instead of opening an editor.
        if (m_pSource) m_pSource->OnItemEvent(m_itemId, kItemEventKey, kKeyEnter);
        return kEditNone;
    }
    const int style = m_pSource ? m_pSource->GetEditStyle() : kEditBox;
    // A style outside kEditBox..kEditDropDownEditable opens no editor and leaves the editor flag
    // unset.
    if (style < kEditBox || style > kEditDropDownEditable) return kEditNone;
    SetViewFlag(kViewEditorOpen, true);
    return style;
}

void ELStringSubItem::Attach(NQStringSource* source, int itemId) {
    ELStringView::Attach(source, itemId);
    // The cell is marked as having a tip exactly when the source gives the item an icon; a null
    // source clears the mark.
    if (source && source->GetItemIcon(itemId))
        cellFlags |= kCellHasTip;
    else
        cellFlags &= ~kCellHasTip;
}

void ELStringSubItem::SetText(const char* text) {
    m_text = text ? text : "";
    Redraw();
}

void ELStringSubItem::ShowTip(const TipMessage& message) {
    if (EdListModel* list = GetList()) list->ShowErrorTip(rect, message);
}

void ELStringSubItem::HideTip() {
    if (EdListModel* list = GetList()) list->HideErrorTip();
}

void ELStringSubItem::ClearError() {
    HideTip();
    SetViewFlag(kViewEditorOpen, false);
}

void ELStringSubItem::MessageBox(const char* text) {
    if (EdListModel* list = GetList()) list->ShowMessage(text ? text : "");
}

bool ELStringSubItem::CommitEdit(const char* text) {
    const std::string typed = text ? text : "";
    // Unchanged text is accepted without asking the source.
    if (typed == m_text) return true;
    // m_text holds the typed text while the source's OnUpdate runs; a refusal (0) restores the old
    // text. Without a source the text is taken as typed.
    const std::string old = m_text;
    m_text = typed;
    if (m_pSource) {
        SetViewFlag(kViewCommitting, true);
        const int accepted = m_pSource->OnUpdate(m_itemId);
        // Cleared either way: a later message must not be addressed to a
        // view whose commit is over.
        SetViewFlag(kViewCommitting, false);
        if (!accepted) {
            m_text = old;
            Redraw();
            return false;
        }
    }
    Redraw();
    return true;
}

void ELStringSubItem::SetTextColour(COLORREF colour) {
    // Every change of a parameter's state shows its colour again.
    if (colour == m_textColour) return;
    m_textColour = colour;
    Redraw();
}

void ELStringSubItem::ResetTextColour() {
    SetTextColour(kColourWindowText);
}

void ELStringSubItem::SetEditable(bool editable) {
    // No redraw when the state does not change.
    if (editable == IsEditable()) return;
    ELStringView::SetEditable(editable);
    Redraw();
}

void ELStringSubItem::SetBackColour(COLORREF colour) {
    m_backColour = colour;
    Redraw();
}

void ELStringSubItem::Redraw() {
    // Only a row shown by the last layout has anything to repaint.
    if (row && row->WasShown()) Invalidate();
}

std::string ELIconSubItem::GetTooltip() {
    return m_pSource ? m_pSource->GetItemTip(itemId) : std::string();
}

bool ELIconSubItem::Activate() {
    // An inactive icon or one without a source does not handle the click.
    if (!IsActive() || !m_pSource) return false;
    return m_pSource->OnItemEvent(itemId, kItemEventIconClick, 0) != 0;
}

void ELIconSubItem::SetSource(NQUpdateSource* source) {
    m_pSource = source;
    if (source && source->GetItemIcon(itemId))
        cellFlags |= kCellHasTip;
    else
        cellFlags &= ~kCellHasTip;
}

void ELIconSubItem::Redraw() {
    if (row && row->WasShown()) Invalidate();
}

// ---------------------------------------------------------------- rows

EdListRow::EdListRow(EdListModel* list, int id, unsigned style, int rowHeight)
    : id(id), style(style), rowHeight(rowHeight), m_pList(list) {}

EdListRow::~EdListRow() {
    // The parameter must not keep a row that is gone.
    if (variable) variable->DetachRow();
    variable = nullptr;
    // The list drops the row from its shown rows and tells observers while the row still exists.
    if (m_pList) m_pList->NotifyRowRemovingInternal(this);
}

NQContextMenuHandler* EdListRow::GetContextMenuHandler() {
    // Only a row with a help topic offers a menu.
    return helpId != 0 ? this : nullptr;
}

void EdListRow::SetText(const char* text) {
    caption = text ? text : "";
    NotifyChanged();
}

void EdListRow::SetTextColour(COLORREF colour) {
    textColour = colour;
    NotifyChanged();
}

void EdListRow::SetBackColour(COLORREF colour) {
    backColour = colour;
    NotifyChanged();
}

void EdListRow::SetIgnoredTip(const std::string& tip) {
    if (ignoredTip == tip) return;
    ignoredTip = tip;
    NotifyChanged();
}

void EdListRow::NotifyChanged() {
    // Changes to a row not shown by the last layout are not announced.
    if (m_pList && WasShown()) m_pList->NotifyRowChanged(this);
}

int EdListRow::OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) {
    // Only What's this belongs to this handler; it answers 1 even when a run with extra
    // information does nothing.
    if (id != ID_ROW_WHATS_THIS) return 0;
    if (code == kMenuRun && !extra && helpId != 0) NQHelpContext(helpId).Show();
    if (code == kMenuUpdate && ui) ui->enabled = true;
    return 1;
}

void EdListRow::GetContextMenu(ContextMenu& menu) {
    menu.handler = this;
    menu.items.clear();
    menu.Add(CommandPane::ChoiceRow, ID_ROW_WHATS_THIS);
}

bool EdListRow::AddCell(EdListSubItem* cell) {
    if (!cell) return false;
    const int columns = m_pList ? m_pList->GetColumnCount() : EdListModel::kColumns;
    // Column 0 is the caption, so a cell sits in column 1 up to one less than the column count; a
    // second cell for a column is refused, and a refused cell is not taken by the row.
    if (cell->column < 1 || cell->column > columns - 1) return false;
    if (FindCell(cell->column)) return false;
    cell->row = this;
    m_cells.Append(cell);
    // Placed at once, so the cell has a rectangle before the next layout.
    if (m_pList) PlaceCell(cell, m_pList->GetColumnEdges());
    return true;
}

void EdListRow::ClearCells() {
    // Observers hear of each cell before all of them are deleted.
    if (m_pList)
        for (EdListSubItem* c = m_cells.head; c; c = c->m_pNext)
            m_pList->NotifyCellRemoving(c);
    m_cells.DeleteAll();
    if (m_pList && WasShown()) m_pList->NotifyRowChanged(this);
}

EdListSubItem* EdListRow::FindCell(int column) const {
    for (EdListSubItem* c = m_cells.head; c; c = c->m_pNext)
        if (c->column == column) return c;
    return nullptr;
}

ELStringSubItem* EdListRow::GetTextCell() const {
    EdListSubItem* c = FindCell(1);
    return c ? c->AsTextCell() : nullptr;
}

ELIconSubItem* EdListRow::GetIconCell() const {
    EdListSubItem* c = FindCell(2);
    return c ? c->AsIconCell() : nullptr;
}

void EdListRow::PlaceCell(EdListSubItem* cell, const int* columnEdges) const {
    RECT r;
    // A cell runs from one pixel past the previous column's edge to its own: with the default
    // edges 140, 259, 273, column 1 covers 141..259 and column 2 covers 260..273.
    r.left = cell->column > 0 ? columnEdges[cell->column - 1] + 1 : 1;
    r.right = columnEdges[cell->column];
    r.top = rowRect.top;
    r.bottom = rowRect.bottom;
    cell->SetRect(r);
}

void EdListRow::AddChild(EdListRow* child) {
    child->parent = this;
    m_children.Append(child);
    if (m_pList) m_pList->UpdateLayout();
}

bool EdListRow::RemoveChild(EdListRow* child) {
    // A row that is not a child leaves its parent unchanged and answers false; no layout is run
    // here.
    if (!m_children.Remove(child)) return false;
    child->parent = nullptr;
    return true;
}

EdListRow* EdListRow::FindRow(int rowId) {
    if (id == rowId) return this;
    for (EdListRow* c = m_children.head; c; c = c->m_pNext)
        if (EdListRow* found = c->FindRow(rowId)) return found;
    return nullptr;
}

bool EdListRow::HasVisibleChild() const {
    for (EdListRow* c = m_children.head; c; c = c->m_pNext)
        if (c->visible) return true;
    return false;
}

void EdListRow::SetExpanded(bool expanded) {
    state = expanded ? (state | kStateExpanded) : (state & ~kStateExpanded);
    if (m_pList) m_pList->UpdateLayout();
}

bool EdListRow::ToggleExpanded() {
    SetExpanded(!IsExpanded());
    return IsExpanded();
}

void EdListRow::SetHighlighted(bool highlighted) {
    if (highlighted == IsHighlighted()) return;
    state = highlighted ? (state | kStateHighlighted) : (state & ~kStateHighlighted);
    // A highlighted row shows through a collapsed ancestor: the layout changes.
    if (m_pList) m_pList->UpdateLayout();
}

void EdListRow::SetVisible(bool on) {
    if (visible == on) return;
    visible = on;
    if (m_pList) m_pList->UpdateLayout();
}

// A highlighted row shows whatever its ancestors are; any other child needs a shown and expanded
// parent.
bool EdListRow::IsShown() const {
    if (!visible) return false;
    if (IsHighlighted() || !parent) return true;
    return parent->IsShown() && parent->IsExpanded();
}

// Example: a row two levels deep with a visible child starts at 4 + 2·9 + 9 + 2 = 33.
int EdListRow::CaptionLeft() const {
    int x = kBoxHalf;
    for (const EdListRow* p = parent; p; p = p->parent)
        x += kBox;
    if (HasVisibleChild()) x += kBox;
    return x + kBoxQuarter;
}

int EdListRow::HitTest(int x, int y) const {
    // 0 for a miss or hidden row, 1 on the expand box, 2 on the caption, 3 elsewhere in the row.
    if (!visible || !Inside(rowRect, x, y)) return 0;
    if (hasBox && Inside(boxRect, x, y)) return 1;
    if (Inside(captionRect, x, y)) return 2;
    return 3;
}

std::string EdListReportLine(bool group, bool boldTopLevel, const std::string& caption,
                             const std::string* value, const std::string& ignoredTip) {
    // A group takes the "%%t" prefix over "%%b"; then the caption, a tab and the value when there
    // is a text cell, and a tab and the tip in brackets: "Gain", "2" and "unused" give
    // "Gain\t2\t(unused)".
    std::string line = group ? "%%t" : boldTopLevel ? "%%b" : "";
    line += caption;
    if (value) {
        line += '\t';
        line += *value;
    }
    if (!ignoredTip.empty()) line += "\t(" + ignoredTip + ")";
    return line;
}

void EdListRow::CollectText(std::vector<std::string>& lines) {
    // A hidden row hides its descendants too: the rows of a switch block that
    // is not active must not reach the report.
    if (!visible) return;
    std::optional<std::string> value;
    if (ELStringSubItem* text = GetTextCell()) value = text->GetText();
    lines.push_back(
        EdListReportLine(IsGroup(), IsCaptionBold(), caption, value ? &*value : nullptr, ignoredTip));
    for (EdListRow* c = m_children.head; c; c = c->m_pNext)
        c->CollectText(lines);
}

void EdListRow::Layout(std::vector<EdListRow*>& shown, int& y, const int* columnEdges, int columnCount,
                       bool hidden) {
    // Shows when visible and either highlighted or below no hidden or collapsed row.
    const bool willShow = visible && (IsHighlighted() || !hidden);
    // Group headers stand apart from the rows above them.
    if (visible && IsGroup() && willShow && !shown.empty()) y += rowHeight / 2;

    // Cleared first, so a row this pass does not show keeps no stale shown flag.
    state &= ~kStateShown;
    // The children of an invisible row are still walked as hidden, so their flags are cleared;
    // only a highlighted one can still show.
    if (!visible) {
        for (EdListRow* c = m_children.head; c; c = c->m_pNext)
            c->Layout(shown, y, columnEdges, columnCount, true);
        return;
    }
    if (willShow) {
        state |= kStateShown;
        // One pixel of space above each shown row.
        y += 1;
        shown.push_back(this);
        // The row spans every column, up to the last edge.
        rowRect = RECT{0, y, columnEdges[columnCount - 1], y + rowHeight};

        // Children indent from the parent's childIndentX, set when the parent was laid out with a
        // visible child; top-level rows start at kBoxHalf.
        const int x0 = parent ? parent->childIndentX : kBoxHalf;
        connectorEndX = x0;
        int x = x0;
        if (HasVisibleChild()) {
            // The box is centred in the row: with a row height of 20 its top is y + 5 and its
            // middle y + 9.
            const int boxTop = y + (rowHeight - kBox) / 2;
            boxRect = RECT{x0, boxTop, x0 + kBox, boxTop + kBox};
            hasBox = true;
            treeLineX = x0 + kBoxHalf;
            middleY = boxTop + kBoxHalf;
            childIndentX = x0 + kBox;
            treeLineEndY = boxRect.bottom;
            x = x0 + kBox;
        } else {
            hasBox = false;
            boxRect = RECT{};
            middleY = y + rowHeight / 2;
        }
        // Each shown child moves its parent's tree line down to its own middle, so the line ends
        // at the last shown child.
        if (parent) parent->treeLineEndY = middleY;

        captionRect = RECT{x + kBoxQuarter, y, columnEdges[0], y + rowHeight};
        for (EdListSubItem* c = m_cells.head; c; c = c->m_pNext)
            PlaceCell(c, columnEdges);
        y += rowHeight;
    }
    const std::size_t before = shown.size();
    // Children of a hidden or collapsed row are still walked, to clear their flags and let
    // highlighted ones show.
    const bool childrenHidden = !willShow || !IsExpanded();
    for (EdListRow* c = m_children.head; c; c = c->m_pNext)
        c->Layout(shown, y, columnEdges, columnCount, childrenHidden);
    // Records whether any descendant was shown by this pass.
    if (shown.size() > before)
        state |= kStateDescendantShown;
    else
        state &= ~kStateDescendantShown;
}

// ---------------------------------------------------------------- list

EdListModel::EdListModel() {
    // Until the drawing side measures its font: an average character width
    // of 7 and a 13-pixel font.
    SetColumnEdges(14 * 7 + 42, 14 * 7 + 42 + 17 * 7, 14 * 7 + 42 + 17 * 7 + 14);
    // 20 pixels: the 13-pixel font and 7 more.
    m_rowHeight = 13 + 7;
}

EdListModel::~EdListModel() {
    m_observers.clear();
    m_shown.clear();
    // Observers and shown rows are cleared first, so the rows' destructors, which report to the
    // list, notify no one.
    m_rows.DeleteAll();
}

// Depth-first with an explicit stack; it visits every row, visible or not, but not in display
// order.
template <class F> void EdListModel::ForEachRow(F&& f) const {
    std::vector<EdListRow*> pending;
    for (EdListRow* r = m_rows.head; r; r = r->m_pNext)
        pending.push_back(r);
    while (!pending.empty()) {
        EdListRow* row = pending.back();
        pending.pop_back();
        f(*row);
        for (EdListRow* c = row->FirstChild(); c; c = c->NextSibling())
            pending.push_back(c);
    }
}

void EdListModel::SetRowHeight(int height) {
    m_rowHeight = height;
    // Existing rows take the height too, not only rows added later; no layout is run.
    ForEachRow([height](EdListRow& row) { row.rowHeight = height; });
}

void EdListModel::AddRowStyle(unsigned bits) {
    m_defaultRowStyle |= bits;
    ForEachRow([bits](EdListRow& row) { row.style |= bits; });
}

void EdListModel::SetColumnEdges(int caption, int value, int icon) {
    m_columnEdges[0] = caption;
    m_columnEdges[1] = value;
    m_columnEdges[2] = icon;
}

EdListRow* EdListModel::AddRow(int parentRowId, const char* caption) {
    // Ids come from a counter; parent id 0 or an unknown id adds the row at the top level.
    auto* row = new EdListRow(this, m_nextRowId++, m_defaultRowStyle, m_rowHeight);
    if (caption) row->caption = caption;
    EdListRow* parent = parentRowId != 0 ? FindRow(parentRowId) : nullptr;
    if (parent) {
        row->parent = parent;
        parent->m_children.Append(row);
    } else {
        m_rows.Append(row);
    }
    UpdateLayout();
    return row;
}

void EdListInsertPath::Start(int parentId) {
    std::fill(std::begin(m_path), std::end(m_path), -1);
    m_depth = 0;
    m_path[0] = parentId;
}

int EdListModel::SetInsertParent(int rowId) {
    m_insert.Start(rowId);
    // Always answers 0.
    return 0;
}

EdListRow* EdListModel::AddRowAtInsertPath() {
    EdListRow* row = AddRow(m_insert.Parent(), nullptr);
    m_insert.Added(row->id);
    return row;
}

EdListRow* EdListModel::FindRow(int rowId) const {
    for (EdListRow* r = m_rows.head; r; r = r->m_pNext)
        if (EdListRow* found = r->FindRow(rowId)) return found;
    return nullptr;
}

bool EdListModel::RemoveRow(EdListRow* row) {
    // A null row counts as removed.
    if (!row) return true;
    // Removing the current shown row moves the current row to the first.
    if (m_currentRow >= 0 && m_currentRow < GetShownCount() &&
        m_shown[static_cast<std::size_t>(m_currentRow)] == row)
        m_currentRow = 0;
    bool unlinked = false;
    if (row->parent)
        unlinked = row->parent->RemoveChild(row);
    else
        unlinked = m_rows.Remove(row) != 0;
    // A row found neither under its parent nor at the top level is not deleted.
    if (!unlinked) return false;
    // Deleting runs the row's destructor, which detaches its parameter, drops it from the shown
    // rows and tells the observers; the layout is not updated here.
    delete row;
    return true;
}

void EdListModel::Clear() {
    m_shown.clear();
    m_currentRow = 0;
    m_rows.DeleteAll();
    UpdateLayout();
}

void EdListModel::NotifyRowRemovingInternal(EdListRow* row) {
    // Keep the shown rows free of a row that is going; the next layout
    // rebuilds them anyway.
    m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), row), m_shown.end());
    // A copy is walked, so an observer may remove itself during the call.
    for (IEdListObserver* o : std::vector<IEdListObserver*>(m_observers))
        o->OnRowRemoving(row);
}

// Counts every row whose ancestors are all visible, expanded or not; UpdateLayout uses it only to
// reserve room.
int EdListModel::CountRows() const {
    struct Counter {
        static int Count(const EdListRow* r) {
            if (!r->visible) return 0;
            int n = 1;
            for (const EdListRow* c = r->FirstChild(); c; c = c->m_pNext)
                n += Count(c);
            return n;
        }
    };
    int n = 0;
    for (const EdListRow* r = m_rows.head; r; r = r->m_pNext)
        n += Counter::Count(r);
    return n;
}

void EdListModel::ListedRows(std::vector<EdListRow*>& out) const {
    struct Walk {
        static void Add(EdListRow* r, std::vector<EdListRow*>& out) {
            if (!r->visible) return;
            out.push_back(r);
            for (EdListRow* c = r->FirstChild(); c; c = c->m_pNext)
                Add(c, out);
        }
    };
    out.clear();
    for (EdListRow* r = m_rows.head; r; r = r->m_pNext)
        Walk::Add(r, out);
}

EdListModel::LayoutHold::LayoutHold(EdListModel* model) : m_model(model) {
    if (m_model) ++m_model->m_layoutHolds;
}

EdListModel::LayoutHold::~LayoutHold() {
    if (!m_model || --m_model->m_layoutHolds > 0) return;
    // Only the outermost hold runs a deferred layout, and only one for all the requests made while
    // held.
    if (std::exchange(m_model->m_layoutWanted, false)) m_model->UpdateLayout();
}

void EdListModel::UpdateLayout() {
    if (m_layoutHolds > 0) {
        m_layoutWanted = true;
        return;
    }
    const int need = CountRows();
    if (static_cast<std::size_t>(need) > m_shown.capacity())
        m_shown.reserve(std::max<std::size_t>(static_cast<std::size_t>(need), 2 * m_shown.capacity()));
    LayoutRows();
    for (IEdListObserver* o : std::vector<IEdListObserver*>(m_observers))
        o->OnLayoutChanged();
}

void EdListModel::LayoutRows() {
    m_shown.clear();
    int y = 0;
    for (EdListRow* r = m_rows.head; r; r = r->m_pNext)
        r->Layout(m_shown, y, m_columnEdges, kColumns, false);
    m_layoutHeight = y;
    // The current row is kept within the shown rows; 0 when none are shown.
    if (m_currentRow >= GetShownCount()) m_currentRow = std::max(0, GetShownCount() - 1);
}

void EdListModel::CollectText(std::vector<std::string>& lines) const {
    for (EdListRow* r = m_rows.head; r; r = r->m_pNext)
        r->CollectText(lines);
}

void EdListModel::SetObserver(IEdListObserver* observer) {
    // Replaces every observer with this one; null leaves none.
    m_observers.clear();
    if (observer) m_observers.push_back(observer);
}

void EdListModel::AddObserver(IEdListObserver* observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void EdListModel::RemoveObserver(IEdListObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void EdListModel::MoveObserverToFront(IEdListObserver* observer) {
    const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    // Rotation brings the observer to the front and keeps the others' order.
    if (it != m_observers.end()) std::rotate(m_observers.begin(), it, it + 1);
}

void EdListModel::NotifyRowChanged(EdListRow* row) {
    // The live list is walked here, unlike the removal and layout notices, which walk a copy.
    for (IEdListObserver* o : m_observers)
        o->OnRowChanged(row);
}

void EdListModel::NotifyCellChanged(EdListSubItem* cell) {
    for (IEdListObserver* o : m_observers)
        o->OnCellChanged(cell);
}

void EdListModel::NotifyCellRemoving(EdListSubItem* cell) {
    for (IEdListObserver* o : m_observers)
        o->OnCellRemoving(cell);
}

void EdListModel::ShowErrorTip(const RECT& cell, const TipMessage& message) {
    // Error tips and messages go only to GetObserver's observer, while HideErrorTip tells every
    // observer.
    if (IEdListObserver* o = GetObserver()) o->ShowErrorTip(cell, message);
}

void EdListModel::HideErrorTip() {
    for (IEdListObserver* o : m_observers)
        o->HideErrorTip();
}

void EdListModel::ShowMessage(const std::string& text) {
    if (IEdListObserver* o = GetObserver()) o->ShowMessage(text);
}
