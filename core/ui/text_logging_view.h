#pragma once
// The message window: the read-only pane under the edit list and workbook in
// which calculations log their warnings and errors, one line per message,
// each line remembering the help topic that explains it. It opens its
// splitter row by itself when messages arrive (Auto Show) and gives the space
// back when the log empties or the user hides it.

#include "core/containers.h"
#include "core/ui/pane_help.h"
#include "platform/view_interfaces.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>

#include <memory>
#include <ostream>
#include <streambuf>

class CNQWorkbookDoc;
class QMenu;
class QSplitter;
class TextLoggingView;

struct TextHelpContext {
    int line = 0;
    int helpContext = 0;
};

// The stream buffer behind the window's text stream: characters collect in
// an 80-character area and are appended to the window when it fills or the
// stream is flushed. Line feeds break lines; carriage returns are dropped.
class LogWindowBuffer : public std::streambuf {
public:
    static constexpr int kAreaSize = 80;
    explicit LogWindowBuffer(TextLoggingView* view);
    void Drain();

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    char m_area[kAreaSize];
    TextLoggingView* m_view;
    // The text is UTF-8; a character split across two drains is completed by
    // the decoder's state.
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

class TextLoggingView : public QPlainTextEdit, public IMessageLog, public IPaneHelp {
    Q_OBJECT
public:
    static constexpr int kHelpTableSize = 50;

    explicit TextLoggingView(QWidget* parent = nullptr);
    ~TextLoggingView() override;

    // IMessageLog
    void LogMessage(unsigned messageId, const char* detail) override;
    std::ostream& GetStream() override { return m_stream; }
    void ClearLog() override;
    void AutoShow() override;
    bool IsEmpty() const override;

    // Grows the row to show the log; 1 when it grew.
    int OpenRow();
    // Shrinks the row to the height and gives the space to the row above;
    // 0 closes the window and turns Auto Show on.
    void SetRowHeight(int height);
    void SetSplitterRow(QSplitter* splitter, int row);
    // Becomes the message window of the document and its recalculation manager.
    void OnInitialUpdate(CNQWorkbookDoc* document);
    // Runs the properties dialog.
    void OnProperties();

    // Where help opens and where failures of the window's own handlers go.
    void SetHelpViewer(IHelpViewer* help) { m_help = help; }
    void SetMessageBox(IMessageBox* box) { m_box = box; }

    // Commands of the context menu and the document (Hide, Message Help, F1).
    void OnHide();
    void OnMessageHelp();
    void OnHelpInfo();
    // The help context of the line at a point in viewport coordinates, or
    // the default context 20001.
    int OnHelpHitTest(const QPoint& point) const;
    // IPaneHelp: F1 opens the caret line's topic; a click the clicked line's.
    bool OnHelpKey() override {
        OnHelpInfo();
        return true;
    }
    int HelpContextAt(const QPoint& point) const override {
        return OnHelpHitTest(viewport()->mapFrom(this, point));
    }
    // The context menu for a right click at a point (viewport coordinates);
    // records the clicked line's help context. The caller owns the menu.
    std::unique_ptr<QMenu> CreateContextMenu(const QPoint& point);

    bool AutoShowOn() const { return m_autoShow; }
    void SetAutoShow(bool on) { m_autoShow = on; }
    bool AutoOpened() const { return m_autoOpened; }
    int LineHeight() const;
    int TargetHeight() const { return m_targetHeight; }
    int ShowForMs() const { return m_showForMs; }
    int LinesToShow() const { return m_linesToShow; }
    int HelpCount() const { return m_helpCount; }
    const TextHelpContext& HelpRecord(int i) const { return m_helpTable[i]; }
    int ClickedHelpContext() const { return m_clickedHelp; }
    int RowHeightNow() const;

    // Appends text at the end and scrolls it into view (the stream buffer's drain).
    void AppendLogText(const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int HelpContextOfLine(int line) const;
    // Lines of the text as shown; receives the distance from the first
    // line's top to the second's (0 with fewer than two).
    int CountLines(int* secondLineOffset) const;
    void ApplyFont(const QFont& font);
    void OpenHelp(int helpContext);

    LogWindowBuffer m_buffer;
    std::ostream m_stream;
    QPointer<QSplitter> m_splitter;
    int m_row = -1;
    int m_targetHeight = 0;
    int m_rowHeight = 0;
    int m_savedUpperHeight = 0;
    int m_showForMs = 2000;
    int m_linesToShow = 10;
    QFont m_font;
    int m_lineHeight = 0;
    bool m_autoShow = true;
    bool m_autoOpened = false;
    int m_restoreHeight = 0;
    int m_defaultHelp = kDefaultMessageHelpContext;
    int m_clickedHelp = 0;
    Vector<TextHelpContext> m_helpTable{kHelpTableSize};
    int m_helpCount = 0;
    IHelpViewer* m_help = nullptr;
    IMessageBox* m_box = nullptr;
    CNQWorkbookDoc* m_document = nullptr;
};
