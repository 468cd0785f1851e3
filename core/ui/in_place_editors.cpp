#include "core/ui/in_place_editors.h"

#include "core/parameters/edit_list_model.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/event_guard.h"
#include "core/ui/info_tip.h"
#include "core/ui/view_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

QPointer<QWidget> g_refocusPending;
bool g_refocusing = false;

// Where a closed editor waits for the next edit: far outside the list's view.
constexpr QPoint kParked(-20000, -20000);

constexpr QChar kMicroSign(0x00B5);

bool IsSignOrPoint(const QString& text) {
    return text == "-" || text == "+" || text == ".";
}

// The nine multiplier letters of an engineering number.
bool IsMultiplierLetter(QChar c) {
    return QStringLiteral("fpnumkMGT").contains(c);
}

// A printable character typed without Ctrl or Alt: the characters the unit
// rule looks at.
bool IsTypedCharacter(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString text = event.text();
    return text.size() == 1 && text[0].isPrint();
}

} // namespace

void RequestRefocus(QWidget* editor, bool selectAll) {
    // While one refused editor is taking the focus back, a second one losing
    // it to the first keeps quiet; and only the first refusal of a focus
    // change claims the refocus.
    if (g_refocusing || g_refocusPending) return;
    g_refocusPending = editor;
    QTimer::singleShot(0, [selectAll] {
        QPointer<QWidget> target = g_refocusPending;
        g_refocusPending = nullptr;
        // A closed editor is disabled (and parked out of view).
        if (!target || !target->isVisible() || !target->isEnabled()) return;
        g_refocusing = true;
        target->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(target.data()); edit && selectAll) edit->selectAll();
        g_refocusing = false;
    });
}

bool RefocusPending() {
    return !g_refocusPending.isNull();
}

bool RefocusPendingFor(const QWidget* editor) {
    return editor && g_refocusPending.data() == editor;
}

void CancelRefocus(const QWidget* editor) {
    if (RefocusPendingFor(editor)) g_refocusPending = nullptr;
}

// ---------------------------------------------------------------------------

void UnitRule::Restart() {
    m_started = false;
    m_unitInserted = false;
    m_unit.clear();
    m_bareUnit.clear();
    m_inserted.clear();
}

void UnitRule::Type(QLineEdit& edit, QKeyEvent& event, NQStringSource* source,
                    const std::function<void(QKeyEvent*)>& insert) {
    QChar c = event.text()[0];
    QKeyEvent* typed = &event;
    // The numbers know one letter per multiplier; the micro sign of a
    // keyboard (two bytes in the text) is typed as the letter u.
    std::unique_ptr<QKeyEvent> micro;
    if (c == kMicroSign) {
        c = QLatin1Char('u');
        micro = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_U, event.modifiers(), QString(c),
                                            event.isAutoRepeat(), event.count());
        typed = micro.get();
    }
    BeforeCharacter(edit, c, source);
    insert(typed);
    if (micro) event.setAccepted(micro->isAccepted());
    AfterCharacter(edit, c);
}

void UnitRule::BeforeCharacter(QLineEdit& edit, QChar c, NQStringSource* source) {
    if (m_started) return;
    const QString text = edit.text();
    const bool wholeSelected = !text.isEmpty() && edit.selectedText() == text;
    if (!(wholeSelected || text.isEmpty() || IsSignOrPoint(text))) return;
    if (!source || !(source->HasUnit() & 1)) return;
    if (c == '+' || c == '-' || c == '.') return;
    m_started = true;
    if (!c.isDigit()) return;
    m_unit = QString::fromStdString(source->GetUnitText());
    m_bareUnit = QString::fromStdString(source->GetBareUnitText());
    m_inserted = m_unit;
    if (IsSignOrPoint(text) && !wholeSelected) {
        edit.setText(text + m_unit);
        edit.setCursorPosition(text.size());
    } else {
        edit.setText(m_unit);
        edit.setCursorPosition(0);
    }
    m_unitInserted = true;
}

