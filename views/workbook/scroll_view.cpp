/*
 * Gives workbook child views command routing and a horizontal scroll bar borrowed from the tab
 * strip. OnCmdMsg is the single entry that RunCommand, CommandStateOf and UpdateMenu all go
 * through. NQDocContextMenuHandler plugs a document object into the handler step of that routing.
 */
#include "views/workbook/scroll_view.h"

#include <QAction>
#include <QMenu>

NQScrollView::NQScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
}

NQScrollView::~NQScrollView() {
    SetBorrowedScrollBar(nullptr);
    ReleaseHandler();
}

int NQScrollView::OnCmdMsg(int id, int code, MenuCommandState* state) {
    if (NQContextMenuHandler* handler = GetCurrentHandler())
        if (handler->OnMenuCommand(id, code, state, nullptr)) return 1;
    return OnCommand(id, code, state);
}

// A command nobody answers comes back disabled, whatever the handler or OnCommand wrote into
// state.
MenuCommandState NQScrollView::CommandStateOf(int id) {
    MenuCommandState state;
    if (!OnCmdMsg(id, kMenuUpdate, &state)) state.enabled = false;
    return state;
}

// Only the first item of a submenu is updated, and only when its data is set; other submenu items
// and nested menus are left alone. A top-level action without data reads as command 0.
void NQScrollView::UpdateMenu(QMenu* menu) {
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (QMenu* sub = action->menu()) {
            const QList<QAction*> items = sub->actions();
            if (!items.isEmpty() && items.first()->data().isValid()) {
                MenuCommandState state;
                if (OnCmdMsg(items.first()->data().toInt(), kMenuUpdate, &state)) {
                    items.first()->setEnabled(state.enabled);
                    items.first()->setChecked(state.checked);
                }
            }
            continue;
        }
        const int id = action->data().toInt();
        if (id >= 0xF000) continue;
        MenuCommandState state;
        if (OnCmdMsg(id, kMenuUpdate, &state)) {
            action->setEnabled(state.enabled);
            if (action->isCheckable()) action->setChecked(state.checked);
        } else {
            action->setEnabled(false);
        }
    }
}

void NQScrollView::SyncBorrowedScrollBar() {
    if (!m_borrowed) return;
    const QScrollBar* own = horizontalScrollBar();
    // The blocker keeps the copied value from echoing back into this view through m_fromBar. The
    // range is set before the value so the value is not clamped to the old range.
    const QSignalBlocker block(m_borrowed);
    m_borrowed->setRange(own->minimum(), own->maximum());
    m_borrowed->setPageStep(own->pageStep());
    m_borrowed->setSingleStep(own->singleStep());
    m_borrowed->setValue(own->value());
}

// The old connections go first so a previous bar stops driving this view, and a null bar only
// detaches. The two value links do not loop, since QScrollBar emits valueChanged only when the
// value actually changes.
void NQScrollView::SetBorrowedScrollBar(QScrollBar* bar) {
    disconnect(m_fromBar);
    disconnect(m_toBar);
    disconnect(m_rangeToBar);
    m_borrowed = bar;
    if (!bar) return;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = horizontalScrollBar();
    SyncBorrowedScrollBar();
    m_fromBar = connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    m_toBar = connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    m_rangeToBar = connect(own, &QScrollBar::rangeChanged, this, [this] { SyncBorrowedScrollBar(); });
}

NQDocContextMenuHandler::NQDocContextMenuHandler(NQScrollView* view, ICommandTarget* target)
    : m_target(target) {
    if (view) RegisterWith(view);
}

int NQDocContextMenuHandler::OnMenuCommand(int id, int code, MenuCommandState* ui, void*) {
    return m_target ? m_target->OnCmdMsg(id, code, ui) : 0;
}
