// Undo and Redo of the running program, by the keys a user presses (through
// the main window's shortcut map): a design edit is taken back and made
// again, the menu names the step, an open cell editor keeps Ctrl+Z for its
// typing, and Page Up steps of one row are taken back at once.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "app/main_frame.h"
#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/ui/edit_list_view.h"
#include "design/design_slots.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

struct UndoKeys : StudioFixture {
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
        ASSERT_TRUE(Settled());
    }
    DesignUndo& Undo() const { return child->Document()->Undo(); }
    // The edit's passes have run and the step is on the stack.
    bool Settled() const {
        return QTest::qWaitFor([this] { return !Undo().IsSettling() && !child->Document()->IsCalculating(); },
                               10000);
    }
    void SelectGain() {
        ELStringSubItem* cell = gain->GetRow()->GetTextCell();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->ListToViewport(cell->GetRect()).center());
    }
    QLineEdit* OpenEditor() {
        SelectGain();
        QTest::keyClick(list, Qt::Key_Return);
        return qobject_cast<QLineEdit*>(list->OpenEditor());
    }
    // A value typed into the gain's editor and committed with Return, its step settled.
    void Commit(const char* typed) {
        QLineEdit* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, typed);
        Press(Qt::Key_Return);
        ASSERT_TRUE(Settled());
    }
    static void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    QString MenuText(unsigned id) const {
        studio.Frame()->UpdateCommands();
        return studio.Frame()->Action(id)->text();
    }

    CChildFrame* child = nullptr;
    CEdListView* list = nullptr;
    ELDouble* gain = nullptr;
};

} // namespace

TEST_F(UndoKeys, CtrlZTakesADesignEditBackAndTheRedoKeysMakeItAgain) {
    const double first = gain->Value();
    const int index = Undo().Stack().index();
    ASSERT_NO_FATAL_FAILURE(Commit("7"));
    ASSERT_DOUBLE_EQ(gain->Value(), 7.0);
    EXPECT_EQ(Undo().Stack().index(), index + 1);
    EXPECT_EQ(MenuText(ID_EDIT_UNDO), "&Undo Antenna Gain 7.0dB");
    EXPECT_TRUE(studio.Frame()->Action(ID_EDIT_UNDO)->isEnabled());

    struct KeyCase {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        double value;
    };
    const KeyCase cases[] = {
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, first},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, 7.0},
        {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, first},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 7.0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        list->setFocus();
        Press(c.key, c.modifiers);
        ASSERT_TRUE(Settled());
        EXPECT_DOUBLE_EQ(gain->Value(), c.value);
        // The row shows the value taken back or made again.
        EXPECT_EQ(gain->GetRow()->GetTextCell()->GetText(), gain->NQStringSource::GetText());
    }
    EXPECT_EQ(MenuText(ID_EDIT_REDO), "&Redo");
    EXPECT_FALSE(studio.Frame()->Action(ID_EDIT_REDO)->isEnabled());
}

TEST_F(UndoKeys, CtrlZInAnOpenCellEditorUndoesTheTypingAndLeavesTheDesignsSteps) {
    ASSERT_NO_FATAL_FAILURE(Commit("7"));
    const int index = Undo().Stack().index();
    ASSERT_GT(index, 0);

    QLineEdit* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "9");
    ASSERT_EQ(editor->text(), "9dB");
    Press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(list->OpenEditor(), editor) << "Ctrl+Z closed the editor";
    // The digit goes; the unit the typing put in place stays.
    EXPECT_EQ(editor->text(), "dB");
    EXPECT_EQ(Undo().Stack().index(), index) << "Ctrl+Z in the editor took a design step back";
    EXPECT_DOUBLE_EQ(gain->Value(), 7.0);
    Press(Qt::Key_Escape);
    EXPECT_EQ(list->OpenEditor(), nullptr);
    EXPECT_DOUBLE_EQ(gain->Value(), 7.0);
}

TEST_F(UndoKeys, PageUpStepsOfOneRowAreTakenBackByOneCtrlZ) {
    // Page Up multiplies the gain: it starts from a typed 2 dB.
    ASSERT_NO_FATAL_FAILURE(Commit("2"));
    const double first = gain->Value();
    ASSERT_DOUBLE_EQ(first, 2.0);
    const int index = Undo().Stack().index();
    // Return left the gain's value the list's focus cell.
    ASSERT_EQ(list->OpenEditor(), nullptr);
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_PageUp);
        ASSERT_TRUE(Settled());
    }
    ASSERT_GT(gain->Value(), first);
    EXPECT_EQ(Undo().Stack().index(), index + 1);
    Press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(Settled());
    EXPECT_DOUBLE_EQ(gain->Value(), first);
}

// A page the user can type in keeps Ctrl+Z for its own text, which is no
// part of the design: the design's step stays.
TEST_F(UndoKeys, CtrlZInAnEditablePageUndoesItsTypingAndLeavesTheDesignsSteps) {
    ASSERT_NO_FATAL_FAILURE(Commit("7"));
    const int index = Undo().Stack().index();
    ASSERT_TRUE(child->WorkbookView()->Strip()->SelectTab(QStringLiteral("Tasks")));
    auto* page = qobject_cast<NQRichEditView*>(child->WorkbookView()->CurrentView());
    ASSERT_NE(page, nullptr);
    // The program's pages are read-only; one made editable stands for a page the user types in.
    page->setReadOnly(false);
    page->setFocus();
    page->moveCursor(QTextCursor::End);
    const QString before = page->toPlainText();
    QTest::keyClicks(page, "xyz");
    ASSERT_NE(page->toPlainText(), before);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->toPlainText(), before);
    EXPECT_EQ(Undo().Stack().index(), index) << "Ctrl+Z in the page took a design step back";
    EXPECT_DOUBLE_EQ(gain->Value(), 7.0);
    // Back in the parameter list, Ctrl+Z serves the design.
    list->setFocus();
    Press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Undo().Stack().index(), index - 1);
}