void UnitRule::AfterCharacter(QLineEdit& edit, QChar c) {
    if (!m_unitInserted || m_inserted.isEmpty()) return;
    if (edit.hasSelectedText()) return;
    const QString text = edit.text();
    const int caret = edit.cursorPosition();
    // Only while what was inserted still stands right behind the caret.
    if (!text.endsWith(m_inserted) || caret != text.size() - m_inserted.size()) return;
    // Whether the shown unit carries a multiplier is told by the bare unit,
    // not by its first letter: "ppm" and "m" carry none.
    const bool prefixed = m_unit.size() == m_bareUnit.size() + 1 && m_unit.endsWith(m_bareUnit) &&
                          IsMultiplierLetter(m_unit[0]);
    if (IsMultiplierLetter(c) && prefixed && m_inserted == m_unit) {
        // The typed multiplier takes the place of the shown one.
        m_inserted = m_bareUnit;
        edit.setText(text.left(caret) + m_inserted);
        edit.setCursorPosition(caret);
        return;
    }
    // The unit typed out after the number, as the list and the report show
    // values: it takes the place of the inserted one rather than doubling it.
    if (!m_bareUnit.isEmpty() && text.left(caret).endsWith(m_bareUnit)) {
        edit.setText(text.left(caret));
        edit.setCursorPosition(caret);
        m_unitInserted = false;
        m_inserted.clear();
    }
}

// ---------------------------------------------------------------------------

bool ListCellEditor::Finish() {
    if (m_finished) return true;
    if (!m_cell) {
        Close();
        return true;
    }
    // A message box opened by the parameter during the commit runs its own
    // event loop; nothing there may start a second commit of this editor.
    if (m_committing) return false;
    bool accepted = m_cancelled;
    if (!accepted) {
        m_committing = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_committing};
        accepted = m_cell->CommitEdit(EditedText().toStdString().c_str());
    }
    if (accepted) {
        // The commit may have rebuilt the rows; the cell is then forgotten.
        if (m_cell) m_cell->ClearError();
        Close();
        return true;
    }
    return false;
}

bool ListCellEditor::HandleClosingKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
        m_cancelled = true;
        m_list->TakeFocusBack();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_list->TakeFocusBack();
        return true;
    default:
        return false;
    }
}

bool ListCellEditor::LeaveToList(QKeyEvent& event) {
    // F1 asks the list for the help of the cell's row.
    if (event.key() != Qt::Key_F1) return false;
    event.ignore();
    return true;
}

void ListCellEditor::KeepKey(QKeyEvent& event) {
    // A key the control has no use for (Ctrl or Shift pressed alone before
    // Ctrl+A or a capital M, a function key) is still the editor's: passed
    // on, it would reach the list, which takes the focus back from its
    // editor and closes it half typed.
    event.accept();
}

void ListCellEditor::Abandon() {
    CancelRefocus(m_self);
    m_cancelled = true;
    Finish();
}

void ListCellEditor::ForgetCell() {
    m_cell = nullptr;
    Close();
}

void ListCellEditor::Release() {
    CancelRefocus(m_self);
    m_cell = nullptr;
    m_finished = true;
}

void ListCellEditor::Open(ELStringSubItem* cell, const QRect& rect) {
    ++m_session;
    m_cell = cell;
    m_cancelled = false;
    m_committing = false;
    m_finished = false;
    m_self->setGeometry(rect.normalized());
    m_self->setEnabled(true);
    m_self->show();
    m_self->setFocus(Qt::OtherFocusReason);
}

