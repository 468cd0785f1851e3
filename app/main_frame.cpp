#include "app/main_frame.h"

#include "app/child_frame.h"
#include "app/context_help.h"
#include "app/design_document.h"
#include "app/design_file.h"
#include "app/dialogs.h"
#include "app/lock_keys.h"
#include "app/studio_app.h"
#include "app/tips_dialog.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "res/command_ids.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/workbook_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr const char* kFileFilter = "QEL Studio Files (*.qel)";

// Our own toolbar pictures, 16 x 15 pixels.
QIcon ToolIcon(unsigned id) {
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(40, 40, 40);
    p.setPen(ink);
    switch (id) {
    case ID_FILE_NEW:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        p.drawLine(10, 1, 10, 4);
        p.drawLine(10, 4, 13, 4);
        break;
    case ID_FILE_OPEN:
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
    case ID_FILE_SAVE:
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        break;
    case ID_EDIT_CUT:
        p.drawEllipse(2, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
        p.drawLine(5, 9, 11, 1);
        p.drawLine(10, 9, 4, 1);
        break;
    case ID_EDIT_COPY:
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 9);
        p.drawRect(6, 5, 8, 9);
        break;
    case ID_EDIT_PASTE:
        p.setBrush(QColor(180, 140, 80));
        p.drawRect(2, 2, 10, 12);
        p.setBrush(Qt::white);
        p.drawRect(6, 6, 8, 8);
        break;
    case ID_FILE_PRINT:
        p.setBrush(Qt::lightGray);
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 5);
        break;
    case ID_APP_ABOUT:
    case ID_CONTEXT_HELP:
        p.setFont(QFont(QStringLiteral("Sans"), 9, QFont::Bold));
        p.setPen(QColor(20, 60, 160));
        p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter,
                   id == ID_APP_ABOUT ? QStringLiteral("?") : QStringLiteral("i"));
        break;
    case ID_DESIGN_PROPERTIES:
        p.setPen(QPen(QColor(170, 40, 40), 2));
        p.drawLine(2, 13, 10, 5);
        p.setPen(ink);
        p.setBrush(QColor(240, 200, 40));
        p.drawEllipse(9, 1, 5, 5);
        break;
    case ID_TASK_MODE:
        p.setBrush(QColor(90, 160, 90));
        for (int y : {2, 7, 12}) {
            p.drawRect(1, y - 1, 2, 2);
            p.drawLine(5, y, 14, y);
        }
        break;
    default:
        break;
    }
    return QIcon(pm);
}

} // namespace

// ---- Help window ----

HelpWindow::HelpWindow(const QString& folder, QWidget* parent) : QWidget(parent), m_folder(folder) {
    // A window of its own that its owner keeps under it, as the desktop keeps
    // a dialog: the desktop learns the owner only from a window of that kind.
    setWindowFlags(Qt::Dialog);
    // The program ends with its main window, whatever the help shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Help"));
    m_browser = new QTextBrowser(this);
    m_browser->setSearchPaths({folder});
    m_browser->setOpenExternalLinks(false);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    m_forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    m_contents = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Contents"));
    m_back->setShortcut(QKeySequence::Back);
    m_forward->setShortcut(QKeySequence::Forward);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_contents, &QAction::triggered, this, &HelpWindow::ShowIndex);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_browser);
    resize(640, 480);
    qApp->installEventFilter(this);
}

void HelpWindow::ShowFile(const QString& file) {
    m_browser->setSource(QUrl::fromLocalFile(file));
    Present();
}

void HelpWindow::Present() {
    const bool first = !m_placed;
    if (first) PlaceBesideOwner();
    FollowModalDialog();
    show();
    raise();
    activateWindow();
    if (first) PlaceOnceFramed();
}

