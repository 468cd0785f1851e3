#include "core/ui/edit_list_view.h"

#include "core/exceptions.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/el_double.h"
#include "core/ui/in_place_editors.h"
#include "core/ui/info_tip.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/common/printed_pages.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <utility>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The design object that owns the parameters: accepts every change, or
// throws when told to (a calculation that fails inside a commit).
class Owner : public NQUpdateSource {
public:
    int OnUpdate(int) override {
        ++updates;
        if (throwOnUpdate) throw XRecalc(210, "R2 < 0");
        return 1;
    }
    int updates = 0;
    bool throwOnUpdate = false;
};

// A list with a group row and two frequency parameters under it.
class EditListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.SetHelpViewer(&help);
        list.SetMessageBox(&box);
        list.Model().SetDefaultRowStyle(EdListRow::kStyleTreeLines | EdListRow::kStyleBoldTopLevel |
                                        EdListRow::kStyleEditFrame);
        group = list.AddRow(0, "Design Settings");
        group->style |= EdListRow::kStyleGroup;
        const unsigned flags = ELD_EDITABLE | ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS | ELD_LINKABLE |
                               ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE;
        frequency.Init("Fpd", &owner, 1, flags, 10e3, "Hz");
        frequency.SetCaption("PD Frequency");
        frequency.SetLimits(1e3, 100e6);
        frequency.SetHelpId(4711);
        // As many digits as the value needs: 10 kHz reads "10kHz".
        frequency.SetPrecisionWord(ELD_PREC_AUTO_DIGITS | 1);
        bandwidth.SetPrecisionWord(ELD_PREC_AUTO_DIGITS | 1);
        frequency.RefreshViews();
        bandwidth.RefreshViews();
        bandwidth.Init("BW", &owner, 2, flags, 100e3, "Hz");
        bandwidth.SetLimits(1e3, 1e6);
        frequency.AttachRow(list.AddRow(0, nullptr));
        bandwidth.AttachRow(list.AddRow(0, nullptr));
        list.resize(320, 240);
        list.show();
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        list.setFocus();
    }
    void TearDown() override {
        frequency.DetachRow();
        bandwidth.DetachRow();
    }

    // Focus on the value cell of a shown row, then Enter: the editor opens
    // with its whole text selected.
    QLineEdit* OpenEditor(int shownRow) {
        list.MoveFocus(1, shownRow, true);
        QTest::keyClick(&list, Qt::Key_Return);
        QApplication::processEvents();
        auto* edit = qobject_cast<QLineEdit*>(list.OpenEditor());
        EXPECT_NE(edit, nullptr);
        return edit;
    }
    void Type(QWidget* w, const char* keys) {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(w, *k);
    }

    Owner owner;
    RecordingHelpViewer help;
    RecordingMessageBox box;
    ELDouble frequency;
    ELDouble bandwidth;
    CEdListView list;
    EdListRow* group = nullptr;
};

// A style whose frame shows the focus, or one that draws it the same either way.
class FrameStyle : public QProxyStyle {
public:
    explicit FrameStyle(bool showsFocus) : QProxyStyle(QStringLiteral("Fusion")), m_showsFocus(showsFocus) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_ShapedFrame) return QProxyStyle::drawControl(element, option, painter, widget);
        painter->setPen(m_showsFocus && (option->state & State_HasFocus) ? Qt::blue : Qt::gray);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    }

private:
    bool m_showsFocus;
};

// Counts the paint events a widget itself receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

TEST_F(EditListTest, TypingADigitOverTheSelectedValueKeepsTheUnit) {
    ASSERT_EQ(frequency.NQStringSource::GetText(), "10kHz");
    QLineEdit* edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), "10kHz");
    QTest::keyClick(edit, '5');
    EXPECT_EQ(edit->text(), "5kHz");
    EXPECT_EQ(edit->cursorPosition(), 1);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(frequency.Value(), 5e3);
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_TRUE(list.hasFocus());
    EXPECT_EQ(frequency.GetLinkState(), LinkState::Unlinked);
}

TEST_F(EditListTest, AMultiplierTypedBeforeTheUnitReplacesItsPrefix) {
    QLineEdit* edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    Type(edit, "12M");
    EXPECT_EQ(edit->text(), "12MHz");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(frequency.Value(), 12e6);

    // A sign first, then digits: the unit follows the sign.
    edit = OpenEditor(2);
    ASSERT_NE(edit, nullptr);
    Type(edit, "-5");
    EXPECT_EQ(edit->text(), "-5kHz");
    // Elsewhere than before the unit, M is an ordinary letter.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, 'M');
    EXPECT_EQ(edit->text(), "M-5kHz");
    QTest::keyClick(edit, Qt::Key_Escape);
}