void ListCellEditor::Close() {
    if (m_finished) return;
    m_finished = true;
    m_cell = nullptr;
    CancelRefocus(m_self);
    m_list->EditorClosed(m_self);
    // The keyboard goes back to the list before the editor leaves: the
    // focus widget leaving otherwise hands the focus to the next pane on its
    // way. What the editor held is the cell's by now (taken or cancelled),
    // so its edit part says nothing as the keyboard leaves it (a drop-down's
    // edit part would look its text up among the entries once more).
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == m_self || m_self->isAncestorOf(focus))) {
        const QList<QLineEdit*> parts = m_self->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        std::vector<QSignalBlocker> quiet;
        quiet.reserve(static_cast<std::size_t>(parts.size()) + 1);
        quiet.emplace_back(m_self);
        for (QLineEdit* part : parts)
            quiet.emplace_back(part);
        m_list->setFocus(Qt::OtherFocusReason);
    }
    // Out of the list's view rather than hidden: hiding a child asks its
    // parent for a layout pass and sends the pointer's leave and enter
    // events again, all for a widget that shows again at the next edit.
    // Disabled, it takes neither the focus nor a key until then.
    m_self->move(kParked);
    m_self->setEnabled(false);
}

// ---------------------------------------------------------------------------

CListEditCtrl::CListEditCtrl(CEdListView* list) : QLineEdit(list->viewport()), ListCellEditor(list, this) {
    setFont(list->GetFont());
    setFrame(true);
    hide();
    setEnabled(false);
}

void CListEditCtrl::Begin(ELStringSubItem* cell, const QString& text, const QRect& rect,
                          Qt::Alignment alignment) {
    m_unitRule.Restart();
    setAlignment(alignment | Qt::AlignVCenter);
    // A new text has no undo history and is not modified.
    setText(text);
    Open(cell, rect);
    selectAll();
}