// The desktop frames a window only once it is shown, so the first placement
// cannot count the title bar and may leave it above the screen's edge: the
// window is placed again as soon as its frame is known. Without a window
// manager nothing frames it, and the wait ends after a second.
void HelpWindow::PlaceOnceFramed() {
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, tries = 0]() mutable {
        const bool framed = frameGeometry() != geometry();
        if (framed) PlaceBesideOwner();
        if (framed || ++tries >= 50 || !isVisible()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

void HelpWindow::FollowModalDialog(QWidget* closing) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this || modal == closing) modal = nullptr;
    if (!testAttribute(Qt::WA_WState_Created)) create();
    QWidget* owner = modal ? modal : parentWidget() ? parentWidget()->window() : nullptr;
    QWindow* wanted = owner ? owner->windowHandle() : nullptr;
    // A window that a modal dialog owns (its transient child) is not
    // blocked by it, and the desktop keeps it above the dialog. (A dialog
    // gone takes the link with it: the owner is set again.)
    QWindow* handle = windowHandle();
    if (!handle || handle->transientParent() == wanted) return;
    handle->setTransientParent(wanted);
    // The desktop reads a window's owner when the window is mapped.
    if (isVisible()) {
        hide();
        show();
        raise();
    }
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // A dialog opened or closed while the help is shown (a message box's
    // Help shows its box again): the help goes with the dialog now waiting,
    // or back to its owner. Modality is settled once the show or hide is done.
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || watched == this || !watched->isWidgetType() ||
        !static_cast<QWidget*>(watched)->isWindow())
        return QWidget::eventFilter(watched, event);
    auto* window = static_cast<QWidget*>(watched);
    // The dialog that owns the help is closing: the help is the main
    // window's again at once, before the dialog's window goes and takes the
    // link with it (a help without an owner would keep the program running).
    const QWindow* handle = windowHandle();
    if (type == QEvent::Hide && handle && window->windowHandle() &&
        handle->transientParent() == window->windowHandle())
        FollowModalDialog(window);
    if (isVisible())
        QMetaObject::invokeMethod(
            this, [this] { FollowModalDialog(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Beside the owner's window where the screen has room, else over the
// owner's right-hand side, always whole on the owner's screen; the user's
// own placement is kept afterwards.
void HelpWindow::PlaceBesideOwner() {
    m_placed = true;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen) return;
    if (!testAttribute(Qt::WA_WState_Created)) create();
    const QRect area = screen->availableGeometry();
    const QRect main = owner && owner->isVisible() ? owner->frameGeometry() : area;
    // Placed and measured by its frame, the title bar included.
    const QSize margins = frameGeometry().size() - size();
    const QSize outer = (size() + margins).boundedTo(area.size());
    int x = main.right() + 1;
    if (x + outer.width() - 1 > area.right()) {
        x = main.left() - outer.width();
        if (x < area.left()) x = std::min(main.right(), area.right()) - outer.width() + 1;
    }
    x = std::clamp(x, area.left(), area.right() - outer.width() + 1);
    const int y = std::clamp(main.top(), area.top(), area.bottom() - outer.height() + 1);
    resize(outer - margins);
    move(x, y);
}

void HelpWindow::OpenHelpTopic(int helpContext) {
    m_lastContext = helpContext;
    if (helpContext == 0) {
        ShowDefaultTopic();
        return;
    }
    const QString file = m_folder + QString::number(helpContext) + QStringLiteral(".html");
    if (QFileInfo::exists(file)) {
        ShowFile(file);
        return;
    }
    m_browser->setHtml(
        QStringLiteral("<h3>No help topic</h3><p>There is no help topic for help context %1 (0x%2).</p>")
            .arg(helpContext)
            .arg(QString::number(helpContext, 16)));
    Present();
}

void HelpWindow::ShowDefaultTopic() {
    const QString file = m_folder + QStringLiteral("default.html");
    if (QFileInfo::exists(file)) {
        ShowFile(file);
        return;
    }
    m_browser->setHtml(QStringLiteral("<h3>CVN QEL Design Studio</h3>"));
    Present();
}

void HelpWindow::ShowIndex() {
    const QString file = m_folder + QStringLiteral("index.html");
    if (QFileInfo::exists(file)) {
        ShowFile(file);
        return;
    }
    m_browser->setHtml(QStringLiteral("<h3>Index</h3><p>The help index is not installed.</p>"));
    Present();
}

void HelpWindow::ShowKeyword(const QString& keyword) {
    QFile list(m_folder + QString::fromLatin1(kHelpKeywordList));
    if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const auto keywords = ParseHelpKeywords(list.readAll().toStdString());
        if (auto it = keywords.find(keyword.toStdString()); it != keywords.end()) {
            const QString file = m_folder + QString::fromStdString(it->second);
            if (QFileInfo::exists(file)) {
                ShowFile(file);
                return;
            }
        }
    }
    // An unknown or empty keyword opens the index.
    ShowIndex();
}

// ---- Splash ----

QPixmap CSplashWnd::Picture() {
    QPixmap pm(519, 307);
    QPainter p(&pm);
    QLinearGradient sky(0, 0, 0, 307);
    sky.setColorAt(0, QColor(18, 40, 92));
    sky.setColorAt(1, QColor(40, 110, 170));
    p.fillRect(pm.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // Radio waves from an antenna mast.
    p.setPen(QPen(QColor(255, 255, 255, 150), 3));
    for (int r = 30; r <= 150; r += 30)
        p.drawArc(QRect(90 - r, 190 - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
    p.setPen(QPen(Qt::white, 4));
    p.drawLine(90, 190, 90, 280);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Sans"), 26, QFont::Bold));
    p.drawText(QRect(170, 80, 340, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CVN QEL"));
    p.setFont(QFont(QStringLiteral("Sans"), 22));
    p.drawText(QRect(170, 130, 340, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Design Studio"));
    p.setFont(QFont(QStringLiteral("Sans"), 10));
    p.drawText(QRect(170, 190, 340, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Short-range radio links on the LXQ3xxx family\nVersion 1.00.01"));
    return pm;
}

CSplashWnd::CSplashWnd(QWidget* owner) : QLabel(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    m_picture = Picture();
    setFixedSize(m_picture.size());
    QPixmap blank(m_picture.size());
    blank.fill(Qt::black);
    setPixmap(blank);
    // The picture appears a band of rows at a time from a timer, never
    // blocking the event loop.
    m_reveal = new QTimer(this);
    m_reveal->setInterval(10);
    connect(m_reveal, &QTimer::timeout, this, [this] {
        m_rows = std::min(m_rows + 16, m_picture.height());
        QPixmap shown(m_picture.size());
        shown.fill(Qt::black);
        QPainter p(&shown);
        p.drawPixmap(QRect(0, 0, m_picture.width(), m_rows), m_picture,
                     QRect(0, 0, m_picture.width(), m_rows));
        p.end();
        setPixmap(shown);
        if (m_rows >= m_picture.height()) m_reveal->stop();
    });
    m_reveal->start();
    if (owner) {
        const QRect area = owner->screen() ? owner->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        move(area.center() - rect().center());
    }
}

// ---- Main frame ----

CMainFrame::CMainFrame() {
    // The window's own title stays empty: the desktop shows the program's
    // name, and a maximised design's title before it ("Design1 — CVN QEL
    // Design Studio") instead of the name twice.
    setWindowIcon(ProgramIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdi);
    QELStudioApp* app = QELStudioApp::Instance();
    const QString helpFolder =
        QString::fromStdString((app ? app->InstallFolder() : ::InstallFolder()) + "res/help/");
    m_help = new HelpWindow(helpFolder, this);
    m_help->hide();
    m_contextHelp = std::make_unique<ContextHelp>(this, m_help, kMainWindowHelpContext);
    m_box = std::make_unique<QtMessageBox>(this, m_help);
    m_runner = std::make_unique<QtDesignWizardRunner>(WizardServices{nullptr, m_help, "Corvane"}, this);
    BuildMenus();
    BuildToolbar();
    BuildStatusBar();
    // Ctrl+F6 and Ctrl+Tab go from design window to design window, with
    // Shift back again, as the desktop's multiple-document windows do; F6
    // stays within the design's panes.
    const std::pair<QKeySequence, bool> switches[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F6), false},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), false},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), true},
    };
    for (const auto& [keys, previous] : switches) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, previous = previous] {
            if (previous)
                m_mdi->activatePreviousSubWindow();
            else
                m_mdi->activateNextSubWindow();
        });
    }
    setAcceptDrops(true);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] {
        if (CChildFrame* child = ActiveChild()) child->TakeDesign();
        UpdateCommands();
    });
    m_commandUpdate = new QTimer(this);
    m_commandUpdate->setSingleShot(true);
    m_commandUpdate->setInterval(0);
    connect(m_commandUpdate, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
    qApp->installEventFilter(this);
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    // The design windows go before the help window and message box they use.
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        delete w;
}