TEST_F(EditListTest, EscapeLeavesTheCellUnchanged) {
    QLineEdit* edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    Type(edit, "7");
    QTest::keyClick(edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_DOUBLE_EQ(frequency.Value(), 10e3);
    EXPECT_EQ(frequency.NQStringSource::GetText(), "10kHz");
    EXPECT_EQ(list.Model().ShownRows()[1]->GetTextCell()->GetText(), "10kHz");
    EXPECT_EQ(owner.updates, 0);
}

TEST_F(EditListTest, InvalidEntryKeepsTheEditorOpenWithItsTipAndTheOldValue) {
    struct Case {
        const char* typed;
        const char* tipStart;
    };
    const Case cases[] = {
        {"5G", "\"PD Frequency\" must be <= 100MHz"}, // 5 GHz: above the limit
        {"5 x", "Syntax Error\n\nUnexpected symbols: x"},
    };
    for (const Case& c : cases) {
        QPointer<QLineEdit> edit = OpenEditor(1);
        ASSERT_NE(edit, nullptr);
        Type(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(list.OpenEditor(), edit.data()) << c.typed;
        // The tip shows after its delay.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list.ErrorTip() && list.ErrorTip()->isVisible(); }, 5000));
        EXPECT_TRUE(edit->hasFocus());
        ASSERT_NE(list.ErrorTip(), nullptr);
        EXPECT_TRUE(list.ErrorTip()->isVisible());
        EXPECT_TRUE(list.ErrorTip()->Text().startsWith(c.tipStart)) << list.ErrorTip()->Text().toStdString();
        EXPECT_DOUBLE_EQ(frequency.Value(), 10e3);
        // Keys that would move on are dropped while the entry stands refused.
        QTest::keyClick(edit, Qt::Key_Down);
        ASSERT_EQ(list.OpenEditor(), edit.data());
        EXPECT_EQ(list.CurrentRow(), 1);
        QTest::keyClick(edit, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(list.OpenEditor(), nullptr);
        EXPECT_DOUBLE_EQ(frequency.Value(), 10e3);
    }
}

// A click within the row of a refused entry keeps the user on it: the row
// keeps the focus and its mark, its editor the keys, and the refusal shows
// again. A click on another row leaves the entry: the row keeps its value,
// the message window records what was not taken, the clicked row becomes
// current and the keys typed next land there.
TEST_F(EditListTest, AClickOnARefusedRowStaysWithItAndOneElsewhereLeavesIt) {
    RecordingMessageLog log;
    list.SetMessageLog(&log);
    EdListRow* refusedRow = list.Model().ShownRows()[1];
    ELStringSubItem* refusedCell = refusedRow->GetTextCell();
    const RECT r = refusedCell->GetRect();
    const QPoint refusedTop =
        list.viewport()->mapToGlobal(list.ListToViewport(QPoint((r.left + r.right) / 2, r.top)));
    // Keys go where the keyboard focus is, as a user's keys do.
    const auto press = [](int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    };
    QPointer<QLineEdit> edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    const QRect mark = list.FocusRect();
    Type(edit, "5G"); // above the limit of 100 MHz
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(list.OpenEditor(), edit.data());

    // The refused row's own caption.
    list.HideErrorTip();
    QApplication::processEvents();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.ListToViewport(refusedRow->captionRect).center());
    EXPECT_EQ(list.CurrentRow(), 1);
    EXPECT_EQ(list.FocusRect(), mark);
    EXPECT_EQ(list.OpenEditor(), edit.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.ErrorTip() && list.ErrorTip()->isVisible(); }, 5000));
    EXPECT_EQ(list.ErrorTip()->Anchor(), refusedTop);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), edit.data());
    EXPECT_TRUE(log.Lines().empty());

    // Another row.
    const QRect otherCell = list.ListToViewport(list.Model().ShownRows()[2]->GetTextCell()->GetRect());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, otherCell.center());
    QApplication::processEvents();
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_EQ(list.CurrentRow(), 2);
    EXPECT_FALSE(list.ErrorTip() && list.ErrorTip()->isVisible());
    EXPECT_DOUBLE_EQ(frequency.Value(), 10e3);
    EXPECT_EQ(refusedCell->GetText(), "10kHz");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("PD Frequency"), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("5G"), std::string::npos) << log.Lines()[0];
    press('2');
    QTest::keyClicks(QApplication::focusWidget(), "00k");
    press(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 200e3);
    EXPECT_DOUBLE_EQ(frequency.Value(), 10e3);
}

TEST_F(EditListTest, UpAndDownCommitAndMoveTheFocusRow) {
    QLineEdit* edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    Type(edit, "20");
    QTest::keyClick(edit, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(frequency.Value(), 20e3);
    EXPECT_EQ(list.CurrentRow(), 2);
    EXPECT_TRUE(list.hasFocus());
}

TEST_F(EditListTest, ANumericFocusCellOpensItsEditorWithTheTypedDigit) {
    // A numeric parameter's value takes typed numbers; the digits after the
    // first follow it at once.
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, '3');
    auto* edit = qobject_cast<QLineEdit*>(list.OpenEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "3kHz");
    QTest::keyClick(edit, '5');
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 35e3);

    // A cell that takes no numbers: the digit does nothing.
    list.Model().ShownRows()[1]->GetTextCell()->cellFlags &= ~EdListSubItem::kCellNumeric;
    list.MoveFocus(1, 1, true);
    QTest::keyClick(&list, '3');
    EXPECT_EQ(list.OpenEditor(), nullptr);
}

