#include "core/ui/edit_list_view.h"

#include "core/network/workbook_doc.h"
#include "core/ui/command_item.h"

#include "core/ui/edit_list_icons.h"
#include "core/ui/event_guard.h"
#include "core/ui/in_place_editors.h"
#include "core/ui/info_tip.h"
#include "core/ui/qt_message_box.h"
#include "core/ui/view_keys.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

namespace {

QRect ToQRect(const RECT& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// GDI rectangles exclude their right and bottom edge; an outline drawn with a
// one-pixel pen stays inside them.
void Outline(QPainter& painter, const QRect& r) {
    if (r.width() < 1 || r.height() < 1) return;
    painter.drawRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
}

// Breaks a tip's lines at blanks so that none is wider than maxWidth; a
// single word wider than that stands on a line of its own.
QString WrapTip(const QString& text, const QFontMetrics& fm, int maxWidth) {
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        for (const QString& word : paragraph.split(' ')) {
            const QString longer = line.isEmpty() ? word : line + ' ' + word;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > maxWidth) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines.join('\n');
}

const QColor kTreeGrey(128, 128, 128);
const QColor kHighlightBoxRed(255, 128, 128);
const QColor kEditFrameGreen(0, 255, 0);

// The text of a row whose input the design's mode ignores: half way from
// the palette's text colour to the background, still at 3:1.
QColor GreyedOn(const QPalette& pal, const QColor& background) {
    const QColor text = pal.color(QPalette::Text);
    const QColor grey =
        QColor::fromRgbF((text.redF() + background.redF()) / 2, (text.greenF() + background.greenF()) / 2,
                         (text.blueF() + background.blueF()) / 2);
    return ReadableOn(grey, background, 3.0);
}

// The group bands: the list's background tinted with the palette's
// highlight, so that they stand out on a light desktop and a dark one.
QColor GroupBand(const QPalette& pal) {
    const QColor base = pal.color(QPalette::Base);
    const QColor tint = pal.color(QPalette::Highlight);
    constexpr double t = 0.18;
    return QColor::fromRgbF(base.redF() + (tint.redF() - base.redF()) * t,
                            base.greenF() + (tint.greenF() - base.greenF()) * t,
                            base.blueF() + (tint.blueF() - base.blueF()) * t);
}

} // namespace

CEdListView::CEdListView(QWidget* parent) : CEdListView(std::make_unique<EdListModel>(), nullptr, parent) {}

CEdListView::CEdListView(EdListModel& rows, QWidget* parent) : CEdListView(nullptr, &rows, parent) {}

CEdListView::CEdListView(std::unique_ptr<EdListModel> own, EdListModel* rows, QWidget* parent)
    : QAbstractScrollArea(parent), m_ownModel(std::move(own)), m_model(rows ? *rows : *m_ownModel) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    // The rows' background, the palette's base colour: by its role, so that
    // a palette the desktop changes while the list is open fills it too (a
    // colour copied once stayed the old palette's, under the icons).
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);

    // Fonts, row height and columns from the desktop's default GUI font.
    m_font = QApplication::font();
    m_boldFont = m_font;
    m_boldFont.setWeight(QFont::Bold);
    const QFontMetrics fm(m_font);
    m_rowHeight = QFontInfo(m_font).pixelSize() + 7;
    // The columns are sized in average characters as the desktop has always
    // measured them: the width of "x". The font's own average (its OS/2 table)
    // runs narrower for most desktop fonts and cuts ordinary captions short.
    const int w = fm.horizontalAdvance(QLatin1Char('x'));
    const int captionEdge = 14 * w + 42;
    const int valueEdge = captionEdge + 17 * w;
    const int iconEdge = valueEdge + kIconWidth + 2;
    m_paneWidth = iconEdge + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * frameWidth();

    m_model.AddObserver(this);
    m_model.SetRowHeight(m_rowHeight);
    m_columnEdges[0] = captionEdge;
    m_columnEdges[1] = valueEdge;
    m_columnEdges[2] = iconEdge;
    m_model.SetColumnEdges(captionEdge, valueEdge, iconEdge);
    m_model.UpdateLayout();
    if (m_currentColumn > 2) MoveFocus(2, CurrentRow(), true);
}

CEdListView::~CEdListView() {
    if (m_errorTip) m_errorTip->Destroy();
    if (ListCellEditor* editor = CellEditor()) editor->Release();
    m_model.ReleaseHandler();
    if (m_ownModel) m_model.Clear();
    m_model.RemoveObserver(this);
}

void CEdListView::AddDefaultRowStyle(unsigned bits) {
    m_model.AddRowStyle(bits);
    // Tree lines, bold captions and edit frames change how the rows draw.
    RepaintChangedRows();
}

IMessageBox* CEdListView::MessageBoxTarget() const {
    if (m_box) return m_box;
    auto* self = const_cast<CEdListView*>(this);
    if (!self->m_ownBox) self->m_ownBox = std::make_unique<QtMessageBox>(self, m_help);
    return self->m_ownBox.get();
}

// ---------------------------------------------------------------------------
// Coordinates and scrolling

QPoint CEdListView::ListToViewport(const QPoint& p) const {
    return p - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPoint CEdListView::ViewportToList(const QPoint& p) const {
    return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect CEdListView::ListToViewport(const RECT& r) const {
    return ToQRect(r).translated(ListToViewport(QPoint()));
}

void CEdListView::UpdateScrollBars() {
    const QSize page = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, m_model.GetLayoutHeight() - page.height()));
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setSingleStep(m_rowHeight);
    horizontalScrollBar()->setRange(0, std::max(0, m_model.GetListWidth() - page.width()));
    horizontalScrollBar()->setPageStep(page.width());
    horizontalScrollBar()->setSingleStep(8);
}

void CEdListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Another list over the same rows keeps the columns (see TakeLayout).
    if (m_model.GetObserver() == this) FitColumnsToPane();
    UpdateScrollBars();
}

void CEdListView::TakeLayout() {
    m_model.MoveObserverToFront(this);
    // New column edges lay the rows out again, which repaints those they move.
    FitColumnsToPane();
    UpdateScrollBars();
}

