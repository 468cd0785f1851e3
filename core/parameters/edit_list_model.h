#pragma once
// The parameter edit list as a model: a tree of rows, each with a caption and
// up to two cells (the value text and the link or help icon), row ids for the
// code that fills the list, the insert path of the template links, the
// visible / expanded / highlighted state, the layout in list coordinates, and
// the commit of an edited value back to its parameter. It owns no widget: the
// Qt edit list sets the row height and column edges from its font, draws the
// rows and cells from the state here, opens the in-place editors and hears of
// changes through IEdListObserver.

#include "core/containers.h"
#include "core/parameters/context_menu.h"
#include "core/parameters/string_source.h"
#include "platform/archive.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

class EdListModel;
class EdListRow;
class EdListSubItem;
class ELVariable;

// What the drawing side of the edit list is told. Every call happens on the
// user-interface thread, from inside a model operation.
class IEdListObserver {
public:
    virtual ~IEdListObserver() = default;
    // Rows were added, removed, shown, hidden, expanded or collapsed: the
    // layout (shown rows, geometry) is new; repaint everything.
    virtual void OnLayoutChanged() {}
    // One row's caption, colours or highlight changed: repaint it.
    virtual void OnRowChanged(EdListRow*) {}
    // One cell's text, colour or icon changed: repaint it.
    virtual void OnCellChanged(EdListSubItem*) {}
    // A row is about to be deleted: forget every reference to it and its cells
    // (an open editor, a hover).
    virtual void OnRowRemoving(EdListRow*) {}
    // A cell is about to be deleted while its row stays (the row shows its
    // parameter afresh): forget every reference to the cell.
    virtual void OnCellRemoving(EdListSubItem*) {}
    // Shows the error tip at a cell (rectangle in list coordinates).
    virtual void ShowErrorTip(const RECT& /*cell*/, const TipMessage&) {}
    virtual void HideErrorTip() {}
    // A plain OK message box.
    virtual void ShowMessage(const std::string&) {}
};

// A cell of a row.
class EdListSubItem {
public:
    enum CellFlags : unsigned {
        kCellNumeric = 0x1,   // a digit, sign or point typed on the focus cell opens its editor
        kCellTruncated = 0x8, // the text was drawn truncated (set by the drawing side)
        kCellHasTip = 0x10,   // the source has a tooltip for the item
    };
    // Draw-text format: centred horizontally and vertically.
    static constexpr unsigned kFormatCentred = 5;

    explicit EdListSubItem(int column) : column(column) {}
    EdListSubItem(const EdListSubItem&) = delete;
    EdListSubItem& operator=(const EdListSubItem&) = delete;

    virtual void EnableTip() { cellFlags |= kCellHasTip; }
    virtual bool HasTip() { return false; }
    // The cell's tooltip. (Not ELStringView::GetTipText, the editor's hint,
    // which a text cell also has: the two must not override each other.)
    virtual std::string GetTooltip() { return {}; }
    // The row's help id becomes the context's topic; true when it is not 0.
    virtual bool GetHelp(NQHelpContext& context);
    virtual void OnKey(unsigned /*key*/) {}
    virtual bool HitTest(int x, int y) const;
    // A click or Enter on the cell. Text cells answer true (the editor
    // decision is BeginEdit's); icon cells pass the click to their source.
    virtual bool Activate() { return false; }
    virtual bool ActivatesOnClick() const { return false; }
    virtual bool CanTakeFocus() const { return true; }
    virtual ~EdListSubItem() = default;
    virtual void SetRect(const RECT& r) { rect = r; }
    virtual RECT GetRect() const { return rect; }
    virtual NQContextMenuHandler* GetContextMenuHandler() { return nullptr; }

    // Kind queries for the drawing side.
    virtual class ELStringSubItem* AsTextCell() { return nullptr; }
    virtual class ELIconSubItem* AsIconCell() { return nullptr; }

    // Asks the drawing side to repaint the cell.
    void Invalidate();
    EdListModel* GetList() const;

