#pragma once
// The view layer's parts of one workbook: it owns the worksheets and the
// rich-text pages, and passes tab requests to the workbook view once that
// exists. Made with the document and set as its host before any pane.

#include "core/network/workbook_host.h"
#include "views/drawing/worksheet.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNQWorkbookDoc;
class CNQWorkbookView;
class TextLoggingView;

// It is also what the sheets' objects ask of their workbook (whether it is
// still initialising, results by path).
class WorkbookParts : public IWorkbookHost, public ISheetWorkbook {
public:
    explicit WorkbookParts(CNQWorkbookDoc* document);
    ~WorkbookParts() override;
    WorkbookParts(const WorkbookParts&) = delete;
    WorkbookParts& operator=(const WorkbookParts&) = delete;

    // The workbook view tabs are made in and messages go to (the active
    // window's, where a workbook is shown in several windows).
    void SetView(CNQWorkbookView* view);
    CNQWorkbookView* View() const { return m_view; }
    // Every workbook view of the workbook, in the order they came.
    void AddView(CNQWorkbookView* view);
    void RemoveView(CNQWorkbookView* view);
    std::vector<CNQWorkbookView*> Views() const;
    void SetMessageWindow(TextLoggingView* window);
    // Replaces the notes file dialog (tests).
    void SetNotesChooser(std::function<std::string()> chooser) { m_chooseNotes = std::move(chooser); }
    // What the workbook's outputs are offered under (ISheetWorkbook::OutputFileStem).
    void SetOutputFileStem(std::function<std::string()> stem) { m_outputStem = std::move(stem); }

    // IWorkbookHost
    CNQDoc* CreateSheet(const std::string& title) override;
    void DestroySheet(CNQDoc* sheet) override;
    std::string SheetTitle(const CNQDoc* sheet) const override;
    bool IsSheetModified(const CNQDoc* sheet) const override;
    void ClearSheetModified(CNQDoc* sheet) override;
    void NotifySheetObjects(CNQDoc* sheet, int code, int value) override;
    void SheetReady(CNQDoc* sheet) override;
    bool HasWorkbookView() const override { return m_view != nullptr; }
    void CreateSheetView(CNQDoc* sheet) override;
    bool RemoveSheetTab(CNQDoc* sheet) override;
    void ShowWorkbookView(bool show) override;
    bool SelectTab(const std::string& name) override;
    NQRichEditDoc* AddRichTextPage(const std::string& title, bool atEnd, bool tutorialButtons) override;
    void CreatePageView(NQRichEditDoc* page) override;
    IRichTextControl* PageControl(NQRichEditDoc* page) override;
    bool LoadPage(NQRichEditDoc* page, const std::string& rtf) override;
    void RemovePage(NQRichEditDoc* page) override;
    std::string ChooseNotesFile() override;
    void MessageWindowCommand(unsigned id) override;
    bool MessageAutoShow() const override;

    // ISheetWorkbook
    bool IsDeferredInitPending() const override;
    NQResult* FindResultPath(const std::string& path) override;
    std::string OutputFileStem() const override;

    int PageCount() const { return static_cast<int>(m_pages.size()); }

private:
    CNQWorkbookDoc* m_document;
    QPointer<CNQWorkbookView> m_view;
    std::vector<QPointer<CNQWorkbookView>> m_views;
    QPointer<TextLoggingView> m_messageWindow;
    std::vector<std::unique_ptr<CNQDoc>> m_sheets;
    std::vector<std::unique_ptr<NQRichEditDoc>> m_pages;
    std::function<std::string()> m_chooseNotes;
    std::function<std::string()> m_outputStem;
};