// In a pane narrower than the three columns (a tiled window, a pane the user
// made narrow), a value column wider than the usual 17 average characters
// (a long choice such as "Adjacent Channel Power") gives up its extra width
// first, so that it never takes the captions' room; then the captions give
// up width, down to half of theirs, and last the values, down to eight
// average characters. A text longer than its cell ends in an ellipsis and
// reads whole in its tooltip.
void CEdListView::FitColumnsToPane() {
    const int w = QFontMetrics(m_font).horizontalAdvance(QLatin1Char('x'));
    const int value = m_columnEdges[1] - m_columnEdges[0];
    int shortage = std::max(0, m_columnEdges[2] - viewport()->width());
    const int valueExtra = std::min(shortage, std::max(0, value - 17 * w));
    shortage -= valueExtra;
    const int shift = std::min(shortage, m_columnEdges[0] / 2);
    shortage -= shift;
    const int narrow = valueExtra + std::min(shortage, std::max(0, value - valueExtra - 8 * w));
    const int edges[3] = {m_columnEdges[0] - shift, m_columnEdges[1] - shift - narrow,
                          m_columnEdges[2] - shift - narrow};
    const int* now = m_model.GetColumnEdges();
    if (now[0] == edges[0] && now[1] == edges[1] && now[2] == edges[2]) return;
    m_model.SetColumnEdges(edges[0], edges[1], edges[2]);
    m_model.UpdateLayout();
    // An open editor moves with its value.
    if (ListCellEditor* editor = CellEditor(); editor && editor->Cell())
        m_editor->move(ListToViewport(editor->Cell()->GetRect()).topLeft());
}

// The caption and value columns take the widest caption and value of the
// rows the list holds, shown or folded away (never narrower than the
// desktop's usual 14 and 17 average characters, never wider than 40), so
// that they read whole and keep their width as rows are unfolded.
int CEdListView::TextWidth(const std::string& text, bool bold) {
    // The fonts are the view's for its life; a long run of values is let go
    // rather than kept without end.
    constexpr std::size_t kMostWidths = 4096;
    auto& widths = m_textWidths[bold ? 1 : 0];
    if (const auto it = widths.find(text); it != widths.end()) return it->second;
    if (widths.size() >= kMostWidths) widths.clear();
    const int width =
        QFontMetrics(bold ? m_boldFont : m_font).horizontalAdvance(QString::fromStdString(text));
    widths.emplace(text, width);
    return width;
}

bool CEdListView::FitColumnsToTexts() {
    const int w = QFontMetrics(m_font).horizontalAdvance(QLatin1Char('x'));
    int captionEdge = 14 * w + 42;
    int valueWidth = 17 * w;
    m_model.ListedRows(m_listed);
    for (EdListRow* row : m_listed) {
        if (row->IsGroup()) continue;
        captionEdge =
            std::max(captionEdge, row->CaptionLeft() + TextWidth(row->caption, row->IsCaptionBold()) + 2);
        // The text's room is the cell less its frame and the edge pixel.
        if (ELStringSubItem* cell = row->GetTextCell())
            valueWidth = std::max(valueWidth, TextWidth(cell->GetText(), false) + 6);
    }
    captionEdge = std::min(captionEdge, 40 * w + 42);
    valueWidth = std::min(valueWidth, 40 * w);
    const int valueEdge = captionEdge + valueWidth;
    const int iconEdge = valueEdge + kIconWidth + 2;
    if (m_columnEdges[0] == captionEdge && m_columnEdges[1] == valueEdge) return false;
    m_columnEdges[0] = captionEdge;
    m_columnEdges[1] = valueEdge;
    m_columnEdges[2] = iconEdge;
    m_paneWidth = iconEdge + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * frameWidth();
    emit PaneWidthChanged();
    return true;
}

void CEdListView::scrollContentsBy(int, int) {
    viewport()->update();
    // An open editor sits over its cell.
    if (ListCellEditor* editor = CellEditor(); editor && editor->Cell())
        m_editor->move(ListToViewport(editor->Cell()->GetRect()).topLeft());
}

// ---------------------------------------------------------------------------
// Model notifications

void CEdListView::OnLayoutChanged() {
    // The list that lays the rows out sizes their columns to what they show;
    // the new edges lay them out again.
    if (m_model.GetObserver() == this && FitColumnsToTexts()) FitColumnsToPane();
    UpdateScrollBars();
    if (m_focusSet) {
        // The focus cell follows its row to the row's new place.
        const int row = CurrentRow();
        if (row >= 0 && row < m_model.GetShownCount()) {
            const EdListRow* r = m_model.ShownRows()[row];
            const int* edges = m_model.GetColumnEdges();
            const int left = m_currentColumn == 0 ? 1 : edges[m_currentColumn - 1] + 1;
            const QRect moved(QPoint(left, r->rowRect.top),
                              QPoint(edges[m_currentColumn] - 1, r->rowRect.bottom - 1));
            if (moved != m_focusRect) {
                RepaintFocusRect();
                m_focusRect = moved;
                RepaintFocusRect();
            }
        }
    }
    RepaintChangedRows();
}

void CEdListView::OnRowChanged(EdListRow* row) {
    RepaintRow(row);
}

void CEdListView::OnCellChanged(EdListSubItem* cell) {
    if (!cell) return;
    RepaintRow(cell->row);
    // A value grown wider than its column (a longer entry chosen, such as
    // "Adjacent Channel Power") widens the column at once; it used to wait
    // for the next change of the rows shown, and read cut meanwhile.
    ELStringSubItem* value = cell->AsTextCell();
    if (!value || m_model.GetObserver() != this) return;
    if (TextWidth(value->GetText(), false) + 6 <= m_columnEdges[1] - m_columnEdges[0]) return;
    if (FitColumnsToTexts()) FitColumnsToPane();
    UpdateScrollBars();
}

void CEdListView::OnRowRemoving(EdListRow* row) {
    // An editor over a cell of the row, or of a row below it, loses its cell.
    auto inside = [row](ELStringSubItem* cell) {
        if (!cell) return false;
        for (EdListRow* r = cell->row; r; r = r->parent)
            if (r == row) return true;
        return false;
    };
    if (ListCellEditor* editor = CellEditor(); editor && inside(editor->Cell())) editor->ForgetCell();
    for (int column = 1; column < EdListModel::kColumns; ++column)
        if (m_focusCell && row->FindCell(column) == m_focusCell) m_focusCell = nullptr;
    // Where the row was drawn is drawn again without it.
    if (const auto look = m_looks.find(row); look != m_looks.end()) {
        RepaintListArea(RowBox(look->second).united(TreeLineBox(look->second)));
        m_looks.erase(look);
    }
    m_texts.erase(row);
}

void CEdListView::OnCellRemoving(EdListSubItem* cell) {
    if (cell == m_focusCell) m_focusCell = nullptr;
}

