#include "app/help_window.h"

#include "platform/help_topics.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResult>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// The help engine's collection: which compressed help it reads, and its index.
constexpr const char* kCollectionFile = "qelstudio.qhc";

QWidget* TabPage(QTabWidget* tabs, const QString& title) {
    auto* page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    tabs->addTab(page, title);
    return page;
}

} // namespace

QString HelpSearchExcerpt(const QString& snippet) {
    // What an escaped sign leaves at a cut: its name and ';' at the start,
    // '&' and its name at the end, each beside the "..." of the cut.
    static const QRegularExpression head(QStringLiteral("^(\\.\\.\\.)?(quot|amp|lt|gt);"));
    static const QRegularExpression tail(QStringLiteral("&(quot|amp|lt|gt)(\\.\\.\\.)?$"));
    QString html = snippet.trimmed();
    html.replace(head, QStringLiteral("\\1&\\2;"));
    html.replace(tail, QStringLiteral("&\\1;\\2"));
    return html;
}

namespace {

// The words of a text as the full-text index keeps them: the runs of
// letters and digits, the signs between them left out.
QStringList IndexedWords(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << std::exchange(word, QString());
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

} // namespace

QString HelpSearchQuery(const QString& typed) {
    QStringList runs;
    // The words of a piece of text, as one run of words found side by side.
    auto addRun = [&runs](const QString& text, bool prefix) {
        const QStringList words = IndexedWords(text);
        if (words.isEmpty()) return;
        runs << QLatin1Char('"') + words.join(QLatin1Char(' ')) + QLatin1Char('"') +
                    (prefix ? QStringLiteral("*") : QString());
    };
    const QStringList pieces = typed.split(QLatin1Char('"'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // The pieces between two double quotes are the quoted texts.
        if (i % 2 == 1 && i + 1 < pieces.size()) {
            addRun(pieces[i], false);
            continue;
        }
        for (const QString& word :
             pieces[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            addRun(word, word.endsWith(QLatin1Char('*')));
    }
    return runs.join(QLatin1Char(' '));
}

int HelpIndexWordRank(const QString& word, const QString& typed) {
    const QString asTyped = typed.simplified();
    if (asTyped.isEmpty()) return -1;
    if (word.simplified().compare(asTyped, Qt::CaseInsensitive) == 0) return 0;
    const QString words = IndexedWords(word).join(QLatin1Char(' ')).toLower();
    const QString typedWords = IndexedWords(typed).join(QLatin1Char(' ')).toLower();
    if (typedWords.isEmpty()) return -1;
    if (words == typedWords) return 1;
    if (words.startsWith(typedWords)) return 2;
    return -1;
}

HelpWindow::HelpWindow(const QString& folder, const QString& collectionFolder, QWidget* parent)
    : QWidget(parent), m_folder(folder), m_collectionFolder(collectionFolder) {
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
    // The Index and Search tabs; the engine fills them when the window is first shown.
    m_side = new QTabWidget(this);
    QWidget* indexPage = TabPage(m_side, QStringLiteral("Index"));
    auto* lookForLabel = new QLabel(QStringLiteral("&Look for:"), indexPage);
    m_lookFor = new QLineEdit(indexPage);
    lookForLabel->setBuddy(m_lookFor);
    indexPage->layout()->addWidget(lookForLabel);
    indexPage->layout()->addWidget(m_lookFor);
    TabPage(m_side, QStringLiteral("Search"));
    // Shown once the engine runs (an installation without the compressed help has none).
    m_side->hide();
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_side);
    split->addWidget(m_browser);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 580});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(split);
    // Escape closes the help when it has the keyboard, as it closes a dialog.
    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    resize(820, 520);
    qApp->installEventFilter(this);
}

void HelpWindow::StartEngine() {
    if (m_engine || m_collectionFolder.isEmpty()) return;
    const QString compressed = m_folder + QString::fromLatin1(kHelpCompressedFile);
    if (!QFileInfo::exists(compressed) || !QDir().mkpath(m_collectionFolder)) return;
    auto* engine =
        new QHelpEngine(QDir(m_collectionFolder).filePath(QString::fromLatin1(kCollectionFile)), this);
    // The engine writes its collection (the help it reads) and its search index.
    engine->setReadOnly(false);
    if (!engine->setupData()) {
        delete engine;
        return;
    }
    // Registered afresh on every start, so that a new installation's help
    // (same namespace, other pages) is the one read.
    const QString name = QHelpEngineCore::namespaceName(compressed);
    if (engine->registeredDocumentations().contains(name)) engine->unregisterDocumentation(name);
    if (!engine->registerDocumentation(compressed)) {
        delete engine;
        return;
    }
    m_engine = engine;

    // Index: typing narrows the list of index words to those that begin
    // alike and marks the best; Enter or a click opens its topic.
    m_index = m_engine->indexWidget();
    m_side->widget(0)->layout()->addWidget(m_index);
    connect(m_lookFor, &QLineEdit::textChanged, m_index,
            [this](const QString& text) { m_index->filterIndices(text); });
    connect(m_lookFor, &QLineEdit::returnPressed, m_index, &QHelpIndexWidget::activateCurrentItem);
    connect(m_index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& document, const QString&) { ShowHelpUrl(document.url); });
    connect(m_index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& documents, const QString&) {
                if (!documents.isEmpty()) ShowHelpUrl(documents.front().url);
            });
    connect(m_engine->indexModel(), &QHelpIndexModel::indexCreated, m_index,
            [this] { m_index->filterIndices(m_lookFor->text()); });
    m_engine->indexModel()->createIndex(QString());

    // Search: every topic whose text holds the words, listed by title.
    QHelpSearchEngine* search = m_engine->searchEngine();
    m_query = search->queryWidget();
    m_results = new QTextBrowser(m_side->widget(1));
    m_results->setOpenLinks(false);
    m_side->widget(1)->layout()->addWidget(m_query);
    m_side->widget(1)->layout()->addWidget(m_results);
    connect(search, &QHelpSearchEngine::searchingFinished, this, [this, search](int count) {
        QList<QHelpSearchResult> results = search->searchResults(0, count);
        // The topics the Index names for what was typed come first, in the
        // engine's order otherwise: the topic that explains "OBW" before
        // those that merely mention it.
        const std::map<QString, int> named = IndexedTopics(m_searchTyped);
        auto rank = [&named](const QHelpSearchResult& r) {
            const auto it = named.find(r.url().fileName());
            return it == named.end() ? 3 : it->second;
        };
        std::stable_sort(
            results.begin(), results.end(),
            [&rank](const QHelpSearchResult& a, const QHelpSearchResult& b) { return rank(a) < rank(b); });
        QString page;
        for (const QHelpSearchResult& r : results)
            // The index keeps the title escaped, as the text.
            page += QStringLiteral("<p><a href=\"%1\">%2</a><br>%3</p>")
                        .arg(r.url().toString().toHtmlEscaped(), r.title(), HelpSearchExcerpt(r.snippet()));
        m_results->setHtml(count > 0 ? page : QStringLiteral("<p>No topic holds these words.</p>"));
    });
    // A search asked for while the pages are still being indexed waits for the index.
    connect(search, &QHelpSearchEngine::indexingStarted, this, [this] { m_indexing = true; });
    connect(search, &QHelpSearchEngine::indexingFinished, this, [this, search] {
        m_indexing = false;
        if (!m_pendingSearch.isEmpty()) search->search(std::exchange(m_pendingSearch, QString()));
    });
    connect(m_query, &QHelpSearchQueryWidget::search, this, [this, search] {
        m_searchTyped = m_query->searchInput();
        const QString query = HelpSearchQuery(m_searchTyped);
        if (query.isEmpty()) {
            m_results->setHtml(QStringLiteral("<p>No topic holds these words.</p>"));
        } else if (m_indexing) {
            m_pendingSearch = query;
        } else {
            search->search(query);
        }
    });
    connect(m_results, &QTextBrowser::anchorClicked, this, &HelpWindow::ShowHelpUrl);
    m_indexing = true;
    search->reindexDocumentation();
    m_side->show();
}

