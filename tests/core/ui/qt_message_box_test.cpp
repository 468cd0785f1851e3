#include "core/ui/qt_message_box.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

// A file name or a typed value in a message is shown as written: "<b>" is
// no bold, "&amp;" no ampersand. QMessageBox::text() gives back the raw
// text under either format, so the label's own laying out is compared with
// a plain label's.
TEST(QtMessageBox, NamesWithMarkupAreShownAsWritten) {
    QWidget parent;
    QtMessageBox boxes(&parent, nullptr);
    for (const std::string name : {"<b>x", "a&amp;b", "&lt;", "%s%n", "<b>bold<br>Saved OK.qel"}) {
        const std::string text = "Cannot open the file /tmp/" + name;
        bool shown = false;
        Qt::TextFormat format = Qt::AutoText;
        QSize hint;
        QString labelText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = true;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                format = label->textFormat();
                hint = label->sizeHint();
                labelText = label->text();
                QLabel plain(label->text());
                plain.setFont(label->font());
                plain.setTextFormat(Qt::PlainText);
                plain.setWordWrap(label->wordWrap());
                plain.setMargin(label->margin());
                plain.setIndent(label->indent());
                plain.setContentsMargins(label->contentsMargins());
                plain.setTextInteractionFlags(label->textInteractionFlags());
                plain.setAlignment(label->alignment());
                EXPECT_EQ(hint, plain.sizeHint()) << name;
            }
            box->reject();
        });
        boxes.Show(text, IMessageBox::Ok, 0);
        ASSERT_TRUE(shown) << name << ": no box was shown";
        EXPECT_EQ(format, Qt::PlainText) << name;
        EXPECT_EQ(labelText.toStdString(), text) << name;
        EXPECT_TRUE(hint.isValid()) << name;
    }
}

// A box shown before the window it belongs to (the installation's files are
// named while the program starts) opens in the middle of the screen, not
// over the hidden window's place at the screen's top left.
TEST(QtMessageBox, ABoxBeforeItsWindowShowsOpensInTheMiddleOfTheScreen) {
    QWidget hidden;
    hidden.setGeometry(0, 0, 200, 100);
    QtMessageBox boxes(&hidden, nullptr);
    QRect placed;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            placed = box->frameGeometry();
            box->reject();
        }
    });
    boxes.Show("Error 110: Can't find file /opt/qel/res/schdat.lib\nReinstall QEL Studio", IMessageBox::Ok,
               0);
    ASSERT_TRUE(placed.isValid()) << "no box was shown";
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Qt allows for a frame it cannot see yet: a few dozen pixels off at most.
    EXPECT_LE((placed.center() - middle).manhattanLength(), 60)
        << "the box's middle is at " << placed.center().x() << "," << placed.center().y()
        << ", the screen's at " << middle.x() << "," << middle.y();
}
