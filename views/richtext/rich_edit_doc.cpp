#include "views/richtext/rich_edit_doc.h"

#include "core/network/workbook_doc.h"
#include "core/parameters/context_menu.h"
#include "core/ui/command_item.h"
#include "res/command_ids.h"
#include "views/richtext/readable_colours.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

NQRichEditDoc::NQRichEditDoc() = default;

NQRichEditDoc::~NQRichEditDoc() = default;

bool NQRichEditDoc::LoadFromFile(const std::string& path) {
    m_held.reset();
    m_buffer.clear();
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in.bad()) {
            m_reader.SetSourceName(QString::fromStdString(path));
            if (!m_views.empty() && !Shown()) {
                // A page read anew opens at its top.
                m_held = bytes.str();
                m_heldLine = 0;
                return true;
            }
            m_buffer = bytes.str();
            m_reader.Read(m_buffer, &m_document);
            AfterLoad();
            return true;
        }
    }
    m_document.clear();
    return false;
}

bool NQRichEditDoc::LoadFromBytes(const std::string& bytes) {
    m_held.reset();
    m_buffer = bytes;
    const bool rtf = m_reader.Read(m_buffer, &m_document);
    AfterLoad();
    return rtf;
}

void NQRichEditDoc::AfterLoad() {
    if (m_view) {
        // The view's caret follows the text read in to its end, and a view
        // shown for the first time scrolls to its caret: it goes back to the
        // top, so that a page opens at its beginning.
        QTextCursor caret = m_view->textCursor();
        caret.movePosition(QTextCursor::Start);
        m_view->setTextCursor(caret);
        m_view->verticalScrollBar()->setValue(0);
        m_view->ConvertLinks(linkFlags & kConvertLinkMarkup);
        for (NQRichEditView* other : m_views) {
            if (other == m_view) continue;
            other->ShareLinks(*m_view);
            other->verticalScrollBar()->setValue(0);
        }
    }
}

bool NQRichEditDoc::Shown() const {
    return std::any_of(m_views.begin(), m_views.end(),
                       [](const NQRichEditView* view) { return view->isVisible(); });
}

void NQRichEditDoc::ReadHeldText() {
    if (!m_held) return;
    const std::string bytes = std::move(*m_held);
    const int line = m_heldLine;
    LoadFromBytes(bytes);
    m_control.ScrollToLine(line);
}

bool NQRichEditDoc::PageControl::StreamIn(RichEditTransfer& transfer) {
    constexpr long kBlock = 4096;
    std::string bytes;
    unsigned char block[kBlock];
    for (;;) {
        long count = 0;
        if (RichEditTransfer::StreamInCallback(&transfer, block, kBlock, &count) != 0) return false;
        if (count <= 0) break;
        bytes.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(count));
        if (bytes.size() > RtfReader::kMaxFileBytes) break;
    }
    if (!m_page->m_views.empty() && !m_page->Shown()) {
        // The line shown first is the one of the text that was read last.
        if (!m_page->m_held) m_page->m_heldLine = FirstVisibleLine();
        m_page->m_held = std::move(bytes);
        return true;
    }
    m_page->LoadFromBytes(bytes);
    return true;
}

int NQRichEditDoc::PageControl::FirstVisibleLine() const {
    if (m_page->m_held) return m_page->m_heldLine;
    NQRichEditView* view = m_page->View();
    if (!view) return 0;
    // The first paragraph not wholly above the top of the viewport.
    const int top = view->verticalScrollBar()->value();
    QAbstractTextDocumentLayout* layout = m_page->Document()->documentLayout();
    for (QTextBlock b = m_page->Document()->begin(); b.isValid(); b = b.next())
        if (layout->blockBoundingRect(b).bottom() > top) return b.blockNumber();
    return 0;
}

