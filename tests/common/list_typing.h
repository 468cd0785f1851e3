#pragma once
// Typing into the parameter list as the user does, one way for the tests and
// the benchmarks that drive the windows: the row unfolded and scrolled into
// view, its value clicked, each key sent to whatever holds the keyboard at
// that moment (the first key typed on a value opens its editor, and the rest
// belong to that editor).

#include "core/ui/edit_list_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QString>
#include <QTest>

// Scrolls the list, as its scroll bar does, until the row lies in view.
inline void ScrollIntoView(CEdListView* list, EdListRow* row) {
    const int top = list->ViewportToList(QPoint()).y();
    const int height = list->viewport()->height();
    if (row->rowRect.top < top || row->rowRect.bottom > top + height)
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + row->rowRect.top - top - 20);
    QApplication::processEvents();
}

// Unfolds the row's block by the boxes of the rows above it and scrolls it
// into view; false when a row on the way has no box to click.
inline bool ShowRow(CEdListView* list, EdListRow* row) {
    if (!row) return false;
    if (!row->IsShown()) {
        EdListRow* head = row->GetParent();
        if (!ShowRow(list, head) || !head->hasBox) return false;
        if (!head->IsExpanded())
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->ListToViewport(head->boxRect).center());
        QApplication::processEvents();
    }
    ScrollIntoView(list, row);
    return row->IsShown();
}

// Where a keyboard's keys go: an open drop-down list, else the edit part of
// an open editor (the offscreen platform does not always hand the focus back
// to it when a list closes), else the focus when it lies in the list, else
// the list.
inline QWidget* ListKeyTarget(CEdListView* list) {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    QWidget* editor = list->OpenEditor();
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit()) return combo->lineEdit();
    if (qobject_cast<QLineEdit*>(editor)) return editor;
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == list || list->isAncestorOf(focus)) ? focus : list;
}

// A key pressed and released where the keyboard's keys go then.
inline void PressKey(CEdListView* list, int key) {
    QTest::keyClick(ListKeyTarget(list), static_cast<Qt::Key>(key));
    QApplication::processEvents();
}

// The text typed key by key, each key where the keyboard's keys go then.
inline void TypeKeys(CEdListView* list, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(ListKeyTarget(list), c.toLatin1());
        QApplication::processEvents();
    }
}

// A single click on the row's value, the row unfolded and scrolled into view
// first: the value becomes the focus cell. False when the row cannot be shown
// or has no value cell.
inline bool ClickValue(CEdListView* list, EdListRow* row) {
    if (!ShowRow(list, row) || !row->GetTextCell()) return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->ListToViewport(row->GetTextCell()->GetRect()).center());
    QApplication::processEvents();
    return true;
}

// The text typed over the row's value: the value clicked, Return first when
// the row's editor opens by Return rather than by typing, then the keys.
// True when an editor is open with the text, waiting for the Return that
// takes it (PressKey(list, Qt::Key_Return)); the list has taken the entry
// when its editor has closed.
inline bool TypeOnValue(CEdListView* list, EdListRow* row, const QString& text, bool returnOpens = false) {
    if (!ClickValue(list, row)) return false;
    if (returnOpens) PressKey(list, Qt::Key_Return);
    TypeKeys(list, text);
    return list->OpenEditor() != nullptr;
}
