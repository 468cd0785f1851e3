#include "core/ui/qt_message_box.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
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