void NQRichEditDoc::PageControl::ScrollToLine(int line) {
    if (m_page->m_held) {
        m_page->m_heldLine = line;
        return;
    }
    NQRichEditView* view = m_page->View();
    if (!view) return;
    const QTextBlock block = m_page->Document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    const QRectF box = m_page->Document()->documentLayout()->blockBoundingRect(block);
    // The first line is the page's top, above the document's margin.
    view->verticalScrollBar()->setValue(line == 0 ? 0 : static_cast<int>(box.top()));
}

QEvent::Type LinkClickedEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

NQRichEditView::NQRichEditView(NQRichEditDoc* page, QWidget* parent) : QTextBrowser(parent), m_page(page) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setDocument(page->Document());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setReadOnly(page->readOnly != 0);
    ReadableTextColours::Follow(this);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { OnLinkClicked(url.toString()); });
    page->m_views.push_back(this);
    if (!page->m_view) page->m_view = this;
}

NQRichEditView::~NQRichEditView() {
    if (!m_page) return;
    auto& views = m_page->m_views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (m_page->m_view == this) m_page->m_view = views.empty() ? nullptr : views.front();
}

void NQRichEditView::showEvent(QShowEvent* event) {
    if (m_page) m_page->ReadHeldText();
    QTextBrowser::showEvent(event);
}

bool NQRichEditView::OnHelpKey() {
    return NQHelpContext(m_page ? m_page->helpContext : 0).Show() != 0;
}

void NQRichEditView::OnInitialUpdate() {
    // A further view of a page finds its links converted already.
    if (m_page->m_view && m_page->m_view != this) {
        ShareLinks(*m_page->m_view);
        return;
    }
    m_page->m_view = this;
    ConvertLinks(m_page->linkFlags & kConvertLinkMarkup);
}

void NQRichEditView::TakeLayout() {
    if (!m_page) return;
    m_page->m_layoutView = this;
    if (lineWrapMode() != QTextEdit::WidgetWidth)
        setLineWrapMode(QTextEdit::WidgetWidth);
    else {
        // The document is laid out again for this view's width: a resize
        // whose old width differs does that.
        QResizeEvent relayout(size(), QSize(-1, -1));
        QTextBrowser::resizeEvent(&relayout);
    }
    LendWidth();
}

// The page's other views wrap the text at this view's width: each view that
// lays the document out for its own width (as its scroll bars come and go)
// would take the one layout from the others, back and forth.
void NQRichEditView::LendWidth() {
    for (NQRichEditView* other : m_page->m_views) {
        if (other == this) continue;
        other->setLineWrapMode(QTextEdit::FixedPixelWidth);
        other->setLineWrapColumnOrWidth(viewport()->width());
    }
}

void NQRichEditView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    if (m_page && m_page->m_layoutView == this && m_page->m_views.size() > 1 &&
        event->oldSize().width() != event->size().width())
        LendWidth();
}

void NQRichEditView::focusInEvent(QFocusEvent* event) {
    if (m_page && m_page->m_views.size() > 1 && m_page->m_layoutView != this) TakeLayout();
    QTextBrowser::focusInEvent(event);
}

void NQRichEditView::ShareLinks(const NQRichEditView& other) {
    m_links = other.m_links;
    m_converted = other.m_converted;
    m_linksEnabled = other.m_linksEnabled;
}

namespace {
// The text between the first two double quotes; empty without two.
QString TargetOfMarkup(const QString& markup) {
    const int first = static_cast<int>(markup.indexOf(QLatin1Char('"')));
    if (first < 0) return {};
    const int second = static_cast<int>(markup.indexOf(QLatin1Char('"'), first + 1));
    if (second < 0) return {};
    return markup.mid(first + 1, second - first - 1);
}
} // namespace

