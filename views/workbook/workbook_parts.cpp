/*
 * Hosts a workbook document's sheets and rich-text pages, owning both through unique_ptr, and
 * mirrors them as tabs in the workbook view set with SetView. Sheets and pages start without a
 * view; CreateSheetView, CreatePageView or AddRichTextPage add the tab. DestroySheet, RemovePage
 * and RemoveSheetTab take the tab down, removing it from the strip before deleting its view. Other
 * views are only tracked, through QPointer, in m_views.
 */
#include "views/workbook/workbook_parts.h"

#include "core/network/workbook_doc.h"
#include "core/ui/text_logging_view.h"
#include "res/command_ids.h"
#include "views/drawing/worksheet.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/view_types.h"
#include "views/workbook/workbook_view.h"

#include <QFileDialog>

#include <algorithm>

WorkbookParts::WorkbookParts(CNQWorkbookDoc* document) : m_document(document) {
    RegisterViewTypes();
}

// The views of the sheets and pages go before what they show, and the
// document forgets its host.
WorkbookParts::~WorkbookParts() {
    // Sheets and pages are torn down newest first through the same paths as single removals, so
    // each tab leaves the strip before its view and its sheet go. The host is cleared only if the
    // document still points here.
    while (!m_sheets.empty())
        DestroySheet(m_sheets.back().get());
    while (!m_pages.empty())
        RemovePage(m_pages.back().get());
    if (m_document && m_document->GetHost() == this) m_document->SetHost(nullptr);
}

void WorkbookParts::SetMessageWindow(TextLoggingView* window) {
    m_messageWindow = window;
}

void WorkbookParts::SetView(CNQWorkbookView* view) {
    m_view = view;
}

// Null and already-listed views are ignored.
void WorkbookParts::AddView(CNQWorkbookView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.emplace_back(view);
}

// Also drops entries whose view has since been destroyed.
void WorkbookParts::RemoveView(CNQWorkbookView* view) {
    m_views.erase(
        std::remove_if(m_views.begin(), m_views.end(),
                       [view](const QPointer<CNQWorkbookView>& v) { return v.isNull() || v == view; }),
        m_views.end());
}

std::vector<CNQWorkbookView*> WorkbookParts::Views() const {
    std::vector<CNQWorkbookView*> views;
    for (const QPointer<CNQWorkbookView>& v : m_views)
        if (v) views.push_back(v);
    return views;
}

// The help topic is looked up once, by the title given here, and is 0 without a document. The
// sheet gets no tab until CreateSheetView runs.
CNQDoc* WorkbookParts::CreateSheet(const std::string& title) {
    auto sheet = std::make_unique<CNQDoc>();
    sheet->title = title;
    // Named now: a renamed sheet keeps its topic.
    sheet->helpContext = m_document ? m_document->SheetHelpContext(title) : 0;
    sheet->SetWorkbook(this);
    m_sheets.push_back(std::move(sheet));
    return m_sheets.back().get();
}

bool WorkbookParts::IsDeferredInitPending() const {
    return m_document->IsDeferredInitPending();
}

std::string WorkbookParts::OutputFileStem() const {
    return m_outputStem ? m_outputStem() : std::string();
}

NQResult* WorkbookParts::FindResultPath(const std::string& path) {
    return m_document->FindResultPath(path.c_str(), nullptr);
}

// A pointer not owned here is ignored, and the sheet is freed only after its view.
void WorkbookParts::DestroySheet(CNQDoc* sheet) {
    const auto it =
        std::find_if(m_sheets.begin(), m_sheets.end(), [&](const auto& s) { return s.get() == sheet; });
    if (it == m_sheets.end()) return;
    if (m_view) {
        if (QWidget* view = m_view->ViewOfSheet(sheet)) {
            m_view->Strip()->RemoveTabOfView(view);
            delete view;
        }
    }
    m_sheets.erase(it);
}

std::string WorkbookParts::SheetTitle(const CNQDoc* sheet) const {
    return sheet ? sheet->title : std::string();
}

bool WorkbookParts::IsSheetModified(const CNQDoc* sheet) const {
    return sheet && sheet->IsModified();
}

void WorkbookParts::ClearSheetModified(CNQDoc* sheet) {
    if (sheet) sheet->SetModifiedFlag(false);
}