QAction* CMainFrame::AddAction(QMenu* menu, unsigned id, const QString& text, const QString& tip) {
    QString caption = text;
    QString shortcut;
    if (const int tab = text.indexOf('\t'); tab >= 0) {
        caption = text.left(tab);
        shortcut = text.mid(tab + 1);
    }
    QAction* action = m_actions.value(id);
    if (!action) {
        action = new QAction(caption, this);
        action->setData(id);
        if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
        if (!tip.isEmpty()) action->setStatusTip(tip);
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        m_actions.insert(id, action);
    }
    if (menu) menu->addAction(action);
    return action;
}

void CMainFrame::BuildMenus() {
    // The File menu's items are placed by FillFileMenu.
    AddAction(nullptr, ID_FILE_NEW, QStringLiteral("&New\tCtrl+N"), QStringLiteral("Create a new design"));
    AddAction(nullptr, ID_FILE_OPEN, QStringLiteral("&Open...\tCtrl+O"),
              QStringLiteral("Open an existing design"));
    AddAction(nullptr, ID_FILE_CLOSE, QStringLiteral("&Close"), QStringLiteral("Close the active design"));
    AddAction(nullptr, ID_FILE_SAVE, QStringLiteral("&Save\tCtrl+S"),
              QStringLiteral("Save the active design"));
    AddAction(nullptr, ID_FILE_SAVE_AS, QStringLiteral("Save &As..."),
              QStringLiteral("Save the active design with a new name"));
    AddAction(nullptr, ID_FILE_PRINT, QStringLiteral("&Print...\tCtrl+P"),
              QStringLiteral("Print the active sheet"));
    AddAction(nullptr, ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"));
    AddAction(nullptr, ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."));
    AddAction(nullptr, ID_APP_EXIT, QStringLiteral("E&xit"), QStringLiteral("Quit the application"));
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FillFileMenu();
    connect(m_fileMenu, &QMenu::aboutToShow, this, &CMainFrame::FillFileMenu);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    AddAction(edit, ID_EDIT_UNDO, QStringLiteral("&Undo\tCtrl+Z"));
    edit->addSeparator();
    AddAction(edit, ID_EDIT_CUT, QStringLiteral("Cu&t\tCtrl+X"));
    AddAction(edit, ID_EDIT_COPY, QStringLiteral("&Copy\tCtrl+C"));
    AddAction(edit, ID_EDIT_PASTE, QStringLiteral("&Paste\tCtrl+V"));
    edit->addSeparator();
    AddAction(edit, ID_DESIGN_PROPERTIES, QStringLiteral("&Design Properties"),
              QStringLiteral("Run Design Wizard"));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    AddAction(view, ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"))->setCheckable(true);
    AddAction(view, ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"))->setCheckable(true);

    QMenu* recalc = menuBar()->addMenu(QStringLiteral("&Recalc"));
    AddAction(recalc, ID_AUTO_RECALC, QStringLiteral("&Auto Recalc"))->setCheckable(true);
    AddAction(recalc, ID_MANUAL_RECALC, QStringLiteral("&Manual Recalc\tF9"));
    AddAction(recalc, ID_RECALC_ALL, QStringLiteral("&Recalc All\tCtrl+F9"));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    AddAction(tools, ID_FREQUENCY_WORKSHEET, QStringLiteral("Frequency Worksheet"));
    AddAction(tools, ID_TASK_MODE, QStringLiteral("Task Mode"),
              QStringLiteral("Task Mode is enabled when pressed"))
        ->setCheckable(true);
    AddAction(tools, ID_BUILD_LOOP_FILTER, QStringLiteral("Build"));
    AddAction(tools, ID_OPTIONS, QStringLiteral("Options"));
    AddAction(tools, ID_PROGRAM, QStringLiteral("Program"));
    AddAction(tools, ID_CONFIGURE_PROGRAMMING, QStringLiteral("Configure Programming"));

    QMenu* links = menuBar()->addMenu(QStringLiteral("&Links"));
    AddAction(links, ID_LINK_CHIP_PAGE, QStringLiteral("visit &Chip Webpage"));
    links->addSeparator();
    AddAction(links, ID_LINK_FORUMS, QStringLiteral("visit &Support Forums"));
    AddAction(links, ID_LINK_PRODUCT_PAGE, QStringLiteral("visit &Product Page"));
    AddAction(links, ID_LINK_MAKER_SITE, QStringLiteral("visit &Corvane Web Site"));

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    AddAction(window, ID_WINDOW_NEW, QStringLiteral("&New Window"));
    AddAction(window, ID_WINDOW_CASCADE, QStringLiteral("&Cascade"));
    AddAction(window, ID_WINDOW_TILE, QStringLiteral("&Tile"));
    AddAction(window, ID_WINDOW_ARRANGE, QStringLiteral("&Arrange Icons"));
    m_windowMenu = window;
    connect(window, &QMenu::aboutToShow, this, &CMainFrame::UpdateWindowList);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddAction(help, ID_HELP_TOPICS, QStringLiteral("&Help Topics"));
    help->addSeparator();
    AddAction(help, ID_VIEW_WELCOME_PAGES, QStringLiteral("View Welcome Pages"));
    AddAction(help, ID_APP_ABOUT, QStringLiteral("&About CVN QEL Design Studio"));

    // Accelerators without a menu item.
    AddAction(nullptr, ID_CONTEXT_HELP, QStringLiteral("Help\tShift+F1"));
    AddAction(nullptr, ID_HELP, QStringLiteral("Help\tF1"));
    AddAction(nullptr, ID_NEXT_PANE, QStringLiteral("Next Pane\tF6"));
    AddAction(nullptr, ID_PREV_PANE, QStringLiteral("Previous Pane\tShift+F6"));
    for (unsigned id : {ID_CONTEXT_HELP, ID_HELP, ID_NEXT_PANE, ID_PREV_PANE})
        addAction(m_actions.value(id));
    m_actions.value(ID_EDIT_COPY)
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+C")), QKeySequence(QStringLiteral("Ctrl+Insert"))});
    m_actions.value(ID_EDIT_CUT)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+X")), QKeySequence(QStringLiteral("Shift+Delete"))});
    m_actions.value(ID_EDIT_PASTE)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+V")), QKeySequence(QStringLiteral("Shift+Insert"))});
    m_actions.value(ID_EDIT_UNDO)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+Z")), QKeySequence(QStringLiteral("Alt+Backspace"))});
    m_designMenus[0] = edit;
    m_designMenus[1] = recalc;
    m_designMenus[2] = tools;
    m_designMenus[3] = links;
    m_designMenus[4] = window;
    // A menu shows the states of the moment it opens.
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu()) connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
}

void CMainFrame::BuildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar128"));
    bar->setIconSize(QSize(16, 15));
    const unsigned buttons[] = {ID_FILE_NEW,
                                ID_FILE_OPEN,
                                ID_FILE_SAVE,
                                0,
                                ID_EDIT_CUT,
                                ID_EDIT_COPY,
                                ID_EDIT_PASTE,
                                0,
                                ID_FILE_PRINT,
                                ID_APP_ABOUT,
                                0,
                                ID_CONTEXT_HELP,
                                0,
                                ID_DESIGN_PROPERTIES,
                                0,
                                ID_TASK_MODE};
    for (unsigned id : buttons) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* a = m_actions.value(id);
        a->setIcon(ToolIcon(id));
        bar->addAction(a);
    }
    // A button's tip is the short form of its command's prompt.
    const std::pair<unsigned, const char*> tips[] = {
        {ID_FILE_NEW, "New"},        {ID_FILE_OPEN, "Open"},
        {ID_FILE_SAVE, "Save"},      {ID_EDIT_CUT, "Cut"},
        {ID_EDIT_COPY, "Copy"},      {ID_EDIT_PASTE, "Paste"},
        {ID_FILE_PRINT, "Print"},    {ID_APP_ABOUT, "About"},
        {ID_CONTEXT_HELP, "Help"},   {ID_DESIGN_PROPERTIES, "Design Wizard"},
        {ID_TASK_MODE, "Task Mode"},
    };
    for (const auto& [id, tip] : tips)
        m_actions.value(id)->setToolTip(QString::fromLatin1(tip));
}

CChildFrame* CMainFrame::ActiveChild() const {
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    if (!sub) {
        const auto list = m_mdi->subWindowList();
        if (list.size() == 1) sub = list.front();
    }
    return sub ? qobject_cast<CChildFrame*>(sub->widget()) : nullptr;
}

QList<CChildFrame*> CMainFrame::Children() const {
    QList<CChildFrame*> out;
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        if (auto* c = qobject_cast<CChildFrame*>(w->widget())) out << c;
    return out;
}

bool CMainFrame::RouteCommand(unsigned id) {
    try {
        const bool handled = [&] {
            if (CChildFrame* child = ActiveChild(); child && child->OnCommand(id)) return true;
            return FrameCommand(id);
        }();
        ScheduleCommandUpdate();
        return handled;
    } catch (const std::exception& e) {
        MessageBox()->Show(e.what(), IMessageBox::Ok, 0);
        return true;
    }
}

bool CMainFrame::CommandStateOf(unsigned id, CommandState& state) const {
    if (CChildFrame* child = ActiveChild(); child && child->OnUpdateCommand(id, state)) return true;
    return FrameUpdateCommand(id, state);
}

bool CMainFrame::AnyCalculating() const {
    for (CChildFrame* c : Children())
        if (c->Document()->IsCalculating()) return true;
    return false;
}

void CMainFrame::UpdateCommands() {
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        CommandState state;
        const bool handled = CommandStateOf(it.key(), state);
        it.value()->setEnabled(handled && state.enabled != 0);
        if (it.value()->isCheckable()) it.value()->setChecked(handled && state.checked != 0);
    }
    const bool design = ActiveChild() != nullptr;
    for (QMenu* menu : m_designMenus)
        if (menu) menu->menuAction()->setVisible(design);
    m_actions.value(ID_VIEW_WELCOME_PAGES)->setVisible(design);
    FillFileMenu();
}