TEST_F(EditListTest, ArrowKeysStopAtTheEdgesAndKeysStepTheValue) {
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.CurrentRow(), 2);
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.CurrentColumn(), 2);
    QTest::keyClick(&list, Qt::Key_Left);
    QTest::keyClick(&list, Qt::Key_Left);
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.CurrentColumn(), 0);
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.CurrentRow(), 0);

    // Page Up steps the focus cell's parameter (factor 1.1 by default).
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 100e3 * static_cast<double>(1.1f));
}

TEST_F(EditListTest, ClicksMoveTheFocusThenOpenTheEditorAndToolTipIdsFollowRowAndColumn) {
    const QRect cell = list.ListToViewport(list.Model().ShownRows()[2]->GetTextCell()->GetRect());
    list.OnLButtonDown(cell.center());
    EXPECT_EQ(list.CurrentRow(), 2);
    EXPECT_EQ(list.CurrentColumn(), 1);
    EXPECT_EQ(list.OpenEditor(), nullptr);
    list.OnLButtonDown(cell.center());
    ASSERT_NE(list.OpenEditor(), nullptr);
    QTest::keyClick(list.OpenEditor(), Qt::Key_Escape);

    EXPECT_EQ(list.OnToolHitTest(cell.center(), nullptr), 2050);
    // The link icon's tip tells the link state (a parameter with a definition
    // offers it; this standalone one is told to).
    list.Model().ShownRows()[2]->GetIconCell()->EnableTip();
    const QRect icon = list.ListToViewport(list.Model().ShownRows()[2]->GetIconCell()->GetRect());
    const QString iconTip = list.OnToolTipText(list.OnToolHitTest(icon.center(), nullptr));
    EXPECT_TRUE(iconTip.startsWith("Linked Icon")) << iconTip.toStdString();
}

TEST_F(EditListTest, ACutOffCaptionIsItsOwnTipAtMost300PixelsWide) {
    const std::string caption = "Reference oscillator frequency used by the phase detector of the "
                                "synthesizer after the reference divider";
    list.AddRow(0, caption.c_str());
    list.AddRow(0, "Short");
    list.viewport()->repaint();
    const auto& shown = list.Model().ShownRows();
    ASSERT_EQ(shown.size(), 5u);
    const QString tip = list.OnToolTipText(3 * 1024 + 1);
    const QStringList lines = tip.split('\n');
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_LE(QFontMetrics(QToolTip::font()).horizontalAdvance(line), 300) << line.toStdString();
    EXPECT_EQ(lines.join(' ').toStdString(), caption);
    // A caption that fits has no tip.
    EXPECT_TRUE(list.OnToolTipText(4 * 1024 + 1).isEmpty());
}

TEST_F(EditListTest, HelpOpensTheTopicOfTheFocusRowOrTheContents) {
    list.MoveFocus(1, 1, true);
    QTest::keyClick(&list, Qt::Key_F1);
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, Qt::Key_F1);
    EXPECT_EQ(help.Opened(), (std::vector<int>{4711, 0}));
    const QRect row = list.ListToViewport(list.Model().ShownRows()[1]->rowRect);
    EXPECT_EQ(list.OnHelpHitTest(row.center()), 4711);
}

TEST_F(EditListTest, TheParametersMenuRunsOnTheParameter) {
    std::unique_ptr<QMenu> menu = list.CreateContextMenu(&frequency);
    QAction* eng = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Eng Multipliers") eng = a;
    ASSERT_NE(eng, nullptr);
    EXPECT_TRUE(eng->isChecked());
    eng->trigger();
    EXPECT_FALSE(frequency.HasFlag(ELD_ENG_MULTIPLIERS));
    EXPECT_EQ(menu->actions().at(0)->text(), "What's this");
}

TEST_F(EditListTest, AFailureInsideACommitIsReportedAndTheProgramGoesOn) {
    RecordingMessageLog log;
    list.SetMessageLog(&log);
    owner.throwOnUpdate = true;
    QLineEdit* edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    Type(edit, "20");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "\tError 201: Loop Filter Error - R2 < 0");
    owner.throwOnUpdate = false;
    if (list.OpenEditor()) QTest::keyClick(list.OpenEditor(), Qt::Key_Escape);
}

TEST_F(EditListTest, ChoicesOpenADropDownThatCommitsTheChosenValue) {
    const double choices[] = {1e3, 2e3, 5e3, 10e3, 20e3, 50e3, 100e3, 200e3, 500e3, 1e6, 2e6};
    bandwidth.SetChoices(10, choices);
    bandwidth.ModifyFlags(0, ELD_CHOICES);
    bandwidth.SetValue(100e3, true);
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, Qt::Key_Return);
    auto* combo = qobject_cast<CComboInListView*>(list.OpenEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->currentIndex(), 6);
    const QRect cell = list.ListToViewport(list.Model().ShownRows()[2]->GetTextCell()->GetRect());
    EXPECT_EQ(combo->width(), cell.width()); // ten choices need no scroll bar
    combo->hidePopup();
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 5e3);
    EXPECT_EQ(list.OpenEditor(), nullptr);

    // Eleven choices: one scroll bar wider than the cell.
    bandwidth.SetChoices(11, choices);
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, Qt::Key_Return);
    combo = qobject_cast<CComboInListView*>(list.OpenEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->width(), cell.width() + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 5e3);
}

