/*
 * Draws and drives the workbook's bottom strip. PlaceTabs lays the tabs out inside the area that
 * Layout carves out to the left of a draggable divider, and the view scroll bar sits to the
 * divider's right. m_tabs owns the tabs through unique_ptr, so the raw ViewTab pointers handed out
 * stay valid until their tab is erased. Selection lives both in each tab's selected flag and in
 * m_selected; PlaceTabs reconciles the two, and ActivateTab keeps them in step while asking the
 * owner to show the tab's view. m_firstShown counts the visible tabs scrolled out on the left, and
 * the arrow buttons change it.
 */
#include "views/workbook/scroll_tab.h"

#include "core/parameters/context_menu.h"
#include "views/drawing/worksheet.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/workbook_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

// Sizes come from the current style, with floors of 8 for the arrow width and 1 for the divider,
// and textWidth captures its own copy of the normal font. Mouse tracking is on so that
// mouseMoveEvent can switch the cursor over the divider without a button held. No tabs exist yet,
// so UpdateArrows disables both arrows.
ScrollTab::ScrollTab(CNQWorkbookView* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    m_normalFont = QApplication::font();
    m_boldFont = m_normalFont;
    m_boldFont.setBold(true);
    m_metrics.arrowWidth = std::max(8, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_metrics.frameWidth = std::max(1, style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    const QFontMetrics fm(m_normalFont);
    m_metrics.charWidth = fm.averageCharWidth();
    m_metrics.textWidth = [font = m_normalFont](const QString& s) {
        return QFontMetrics(font).horizontalAdvance(s);
    };
    m_viewBar = new QScrollBar(Qt::Horizontal, this);
    m_viewBar->setRange(0, 99);
    m_leftArrow = new QToolButton(this);
    m_leftArrow->setArrowType(Qt::LeftArrow);
    m_leftArrow->setAutoRaise(true);
    m_rightArrow = new QToolButton(this);
    m_rightArrow->setArrowType(Qt::RightArrow);
    m_rightArrow->setAutoRaise(true);
    connect(m_leftArrow, &QToolButton::clicked, this, &ScrollTab::ScrollLeft);
    connect(m_rightArrow, &QToolButton::clicked, this, &ScrollTab::ScrollRight);
    setMouseTracking(true);
    UpdateArrows();
}

ScrollTab::~ScrollTab() = default;

// Zeroing the remembered size makes the next Layout run even when the size is unchanged. A zero
// split makes that Layout put the divider back at 70% of the width.
void ScrollTab::SetMetrics(const TabMetrics& metrics) {
    m_metrics = metrics;
    m_width = m_height = 0;
    m_split = 0;
}

// A TabMetrics without textWidth, as may be set through SetMetrics, measures every name as 0 wide,
// so each tab is then just charWidth wide.
int ScrollTab::TextWidth(const QString& name) const {
    return m_metrics.textWidth ? m_metrics.textWidth(name) : 0;
}

// Only canvas and rich-text views carry a topic, read from the sheet or page they show. A null
// tab, a view without its sheet or page, or any other widget gives 0.
int ScrollTab::HelpContextOf(const ViewTab* tab) {
    if (!tab) return 0;
    if (auto* canvas = qobject_cast<CNQView*>(tab->view))
        return canvas->Sheet() ? canvas->Sheet()->helpContext : 0;
    if (const auto* page = qobject_cast<NQRichEditView*>(tab->view))
        return page->Page() ? page->Page()->helpContext : 0;
    return 0;
}

bool ScrollTab::OnHelpKey() {
    return NQHelpContext(HelpContextOf(m_selected)).Show() != 0;
}

int ScrollTab::HelpContextAt(const QPoint& point) const {
    return HelpContextOf(TabAt(point));
}

// The tab is neither placed nor selected here. Its rect stays empty, so TabAt misses it until
// PlaceTabs or Layout runs.
ViewTab* ScrollTab::AddTab(const QString& name, QWidget* view, bool atEnd) {
    auto tab = std::make_unique<ViewTab>();
    tab->name = name;
    tab->view = view;
    ViewTab* raw = tab.get();
    if (atEnd)
        m_tabs.push_back(std::move(tab));
    else
        m_tabs.insert(m_tabs.begin(), std::move(tab));
    return raw;
}

// The loop does not stop at the first match, so with two tabs on one view the later one is
// returned; a null view matches nothing.
ViewTab* ScrollTab::TabOfView(const QWidget* view) const {
    ViewTab* found = nullptr;
    for (const auto& t : m_tabs)
        if (view && t->view == view) found = t.get();
    return found;
}

QString ScrollTab::GetSelectedTabName() const {
    return m_selected ? m_selected->name : QString();
}

// Steps in strip order, hidden tabs included; gives null for the last tab or for one not in the
// strip.
ViewTab* ScrollTab::NextTab(const ViewTab* tab) const {
    for (std::size_t i = 0; i + 1 < m_tabs.size(); ++i)
        if (m_tabs[i].get() == tab) return m_tabs[i + 1].get();
    return nullptr;
}

ViewTab* ScrollTab::FirstVisibleTab() const {
    for (const auto& t : m_tabs)
        if (t->visible) return t.get();
    return nullptr;
}

int ScrollTab::VisibleCount() const {
    return static_cast<int>(
        std::count_if(m_tabs.begin(), m_tabs.end(), [](const auto& t) { return t->visible; }));
}

// Hidden tabs are skipped and the first visible tab with the name wins. When the selected tab
// already has that name, nothing is activated.
bool ScrollTab::SelectTab(const QString& name) {
    if (m_selected && m_selected->name == name) return true;
    for (const auto& t : m_tabs)
        if (t->visible && t->name == name) return ActivateTab(t.get(), false);
    return false;
}

// Listed tabs get the show flag and every other tab gets the opposite. ShowTabs({"A"}, true)
// leaves only A visible and then selects it, while ShowTabs({"A"}, false) hides only A and
// activates the first visible tab. With show true and an empty list, every tab is hidden, nothing
// is activated, and PlaceTabs then clears the selection.
void ScrollTab::ShowTabs(const QStringList& names, bool show) {
    for (const auto& t : m_tabs)
        t->visible = names.contains(t->name) ? show : !show;
    if (show && !names.isEmpty()) {
        SelectTab(names.first());
    } else if (ViewTab* first = FirstVisibleTab()) {
        ActivateTab(first, false);
    }
    PlaceTabs();
    update();
}

// The outgoing tab keeps the bar's range, page step and value, and its name becomes LastTabName.
// The owner shows the new view first. The incoming tab's saved state is put back only when its
// saved range is not 0..0; a tab never left before still holds 0..0, so it inherits the bar as the
// previous view left it.
bool ScrollTab::ActivateTab(ViewTab* tab, bool firstUpdate) {
    if (!tab || !tab->visible) return false;
    if (m_selected && m_selected != tab) {
        m_selected->selected = false;
        m_selected->scroll = {m_viewBar->minimum(), m_viewBar->maximum(), m_viewBar->pageStep(),
                              m_viewBar->value()};
        m_lastTabName = m_selected->name;
    }
    for (const auto& t : m_tabs)
        if (t.get() != tab) t->selected = false;
    tab->selected = true;
    m_selected = tab;
    if (m_owner) m_owner->ShowView(tab->view, firstUpdate);
    if (tab->scroll.minimum != 0 || tab->scroll.maximum != 0) {
        m_viewBar->setRange(tab->scroll.minimum, tab->scroll.maximum);
        m_viewBar->setPageStep(tab->scroll.pageStep);
        m_viewBar->setValue(tab->scroll.value);
    }
    update();
    return true;
}

// The search runs from the back, so the last tab on the view is the one removed. m_selected is
// cleared before the erase so it never points at freed memory, and std::next(it).base() turns the
// reverse iterator into a forward one on the same element. If the removed tab was selected, the
// first visible tab takes over without any scroll state being saved, since m_selected is null by
// then.
bool ScrollTab::RemoveTabOfView(QWidget* view) {
    if (!view) return false;
    for (auto it = m_tabs.rbegin(); it != m_tabs.rend(); ++it) {
        if ((*it)->view != view) continue;
        const bool wasSelected = (*it)->selected || m_selected == it->get();
        if (m_selected == it->get()) m_selected = nullptr;
        m_tabs.erase(std::next(it).base());
        Layout(m_width, m_height, true);
        if (wasSelected) {
            if (ViewTab* first = FirstVisibleTab()) ActivateTab(first, false);
        }
        update();
        return true;
    }
    return false;
}

// Without keepSplit the divider scales with the width, in 64-bit arithmetic and rounded up: a
// split of 351 in a width of 500 becomes (351*800+499)/500 = 562 at width 800. A first layout, or
// one after SetMetrics, starts the split at 70%. With arrowWidth 17 the arrow buttons share 5*17/3
// = 28 pixels, 14 each, and the tab area runs from 28 to the split. m_dividerLimit, the divider's
// right bound while dragging, is the width minus 34.
void ScrollTab::Layout(int cx, int cy, bool keepSplit) {
    if (!keepSplit) {
        if (cx == m_width && cy == m_height) return;
        // The divider keeps its share of the width, rounded up.
        m_split = m_width == 0
                      ? 0
                      : static_cast<int>((static_cast<long long>(m_split) * cx + m_width - 1) / m_width);
    }
    m_width = cx;
    m_height = cy;
    if (m_split == 0) m_split = cx * 7 / 10;
    const int arrows = 5 * m_metrics.arrowWidth / 3;
    m_tabScrollRect = QRect(0, 0, arrows, cy);
    m_tabArea = QRect(arrows, 0, std::max(0, m_split - arrows), cy);
    m_divider = QRect(m_split, 0, m_metrics.frameWidth, cy);
    const int barLeft = m_split + m_metrics.frameWidth;
    m_viewScrollRect = QRect(barLeft, 0, std::max(0, cx - barLeft), cy);
    m_dividerLimit = cx - 2 * m_metrics.arrowWidth;
    m_leftArrow->setGeometry(0, 0, arrows / 2, cy);
    m_rightArrow->setGeometry(arrows / 2, 0, arrows - arrows / 2, cy);
    m_viewBar->setGeometry(m_viewScrollRect);
    PlaceTabs();
}

// Tabs are packed left to right from the area's left edge plus one slant, each as wide as its name
// plus charWidth and followed by a slant gap. With slant 8, area left 28, charWidth 6 and names 40
// and 60 wide, they land at 36 (46 wide) and 90 (66 wide), leaving x at 164. Tabs past the right
// edge keep their rects and are clipped when painted, and m_overflow records that case.
void ScrollTab::PlaceTabs() {
    const int areaRight = m_tabArea.left() + m_tabArea.width();
    int x = m_tabArea.left() + m_slant;
    int skipped = 0;
    bool selectedSeen = false;
    ViewTab* selected = nullptr;
    for (const auto& t : m_tabs) {
        if (!t->visible) {
            t->selected = false;
            t->rect = QRect();
            continue;
        }
        // Only the first visible tab flagged selected keeps the flag, even when it is scrolled
        // out. m_selected follows it and becomes null when no visible tab is selected.
        if (t->selected) {
            if (selectedSeen)
                t->selected = false;
            else
                selected = t.get();
            selectedSeen = true;
        }
        if (skipped < m_firstShown) {
            ++skipped;
            t->rect = QRect();
            continue;
        }
        const int w = TextWidth(t->name) + m_metrics.charWidth;
        t->rect = QRect(x, m_tabArea.top(), w, m_tabArea.height());
        x += w + m_slant;
    }
    m_selected = selected;
    m_overflow = x > areaRight;
    UpdateArrows();
}

// Each pass spreads the excess evenly over the letters. A 5-letter name 40 pixels wide in the
// normal font and 45 in bold gets spacing -1, then a smaller correction if the bold name is still
// too wide. At most four passes run, and an empty name keeps plain bold.
QFont ScrollTab::NameFont(const ViewTab& tab) const {
    if (!tab.selected) return m_normalFont;
    const int room = QFontMetrics(m_normalFont).horizontalAdvance(tab.name);
    QFont font = m_boldFont;
    int wide = QFontMetrics(font).horizontalAdvance(tab.name);
    // The spacing is added after every letter; further passes take up what
    // the glyphs' rounding left over, a pixel or more each.
    for (int pass = 0; pass < 4 && wide > room && !tab.name.isEmpty(); ++pass) {
        font.setLetterSpacing(QFont::AbsoluteSpacing,
                              font.letterSpacing() - static_cast<qreal>(wide - room) / tab.name.size());
        wide = QFontMetrics(font).horizontalAdvance(tab.name);
    }
    return font;
}

ViewTab* ScrollTab::TabAt(const QPoint& p) const {
    for (const auto& t : m_tabs)
        if (t->visible && !t->rect.isNull() && t->rect.contains(p)) return t.get();
    return nullptr;
}

// The left arrow scrolls further out and is enabled only while tabs overflow. The right arrow
// brings tabs back and is enabled whenever some are scrolled out. With overflow and none scrolled
// out, only left is enabled; with neither, both are off.
void ScrollTab::UpdateArrows() {
    m_leftArrow->setEnabled(true);
    m_rightArrow->setEnabled(true);
    if (m_overflow) {
        if (m_firstShown == 0) m_rightArrow->setEnabled(false);
    } else if (m_firstShown == 0) {
        m_leftArrow->setEnabled(false);
        m_rightArrow->setEnabled(false);
    } else {
        m_leftArrow->setEnabled(false);
    }
}

// The count is clamped to 0..VisibleCount, so every visible tab may be scrolled out, leaving an
// empty strip.
void ScrollTab::SetFirstShown(int n) {
    m_firstShown = std::clamp(n, 0, std::max(0, VisibleCount()));
    PlaceTabs();
    update();
}

void ScrollTab::ScrollLeft() {
    if (m_firstShown < VisibleCount()) SetFirstShown(m_firstShown + 1);
}

void ScrollTab::ScrollRight() {
    if (m_firstShown > 0) SetFirstShown(m_firstShown - 1);
}

void ScrollTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout(width(), height(), false);
}

// The split moves by the distance since the last drag point rather than jumping to x itself, so
// grabbing the divider away from its left edge does not make it jump.
void ScrollTab::MoveDivider(int x) {
    m_split += x - m_lastDragX;
    m_lastDragX = x;
    Layout(m_width, m_height, true);
    update();
}

// A left press on the divider starts a drag and grabs the mouse, so the moves and the release
// still arrive when the pointer leaves the widget. A right press on a tab selects that tab first,
// so the owner's tab menu acts on it. Right presses during a drag are ignored.
void ScrollTab::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_divider.contains(p)) {
            m_dragging = true;
            m_lastDragX = p.x();
            grabMouse();
            return;
        }
        if (ViewTab* tab = TabAt(p); tab && !tab->selected) ActivateTab(tab, false);
        return;
    }
    if (event->button() == Qt::RightButton && !m_dragging) {
        ViewTab* tab = TabAt(p);
        if (!tab) return;
        if (!tab->selected) ActivateTab(tab, false);
        if (m_owner) m_owner->ShowTabMenu(event->globalPosition().toPoint());
    }
}