void CEdListView::ShowErrorTip(const RECT& cell, const TipMessage& message) {
    if (!m_errorTip) {
        m_errorTip = new CXInfoTip;
        m_errorTip->Create(this);
    }
    const QPoint topCentre((cell.left + cell.right) / 2, cell.top);
    const QPoint anchor = viewport()->mapToGlobal(ListToViewport(topCentre));
    QString text = QString::fromStdString(message.text);
    if (!message.title.empty()) text = QString::fromStdString(message.title) + "\n\n" + text;
    // Shown until the entry is mended or left: the keys go to the refused
    // editor as long as the tip says why.
    m_errorTip->Show(text, &anchor, false);
}

void CEdListView::HideErrorTip() {
    if (m_errorTip) m_errorTip->Destroy();
    m_errorTip = nullptr;
}

void CEdListView::ShowMessage(const std::string& text) {
    MessageBoxTarget()->Show(text, IMessageBox::Ok, 0);
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// True when what a row draws reaches into the band of list lines top to
// bottom: its own height, and the tree line it draws down to its last child.
bool RowReaches(const EdListRow& row, int top, int bottom) {
    const int below = std::max(row.rowRect.bottom, row.treeLineEndY);
    return row.rowRect.top <= bottom && below >= top;
}

// The row's own state bits that its drawing shows.
constexpr unsigned kDrawnState = EdListRow::kStateExpanded | EdListRow::kStateDescendantShown;

} // namespace

int CEdListView::BandRight() const {
    return ViewportToList(QPoint(viewport()->width() - 1, 0)).x();
}

CEdListView::RowLook CEdListView::LookOf(const EdListRow& row, bool whole) const {
    RowLook look;
    static_cast<EdListRowGeometry&>(look) = row;
    look.connectorStartX = row.parent ? row.parent->treeLineX : 0;
    look.bandRight = row.IsGroup() ? BandRight() : 0;
    look.style = row.style;
    if (!whole) return look;
    look.state = row.state & kDrawnState;
    look.captionBold = row.IsCaptionBold();
    look.caption = row.caption;
    look.textColour = row.textColour;
    look.backColour = row.backColour;
    look.ignored = !row.ignoredTip.empty();
    for (EdListSubItem* cell = row.FirstCell(); cell; cell = cell->m_pNext) {
        if (cell->column >= m_focusColumns) continue;
        if (ELStringSubItem* text = cell->AsTextCell()) {
            look.hasValue = true;
            look.value = text->GetText();
            look.valueRect = text->GetRect();
            look.valueText = text->GetTextColour();
            look.valueBack = text->GetBackColour();
            look.editable = text->IsEditable();
            look.textFormat = text->textFormat;
        } else if (ELIconSubItem* icon = cell->AsIconCell()) {
            look.hasIcon = true;
            look.iconIndex = icon->iconIndex;
            look.iconState = icon->iconState;
            look.iconRect = icon->GetRect();
        }
    }
    return look;
}

QRect CEdListView::RowBox(const RowLook& look) {
    QRect box = ToQRect(look.rowRect);
    if (look.style & EdListRow::kStyleGroup) {
        // The band reaches the list's right edge, and its shade a pixel
        // above and left of it.
        box.setRight(std::max(box.right(), look.bandRight));
        box.adjust(-1, -1, 0, 0);
    }
    return box;
}

QRect CEdListView::TreeLineBox(const RowLook& look) {
    if (!look.hasBox || !(look.style & EdListRow::kStyleTreeLines) ||
        look.treeLineEndY <= look.boxRect.bottom)
        return {};
    return QRect(QPoint(look.treeLineX, look.boxRect.bottom), QPoint(look.treeLineX, look.treeLineEndY));
}

void CEdListView::RepaintListArea(const QRect& listRect) {
    if (!listRect.isEmpty()) viewport()->update(listRect.translated(ListToViewport(QPoint())));
}

void CEdListView::RepaintRow(EdListRow* row) {
    if (!row) return;
    if (!row->WasShown()) return;
    RowLook look = LookOf(*row);
    const auto known = m_looks.find(row);
    if (known != m_looks.end()) {
        if (known->second == look) return;
        RepaintListArea(RowBox(known->second).united(TreeLineBox(known->second)));
    }
    RepaintListArea(RowBox(look).united(TreeLineBox(look)));
    m_looks[row] = std::move(look);
}

void CEdListView::RepaintChangedRows() {
    // The rows no longer shown leave their places.
    std::unordered_map<const EdListRow*, RowLook> before;
    before.swap(m_looks);
    for (EdListRow* row : m_model.ShownRows()) {
        if (const auto known = before.find(row); known != before.end()) {
            m_looks.emplace(row, std::move(known->second));
            before.erase(known);
        }
        RepaintRow(row);
    }
    for (const auto& [row, look] : before)
        RepaintListArea(RowBox(look).united(TreeLineBox(look)));
}

void CEdListView::RepaintFocusRect() {
    if (m_focusSet && hasFocus()) RepaintListArea(m_focusRect);
}

