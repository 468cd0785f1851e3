#pragma once
// The parameter edit list: the narrow pane left of the workbook, one
// custom-painted scroll area over the edit-list model. Three columns
// (caption, value, icon), a tree of rows with expand boxes and tree lines,
// group header bands, link-state colours and green frames around editable
// values. Keys and clicks move a focus cell and open the in-place editors;
// right clicks show the context menu of the parameter or row; F1 opens the
// row's help topic.

#include "core/network/workbook_host.h"
#include "core/parameters/edit_list_model.h"
#include "core/ui/info_tip.h"
#include "core/ui/pane_help.h"
#include "core/ui/printing.h"
#include "core/ui/shaped_line.h"
#include "platform/view_interfaces.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CComboInListView;
class CListEditCtrl;
class ListCellEditor;
class QMenu;

class CNQWorkbookDoc;
struct CommandState;

class CEdListView : public QAbstractScrollArea,
                    public IEdListObserver,
                    public IEditListPane,
                    public IPrintable,
                    public IPaneHelp {
    Q_OBJECT
public:
    static constexpr int kIconWidth = 12;
    static constexpr int kToolTipMaxWidth = 300;

    explicit CEdListView(QWidget* parent = nullptr);
    // A list over rows another list may show too (a design's further
    // window); the rows stay when this list goes.
    explicit CEdListView(EdListModel& rows, QWidget* parent = nullptr);
    ~CEdListView() override;
    // Rows shown by several lists (a design's further window) have one
    // column layout: this list's from now on, fitted to its pane, until
    // another list takes it. A list that does not keep it leaves the
    // columns as they are when it is resized.
    void TakeLayout();

    EdListModel& Model() { return m_model; }
    // Registers as the document's edit list (the last pane to register runs
    // the workbook's deferred initialisation).
    void OnInitialUpdate(CNQWorkbookDoc* document);
    void AddDefaultRowStyle(unsigned bits) override;
    // Filling the list (the design document, template links, variables).
    EdListRow* AddRow(int parentRowId, const char* caption) { return m_model.AddRow(parentRowId, caption); }
    int SetInsertParent(int rowId) { return m_model.SetInsertParent(rowId); }
    EdListRow* AddRowAtInsertPath() { return m_model.AddRowAtInsertPath(); }
    EdListRow* FindRow(int rowId) const { return m_model.FindRow(rowId); }
    void UpdateLayout() { m_model.UpdateLayout(); }

    const QFont& GetFont() const { return m_font; }
    const QFont& GetBoldFont() const { return m_boldFont; }
    // The width the child frame gives the list's splitter column: its three
    // columns and a scroll bar.
    int PaneWidth() const { return m_paneWidth; }

    // Where help opens, and where failures of event handlers and the
    // parameters' plain messages go.
    void SetHelpViewer(IHelpViewer* help) { m_help = help; }
    void SetMessageLog(IMessageLog* log) { m_log = log; }
    void SetMessageBox(IMessageBox* box) { m_box = box; }
    IMessageLog* MessageLog() const { return m_log; }
    IMessageBox* MessageBoxTarget() const;

    // The focus cell.
    void MoveFocus(int column, int row, bool eraseOld);
    void ScrollCellIntoView();
    EdListSubItem* FindFocusCell() const;
    bool FocusSet() const { return m_focusSet; }
    int CurrentRow() const { return m_model.GetCurrentRow(); }
    int CurrentColumn() const { return m_currentColumn; }
    QRect FocusRect() const { return m_focusRect; }

    // The in-place editor. TakeFocusBack commits an open editor and gives
    // the list the keyboard focus; false when the editor refused its text
    // and keeps the focus.
    bool TakeFocusBack();
    void KeyFromEditor(QKeyEvent* event);
    void EditorClosed(QWidget* editor);
    QWidget* OpenEditor() const { return m_editor; }
    CXInfoTip* ErrorTip() const { return m_errorTip; }

    // Input entry points (viewport coordinates), also used by tests.
    void OnKeyDown(QKeyEvent* event);
    void OnLButtonDown(const QPoint& point);
    void OnLButtonDblClk(const QPoint& point);
    void OnRButtonDown(const QPoint& point, const QPoint& globalPoint);
    // The context menu of a handler as a Qt menu; choosing an item runs it on
    // the handler that built the menu.
    std::unique_ptr<QMenu> CreateContextMenu(NQContextMenuHandler* handler);

    // The list's commands when it is the active pane: print, print direct
    // and print preview. 1 when the command is one of them.
    int OnCommand(unsigned id);
    int OnUpdateCommand(unsigned id, CommandState& state) const;

    // What the list has painted since the record was last cleared: its paint
    // events and the rows drawn in them, in order (a row twice when two
    // paints drew it). Only the rows whose drawing changed are drawn again.
    struct PaintRecord {
        int paints = 0;
        std::vector<const EdListRow*> rows;
    };
    const PaintRecord& Painted() const { return m_painted; }
    void ClearPainted() { m_painted = {}; }

    // Printing: the shown rows with the screen's drawing, at the size they
    // have on the screen (smaller when the list is wider than the page), a
    // page break between rows. The first shown row of each printed page.
    int PreparePages(const PrintGeometry& geometry) override;
    void PaintPage(QPainter& painter, int page) override;
    const std::vector<int>& PageFirstRows() const { return m_pageFirstRows; }

    // A row's caption and a value as drawn in a font: whole, or cut at the
    // end with an ellipsis when the column is too narrow (a value first
    // tries its source's short form). A cut text is marked truncated, and
    // its tooltip shows it whole.
    QString ShownCaption(EdListRow* row, const QFont& font) const;
    QString ShownValue(ELStringSubItem* cell, const QFont& font) const;

    // Tooltips: the tool under a point (id row x 1024 + column + 1, 0 for
    // none) and its text.
    int OnToolHitTest(const QPoint& point, QRect* toolRect) const;
    QString OnToolTipText(int toolId);
    // Help of the focus cell's or current row's topic (F1).
    void OnHelp();
    // The help id of the row at a point in viewport coordinates; 0 for none.
    int OnHelpHitTest(const QPoint& point) const;

    // IPaneHelp: F1 in the list (or its editor) opens the row's topic, or
    // the help's contents when it has none.
    bool OnHelpKey() override {
        OnHelp();
        return true;
    }
    int HelpContextAt(const QPoint& point) const override;

    // Coordinates: the list is laid out from (0, 0); the viewport shows it scrolled.
    QPoint ListToViewport(const QPoint& p) const;
    QPoint ViewportToList(const QPoint& p) const;
    QRect ListToViewport(const RECT& r) const;

    // IEdListObserver
    void OnLayoutChanged() override;
    void OnRowChanged(EdListRow*) override;
    void OnCellChanged(EdListSubItem*) override;
    void OnRowRemoving(EdListRow* row) override;
    void OnCellRemoving(EdListSubItem* cell) override;
    void ShowErrorTip(const RECT& cell, const TipMessage& message) override;
    void HideErrorTip() override;
    void ShowMessage(const std::string& text) override;

signals:
    // The columns were fitted to texts that need another width (a longer
    // caption or value): PaneWidth has changed.
    void PaneWidthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    CEdListView(std::unique_ptr<EdListModel> own, EdListModel* rows, QWidget* parent);
    // What the rows are drawn with: the screen's fonts, or copies sized in
    // list pixels that scale with a printed page; group bands reach bandRight.
    // On the screen the rows' shaped texts are kept from paint to paint.
    struct RowPainting {
        QFont font;
        QFont boldFont;
        int bandRight = 0;
        bool screen = false;
    };
    void DrawRow(QPainter& painter, EdListRow* row, const RowPainting& with);
    // The vertical tree line a row draws down to its last child.
    void DrawTreeLine(QPainter& painter, const EdListRow& row);
    void DrawTextCell(QPainter& painter, ELStringSubItem* cell, const RowPainting& with);
    void DrawIconCell(QPainter& painter, ELIconSubItem* cell);
    // A row's caption and value as drawn: on the screen laid out once per
    // change of text, width or font, else for this drawing alone.
    ShapedLine CaptionLine(QPainter& painter, EdListRow* row, const QFont& font, const RowPainting& with);
    ShapedLine ValueLine(QPainter& painter, ELStringSubItem* cell, const RowPainting& with);

    // What a shown row draws: everything its pixels depend on. A row is
    // repainted, alone, when this changes.
    struct RowLook : EdListRowGeometry {
        int connectorStartX = 0;
        int bandRight = 0;
        unsigned style = 0;
        unsigned state = 0;
        bool captionBold = false;
        std::string caption;
        COLORREF textColour = 0;
        COLORREF backColour = 0;
        bool ignored = false;
        bool hasValue = false;
        std::string value;
        RECT valueRect;
        COLORREF valueText = 0;
        COLORREF valueBack = 0;
        bool editable = false;
        unsigned textFormat = 0;
        bool hasIcon = false;
        int iconIndex = 0;
        unsigned iconState = 0;
        RECT iconRect;
        bool operator==(const RowLook&) const = default;
    };
    // Without whole, only where the row lies.
    RowLook LookOf(const EdListRow& row, bool whole = true) const;
    // Where a row draws, in list coordinates: its own band (a group's
    // reaches the right edge and a pixel above), and the tree line it draws
    // down to its last child.
    static QRect RowBox(const RowLook& look);
    static QRect TreeLineBox(const RowLook& look);
    // Repaints the row where its drawing changed: its old place and its new.
    void RepaintRow(EdListRow* row);
    // Repaints what a new layout changed: rows moved, shown or hidden.
    void RepaintChangedRows();
    void RepaintFocusRect();
    // The list gained or lost the keyboard: its frame and focus cell.
    void RepaintFocusChange(QFocusEvent* event);
    // Whether the style draws the list's frame differently with the focus.
    bool FrameShowsFocus();
    void RepaintListArea(const QRect& listRect);
    void UpdateScrollBars();
    void FitColumnsToPane();
    // True when the columns' own edges changed.
    bool FitColumnsToTexts();
    // The text's width in the view's normal or bold font.
    int TextWidth(const std::string& text, bool bold);
    // typed: the edit starts with a key typed on the cell, which its
    // editor takes next; a drop-down list is then not opened.
    bool ActivateCell(EdListSubItem* cell, bool typed = false);
    void OpenEditorOn(ELStringSubItem* cell, int style, bool typed);
    bool FocusInsideChild() const;
    // A click or key reaching the list while an editor is open: the editor
    // commits first. True when its entry stands refused; the editor then
    // keeps the keyboard and its row stays the focus row.
    bool EditorKeepsRefusal();
    // A click on another row than that of a refused entry leaves the entry:
    // the editor closes, its cell keeps its value and the message window
    // records what was not taken. False when the click stays with the entry.
    bool LeaveRefusedEntryFor(const QPoint& listPoint);
    // The open edit box or drop-down, or null.
    ListCellEditor* CellEditor() const;
    int ShownIndex(EdListRow* row) const;
    int BandRight() const;
    int ColumnAt(int x) const;
    void OpenHelp(int helpContext);

    std::unique_ptr<EdListModel> m_ownModel;
    EdListModel& m_model;
    QFont m_font;
    QFont m_boldFont;
    // Widths of the texts the columns were fitted to, in the normal font
    // [0] and the bold one [1]: every change of the layout measures every
    // shown row, and shaping a text costs far more than looking it up.
    std::unordered_map<std::string, int> m_textWidths[2];
    // The rows the columns were last fitted to (kept to spare its allocation).
    std::vector<EdListRow*> m_listed;
    int m_rowHeight = 0;
    int m_paneWidth = 0;
    int m_columnEdges[3] = {}; // the columns' own right edges, from the font
    int m_focusColumns = 3;
    int m_currentColumn = 0;
    bool m_focusSet = false;
    // Whether the frame shows the focus: -1 until the style is asked.
    int m_frameShowsFocus = -1;
    QRect m_focusRect; // list coordinates, right and bottom exclusive as RECT
    // The cell the focus was last moved to; a click on it opens its editor.
    // Null once that cell is gone (its row shows its parameter afresh, as
    // after an undo): a click on the cell in its place only selects it.
    const EdListSubItem* m_focusCell = nullptr;
    bool m_selectOnly = false;
    bool m_paintFailed = false;
    // The open editor, or null; the two kinds are made at their first use
    // and kept out of view between edits.
    QPointer<QWidget> m_editor;
    CListEditCtrl* m_editBox = nullptr;
    CComboInListView* m_dropDown = nullptr;
    // Per row: what was last asked to be painted, and its shaped texts.
    struct RowTexts {
        std::string caption;
        int captionWidth = -1;
        bool captionBold = false;
        bool captionCut = false;
        ShapedLine captionLine;
        const ELStringSubItem* cell = nullptr;
        std::string value;
        int valueWidth = -1;
        bool valueCut = false;
        ShapedLine valueLine;
    };
    std::unordered_map<const EdListRow*, RowLook> m_looks;
    std::unordered_map<const EdListRow*, RowTexts> m_texts;
    PaintRecord m_painted;
    QPointer<CXInfoTip> m_errorTip;
    IHelpViewer* m_help = nullptr;
    IMessageLog* m_log = nullptr;
    IMessageBox* m_box = nullptr;
    std::unique_ptr<IMessageBox> m_ownBox;
    // The last print preparation: list pixels to device dots, the body, and
    // the first shown row and the top (list y) of each page.
    double m_printScaleX = 1;
    double m_printScaleY = 1;
    QRect m_printBody;
    std::vector<int> m_pageFirstRows;
    std::vector<int> m_pageTops;
};