// Entries typed on a choice row one after another: typing makes the drop-down
// editable, and the next entry's drop-down starts with the last edit part
// gone at once. That edit part passes the keyboard on to the box: left for
// the loop to delete, it took the keyboard from the box at the next entry's
// first keys, which closed the box and lost them.
TEST_F(EditListTest, EntriesTypedOnAChoiceRowOneAfterAnotherLeaveNoEditPartBehind) {
    const double choices[] = {1e3, 2e3, 5e3, 10e3, 20e3, 50e3, 100e3};
    bandwidth.SetChoices(7, choices);
    bandwidth.ModifyFlags(0, ELD_CHOICES);
    bandwidth.SetValue(100e3, true);
    list.MoveFocus(1, 2, true);
    for (const auto& [typed, value] : {std::pair{"5k", 5e3}, {"20k", 20e3}, {"2k", 2e3}}) {
        SCOPED_TRACE(typed);
        QTest::keyClick(&list, typed[0]);
        auto* combo = qobject_cast<CComboInListView*>(list.OpenEditor());
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->findChildren<QLineEdit*>().size(), 1);
        Type(combo->lineEdit(), typed + 1);
        EXPECT_EQ(combo->currentText().toStdString(), typed);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(list.OpenEditor(), nullptr);
        EXPECT_DOUBLE_EQ(bandwidth.Value(), value);
    }
}

// A drop-down list shown takes the keyboard from the window under X until
// the server gives it back. An entry typed on a choice row therefore never
// opens the list; and when the entry starts on a list already open, the keys
// that still reach the list as it closes are the entry's.
TEST_F(EditListTest, KeysOfAnEntryTypedOnAChoiceRowAllReachTheEntry) {
    const double choices[] = {1e3, 2e3, 5e3, 10e3, 20e3, 50e3, 100e3};
    bandwidth.SetChoices(7, choices);
    bandwidth.ModifyFlags(0, ELD_CHOICES);
    bandwidth.SetValue(100e3, true);
    struct PopupWatch : QObject {
        int shown = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::Show && w && w->windowType() == Qt::Popup) ++shown;
            return false;
        }
    } popups;
    qApp->installEventFilter(&popups);

    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, '5');
    auto* combo = qobject_cast<CComboInListView*>(list.OpenEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(popups.shown, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Type(combo->lineEdit(), "k");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 5e3);

    // Return opens the list; the first character closes it for typing, and
    // the next keys arrive at the closed list, as X delivers them there.
    list.MoveFocus(1, 2, true);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(list.OpenEditor(), combo);
    EXPECT_EQ(popups.shown, 1);
    QTest::keyClick(combo->view(), '2');
    ASSERT_FALSE(combo->view()->isVisible());
    Type(combo->view(), "0k");
    EXPECT_EQ(combo->currentText().toStdString(), "20k");
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_DOUBLE_EQ(bandwidth.Value(), 20e3);
    qApp->removeEventFilter(&popups);
}

// Each kind of in-place editor is made once and kept between edits: closed,
// it is out of the list's view and disabled, holds no cell and no focus,
// takes no key, and is no open editor; the next edit shows the same one over
// its own cell, with that cell's text and no undo history of the last.
TEST_F(EditListTest, TheEditorIsKeptOutOfViewBetweenEditsAndTakesNothingThen) {
    QLineEdit* edit = OpenEditor(1);
    ASSERT_NE(edit, nullptr);
    auto* cellEditor = dynamic_cast<ListCellEditor*>(edit);
    ASSERT_NE(cellEditor, nullptr);
    Type(edit, "20");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(frequency.Value(), 20e3);
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_FALSE(list.viewport()->rect().intersects(edit->geometry()));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(cellEditor->Cell(), nullptr);
    EXPECT_TRUE(list.hasFocus());
    // A key now is the list's: Down moves the focus row, the value stays.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.CurrentRow(), 2);
    EXPECT_EQ(list.OpenEditor(), nullptr);
    EXPECT_DOUBLE_EQ(frequency.Value(), 20e3);

    QLineEdit* again = OpenEditor(2);
    EXPECT_EQ(again, edit);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible() && again->isEnabled() && again->hasFocus());
    EXPECT_EQ(cellEditor->Cell(), bandwidth.GetRow()->GetTextCell());
    EXPECT_EQ(again->text().toStdString(), bandwidth.NQStringSource::GetText());
    EXPECT_FALSE(again->isUndoAvailable());
    EXPECT_EQ(again->geometry().topLeft(),
              list.ListToViewport(bandwidth.GetRow()->GetTextCell()->GetRect()).topLeft());
    QTest::keyClick(again, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(list.viewport()->rect().intersects(again->geometry()));
    EXPECT_FALSE(again->isEnabled());
}