void CEdListView::paintEvent(QPaintEvent* event) {
    ++m_painted.paints;
    QPainter painter(viewport());
    const QPoint origin = ListToViewport(QPoint());
    painter.translate(origin);
    painter.setFont(m_font);
    const RowPainting with{m_font, m_boldFont, BandRight(), true};
    // Only the rows whose own drawing lies in the part to paint; of the rows
    // above them, the tree lines that run through it.
    const QRegion exposed = event->region().translated(-origin);
    const QRect bounds = exposed.boundingRect();
    try {
        for (EdListRow* row : m_model.ShownRows()) {
            if (!RowReaches(*row, bounds.top(), bounds.bottom())) continue;
            const RowLook look = LookOf(*row, false);
            if (exposed.intersects(RowBox(look))) {
                DrawRow(painter, row, with);
                m_painted.rows.push_back(row);
            } else if (const QRect line = TreeLineBox(look); !line.isEmpty() && exposed.intersects(line)) {
                DrawTreeLine(painter, *row);
            }
        }
        m_paintFailed = false;
    } catch (...) {
        // Reported once: every repaint fails the same way until the
        // parameters change.
        if (!m_paintFailed) {
            m_paintFailed = true;
            const ReportedFailure failure = DescribeCurrentException();
            QTimer::singleShot(0, this,
                               [this, failure] { ReportFailure(failure, m_log, MessageBoxTarget()); });
        }
    }
    if (m_focusSet && hasFocus()) {
        painter.setPen(QPen(kTreeGrey, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_focusRect.adjusted(0, 0, -1, -1));
    }
}

int CEdListView::OnCommand(unsigned id) {
    if (!IsPrintCommand(id)) return 0;
    GuardEvent(m_log, MessageBoxTarget(), [&] { RunPrintCommand(id, this, *this, MessageBoxTarget()); });
    return 1;
}

int CEdListView::OnUpdateCommand(unsigned id, CommandState& state) const {
    if (!IsPrintCommand(id)) return 0;
    state.enabled = 1;
    return 1;
}

int CEdListView::PreparePages(const PrintGeometry& geometry) {
    m_printBody = geometry.body;
    // A list pixel prints as large as it shows on this screen, unless the
    // list is wider than the page: then the whole list is made to fit.
    m_printScaleX = static_cast<double>(geometry.dpiX) / logicalDpiX();
    m_printScaleY = static_cast<double>(geometry.dpiY) / logicalDpiY();
    const int width = m_model.GetListWidth();
    if (width > 0 && width * m_printScaleX > m_printBody.width()) {
        const double fit = m_printBody.width() / (width * m_printScaleX);
        m_printScaleX *= fit;
        m_printScaleY *= fit;
    }
    // Rows are never cut: a row that would cross the page's foot starts the next page.
    const double pageHeight = m_printBody.height() / m_printScaleY;
    m_pageFirstRows.assign(1, 0);
    m_pageTops.assign(1, 0);
    const auto& shown = m_model.ShownRows();
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        const RECT& r = shown[i]->rowRect;
        if (r.bottom - m_pageTops.back() > pageHeight && r.top > m_pageTops.back()) {
            m_pageFirstRows.push_back(i);
            m_pageTops.push_back(r.top);
        }
    }
    return static_cast<int>(m_pageTops.size());
}

void CEdListView::PaintPage(QPainter& painter, int page) {
    if (page < 0 || page >= static_cast<int>(m_pageTops.size())) return;
    const int top = m_pageTops[page];
    const int bottom =
        page + 1 < static_cast<int>(m_pageTops.size()) ? m_pageTops[page + 1] : m_model.GetLayoutHeight();
    const int width = m_model.GetListWidth();
    // Pixel sizes scale with the page's transform, as everything else the
    // rows draw does; point sizes would be taken in the printer's resolution.
    RowPainting with{m_font, m_boldFont, width - 1};
    with.font.setPixelSize(QFontInfo(m_font).pixelSize());
    with.boldFont.setPixelSize(QFontInfo(m_boldFont).pixelSize());
    painter.translate(m_printBody.topLeft());
    painter.scale(m_printScaleX, m_printScaleY);
    painter.translate(0, -top);
    // The rows whose drawing reaches the page, so that tree lines from rows
    // on earlier pages reach their children here; the clip keeps the page's
    // own rows.
    painter.setClipRect(QRect(0, top, width, bottom - top));
    painter.setFont(with.font);
    for (EdListRow* row : m_model.ShownRows())
        if (RowReaches(*row, top, bottom - 1)) DrawRow(painter, row, with);
}

void CEdListView::DrawTreeLine(QPainter& painter, const EdListRow& row) {
    if (!row.IsVisible() || row.IsGroup() || !row.hasBox) return;
    if (!(row.style & EdListRow::kStyleTreeLines) || row.treeLineEndY <= row.boxRect.bottom) return;
    painter.setPen(QPen(kTreeGrey, 1));
    painter.drawLine(row.treeLineX, row.boxRect.bottom, row.treeLineX, row.treeLineEndY);
}

void CEdListView::DrawRow(QPainter& painter, EdListRow* row, const RowPainting& with) {
    if (!row->IsVisible()) return;
    const QPalette& pal = palette();
    if (row->IsGroup()) {
        QRect band = ToQRect(row->rowRect);
        band.setRight(std::max(band.right(), with.bandRight));
        const QColor bandColour = GroupBand(pal);
        painter.fillRect(band, bandColour);
        qDrawShadePanel(&painter, band.adjusted(-1, -1, 0, 0), pal, false, 1);
        painter.setFont(with.boldFont);
        painter.setPen(TextColourOn(row->textColour, pal, bandColour));
        // A band shows its caption whole, centred.
        CaptionLine(painter, row, with.boldFont, with).Draw(painter, band, Qt::AlignCenter);
        painter.setFont(with.font);
        return;
    }
    painter.setPen(QPen(kTreeGrey, 1));
    if ((row->style & EdListRow::kStyleTreeLines) && row->parent)
        painter.drawLine(row->parent->treeLineX, row->middleY, row->connectorEndX, row->middleY);
    if (row->hasBox) {
        const QRect box = ToQRect(row->boxRect);
        const bool collapsed = !row->IsExpanded();
        if (collapsed && (row->state & EdListRow::kStateDescendantShown))
            painter.setPen(QPen(kHighlightBoxRed, 1));
        painter.setBrush(pal.color(QPalette::Base));
        Outline(painter, box);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(row->boxRect.left + 2, row->middleY, row->boxRect.right - 3, row->middleY);
        if (collapsed)
            painter.drawLine(row->treeLineX, row->boxRect.top + 2, row->treeLineX, row->boxRect.bottom - 3);
        DrawTreeLine(painter, *row);
    }

    const QFont& font = row->IsCaptionBold() ? with.boldFont : with.font;
    const QRect caption = ToQRect(row->captionRect);
    const ShapedLine captionText = CaptionLine(painter, row, font, with);
    const QColor captionBack = ColourFromColorRef(row->backColour, pal);
    if (row->backColour != kColourWindow) {
        const QRect behind = captionText.BoundingRect(caption, Qt::AlignLeft | Qt::AlignVCenter);
        painter.fillRect(behind.intersected(caption), captionBack);
    }
    painter.setFont(font);
    const bool ignored = !row->ignoredTip.empty();
    painter.setPen(ignored ? GreyedOn(pal, captionBack) : TextColourOn(row->textColour, pal, captionBack));
    painter.save();
    // Within the clip of a printed page, if there is one.
    painter.setClipRect(caption, Qt::IntersectClip);
    captionText.Draw(painter, caption, Qt::AlignLeft | Qt::AlignVCenter);
    painter.restore();
    painter.setFont(with.font);

    for (EdListSubItem* cell = row->FirstCell(); cell; cell = cell->m_pNext) {
        if (cell->column >= m_focusColumns) continue;
        if (ELStringSubItem* t = cell->AsTextCell())
            DrawTextCell(painter, t, with);
        else if (ELIconSubItem* i = cell->AsIconCell())
            DrawIconCell(painter, i);
    }
}