// During a drag, points at or left of the tab area's left edge, or at or beyond m_dividerLimit,
// are dropped, leaving the divider at its last in-range spot.
void ScrollTab::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (m_dragging) {
        if (x > m_tabArea.left() && x < m_dividerLimit) MoveDivider(x);
        return;
    }
    setCursor(m_divider.contains(event->position().toPoint()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// The release point is clamped into range, so the divider ends inside its bounds even when the
// button is let go outside them.
void ScrollTab::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    const int x = std::clamp(static_cast<int>(event->position().x()), m_tabArea.left() + 1, m_dividerLimit);
    MoveDivider(x);
    releaseMouse();
    m_dragging = false;
}

// Tabs are drawn in strip order, clipped to the tab area. Each tab is a trapezoid whose bottom
// edge spans its rect and whose top reaches one slant further on each side. The selected tab is
// filled with the base colour and fully outlined, while others get only their slopes and bottom
// line. bottom is floored at 0 for a zero-height strip.
void ScrollTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // The divider as a raised button frame.
    p.fillRect(m_divider.adjusted(0, 0, 0, -1), pal.button());
    p.setPen(pal.light().color());
    p.drawLine(m_divider.topLeft(), m_divider.bottomLeft());
    p.setPen(pal.dark().color());
    p.drawLine(m_divider.topRight(), m_divider.bottomRight());
    // The tab area: border colour with a black line along its top.
    p.fillRect(m_tabArea, pal.window().color().darker(110));
    p.setPen(Qt::black);
    p.drawLine(m_tabArea.left(), 0, m_tabArea.left() + m_tabArea.width(), 0);
    p.save();
    p.setClipRect(m_tabArea);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int bottom = std::max(0, m_height - 1);
    int prevEnd = -1;
    bool prevSelected = false;
    ViewTab* last = nullptr;
    for (const auto& t : m_tabs) {
        if (!t->visible || t->rect.isNull()) continue;
        const int left = t->rect.left();
        const int right = t->rect.left() + t->rect.width();
        const int x = prevEnd < 0 ? left - m_slant : prevEnd;
        if (t->selected) {
            QPainterPath path;
            path.moveTo(left - m_slant, 0);
            path.lineTo(left, bottom);
            path.lineTo(right, bottom);
            path.lineTo(right + m_slant, 0);
            path.closeSubpath();
            p.fillPath(path, pal.base());
            p.setPen(Qt::black);
            p.drawLine(left - m_slant, 0, left, bottom);
            p.drawLine(left, bottom, right, bottom);
            p.drawLine(right, bottom, right + m_slant, 0);
        } else {
            p.setPen(Qt::black);
            if (prevSelected) {
                // Only the lower half shows beside the selected tab.
                p.drawLine((x + left) / 2, bottom / 2, left, bottom);
            } else {
                // Beside an unselected neighbour the full left slope is drawn, plus the lower half
                // of the neighbour's right slope, from its bottom corner up to the midpoint.
                p.drawLine(x, 0, left, bottom);
                if (prevEnd >= 0)
                    p.drawLine(prevEnd - m_slant, bottom, (prevEnd - m_slant + x) / 2, bottom / 2);
            }
            p.drawLine(left, bottom, right, bottom);
        }
        // The text is centred in the tab's rect, not in the trapezoid, using the font that
        // NameFont picks.
        p.setFont(NameFont(*t));
        p.setPen(pal.text().color());
        p.drawText(QRect(left, 0, right - left, m_height), Qt::AlignCenter, t->name);
        prevEnd = right + m_slant;
        prevSelected = t->selected;
        last = t.get();
    }
    // No following tab closes the last one, so its right slope is drawn here; a selected last tab
    // already has it.
    if (last && !last->selected) {
        const int right = last->rect.left() + last->rect.width();
        p.setPen(Qt::black);
        p.drawLine(right, bottom, right + m_slant, 0);
    }
    p.restore();
}