// Closing an editor asks nothing of the widgets around it: the keyboard goes
// straight back to the list (no other widget takes it on the way, and none
// has to give it back), no layout pass is asked for, and the list lays its
// columns out no more than it did. An edit box and a drop-down alike.
TEST_F(EditListTest, ClosingAnEditorReturnsTheKeyboardToTheListAndLaysNothingOut) {
    struct Seen : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) ++layoutRequests;
            if (event->type() == QEvent::FocusIn && watched->isWidgetType()) focusedIn.push_back(watched);
            return false;
        }
        int layoutRequests = 0;
        std::vector<QObject*> focusedIn;
    };
    // The bandwidth offers entries: a number typed on it opens its drop-down
    // with that entry typed.
    const double choices[] = {1e3, 2e3, 5e3, 10e3, 20e3, 50e3, 100e3, 200e3, 500e3, 1e6};
    bandwidth.SetChoices(10, choices);
    bandwidth.SetValue(100e3, true);
    for (const bool dropDown : {false, true}) {
        SCOPED_TRACE(dropDown ? "drop-down" : "edit box");
        list.MoveFocus(1, dropDown ? 2 : 1, true);
        QTest::keyClick(&list, Qt::Key_5);
        QApplication::processEvents();
        QWidget* editor = list.OpenEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(qobject_cast<QComboBox*>(editor) != nullptr, dropDown);
        ASSERT_TRUE(editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus());
        const std::vector<int> edges(list.Model().GetColumnEdges(),
                                     list.Model().GetColumnEdges() + EdListModel::kColumns);

        Seen seen;
        qApp->installEventFilter(&seen);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        qApp->removeEventFilter(&seen);
        EXPECT_EQ(list.OpenEditor(), nullptr);
        EXPECT_DOUBLE_EQ((dropDown ? bandwidth : frequency).Value(), 5e3);
        EXPECT_TRUE(list.hasFocus());
        EXPECT_EQ(seen.focusedIn, std::vector<QObject*>{&list});
        EXPECT_EQ(seen.layoutRequests, 0);
        EXPECT_EQ(std::vector<int>(list.Model().GetColumnEdges(),
                                   list.Model().GetColumnEdges() + EdListModel::kColumns),
                  edges);
    }
}

// The focus going to the list's editor and coming back draws the focus
// cell again, and the list's frame only in a style that shows the focus on it.
TEST_F(EditListTest, TheFrameIsDrawnForTheFocusOnlyInAStyleThatShowsIt) {
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "frame shows the focus" : "frame the same either way");
        FrameStyle style(shows);
        list.setStyle(&style);
        PaintCounter frame;
        list.installEventFilter(&frame);
        // Whatever the new style draws is drawn first.
        list.ClearPainted();
        list.viewport()->update();
        ASSERT_TRUE(QTest::qWaitFor([this] { return list.Painted().paints > 0; }, 5000));
        frame.paints = 0;
        list.ClearPainted();
        QLineEdit* edit = OpenEditor(1);
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Escape);
        ASSERT_TRUE(list.hasFocus());
        ASSERT_TRUE(QTest::qWaitFor([this] { return list.Painted().paints > 0; }, 5000));
        if (shows) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return frame.paints > 0; }, 5000));
        } else {
            EXPECT_EQ(frame.paints, 0);
        }
        list.removeEventFilter(&frame);
        list.setStyle(nullptr);
    }
}

// The list draws a row again only when what it draws changed: a value set
// to the text it shows draws nothing, a new value draws its row alone, and
// the focus moving draws the row it leaves and the one it comes to.
TEST_F(EditListTest, OnlyRowsWhoseDrawingChangedAreDrawnAgain) {
    ASSERT_TRUE(list.hasFocus());
    list.ClearPainted();
    list.MoveFocus(1, 1, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return list.Painted().paints > 0; }, 5000));
    list.ClearPainted();
    frequency.RefreshViews();
    bandwidth.RefreshViews();
    QApplication::processEvents();
    EXPECT_EQ(list.Painted().rows, std::vector<const EdListRow*>{});

    frequency.SetValue(20e3, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !list.Painted().rows.empty(); }, 5000));
    EXPECT_EQ(list.Painted().rows, std::vector<const EdListRow*>{frequency.GetRow()});

    list.ClearPainted();
    list.MoveFocus(1, 2, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return list.Painted().rows.size() >= 2; }, 5000));
    std::vector<const EdListRow*> drawn = list.Painted().rows;
    std::sort(drawn.begin(), drawn.end());
    std::vector<const EdListRow*> focusRows{frequency.GetRow(), bandwidth.GetRow()};
    std::sort(focusRows.begin(), focusRows.end());
    EXPECT_EQ(drawn, focusRows);
}

TEST_F(EditListTest, CollapsingARowThatHoldsTheFocusMovesItToTheRow) {
    // A parent row with the two parameters as children.
    EdListRow* parent = list.AddRow(0, "Loop Filter");
    ELDouble r1, c1;
    r1.Init("R1", &owner, 3, ELD_EDITABLE, 1e3, "Ohm");
    c1.Init("C1", &owner, 4, ELD_EDITABLE, 1e-9, "F");
    r1.AttachRow(list.AddRow(parent->id, nullptr));
    c1.AttachRow(list.AddRow(parent->id, nullptr));
    ASSERT_EQ(list.Model().GetShownCount(), 4); // children of a collapsed row are not shown
    const QPoint box = list.ListToViewport(QPoint((parent->boxRect.left + parent->boxRect.right) / 2,
                                                  (parent->boxRect.top + parent->boxRect.bottom) / 2));
    list.OnLButtonDown(box);
    EXPECT_TRUE(parent->IsExpanded());
    ASSERT_EQ(list.Model().GetShownCount(), 6);

    list.MoveFocus(1, 5, true);
    list.OnLButtonDown(box);
    EXPECT_FALSE(parent->IsExpanded());
    EXPECT_EQ(list.CurrentRow(), 3);
    EXPECT_EQ(list.Model().ShownRows()[3], parent);

    // Collapsing a row that does not hold the focus keeps it on its row.
    list.OnLButtonDown(box);
    list.MoveFocus(1, 1, true);
    list.OnLButtonDown(box);
    EXPECT_EQ(list.CurrentRow(), 1);
    r1.DetachRow();
    c1.DetachRow();
}

