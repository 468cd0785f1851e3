#pragma once
// The small editors in which parameter values are typed: the temporary edit
// box and drop-down over an edit-list cell, and the permanent number field of
// the parameter dialogs. All of them keep the value's unit in place while a
// number is typed, let a multiplier letter typed before the unit replace the
// unit's prefix, cancel with Esc, and stay open with an error tip when the
// parameter refuses the entry.

#include "core/parameters/string_source.h"
#include "core/ui/info_tip.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>

class CEdListView;
class ELStringSubItem;
class QKeyEvent;

// Gives the keyboard focus back to an editor that refused to let it go. The
// refocus is deferred until the focus change under way is over, and only one
// editor claims it: two editors holding refused entries never toss the focus
// back and forth.
void RequestRefocus(QWidget* editor, bool selectAll);
bool RefocusPending();
// Whether that editor, having refused to let the focus go, is taking it back.
bool RefocusPendingFor(const QWidget* editor);
// The editor gives up its claim: it is closing without its entry.
void CancelRefocus(const QWidget* editor);

// The unit rule, per typed character: the first digit typed over a selected
// (or empty, or sign-only) value puts the unit in place behind the caret; a
// multiplier letter typed just before that unit replaces the unit's prefix
// (typing M after 12 in front of kHz gives 12MHz), and the unit typed out
// after the number takes the place of the one put in place (20kHz typed over
// kHz stays 20kHz). A typed micro sign is the multiplier letter u.
class UnitRule {
public:
    // Types the key's character into the edit; insert hands a key event to
    // the control's own handling.
    void Type(QLineEdit& edit, QKeyEvent& event, NQStringSource* source,
              const std::function<void(QKeyEvent*)>& insert);
    void Restart();
    bool TypingStarted() const { return m_started; }

private:
    void BeforeCharacter(QLineEdit& edit, QChar c, NQStringSource* source);
    void AfterCharacter(QLineEdit& edit, QChar c);

    bool m_started = false;
    bool m_unitInserted = false;
    // The unit as the value showed it, and without its multiplier letter.
    QString m_unit;
    QString m_bareUnit;
    // What still stands of the inserted unit behind the caret: the unit, or
    // the bare unit once a typed letter took the multiplier's place.
    QString m_inserted;
};

// What the edit box and the drop-down over a value cell share: when the
// focus leaves, the text goes to the cell (unless the edit was cancelled) and
// the editor closes; a refused text keeps it open. The list makes each kind
// of editor once and keeps it between edits out of the list's view: a closed
// editor is disabled, holds no cell, has no focus and takes no key.
class ListCellEditor {
public:
    // Commits (or cancels) and closes; false when the cell refused the text
    // (the editor stays open and keeps the focus).
    bool Finish();
    bool IsFinished() const { return m_finished; }
    // The cell's row is going away: close without committing.
    void ForgetCell();
    // The user has moved on from a refused entry: close without it, the
    // cell keeping its value.
    void Abandon();
    // The list goes: the editor lets go of its cell and tells nobody.
    void Release();
    // What the user typed or chose.
    QString Text() const { return EditedText(); }
    ELStringSubItem* Cell() const { return m_cell; }

protected:
    ListCellEditor(CEdListView* list, QWidget* self) : m_list(list), m_self(self) {}
    virtual ~ListCellEditor() = default;
    // A new edit of the cell begins: shown over it, enabled, with the focus.
    void Open(ELStringSubItem* cell, const QRect& rect);
    // The text the cell receives.
    virtual QString EditedText() const = 0;
    void Close();
    // Escape cancels and Enter commits, both by handing the focus back to the
    // list (which then finishes the editor); true when the key was one of them.
    bool HandleClosingKey(int key);
    // F1 goes on to the list (true); every other key is the editor's own,
    // whether it uses it or not (KeepKey), and never reaches the list.
    static bool LeaveToList(QKeyEvent& event);
    static void KeepKey(QKeyEvent& event);
    // Counts the edits, so that work queued for one edit does not act on the next.
    int Session() const { return m_session; }

    CEdListView* m_list;
    ELStringSubItem* m_cell = nullptr;
    bool m_cancelled = false;

private:
    QWidget* m_self;
    bool m_finished = true;
    bool m_committing = false;
    int m_session = 0;
};

// The edit box over a value cell of the edit list.
class CListEditCtrl : public QLineEdit, public ListCellEditor {
    Q_OBJECT
public:
    static constexpr int kControlId = 101;

    explicit CListEditCtrl(CEdListView* list);
    // Opens over the cell's rectangle with the text, all of it selected.
    void Begin(ELStringSubItem* cell, const QString& text, const QRect& rect, Qt::Alignment alignment);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QString EditedText() const override { return text(); }

private:
    void GrowToText();

    UnitRule m_unitRule;
};

// The drop-down over a value cell whose parameter offers choices.
class CComboInListView : public QComboBox, public ListCellEditor {
    Q_OBJECT
public:
    static constexpr int kControlId = 102;
    static constexpr int kMaxEditLength = 32;

    CComboInListView(CEdListView* list, int rowHeight);
    // Opens over the cell with its choices, the current one chosen or, when
    // the drop-down takes typed entries, the cell's value in its edit part.
    void Begin(ELStringSubItem* cell, const std::vector<std::string>& choices, int current, bool editable,
               const QRect& cellRect);

    // The text the cell receives: the chosen entry, or the typed text.
    QString ChosenText() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QString EditedText() const override { return ChosenText(); }

private:
    // A character typed on the list (open or closed) starts a typed entry:
    // the list closes and an edit part shows what is typed, which the
    // parameter reads as a value or as the start of an entry on Return.
    void StartTyping(const QString& first);
    // The edit part's length limit and key watch, for a new edit part.
    void WatchEditPart();

    int m_rowHeight;
    bool m_typing = false;
};

// The number field of the parameter dialogs: a view of one parameter that
// commits on Enter and when the focus leaves it (except to the dialog's
// Cancel button), restores the parameter's value on F2, and offers keys to
// the parameter first (Page Up and Page Down step the value).
class ELDblEdit : public QLineEdit, public ELStringView {
    Q_OBJECT
public:
    explicit ELDblEdit(QWidget* parent = nullptr);
    ~ELDblEdit() override;

    // ELStringView
    void SetText(const char* text) override;
    std::string GetText() override { return text().toStdString(); }
    void ShowTip(const TipMessage& message) override;
    void HideTip() override;
    std::string GetTipText() override { return "Enter new value or press F2 for previous value"; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return true; }
    void Redraw() override { update(); }
    void SetEditable(bool editable) override;

    // Offers the text to the parameter; false when it was refused.
    bool Commit();
    // Text typed here that the parameter has not taken yet.
    bool HoldsTypedText();
    CXInfoTip* Tip() const { return m_tip; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool IsCancelButton(QWidget* widget) const;

    bool m_cancelled = false;
    UnitRule m_unitRule;
    QPointer<CXInfoTip> m_tip;
};

// Commits every number field inside the widget that holds typed text, before
// a button acts on the fields' values: a button pressed by its mnemonic, or
// clicked while the focus stays in the field, takes no focus from it, so the
// field's own commit on leaving never runs. False when an entry was refused
// (now or a moment ago, its field taking the focus back): the button must
// then do nothing.
bool CommitTypedFields(QWidget* scope);
