// The drawing dialogs run for real: offscreen, modal, driven by QTest input.

#include "sheet_host_helpers.h"

#include "views/drawing/colour_box.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/drawing_dialogs.h"
#include "views/drawing/font_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the modal dialog as soon as it is open.
void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    // The check runs every 10 ms from the event loop, so it must be scheduled before the call that
    // opens the dialog; that call's modal loop then fires the timer. It waits until the dialog is
    // shown before acting, and gives up silently after 200 further tries.
    QTimer::singleShot(10, [act, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            act(w);
        } else if (triesLeft > 0) {
            WhenModal(act, triesLeft - 1);
        }
    });
}

void Click(QWidget* dialog, const char* name) {
    // The button is looked up by object name among all descendants. When it is missing, the ASSERT
    // returns from Click only, and the caller carries on.
    auto* button = dialog->findChild<QAbstractButton*>(name);
    ASSERT_TRUE(button) << name;
    // On the indicator: a check box stretched by its layout only reacts
    // over its indicator and label, not at its centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void Press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    // Uses the first button box found; the standard button pressed decides whether EditProperties
    // returns true.
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

} // namespace

TEST(DrawLineDialogTest, NewStyleAndArrowsKeepThePenWidth) {
    SheetHost host;
    DrawLine line(POINT{0, 0}, POINT{100, 0});
    line.flags = 4 | kArrowStart | kArrowLarge;
    // The dialog shows penStyle 2 as "dot", and choosing "dash" stores 1.
    line.penStyle = 2;
    WhenModal([](QWidget* d) {
        // Opened on the dotted option with "Start" and "Large" ticked.
        EXPECT_TRUE(d->findChild<QRadioButton*>("dot")->isChecked());
        EXPECT_TRUE(d->findChild<QCheckBox*>("Start")->isChecked());
        Click(d, "dash");
        // Each click toggles its box: Start goes off, End and the reversed midpoint come on, and
        // Large and the 4 bit are left alone, which gives the expected flags.
        Click(d, "Start");
        Click(d, "End");
        Click(d, "Midpoint (rev)");
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(line.EditProperties(&host));
    EXPECT_EQ(line.penStyle, 1);
    EXPECT_EQ(line.flags, 4 | kArrowEnd | kArrowMiddleBack | kArrowLarge);

    WhenModal([](QWidget* d) {
        Click(d, "solid");
        Press(d, QDialogButtonBox::Cancel);
    });
    // Cancel returns false and keeps the style chosen in the first run, even though solid was
    // clicked.
    EXPECT_FALSE(line.EditProperties(&host));
    EXPECT_EQ(line.penStyle, 1);
}

TEST(TextDialogTest, ChoicesGiveTheAnchoringFlags) {
    NQFontManager fonts;
    struct Case {
        const char* typed; // null: keep the text
        std::vector<const char*> clicks;
        std::int32_t flags;
        std::int32_t fontId;
        const char* text;
    };
    const Case cases[] = {
        // Centred and bottom, "Align to Right", the largest size, two lines.
        {"A\nB",
         {"horizontal1", "vertical2", "alignRight", "size4"},
         0x4000 | 0x8000 | 0x2 | 0x20 | 0x40,
         4,
         "A\r\nB"},
        // Right and top on the same size: one line, no new measure asked for.
        {nullptr, {"horizontal2", "vertical0"}, 0x4000 | 0x200 | 0x4 | 0x8, 2, "Gain"},
        // Left and centred.
        {nullptr, {"horizontal0", "vertical1"}, 0x4000 | 0x200 | 0x1 | 0x10, 2, "Gain"},
    };
    for (const Case& c : cases) {
        SheetHost host;
        NQDrawText text;
        text.text = "Gain";
        text.flags = 0x4000 | 0x200 | 0x40 | 0x21; // a stray high bit stays
        text.SetFontId(2);
        WhenModal([&c](QWidget* d) {
            if (c.typed) {
                auto* edit = d->findChild<QPlainTextEdit*>("text");
                edit->clear();
                // The edit gets the first line, a real Return key, then the second line; the
                // stored text uses \r\n, as the first case expects. Only typed texts of exactly
                // two lines are handled.
                QTest::keyClicks(edit, QString(c.typed).split('\n')[0]);
                QTest::keyClick(edit, Qt::Key_Return);
                QTest::keyClicks(edit, QString(c.typed).split('\n')[1]);
            }
            // The check box was set from the flags; clear it unless clicked.
            auto* align = d->findChild<QCheckBox*>("alignRight");
            // Clearing the box first makes every case start unticked, so only the first case,
            // which clicks it again, ends up aligned right.
            if (align->isChecked()) Click(d, "alignRight");
            for (const char* name : c.clicks)
                Click(d, name);
            Press(d, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(text.EditProperties(&host));
        EXPECT_EQ(text.flags, c.flags) << std::hex << text.flags;
        EXPECT_EQ(text.fontId, c.fontId);
        EXPECT_EQ(text.text, c.text);
        // Only a change of font, here size4 giving font id 4, must repaint the whole sheet, and
        // exactly once.
        EXPECT_EQ(host.repaintAllCount, c.fontId != 2 ? 1 : 0);
    }
}

TEST(TextDialogTest, CancellingANewTextsDialogRemovesIt) {
    // Runs a cancelled placement first, then an accepted one, each on a fresh host.
    for (bool accept : {false, true}) {
        SheetHost host;
        NQDrawOptions options;
        auto* text = new NQDrawText(options);
        host.sheet.AddObject(text);
        host.selection.BeginPlacement(text);
        WhenModal([accept](QWidget* d) {
            QTest::keyClicks(d->findChild<QPlainTextEdit*>("text"), "Note");
            Press(d, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        // PlaceClick opens the dialog for the new text and returns false either way. Cancelling
        // leaves the sheet empty, while accepting keeps the text anchored at the click point; text
        // is read only in the accepted run.
        EXPECT_FALSE(host.selection.PlaceClick(POINT{300, -300}));
        EXPECT_EQ(host.sheet.objects.count, accept ? 1 : 0);
        if (accept) {
            EXPECT_EQ(text->text, "Note");
            EXPECT_EQ(text->anchor, (POINT{300, -300}));
        }
    }
}

TEST(ColourBoxTest, ClickThenCancelKeepsTheColour) {
    ColourBox box(nullptr, 0x123456);
    box.resize(40, 20);
    box.show();
    WhenModal([](QWidget* d) {
        auto* dialog = qobject_cast<QColorDialog*>(d);
        ASSERT_TRUE(dialog);
        // The low byte is red, so 0x123456 opens the dialog on red 0x56, green 0x34 and blue 0x12.
        EXPECT_EQ(dialog->currentColor(), QColor(0x56, 0x34, 0x12));
        dialog->setCurrentColor(Qt::red);
        dialog->reject();
    });
    // The click blocks until the dialog closes; rejecting it keeps the colour even though red was
    // picked.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.Colour(), 0x123456u);

    WhenModal([](QWidget* d) {
        auto* dialog = qobject_cast<QColorDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    // Pure blue, which puts 255 in the top byte, is stored as 0xFF0000.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.Colour(), 0xFF0000u); // 0x00BBGGRR
}
