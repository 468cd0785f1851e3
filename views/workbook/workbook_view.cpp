/*
 * Implements the workbook view, a widget that stacks one child view per tab above a ScrollTab
 * strip and shows only the selected one. OnInitialUpdate registers the view with the document's
 * WorkbookParts host and installs its poster. After that, other threads post ViewMessageEvents
 * through WorkbookViewPoster, and customEvent turns them into Dispatch calls on the user-interface
 * thread, each run under GuardEvent. Commands are tried in order: the tab commands handled here,
 * then the document, then the shown child view. HoldViews defers showing and focus while tabs are
 * built, and the tutorial buttons follow the shown rich-text page; the rename dialog refuses names
 * already in use.
 */
#include "views/workbook/workbook_view.h"

#include "core/ui/command_item.h"
#include "core/ui/event_guard.h"
#include "core/ui/pane_help.h"
#include "core/ui/qt_message_box.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/workbook_parts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <string>
#include <utility>

// The type is registered on the first call only, through function-local static initialisation.
// Every ViewMessageEvent and the check in customEvent therefore use the same value.
QEvent::Type ViewMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The mutex is held across both the null check and the post, so a Detach on another thread cannot
// clear the receiver between them; once Detach returns, nothing more is queued. Returns 1 when the
// event was queued and 0 after Detach. The posted event is owned by Qt's queue.
int WorkbookViewPoster::PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_receiver) return 0;
    QCoreApplication::postEvent(m_receiver, new ViewMessageEvent(message, wParam, lParam));
    return 1;
}

// Takes the same lock as PostToView, so it waits for any post already in progress to finish.
void WorkbookViewPoster::Detach() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = nullptr;
}

// The tutorial buttons start hidden and are only shown by ShowView or HoldViews for a page with
// tutorialButtons. Every child's geometry is set later, in resizeEvent.
CNQWorkbookView::CNQWorkbookView(CNQWorkbookDoc* document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    m_strip = new ScrollTab(this, this);
    m_strip->setObjectName(QStringLiteral("xxyyzz"));
    m_prevButton = new QPushButton(QStringLiteral("<<"), this);
    m_nextButton = new QPushButton(QStringLiteral(">>"), this);
    m_prevButton->setToolTip(QStringLiteral("Previous Tutorial Page"));
    m_nextButton->setToolTip(QStringLiteral("Next Tutorial Page"));
    m_prevButton->hide();
    m_nextButton->hide();
    connect(m_prevButton, &QPushButton::clicked, this, [this] { OnCommand(ID_TUTORIAL_PREVIOUS); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { OnCommand(ID_TUTORIAL_NEXT); });
}

// The document's poster is cleared only when it is still this view's, so a poster installed by
// another view of the same workbook stays. The view also leaves the parts' list and stops being
// their active view if it was.
CNQWorkbookView::~CNQWorkbookView() {
    // Nothing may post to a view that is going: detach first.
    m_poster.Detach();
    if (m_document) {
        if (m_document->GetViewPoster() == &m_poster) m_document->SetViewPoster(nullptr);
        m_document->UnregisterWorkbookView();
        if (auto* parts = dynamic_cast<WorkbookParts*>(m_document->GetHost())) {
            parts->RemoveView(this);
            if (parts->View() == this) parts->SetView(nullptr);
        }
    }
}

// A box given through SetMessageBox wins. Otherwise a QtMessageBox parented to this view is made
// on first need and kept for the view's lifetime.
IMessageBox* CNQWorkbookView::MessageBox() {
    if (m_box) return m_box;
    if (!m_ownBox) m_ownBox = std::make_unique<QtMessageBox>(this, nullptr);
    return m_ownBox.get();
}

// Runs once per view: m_registered blocks repeat calls, and nothing happens without a document.
// The parts are told first, so they already name this view as active when the document registers
// it and runs CreateSheetViews.
void CNQWorkbookView::OnInitialUpdate() {
    if (m_registered || !m_document) return;
    m_registered = true;
    if (auto* parts = dynamic_cast<WorkbookParts*>(m_document->GetHost())) {
        parts->AddView(this);
        parts->SetView(this);
    }
    m_document->SetViewPoster(&m_poster);
    GuardEvent(m_document->GetMessageWindow(), m_document->GetMessageBox(),
               [this] { m_document->RegisterWorkbookView(); });
    GuardEvent(m_document->GetMessageWindow(), m_document->GetMessageBox(),
               [this] { m_document->CreateSheetViews(); });
}

// The strip takes the bottom band, one scroll-bar height h tall, and child views fill the area
// above it. For example, a 400×300 view with h = 16 puts the strip at y 284, 400×16, and leaves a
// 400×284 area. A view shorter than h clamps the area height to 0, and the current child is then
// hidden and shrunk rather than given a negative size. The tutorial buttons sit in the band just
// above the strip, a gap of h from the right edge, each as wide as the wider of "<<" and ">>" plus
// h.
void CNQWorkbookView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    const int h = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_strip->SetSlant(h / 2);
    m_strip->setGeometry(0, cy - h, cx, h);
    m_areaWidth = cx;
    m_areaHeight = std::max(0, cy - h);
    if (m_current) {
        if (m_areaHeight > 0) {
            m_current->setGeometry(0, 0, m_areaWidth, m_areaHeight);
        } else {
            m_current->hide();
            m_current->resize(0, 0);
        }
    }
    const QFontMetrics fm(QApplication::font());
    const int bw =
        h + std::max(fm.horizontalAdvance(QStringLiteral(">>")), fm.horizontalAdvance(QStringLiteral("<<")));
    m_nextButton->setGeometry(cx - bw - h, cy - h - h, bw, h);
    m_prevButton->setGeometry(cx - 2 * bw - h, cy - h - h, bw, h);
    UpdateTutorialButtons();
}