    EdListRow* row = nullptr;
    int column;
    RECT rect;
    unsigned textFormat = kFormatCentred;
    unsigned cellFlags = 0;
    EdListSubItem* m_pNext = nullptr;
};

// The value text of a parameter: a view of its string source.
class ELStringSubItem : public ELStringView, public EdListSubItem {
public:
    ELStringSubItem() : EdListSubItem(1) {}

    // EdListSubItem
    bool HasTip() override { return (cellFlags & (kCellTruncated | kCellHasTip)) != 0; }
    // The source's tip; after a truncated drawing the full text comes first.
    std::string GetTooltip() override;
    // Keys go to the source (with the committing flag set) while the cell is editable.
    void OnKey(unsigned key) override;
    bool Activate() override;
    NQContextMenuHandler* GetContextMenuHandler() override { return ELStringView::GetContextMenuHandler(); }
    ELStringSubItem* AsTextCell() override { return this; }

    // ELStringView
    void Attach(NQStringSource* source, int itemId) override;
    void SetText(const char* text) override;
    std::string GetText() override { return m_text; }
    void ShowTip(const TipMessage& message) override;
    void HideTip() override;
    void ClearError() override;
    void MessageBox(const char* text) override;
    // The editor's text: unchanged is accepted at once; otherwise stored and
    // offered to the source, which reads it back while the committing flag is
    // set. A refusal restores the previous text and answers false.
    bool CommitEdit(const char* text) override;
    void SetTextColour(COLORREF colour) override;
    void ResetTextColour() override;
    void Redraw() override;
    // The edit frame shows whether the value takes edits: a change repaints it.
    void SetEditable(bool editable) override;

    virtual void SetBackColour(COLORREF colour);

    // Opening an in-place editor: the editor kind to open (kEditBox,
    // kEditDropDownList, kEditDropDownEditable), or kEditNone when none opens.
    // A cell that is not editable hands an Enter key to its source instead.
    int BeginEdit();
    // Esc in the editor: the cell keeps its text; the error state is cleared.
    void CancelEdit() { ClearError(); }

    COLORREF GetTextColour() const { return m_textColour; }
    COLORREF GetBackColour() const { return m_backColour; }
    int dropDownRows = 10;

private:
    std::string m_text;
    COLORREF m_textColour = kColourWindowText;
    COLORREF m_backColour = kColourWindow;
};

// The small icon beside a parameter's value.
class ELIconSubItem : public EdListSubItem {
public:
    enum IconState : unsigned { kIconActive = 0x1, kIconVisible = 0x2 };

    ELIconSubItem() : EdListSubItem(2) {}

    bool HasTip() override { return (cellFlags & kCellHasTip) != 0; }
    std::string GetTooltip() override;
    // A click on a clickable icon goes to the source as an icon click.
    bool Activate() override;
    bool ActivatesOnClick() const override { return true; }
    bool CanTakeFocus() const override { return false; }
    ELIconSubItem* AsIconCell() override { return this; }

    // The source asked on clicks and for the tip; null forgets it.
    void SetSource(NQUpdateSource* source);
    NQUpdateSource* GetSource() const { return m_pSource; }
    // Repaints the cell when its row was shown by the last layout.
    void Redraw();

    void SetIconIndex(int index) { iconIndex = index; }
    void SetActive(bool on) { iconState = on ? (iconState | kIconActive) : (iconState & ~kIconActive); }
    void SetVisible(bool on) { iconState = on ? (iconState | kIconVisible) : (iconState & ~kIconVisible); }
    bool IsActive() const { return (iconState & kIconActive) != 0; }
    bool IsVisible() const { return (iconState & kIconVisible) != 0; }

    int itemId = kItemIcon;
    int iconIndex = -1;
    unsigned iconState = 0;

private:
    NQUpdateSource* m_pSource = nullptr;
};

