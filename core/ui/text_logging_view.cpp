/*
 * Sends the message window's text through a std::ostream backed by LogWindowBuffer, which collects
 * bytes, drops carriage returns, decodes them as UTF-8 and appends the result at the end of the
 * QPlainTextEdit. LogMessage writes each message through that stream. It records the block that
 * holds the message, with its help context, in a table of at most kHelpTableSize entries. F1, help
 * hit tests and the context menu look lines up in that table and fall back to the default context.
 * OpenRow, SetRowHeight and AutoShow resize the window's splitter row against the row above it:
 * opening saves that row's height, and closing gives it back.
 */
#include "core/ui/text_logging_view.h"

#include "core/network/workbook_doc.h"
#include "core/parameters/context_menu.h"
#include "core/ui/command_item.h"
#include "core/ui/event_guard.h"
#include "core/ui/message_window_properties.h"
#include "res/command_ids.h"
#include "res/string_table.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

// Writes fill m_area until its 80 bytes are used up; the stream then calls overflow, which drains
// the area.
LogWindowBuffer::LogWindowBuffer(TextLoggingView* view) : m_view(view) {
    setp(m_area, m_area + kAreaSize);
}

void LogWindowBuffer::Drain() {
    QByteArray bytes;
    bytes.reserve(static_cast<int>(pptr() - pbase()));
    // Skipping carriage returns turns "\r\n" into a single line break in the edit.
    for (const char* p = pbase(); p < pptr(); ++p)
        if (*p != '\r') bytes.append(*p);
    // The put area is emptied before the append, whether or not any text results.
    setp(m_area, m_area + kAreaSize);
    if (bytes.isEmpty()) return;
    // The decoded text can be empty even when the bytes are not, so it is checked again before
    // appending.
    const QString text = m_decoder.decode(bytes);
    if (!text.isEmpty() && m_view) m_view->AppendLogText(text);
}

LogWindowBuffer::int_type LogWindowBuffer::overflow(int_type ch) {
    // EOF is not stored and tells the stream that the write failed.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::eof();
    // The area is full here, so it is drained and emptied first; the character that did not fit
    // then becomes its first byte.
    Drain();
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

// std::flush and std::endl reach this through pubsync, which hands everything written so far to
// the window.
int LogWindowBuffer::sync() {
    Drain();
    return 0;
}

// m_buffer is declared before m_stream, so the buffer is already constructed when the stream
// receives its address.
TextLoggingView::TextLoggingView(QWidget* parent)
    : QPlainTextEdit(parent), m_buffer(this), m_stream(&m_buffer) {
    m_font = QApplication::font();
    ApplyFont(m_font);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read-only, yet painted on the desktop's base colour like an editable
    // pane, with its text colour: readable on a light desktop and a dark one.
}

TextLoggingView::~TextLoggingView() {
    // The document must not log into a window that is gone.
    if (m_document && m_document->GetMessageWindow() == this) m_document->SetMessageWindow(nullptr);
    // Nothing may drain into a half-destroyed window.
    m_stream.rdbuf(nullptr);
}

void TextLoggingView::ApplyFont(const QFont& font) {
    m_font = font;
    setFont(font);
    document()->setDefaultFont(font);
    // Tab stops every eight average characters, as in an edit control.
    setTabStopDistance(8 * QFontMetrics(font).averageCharWidth());
    // Zeroing the measured height makes the next OpenRow measure it again in the new font; until
    // then LineHeight uses the font's line spacing.
    m_lineHeight = 0;
}

void TextLoggingView::AppendLogText(const QString& text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Moving the caret to the end first makes the insertion land after all text, even if the user
    // clicked or selected elsewhere, and leaves the caret after the new text.
    setTextCursor(cursor);
    insertPlainText(text);
    ensureCursorVisible();
}

void TextLoggingView::LogMessage(unsigned messageId, const char* detail) {
    m_stream << '\t' << LoadString(messageId);
    if (detail) m_stream << detail;
    // The flush drains the message into the document before its block number is read below.
    m_stream.flush();
    // The caret stands at the end of the message just written.
    const int line = textCursor().blockNumber();
    // Messages past the 50th are not recorded, so their lines fall back to the default help
    // context.
    if (m_helpCount < kHelpTableSize) {
        m_helpTable[m_helpCount] = {line, HelpContextOfMessage(messageId)};
        ++m_helpCount;
    }
    // std::endl writes the line feed and flushes, so the next message starts in a new block.
    m_stream << std::endl;
}

void TextLoggingView::ClearLog() {
    // Text still in the buffer is drained first, so it is cleared with the rest instead of
    // appearing after the clear.
    m_stream.flush();
    // Each pass clears the log; an empty one is left alone, not repainted.
    if (!document()->isEmpty()) clear();
    // The recorded block numbers refer to the cleared text, so every record is dropped.
    m_helpCount = 0;
}

bool TextLoggingView::IsEmpty() const {
    const QTextDocument* doc = document();
    if (doc->isEmpty()) return true;
    // A single block of at most one character also counts as empty.
    return doc->blockCount() == 1 && doc->firstBlock().text().size() < 2;
}

int TextLoggingView::LineHeight() const {
    // The height is measured by OpenRow from the laid-out text; it stays 0 until then and again
    // after a font change.
    if (m_lineHeight > 0) return m_lineHeight;
    return QFontMetrics(m_font).lineSpacing();
}

int TextLoggingView::RowHeightNow() const {
    // Without a splitter row, the widget's own height stands for the row; an index past the
    // splitter's rows reads as a closed row.
    if (!m_splitter || m_row < 0) return height();
    const QList<int> sizes = m_splitter->sizes();
    return m_row < sizes.size() ? sizes[m_row] : 0;
}

void TextLoggingView::OnInitialUpdate(CNQWorkbookDoc* document) {
    m_document = document;
    // The last of the three panes to register runs the workbook's deferred
    // initialisation.
    if (document) GuardEvent(this, m_box, [&] { document->RegisterMessageWindow(this); });
}

void TextLoggingView::SetSplitterRow(QSplitter* splitter, int row) {
    m_splitter = splitter;
    m_row = row;
    // The row closes to nothing and opens to exactly the height it computes.
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    setMinimumHeight(0);
}

// Example: a message that wraps onto two lines, followed by the empty block after its line feed,
// counts as 3 lines.
int TextLoggingView::CountLines(int* secondLineOffset) const {
    // Lines as the window shows them: a long message wraps onto several.
    int lines = 0;
    int firstTop = 0;
    *secondLineOffset = 0;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int blockTop = static_cast<int>(layout->blockBoundingRect(block).top());
        const QTextLayout* text = block.layout();
        // A block without a layout, or one with no lines yet, still counts as one line at the
        // block's top.
        const int count = text ? std::max(text->lineCount(), 1) : 1;
        for (int i = 0; i < count; ++i, ++lines) {
            const int top =
                blockTop + (text && i < text->lineCount() ? static_cast<int>(text->lineAt(i).y()) : 0);
            if (lines == 0) firstTop = top;
            if (lines == 1) *secondLineOffset = top - firstTop;
        }
    }
    return lines;
}

