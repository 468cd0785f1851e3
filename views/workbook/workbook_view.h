#pragma once
// The workbook view: one child view per tab (a canvas per worksheet, a
// rich-text view per page), only the selected one shown above the tab strip.
// It is also where the rest of the program posts its messages: link clicks
// (WM_APP+1), posted calls of worker threads (WM_APP+4) and posted commands;
// each is handed to the document's DispatchViewMessage on the user-interface
// thread.

#include "core/network/workbook_doc.h"
#include "views/workbook/scroll_tab.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <mutex>

class CNQDoc;
class CNQView;
class NQRichEditDoc;
class NQRichEditView;
class QLineEdit;
class QMenu;

// A message posted to the workbook view.
class ViewMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    ViewMessageEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// The posting end of a workbook view. Safe from any thread; after Detach it
// posts nothing (answers 0).
class WorkbookViewPoster : public IViewPoster {
public:
    explicit WorkbookViewPoster(QObject* receiver) : m_receiver(receiver) {}
    int PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void Detach();

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};

class CNQWorkbookView : public QWidget {
    Q_OBJECT
public:
    CNQWorkbookView(CNQWorkbookDoc* document, QWidget* parent = nullptr);
    ~CNQWorkbookView() override;

    CNQWorkbookDoc* Document() const { return m_document; }
    ScrollTab* Strip() const { return m_strip; }
    QWidget* CurrentView() const { return m_current; }

    // Registers with the document (the last pane to register runs the
    // deferred initialisation), then gives every sheet and page a tab.
    void OnInitialUpdate();

    CNQView* AddSheetTab(const QString& name, CNQDoc* sheet);
    NQRichEditView* AddRichTextTab(const QString& name, NQRichEditDoc* page, bool atEnd);
    bool HasTabOfSheet(const CNQDoc* sheet) const;
    bool HasTabOfPage(const NQRichEditDoc* page) const;
    QWidget* ViewOfSheet(const CNQDoc* sheet) const;
    QWidget* ViewOfPage(const NQRichEditDoc* page) const;
    void ShowView(QWidget* view, bool firstUpdate);
    // While the workbook is built its tabs are added and selected unseen:
    // the views stay hidden and nothing is drawn until the hold ends, which
    // shows the tab then selected. The view keeps its place meanwhile.
    void HoldViews(bool hold);

    // The tab menu (menu 131, "Tab"); its actions carry their command ids.
    QMenu* CreateTabMenu();
    void ShowTabMenu(const QPoint& globalPos);
    // A command of the view, the tab menu or the tutorial buttons; then the
    // document's. 1 when handled.
    int OnCommand(unsigned id);
    int OnUpdateCommand(unsigned id, CommandState& state) const;
    void OnDeleteSheet();
    void OnRenameSheet();

    QPushButton* PreviousButton() const { return m_prevButton; }
    QPushButton* NextButton() const { return m_nextButton; }

    void SetMessageBox(IMessageBox* box) { m_box = box; }
    IMessageBox* MessageBox();
    IViewPoster* Poster() { return &m_poster; }

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateTutorialButtons();
    void ShowTutorialButtons();
    void FocusCurrent();
    void Dispatch(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    CNQWorkbookDoc* m_document;
    ScrollTab* m_strip;
    QPointer<QWidget> m_current;
    int m_lastChildId = 0xE900;
    int m_areaWidth = 100, m_areaHeight = 100;
    QPushButton* m_prevButton;
    QPushButton* m_nextButton;
    WorkbookViewPoster m_poster{this};
    IMessageBox* m_box = nullptr;
    std::unique_ptr<IMessageBox> m_ownBox;
    bool m_registered = false;
    bool m_viewsHeld = false;
    bool m_focusWhenShown = false;
};

// "Edit Worksheet Name": refuses a name another tab already has.
class DlgEdTabName : public QDialog {
    Q_OBJECT
public:
    // Dialog 138: F1 opens its topic, 0x20000 + 138.
    static constexpr int kDialogId = 138;
    DlgEdTabName(QWidget* parent, IMessageBox* box, const QString& name, const QStringList& namesInUse);
    void accept() override;
    QString Name() const;
    QLineEdit* Edit() const { return m_edit; }

private:
    IMessageBox* m_box;
    QStringList m_namesInUse;
    QLineEdit* m_edit;
};