void CMainFrame::BuildStatusBar() {
    statusBar()->showMessage(QStringLiteral("Ready"));
    const char* const texts[] = {"CAP", "NUM", "SCRL"};
    const char* const names[] = {"indicatorCaps", "indicatorNum", "indicatorScroll"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(statusBar());
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // As wide as its text, shown or not, so the panes keep their places.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(texts[i])) + 8);
        label->setProperty("onText", QString::fromLatin1(texts[i]));
        statusBar()->addPermanentWidget(label);
        m_lockIndicators[i] = label;
    }
    // Read once after the events that may have changed a lock, however many.
    m_lockUpdate = new QTimer(this);
    m_lockUpdate->setSingleShot(true);
    m_lockUpdate->setInterval(0);
    connect(m_lockUpdate, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    m_lockWatch = std::make_unique<LockIndicatorWatch>([this] { ScheduleLockUpdate(); });
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators() {
    const LockKey keys[] = {LockKey::Caps, LockKey::Num, LockKey::Scroll};
    for (int i = 0; i < 3; ++i) {
        QLabel* label = m_lockIndicators[i];
        if (!label) continue;
        // A lock the desktop cannot tell has no pane.
        const std::optional<bool> on = LockKeyOn(keys[i]);
        label->setVisible(on.has_value());
        label->setText(on.value_or(false) ? label->property("onText").toString() : QString());
    }
}

void CMainFrame::ScheduleCommandUpdate() {
    if (m_commandUpdate && !m_commandUpdate->isActive()) m_commandUpdate->start();
}

void CMainFrame::ScheduleLockUpdate() {
    if (m_lockUpdate && !m_lockUpdate->isActive()) m_lockUpdate->start();
}

namespace {

bool IsLockKey(const QEvent* event) {
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // What the command states depend on changes only through these: the
    // user's keys and clicks (edits, selections), focus and window changes,
    // and the calculations and results posted to a workbook view. An idle
    // program sees none of them and does no work.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The lock keys are read only when one of them is pressed: any other
        // key costs the desktop nothing.
        if (IsLockKey(event)) ScheduleLockUpdate();
        ScheduleCommandUpdate();
        break;
    case QEvent::WindowActivate:
        // A lock may have changed while another program had the keyboard.
        if (watched == this) ScheduleLockUpdate();
        ScheduleCommandUpdate();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
        ScheduleCommandUpdate();
        break;
    default:
        if (event->type() == ViewMessageEvent::EventType() || event->type() == LinkClickedEvent::EventType())
            ScheduleCommandUpdate();
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateWindowList() {
    for (QAction* a : m_windowList)
        delete a;
    m_windowList.clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (windows.isEmpty()) return;
    m_windowList << m_windowMenu->addSeparator();
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        const unsigned id = ID_WINDOW_FIRST_CHILD + static_cast<unsigned>(i);
        // Mnemonics for the first nine, as the desktop numbers its windows.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QAction* a = m_windowMenu->addAction(number + ' ' + windows[i]->windowTitle());
        a->setData(id);
        a->setCheckable(true);
        a->setChecked(windows[i] == active);
        connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        m_windowList << a;
    }
}

void CMainFrame::FillFileMenu() {
    const bool design = ActiveChild() != nullptr;
    QELStudioApp* app = QELStudioApp::Instance();
    const QStringList files = app ? app->RecentFiles() : QStringList();
    QStringList filledFor = files;
    filledFor.prepend(design ? QStringLiteral("design") : QStringLiteral("none"));
    if (filledFor == m_fileMenuFilledFor) return;
    m_fileMenuFilledFor = filledFor;

    // Separators and recent files belong to the menu and go with clear();
    // the commands belong to the frame.
    m_fileMenu->clear();
    auto add = [this](unsigned id) { m_fileMenu->addAction(m_actions.value(id)); };
    add(ID_FILE_NEW);
    add(ID_FILE_OPEN);
    if (design) {
        add(ID_FILE_CLOSE);
        add(ID_FILE_SAVE);
        add(ID_FILE_SAVE_AS);
        m_fileMenu->addSeparator();
        add(ID_FILE_PRINT);
        add(ID_FILE_PRINT_PREVIEW);
    } else {
        m_fileMenu->addSeparator();
    }
    add(ID_FILE_PRINT_SETUP);
    m_fileMenu->addSeparator();
    if (files.isEmpty()) m_fileMenu->addAction(QStringLiteral("Recent File"))->setEnabled(false);
    for (int i = 0; i < files.size(); ++i) {
        const unsigned id = ID_FILE_MRU_FIRST + static_cast<unsigned>(i);
        // A '&' of the path is shown, not taken for the mnemonic.
        QString shown = files[i];
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = m_fileMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    }
    m_fileMenu->addSeparator();
    if (!design) add(ID_FILE_CLOSE);
    add(ID_APP_EXIT);
}

bool CMainFrame::FrameCommand(unsigned id) {
    CChildFrame* child = ActiveChild();
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        return true;
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_FILE_CLOSE:
        if (child) child->CloseDesign();
        return true;
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        if (child) child->Save(id == ID_FILE_SAVE_AS);
        return true;
    case ID_APP_EXIT:
        close();
        return true;
    case ID_FILE_PRINT_SETUP:
        RunPrintSetup(this);
        return true;
    case ID_APP_ABOUT: {
        CAboutDlg about(this);
        about.exec();
        return true;
    }
    case ID_HELP_TOPICS:
    case ID_DEFAULT_HELP:
        m_help->ShowDefaultTopic();
        return true;
    case ID_HELP:
        m_contextHelp->OnHelp();
        return true;
    case ID_CONTEXT_HELP:
        m_contextHelp->EnterMode();
        return true;
    case ID_VIEW_TOOLBAR:
        if (auto* bar = findChild<QToolBar*>()) bar->setVisible(!bar->isVisible());
        return true;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        return true;
    case ID_WINDOW_CASCADE:
        m_mdi->cascadeSubWindows();
        return true;
    case ID_WINDOW_TILE:
        m_mdi->tileSubWindows();
        return true;
    case ID_WINDOW_ARRANGE:
        ArrangeIcons();
        return true;
    case ID_WINDOW_NEW:
        OnWindowNew();
        return true;
    case ID_VIEW_WELCOME_PAGES:
        if (QELStudioApp* app = QELStudioApp::Instance()) {
            StartupSettings startup(app->Settings());
            ShowWelcomePages(startup, this);
        }
        return true;
    case ID_STARTUP_DIALOGS:
        OnStartupDialogs();
        return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        if (child) child->ActivateNextPane(id == ID_PREV_PANE);
        return true;
    default:
        if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + kRecentFileCount) {
            OpenRecentFile(static_cast<int>(id - ID_FILE_MRU_FIRST));
            return true;
        }
        if (QMdiSubWindow* window = WindowOfCommand(id)) {
            m_mdi->setActiveSubWindow(window);
            return true;
        }
        return false;
    }
}

// The frame's and the application's own commands: the same ids as
// FrameCommand, so a command it does not list here stays greyed.
bool CMainFrame::FrameUpdateCommand(unsigned id, CommandState& state) const {
    const bool design = ActiveChild() != nullptr;
    switch (id) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
        // A running pass must not have a design replaced underneath it.
        state.enabled = !AnyCalculating();
        return true;
    case ID_FILE_CLOSE:
    case ID_WINDOW_NEW:
        state.enabled = design && !AnyCalculating();
        return true;
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE:
    case ID_WINDOW_ARRANGE:
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        state.enabled = design;
        return true;
    case ID_VIEW_TOOLBAR:
        state.checked = findChild<QToolBar*>() && findChild<QToolBar*>()->isVisible();
        return true;
    case ID_VIEW_STATUS_BAR:
        state.checked = statusBar()->isVisible();
        return true;
    case ID_APP_EXIT:
    case ID_FILE_PRINT_SETUP:
    case ID_APP_ABOUT:
    case ID_HELP_TOPICS:
    case ID_DEFAULT_HELP:
    case ID_HELP:
    case ID_CONTEXT_HELP:
    case ID_VIEW_WELCOME_PAGES:
    case ID_STARTUP_DIALOGS:
        return true;
    default:
        if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + kRecentFileCount) {
            const QELStudioApp* app = QELStudioApp::Instance();
            state.enabled = app && static_cast<int>(id - ID_FILE_MRU_FIRST) < app->RecentFiles().size() &&
                            !AnyCalculating();
            return true;
        }
        if (QMdiSubWindow* window = WindowOfCommand(id)) {
            state.checked = window == m_mdi->activeSubWindow();
            return true;
        }
        return false;
    }
}