void NQRichEditView::ConvertLinks(int enable) {
    m_links = m_page->Reader().LinkTargets();
    m_converted = 0;
    m_linksEnabled = enable != 0;
    if (!enable) return;
    QTextDocument* doc = document();
    const QString openTag = QStringLiteral("<a ");
    const QString closeTag = QStringLiteral("</a>");
    QTextCursor open = doc->find(openTag, 0);
    while (!open.isNull()) {
        const int s = open.selectionStart();
        const int e = open.selectionEnd();
        const QTextCursor close = doc->find(closeTag, e);
        if (close.isNull()) break;
        const QTextCursor gt = doc->find(QStringLiteral(">"), e);
        // A tag whose ">" is the close tag's own would delete the label.
        if (gt.isNull() || gt.selectionStart() >= close.selectionStart()) break;
        QTextCursor markup(doc);
        markup.setPosition(s);
        markup.setPosition(close.selectionEnd(), QTextCursor::KeepAnchor);
        const QString target = TargetOfMarkup(markup.selectedText());

        QTextCursor tag(doc);
        tag.setPosition(s);
        tag.setPosition(gt.selectionEnd(), QTextCursor::KeepAnchor);
        tag.removeSelectedText();
        QTextCursor end = doc->find(closeTag, s);
        if (end.isNull()) break;
        const int k = end.selectionStart();
        end.removeSelectedText();

        const int index = static_cast<int>(m_links.size());
        m_links.append(target);
        ++m_converted;
        QTextCursor label(doc);
        label.setPosition(s);
        label.setPosition(k, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(QColor(0, 0, 255));
        f.setFontUnderline(true);
        f.setAnchor(true);
        f.setAnchorHref(RtfReader::LinkReference(index));
        label.mergeCharFormat(f);
        open = doc->find(openTag, s + 1);
    }
    QTextCursor start(doc);
    setTextCursor(start);
}

bool NQRichEditView::OnLinkClicked(const QString& anchor) {
    if (!m_linksEnabled) return false;
    const int index = RtfReader::LinkIndex(anchor);
    if (index < 0 || index >= m_links.size()) return false;
    const QString target = m_links.at(index);
    // Mark-up without a quoted target leads nowhere.
    if (target.isEmpty() || !parentWidget()) return false;
    QCoreApplication::postEvent(parentWidget(), new LinkClickedEvent(target));
    return true;
}

QMenu* NQRichEditView::CreateEditMenu() {
    if (m_page->tutorialButtons) return nullptr;
    auto* menu = new QMenu(QStringLiteral("Edit"), this);
    QAction* all = AddCommandItem(*menu, CommandPane::RichTextPage, ID_EDIT_SELECT_ALL);
    connect(all, &QAction::triggered, this, &QTextEdit::selectAll);
    QAction* copyAction = AddCommandItem(*menu, CommandPane::RichTextPage, ID_EDIT_COPY);
    connect(copyAction, &QAction::triggered, this, &QTextEdit::copy);
    copyAction->setEnabled(textCursor().hasSelection());
    if (m_page->copyData) {
        QAction* data = AddCommandItem(*menu, CommandPane::RichTextPage, ID_PLOT_COPY_DATA);
        connect(data, &QAction::triggered, this, [this] { OnCommand(ID_PLOT_COPY_DATA); });
    }
    return menu;
}

int NQRichEditView::OnUpdateCommand(unsigned id, CommandState& state) const {
    const bool editable = !isReadOnly();
    switch (id) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_EDIT_SELECT_ALL:
        state.enabled = 1;
        return 1;
    case ID_EDIT_COPY:
        state.enabled = textCursor().hasSelection() ? 1 : 0;
        return 1;
    case ID_PLOT_COPY_DATA:
        if (!m_page->copyData) return 0;
        state.enabled = 1;
        return 1;
    case ID_EDIT_CUT:
        state.enabled = editable && textCursor().hasSelection() ? 1 : 0;
        return 1;
    case ID_EDIT_PASTE:
        state.enabled = editable && canPaste() ? 1 : 0;
        return 1;
    case ID_EDIT_UNDO:
        state.enabled = editable && document()->isUndoAvailable() ? 1 : 0;
        return 1;
    case ID_EDIT_REDO:
        state.enabled = editable && document()->isRedoAvailable() ? 1 : 0;
        return 1;
    default:
        return 0;
    }
}

