// Keys and clicks in the parameter list land where the user means: a choice
// row takes the value typed on it, Esc never commits, a click on a caption
// makes its row current, and a refused entry keeps its tip while it holds the
// keys and is left behind, recorded, when the user clicks another row.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/help_window.h"
#include "app/main_frame.h"
#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/string_source.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/info_tip.h"
#include "core/ui/text_logging_view.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "views/workbook/workbook_view.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The entries of a choice row as the list shows them, blanks left out.
std::vector<std::string> Entries(ELDouble* parameter) {
    std::vector<std::string> shown;
    parameter->GetChoices(shown);
    for (std::string& s : shown)
        std::erase(s, ' ');
    return shown;
}

// An entry of a choice row other than the one it holds: its first, or its
// second when it holds the first.
std::string OtherEntry(ELDouble* parameter) {
    const std::vector<std::string> entries = Entries(parameter);
    return parameter->Value() == parameter->GetChoiceValues()[0] ? entries[1] : entries[0];
}

struct EditListInput : StudioFixture {
    void SetUp() override {
        StartProgram();
        child = NewDesign();
        ASSERT_NE(child, nullptr);
        child->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(child->window()));
        list = child->EditList();
    }
    ELDouble* Parameter(int slot, const char* name) {
        ELObject* object = child->Document()->Context().GetObject(slot);
        return object ? object->FindDouble(name) : nullptr;
    }
    // A single click on the value: the row becomes the focus row.
    void SelectValue(ELVariable* parameter) {
        // The window is active again after a closed list, as the user's click makes it.
        child->window()->activateWindow();
        ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == child->window(); }, 5000));
        ASSERT_TRUE(ClickValue(list, parameter->GetRow())) << parameter->GetRow()->caption;
    }
    // Each key goes to whatever holds the keyboard then, as a keyboard's
    // do: an open drop-down list first.
    void Type(const std::string& text) { TypeKeys(list, QString::fromStdString(text)); }
    void Press(Qt::Key key) { PressKey(list, key); }
    bool TipShown() const { return list->ErrorTip() && list->ErrorTip()->isVisible(); }
    // The passes have run and the analyser's worker has ended what they started.
    bool Settled() const {
        auto* analyser =
            dynamic_cast<ELOSpectrumAnalyser*>(child->Document()->Context().GetObject(kSlotSpectrumAnalyser));
        return (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0) &&
               (!analyser || (!analyser->SignalPending() &&
                              analyser->Worker().GetState() != SpecAnWorker::State::kRunning));
    }

    // PA Level, a choice row of two entries or more, once the design has settled.
    void SettledPaLevel(ELDouble*& pa) {
        pa = Parameter(kSlotTransmitter, "PA Level");
        ASSERT_NE(pa, nullptr);
        ASSERT_GT(pa->GetChoiceValues().count, 1);
        ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
    }
    // Another entry typed on the row's value and Enter, and its pass settled.
    void TypeOtherEntry(ELDouble* parameter) {
        SelectValue(parameter);
        Type(OtherEntry(parameter));
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
        SettleEvents();
    }

    CChildFrame* child = nullptr;
    CEdListView* list = nullptr;
};

// The events of one type the application delivers while this is alive,
// counted by their receiver.
struct EventsSeen : QObject {
    explicit EventsSeen(QEvent::Type type) : type(type) { qApp->installEventFilter(this); }
    ~EventsSeen() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == type) ++count[object];
        return false;
    }
    QEvent::Type type;
    std::map<QObject*, int> count;
};