QMdiSubWindow* CMainFrame::WindowOfCommand(unsigned id) const {
    if (id < ID_WINDOW_FIRST_CHILD) return nullptr;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    const unsigned index = id - ID_WINDOW_FIRST_CHILD;
    return index < static_cast<unsigned>(windows.size()) ? windows[static_cast<int>(index)] : nullptr;
}

CChildFrame* CMainFrame::OnFileNew() {
    for (CChildFrame* c : Children())
        if (c->Document()->IsCalculating()) return nullptr;
    auto settings = std::make_unique<DesignSettings>();
    settings->flags |= DS_NEW_DESIGN;
    if (!m_runner || !settings->RunDesignWizard(*m_runner)) return nullptr;
    return NewDesign(std::move(settings));
}

CChildFrame* CMainFrame::NewDesign(std::unique_ptr<DesignSettings> settings) {
    auto doc = std::make_unique<QELStudioDoc>(MessageBox());
    // Numbered for the run, as the desktop names new documents.
    doc->SetDefaultTitle("Design" + std::to_string(++m_untitledCount));
    doc->OnNewDocument(std::move(settings));
    return AddChild(std::move(doc));
}

void CMainFrame::OnFileOpen() {
    for (CChildFrame* c : Children())
        if (c->Document()->IsCalculating()) return;
    const QString path = m_chooseFile ? m_chooseFile(false, QString())
                                      : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                     QString::fromLatin1(kFileFilter));
    if (!path.isEmpty()) OpenDocumentFile(path);
}