// Walks the sheet's object list in order; the sheet must not be null.
void WorkbookParts::NotifySheetObjects(CNQDoc* sheet, int code, int value) {
    for (DrawObject* o = sheet->objects.head; o; o = o->m_pNext)
        o->OnNotify(code, value);
}

void WorkbookParts::SheetReady(CNQDoc* sheet) {
    for (DrawObject* o = sheet->objects.head; o; o = o->m_pNext)
        o->OnSheetReady(sheet);
}

void WorkbookParts::CreateSheetView(CNQDoc* sheet) {
    // However the panes were ordered, a sheet gets one tab.
    if (m_view && !m_view->HasTabOfSheet(sheet))
        m_view->AddSheetTab(QString::fromStdString(sheet->title), sheet);
}

// The view is deleted only when the strip actually held a tab for it; the sheet itself stays.
bool WorkbookParts::RemoveSheetTab(CNQDoc* sheet) {
    if (!m_view) return false;
    QWidget* view = m_view->ViewOfSheet(sheet);
    if (!view || !m_view->Strip()->RemoveTabOfView(view)) return false;
    delete view;
    return true;
}

void WorkbookParts::ShowWorkbookView(bool show) {
    if (m_view) m_view->HoldViews(!show);
}

bool WorkbookParts::SelectTab(const std::string& name) {
    return m_view && m_view->Strip()->SelectTab(QString::fromStdString(name));
}

// The tab is added at once when a view is set; otherwise CreatePageView adds it later. The
// returned page stays owned here.
NQRichEditDoc* WorkbookParts::AddRichTextPage(const std::string& title, bool atEnd, bool tutorialButtons) {
    auto page = std::make_unique<NQRichEditDoc>();
    page->tutorialButtons = tutorialButtons ? 1 : 0;
    page->SetTitle(QString::fromStdString(title));
    page->helpContext = m_document ? m_document->SheetHelpContext(title) : 0;
    NQRichEditDoc* raw = page.get();
    m_pages.push_back(std::move(page));
    if (m_view) m_view->AddRichTextTab(raw->Title(), raw, atEnd);
    return raw;
}

void WorkbookParts::CreatePageView(NQRichEditDoc* page) {
    if (m_view && page && !m_view->HasTabOfPage(page)) m_view->AddRichTextTab(page->Title(), page, true);
}

// Null when the page has no view yet.
IRichTextControl* WorkbookParts::PageControl(NQRichEditDoc* page) {
    return page && page->View() ? page->Control() : nullptr;
}

bool WorkbookParts::LoadPage(NQRichEditDoc* page, const std::string& rtf) {
    return page && page->LoadFromBytes(rtf);
}

void WorkbookParts::RemovePage(NQRichEditDoc* page) {
    const auto it =
        std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.get() == page; });
    if (it == m_pages.end()) return;
    if (m_view) {
        if (QWidget* view = m_view->ViewOfPage(page)) {
            m_view->Strip()->RemoveTabOfView(view);
            delete view;
        }
    }
    m_pages.erase(it);
}

// A set m_chooseNotes callback replaces the dialog, and cancelling the dialog gives an empty path.
std::string WorkbookParts::ChooseNotesFile() {
    if (m_chooseNotes) return m_chooseNotes();
    const QString path = QFileDialog::getOpenFileName(m_view, QStringLiteral("Select rich text notes file"),
                                                      QString(), QStringLiteral("Rich Text Files (*.rtf)"),
                                                      nullptr, QFileDialog::Options());
    return path.toStdString();
}

// Opening a row turns auto-show off first, while closing one zeroes the row height and turns
// auto-show back on. Other ids and a missing window do nothing.
void WorkbookParts::MessageWindowCommand(unsigned id) {
    TextLoggingView* w = m_messageWindow;
    if (!w) return;
    switch (id) {
    case ID_MESSAGE_AUTO_SHOW:
        w->SetAutoShow(!w->AutoShowOn());
        break;
    case ID_MESSAGE_OPEN_ROW:
        w->SetAutoShow(false);
        w->OpenRow();
        break;
    case ID_MESSAGE_CLOSE_ROW:
        w->SetRowHeight(0);
        w->SetAutoShow(true);
        break;
    case ID_MESSAGE_WINDOW_PROPERTIES:
        w->OnProperties();
        break;
    default:
        break;
    }
}

bool WorkbookParts::MessageAutoShow() const {
    return m_messageWindow && m_messageWindow->AutoShowOn();
}