// Each new child gets the next id after m_lastChildId and the area size last measured in
// resizeEvent, and starts hidden. Its tab is appended, the strip is laid out again and the tab is
// activated before the canvas is returned.
CNQView* CNQWorkbookView::AddSheetTab(const QString& name, CNQDoc* sheet) {
    auto* canvas = new CNQView(sheet, this);
    canvas->SetWorkbookView(this);
    canvas->setProperty("childId", ++m_lastChildId);
    canvas->setGeometry(0, 0, m_areaWidth, m_areaHeight);
    canvas->hide();
    ViewTab* tab = m_strip->AddTab(name, canvas, true);
    m_strip->Layout(m_strip->width(), m_strip->height(), true);
    m_strip->ActivateTab(tab, true);
    return canvas;
}

// Works like AddSheetTab, except that atEnd chooses where the page's tab goes and the page view
// gets no workbook-view link.
NQRichEditView* CNQWorkbookView::AddRichTextTab(const QString& name, NQRichEditDoc* page, bool atEnd) {
    auto* view = new NQRichEditView(page, this);
    view->setProperty("childId", ++m_lastChildId);
    view->setGeometry(0, 0, m_areaWidth, m_areaHeight);
    view->hide();
    ViewTab* tab = m_strip->AddTab(name, view, atEnd);
    m_strip->Layout(m_strip->width(), m_strip->height(), true);
    m_strip->ActivateTab(tab, true);
    return view;
}

// A linear search over the tabs by document pointer, returning nullptr when no tab holds the
// sheet. Tabs of the other kind fail the qobject_cast and are skipped; ViewOfPage does the same
// for pages.
QWidget* CNQWorkbookView::ViewOfSheet(const CNQDoc* sheet) const {
    for (int i = 0; i < m_strip->TabCount(); ++i)
        if (auto* canvas = qobject_cast<CNQView*>(m_strip->Tab(i)->view); canvas && canvas->Sheet() == sheet)
            return canvas;
    return nullptr;
}

QWidget* CNQWorkbookView::ViewOfPage(const NQRichEditDoc* page) const {
    for (int i = 0; i < m_strip->TabCount(); ++i)
        if (auto* view = qobject_cast<NQRichEditView*>(m_strip->Tab(i)->view); view && view->Page() == page)
            return view;
    return nullptr;
}

bool CNQWorkbookView::HasTabOfSheet(const CNQDoc* sheet) const {
    return ViewOfSheet(sheet) != nullptr;
}

