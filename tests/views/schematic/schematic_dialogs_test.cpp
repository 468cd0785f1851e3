// The property dialogs of components, terminals and drawings, driven as a
// user would: the fields they open with, the values OK stores, a scale out of
// range refused with the dialog kept open, and cancel changing nothing.

#include "../drawing/sheet_host_helpers.h"

#include "views/schematic/sub_schematic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the modal dialog as soon as it is open.
void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    // Polls every 10 ms, up to 200 more times, because the timer must be set before the call that
    // opens the dialog and then blocks in its modal loop.
    QTimer::singleShot(10, [act, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            act(w);
        } else if (triesLeft > 0) {
            // Each retry arms a fresh single-shot timer with one try fewer, carrying a copy of the
            // action.
            WhenModal(act, triesLeft - 1);
        }
    });
}

void Press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    // A failed ASSERT here leaves only Press, not the calling test.
    ASSERT_TRUE(box);
    box->button(which)->click();
}

QLineEdit* Edit(QWidget* dialog, const char* name) {
    auto* edit = dialog->findChild<QLineEdit*>(name);
    // EXPECT rather than ASSERT, so the helper can still return; a field not found yields null
    // with the failure recorded.
    EXPECT_TRUE(edit) << name;
    return edit;
}

} // namespace

TEST(SchematicDialogsTest, ComponentPropertiesRefuseAScaleOutOfRange) {
    SheetHost host;
    SchematicComponent c(kSchResistor);
    c.refDes.text = "R20";
    c.value.text = "1k";
    bool warned = false, keptOpen = false;
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Component Properties");
        QLineEdit* ref = Edit(d, "refDes");
        // The dialog opens with the reference designator focused and its text selected.
        EXPECT_EQ(d->focusWidget(), ref);
        EXPECT_EQ(ref->selectedText(), "R20");
        EXPECT_EQ(Edit(d, "scale")->text(), "1");
        Edit(d, "linkLabel")->setText("Pull-up");
        Edit(d, "value")->setText("4.7k");
        d->findChild<QCheckBox*>("refDesVisible")->setChecked(false);
        Edit(d, "scale")->setText("20");
        // Set before pressing OK, since the refusal opens its own modal box over the dialog.
        WhenModal([&](QWidget* box) {
            warned = qobject_cast<QMessageBox*>(box) != nullptr;
            static_cast<QDialog*>(box)->accept();
        });
        // The scale of 20 is out of range, so OK is refused and the warning box shows.
        Press(d, QDialogButtonBox::Ok);
        // Press returns only after the warning box is accepted, so this shows the dialog stayed
        // open after the refusal.
        keptOpen = d->isVisible();
        Edit(d, "scale")->setText("2.5");
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(c.EditProperties(&host));
    EXPECT_TRUE(warned);
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(c.linkLabel, "Pull-up");
    // A non-empty link label sets the flag, and GetLinkName answers the label.
    EXPECT_EQ(c.flags & SchematicComponent::kFlagHasLinkLabel, SchematicComponent::kFlagHasLinkLabel);
    EXPECT_EQ(c.GetLinkName(), "Pull-up");
    EXPECT_EQ(c.value.text, "4.7k");
    EXPECT_EQ(c.refDes.visible, 0);
    // Only the reference designator's checkbox was cleared; the value stays visible.
    EXPECT_EQ(c.value.visible, 1);
    EXPECT_EQ(c.scale, 2.5);

    // Cancel keeps everything; an emptied link label gives the name back
    // to the reference designator.
    WhenModal([](QWidget* d) {
        Edit(d, "linkLabel")->setText("");
        Press(d, QDialogButtonBox::Cancel);
    });
    // Cancel returns false and leaves the earlier label in place.
    EXPECT_FALSE(c.EditProperties(&host));
    EXPECT_EQ(c.linkLabel, "Pull-up");
    WhenModal([](QWidget* d) {
        Edit(d, "linkLabel")->setText("");
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(c.EditProperties(&host));
    EXPECT_EQ(c.flags & SchematicComponent::kFlagHasLinkLabel, 0);
    // With the flag cleared, the link name falls back to the reference designator "R20".
    EXPECT_EQ(c.GetLinkName(), "R20");
}

TEST(SchematicDialogsTest, TerminalIdAndDrawingName) {
    SheetHost host;
    NQSchTerminal t;
    // Cancelling the dialog of a new terminal discards it.
    WhenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Terminal ID");
        // A new terminal opens with id -1, selected for overtyping.
        EXPECT_EQ(Edit(d, "terminalId")->selectedText(), "-1");
        Press(d, QDialogButtonBox::Cancel);
    });
    // Cancelling discards the placed terminal and leaves its id at -1.
    EXPECT_EQ(t.OnPlaced(&host), kPlacedDiscard);
    EXPECT_EQ(t.terminalId, -1);
    WhenModal([](QWidget* d) {
        Edit(d, "terminalId")->setText("15");
        Press(d, QDialogButtonBox::Ok);
    });
    // OK keeps the terminal and stores the typed id.
    EXPECT_EQ(t.OnPlaced(&host), kPlacedKeep);
    EXPECT_EQ(t.terminalId, 15);

    NQSubSchematic s;
    s.name = "PC_Tx";
    WhenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Sub Schematic Name");
        QLineEdit* name = Edit(d, "name");
        // The name dialog opens with the drawing's current name, and OK stores the edited one.
        EXPECT_EQ(name->text(), "PC_Tx");
        name->setText("PC_TxRx");
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(s.EditProperties(&host));
    EXPECT_EQ(s.name, "PC_TxRx");
}
