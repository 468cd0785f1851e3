#pragma once
// Test support for driving the whole program on real widgets: waiting for the
// event loop, screenshots into QEL_SHOTS, the modal dialogs answered as they
// come, buttons clicked and the parameter list's rows found, unfolded and
// typed into as the user does.

#include "core/parameters/el_variable.h"
#include "core/ui/edit_list_view.h"
#include "tests/common/list_typing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Runs the event loop until the condition holds; false after the timeout.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition()) return true;
        QTest::qWait(10);
    }
    return condition();
}

// Lets the event loop run a short while for a test that then asserts that
// something did not happen (an entry refused, a request made): there is no
// state to wait for. The only fixed wait of these tests besides WaitUntil's
// own polling.
inline void SettleEvents(int ms = 50) {
    QTest::qWait(ms);
}

// Saves what the widget shows when QEL_SHOTS names a folder.
inline void Shot(QWidget* widget, const QString& name) {
    const char* folder = std::getenv("QEL_SHOTS");
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    if (!folder) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    picture.save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// The modal dialogs the program opens, answered as they come: each step acts
// once, on the first modal window it accepts, from inside that window's own
// event loop.
class ModalSteps {
public:
    ModalSteps() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(20);
    }
    template <class D> void On(const char* name, std::function<void(D*)> act) {
        m_steps.push_back({name, [act](QWidget* w) {
                               auto* d = dynamic_cast<D*>(w);
                               if (d) act(d);
                               return d != nullptr;
                           }});
    }
    bool Done(const char* name) const {
        for (const Step& s : m_steps)
            if (s.name == name) return s.done;
        return false;
    }

private:
    struct Step {
        std::string name;
        std::function<bool(QWidget*)> act;
        bool done = false;
    };
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_busy || !modal) return;
        for (Step& s : m_steps) {
            if (s.done) continue;
            m_busy = true;
            s.done = s.act(modal);
            m_busy = false;
            if (s.done) return;
        }
    }
    QTimer m_poll;
    std::vector<Step> m_steps;
    bool m_busy = false;
};

inline void ClickButton(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// A dialog's standard button; null when the dialog has no button box or no such button.
inline QAbstractButton* StandardButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    return box ? box->button(which) : nullptr;
}

inline QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text().remove('&') == text) return b;
    return nullptr;
}

// ---- The parameter list as the user works it.

// The first row with the caption, parents before their children; null when none.
inline EdListRow* RowCaptioned(EdListRow* first, const std::string& caption) {
    for (EdListRow* row = first; row; row = row->NextSibling()) {
        if (row->caption == caption) return row;
        if (EdListRow* found = RowCaptioned(row->FirstChild(), caption)) return found;
    }
    return nullptr;
}
inline EdListRow* RowCaptioned(CEdListView* list, const std::string& caption) {
    return RowCaptioned(list->Model().FirstRow(), caption);
}

// Types a value into a parameter's cell of the list as the user does: the
// block unfolded by its head row's box, the cell clicked, Return opens the
// editor, the text typed over the selected value, Return commits it.
inline void TypeIntoParameter(CEdListView* list, ELVariable* parameter, const QString& text) {
    ASSERT_NE(parameter, nullptr);
    EdListRow* row = parameter->GetRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(TypeOnValue(list, row, text, true)) << row->caption << " opens no editor";
    PressKey(list, Qt::Key_Return);
    EXPECT_EQ(list->OpenEditor(), nullptr) << row->caption << ": " << text.toStdString() << " refused";
}

// A point on the viewport: the middle of a row's caption, value or icon.
inline QPoint CaptionPoint(CEdListView* list, EdListRow* row) {
    return list->ListToViewport(row->captionRect).center();
}
inline QPoint ValuePoint(CEdListView* list, EdListRow* row) {
    return list->ListToViewport(row->GetTextCell()->GetRect()).center();
}
inline QPoint IconPoint(CEdListView* list, EdListRow* row) {
    return list->ListToViewport(row->GetIconCell()->GetRect()).center();
}