TEST_F(EditListInput, AChoiceRowTakesTheValueTypedOnIt) {
    ELDouble* span = Parameter(kSlotSpectrumAnalyser, "Span");
    ELDouble* pa = Parameter(kSlotTransmitter, "PA Level");
    ASSERT_TRUE(span && pa);
    ASSERT_GT(span->GetChoiceValues().count, 0);
    ASSERT_GT(pa->GetChoiceValues().count, 0);
    // The first PA level entry that starts with 5, found from the entries.
    double firstFive = 0;
    {
        const std::vector<std::string> entries = Entries(pa);
        const auto& values = pa->GetChoiceValues();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].rfind('5', 0) == 0) {
                firstFive = values[static_cast<int>(i)];
                break;
            }
        ASSERT_NE(firstFive, 0) << "no PA level starting with 5";
    }
    struct Case {
        ELDouble* row;
        const char* typed;
        double expected; // 0: refused
    };
    const Case cases[] = {
        {span, "200 kHz", 200e3}, {span, "500k", 500e3}, {span, "1M", 1e6},
        {pa, "5", firstFive},     {span, "333k", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Another value first, so that each case changes the row.
        c.row->SetValue(c.row->GetChoiceValues()[0], true);
        const double before = c.row->Value();
        SelectValue(c.row);
        Type(c.typed);
        auto* combo = qobject_cast<QComboBox*>(list->OpenEditor());
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEditable()) << "typing shows what is typed";
        EXPECT_EQ(combo->currentText().toStdString(), c.typed);
        Press(Qt::Key_Return);
        if (c.expected != 0) {
            EXPECT_EQ(list->OpenEditor(), nullptr);
            EXPECT_DOUBLE_EQ(c.row->Value(), c.expected);
        } else {
            EXPECT_NE(list->OpenEditor(), nullptr) << "a refused text stays to be mended";
            EXPECT_TRUE(WaitUntil([this] { return TipShown(); }, 5000));
            EXPECT_DOUBLE_EQ(c.row->Value(), before);
            Press(Qt::Key_Escape);
            EXPECT_EQ(list->OpenEditor(), nullptr);
            EXPECT_DOUBLE_EQ(c.row->Value(), before);
            EXPECT_FALSE(TipShown());
        }
    }
}

TEST_F(EditListInput, EscapeAfterTypingOnAChoiceRowChangesNothing) {
    ELDouble* pa = Parameter(kSlotTransmitter, "PA Level");
    ASSERT_NE(pa, nullptr);
    ASSERT_GT(pa->GetChoiceValues().count, 0);
    pa->SetValue(pa->GetChoiceValues()[0], true);
    const double before = pa->Value();
    // The row selected, its list closed: the typed digit opens the editor.
    SelectValue(pa);
    Type("7");
    ASSERT_NE(list->OpenEditor(), nullptr);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([this] { return list->OpenEditor() == nullptr; }, 5000));
    EXPECT_DOUBLE_EQ(pa->Value(), before) << "list closed";
    // The row still selected, its list opened by Return, then typed into.
    ASSERT_EQ(list->FindFocusCell(), pa->GetRow()->GetTextCell());
    Press(Qt::Key_Return);
    auto* combo = qobject_cast<QComboBox*>(list->OpenEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(WaitUntil([combo] { return combo->view()->isVisible(); }, 5000));
    Type("7");
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([this] { return list->OpenEditor() == nullptr; }, 5000));
    EXPECT_DOUBLE_EQ(pa->Value(), before) << "list open";
}