// A row of the edit list.
// Where a row's parts lay at the last layout, in list coordinates.
struct EdListRowGeometry {
    RECT rowRect;
    RECT captionRect;
    RECT boxRect;
    bool hasBox = false;
    int treeLineX = 0;
    int treeLineEndY = 0;
    int connectorEndX = 0;
    int childIndentX = 0;
    int middleY = 0;
    bool operator==(const EdListRowGeometry&) const = default;
};

class EdListRow : public ELStringView, public NQContextMenuHandler, public EdListRowGeometry {
public:
    enum Style : unsigned {
        kStyleTreeLines = 0x1,
        kStyleBoldTopLevel = 0x2,
        kStyleEditFrame = 0x10,
        kStyleGroup = 0x40000,
    };
    enum State : unsigned {
        kStateShown = 0x1,
        kStateExpanded = 0x4,
        kStateHighlighted = 0x8,
        kStateDescendantShown = 0x10,
        kStateCaptionTruncated = 0x1000000,
    };

    EdListRow(EdListModel* list, int id, unsigned style, int rowHeight);
    ~EdListRow() override;

    // ELStringView: the caption is the row's text.
    NQContextMenuHandler* GetContextMenuHandler() override;
    void SetText(const char* text) override;
    std::string GetText() override { return caption; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return true; }
    void SetTextColour(COLORREF colour) override;
    void Redraw() override {}
    virtual void SetBackColour(COLORREF colour);

    // NQContextMenuHandler: "What's this" (32902) opens the row's help topic.
    int OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) override;
    void GetContextMenu(ContextMenu& menu) override;

    // Refuses a cell whose column is outside the list's value and icon
    // columns or taken already; otherwise the row owns it.
    bool AddCell(EdListSubItem* cell);
    // Deletes every cell.
    void ClearCells();
    EdListSubItem* FindCell(int column) const;
    EdListSubItem* FirstCell() const { return m_cells.head; }
    // The text cell of the value column, or null.
    ELStringSubItem* GetTextCell() const;
    ELIconSubItem* GetIconCell() const;

    void AddChild(EdListRow* child);
    // Unlinks a child without deleting it; false when it is not a child.
    bool RemoveChild(EdListRow* child);
    EdListRow* FindRow(int rowId);
    EdListRow* FirstChild() const { return m_children.head; }
    EdListRow* NextSibling() const { return m_pNext; }
    int ChildCount() const { return m_children.count; }
    bool HasVisibleChild() const;

    void SetExpanded(bool expanded);
    bool ToggleExpanded();
    bool IsExpanded() const { return (state & kStateExpanded) != 0; }
    void SetHighlighted(bool highlighted);
    // Why the present mode of the design ignores the row's input (empty
    // while it counts): the row is drawn greyed, still editable, with this
    // as its tip, and the report's settings line carries it too.
    void SetIgnoredTip(const std::string& tip);
    bool IsHighlighted() const { return (state & kStateHighlighted) != 0; }
    void SetVisible(bool visible);
    bool IsVisible() const { return visible; }
    // Visible, and highlighted, at the top level, or under a shown and expanded parent.
    bool IsShown() const;
    // Where the caption starts, as the layout places it when the row shows:
    // the tree's indent of its depth, past its expand box when it has one.
    int CaptionLeft() const;
    // Shown by the last layout.
    bool WasShown() const { return (state & kStateShown) != 0; }
    bool IsGroup() const { return (style & kStyleGroup) != 0; }
    bool IsCaptionBold() const { return !parent && (style & kStyleBoldTopLevel) != 0; }

    // 0 outside the row (or the row is hidden), 1 in the expand box, 2 in the
    // caption, 3 elsewhere in the row.
    int HitTest(int x, int y) const;
    // The report's lines of this row and its descendants (visible rows only).
    void CollectText(std::vector<std::string>& lines);
    // Lays this row and its descendants out; see EdListModel::LayoutRows.
    void Layout(std::vector<EdListRow*>& shown, int& y, const int* columnEdges, int columnCount, bool hidden);

    EdListModel* GetList() const { return m_pList; }
    EdListRow* GetParent() const { return parent; }
    int GetId() const { return id; }

    // The parameter that fills the row, or null.
    ELVariable* variable = nullptr;

    int id;
    EdListRow* parent = nullptr;
    unsigned style;
    int helpId = 0;
    std::string caption;
    std::string ignoredTip;
    COLORREF textColour = kColourWindowText;
    COLORREF backColour = kColourWindow;
    bool visible = true;
    unsigned state = 0;
    int rowHeight;

    EdListRow* m_pNext = nullptr;