bool CNQWorkbookView::HasTabOfPage(const NQRichEditDoc* page) const {
    return ViewOfPage(page) != nullptr;
}

// Choosing the view already shown only refocuses it. Otherwise the old view is hidden and its
// borrowed strip scroll bar is released, and the new view is sized to the area. A canvas borrows
// the bar, and firstUpdate runs its initial update. The buttons are hidden unless the new view is
// a page with tutorialButtons. During a hold the view becomes current but is neither shown nor
// given its buttons; HoldViews does that when the hold ends.
void CNQWorkbookView::ShowView(QWidget* view, bool firstUpdate) {
    if (!view) return;
    auto* canvas = qobject_cast<CNQView*>(view);
    auto* rich = qobject_cast<NQRichEditView*>(view);
    const bool tutorialButtons = rich && rich->Page()->tutorialButtons;
    if (view == m_current) {
        FocusCurrent();
        return;
    }
    if (m_current) {
        m_current->hide();
        if (auto* old = qobject_cast<NQScrollView*>(m_current.data())) old->SetBorrowedScrollBar(nullptr);
    }
    QScrollBar* bar = m_strip->ViewScrollBar();
    view->setGeometry(0, 0, m_areaWidth, m_areaHeight);
    if (canvas) {
        canvas->SetBorrowedScrollBar(bar);
        if (firstUpdate) canvas->OnInitialUpdate();
    } else if (rich) {
        // The page wraps its text, so the strip's bar has nothing to scroll.
        bar->setRange(0, 0);
        if (firstUpdate) rich->OnInitialUpdate();
    }
    if (!tutorialButtons) {
        m_prevButton->hide();
        m_nextButton->hide();
    }
    m_current = view;
    if (!m_viewsHeld) view->show();
    FocusCurrent();
    if (tutorialButtons && !m_viewsHeld) ShowTutorialButtons();
}

void CNQWorkbookView::FocusCurrent() {
    // A view hidden by the hold would keep the focus to itself: it takes
    // it when the hold ends and shows it.
    if (m_viewsHeld)
        m_focusWhenShown = true;
    else if (m_current)
        m_current->setFocus();
}

void CNQWorkbookView::ShowTutorialButtons() {
    m_prevButton->show();
    m_nextButton->show();
    m_prevButton->raise();
    m_nextButton->raise();
    UpdateTutorialButtons();
}

// Setting the same value twice does nothing, and painting is disabled for the whole hold. Ending
// the hold shows whichever view is current at that moment. It gives that view focus only if
// FocusCurrent asked for it during the hold, and brings back the buttons for a tutorial page.
void CNQWorkbookView::HoldViews(bool hold) {
    if (hold == m_viewsHeld) return;
    m_viewsHeld = hold;
    setUpdatesEnabled(!hold);
    if (hold || !m_current) return;
    m_current->show();
    if (std::exchange(m_focusWhenShown, false)) m_current->setFocus();
    auto* rich = qobject_cast<NQRichEditView*>(m_current.data());
    if (rich && rich->Page()->tutorialButtons) ShowTutorialButtons();
}

// The enabled state comes from the document's answer for the two tutorial commands. It is
// refreshed after every resize and after every tutorial command.
void CNQWorkbookView::UpdateTutorialButtons() {
    if (!m_document) return;
    CommandState next, previous;
    m_document->OnUpdateCommand(ID_TUTORIAL_NEXT, next);
    m_document->OnUpdateCommand(ID_TUTORIAL_PREVIOUS, previous);
    m_nextButton->setEnabled(next.enabled);
    m_prevButton->setEnabled(previous.enabled);
}