TEST_F(EditListInput, AClickOnACaptionMakesItsRowCurrent) {
    ELDouble* transmit = Parameter(kSlotPowerCons, "Transmit Current");
    ELDouble* sleep = Parameter(kSlotPowerCons, "Sleep Current");
    ASSERT_TRUE(transmit && sleep);
    TypeIntoParameter(list, transmit, "30m");
    TypeIntoParameter(list, sleep, "1u");
    ASSERT_TRUE(transmit->HasFlag(ELD_USER_VALUE) && sleep->HasFlag(ELD_USER_VALUE));
    // The focus is on Transmit Current's value; the user clicks the caption
    // of Sleep Current and presses Home.
    SelectValue(transmit);
    EdListRow* row = sleep->GetRow();
    ASSERT_TRUE(ShowRow(list, row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CaptionPoint(list, row));
    Press(Qt::Key_Home);
    EXPECT_FALSE(sleep->HasFlag(ELD_USER_VALUE)) << "Home reverts the clicked row";
    EXPECT_TRUE(transmit->HasFlag(ELD_USER_VALUE));
    EXPECT_DOUBLE_EQ(transmit->Value(), 30e-3);
    ASSERT_NE(row->helpId, 0);
    HelpWindow* help = studio.Frame()->Help();
    Press(Qt::Key_F1);
    ASSERT_TRUE(WaitUntil([help] { return help->isVisible(); }, 5000));
    EXPECT_EQ(help->LastContext(), row->helpId);
    help->hide();
}

TEST_F(EditListInput, ARefusedEntryKeepsItsTipAndIsLeftByAClickOnAnotherRow) {
    ELDouble* sleep = Parameter(kSlotPowerCons, "Sleep Current");
    ELDouble* idle = Parameter(kSlotPowerCons, "Idle/Rx Time");
    ASSERT_TRUE(sleep && idle);
    const double sleepBefore = sleep->Value();
    const std::string sleepText = sleep->NQStringSource::GetText();
    TextLoggingView* messages = child->MessageWindow();
    messages->ClearLog();

    SelectValue(sleep);
    Press(Qt::Key_Return);
    ASSERT_NE(list->OpenEditor(), nullptr);
    Type("1,5");
    Press(Qt::Key_Return);
    ASSERT_NE(list->OpenEditor(), nullptr) << "1,5 was taken";
    // The balloon shows after its short delay.
    ASSERT_TRUE(WaitUntil([this] { return TipShown(); }, 5000));
    EXPECT_TRUE(list->ErrorTip()->Text().contains("point")) << list->ErrorTip()->Text().toStdString();
    // The tip stays while the editor holds the keys.
    EXPECT_FALSE(WaitUntil([this] { return !TipShown(); }, 2000));

    SelectValue(idle);
    EXPECT_EQ(list->OpenEditor(), nullptr) << "the click left the refused entry";
    EXPECT_FALSE(TipShown());
    std::vector<QString> lines;
    for (const QString& line : messages->toPlainText().split('\n'))
        if (!line.trimmed().isEmpty()) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << messages->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].contains("Sleep Current") && lines[0].contains("1,5")) << lines[0].toStdString();
    Type("20m");
    Press(Qt::Key_Return);
    EXPECT_EQ(list->OpenEditor(), nullptr);
    EXPECT_DOUBLE_EQ(idle->Value(), 20e-3);
    EXPECT_DOUBLE_EQ(sleep->Value(), sleepBefore);
    EXPECT_EQ(sleep->NQStringSource::GetText(), sleepText);
}

// Everything a row's drawing depends on, as the model holds it: its place,
// style and state, caption, colours and mark, value, and icon.
std::string RowState(const EdListRow& row) {
    std::string state =
        std::to_string(row.rowRect.top) + "," + std::to_string(row.rowRect.bottom) + "," +
        std::to_string(row.captionRect.right) + "|" + std::to_string(row.style) + "|" +
        std::to_string(row.state & (EdListRow::kStateExpanded | EdListRow::kStateDescendantShown)) + "|" +
        row.caption + "|" + std::to_string(row.textColour) + "," + std::to_string(row.backColour) + "|" +
        row.ignoredTip + "|" + std::to_string(row.treeLineEndY);
    if (ELStringSubItem* value = row.GetTextCell())
        state += "|" + value->GetText() + "," + std::to_string(value->GetTextColour()) + "," +
                 std::to_string(value->GetBackColour()) + "," + std::to_string(value->IsEditable()) + "," +
                 std::to_string(value->GetRect().right);
    if (ELIconSubItem* icon = row.GetIconCell())
        state += "|" + std::to_string(icon->iconIndex) + "," + std::to_string(icon->iconState);
    return state;
}