int NQRichEditView::OnCommand(unsigned id) {
    CommandState state;
    if (!OnUpdateCommand(id, state)) return 0;
    // A command the page cannot serve now (a read-only page's Cut) does nothing.
    if (!state.enabled) return 1;
    switch (id) {
    case ID_EDIT_SELECT_ALL:
        selectAll();
        break;
    case ID_EDIT_COPY:
        copy();
        break;
    case ID_PLOT_COPY_DATA: {
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromStdString(m_page->copyData()));
        QGuiApplication::clipboard()->setMimeData(data.release());
        break;
    }
    case ID_EDIT_CUT:
        cut();
        break;
    case ID_EDIT_PASTE:
        paste();
        break;
    case ID_EDIT_UNDO:
        undo();
        break;
    case ID_EDIT_REDO:
        redo();
        break;
    default:
        RunPrintCommand(id, this, *this, nullptr);
        break;
    }
    return 1;
}

int NQRichEditView::PreparePages(const PrintGeometry& geometry) {
    m_page->ReadHeldText();
    m_printBody = geometry.body;
    m_printed.reset(document()->clone());
    m_printRelayouts = 0;
    QTextDocument* text = m_printed.get();
    // The copy is laid out once, for the page: a text whose page size is
    // null (0 by 0) is not laid out, so the device, the margin and every
    // block's format go in while it has that size. An invalid size (the
    // default -1 by -1) is no null size: the text is laid out unwrapped on
    // each change. A change after the page size is set lays it out again.
    text->setPageSize(QSizeF(0, 0));
    text->documentLayout()->setPaintDevice(geometry.device);
    connect(text, &QTextDocument::contentsChange, this, [this, text] {
        if (!text->pageSize().isNull()) ++m_printRelayouts;
    });
    // The body already lies within the page's margins.
    text->setDocumentMargin(0);
    // Fonts are sized in points and Qt widens tab stops by the device's
    // resolution over the screen's; indents and paragraph spacing, kept in
    // screen pixels, follow the same ratio, so the page prints as it shows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenDpiX = screen ? screen->logicalDotsPerInchX() : geometry.dpiX;
    const double screenDpiY = screen ? screen->logicalDotsPerInchY() : geometry.dpiY;
    const double sx = geometry.dpiX / screenDpiX;
    const double sy = geometry.dpiY / screenDpiY;
    // One edit for all blocks: the text tells of one change, not one a block.
    QTextCursor edit(text);
    edit.beginEditBlock();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat f = block.blockFormat();
        f.setLeftMargin(f.leftMargin() * sx);
        f.setRightMargin(f.rightMargin() * sx);
        f.setTextIndent(f.textIndent() * sx);
        f.setTopMargin(f.topMargin() * sy);
        f.setBottomMargin(f.bottomMargin() * sy);
        edit.setPosition(block.position());
        edit.setBlockFormat(f);
    }
    edit.endEditBlock();
    text->setPageSize(m_printBody.size());
    return text->pageCount();
}

void NQRichEditView::PaintPage(QPainter& painter, int page) {
    if (!m_printed || page < 0 || page >= m_printed->pageCount()) return;
    const qreal height = m_printed->pageSize().height();
    const QRectF sheet(0, page * height, m_printBody.width(), height);
    painter.translate(m_printBody.topLeft());
    painter.translate(0, -sheet.top());
    // A text with frames of its own (a table) is painted whole, clipped.
    if (!m_printed->rootFrame()->childFrames().isEmpty()) {
        m_printed->drawContents(&painter, sheet);
        return;
    }
    // Each line on the one page the layout put it on. The text's own
    // painting of a page also draws, clipped away, the line before the page
    // of a paragraph that runs on from the page before: unseen, but a second
    // copy of the line in a PDF's text, which searching and copying find.
    // Half a dot of slack takes a line that starts at the page's top.
    constexpr qreal kSlack = 0.5;
    painter.setClipRect(sheet, Qt::IntersectClip);
    for (QTextBlock block = m_printed->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!block.isVisible() || !layout) continue;
        const QPointF at = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = at.y() + line.y();
            if (top >= sheet.top() - kSlack && top < sheet.bottom() - kSlack) line.draw(&painter, at);
        }
    }
}

