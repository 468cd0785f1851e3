/*
 * Exercises TextLoggingView as the message window in the second row of a vertical splitter: how
 * AutoShow opens and sizes that row, how Hide and the properties dialog turn Auto Show on and off,
 * the per-line help records behind the context menu and F1, clearing, and text written through its
 * stream. The fixture starts each test with the row closed, and most tests log message ids and
 * then call AutoShow, the step that decides the row's height. Help topics are the message id plus
 * 0x30000, and a line with no help record falls back to 20001.
 */
#include "core/ui/text_logging_view.h"

#include "core/network/workbook_doc.h"
#include "core/ui/message_window_properties.h"
#include "platform/recorders.h"
#include "res/command_ids.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The lower part of a design window: an upper pane and the message window
// in the second row of a vertical splitter, the row closed.
class MessageWindowTest : public ::testing::Test {
protected:
    // Both widgets are added before SetSplitterRow so that row 1 exists when the log is bound to
    // it. The splitter is shown and events are processed so the sizes are real, and only then is
    // row 1 closed and the upper height recorded.
    void SetUp() override {
        splitter.setOrientation(Qt::Vertical);
        splitter.addWidget(upper);
        splitter.addWidget(log);
        log->SetSplitterRow(&splitter, 1);
        log->SetHelpViewer(&help);
        log->SetMessageBox(&box);
        splitter.resize(400, 600);
        splitter.show();
        splitter.setSizes({600, 0});
        QApplication::processEvents();
        upperBefore = Row(0);
    }
    // Current pixel height of splitter row i.
    int Row(int i) const { return splitter.sizes()[i]; }
    // Height shared by both rows; opening the log must take its room from the upper row and leave
    // this sum unchanged.
    int Available() const { return Row(0) + Row(1); }
    // Centre of the cursor rectangle at the start of block `line`; each logged message is one
    // block, so block numbers are line numbers.
    QPoint PointOfLine(int line) const {
        return log->cursorRect(QTextCursor(log->document()->findBlockByNumber(line))).center();
    }

    QSplitter splitter;
    // The splitter takes ownership of both widgets in SetUp; only the last test deletes log
    // itself.
    QWidget* upper = new QWidget;
    TextLoggingView* log = new TextLoggingView;
    RecordingHelpViewer help;
    RecordingMessageBox box;
    int upperBefore = 0;
};

} // namespace

// Two lines of text plus one gives the 3 * LineHeight() that the row is opened to.
TEST_F(MessageWindowTest, FirstMessageOpensTheRowToTheLinesItNeeds) {
    const int total = Available();
    log->LogMessage(211, nullptr);
    log->AutoShow();
    EXPECT_EQ(log->toPlainText(), "\tError 202: Zero Loop Gain\n");
    const QFontMetrics fm(log->font());
    EXPECT_GE(log->LineHeight(), fm.height());
    EXPECT_LE(log->LineHeight(), fm.lineSpacing() + 1);
    // Two lines of text (the message and the empty line after it), plus one.
    EXPECT_EQ(Row(1), 3 * log->LineHeight());
    // The total is unchanged, so the new height came out of the upper row.
    EXPECT_EQ(Row(0) + Row(1), total);
    EXPECT_TRUE(log->AutoOpened());

    // An open window is not resized by further messages.
    const int open = Row(1);
    for (int i = 0; i < 5; ++i)
        log->LogMessage(213, nullptr);
    log->AutoShow();
    EXPECT_EQ(Row(1), open);

    // A pass that writes nothing closes it and gives the upper row exactly its old height.
    log->ClearLog();
    // ClearLog followed by AutoShow is a pass that wrote nothing, which is what closes an
    // auto-opened row.
    log->AutoShow();
    EXPECT_EQ(Row(1), 0);
    EXPECT_EQ(Row(0), upperBefore);
    EXPECT_FALSE(log->AutoOpened());
}

// Eight messages need far more than a third of a 120-pixel splitter, so the row is held to the
// cap; with no frame margin that is 120 / 3 = 40 pixels.
TEST_F(MessageWindowTest, RowNeverTakesMoreThanAThirdOfTheSplitter) {
    splitter.resize(400, 120);
    // The resize is processed first so that setSizes and the cap both work from the new height.
    QApplication::processEvents();
    splitter.setSizes({120, 0});
    for (int i = 0; i < 8; ++i)
        log->LogMessage(218, nullptr);
    log->AutoShow();
    EXPECT_EQ(Row(1), splitter.contentsRect().height() / 3);
}