TEST_F(EditListTest, RightClickMovesTheFocusWithoutTriggeringTheIcon) {
    bandwidth.SetIconFlags(ELD_ICON_LINK);
    bandwidth.DetachRow();
    bandwidth.AttachRow(list.Model().ShownRows()[2]);
    ELIconSubItem* icon = list.Model().ShownRows()[2]->GetIconCell();
    ASSERT_NE(icon, nullptr);
    const QRect iconRect = list.ListToViewport(icon->GetRect());
    QTimer::singleShot(50, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    list.OnRButtonDown(iconRect.center(), list.viewport()->mapToGlobal(iconRect.center()));
    EXPECT_EQ(list.CurrentRow(), 2);
    EXPECT_EQ(list.CurrentColumn(), 2);
    EXPECT_EQ(owner.updates, 0);
}

namespace {

// A text with a list of suggestions that also takes free text.
class SuggestingSource : public NQStringSource {
public:
    int GetEditStyle() override { return kEditDropDownEditable; }
    int GetChoices(std::vector<std::string>& out) override {
        out = {"PRBS9", "Alternating"};
        return 0;
    }
    int OnUpdate(int) override {
        if (ELStringView* view = FindCommittingView()) SetText(view->GetText().c_str());
        return 1;
    }
};

} // namespace

TEST_F(EditListTest, AnEditableDropDownTakesAtMost32Characters) {
    SuggestingSource source;
    source.SetText("PRBS9");
    EdListRow* row = list.AddRow(0, "Pattern");
    auto* cell = new ELStringSubItem;
    row->AddCell(cell);
    cell->SetEditable(true);
    source.AttachView(cell);
    list.MoveFocus(1, list.Model().GetShownCount() - 1, true);
    QTest::keyClick(&list, Qt::Key_Return);
    auto* combo = qobject_cast<CComboInListView*>(list.OpenEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->lineEdit()->selectedText(), "PRBS9");
    Type(combo->lineEdit(), "abcdefghijklmnopqrstuvwxyz0123456"); // 33 characters
    EXPECT_EQ(combo->lineEdit()->text().size(), 32);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(source.GetText(), "abcdefghijklmnopqrstuvwxyz012345");
    source.DetachView(cell);
}

// A repaint draws the rows whose drawing reaches the part it paints: the
// tree line of a parent scrolled out of sight still runs down to the
// children shown, as it does while the parent is in view.
TEST_F(EditListTest, TheTreeLineOfAParentOutOfSightRunsDownToItsChildren) {
    EdListRow* parent = list.AddRow(0, "Noise Sources");
    for (int i = 0; i < 20; ++i)
        list.AddRow(parent->id, "Source");
    parent->SetExpanded(true);
    list.Model().UpdateLayout();
    const int rowHeight = list.Model().GetRowHeight();
    ASSERT_GT(list.Model().GetLayoutHeight(), list.viewport()->height() + 4 * rowHeight);
    // The line between two children, where no connector crosses it.
    const std::vector<EdListRow*>& shownRows = list.Model().ShownRows();
    const auto at = std::find(shownRows.begin(), shownRows.end(), parent);
    ASSERT_GT(std::distance(at, shownRows.end()), 20);
    const EdListRow* fourth = *(at + 4);
    auto lineColour = [&](int scrolled) {
        list.verticalScrollBar()->setValue(scrolled);
        const QImage shown = list.viewport()->grab().toImage();
        return shown.pixelColor(list.ListToViewport(QPoint(parent->treeLineX, fourth->rowRect.top + 1)));
    };
    const QColor inView = lineColour(0);
    ASSERT_NE(inView, list.palette().color(QPalette::Base));
    const int pastParent = parent->rowRect.bottom + 2 * rowHeight;
    EXPECT_EQ(lineColour(pastParent), inView);
    ASSERT_LT(parent->rowRect.bottom, list.verticalScrollBar()->value());
}

TEST_F(EditListTest, ExpandingARowAtTheBottomScrollsItsChildrenIntoView) {
    for (int i = 0; i < 6; ++i)
        list.AddRow(0, "Filler");
    EdListRow* parent = list.AddRow(0, "Noise Sources");
    for (int i = 0; i < 3; ++i)
        list.AddRow(parent->id, "Source");
    const int visibleHeight = list.viewport()->height();
    ASSERT_LT(parent->rowRect.bottom, visibleHeight); // the collapsed row fits
    ASSERT_GT(parent->rowRect.bottom + 3 * list.Model().GetRowHeight(), visibleHeight);
    const QPoint box = list.ListToViewport(QPoint((parent->boxRect.left + parent->boxRect.right) / 2,
                                                  (parent->boxRect.top + parent->boxRect.bottom) / 2));
    list.OnLButtonDown(box);
    ASSERT_TRUE(parent->IsExpanded());
    const int scrolled = list.verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    const EdListRow* last = list.Model().ShownRows().back();
    EXPECT_LE(last->rowRect.bottom - scrolled, visibleHeight);
    EXPECT_GE(parent->rowRect.top - scrolled, 0);

    // A double click on a value cell opens its editor at once.
    list.verticalScrollBar()->setValue(0);
    const QRect cell = list.ListToViewport(list.Model().ShownRows()[1]->GetTextCell()->GetRect());
    list.OnLButtonDblClk(cell.center());
    ASSERT_NE(list.OpenEditor(), nullptr);
    QTest::keyClick(list.OpenEditor(), Qt::Key_Escape);
}

TEST_F(EditListTest, ARowsWhatsThisOpensItsHelpTopic) {
    ScopedHelpViewer installedHelp(&help);
    EdListRow* row = list.Model().ShownRows()[1];
    NQContextMenuHandler* handler = row->GetContextMenuHandler();
    ASSERT_NE(handler, nullptr); // the row has help id 4711
    std::unique_ptr<QMenu> menu = list.CreateContextMenu(handler);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "What's this");
    menu->actions()[0]->trigger();
    EXPECT_EQ(help.Opened(), std::vector<int>{4711});
    EXPECT_EQ(list.Model().ShownRows()[2]->GetContextMenuHandler(), nullptr); // no help id, no menu
}