int TextLoggingView::OpenRow() {
    int measured = 0;
    const int lines = CountLines(&measured);
    // The distance from the first text line to the second, as laid out.
    if (m_lineHeight == 0 && lines > 1 && measured > 0) m_lineHeight = measured;
    const int lineHeight = LineHeight();
    // One line more than the text holds: 3 lines at 16 px want 64 px.
    const int wanted = lineHeight * (lines + 1);
    m_targetHeight = m_autoShow ? wanted : lineHeight * m_linesToShow;
    // With no splitter, or in the first row, which has no row above to take space from, only the
    // target is kept.
    if (!m_splitter || m_row < 1) return 0;
    // The target is capped at a third of the splitter: with 600 px of contents, at most 200 px.
    m_targetHeight = std::min(m_targetHeight, m_splitter->contentsRect().height() / 3);

    QList<int> sizes = m_splitter->sizes();
    if (m_row >= sizes.size()) return 0;
    m_rowHeight = sizes[m_row];
    // A row already tall enough for the text is left alone, even when the target is larger.
    if (m_rowHeight >= wanted) return 0;
    const int growth = m_targetHeight - m_rowHeight;
    if (growth <= 0) return 0;
    const int upper = sizes[m_row - 1];
    // The upper row's height is saved only when none is saved, so after several openings closing
    // restores the height it had before the first.
    if (upper > 0 && m_savedUpperHeight == 0) m_savedUpperHeight = upper;
    sizes[m_row - 1] = upper - growth;
    // Example: target 64, closed row, upper row 400 px: the upper row becomes 336 and this row 64.
    sizes[m_row] = m_rowHeight + growth;
    m_splitter->setSizes(sizes);
    return 1;
}

void TextLoggingView::SetRowHeight(int height) {
    // Auto Show is turned on even when there is no splitter row to resize.
    if (height == 0) m_autoShow = true;
    if (!m_splitter || m_row < 1) return;
    QList<int> sizes = m_splitter->sizes();
    if (m_row >= sizes.size()) return;
    const int current = sizes[m_row];
    // This only shrinks the row; a row at or below the height is left unchanged.
    if (current <= height) return;
    sizes[m_row] = height;
    if (m_savedUpperHeight != 0) {
        sizes[m_row - 1] = m_savedUpperHeight;
        m_savedUpperHeight = 0;
    } else {
        // With no saved height, the upper row takes exactly the freed pixels.
        sizes[m_row - 1] += current - height;
    }
    m_splitter->setSizes(sizes);
}