ShapedLine CEdListView::CaptionLine(QPainter& painter, EdListRow* row, const QFont& font,
                                    const RowPainting& with) {
    const bool bold = &font == &with.boldFont;
    // A group's band shows the caption whole, whatever the column's width.
    const int width = row->IsGroup() ? -2 : ToQRect(row->captionRect).width();
    auto shape = [&] {
        const QString shown = row->IsGroup() ? QString::fromStdString(row->caption) : ShownCaption(row, font);
        return ShapedLine(shown, font, painter.device(), painter.layoutDirection());
    };
    if (!with.screen) return shape();
    RowTexts& kept = m_texts[row];
    if (kept.captionWidth != width || kept.captionBold != bold || kept.caption != row->caption) {
        kept.captionLine = shape();
        kept.caption = row->caption;
        kept.captionWidth = width;
        kept.captionBold = bold;
        kept.captionCut = (row->state & EdListRow::kStateCaptionTruncated) != 0;
    }
    // Another list over the same rows may have cut it at another width.
    if (!row->IsGroup()) {
        if (kept.captionCut)
            row->state |= EdListRow::kStateCaptionTruncated;
        else
            row->state &= ~EdListRow::kStateCaptionTruncated;
    }
    return kept.captionLine;
}

ShapedLine CEdListView::ValueLine(QPainter& painter, ELStringSubItem* cell, const RowPainting& with) {
    const int width = ToQRect(cell->GetRect()).width();
    auto shape = [&] {
        return ShapedLine(ShownValue(cell, with.font), with.font, painter.device(),
                          painter.layoutDirection());
    };
    if (!with.screen || !cell->row) return shape();
    RowTexts& kept = m_texts[cell->row];
    const std::string text = cell->GetText();
    if (kept.cell != cell || kept.valueWidth != width || kept.value != text) {
        kept.valueLine = shape();
        kept.cell = cell;
        kept.value = text;
        kept.valueWidth = width;
        kept.valueCut = (cell->cellFlags & EdListSubItem::kCellTruncated) != 0;
    }
    if (kept.valueCut)
        cell->cellFlags |= EdListSubItem::kCellTruncated;
    else
        cell->cellFlags &= ~EdListSubItem::kCellTruncated;
    return kept.valueLine;
}

QString CEdListView::ShownCaption(EdListRow* row, const QFont& font) const {
    const QFontMetrics fm(font);
    const int width = ToQRect(row->captionRect).width();
    const QString caption = QString::fromStdString(row->caption);
    if (fm.horizontalAdvance(caption) <= width) {
        row->state &= ~EdListRow::kStateCaptionTruncated;
        return caption;
    }
    row->state |= EdListRow::kStateCaptionTruncated;
    return fm.elidedText(caption, Qt::ElideRight, width);
}

QString CEdListView::ShownValue(ELStringSubItem* cell, const QFont& font) const {
    const QFontMetrics fm(font);
    // The text's room inside the cell's frame.
    const int width = ToQRect(cell->GetRect()).width() - 2;
    QString text = QString::fromStdString(cell->GetText());
    if (fm.horizontalAdvance(text) <= width) {
        cell->cellFlags &= ~EdListSubItem::kCellTruncated;
        return text;
    }
    cell->cellFlags |= EdListSubItem::kCellTruncated;
    std::string shorter = cell->GetText();
    if (NQStringSource* source = cell->GetSource(); source && source->GetShortText(shorter))
        text = QString::fromStdString(shorter);
    // Still too long: cut at its end whatever its alignment, so that its
    // start reads.
    return fm.elidedText(text, Qt::ElideRight, width);
}

void CEdListView::DrawTextCell(QPainter& painter, ELStringSubItem* cell, const RowPainting& with) {
    const QRect r = ToQRect(cell->GetRect());
    const QRect inner = r.adjusted(1, 1, -1, -1);
    const ShapedLine text = ValueLine(painter, cell, with);
    const QPalette& pal = palette();
    painter.fillRect(r, pal.color(QPalette::Base));
    const QColor back = ColourFromColorRef(cell->GetBackColour(), pal);
    if (cell->GetBackColour() != kColourWindow) {
        const QRect behind = text.BoundingRect(inner, Qt::AlignCenter).intersected(inner);
        painter.fillRect(behind, back);
    }
    const bool ignored = cell->row && !cell->row->ignoredTip.empty();
    painter.setPen(ignored ? GreyedOn(pal, back) : TextColourOn(cell->GetTextColour(), pal, back));
    Qt::Alignment align = Qt::AlignVCenter;
    align |= (cell->textFormat & 1)   ? Qt::AlignHCenter
             : (cell->textFormat & 2) ? Qt::AlignRight
                                      : Qt::AlignLeft;
    painter.save();
    painter.setClipRect(inner, Qt::IntersectClip);
    text.Draw(painter, inner, static_cast<int>(align));
    painter.restore();
    if (cell->IsEditable() && cell->row && (cell->row->style & EdListRow::kStyleEditFrame)) {
        painter.setPen(QPen(kEditFrameGreen, 1));
        painter.setBrush(Qt::NoBrush);
        Outline(painter, r.adjusted(1, 1, -1, -1));
    }
}

void CEdListView::DrawIconCell(QPainter& painter, ELIconSubItem* cell) {
    if (!cell->IsVisible()) return;
    const QRect r = ToQRect(cell->GetRect());
    DrawEditListIcon(painter, cell->iconIndex, QRect(r.left(), r.top(), kIconWidth, r.height()),
                     palette().color(QPalette::Base), palette().color(QPalette::Window));
}

// ---------------------------------------------------------------------------
// Focus cell

void CEdListView::MoveFocus(int column, int row, bool) {
    // The focus frame leaves its old cell for the new one.
    RepaintFocusRect();
    m_focusSet = true;
    m_model.SetCurrentRow(row);
    m_currentColumn = column;
    if (row >= 0 && row < m_model.GetShownCount()) {
        const EdListRow* r = m_model.ShownRows()[row];
        const int* edges = m_model.GetColumnEdges();
        const int left = column == 0 ? 1 : edges[column - 1] + 1;
        m_focusRect = QRect(QPoint(left, r->rowRect.top), QPoint(edges[column] - 1, r->rowRect.bottom - 1));
    }
    m_focusCell = FindFocusCell();
    // A refusal's tip without an editor (a key's, an icon's) is about the
    // cell the focus leaves.
    if (!m_editor) HideErrorTip();
    m_model.ReleaseHandler();
    RepaintFocusRect();
}