// A list of plain rows, each one row height tall with one pixel between.
class PrintedListTest : public ::testing::Test {
protected:
    void Fill(int rows) {
        for (int i = 0; i < rows; ++i)
            list.AddRow(0, ("Row " + std::to_string(i)).c_str());
    }
    CEdListView list;
};

TEST_F(PrintedListTest, PrintDirectPutsTheRowsOnPagesAtTheScreensSizeInThePrintersResolution) {
    Fill(150);
    PdfPrinterSetup pdf(QPageSize::Letter);
    EXPECT_EQ(list.OnCommand(ID_FILE_PRINT_DIRECT), 1);
    // Half an inch off the paper's edges, at the printer's own resolution.
    const int dpi = pdf.Printer().resolution();
    const double bodyHeight = 11.0 * dpi - dpi;
    // A list pixel prints as large as it shows: rows of h pixels one apart.
    const double pitch = (list.Model().GetRowHeight() + 1.0) * dpi / list.logicalDpiY();
    const int firstPage = static_cast<int>(bodyHeight / pitch);
    const int laterPage =
        static_cast<int>((bodyHeight + static_cast<double>(dpi) / list.logicalDpiY()) / pitch);
    const int pages = 1 + (150 - firstPage + laterPage - 1) / laterPage;
    EXPECT_EQ(pdf.PageCount(), pages);
    ASSERT_EQ(list.PageFirstRows().size(), static_cast<std::size_t>(pages));
    EXPECT_EQ(list.PageFirstRows()[0], 0);
    EXPECT_EQ(list.PageFirstRows()[1], firstPage);
    EXPECT_EQ(list.PageFirstRows()[2], firstPage + laterPage);
}

TEST_F(PrintedListTest, TheFirstRowOfEachPageStandsAtTheTopMarginAndNothingCrossesTheMargins) {
    Fill(120);
    const int dpi = 100;
    const std::vector<QImage> pages = PaintedPages(list, 8.5, 11, dpi).pages;
    ASSERT_GE(pages.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QRect ink = InkBounds(pages[i]);
        ASSERT_FALSE(ink.isEmpty()) << i;
        // The caption's text starts within the first row below the margin.
        const int rowHeight = list.Model().GetRowHeight() * dpi / list.logicalDpiY() + 1;
        EXPECT_GE(ink.top(), dpi / 2) << i;
        EXPECT_LT(ink.top(), dpi / 2 + rowHeight) << i;
        EXPECT_GE(ink.left(), dpi / 2) << i;
        EXPECT_LE(ink.right(), static_cast<int>(8.5 * dpi) - dpi / 2) << i;
        EXPECT_LE(ink.bottom(), 11 * dpi - dpi / 2) << i;
    }
}

TEST_F(PrintedListTest, AListWiderThanThePaperIsMadeToFitItsWidth) {
    Fill(3);
    // Two and a half inches of paper leave one and a half for the list.
    const std::vector<QImage> pages = PaintedPages(list, 2.5, 4, 100).pages;
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_GT(list.Model().GetListWidth() * 100 / list.logicalDpiX(), 150);
    const QRect ink = InkBounds(pages[0]);
    EXPECT_GE(ink.left(), 50);
    EXPECT_LE(ink.right(), 200);
}

TEST_F(PrintedListTest, PreviewBuildsThePagesWithoutAPrinter) {
    Fill(150);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::unique_ptr<QPrintPreviewDialog> preview = MakePrintPreview(nullptr, printer, list);
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->updatePreview();
    EXPECT_GT(pages->pageCount(), 1);
    EXPECT_EQ(static_cast<std::size_t>(pages->pageCount()), list.PageFirstRows().size());
    EXPECT_TRUE(printer.outputFileName().isEmpty());
}