// With Auto Show off, AutoShow leaves the row closed, while OpenRow opens it by hand and returns
// the row index 1.
TEST_F(MessageWindowTest, HideClosesTheWindowAndTurnsAutoShowOn) {
    log->SetAutoShow(false);
    log->LogMessage(210, "R2 out of range");
    log->AutoShow();
    EXPECT_EQ(Row(1), 0); // Auto Show off: nothing opens
    EXPECT_EQ(log->OpenRow(), 1);
    EXPECT_GT(Row(1), 0);

    std::unique_ptr<QMenu> menu = log->CreateContextMenu(PointOfLine(0));
    // Hide is the third menu action, and its data must match the command id so that the test
    // triggers the right item.
    QAction* hide = menu->actions().at(2);
    ASSERT_EQ(hide->data().toInt(), static_cast<int>(ID_MESSAGE_HIDE));
    hide->trigger();
    EXPECT_EQ(Row(1), 0);
    EXPECT_EQ(Row(0), upperBefore);
    EXPECT_TRUE(log->AutoShowOn());

    // On a closed window Hide is greyed and changes nothing.
    EXPECT_FALSE(log->CreateContextMenu(PointOfLine(0))->actions().at(2)->isEnabled());
    // OnHide on a closed window must not turn Auto Show back on.
    log->SetAutoShow(false);
    log->OnHide();
    EXPECT_FALSE(log->AutoShowOn());
}

TEST_F(MessageWindowTest, EachLineOpensTheHelpTopicOfItsMessage) {
    log->LogMessage(211, nullptr);
    log->LogMessage(210, "C1");
    ASSERT_EQ(log->HelpCount(), 2);
    EXPECT_EQ(log->HelpRecord(0).line, 0);
    EXPECT_EQ(log->HelpRecord(1).line, 1);

    std::unique_ptr<QMenu> menu = log->CreateContextMenu(PointOfLine(1));
    QAction* messageHelp = menu->actions().at(0);
    EXPECT_EQ(messageHelp->text(), "Message Help");
    EXPECT_TRUE(messageHelp->isEnabled());
    messageHelp->trigger();
    ASSERT_EQ(help.Opened().size(), 1u);
    EXPECT_EQ(help.Opened()[0], 210 + 0x30000);

    // The empty line after the last message has no context: no Message Help,
    // and F1 there opens the window's default topic.
    menu = log->CreateContextMenu(PointOfLine(2));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_EQ(log->OnHelpHitTest(PointOfLine(2)), 20001);
    EXPECT_EQ(log->OnHelpHitTest(PointOfLine(0)), 211 + 0x30000);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // The text cursor sits after the last message, so F1 lands on the empty line and opens the
    // default topic.
    QApplication::sendEvent(log, &f1);
    ASSERT_EQ(help.Opened().size(), 2u);
    EXPECT_EQ(help.Opened()[1], 20001);
}