// One edit repaints only what it changed. A PA Level typed into its row and
// Enter pressed: once the edit's pass has settled, the list has painted at
// most twice since the Enter, and has drawn no row but those whose drawing
// changed (their state differs from before the Enter) and the edited row,
// whose editor closed and which holds the focus. It has drawn that row.
TEST_F(EditListInput, AnEditRepaintsOnlyTheRowsItChanged) {
    ELDouble* pa = Parameter(kSlotTransmitter, "PA Level");
    ASSERT_NE(pa, nullptr);
    ASSERT_GT(pa->GetChoiceValues().count, 1);
    const double valueBefore = pa->Value();
    const std::string other = OtherEntry(pa);
    auto settled = [this] { return Settled(); };
    ASSERT_TRUE(WaitUntil(settled));
    SelectValue(pa);
    Type(other);
    ASSERT_NE(list->OpenEditor(), nullptr);
    SettleEvents();
    std::map<const EdListRow*, std::string> before;
    for (const EdListRow* row : list->Model().ShownRows())
        before[row] = RowState(*row);

    list->ClearPainted();
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil(settled));
    SettleEvents();
    EXPECT_EQ(list->OpenEditor(), nullptr);
    EXPECT_NE(pa->Value(), valueBefore) << "the value was taken";
    RecordProperty("paints", list->Painted().paints);
    RecordProperty("rows_drawn", static_cast<int>(list->Painted().rows.size()));
    RecordProperty("rows_shown", list->Model().GetShownCount());
    EXPECT_LE(list->Painted().paints, 2);
    std::set<const EdListRow*> changed{pa->GetRow()};
    for (const EdListRow* row : list->Model().ShownRows())
        if (!before.count(row) || before[row] != RowState(*row)) changed.insert(row);
    EXPECT_GE(list->Painted().paints, 1);
    EXPECT_NE(std::find(list->Painted().rows.begin(), list->Painted().rows.end(), pa->GetRow()),
              list->Painted().rows.end());
    for (const EdListRow* row : list->Painted().rows)
        EXPECT_TRUE(changed.count(row)) << "drew an unchanged row: " << row->caption;
}

// An edit on a design already changed draws nothing around the list: the
// focus coming back to the list from its editor draws no edge of the
// maximised design window, nor the edges of the log and the workbook beside
// the list under them.
TEST_F(EditListInput, AnEditDrawsNothingAroundTheList) {
    ELDouble* pa = nullptr;
    ASSERT_NO_FATAL_FAILURE(SettledPaLevel(pa));
    auto settled = [this] { return Settled(); };
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->isMaximized());
    // The first edit marks the design changed.
    TypeOtherEntry(pa);
    ASSERT_TRUE(child->isWindowModified());

    // What the second edit's Enter draws.
    SelectValue(pa);
    const double before = pa->Value();
    Type(OtherEntry(pa));
    ASSERT_NE(list->OpenEditor(), nullptr);
    SettleEvents();
    std::optional<EventsSeen> painted(QEvent::Paint);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil(settled));
    SettleEvents();
    const std::map<QObject*, int> paints = painted->count;
    painted.reset();
    ASSERT_NE(pa->Value(), before) << "the value was taken";
    EXPECT_TRUE(list->Painted().paints > 0);
    QWidget* around[] = {sub, child, child->MessageWindow(), child->WorkbookView()};
    for (QWidget* widget : around) {
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(paints.count(widget), 0u) << widget->metaObject()->className();
        for (QWidget* inside : widget->findChildren<QWidget*>()) {
            if (inside == list || list->isAncestorOf(inside)) continue;
            EXPECT_EQ(paints.count(inside), 0u)
                << inside->metaObject()->className() << " in " << widget->metaObject()->className();
        }
    }
}

// An edit is drawn in one paint: the commands it changes (Undo, which named
// the editor's typing and now names the edit) have their states set before
// the window paints, so that their buttons are drawn with its row.
TEST_F(EditListInput, AnEditIsDrawnInOnePaintWithTheCommandsItChanged) {
    ELDouble* pa = nullptr;
    ASSERT_NO_FATAL_FAILURE(SettledPaLevel(pa));
    SelectValue(pa);
    Type(OtherEntry(pa));
    ASSERT_NE(list->OpenEditor(), nullptr);
    SettleEvents();
    QAction* undo = studio.Frame()->Action(ID_EDIT_UNDO);
    ASSERT_NE(undo, nullptr);
    const QString undoBefore = undo->text();
    std::optional<EventsSeen> drawn(QEvent::UpdateRequest);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
    SettleEvents();
    const int paints = drawn->count[child->window()];
    drawn.reset();
    EXPECT_NE(undo->text(), undoBefore);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(paints, 1);
}

