#pragma once
// What the workbook document asks of the parts of a workbook that live in the
// view layer: the worksheets and rich-text pages (they paint, so they own Qt
// objects), the tabs of the workbook view, the notes file dialog and the
// message window's row. The view layer implements it once per document; the
// document keeps the order of the sheets and reaches them only through here.

#include <string>

class CNQDoc;
class NQRichEditDoc;
class IRichTextControl;

class IWorkbookHost {
public:
    virtual ~IWorkbookHost() = default;

    // A new empty worksheet (2600 x 1900 units) with the title, owned by the
    // host until DestroySheet.
    virtual CNQDoc* CreateSheet(const std::string& title) = 0;
    virtual void DestroySheet(CNQDoc* sheet) = 0;
    virtual std::string SheetTitle(const CNQDoc* sheet) const = 0;
    virtual bool IsSheetModified(const CNQDoc* sheet) const = 0;
    virtual void ClearSheetModified(CNQDoc* sheet) = 0;
    // DrawObject::OnNotify(code, value) of every object of the sheet, head first.
    virtual void NotifySheetObjects(CNQDoc* sheet, int code, int value) = 0;
    // DrawObject::OnSheetReady of every object of the sheet, head first.
    virtual void SheetReady(CNQDoc* sheet) = 0;

    // True once the workbook view exists.
    virtual bool HasWorkbookView() const = 0;
    // A tab and canvas for the sheet, unless the view already shows it.
    virtual void CreateSheetView(CNQDoc* sheet) = 0;
    // Removes the tab showing the sheet (its canvas goes with it); false
    // when no tab shows it.
    virtual bool RemoveSheetTab(CNQDoc* sheet) = 0;
    // False while the workbook is built: tabs are added and selected unseen,
    // and nothing is drawn. True ends that and shows the tab then selected.
    virtual void ShowWorkbookView(bool show) = 0;
    virtual bool SelectTab(const std::string& name) = 0;

    // A rich-text page with its tab when the view exists (at the end, or in
    // front of all tabs); the host owns it.
    virtual NQRichEditDoc* AddRichTextPage(const std::string& title, bool atEnd, bool tutorialButtons) = 0;
    // A tab for the page, unless the view already shows it.
    virtual void CreatePageView(NQRichEditDoc* page) = 0;
    // The page's control for streamed RTF; null until the page's view exists.
    virtual IRichTextControl* PageControl(NQRichEditDoc* page) = 0;
    // Replaces the page's text with the RTF bytes; false when they are not RTF.
    virtual bool LoadPage(NQRichEditDoc* page, const std::string& rtf) = 0;
    // Removes the page's tab and the page itself.
    virtual void RemovePage(NQRichEditDoc* page) = 0;

    // The notes file dialog: the chosen path, empty on cancel.
    virtual std::string ChooseNotesFile() = 0;
    // The message window commands 32822 to 32825 (Auto Show toggle, open the
    // row, close it, properties), and the Auto Show flag for the check mark.
    virtual void MessageWindowCommand(unsigned id) = 0;
    virtual bool MessageAutoShow() const = 0;
};

// The parameter edit list as the document sees it when it registers.
class IEditListPane {
public:
    virtual ~IEditListPane() = default;
    // Bits added to the style of the rows the list holds and of those it creates from now on.
    virtual void AddDefaultRowStyle(unsigned bits) = 0;
};