bool CListEditCtrl::event(QEvent* event) {
    // The editing keys belong to the editor, not to the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
            key->key() == Qt::Key_Delete || (key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CListEditCtrl::keyPressEvent(QKeyEvent* event) {
    GuardEvent(m_list->MessageLog(), m_list->MessageBoxTarget(), [&] {
        if (HandleClosingKey(event->key()) || LeaveToList(*event)) return;
        switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The list takes the focus back (which commits) and moves.
            m_list->KeyFromEditor(event);
            return;
        default:
            break;
        }
        if (!IsTypedCharacter(*event)) {
            QLineEdit::keyPressEvent(event);
        } else {
            m_unitRule.Type(*this, *event, m_cell ? m_cell->GetSource() : nullptr,
                            [this](QKeyEvent* typed) { QLineEdit::keyPressEvent(typed); });
            GrowToText();
        }
        KeepKey(*event);
    });
}

void CListEditCtrl::GrowToText() {
    const int needed = QFontMetrics(font()).horizontalAdvance(text()) + 5;
    if (needed <= width()) return;
    const int right = std::min(x() + needed, m_list->viewport()->width());
    if (right > geometry().right()) resize(right - x(), height());
}

void CListEditCtrl::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup or another window taking the keyboard (the message box of a
    // refused entry among them) is no move away from the editor.
    if (IsFinished() || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    GuardEvent(m_list->MessageLog(), m_list->MessageBoxTarget(), [&] {
        if (!Finish()) RequestRefocus(this, false);
    });
}

// ---------------------------------------------------------------------------

CComboInListView::CComboInListView(CEdListView* list, int rowHeight)
    : QComboBox(list->viewport()), ListCellEditor(list, this), m_rowHeight(rowHeight) {
    setFont(list->GetFont());
    setMaxVisibleItems(10);
    if (view()) view()->installEventFilter(this);
    hide();
    setEnabled(false);
}

void CComboInListView::WatchEditPart() {
    lineEdit()->setMaxLength(kMaxEditLength);
    lineEdit()->installEventFilter(this);
}

void CComboInListView::Begin(ELStringSubItem* cell, const std::vector<std::string>& choices, int current,
                             bool editable, const QRect& cellRect) {
    m_typing = false;
    // The edit part, its completer and insert policy start afresh with each
    // edit. The last edit part goes at once: it passes the keyboard on to
    // this box, and deleted later it would take the keyboard from the next
    // edit's first keys.
    if (isEditable()) {
        QLineEdit* last = lineEdit();
        setEditable(false);
        delete last;
    }
    setInsertPolicy(QComboBox::InsertAtBottom);
    clear();
    setEditable(editable);
    for (const std::string& choice : choices)
        addItem(QString::fromStdString(choice));
    if (auto* model = qobject_cast<QStandardItemModel*>(this->model()))
        for (int i = 0; i < model->rowCount(); ++i)
            model->item(i)->setSizeHint(QSize(0, m_rowHeight));
    int width = cellRect.width();
    if (choices.size() > 10) width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (editable) {
        WatchEditPart();
        if (cell)
            lineEdit()->setText(
                QString::fromStdString(cell->GetSource() ? cell->GetSource()->GetText() : cell->GetText()));
        lineEdit()->selectAll();
    } else if (current >= 0) {
        setCurrentIndex(current);
    }
    Open(cell, QRect(cellRect.topLeft(), QSize(width, cellRect.height())));
}

void CComboInListView::StartTyping(const QString& first) {
    m_typing = true;
    if (view() && view()->isVisible()) QComboBox::hidePopup();
    if (!isEditable()) {
        setInsertPolicy(QComboBox::NoInsert);
        setEditable(true);
        setCompleter(nullptr);
        WatchEditPart();
        lineEdit()->setText(first);
    } else {
        lineEdit()->insert(first);
    }
    lineEdit()->setFocus(Qt::OtherFocusReason);
}

QString CComboInListView::ChosenText() const {
    if (isEditable()) return currentText();
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void CComboInListView::showPopup() {
    int widest = 0;
    const QFontMetrics fm(font());
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                            fm.horizontalAdvance(QLatin1Char('0')));
    QComboBox::showPopup();
}

void CComboInListView::hidePopup() {
    QComboBox::hidePopup();
    if (!IsFinished() && !m_typing)
        QTimer::singleShot(0, this, [this, session = Session()] {
            GuardEvent(m_list->MessageLog(), m_list->MessageBoxTarget(), [this, session] {
                if (!IsFinished() && session == Session()) m_list->TakeFocusBack();
            });
        });
}

bool CComboInListView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QComboBox::event(event);
}

bool CComboInListView::eventFilter(QObject* watched, QEvent* event) {
    // A character typed on the open list is the start of a typed entry, not
    // a search that moves the selection.
    if (!m_typing && view() && watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsTypedCharacter(*key)) {
            StartTyping(key->text());
            return true;
        }
    }
    // The list closed by that first character keeps the keyboard under X
    // until the server has taken it back: the keys typed meanwhile reach
    // the closed list and belong to the entry, Return and Esc too (which
    // the list would otherwise take as its own shortcuts, choosing the
    // current item or closing).
    if (m_typing && view() && watched == view() && !view()->isVisible() && isEditable()) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            QApplication::sendEvent(lineEdit(), event);
            return true;
        }
    }
    // The edit part of an editable drop-down: Esc cancels, Enter commits.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) m_cancelled = true;
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            GuardEvent(m_list->MessageLog(), m_list->MessageBoxTarget(), [&] { m_list->TakeFocusBack(); });
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CComboInListView::keyPressEvent(QKeyEvent* event) {
    GuardEvent(m_list->MessageLog(), m_list->MessageBoxTarget(), [&] {
        if (HandleClosingKey(event->key()) || LeaveToList(*event)) return;
        if (!isEditable() && IsTypedCharacter(*event)) {
            StartTyping(event->text());
            return;
        }
        QComboBox::keyPressEvent(event);
        KeepKey(*event);
    });
}

void CComboInListView::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (IsFinished() || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // The focus moving into our own drop-down or edit part is no loss.
    QWidget* now = QApplication::focusWidget();
    if (now && (now == this || isAncestorOf(now) || (view() && view()->isAncestorOf(now)))) return;
    GuardEvent(m_list->MessageLog(), m_list->MessageBoxTarget(), [&] {
        if (!Finish()) RequestRefocus(this, false);
    });
}

// ---------------------------------------------------------------------------

ELDblEdit::ELDblEdit(QWidget* parent) : QLineEdit(parent) {
    SetViewFlag(kViewEditable, true);
}

