#pragma once
// A rich-text page of the workbook (report, notes, tutorial, task pages) and
// its read-only view. The page is a text document read from RTF by our own
// reader; the view shows it and turns the page's simple link mark-up,
// <a "TARGET">label</a>, into links. A click on a link posts the target to
// the view's parent as a LinkClickedEvent; the links open nothing themselves.

#include "core/rich_text_report.h"
#include "core/ui/pane_help.h"
#include "core/ui/printing.h"
#include "views/richtext/rtf_reader.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NQRichEditView;
struct CommandState;

// Bit of NQRichEditDoc::linkFlags: convert the link mark-up after loading.
constexpr int kConvertLinkMarkup = 0x1;

class NQRichEditDoc {
public:
    NQRichEditDoc();
    NQRichEditDoc(const NQRichEditDoc&) = delete;
    NQRichEditDoc& operator=(const NQRichEditDoc&) = delete;
    virtual ~NQRichEditDoc();

    // Reads a whole RTF file; on failure (no file, short read) the page is
    // cleared and false answered.
    bool LoadFromFile(const std::string& path);
    // Reads RTF bytes held in memory; false when they are not RTF (still shown as text).
    bool LoadFromBytes(const std::string& bytes);

    // The page's text, with any text streamed in while it was hidden read in first.
    QTextDocument* Document() {
        ReadHeldText();
        return &m_document;
    }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    // The view that shows the page, or the first of them (a design shown in
    // two windows shows its pages twice); null without one.
    NQRichEditView* View() const { return m_view; }
    // Where streamed RTF goes; the links are converted after each stream.
    // A page that has views, none of them shown, holds what is streamed in
    // or read from a file and reads it when a view is shown or the text or
    // links are asked for: a pass rewrites the Report on every edit, mostly
    // while another tab is shown, and a design opens with its task pages
    // out of sight.
    IRichTextControl* Control() { return &m_control; }
    // True while streamed text waits to be read.
    bool HoldsText() const { return m_held.has_value(); }
    // Reads the held text, if any, and goes back to the line it was at.
    void ReadHeldText();
    const RtfReader& Reader() const { return m_reader; }

    int tutorialButtons = 0;
    int linkFlags = 0;
    int readOnly = 1;
    // The page's help topic (F1 on it); 0 for none.
    int helpContext = 0;
    // The page's numbers as Copy Data puts them on the clipboard (tab-separated
    // text); none: the page has no Copy Data.
    std::function<std::string()> copyData;

private:
    friend class NQRichEditView;
    class PageControl final : public IRichTextControl {
    public:
        explicit PageControl(NQRichEditDoc* page) : m_page(page) {}
        bool StreamIn(RichEditTransfer& transfer) override;
        // Lines are the page's paragraphs; without a view the page shows none.
        int FirstVisibleLine() const override;
        void ScrollToLine(int line) override;

    private:
        NQRichEditDoc* m_page;
    };
    void AfterLoad();
    bool Shown() const;

    QTextDocument m_document;
    // Text streamed in while no view was shown, and the line to show first
    // once it is read.
    std::optional<std::string> m_held;
    int m_heldLine = 0;
    QString m_title;
    std::string m_buffer;
    RtfReader m_reader;
    PageControl m_control{this};
    QPointer<NQRichEditView> m_view;
    std::vector<NQRichEditView*> m_views;
    // The view whose width the page is laid out for; null: each view lays
    // it out as it is resized (a page shown once).
    QPointer<NQRichEditView> m_layoutView;
};

// WM_APP+1: a link of a rich-text page was clicked. Carries its own copy of
// the target, so no later conversion of the page can pull it away.
class LinkClickedEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit LinkClickedEvent(QString target) : QEvent(EventType()), target(std::move(target)) {}
    QString target;
};

// The clipboard format of text copied from a page: the selection as HTML
// with its links' references, and the targets those references stand for,
// so that a link pasted into a page stays a link there.
inline constexpr const char* kRichTextMimeType = "application/x-qel-rich-text";

class NQRichEditView : public QTextBrowser, public IPrintable, public IPaneHelp {
    Q_OBJECT
public:
    NQRichEditView(NQRichEditDoc* page, QWidget* parent = nullptr);
    ~NQRichEditView() override;

    // IPaneHelp: F1 on the page, and the context-help click on it, open the
    // page's topic; a page without one leaves it to the window around it.
    bool OnHelpKey() override;
    int HelpContextAt(const QPoint&) const override { return m_page ? m_page->helpContext : 0; }

    NQRichEditDoc* Page() const { return m_page; }
    // The workbook view's first activation of the tab.
    void OnInitialUpdate();
    // With enable, turns every <a "TARGET">label</a> of the text into a link
    // (blue and underlined on the page; shown in the palette's link colour,
    // see ReadableTextColours) and rebuilds the link table: the reader's own
    // hyperlinks first, then the converted ones. Without, clicks post nothing.
    void ConvertLinks(int enable);
    // Takes the link table of another view of the same page, whose text
    // that view's conversion has already changed.
    void ShareLinks(const NQRichEditView& other);
    // A page shown in several windows has one layout, as wide as one view:
    // this view's, from now on, until another takes it (its window becomes
    // the one worked in); the other views wrap the text at its width.
    void TakeLayout();

    // The link table: targets by index; a link's anchor is RtfReader::LinkReference(index).
    const QStringList& LinkTargets() const {
        m_page->ReadHeldText();
        return m_links;
    }
    // Number of links converted from mark-up by the last conversion.
    int ConvertedLinkCount() const {
        m_page->ReadHeldText();
        return m_converted;
    }
    // A click on the anchor: posts LinkClickedEvent to the parent; false when nothing was posted.
    bool OnLinkClicked(const QString& anchor);
    // The right-click menu (Select All, Copy); none on a tutorial page.
    QMenu* CreateEditMenu();

    // The page's commands: print, print direct and print preview; Select
    // All and Copy; Undo, Cut and Paste only on a page that is not read-only.
    // 1 when the command is one of them.
    int OnCommand(unsigned id);
    int OnUpdateCommand(unsigned id, CommandState& state) const;

    // Printing: the text flows onto pages whose body is the paper less
    // 720 twips on every side, laid out in the device's resolution.
    int PreparePages(const PrintGeometry& geometry) override;
    void PaintPage(QPainter& painter, int page) override;
    void EndPages() override { m_printed.reset(); }
    // The text as the preparation laid it out for printing, until the pages are done.
    const QTextDocument* PrintedText() const { return m_printed.get(); }
    // How often the last preparation changed the text after it was laid out
    // on its pages, each change laying it out again (tests).
    int PrintRelayouts() const { return m_printRelayouts; }

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void LendWidth();

    NQRichEditDoc* m_page;
    std::unique_ptr<QTextDocument> m_printed;
    QRect m_printBody;
    int m_printRelayouts = 0;
    QStringList m_links;
    int m_converted = 0;
    bool m_linksEnabled = false;
};

// A rich-text view inside a placeholder widget of a dialog (tips, welcome).
class NQRichEdViewer : public QWidget {
public:
    explicit NQRichEdViewer(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetPage(NQRichEditDoc* page) { m_page = page; }
    // Builds the view filling this widget; nothing without a page.
    NQRichEditView* CreateView();
    // The view that shows the page, or the first of them (a design shown in
    // two windows shows its pages twice); null without one.
    NQRichEditView* View() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NQRichEditDoc* m_page = nullptr;
    NQRichEditView* m_view = nullptr;
};