void CEdListView::ScrollCellIntoView() {
    const QRect visible(ViewportToList(QPoint()), viewport()->size());
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (m_focusRect.left() < visible.left())
        h->setValue(m_focusRect.left());
    else if (m_focusRect.right() > visible.right())
        h->setValue(h->value() + (m_focusRect.right() - visible.right()));
    if (m_focusRect.top() < visible.top())
        v->setValue(m_focusRect.top());
    else if (m_focusRect.bottom() > visible.bottom())
        v->setValue(v->value() + (m_focusRect.bottom() - visible.bottom()));
}

EdListSubItem* CEdListView::FindFocusCell() const {
    if (!m_focusSet) return nullptr;
    const int row = CurrentRow();
    if (row < 0 || row >= m_model.GetShownCount()) return nullptr;
    return m_model.ShownRows()[row]->FindCell(m_currentColumn);
}

int CEdListView::ShownIndex(EdListRow* row) const {
    const auto& shown = m_model.ShownRows();
    const auto it = std::find(shown.begin(), shown.end(), row);
    return it == shown.end() ? -1 : static_cast<int>(it - shown.begin());
}

int CEdListView::ColumnAt(int x) const {
    const int* edges = m_model.GetColumnEdges();
    for (int c = 0; c < m_model.GetColumnCount(); ++c)
        if (edges[c] > x) return c;
    return -1;
}

// ---------------------------------------------------------------------------
// Editors

bool CEdListView::FocusInsideChild() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && viewport()->isAncestorOf(focus);
}

ListCellEditor* CEdListView::CellEditor() const {
    return dynamic_cast<ListCellEditor*>(m_editor.data());
}