// A paint sets the commands' due states before it, but not while an edit's
// pass still waits to run: Undo would be drawn as it is before the pass,
// greyed, for an instant. They are set once the pass has run.
TEST_F(EditListInput, APaintSetsNoCommandStateWhileAPassWaits) {
    ELDouble* pa = nullptr;
    ASSERT_NO_FATAL_FAILURE(SettledPaLevel(pa));
    CMainFrame* frame = studio.Frame();
    auto paintRequest = [frame] {
        QEvent request(QEvent::UpdateRequest);
        QApplication::sendEvent(frame, &request);
    };
    // Nothing waiting: the due update is made before the paint.
    frame->ScheduleCommandUpdate();
    int before = frame->CommandUpdates();
    paintRequest();
    EXPECT_EQ(frame->CommandUpdates(), before + 1);

    const auto& choices = pa->GetChoiceValues();
    pa->ApplyUserValue(pa->Value() == choices[0] ? choices[1] : choices[0], true, true);
    ASSERT_TRUE(GetDeferredCalls() && GetDeferredCalls()->WaitingCount() > 0);
    frame->ScheduleCommandUpdate();
    before = frame->CommandUpdates();
    paintRequest();
    EXPECT_EQ(frame->CommandUpdates(), before);
    ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
    SettleEvents();
    EXPECT_GT(frame->CommandUpdates(), before);
    EXPECT_TRUE(frame->Action(ID_EDIT_UNDO)->isEnabled());
}

// A level chosen from the row's drop-down list (Return, Down, Return): the
// commit comes after the list has closed, and its pass after that. The
// commands are not set in between, when Undo would be drawn greyed for an
// instant; Undo is renamed, and the window paints at most twice (the closed
// list's box, then the edit).
TEST_F(EditListInput, ALevelChosenFromTheDropDownNeverGreysUndo) {
    ELDouble* pa = nullptr;
    ASSERT_NO_FATAL_FAILURE(SettledPaLevel(pa));
    // A first edit, so that Undo is enabled before the one watched.
    TypeOtherEntry(pa);
    QAction* undo = studio.Frame()->Action(ID_EDIT_UNDO);
    ASSERT_TRUE(undo && undo->isEnabled());

    // The row keeps the focus: Return opens its list.
    ASSERT_EQ(list->FindFocusCell(), pa->GetRow()->GetTextCell());
    Press(Qt::Key_Return);
    auto* combo = qobject_cast<QComboBox*>(list->OpenEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(WaitUntil([combo] { return combo->view()->isVisible(); }, 5000));
    Press(pa->Value() == pa->GetChoiceValues()[0] ? Qt::Key_Down : Qt::Key_Up);
    SettleEvents();
    const double before = pa->Value();
    const QString undoBefore = undo->text();
    std::vector<bool> undoEnabled;
    QObject::connect(undo, &QAction::changed, combo, [&] { undoEnabled.push_back(undo->isEnabled()); });
    std::optional<EventsSeen> drawn(QEvent::UpdateRequest);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return Settled() && list->OpenEditor() == nullptr; }));
    SettleEvents();
    const int paints = drawn->count[child->window()];
    drawn.reset();
    QObject::disconnect(undo, &QAction::changed, combo, nullptr);
    ASSERT_NE(pa->Value(), before) << "the chosen level was taken";
    EXPECT_NE(undo->text(), undoBefore);
    EXPECT_EQ(std::count(undoEnabled.begin(), undoEnabled.end(), false), 0);
    EXPECT_LE(paints, 2);
}

} // namespace