// Each action's enabled state is fixed from OnUpdateCommand when the menu is built, so only rename
// comes out enabled. Triggering an action goes through OnCommand.
QMenu* CNQWorkbookView::CreateTabMenu() {
    auto* menu = new QMenu(QStringLiteral("Tab"), this);
    for (const unsigned id : {ID_TAB_INSERT, ID_TAB_DELETE, ID_TAB_RENAME, ID_TAB_COPY}) {
        QAction* action = AddCommandItem(*menu, CommandPane::WorksheetTab, id);
        CommandState state;
        OnUpdateCommand(id, state);
        action->setEnabled(state.enabled);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return menu;
}

// A fresh menu is built for each popup, and WA_DeleteOnClose frees it once it closes.
void CNQWorkbookView::ShowTabMenu(const QPoint& globalPos) {
    QMenu* menu = CreateTabMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// Answers 1 as soon as some stage claims the id. Insert, delete and copy are reported disabled and
// rename enabled before the document is asked. Next comes the document, then the shown child: a
// scroll view answers through its OnCmdMsg update query with its flags turned into 0 or 1, and a
// page through its own OnUpdateCommand. Answers 0 when nothing knows the id.
int CNQWorkbookView::OnUpdateCommand(unsigned id, CommandState& state) const {
    switch (id) {
    case ID_TAB_INSERT:
    case ID_TAB_DELETE:
    case ID_TAB_COPY:
        state.enabled = 0;
        return 1;
    case ID_TAB_RENAME:
        state.enabled = 1;
        return 1;
    default:
        break;
    }
    if (m_document && m_document->OnUpdateCommand(id, state)) return 1;
    // The shown view's own commands.
    if (auto* view = qobject_cast<NQScrollView*>(m_current.data())) {
        MenuCommandState own;
        if (!view->OnCmdMsg(static_cast<int>(id), kMenuUpdate, &own)) return 0;
        state.enabled = own.enabled ? 1 : 0;
        state.checked = own.checked ? 1 : 0;
        return 1;
    }
    if (auto* page = qobject_cast<NQRichEditView*>(m_current.data())) return page->OnUpdateCommand(id, state);
    return 0;
}

// Runs under GuardEvent with this view's message box. Delete and rename are handled here, while
// insert and copy are claimed without doing anything. Any other id goes to the document first, and
// to the shown child only if the document did not handle it. Tutorial commands refresh the button
// states whatever the result.
int CNQWorkbookView::OnCommand(unsigned id) {
    int handled = 0;
    GuardEvent(m_document ? m_document->GetMessageWindow() : nullptr, MessageBox(), [&] {
        switch (id) {
        case ID_TAB_DELETE:
            OnDeleteSheet();
            handled = 1;
            return;
        case ID_TAB_RENAME:
            OnRenameSheet();
            handled = 1;
            return;
        case ID_TAB_INSERT:
        case ID_TAB_COPY:
            handled = 1;
            return;
        default:
            break;
        }
        if (m_document) handled = m_document->OnCommand(id);
        if (id == ID_TUTORIAL_NEXT || id == ID_TUTORIAL_PREVIOUS) UpdateTutorialButtons();
        // The shown view's own commands (zoom, copy, print).
        if (!handled) {
            if (auto* view = qobject_cast<NQScrollView*>(m_current.data()))
                handled = view->RunCommand(static_cast<int>(id));
            else if (auto* page = qobject_cast<NQRichEditView*>(m_current.data()))
                handled = page->OnCommand(id);
        }
    });
    return handled;
}

// Only a worksheet tab is deleted after the user confirms; a selected rich-text tab is left alone.
// The tab's index and whether it was last are read before DeleteSheet removes it. m_current is
// cleared so the next ShowView does not treat the removed view as the one to hide. Afterwards the
// tab now at the same index is activated, or the new last tab. For example, deleting tab 1 of 4
// selects the tab now at index 1, and deleting tab 3 of 4 selects tab 2.
void CNQWorkbookView::OnDeleteSheet() {
    if (MessageBox()->ShowCaptioned("Confirm Delete Worksheet", "Warning", IMessageBox::OkCancel,
                                    CommandHelpContext(ID_TAB_DELETE)) != IMessageBox::IdOk)
        return;
    ViewTab* selected = m_strip->SelectedTab();
    if (!selected) return;
    auto* canvas = qobject_cast<CNQView*>(selected->view);
    if (!canvas) return;
    // The sheet is taken before its view goes.
    CNQDoc* sheet = canvas->Sheet();
    const bool wasLast = m_strip->NextTab(selected) == nullptr;
    const int index = [&] {
        for (int i = 0; i < m_strip->TabCount(); ++i)
            if (m_strip->Tab(i) == selected) return i;
        return -1;
    }();
    m_current = nullptr;
    if (!m_document->DeleteSheet(sheet)) return;
    if (m_strip->TabCount() == 0) return;
    ViewTab* next = wasLast ? m_strip->LastTab() : m_strip->Tab(std::min(index, m_strip->TabCount() - 1));
    m_strip->ActivateTab(next, false);
}

// Every other tab's name goes to the dialog, so the tab's own current name is still accepted. On
// OK the new name is set on the tab and on the sheet's or page's title. The strip is then laid out
// again because tab widths can change.
void CNQWorkbookView::OnRenameSheet() {
    ViewTab* selected = m_strip->SelectedTab();
    if (!selected) return;
    QStringList others;
    for (int i = 0; i < m_strip->TabCount(); ++i)
        if (m_strip->Tab(i) != selected) others << m_strip->Tab(i)->name;
    DlgEdTabName dialog(this, MessageBox(), selected->name, others);
    if (dialog.exec() != QDialog::Accepted) return;
    selected->name = dialog.Name();
    if (auto* canvas = qobject_cast<CNQView*>(selected->view))
        canvas->Sheet()->title = dialog.Name().toStdString();
    if (auto* rich = qobject_cast<NQRichEditView*>(selected->view)) rich->Page()->SetTitle(dialog.Name());
    m_strip->Layout(m_strip->width(), m_strip->height(), true);
    m_strip->update();
}

// A posted WM_COMMAND carries its command id in the low 16 bits of wParam and goes through
// OnCommand. Every other message goes to the document, and nothing happens when there is no
// document.
void CNQWorkbookView::Dispatch(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!m_document) return;
    GuardEvent(m_document->GetMessageWindow(), m_document->GetMessageBox(), [&] {
        if (message == WM_COMMAND) {
            OnCommand(static_cast<unsigned>(wParam & 0xFFFFu));
            return;
        }
        m_document->DispatchViewMessage(message, wParam, lParam);
    });
}

// Only the two event types checked here become dispatched messages; every other event goes to
// QWidget.
void CNQWorkbookView::customEvent(QEvent* event) {
    if (event->type() == ViewMessageEvent::EventType()) {
        const auto* e = static_cast<ViewMessageEvent*>(event);
        Dispatch(e->message, e->wParam, e->lParam);
        return;
    }
    if (event->type() == LinkClickedEvent::EventType()) {
        // The event's own copy of the target lives until the call returns.
        const std::string target = static_cast<LinkClickedEvent*>(event)->target.toStdString();
        Dispatch(WM_APP_LINK_CLICKED, 0, reinterpret_cast<std::intptr_t>(target.c_str()));
        return;
    }
    QWidget::customEvent(event);
}

// The edit starts with the current name, fully selected, so typing replaces it.
DlgEdTabName::DlgEdTabName(QWidget* parent, IMessageBox* box, const QString& name,
                           const QStringList& namesInUse)
    : QDialog(parent), m_box(box), m_namesInUse(namesInUse) {
    setWindowTitle(QStringLiteral("Edit Worksheet Name"));
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    m_edit = new QLineEdit(name, this);
    m_edit->selectAll();
    m_edit->setFocus();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &DlgEdTabName::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DlgEdTabName::reject);
}

QString DlgEdTabName::Name() const {
    return m_edit->text();
}

// The check is exact and case-sensitive, so "Sheet1" and "sheet1" can both exist. On a duplicate
// the dialog stays open, after a message if a box was given and silently otherwise.
void DlgEdTabName::accept() {
    const QString name = m_edit->text();
    if (m_namesInUse.contains(name, Qt::CaseSensitive)) {
        const std::string text =
            "There is already a worksheet called \"" + name.toStdString() + "\", please choose another name";
        if (m_box)
            m_box->ShowCaptioned(text, "Error - Duplicate Names", IMessageBox::Ok, DialogHelpContext(this));
        return;
    }
    QDialog::accept();
}