std::map<QString, int> HelpWindow::IndexedTopics(const QString& typed) {
    if (!m_indexWordsRead) {
        m_indexWordsRead = true;
        // The topics' own index words, from the installed topics (the copies
        // named by context number repeat them).
        const QDir folder(m_folder);
        for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files)) {
            if (name.front().isDigit() || name == QLatin1String(kHelpIndexTopic)) continue;
            QFile topic(folder.filePath(name));
            if (!topic.open(QIODevice::ReadOnly)) continue;
            for (const HelpIndexWord& w : ParseHelpIndexWords(topic.readAll().toStdString()))
                m_indexWords.emplace_back(QString::fromStdString(w.word), name);
        }
    }
    std::map<QString, int> named;
    for (const auto& [word, topic] : m_indexWords) {
        const int rank = HelpIndexWordRank(word, typed);
        if (rank < 0) continue;
        const auto [it, added] = named.emplace(topic, rank);
        if (!added) it->second = std::min(it->second, rank);
    }
    return named;
}

void HelpWindow::ShowHelpUrl(const QUrl& url) {
    // The compressed help's pages are the installed topics: shown from the
    // folder, so that their links and sections behave as everywhere else.
    ShowFile(m_folder + url.fileName(), url.fragment());
}

void HelpWindow::ShowFile(const QString& file, const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(file);
    // The browser scrolls a section named so to the top; a topic without it
    // opens at its beginning.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    m_browser->setSource(url);
    Present();
}