TEST_F(MessageWindowTest, F1TakesTheLineWhereTheSelectionEnds) {
    log->LogMessage(211, nullptr);
    log->LogMessage(210, "C1");
    // Dragged upwards from the end of the second message into the first.
    QTextCursor cursor(log->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.setPosition(log->document()->findBlockByNumber(0).position() + 3, QTextCursor::KeepAnchor);
    log->setTextCursor(cursor);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(log, &f1);
    EXPECT_EQ(help.Opened(), (std::vector<int>{210 + 0x30000}));
    EXPECT_FALSE(log->textCursor().hasSelection());
}

TEST_F(MessageWindowTest, HelpTableHoldsFiftyMessagesPerPass) {
    for (int i = 0; i < 51; ++i)
        log->LogMessage(213, nullptr);
    EXPECT_EQ(log->HelpCount(), 50);
    EXPECT_EQ(log->OnHelpHitTest(PointOfLine(49)), 213 + 0x30000);
    EXPECT_EQ(log->OnHelpHitTest(PointOfLine(50)), 20001);
    log->ClearLog();
    EXPECT_TRUE(log->IsEmpty());
    log->LogMessage(211, nullptr);
    EXPECT_EQ(log->HelpRecord(0).line, 0);
}

// Every pass clears the log: an empty log is left as it is (nothing on it
// changes, so nothing is drawn again); text still on its way is cleared too.
TEST_F(MessageWindowTest, ClearingLeavesAnEmptyLogAloneAndEmptiesOneWithText) {
    int changes = 0;
    // Counts document edits so the test can tell whether ClearLog touched an empty document.
    QObject::connect(log->document(), &QTextDocument::contentsChange, log, [&] { ++changes; });
    log->ClearLog();
    EXPECT_EQ(changes, 0);
    // No endl follows this text, and it must not show up after the clear.
    log->GetStream() << "not yet flushed";
    log->ClearLog();
    EXPECT_TRUE(log->document()->isEmpty());
    log->LogMessage(211, nullptr);
    changes = 0;
    log->ClearLog();
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(log->document()->isEmpty());
    EXPECT_EQ(log->HelpCount(), 0);
}

// A 200-character line arrives unsplit, an embedded newline makes two lines, and "\r" is dropped,
// so "c\rd" becomes "cd". The two-byte character at positions 79 and 80 comes through intact.
TEST_F(MessageWindowTest, StreamTextArrivesWholeAndInOrder) {
    std::ostream& out = log->GetStream();
    const std::string longLine(200, 'x');
    out << longLine << std::endl;
    out << "a\nb" << std::endl;
    out << "c\rd" << std::endl;
    // A two-byte character straddling the 80-character area.
    out << std::string(79, 'y') << "\xC3\xA9z" << std::endl;
    EXPECT_EQ(log->toPlainText().toStdString(),
              longLine + "\na\nb\ncd\n" + std::string(79, 'y') + "\xC3\xA9z\n");
}

// An exception from the help viewer turns into a message box: the text is 212's string followed by
// ": " and what(), and the help context is 212 + 0x30000.
TEST_F(MessageWindowTest, AFailingHelpViewerIsReportedNotThrown) {
    class ThrowingHelp : public IHelpViewer {
    public:
        void OpenHelpTopic(int) override { throw std::runtime_error("help file missing"); }
    } throwing;
    log->SetHelpViewer(&throwing);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(log, &f1);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Error 112: Internal Error: help file missing");
    EXPECT_EQ(box.Boxes()[0].helpContext, 212 + 0x30000);
}

// Lines must be an integer from 1 to 20 and seconds greater than 0 and at most 20. A refused entry
// shows one box and leaves the dialog open, while an accepted one shows none and ends with
// Accepted.
TEST(MessageWindowProperties, RefusesLinesAndTimesOutOfRange) {
    struct Case {
        const char* lines;
        const char* seconds;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {"0", "2", "Number of lines to display must be > 0 and <= 20"},
        {"21", "2", "Number of lines to display must be > 0 and <= 20"},
        {"21", "0", "Number of lines to display must be > 0 and <= 20"}, // lines are checked first
        {"10", "0", "Timeout must be > 0 and <= 20 seconds"},
        {"10", "20.5", "Timeout must be > 0 and <= 20 seconds"},
        {"x", "2", "Please enter an integer."},
        {"1", "20", nullptr},
        {"20", "0.5", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh box and dialog for each case, so counts and state never carry over between
        // cases.
        RecordingMessageBox box;
        MessageWindowProperties dialog(nullptr, &box);
        dialog.LoadValues();
        dialog.LinesEdit()->setText(c.lines);
        dialog.SecondsEdit()->setText(c.seconds);
        dialog.show();
        dialog.accept();
        if (c.message) {
            ASSERT_EQ(box.Boxes().size(), 1u) << c.lines << " " << c.seconds;
            EXPECT_EQ(box.Boxes()[0].text, c.message);
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_TRUE(box.Boxes().empty()) << c.lines << " " << c.seconds;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

// With m_autoShow at 0 the lines field is disabled, and clicking the Auto Show box enables both
// number fields; 2.0 seconds shows as "2".
TEST(MessageWindowProperties, NumberFieldsFollowTheAutoShowBox) {
    MessageWindowProperties dialog(nullptr, nullptr);
    dialog.m_autoShow = 0;
    dialog.m_seconds = 2.0;
    dialog.LoadValues();
    EXPECT_EQ(dialog.SecondsEdit()->text(), "2");
    EXPECT_FALSE(dialog.LinesEdit()->isEnabled());
    dialog.AutoShowBox()->click();
    EXPECT_TRUE(dialog.LinesEdit()->isEnabled());
    EXPECT_TRUE(dialog.SecondsEdit()->isEnabled());
}

TEST_F(MessageWindowTest, TurningAutoShowOnInTheDialogClosesAnOpenWindow) {
    log->SetAutoShow(false);
    log->LogMessage(211, nullptr);
    ASSERT_EQ(log->OpenRow(), 1);
    // OnProperties runs the dialog modally, so this timer fires inside the modal loop, fills the
    // dialog and accepts it.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<MessageWindowProperties*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->AutoShowBox()->setChecked(true);
        dialog->LinesEdit()->setText("5");
        dialog->SecondsEdit()->setText("3.5");
        dialog->accept();
    });
    log->OnProperties();
    EXPECT_TRUE(log->AutoShowOn());
    EXPECT_EQ(Row(1), 0);
    EXPECT_EQ(log->LinesToShow(), 5);
    // 3.5 seconds are kept as 3500 ms.
    EXPECT_EQ(log->ShowForMs(), 3500);
}

TEST_F(MessageWindowTest, InitialUpdateMakesItTheDocumentsMessageWindow) {
    auto document = std::make_unique<CNQWorkbookDoc>();
    // Registers the log both as the document's message window and with its recalc manager.
    log->OnInitialUpdate(document.get());
    EXPECT_EQ(document->GetMessageWindow(), log);
    EXPECT_EQ(document->GetRecalcManager()->m_pMessageWindow, log);
    // Deleting the widget removes it from the splitter, so the splitter does not delete it again;
    // nulling log keeps the fixture from using the freed pointer.
    delete log;
    log = nullptr;
    // The document's pointer is cleared when the window is destroyed.
    EXPECT_EQ(document->GetMessageWindow(), nullptr);
}