bool CEdListView::EditorKeepsRefusal() {
    if (!m_editor && !FocusInsideChild()) return false;
    // Qt gives a clicked list the keyboard focus before the press reaches it:
    // the editor has then committed on losing the focus already, and its
    // refusal is taking the focus back. It is not asked a second time.
    if (!RefocusPendingFor(m_editor) && TakeFocusBack()) return false;
    // The keys typed next go to the editor the user sees open, over the row
    // whose entry was refused, whose tip the refusal has shown again.
    if (m_editor && !m_editor->hasFocus()) m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CEdListView::LeaveRefusedEntryFor(const QPoint& listPoint) {
    ListCellEditor* editor = CellEditor();
    ELStringSubItem* cell = editor ? editor->Cell() : nullptr;
    if (!cell) return false;
    EdListRow* clicked = nullptr;
    for (EdListRow* r : m_model.ShownRows())
        if (r->HitTest(listPoint.x(), listPoint.y()) != 0) {
            clicked = r;
            break;
        }
    if (!clicked || clicked == cell->row) return false;
    // The entry is left behind, not lost without a word: the message window
    // keeps what was not taken.
    const std::string caption = cell->row ? cell->row->caption : std::string();
    const std::string typed = editor->Text().toStdString();
    editor->Abandon();
    if (m_log) {
        m_log->GetStream() << "\t\"" << caption << "\": \"" << typed << "\" was not taken; the value stays "
                           << QString::fromStdString(cell->GetText()).trimmed().toStdString() << std::endl;
        m_log->AutoShow();
    }
    return true;
}

bool CEdListView::TakeFocusBack() {
    if (ListCellEditor* editor = CellEditor(); editor && !editor->Finish()) return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void CEdListView::KeyFromEditor(QKeyEvent* event) {
    OnKeyDown(event);
}

void CEdListView::EditorClosed(QWidget* editor) {
    // The cell the editor covered shows again: moving the editor away
    // repaints it.
    if (m_editor == editor) m_editor = nullptr;
}

bool CEdListView::ActivateCell(EdListSubItem* cell, bool typed) {
    if (!cell) return false;
    if (ELStringSubItem* text = cell->AsTextCell()) {
        const int style = text->BeginEdit();
        if (style != kEditNone) OpenEditorOn(text, style, typed);
        return true;
    }
    return cell->Activate();
}

void CEdListView::OpenEditorOn(ELStringSubItem* cell, int style, bool typed) {
    if (m_editor) {
        if (!TakeFocusBack()) return;
    }
    const QRect rect = ListToViewport(cell->GetRect());
    // Each kind of editor is made once and shown again for each edit.
    if (style == kEditBox) {
        Qt::Alignment align = (cell->textFormat & 1)   ? Qt::AlignHCenter
                              : (cell->textFormat & 2) ? Qt::AlignRight
                                                       : Qt::AlignLeft;
        if (!m_editBox) m_editBox = new CListEditCtrl(this);
        m_editor = m_editBox;
        m_editBox->Begin(cell, QString::fromStdString(cell->GetText()), rect, align);
        return;
    }
    std::vector<std::string> choices;
    NQStringSource* source = cell->GetSource();
    const int current = source ? source->GetChoices(choices) : -1;
    if (!m_dropDown) m_dropDown = new CComboInListView(this, m_rowHeight);
    m_editor = m_dropDown;
    m_dropDown->Begin(cell, choices, current, style == kEditDropDownEditable, rect);
    // An entry typed on the row goes straight to the box's edit part. The
    // list opened and closed at once would still take the keyboard from the
    // window under X for a moment, and the keys typed meanwhile with it.
    if (style == kEditDropDownList && !typed) m_dropDown->showPopup();
}

// ---------------------------------------------------------------------------
// Keys

bool CEdListView::event(QEvent* event) {
    // A modifier pressed alone is no shortcut: the list keeps it rather than
    // offer it to every pane and window around it first.
    if (event->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            event->accept();
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::StyleChange) m_frameShowsFocus = -1;
    return QAbstractScrollArea::event(event);
}

void CEdListView::keyReleaseEvent(QKeyEvent* event) {
    // The release of a key pressed in the list is the list's; nothing around
    // it acts on releases.
    event->accept();
}

void CEdListView::keyPressEvent(QKeyEvent* event) {
    GuardEvent(m_log, MessageBoxTarget(), [&] {
        if (event->key() == Qt::Key_F1) {
            OnHelp();
            return;
        }
        OnKeyDown(event);
    });
}

void CEdListView::OnKeyDown(QKeyEvent* event) {
    // An editor forwarded the key, or the key came while one is open:
    // taking the focus back commits it; a refused entry keeps the focus
    // there and the key is dropped.
    if (EditorKeepsRefusal()) return;
    if (m_model.TopLevelCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int row = CurrentRow();
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_focusSet && m_currentColumn > 0) {
            MoveFocus(m_currentColumn - 1, row, true);
            ScrollCellIntoView();
        }
        return;
    case Qt::Key_Right:
        if (m_focusSet && m_currentColumn < m_focusColumns - 1) {
            MoveFocus(m_currentColumn + 1, row, true);
            ScrollCellIntoView();
        }
        return;
    case Qt::Key_Up:
        if (m_focusSet && row > 0) {
            MoveFocus(m_currentColumn, row - 1, true);
            ScrollCellIntoView();
            setFocus(Qt::OtherFocusReason);
        }
        return;
    case Qt::Key_Down:
        if (m_focusSet && row < m_model.GetShownCount() - 1) {
            MoveFocus(m_currentColumn, row + 1, true);
            ScrollCellIntoView();
            setFocus(Qt::OtherFocusReason);
        }
        return;
    default:
        break;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool number = !enter && IsNumberKey(*event);
    if (number) {
        EdListSubItem* cell = FindFocusCell();
        if (!cell || !(cell->cellFlags & EdListSubItem::kCellNumeric)) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    }
    if (enter || number) {
        EdListSubItem* cell = FindFocusCell();
        const bool acted = cell && ActivateCell(cell, number);
        if (!acted && m_currentColumn == 0 && row >= 0 && row < m_model.GetShownCount())
            m_model.ShownRows()[row]->ToggleExpanded();
        if (EdListSubItem* after = FindFocusCell()) after->OnKey(VK_RETURN);
        // The number that opened the editor becomes its first character. It
        // is handed over at once, not posted: the keys typed after it are
        // already on their way to the editor, and must follow it.
        if (number && m_editor) {
            QKeyEvent first(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
            QApplication::sendEvent(m_editor, &first);
        }
        return;
    }
    const int vk = VirtualKeyOf(*event);
    if (EdListSubItem* cell = FindFocusCell(); cell && vk != 0) cell->OnKey(static_cast<unsigned>(vk));
}

// ---------------------------------------------------------------------------
// Mouse

void CEdListView::mousePressEvent(QMouseEvent* event) {
    GuardEvent(m_log, MessageBoxTarget(), [&] {
        if (event->button() == Qt::LeftButton)
            OnLButtonDown(event->pos());
        else if (event->button() == Qt::RightButton)
            OnRButtonDown(event->pos(), event->globalPosition().toPoint());
    });
}

void CEdListView::mouseDoubleClickEvent(QMouseEvent* event) {
    GuardEvent(m_log, MessageBoxTarget(), [&] {
        if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->pos());
    });
}

void CEdListView::OnLButtonDown(const QPoint& point) {
    QPoint p = ViewportToList(point);
    p.setX(std::min(p.x(), m_model.GetListWidth() - 1));
    if (m_model.TopLevelCount() == 0) return;
    if (EditorKeepsRefusal() && !LeaveRefusedEntryFor(p)) return;

    const auto& shown = m_model.ShownRows();
    const int current = CurrentRow();
    EdListRow* currentRow =
        current >= 0 && current < static_cast<int>(shown.size()) ? shown[current] : nullptr;
    int hit = currentRow ? currentRow->HitTest(p.x(), p.y()) : 0;
    // A second click on the focus cell opens its editor; a cell that took
    // the place of the focus cell since is only selected by the click.
    if (hit != 0 && hit != 1 && m_focusSet && m_focusRect.contains(p) && m_focusCell &&
        FindFocusCell() == m_focusCell) {
        ActivateCell(FindFocusCell());
        return;
    }
    EdListRow* row = hit != 0 ? currentRow : nullptr;
    if (!row) {
        for (EdListRow* r : shown) {
            if ((hit = r->HitTest(p.x(), p.y())) != 0) {
                row = r;
                break;
            }
        }
    }
    if (!row) return;

    if (hit == 1) {
        const QRect visible(ViewportToList(QPoint()), viewport()->size());
        EdListRow* before = currentRow;
        const bool expanded = row->ToggleExpanded();
        const auto& now = m_model.ShownRows();
        const int rowIndex = ShownIndex(row);
        if (expanded) {
            // Bring the last of the row's children into view, keeping the row itself visible.
            EdListRow* last = nullptr;
            for (int i = rowIndex + 1; i < static_cast<int>(now.size()) && now[i]->parent == row; ++i)
                last = now[i];
            if (last && last->rowRect.bottom > visible.bottom() + 1) {
                const int down =
                    std::min(last->rowRect.bottom - (visible.bottom() + 1), row->rowRect.top - visible.top());
                if (down > 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + down);
            }
        } else if (before && ShownIndex(before) < 0) {
            bool inside = false;
            for (EdListRow* r = before->parent; r; r = r->parent)
                inside |= r == row;
            if (inside) {
                MoveFocus(m_currentColumn, rowIndex, true);
                setFocus(Qt::MouseFocusReason);
                return;
            }
        }
        if (m_focusSet && before) {
            const int index = ShownIndex(before);
            if (index >= 0) MoveFocus(m_currentColumn, index, false);
        }
    } else {
        const int column = ColumnAt(p.x());
        EdListSubItem* cell = column > 0 ? row->FindCell(column) : nullptr;
        if (cell && (cell->CanTakeFocus() || m_selectOnly)) {
            MoveFocus(column, ShownIndex(row), true);
        } else if (column == 0) {
            // A click on the caption makes the row current, so that the
            // keys, help and properties that follow act on it: on its value
            // when it has one.
            ELStringSubItem* value = row->GetTextCell();
            MoveFocus(value ? value->column : 0, ShownIndex(row), true);
        }
        if (cell && !m_selectOnly && cell->ActivatesOnClick()) cell->Activate();
    }
    setFocus(Qt::MouseFocusReason);
}

void CEdListView::OnLButtonDblClk(const QPoint& point) {
    const QPoint p = ViewportToList(point);
    if (!(m_focusSet && m_focusRect.contains(p))) OnLButtonDown(point);
    if (m_focusSet && m_focusRect.contains(p) && !m_editor) ActivateCell(FindFocusCell());
}

void CEdListView::OnRButtonDown(const QPoint& point, const QPoint& globalPoint) {
    m_selectOnly = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_selectOnly};
    if (m_model.TopLevelCount() == 0) return;
    if (EditorKeepsRefusal()) return;
    const QPoint p = ViewportToList(point);
    if (!(m_focusSet && m_focusRect.contains(p))) OnLButtonDown(point);
    NQContextMenuHandler* handler = nullptr;
    if (m_focusSet && m_focusRect.contains(p)) {
        if (EdListSubItem* cell = FindFocusCell()) handler = cell->GetContextMenuHandler();
    } else {
        const int current = CurrentRow();
        if (current >= 0 && current < m_model.GetShownCount()) {
            EdListRow* row = m_model.ShownRows()[current];
            if (row->HitTest(p.x(), p.y()) != 0) handler = row->GetContextMenuHandler();
        }
    }
    if (!handler) return;
    m_model.ReleaseHandler();
    handler->RegisterWith(&m_model);
    std::unique_ptr<QMenu> menu = CreateContextMenu(handler);
    if (!menu->isEmpty()) menu->exec(globalPoint);
}

std::unique_ptr<QMenu> CEdListView::CreateContextMenu(NQContextMenuHandler* handler) {
    auto menu = std::make_unique<QMenu>(this);
    ContextMenu items;
    handler->GetContextMenu(items);
    for (const ContextMenuItem& item : items.items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = AddCommandItem(*menu, item);
        const MenuCommandState state = items.QueryState(item.commandId);
        action->setEnabled(state.enabled);
        if (state.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Each menu answers only to the handler that built it: the same id
        // means different things in different parameters' menus.
        const int id = item.commandId;
        connect(action, &QAction::triggered, this,
                [this, items, id] { GuardEvent(m_log, MessageBoxTarget(), [&] { items.Run(id); }); });
    }
    return menu;
}

// ---------------------------------------------------------------------------
// Focus

void CEdListView::focusInEvent(QFocusEvent* event) {
    RepaintFocusChange(event);
    // Tips and messages of the rows go to the list the user works in, and
    // the columns fit its pane. The list that has them already (the
    // keyboard back from its own editor) lays nothing out again.
    if (m_model.GetObserver() != this) TakeLayout();
}

void CEdListView::focusOutEvent(QFocusEvent* event) {
    RepaintFocusChange(event);
}

void CEdListView::RepaintFocusChange(QFocusEvent* event) {
    // The rows show the focus only by the focus cell's frame; the list's own
    // frame shows it in some styles. A widget's own focus handling would
    // repaint every row.
    event->accept();
    if (FrameShowsFocus()) update(QRegion(rect()).subtracted(viewport()->geometry()));
    if (m_focusSet) RepaintListArea(m_focusRect);
}

bool CEdListView::FrameShowsFocus() {
    // Known once per style: the frame drawn small with the focus and without.
    if (m_frameShowsFocus < 0) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        option.rect = QRect(0, 0, 24, 24);
        option.state |= QStyle::State_Active | QStyle::State_Enabled;
        auto draw = [&](bool focus) {
            QImage picture(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            option.state.setFlag(QStyle::State_HasFocus, focus);
            QPainter painter(&picture);
            style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
            return picture;
        };
        m_frameShowsFocus = draw(true) != draw(false) ? 1 : 0;
    }
    return m_frameShowsFocus != 0;
}

// ---------------------------------------------------------------------------
// Tooltips and help

int CEdListView::OnToolHitTest(const QPoint& point, QRect* toolRect) const {
    const QPoint p = ViewportToList(point);
    const auto& shown = m_model.ShownRows();
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        EdListRow* row = shown[i];
        if (!row->IsVisible() || !ToQRect(row->rowRect).contains(p)) continue;
        if (p.x() < 0) return 0;
        const int column = ColumnAt(p.x());
        if (column < 0) return 0;
        const int* edges = m_model.GetColumnEdges();
        const int left = column == 0 ? 0 : edges[column - 1] + 1;
        if (toolRect)
            *toolRect =
                QRect(QPoint(left, row->rowRect.top), QPoint(edges[column] - 1, row->rowRect.bottom - 1))
                    .translated(ListToViewport(QPoint()));
        return i * 1024 + column + 1;
    }
    return 0;
}

QString CEdListView::OnToolTipText(int toolId) {
    if (toolId <= 0) return {};
    const int row = (toolId - 1) / 1024;
    const int column = (toolId - 1) % 1024;
    if (row >= m_model.GetShownCount() || column > m_focusColumns) return {};
    EdListRow* r = m_model.ShownRows()[row];
    std::string text;
    if (column == 0) {
        if (r->state & EdListRow::kStateCaptionTruncated) text = r->caption;
    } else if (EdListSubItem* cell = r->FindCell(column); cell && cell->HasTip()) {
        text = cell->GetTooltip();
    }
    // A row the design's mode ignores says so over its caption and value.
    if (!r->ignoredTip.empty() && column <= 1)
        text = text.empty() ? r->ignoredTip : text + "\n\n" + r->ignoredTip;
    QString tip = QString::fromStdString(text.substr(0, 511));
    tip.replace("\r\n", "\n");
    return WrapTip(tip, QFontMetrics(QToolTip::font()), kToolTipMaxWidth);
}

bool CEdListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect rect;
        QString text;
        GuardEvent(m_log, MessageBoxTarget(),
                   [&] { text = OnToolTipText(OnToolHitTest(help->pos(), &rect)); });
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport(), rect);
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CEdListView::OpenHelp(int helpContext) {
    // Without a context the help's contents open (topic 0). Without a viewer
    // of its own the list uses the application's, as the parameters do.
    if (IHelpViewer* help = m_help ? m_help : GetHelpViewer()) help->OpenHelpTopic(helpContext);
}

void CEdListView::OnHelp() {
    int context = 0;
    if (EdListSubItem* cell = FindFocusCell()) {
        NQHelpContext help;
        if (cell->GetHelp(help)) context = help.helpId;
    } else if (CurrentRow() >= 0 && CurrentRow() < m_model.GetShownCount()) {
        context = m_model.ShownRows()[CurrentRow()]->helpId;
    }
    OpenHelp(context);
}

int CEdListView::OnHelpHitTest(const QPoint& point) const {
    const QPoint p = ViewportToList(point);
    for (EdListRow* row : m_model.ShownRows())
        if (row->IsVisible() && ToQRect(row->rowRect).contains(p) && row->helpId != 0) return row->helpId;
    return 0;
}

int CEdListView::HelpContextAt(const QPoint& point) const {
    return OnHelpHitTest(viewport()->mapFrom(this, point));
}

void CEdListView::OnInitialUpdate(CNQWorkbookDoc* document) {
    if (document)
        GuardEvent(document->GetMessageWindow(), MessageBoxTarget(),
                   [&] { document->RegisterEditListView(this); });
}