TEST_F(PrintedListTest, OnlyThePrintCommandsAreTheLists) {
    for (unsigned id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW}) {
        CommandState state;
        EXPECT_EQ(list.OnUpdateCommand(id, state), 1) << id;
        EXPECT_EQ(state.enabled, 1) << id;
    }
    for (unsigned id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO}) {
        CommandState state;
        EXPECT_EQ(list.OnUpdateCommand(id, state), 0) << id;
        EXPECT_EQ(list.OnCommand(id), 0) << id;
    }
}

// A caption or a value too long for its column is cut at its end, also a
// centred value, so that its start reads; the tooltip shows it whole.
TEST_F(EditListTest, LongCaptionsAndValuesEndInAnEllipsisAndReadWholeInTheirTips) {
    EdListRow* row = list.Model().ShownRows()[1];
    row->caption = "Charge-Pump Current Setting";
    ELStringSubItem* cell = row->GetTextCell();
    cell->textFormat = EdListSubItem::kFormatCentred;
    cell->SetText("Bandwidth & Phase Margin");
    list.viewport()->repaint();
    const QString caption =
        list.ShownCaption(row, row->IsCaptionBold() ? list.GetBoldFont() : list.GetFont());
    const QString value = list.ShownValue(cell, list.GetFont());
    const QChar ellipsis(0x2026);
    EXPECT_TRUE(caption.startsWith("Charge-Pump") && caption.endsWith(ellipsis)) << caption.toStdString();
    EXPECT_TRUE(value.startsWith("Bandwidth") && value.endsWith(ellipsis)) << value.toStdString();
    EXPECT_LE(QFontMetrics(list.GetFont()).horizontalAdvance(value),
              list.ListToViewport(cell->GetRect()).width() - 2);
    EXPECT_EQ(list.OnToolTipText(1 * 1024 + 1), QStringLiteral("Charge-Pump Current Setting"));
    EXPECT_TRUE(list.OnToolTipText(1 * 1024 + 2).startsWith("Bandwidth & Phase Margin"));

    // A value that fits is drawn whole and is no longer marked cut.
    cell->SetText("10kHz");
    EXPECT_EQ(list.ShownValue(cell, list.GetFont()), QStringLiteral("10kHz"));
    EXPECT_FALSE(cell->cellFlags & EdListSubItem::kCellTruncated);
}

// A value that grows wider than its column (the parameter shows a longer
// entry, "Adjacent Channel Power") widens the column and the pane at once,
// with no other change of the rows, and reads whole.
TEST_F(EditListTest, AValueWiderThanItsColumnWidensItAtOnce) {
    list.resize(900, 240);
    QApplication::processEvents();
    ELStringSubItem* cell = list.Model().ShownRows()[1]->GetTextCell();
    const int pane = list.PaneWidth();
    cell->SetText("Adjacent Channel Power");
    const int* edges = list.Model().GetColumnEdges();
    EXPECT_GE(edges[1] - edges[0] - 6,
              QFontMetrics(list.GetFont()).horizontalAdvance("Adjacent Channel Power"));
    EXPECT_GT(list.PaneWidth(), pane);
    list.viewport()->repaint();
    EXPECT_EQ(list.ShownValue(cell, list.GetFont()).toStdString(), "Adjacent Channel Power");
    EXPECT_FALSE(cell->cellFlags & EdListSubItem::kCellTruncated);
}

// A pane narrower than the columns (a tiled window): a value wider than the
// usual 17 average characters gives up its extra width first, so that it
// never takes the captions' room; past that the captions give room, down to
// half theirs, while the values keep their usual width and stay in view.
TEST_F(EditListTest, ANarrowPaneTakesALongValuesExtraBeforeTheCaptionsRoom) {
    ELStringSubItem* cell = list.Model().ShownRows()[1]->GetTextCell();
    const int w = QFontMetrics(list.GetFont()).horizontalAdvance(QLatin1Char('x'));
    const int* edges = list.Model().GetColumnEdges();
    for (const char* value : {"10kHz", "Adjacent Channel Power"}) {
        SCOPED_TRACE(value);
        cell->SetText(value);
        list.UpdateLayout();
        list.resize(list.PaneWidth() + 40, 240);
        QApplication::processEvents();
        const int captionEdge = edges[0];
        const int valueWidth = edges[1] - edges[0];
        const int iconEdge = edges[2];
        const int extra = std::max(0, valueWidth - 17 * w);
        EXPECT_EQ(extra > 0, std::string(value).size() > 17);
        // The viewport made short of the columns by a number of pixels.
        auto shortBy = [&](int pixels) {
            list.resize(list.width() + iconEdge - pixels - list.viewport()->width(), 240);
            QApplication::processEvents();
        };
        if (extra > 0) {
            shortBy(extra);
            EXPECT_EQ(edges[0], captionEdge);
            EXPECT_EQ(edges[1] - edges[0], valueWidth - extra);
        }
        shortBy(extra + 60);
        EXPECT_EQ(edges[0], captionEdge - 60);
        EXPECT_EQ(edges[1] - edges[0], valueWidth - extra);
        EXPECT_LT(list.ListToViewport(cell->GetRect()).right(), list.viewport()->width());
        list.resize(list.PaneWidth() + 40, 240);
        QApplication::processEvents();
        EXPECT_EQ(edges[0], captionEdge);
    }
}