QString CMainFrame::AskSaveFileName(const QString& suggestion) {
    QString path = m_chooseFile ? m_chooseFile(true, suggestion)
                                : QFileDialog::getSaveFileName(this, QString(), suggestion,
                                                               QString::fromLatin1(kFileFilter));
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QString::fromLatin1(kDesignFileExtension);
    return path;
}

namespace {

// Whether two paths name one file: compared with links and relative parts
// resolved, or as absolute paths where a file is not there.
bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

CChildFrame* CMainFrame::WindowOfFile(const QString& path) const {
    for (CChildFrame* open : Children()) {
        const QString openPath = QString::fromStdString(open->Document()->PathName());
        if (!openPath.isEmpty() && SameFile(openPath, path)) return open;
    }
    return nullptr;
}

CChildFrame* CMainFrame::OpenDocumentFile(const QString& path) {
    // The design is named by its absolute path wherever it is kept (its
    // window, its report, the recent files).
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (CChildFrame* open = WindowOfFile(absolute)) {
        // Two copies of one file would each save over the other's edits.
        CChildFrame* shown = open->Design()->windows.front();
        if (CChildFrame* active = ActiveChild(); active && active->Design() == open->Design()) shown = active;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(shown->parentWidget())) {
            if (sub->isMinimized()) sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
        }
        return shown;
    }
    const std::string file = absolute.toStdString();
    auto bytes = ReadWholeFile(file);
    if (!bytes) {
        MessageBox()->Show("Cannot open the file " + file, IMessageBox::Ok, 0);
        return nullptr;
    }
    auto doc = std::make_unique<QELStudioDoc>(MessageBox());
    try {
        doc->LoadBytes(std::move(*bytes), file);
    } catch (const ArchiveException& e) {
        MessageBox()->Show(std::string("Unexpected file format.\n") + e.what(), IMessageBox::Ok, 0);
        return nullptr;
    } catch (const std::exception& e) {
        MessageBox()->Show(file + ": " + e.what(), IMessageBox::Ok, 0);
        return nullptr;
    } catch (const XMemError&) {
        MessageBox()->Show(file + ": out of memory", IMessageBox::Ok, 0);
        return nullptr;
    }
    doc->SetPathName(file);
    if (QELStudioApp* app = QELStudioApp::Instance()) app->AddRecentFile(absolute);
    return AddChild(std::move(doc));
}