private:
    friend class EdListModel;
    void PlaceCell(EdListSubItem* cell, const int* columnEdges) const;
    void NotifyChanged();

    EdListModel* m_pList;
    Slist<EdListSubItem> m_cells;
    Slist<EdListRow> m_children;
};

// The report's line of one row: "%%t" before a group's caption, "%%b"
// before a caption shown bold at the top level, the caption, then a tab and
// the value where the row has a value cell, and the reason its input is
// ignored now in brackets.
std::string EdListReportLine(bool group, bool boldTopLevel, const std::string& caption,
                             const std::string* value, const std::string& ignoredTip);

// Where the next row of the template links goes: the parent at the present
// depth, and below each depth the row added there last (-1 for none). The
// list keeps one; a design without a list keeps one for the rows it would
// show (LinkOutline, core/parameters/template_links.h).
class EdListInsertPath {
public:
    static constexpr int kSize = 20;

    EdListInsertPath() { std::fill(std::begin(m_path), std::end(m_path), -1); }
    // Starts again under the given row (0: the top level).
    void Start(int parentId);
    int Parent() const { return m_path[m_depth]; }
    // A row was added under Parent(): it is the entry one deeper.
    void Added(int id) {
        if (m_depth + 1 < kSize) m_path[m_depth + 1] = id;
    }
    // One level down (only onto an entry that is set), one up (never above
    // the top) or back to the top.
    void Down() {
        if (m_depth + 1 < kSize - 1 && m_path[m_depth + 1] != -1) ++m_depth;
    }
    void Up() {
        if (m_depth > 0) --m_depth;
    }
    void Reset() { m_depth = 0; }
    int Depth() const { return m_depth; }
    void SetDepth(int depth) {
        if (depth >= 0 && depth < kSize - 1) m_depth = depth;
    }
    void ClearBelow() { m_path[m_depth + 1] = -1; }
    int Entry(int depth) const { return depth >= 0 && depth < kSize ? m_path[depth] : -1; }

private:
    int m_path[kSize];
    int m_depth = 0;
};

// The model half of the edit list.
class EdListModel : public NQContextMenuHost {
public:
    static constexpr int kColumns = 3;
    static constexpr int kInsertPathSize = EdListInsertPath::kSize;

    EdListModel();
    ~EdListModel() override;

    // The drawing sides showing the list (a design shown in two windows has
    // two). Each hears of every change; the first alone shows the error tip
    // and the messages, so that they appear once, where the user works: a
    // list that gets the keyboard focus moves its observer to the front.
    // SetObserver makes the one given the only one (none for null).
    void SetObserver(IEdListObserver* observer);
    void AddObserver(IEdListObserver* observer);
    void RemoveObserver(IEdListObserver* observer);
    void MoveObserverToFront(IEdListObserver* observer);
    IEdListObserver* GetObserver() const { return m_observers.empty() ? nullptr : m_observers.front(); }