void HelpWindow::Present() {
    StartEngine();
    if (!m_placed) {
        PlaceBesideOwner();
        m_watchingPlace = true;
    }
    FollowModalDialog();
    show();
    raise();
    activateWindow();
}

void HelpWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    CheckPlace();
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CheckPlace();
}

// The desktop frames and places a window when it maps it, however long
// after the show that takes on a busy machine, and may place it elsewhere
// than it was asked to. Every move and resize is looked at until the user
// first moves or sizes the window: once its frame is known it is placed
// again (the first placement could not count the title bar and may have
// left it above the screen's edge), and a place more than a tenth outside
// the screen's available area is corrected. Without a window manager
// nothing frames it.
void HelpWindow::CheckPlace() {
    if (!m_watchingPlace || !isVisible() || m_correctionQueued) return;
    const QRect frame = frameGeometry();
    // The user moves or sizes a window by its frame: the pointer is on it.
    if (const QPoint pointer = QCursor::pos(); frame.contains(pointer) && !geometry().contains(pointer)) {
        m_watchingPlace = false;
        return;
    }
    const bool framed = frame != geometry();
    const bool placeFramed = framed && !m_placedFramed;
    if (!placeFramed && !OutOfPlace(frame)) return;
    // Not without end: a desktop that insists on its own place keeps it.
    if (m_corrections >= kMostCorrections) {
        m_watchingPlace = false;
        return;
    }
    ++m_corrections;
    if (placeFramed) m_placedFramed = true;
    // After the event: the desktop's own configuration is done by then.
    m_correctionQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_correctionQueued = false;
            if (m_watchingPlace && isVisible()) PlaceBesideOwner();
        },
        Qt::QueuedConnection);
}

bool HelpWindow::OutOfPlace(const QRect& frame) const {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) return true;
    const QRect area = screen->availableGeometry();
    const int outsideX = std::max(0, area.left() - frame.left()) + std::max(0, frame.right() - area.right());
    const int outsideY = std::max(0, area.top() - frame.top()) + std::max(0, frame.bottom() - area.bottom());
    return outsideX * 10 > frame.width() || outsideY * 10 > frame.height();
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
    m_lastFound = true;
    if (helpContext == 0) {
        ShowDefaultTopic();
        return;
    }
    const QString file = m_folder + QString::fromStdString(HelpTopicFileName(helpContext));
    if (QFileInfo::exists(file)) {
        ShowFile(file, QString::fromStdString(HelpAnchorName(helpContext)));
        return;
    }
    // Only an installation that lacks topics comes here: every context the
    // program can ask for has one.
    m_lastFound = false;
    m_browser->setHtml(QStringLiteral("<h3>No help topic</h3><p>There is no help for this item. The "
                                      "<a href=\"%1\">Contents</a> list every topic.</p>")
                           .arg(QString::fromLatin1(kHelpIndexTopic)));
    Present();
}

void HelpWindow::ShowTopicOr(const char* topic, const QString& missing) {
    const QString file = m_folder + QString::fromLatin1(topic);
    if (QFileInfo::exists(file)) {
        ShowFile(file);
        return;
    }
    m_browser->setHtml(missing);
    Present();
}

void HelpWindow::ShowDefaultTopic() {
    ShowTopicOr(kHelpDefaultTopic, QStringLiteral("<h3>CVN QEL Design Studio</h3>"));
}

void HelpWindow::ShowIndex() {
    ShowTopicOr(kHelpIndexTopic,
                QStringLiteral("<h3>Contents</h3><p>The help's contents are not installed.</p>"));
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