namespace {

// The links of a text: each run that is a link, with its reference.
struct LinkRun {
    int start;
    int end;
    QString reference;
};
std::vector<LinkRun> LinkRuns(const QTextDocument& text) {
    std::vector<LinkRun> runs;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            if (run.isValid() && run.charFormat().isAnchor())
                runs.push_back(
                    {run.position(), run.position() + run.length(), run.charFormat().anchorHref()});
        }
    return runs;
}

void SetLinkReference(QTextDocument& text, const LinkRun& run, const QString& reference) {
    QTextCursor c(&text);
    c.setPosition(run.start);
    c.setPosition(run.end, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setAnchor(!reference.isEmpty());
    f.setAnchorHref(reference);
    c.mergeCharFormat(f);
}

} // namespace

QMimeData* NQRichEditView::createMimeDataFromSelection() const {
    const QTextDocumentFragment selection = textCursor().selection();
    auto* data = new QMimeData;
    data->setText(selection.toPlainText());
    QTextDocument copied;
    QTextCursor(&copied).insertFragment(selection);
    // Inside the program a copied link takes its target along, by the
    // reference's index in this page's link table.
    QJsonObject targets;
    const std::vector<LinkRun> runs = LinkRuns(copied);
    for (const LinkRun& run : runs) {
        const int index = RtfReader::LinkIndex(run.reference);
        if (index >= 0 && index < m_links.size()) targets.insert(QString::number(index), m_links.at(index));
    }
    const QJsonObject carried{{QStringLiteral("html"), copied.toHtml()}, {QStringLiteral("links"), targets}};
    data->setData(QString::fromLatin1(kRichTextMimeType),
                  QJsonDocument(carried).toJson(QJsonDocument::Compact));
    // Outside it a reference leads nowhere: the text keeps its look, blue
    // and underlined, but is no link there.
    for (const LinkRun& run : runs)
        SetLinkReference(copied, run, QString());
    data->setHtml(copied.toHtml());
    return data;
}

bool NQRichEditView::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasFormat(QString::fromLatin1(kRichTextMimeType)) ||
                      QTextBrowser::canInsertFromMimeData(source));
}

void NQRichEditView::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source) return;
    const QString format = QString::fromLatin1(kRichTextMimeType);
    if (!source->hasFormat(format)) {
        QTextBrowser::insertFromMimeData(source);
        return;
    }
    const QJsonObject carried = QJsonDocument::fromJson(source->data(format)).object();
    const QJsonObject targets = carried.value(QStringLiteral("links")).toObject();
    QTextDocument incoming;
    QTextCursor(&incoming).insertFragment(
        QTextDocumentFragment::fromHtml(carried.value(QStringLiteral("html")).toString()));
    // Each pasted link gets an entry of this page's table; a reference
    // whose target did not come along is no link.
    for (const LinkRun& run : LinkRuns(incoming)) {
        const int index = RtfReader::LinkIndex(run.reference);
        const QString target = index >= 0 ? targets.value(QString::number(index)).toString() : QString();
        QString reference;
        if (!target.isEmpty()) {
            reference = RtfReader::LinkReference(static_cast<int>(m_links.size()));
            m_links.append(target);
        }
        SetLinkReference(incoming, run, reference);
    }
    QTextCursor cursor = textCursor();
    cursor.insertFragment(QTextDocumentFragment(&incoming));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NQRichEditView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateEditMenu();
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

NQRichEditView* NQRichEdViewer::CreateView() {
    if (!m_page || m_view) return m_view;
    m_view = new NQRichEditView(m_page, this);
    m_view->setGeometry(rect());
    m_view->OnInitialUpdate();
    m_view->show();
    return m_view;
}

void NQRichEdViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_view) m_view->setGeometry(rect());
}