    // Geometry from the drawing side's font: the height of the rows (those
    // the list holds and new ones) and the right edges of the caption, value
    // and icon columns. A design fills its rows before its window measures.
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_rowHeight; }
    void SetColumnEdges(int caption, int value, int icon);
    const int* GetColumnEdges() const { return m_columnEdges; }
    int GetColumnCount() const { return kColumns; }
    int GetListWidth() const { return m_columnEdges[kColumns - 1]; }

    void SetDefaultRowStyle(unsigned style) { m_defaultRowStyle = style; }
    unsigned GetDefaultRowStyle() const { return m_defaultRowStyle; }
    // Adds style bits to the rows the list holds and to the default of new ones.
    void AddRowStyle(unsigned bits);

    // A new row (next id, default style, the list's row height) as the last
    // child of the row with the given id; at the top level when there is none
    // (0 included). The list is laid out again.
    EdListRow* AddRow(int parentRowId, const char* caption);
    // The insert path starts at the given row (0: the top level).
    int SetInsertParent(int rowId);
    // A row under the insert-path entry at the current depth; its id goes into
    // the entry one deeper.
    EdListRow* AddRowAtInsertPath();
    // Moves the insert depth one level down (only onto an entry that is set),
    // one level up (never above the top) or back to the top.
    void InsertLevelDown() { m_insert.Down(); }
    void InsertLevelUp() { m_insert.Up(); }
    void InsertLevelReset() { m_insert.Reset(); }
    int GetInsertDepth() const { return m_insert.Depth(); }
    int GetInsertPathEntry(int depth) const { return m_insert.Entry(depth); }
    // The template links step between blocks: back to a depth they left, and
    // clearing the entry below the depth so that "one level deeper" follows
    // only a row added at this depth.
    void SetInsertDepth(int depth) { m_insert.SetDepth(depth); }
    void ClearInsertEntryBelow() { m_insert.ClearBelow(); }
    EdListInsertPath& InsertPath() { return m_insert; }

    EdListRow* FindRow(int rowId) const;
    // Unlinks and deletes a row with its cells and children; true for null,
    // false when the row is not in this list. The caller lays out afterwards.
    bool RemoveRow(EdListRow* row);
    // Removes every row.
    void Clear();

    EdListRow* FirstRow() const { return m_rows.head; }
    int TopLevelCount() const { return m_rows.count; }

    // Recounts, lays out and tells the observer; while a hold is on, notes
    // that a layout is wanted instead.
    void UpdateLayout();
    // Many rows changing at once (a broadcast to every parameter) each ask
    // for a layout: under a hold they ask once, and its end lays the list
    // out then, as the last of them would have.
    class LayoutHold {
    public:
        explicit LayoutHold(EdListModel* model);
        ~LayoutHold();
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        EdListModel* m_model;
    };
    // The rows of the last layout, top to bottom, and the height they take.
    const std::vector<EdListRow*>& ShownRows() const { return m_shown; }
    int GetShownCount() const { return static_cast<int>(m_shown.size()); }
    int GetLayoutHeight() const { return m_layoutHeight; }
    // Rows flagged visible, with their visible descendants under visible ancestors.
    int CountRows() const;
    // Those rows in list order, shown or folded away: every row a user can
    // unfold into view.
    void ListedRows(std::vector<EdListRow*>& out) const;

    int GetCurrentRow() const { return m_currentRow; }
    void SetCurrentRow(int index) { m_currentRow = index; }

    // The report's lines of every top-level row.
    void CollectText(std::vector<std::string>& lines) const;

    // Called by rows and cells.
    void NotifyRowChanged(EdListRow* row);
    void NotifyCellChanged(EdListSubItem* cell);
    void NotifyCellRemoving(EdListSubItem* cell);
    void ShowErrorTip(const RECT& cell, const TipMessage& message);
    void HideErrorTip();
    void ShowMessage(const std::string& text);
    // A row is being deleted: it leaves the shown rows, and the observer hears of it.
    void NotifyRowRemovingInternal(EdListRow* row);

private:
    void LayoutRows();
    // Calls f for every row of the tree.
    template <class F> void ForEachRow(F&& f) const;

    Slist<EdListRow> m_rows;
    std::vector<EdListRow*> m_shown;
    int m_layoutHeight = 0;
    int m_columnEdges[kColumns] = {0, 0, 0};
    int m_rowHeight = 20;
    int m_nextRowId = 1;
    unsigned m_defaultRowStyle = 0;
    int m_currentRow = 0;
    EdListInsertPath m_insert;
    std::vector<IEdListObserver*> m_observers;
    int m_layoutHolds = 0;
    bool m_layoutWanted = false;
};