ELDblEdit::~ELDblEdit() {
    if (m_tip) m_tip->Destroy();
    if (m_pSource) m_pSource->DetachView(this);
}

void ELDblEdit::SetText(const char* text) {
    setText(QString::fromUtf8(text ? text : ""));
    update();
}

void ELDblEdit::SetEditable(bool editable) {
    ELStringView::SetEditable(editable);
    setReadOnly(!editable);
}

void ELDblEdit::ShowTip(const TipMessage& message) {
    if (!m_tip) {
        m_tip = new CXInfoTip;
        m_tip->Create(this);
    }
    QString text = QString::fromStdString(message.text);
    if (!message.title.empty()) text = QString::fromStdString(message.title) + "\n\n" + text;
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    m_tip->Show(text, &anchor, false);
}

void ELDblEdit::HideTip() {
    if (m_tip) m_tip->Destroy();
    m_tip = nullptr;
}

bool ELDblEdit::Commit() {
    if (!m_pSource) return true;
    // The text the parameter shows is its value already, often with fewer
    // digits than the value holds: reading it back would round the value.
    if (text().toStdString() == m_pSource->GetText()) return true;
    SetViewFlag(kViewCommitting, true);
    const int accepted = m_pSource->OnUpdate(m_itemId);
    SetViewFlag(kViewCommitting, false);
    return accepted != 0;
}

bool ELDblEdit::HoldsTypedText() {
    return m_pSource && IsEditable() && !isReadOnly() && isVisible() &&
           text() != QString::fromStdString(m_pSource->GetText());
}

bool CommitTypedFields(QWidget* scope) {
    // A refusal being corrected (the field is taking the focus back) has
    // been reported already.
    if (RefocusPending()) return false;
    for (ELDblEdit* field : scope->findChildren<ELDblEdit*>()) {
        if (!field->HoldsTypedText()) continue;
        if (!field->Commit()) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
            return false;
        }
        field->HideTip();
    }
    return true;
}

bool ELDblEdit::IsCancelButton(QWidget* widget) const {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button) return false;
    for (QWidget* p = button->parentWidget(); p; p = p->parentWidget())
        if (auto* box = qobject_cast<QDialogButtonBox*>(p))
            return box->buttonRole(button) == QDialogButtonBox::RejectRole;
    return false;
}

void ELDblEdit::keyPressEvent(QKeyEvent* event) {
    GuardEvent(nullptr, nullptr, [&] {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!Commit()) {
                // Refused: the dialog's default button must not fire.
                selectAll();
                event->accept();
                return;
            }
            HideTip();
            event->ignore();
            return;
        case Qt::Key_F2:
            if (m_pSource) setText(QString::fromStdString(m_pSource->GetText()));
            HideTip();
            event->accept();
            return;
        case Qt::Key_Escape:
            m_cancelled = true;
            event->ignore();
            return;
        default:
            break;
        }
        const int vk = VirtualKeyOf(*event);
        if (vk != 0 && m_pSource) {
            // What the key changes is this field's to show (a refusal's tip).
            SetViewFlag(kViewCommitting, true);
            const int handled = m_pSource->OnItemEvent(m_itemId, kItemEventKey, vk);
            SetViewFlag(kViewCommitting, false);
            if (handled) {
                event->accept();
                return;
            }
        }
        if (!IsTypedCharacter(*event)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        m_unitRule.Type(*this, *event, m_pSource,
                        [this](QKeyEvent* typed) { QLineEdit::keyPressEvent(typed); });
    });
}

void ELDblEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    m_unitRule.Restart();
    if (event->reason() == Qt::MouseFocusReason) QTimer::singleShot(0, this, [this] { selectAll(); });
}

void ELDblEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_cancelled || !IsEditable() || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Pressing Cancel must not validate what it is about to throw away.
    if (IsCancelButton(QApplication::focusWidget())) return;
    GuardEvent(nullptr, nullptr, [&] {
        if (Commit())
            HideTip();
        else
            RequestRefocus(this, true);
    });
}
