// What is typed into the parameter list of the running program stays typed:
// the main window's shortcuts and a modifier pressed alone leave an open
// editor with its text, the editing keys act in the editor, and the keys
// that belong to the window (help, next pane, recalculation) lose nothing.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/ui/edit_list_view.h"
#include "design/design_slots.h"
#include "tests/app/studio_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct TypedInput : StudioFixture {
    void SetUp() override {
        StartProgram();
        child = NewDesign();
        ASSERT_NE(child, nullptr);
        child->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(child->window()));
        list = child->EditList();
        gain = child->Document()->Context().GetObject(kSlotTransmitter)->FindDouble("Antenna Gain");
        ASSERT_NE(gain, nullptr);
        ASSERT_TRUE(gain->GetRow() && gain->GetRow()->IsShown());
    }
    // The cell clicked and Return pressed, as a user opens its editor.
    QLineEdit* OpenEditor(ELDouble* parameter) {
        ELStringSubItem* cell = parameter->GetRow()->GetTextCell();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->ListToViewport(cell->GetRect()).center());
        QTest::keyClick(list, Qt::Key_Return);
        return qobject_cast<QLineEdit*>(list->OpenEditor());
    }
    // Keys go to whatever has the keyboard focus, through the shortcut map.
    static void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }

    CChildFrame* child = nullptr;
    CEdListView* list = nullptr;
    ELDouble* gain = nullptr;
};

struct KeyCase {
    const char* name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    const char* clipboard;     // put on the clipboard first; null: left alone
    const char* editorText;    // what the editor shows after the keys; null: a key of the window
    const char* clipboardText; // on the clipboard after the keys; null: not looked at
    const char* typedAfter;    // typed after the keys
    double committed;          // the value after Return, in dB
};

constexpr auto kCtrl = Qt::ControlModifier;

// "7" is typed over the selected value first: the editor shows "7dB".
const KeyCase kKeyCases[] = {
    {"Ctrl+A selects the whole text, typing replaces it",
     {{Qt::Key_A, kCtrl}},
     nullptr,
     "7dB",
     nullptr,
     "5",
     5},
    {"Ctrl+X cuts", {{Qt::Key_A, kCtrl}, {Qt::Key_X, kCtrl}}, nullptr, "", "7dB", "4", 4},
    {"Ctrl+C copies", {{Qt::Key_A, kCtrl}, {Qt::Key_C, kCtrl}}, nullptr, "7dB", "7dB", "", 7},
    {"Ctrl+V pastes", {{Qt::Key_A, kCtrl}, {Qt::Key_V, kCtrl}}, "6dB", "6dB", nullptr, "", 6},
    // The digit goes; the unit it put in place stays.
    {"Ctrl+Z undoes the typing", {{Qt::Key_Z, kCtrl}}, nullptr, "dB", nullptr, "8", 8},
    {"Delete deletes", {{Qt::Key_A, kCtrl}, {Qt::Key_Delete, {}}}, nullptr, "", nullptr, "2", 2},
    {"F1 opens help", {{Qt::Key_F1, {}}}, nullptr, nullptr, nullptr, "", 7},
    {"F6 goes to the next pane", {{Qt::Key_F6, {}}}, nullptr, nullptr, nullptr, "", 7},
    {"F9 recalculates", {{Qt::Key_F9, {}}}, nullptr, nullptr, nullptr, "", 7},
};

TEST_F(TypedInput, AnOpenEditorKeepsItsKeysAndTheWindowsKeysLoseNothing) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        gain->SetValue(0.0, true);
        if (c.clipboard) QGuiApplication::clipboard()->setText(c.clipboard);
        QLineEdit* editor = OpenEditor(gain);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "7");
        ASSERT_EQ(editor->text(), "7dB");
        for (const auto& [key, modifiers] : c.keys)
            Press(key, modifiers);
        if (c.editorText) {
            ASSERT_EQ(list->OpenEditor(), editor) << "the key closed the editor";
            EXPECT_EQ(QApplication::focusWidget(), editor);
            EXPECT_EQ(editor->text(), c.editorText);
            if (c.clipboardText) {
                EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboardText);
            }
            QTest::keyClicks(editor, c.typedAfter);
        }
        // A key of the window either leaves the editor open with its text or
        // commits it; Return then commits what is still open.
        if (QWidget* open = list->OpenEditor()) QTest::keyClick(open, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(list->OpenEditor(), nullptr);
        EXPECT_DOUBLE_EQ(gain->Value(), c.committed);
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        child->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(child->window()));
    }
}

} // namespace

// A number typed on a selected value opens its editor with what was typed:
// "click, type, Return".
TEST_F(TypedInput, ANumberTypedOnASelectedValueOpensItsEditor) {
    ELStringSubItem* cell = gain->GetRow()->GetTextCell();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->ListToViewport(cell->GetRect()).center());
    ASSERT_EQ(list->OpenEditor(), nullptr) << "a single click only selects";
    // After Return the value stays selected for the next number.
    const std::pair<const char*, double> cases[] = {{"2", 2.0}, {"-3", -3.0}, {".5", 0.5}};
    for (const auto& [typed, value] : cases) {
        SCOPED_TRACE(typed);
        for (const char* c = typed; *c; ++c)
            Press(*c == '-' ? Qt::Key_Minus : *c == '.' ? Qt::Key_Period : Qt::Key_0 + (*c - '0'));
        auto* editor = qobject_cast<QLineEdit*>(list->OpenEditor());
        ASSERT_NE(editor, nullptr) << "typing opened no editor";
        EXPECT_EQ(editor->text(), QString(typed) + "dB");
        Press(Qt::Key_Return);
        EXPECT_EQ(list->OpenEditor(), nullptr);
        EXPECT_DOUBLE_EQ(gain->Value(), value);
    }
}