// Page Up is the next step typed into the row: a step the object refuses is
// the cell's refusal tip, in the object's words, never a box, and the value
// stays. The channel's INT word past the top of the band is refused by the
// channel object itself; a drop-down row's step past either end of its list
// says which end it is.
TEST_F(EditListInput, PageUpPastARowsRangeShowsTheRefusalTipAndNoBox) {
    struct Case {
        int slot;
        const char* name;
        Qt::Key key;
        const char* tip;
        int presses; // at most, to the end
    };
    const Case cases[] = {
        {kSlotFrequency, "INT", Qt::Key_PageUp, "Invalid N value - PLL Frequency out of range", 1000},
        {kSlotWizData, "Baseband Coding", Qt::Key_PageDown, "first entry of the list", 3},
        {kSlotTransmitter, "PA Level", Qt::Key_PageUp, "last entry of the list", 100},
    };
    ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ELObject* object = child->Document()->Context().GetObject(c.slot);
        ASSERT_NE(object, nullptr);
        ELVariable* row = object->FindDouble(c.name);
        if (!row) row = object->FindModel(c.name);
        auto* text = dynamic_cast<NQStringSource*>(row);
        ASSERT_NE(text, nullptr);
        SelectValue(row);
        std::string last = text->GetText();
        for (int press = 0; press < c.presses && !TipShown(); ++press) {
            last = text->GetText();
            Press(c.key);
            ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
            // The tip shows after its short delay.
            WaitUntil([this] { return TipShown(); }, 200);
            ASSERT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
        }
        ASSERT_TRUE(TipShown()) << "no step was refused";
        EXPECT_EQ(list->ErrorTip()->Text().toStdString(), c.tip);
        EXPECT_EQ(text->GetText(), last);
        EXPECT_EQ(list->OpenEditor(), nullptr);
        // The tip is about the cell: it goes when the focus leaves it.
        Press(Qt::Key_Up);
        EXPECT_FALSE(TipShown());
        EXPECT_TRUE(box.Boxes().empty());
    }
}

// After an undo, a click on the value the undo restored selects it, and one
// Return opens its editor: an edit box on a numeric row, the list of a
// drop-down row. (The rows show their parameters afresh after an undo: the
// click is no second click on the cell the user had typed into.)
TEST_F(EditListInput, AfterAnUndoAClickAndOneReturnOpenTheRestoredRowsEditor) {
    ELDouble* pa = nullptr;
    ASSERT_NO_FATAL_FAILURE(SettledPaLevel(pa));
    ELDouble* gain = Parameter(kSlotTransmitter, "Antenna Gain");
    ASSERT_NE(gain, nullptr);
    struct RowCase {
        const char* what;
        ELDouble* parameter;
        const char* typed; // empty: another entry of the list
    };
    for (const RowCase& c : {RowCase{"numeric", gain, "7"}, RowCase{"drop-down", pa, ""}}) {
        SCOPED_TRACE(c.what);
        const double before = c.parameter->Value();
        if (*c.typed) {
            SelectValue(c.parameter);
            Type(c.typed);
            Press(Qt::Key_Return);
            ASSERT_TRUE(WaitUntil([this] { return Settled(); }));
        } else {
            ASSERT_NO_FATAL_FAILURE(TypeOtherEntry(c.parameter));
        }
        ASSERT_NE(c.parameter->Value(), before);
        ASSERT_EQ(list->OpenEditor(), nullptr);
        // Ctrl+Z where the keyboard is: the list.
        QTest::keyClick(ListKeyTarget(list), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return Settled() && c.parameter->Value() == before; }));
        SettleEvents();

        SelectValue(c.parameter);
        EXPECT_EQ(list->OpenEditor(), nullptr) << "the click opened the editor";
        Press(Qt::Key_Return);
        QWidget* editor = list->OpenEditor();
        EXPECT_NE(editor, nullptr) << "one Return opened no editor";
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            EXPECT_TRUE(combo->view()->isVisible());
        }
        // Closed without a change.
        if (editor) Press(Qt::Key_Escape);
        ASSERT_TRUE(WaitUntil([this] { return list->OpenEditor() == nullptr; }, 5000));
        EXPECT_EQ(c.parameter->Value(), before);
    }
}