CChildFrame* CMainFrame::OpenRecentFile(int index) {
    QELStudioApp* app = QELStudioApp::Instance();
    if (!app || AnyCalculating()) return nullptr;
    const QStringList files = app->RecentFiles();
    if (index < 0 || index >= files.size()) return nullptr;
    CChildFrame* child = OpenDocumentFile(files[index]);
    if (!child) app->RemoveRecentFile(files[index]);
    FillFileMenu();
    return child;
}

CChildFrame* CMainFrame::OnWindowNew() {
    CChildFrame* active = ActiveChild();
    if (!active || AnyCalculating()) return nullptr;
    return ShowChild(new CChildFrame(active->Design(), this));
}

void CMainFrame::ArrangeIcons() {
    // Left to right along the bottom edge, a new row above when one is full.
    const QRect area = m_mdi->viewport()->rect();
    int x = area.left();
    int bottom = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        const QSize size = w->size();
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            bottom -= rowHeight;
            rowHeight = 0;
        }
        w->move(x, bottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

CChildFrame* CMainFrame::AddChild(std::unique_ptr<QELStudioDoc> doc) {
    doc->SetHelpKeywordHandler([this](const std::string& keyword) {
        if (m_help) m_help->ShowKeyword(QString::fromStdString(keyword));
    });
    // The design just read or made is opened (wired and computed) into the
    // rows of its parameter list, its messages kept for the message window;
    // its window then shows the computed design.
    auto design = std::make_shared<DesignWindows>(std::move(doc));
    design->doc->KeepMessagesForWindow();
    try {
        design->doc->OpenDesign();
    } catch (const std::exception& e) {
        MessageBox()->Show(e.what(), IMessageBox::Ok, 0);
    }
    return ShowChild(new CChildFrame(std::move(design), this));
}

CChildFrame* CMainFrame::ShowChild(CChildFrame* child) {
    QMdiSubWindow* sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(child->WindowTitle());
    connect(child, &CChildFrame::TitleChanged, sub,
            [sub, child] { sub->setWindowTitle(child->WindowTitle()); });
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    try {
        child->ShowPanes();
    } catch (const std::exception& e) {
        MessageBox()->Show(e.what(), IMessageBox::Ok, 0);
    }
    UpdateCommands();
    return child;
}

void CMainFrame::ShowSplash() {
    if (m_splash) return;
    m_splash = new CSplashWnd(this);
    m_splash->show();
    QTimer::singleShot(m_splashMs, this, [this] {
        if (m_splash) {
            m_splash->close();
            m_splash->deleteLater();
            m_splash = nullptr;
        }
        if (m_dialogsAfterSplash) OnStartupDialogs();
    });
}

void CMainFrame::OnStartupDialogs() {
    QELStudioApp* app = QELStudioApp::Instance();
    if (app) {
        // The welcome pages at the first start, a tip at every later one.
        StartupSettings startup(app->Settings());
        ShowStartupScreens(startup, this, [](const std::string& address) {
            if (IWebPageOpener* opener = GetWebPageOpener()) opener->OpenWebPage(address);
        });
    }
    StartingDialog dialog(app ? app->LastFile() : QString(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    switch (dialog.Choice()) {
    case StartingDialog::NewDesign:
        OnFileNew();
        break;
    case StartingDialog::OpenDesign:
        OnFileOpen();
        break;
    case StartingDialog::LastDesign:
        if (app && !app->LastFile().isEmpty()) OpenDocumentFile(app->LastFile());
        break;
    default:
        break;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Each design asks once, however many windows show it.
    std::vector<const DesignWindows*> asked;
    for (CChildFrame* c : Children()) {
        if (std::find(asked.begin(), asked.end(), c->Design().get()) != asked.end()) continue;
        asked.push_back(c->Design().get());
        if (!c->QueryCloseDesign()) {
            event->ignore();
            return;
        }
    }
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        delete w;
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QString::fromLatin1(kDesignFileExtension))) OpenDocumentFile(path);
    }
}
