#pragma once
// The tab strip along the bottom of the workbook view: sloping tabs on the
// left, the horizontal scroll bar of the shown view on the right, and a
// divider between them that the user drags. Two arrow buttons scroll tabs
// out on the left when they need more room than the tab area has.

#include "core/ui/pane_help.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollBar;
class QToolButton;
class CNQWorkbookView;

// The view scroll bar's state, saved per tab.
struct SavedScroll {
    int minimum = 0;
    int maximum = 0;
    int pageStep = 1;
    int value = 0;
};

struct ViewTab {
    QRect rect; // strip coordinates
    bool selected = false;
    bool visible = true;
    QWidget* view = nullptr;
    SavedScroll scroll;
    QString name;
};

// Sizes the strip is laid out with; the system's by default.
struct TabMetrics {
    int arrowWidth = 17; // horizontal scroll-bar arrow
    int frameWidth = 2;  // divider
    int charWidth = 6;   // average character of the normal font
    // Width of a name in the normal font.
    std::function<int(const QString&)> textWidth;
};

class ScrollTab : public QWidget, public IPaneHelp {
    Q_OBJECT
public:
    explicit ScrollTab(CNQWorkbookView* owner, QWidget* parent = nullptr);
    ~ScrollTab() override;

    // The help topic of the sheet or page a tab shows; 0 for none.
    static int HelpContextOf(const ViewTab* tab);
    // IPaneHelp: F1 on the strip opens the shown sheet's topic, the
    // context-help click the topic of the tab under it.
    bool OnHelpKey() override;
    int HelpContextAt(const QPoint& point) const override;

    void SetMetrics(const TabMetrics& metrics);
    const TabMetrics& Metrics() const { return m_metrics; }
    void SetSlant(int slant) { m_slant = slant; }
    int Slant() const { return m_slant; }

    // Tabs in strip order.
    ViewTab* AddTab(const QString& name, QWidget* view, bool atEnd = true);
    int TabCount() const { return static_cast<int>(m_tabs.size()); }
    ViewTab* Tab(int i) const { return m_tabs[static_cast<std::size_t>(i)].get(); }
    ViewTab* TabOfView(const QWidget* view) const;
    ViewTab* SelectedTab() const { return m_selected; }
    QString GetSelectedTabName() const;
    QString LastTabName() const { return m_lastTabName; }

    bool SelectTab(const QString& name);
    void ShowTabs(const QStringList& names, bool show);
    bool ActivateTab(ViewTab* tab, bool firstUpdate);
    bool RemoveTabOfView(QWidget* view);
    // The tab after the given one, or null.
    ViewTab* NextTab(const ViewTab* tab) const;
    ViewTab* LastTab() const { return m_tabs.empty() ? nullptr : m_tabs.back().get(); }
    ViewTab* FirstVisibleTab() const;

    // Lays the strip out for a size; keepSplit leaves the divider where it is.
    void Layout(int cx, int cy, bool keepSplit);
    void PlaceTabs();
    // The shown tab at a point, or null.
    ViewTab* TabAt(const QPoint& p) const;
    // The font a tab's name is drawn in: the normal font, or for the
    // selected tab the bold font with its letters set closer where the bold
    // name would be wider than the normal name its tab was sized for.
    QFont NameFont(const ViewTab& tab) const;

    // The arrow buttons: "left" scrolls one more tab out, "right" one back.
    void ScrollLeft();
    void ScrollRight();
    QToolButton* LeftArrow() const { return m_leftArrow; }
    QToolButton* RightArrow() const { return m_rightArrow; }
    QScrollBar* ViewScrollBar() const { return m_viewBar; }

    int SplitPosition() const { return m_split; }
    int DividerLimit() const { return m_dividerLimit; }
    QRect TabAreaRect() const { return m_tabArea; }
    QRect TabScrollRect() const { return m_tabScrollRect; }
    QRect DividerRect() const { return m_divider; }
    QRect ViewScrollRect() const { return m_viewScrollRect; }
    int FirstShown() const { return m_firstShown; }
    void SetFirstShown(int n);
    bool Overflow() const { return m_overflow; }
    bool IsDraggingDivider() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateArrows();
    void MoveDivider(int x);
    int VisibleCount() const;
    int TextWidth(const QString& name) const;

    CNQWorkbookView* m_owner;
    std::vector<std::unique_ptr<ViewTab>> m_tabs;
    ViewTab* m_selected = nullptr;
    TabMetrics m_metrics;
    int m_dividerLimit = 0;
    int m_lastDragX = 0;
    QRect m_divider;
    int m_split = 0;
    bool m_overflow = false;
    int m_firstShown = 0;
    int m_slant = 8;
    int m_height = 0;
    int m_width = 0;
    QRect m_tabScrollRect, m_tabArea, m_viewScrollRect;
    QToolButton* m_leftArrow;
    QToolButton* m_rightArrow;
    QScrollBar* m_viewBar;
    QFont m_normalFont, m_boldFont;
    QString m_lastTabName;
    bool m_dragging = false;
};