void TextLoggingView::AutoShow() {
    if (!m_autoShow) return;
    if (IsEmpty()) {
        // The window closes again only if AutoShow opened it; a row the user opened stays as it
        // is.
        if (m_autoOpened) SetRowHeight(m_restoreHeight);
        m_autoOpened = false;
        return;
    }
    // Only a closed row is opened, and it counts as auto-opened only when OpenRow actually grew
    // it. m_rowHeight then holds the height before growth, which closing restores.
    if (RowHeightNow() <= 0 && OpenRow() == 1) {
        m_autoOpened = true;
        m_restoreHeight = m_rowHeight;
    }
}

int TextLoggingView::HelpContextOfLine(int line) const {
    for (int i = 0; i < m_helpCount; ++i)
        if (m_helpTable[i].line == line) return m_helpTable[i].helpContext;
    return 0;
}

void TextLoggingView::OpenHelp(int helpContext) {
    IHelpViewer* help = m_help ? m_help : GetHelpViewer();
    // A context of 0 opens nothing.
    if (help && helpContext != 0) help->OpenHelpTopic(helpContext);
}

void TextLoggingView::OnHide() {
    // SetRowHeight(0) also turns Auto Show on, so a hidden window opens again when the next
    // messages arrive.
    if (RowHeightNow() > 0) SetRowHeight(0);
}

void TextLoggingView::OnMessageHelp() {
    OpenHelp(m_clickedHelp);
}

void TextLoggingView::OnHelpInfo() {
    // The selection collapses to its end, whichever way it was dragged.
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursor.selectionEnd());
    setTextCursor(cursor);
    ensureCursorVisible();
    // The block of the collapsed caret picks the topic, so a selection dragged upwards still uses
    // its last line.
    const int context = HelpContextOfLine(cursor.blockNumber());
    OpenHelp(context != 0 ? context : m_defaultHelp);
}

int TextLoggingView::OnHelpHitTest(const QPoint& point) const {
    const int context = HelpContextOfLine(cursorForPosition(point).blockNumber());
    return context != 0 ? context : m_defaultHelp;
}

std::unique_ptr<QMenu> TextLoggingView::CreateContextMenu(const QPoint& point) {
    // The clicked line's context is kept for OnMessageHelp, which runs only later, when the action
    // is triggered.
    m_clickedHelp = HelpContextOfLine(cursorForPosition(point).blockNumber());
    auto menu = std::make_unique<QMenu>(this);
    constexpr CommandPane kPane = CommandPane::MessageWindow;
    QAction* help = AddCommandItem(*menu, kPane, ID_MESSAGE_HELP);
    // Message Help is disabled on a line that has no recorded context.
    help->setEnabled(m_clickedHelp != 0);
    connect(help, &QAction::triggered, this,
            [this] { GuardEvent(nullptr, m_box, [this] { OnMessageHelp(); }); });
    menu->addSeparator();
    QAction* hide = AddCommandItem(*menu, kPane, ID_MESSAGE_HIDE);
    // A closed window has nothing to hide.
    hide->setEnabled(RowHeightNow() > 0);
    connect(hide, &QAction::triggered, this, [this] { GuardEvent(nullptr, m_box, [this] { OnHide(); }); });
    QAction* properties = AddCommandItem(*menu, kPane, ID_MESSAGE_PROPERTIES);
    connect(properties, &QAction::triggered, this,
            [this] { GuardEvent(nullptr, m_box, [this] { OnProperties(); }); });
    return menu;
}

void TextLoggingView::contextMenuEvent(QContextMenuEvent* event) {
    GuardEvent(nullptr, m_box, [&] {
        std::unique_ptr<QMenu> menu = CreateContextMenu(event->pos());
        menu->exec(event->globalPos());
    });
}

void TextLoggingView::keyPressEvent(QKeyEvent* event) {
    GuardEvent(nullptr, m_box, [&] {
        // F1 is accepted and never reaches QPlainTextEdit.
        if (event->key() == Qt::Key_F1) {
            OnHelpInfo();
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    });
}

void TextLoggingView::OnProperties() {
    MessageWindowProperties dialog(this, m_box);
    dialog.m_autoShow = m_autoShow ? 1 : 0;
    dialog.m_lines = m_linesToShow;
    // The 2000 ms default shows as 2 seconds; on return, 1.2345 s becomes 1234 ms because the cast
    // truncates.
    dialog.m_seconds = m_showForMs / 1000.0;
    dialog.m_font = m_font;
    dialog.LoadValues();
    if (dialog.exec() != QDialog::Accepted) return;
    m_linesToShow = dialog.m_lines;
    m_showForMs = static_cast<int>(dialog.m_seconds * 1000);
    // ApplyFont also clears the measured line height, so the next OpenRow measures it in the new
    // font.
    if (dialog.m_fontChanged) ApplyFont(dialog.m_font);
    // The old m_autoShow is read before it is replaced: switching Auto Show on closes the row.
    if (!m_autoShow && dialog.m_autoShow) SetRowHeight(0);
    m_autoShow = dialog.m_autoShow != 0;
}
