/*
 * Runs ELDouble, a numeric parameter that shows in an edit-list row, through the same paths a user
 * and a stored design take. The row tests attach a parameter to one shared EdListModel row. They
 * type text through the cell's in-place editor, then read back the value, the cell text and
 * colour, the tips RecordingListObserver collected and the update calls RecordingOwner counted.
 * Later groups drive page-key stepping, choice lists, alternate values, the context menu and icon
 * broadcasts directly. The record tests write a parameter into an Archive with Serialize and read
 * it into another, checking field order, version handling, truncation and the fallback for fields
 * the program never writes.
 */
#include "core/parameters/el_double.h"

#include "core/numbers/eng_numbers.h"
#include "platform/format.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/core/parameters/param_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A parameter shown in an edit-list row, typed into as the in-place editor does.
class ELDoubleRowTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so the observer, the owner and the row start empty. The
    // observer is set on the list before the row is added, so every tip that row raises lands in
    // observer.tips.
    void SetUp() override {
        list.SetObserver(&observer);
        row = list.AddRow(0, nullptr);
    }
    // Binding the parameter to the shared row gives it a text cell, and for linkable or icon flags
    // an icon cell. Tests that need no view call the parameter directly instead.
    void Show(ELDouble& p) { p.AttachRow(row); }
    ELStringSubItem* Cell() { return row->GetTextCell(); }
    // Opens the editor, types the text and leaves the editor as focus loss does.
    bool Type(const char* text) {
        ELStringSubItem* cell = Cell();
        // When BeginEdit reports kEditNone no editor is open, so nothing is committed and the text
        // counts as refused.
        if (cell->BeginEdit() == kEditNone) return false;
        const bool accepted = cell->CommitEdit(text);
        // ClearError runs only on acceptance, as leaving the editor would. A refused text keeps
        // its error, so the tip the observer recorded is the one each test then checks.
        if (accepted) cell->ClearError();
        return accepted;
    }

    EdListModel list;
    // Collects every tip (icon, title, text) and message the list raises. Tests compare its size
    // before and after an action to count the new ones.
    RecordingListObserver observer;
    // The owner of most row parameters. updates records the id given at Init once per
    // notification, accept decides whether an edit is taken, and events and notifies record the
    // other calls it receives.
    RecordingOwner owner;
    EdListRow* row = nullptr;
};

TEST_F(ELDoubleRowTest, IntegerParameterRoundsBeforeTheLimitCheckAndRefusesBeyondIt) {
    ELDouble n;
    // The id 3 is what owner.updates records for each accepted edit. The parameter starts at 5
    // with no unit.
    n.Init("Count", &owner, 3, ELD_INTEGER | ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE | ELD_EDITABLE, 5,
           nullptr);
    n.SetLimits(1, 10);
    Show(n);

    // 10.4 rounds to 10 before the limit check, and 10 meets the inclusive upper limit, so it is
    // taken and shown without decimals.
    ASSERT_TRUE(Type("10.4"));
    EXPECT_EQ(n.Value(), 10.0);
    EXPECT_EQ(Cell()->GetText(), "10");

    ASSERT_TRUE(Type("7"));
    // 10.6 rounds to 11, beyond the inclusive limit 10. It is refused with a tip naming the name
    // and the bound, and the value 7 and its text stay.
    EXPECT_FALSE(Type("10.6"));
    EXPECT_EQ(n.Value(), 7.0);
    EXPECT_EQ(Cell()->GetText(), "7");
    ASSERT_EQ(observer.tips.size(), 1u);
    EXPECT_EQ(observer.tips[0].icon, kTipIconError);
    EXPECT_EQ(observer.tips[0].title, "\"Count\" must be <= 10");
    EXPECT_EQ(observer.tips[0].text, "Enter valid data or press ESC");
    // Two accepted edits, each told once; the refused one never reached the owner.
    EXPECT_EQ(owner.updates, (std::vector<int>{3, 3}));
}

TEST_F(ELDoubleRowTest, ExclusiveLowerLimitNamesTheCaption) {
    ELDouble r;
    // No SetLimits call is made, so the exclusive lower bound the refusal names is FormatValue(0).
    // Typing 0 meets that bound and is therefore refused.
    r.Init("R1", &owner, 1, ELD_MIN_EXCLUSIVE | ELD_EDITABLE | ELD_ENG_MULTIPLIERS, 1000, "Ohm");
    // The tip's title uses this caption rather than the name passed to Init.
    r.SetCaption("Resistor R1");
    Show(r);
    EXPECT_FALSE(Type("0"));
    ASSERT_EQ(observer.tips.size(), 1u);
    EXPECT_EQ(observer.tips[0].title, "\"Resistor R1\" must be > " + r.FormatValue(0));
    EXPECT_EQ(r.Value(), 1000.0);
}

TEST_F(ELDoubleRowTest, TypedTextWithUnitsAndSyntaxErrors) {
    ELDouble f;
    f.Init("F", &owner, 1, ELD_EDITABLE | ELD_ENG_MULTIPLIERS, 1, "Hz");
    Show(f);
    // With ELD_ENG_MULTIPLIERS the k suffix scales by 1000, and the unit may follow the
    // multiplier, as in 7kHz.
    ASSERT_TRUE(Type("5k"));
    EXPECT_EQ(f.Value(), 5000.0);
    ASSERT_TRUE(Type("7kHz"));
    EXPECT_EQ(f.Value(), 7000.0);

    // Parsing stops at x. The tip lists the unparsed rest, and the value keeps the last accepted
    // 7000.
    EXPECT_FALSE(Type("5 x"));
    ASSERT_EQ(observer.tips.size(), 1u);
    EXPECT_EQ(observer.tips[0].title, "Syntax Error");
    EXPECT_EQ(observer.tips[0].text, "Unexpected symbols: x\nEnter valid data or press ESC");
    EXPECT_EQ(f.Value(), 7000.0);

    // Without a way to be unused, an empty text or "Not Used" is refused.
    EXPECT_FALSE(Type(""));
    EXPECT_FALSE(Type("Not Used"));
    EXPECT_EQ(f.Value(), 7000.0);
    EXPECT_FALSE(f.HasFlag(ELD_UNUSED));
}

TEST_F(ELDoubleRowTest, ADecimalCommaIsNamedWithItsMend) {
    ELDouble i;
    i.Init("I", &owner, 1, ELD_EDITABLE | ELD_ENG_MULTIPLIERS, 1e-6, "A");
    Show(i);
    // The unparsed rest starts at the comma. Because digits follow it, the tip offers the same
    // text with a point, 1.5u.
    EXPECT_FALSE(Type("1,5u"));
    ASSERT_EQ(observer.tips.size(), 1u);
    EXPECT_EQ(observer.tips[0].text,
              "Unexpected symbols: ,5u\nUse a point for decimals: 1.5u\nEnter valid data or press ESC");
    // A comma that is no decimal mark gets no such advice.
    EXPECT_FALSE(Type("1,u"));
    // tips[1] is this second refusal's tip because the first left exactly one. Nothing numeric
    // follows its comma, so it carries no advice about a point.
    EXPECT_EQ(observer.tips[1].text.find("point"), std::string::npos);
    EXPECT_EQ(i.Value(), 1e-6);
}

TEST_F(ELDoubleRowTest, AChoiceRowTakesTheEntryOfATypedValueOrTheStartOfAnEntry) {
    ELDouble span;
    span.Init("Span", &owner, 1, ELD_EDITABLE | ELD_ENG_MULTIPLIERS, 100e3, "Hz");
    const double spans[] = {100e3, 200e3, 500e3, 1e6, 2e6};
    // SetChoices makes the row accept only the five listed spans.
    span.SetChoices(5, spans);
    Show(span);
    const struct {
        const char* typed;
        double value; // 0: refused
    } cases[] = {
        {"200 kHz", 200e3}, {"500k", 500e3}, {"1M", 1e6}, {"1.00MHz", 1e6}, {"2000000", 2e6},
        {" 100kHz", 100e3}, {"5", 500e3},    {"333k", 0}, {"20", 200e3},    {"x", 0},
    };
    // A typed value is matched to an entry by value however it is written: 1.00MHz, 2000000 or a
    // leading blank. A bare 5 or 20 is taken as the start of an entry's text and picks 500 kHz or
    // 200 kHz. 333k matches no entry and x matches nothing, so both are refused with Not in the
    // list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 1 MHz, a listed span, so a refused text shows as the value staying
        // at 1e6.
        span.SetValue(1e6, true);
        const std::size_t tips = observer.tips.size();
        EXPECT_EQ(Type(c.typed), c.value != 0);
        EXPECT_EQ(span.Value(), c.value != 0 ? c.value : 1e6);
        if (c.value == 0) {
            ASSERT_EQ(observer.tips.size(), tips + 1);
            EXPECT_EQ(observer.tips.back().title, "Not in the list");
        }
    }
}

TEST_F(ELDoubleRowTest, SmartExponentsTakeABareNumberInTheGroupTheUnitShows) {
    ELDouble f;
    // 433.92e6 formats with the M multiplier, so the unit cell shows MHz and a bare 868 is read in
    // MHz, giving 868e6.
    f.Init("F", &owner, 1, ELD_EDITABLE | ELD_ENG_MULTIPLIERS | ELD_SMART_EXPONENTS, 433.92e6, "Hz");
    Show(f);
    EXPECT_EQ(f.GetUnitText(), "MHz");
    ASSERT_TRUE(Type("868"));
    EXPECT_EQ(f.Value(), 868e6);
    // 999.96 kHz is written as 1.00 MHz at three digits, so the unit shows M too.
    f.SetValue(999.96e3, true);
    EXPECT_EQ(f.GetUnitText(), "MHz");
    // The bare 2 follows the M group the unit shows, giving 2e6 rather than 2e3.
    ASSERT_TRUE(Type("2"));
    EXPECT_EQ(f.Value(), 2e6);
}

TEST_F(ELDoubleRowTest, LinkStatesColoursIconsAndOwnerNotifications) {
    ELDouble fc;
    // ELD_LINKABLE starts the parameter Linked, with the linked icon and the window-text colour.
    fc.Init("Fc", &owner, 4, ELD_LINKABLE | ELD_EDITABLE, 1000, "Hz");
    Show(fc);
    ELIconSubItem* icon = row->GetIconCell();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(fc.GetLinkState(), LinkState::Linked);
    EXPECT_EQ(icon->iconIndex, kIconLinked);
    EXPECT_EQ(Cell()->GetTextColour(), kColourWindowText);

    // A typed value: Unlinked, blue, told once.
    ASSERT_TRUE(Type("2000"));
    EXPECT_EQ(fc.GetLinkState(), LinkState::Unlinked);
    EXPECT_EQ(icon->iconIndex, kIconUnlinked);
    EXPECT_EQ(Cell()->GetTextColour(), kColourBlue);
    // A typed value is also kept as the reference value.
    EXPECT_EQ(fc.GetReferenceValue(), 2000.0);
    EXPECT_EQ(owner.updates.size(), 1u);

    // The program's value: Force linked, red, shown; the owner that computed
    // it is not called back.
    fc.SetCalculatedValue(3000);
    EXPECT_EQ(fc.GetLinkState(), LinkState::ForceLinked);
    EXPECT_EQ(fc.Value(), 3000.0);
    EXPECT_EQ(Cell()->GetText(), fc.FormatValue(3000));
    EXPECT_EQ(icon->iconIndex, kIconForceLinked);
    EXPECT_EQ(Cell()->GetTextColour(), kColourRed);
    EXPECT_EQ(owner.updates.size(), 1u);

    // The user's value back in force.
    fc.AcceptUserValue();
    EXPECT_EQ(fc.GetLinkState(), LinkState::Unlinked);
    EXPECT_EQ(fc.Value(), 2000.0);
    EXPECT_EQ(Cell()->GetTextColour(), kColourBlue);

    // The icon returns it to Linked: window-text colour, told once.
    EXPECT_TRUE(icon->Activate());
    EXPECT_EQ(fc.GetLinkState(), LinkState::Linked);
    EXPECT_EQ(icon->iconIndex, kIconLinked);
    EXPECT_EQ(Cell()->GetTextColour(), kColourWindowText);
    EXPECT_EQ(owner.updates.size(), 2u);
    EXPECT_EQ(icon->GetTooltip(), kTipLinkedIcon);

    // Home does the same from Unlinked.
    ASSERT_TRUE(Type("2500"));
    // Typing 2500 is the third update and Home the fourth, which is why the count goes from 2 to
    // 4.
    Cell()->OnKey(kKeyHome);
    EXPECT_EQ(fc.GetLinkState(), LinkState::Linked);
    EXPECT_EQ(owner.updates.size(), 4u);
}

// Unlike the Unlinked case in the previous test, a Linked parameter takes the calculated value but
// keeps its Linked state, icon and colour. No owner update follows.
TEST_F(ELDoubleRowTest, ProgramValueShowsInTheViewsWithoutCallingTheOwnerBack) {
    ELDouble fc;
    fc.Init("Fc", &owner, 4, ELD_LINKABLE | ELD_EDITABLE, 1000, "Hz");
    Show(fc);
    // Linked: the program's value is shown and the parameter stays Linked.
    fc.SetCalculatedValue(1250);
    EXPECT_EQ(fc.Value(), 1250.0);
    EXPECT_EQ(Cell()->GetText(), fc.FormatValue(1250));
    EXPECT_EQ(fc.GetLinkState(), LinkState::Linked);
    EXPECT_EQ(row->GetIconCell()->iconIndex, kIconLinked);
    EXPECT_EQ(Cell()->GetTextColour(), kColourWindowText);
    EXPECT_TRUE(owner.updates.empty());

    // A parameter the program does not calculate keeps its value.
    ELDouble fixed;
    // Without ELD_LINKABLE, SetCalculatedValue leaves the value at 7.
    fixed.Init("Fixed", &owner, 5, ELD_EDITABLE, 7, nullptr);
    fixed.SetCalculatedValue(9);
    EXPECT_EQ(fixed.Value(), 7.0);
    EXPECT_TRUE(owner.updates.empty());
}

TEST_F(ELDoubleRowTest, OwnerRefusalRollsEverythingBack) {
    ELDouble fc;
    fc.Init("Fc", &owner, 4, ELD_LINKABLE | ELD_EDITABLE, 1000, "Hz");
    Show(fc);
    // The snapshot is taken before the refusal. Value, reference value, flags, the source text and
    // the cell text must all match it afterwards.
    const unsigned flags = fc.GetParamFlags();
    // NQStringSource::GetText reads the parameter's own formatted text, as against the cell's
    // GetText, so both sides of the view are compared.
    const std::string text = fc.NQStringSource::GetText();
    owner.accept = false;
    EXPECT_FALSE(Type("5"));
    EXPECT_EQ(fc.Value(), 1000.0);
    EXPECT_EQ(fc.GetReferenceValue(), 1000.0);
    EXPECT_EQ(fc.GetParamFlags(), flags);
    EXPECT_EQ(fc.NQStringSource::GetText(), text);
    EXPECT_EQ(Cell()->GetText(), text);
}

// A row's own keys, icons and menu commands are edits like a typed value:
// the owner is told once and may refuse; a refusal leaves the parameter as
// it was and shows as the row's tip, never a box.
TEST_F(ELDoubleRowTest, RowKeysIconsAndMenuCommandsAreEditsTheOwnerMayRefuse) {
    // One case per row action. flags and iconFlags configure the parameter, prepare reaches the
    // starting state while the owner still accepts, and act performs the action under test.
    struct ActionCase {
        const char* what;
        unsigned flags;
        unsigned iconFlags;
        std::function<void(ELDouble&)> prepare; // with the owner accepting
        std::function<void(ELDouble&, EdListRow*)> act;
    };
    const auto key = [](int k) {
        return [k](ELDouble&, EdListRow* r) { r->GetTextCell()->OnKey(static_cast<unsigned>(k)); };
    };
    const auto icon = [](ELDouble&, EdListRow* r) { r->GetIconCell()->Activate(); };
    const auto menu = [](int id) {
        return [id](ELDouble& p, EdListRow*) { p.OnMenuCommand(id, kMenuRun, nullptr, nullptr); };
    };
    // Leaves a user value of 2000, so Home, the link icon and User Override have something to
    // undo.
    const auto typed = [](ELDouble& p) { p.ApplyUserValue(2000, true, true); };
    // A library parameter needs Override Library on before it holds a user value. Home and
    // Override Library off then have something to return.
    const auto overridden = [](ELDouble& p) {
        p.OnMenuCommand(ID_PARAM_OVERRIDE_LIBRARY, kMenuRun, nullptr, nullptr);
        p.ApplyUserValue(2000, true, true);
    };
    const auto nothing = [](ELDouble&) {};
    const unsigned linkable = ELD_LINKABLE | ELD_EDITABLE;
    const unsigned library = ELD_FROM_LIBRARY | ELD_EDITABLE;
    const ActionCase cases[] = {
        {"Page Up", ELD_EDITABLE, 0, nothing, key(kKeyPageUp)},
        {"Page Down", ELD_EDITABLE, 0, nothing, key(kKeyPageDown)},
        {"Space", ELD_EDITABLE | ELD_NEGATABLE, 0, nothing, key(kKeySpace)},
        {"Home, linked again", linkable, 0, typed, key(kKeyHome)},
        {"Home, the library's value again", library, 0, overridden, key(kKeyHome)},
        {"link icon", linkable, 0, typed, icon},
        {"User Override", linkable, 0, typed, menu(ID_PARAM_USER_OVERRIDE)},
        {"Override Library on", library, 0, nothing, menu(ID_PARAM_OVERRIDE_LIBRARY)},
        {"Override Library off", library, 0, overridden, menu(ID_PARAM_OVERRIDE_LIBRARY)},
        {"check icon", ELD_EDITABLE | ELD_CHECK_TOGGLE, ELD_ICON_TOGGLE, nothing, icon},
        {"alternate icon", ELD_EDITABLE | ELD_ALT_TOGGLE, ELD_ICON_TOGGLE, nothing, icon},
        {"Set Unused", ELD_EDITABLE | ELD_MAY_BE_UNUSED, 0, nothing, menu(ID_PARAM_SET_UNUSED)},
    };
    for (const ActionCase& c : cases) {
        for (const bool refuse : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (refuse ? ", refused" : ", taken"));
            RecordingOwner told;
            ELDouble p;
            p.Init("Fc", &told, 4, c.flags, 1000, "Hz");
            p.SetIconFlags(c.iconFlags);
            // The alternate value 500 gives the alternate-icon case a value to switch to.
            p.SetAlternateValue(500);
            Show(p);
            c.prepare(p);
            // The snapshot is taken after prepare and before the owner is set to refuse, so a
            // refusal is checked against the state the action started from.
            const unsigned flags = p.GetParamFlags();
            const double value = p.Value();
            const std::string text = Cell()->GetText();
            const COLORREF colour = Cell()->GetTextColour();
            const std::size_t updates = told.updates.size();
            const std::size_t tips = observer.tips.size();
            told.accept = !refuse;
            c.act(p, row);
            // Taken or refused, the owner hears exactly one update. A taken action must change the
            // flags or the value and raise no tip.
            EXPECT_EQ(told.updates.size(), updates + 1) << "the owner is told once";
            if (!refuse) {
                EXPECT_TRUE(p.GetParamFlags() != flags || p.Value() != value) << "nothing changed";
                EXPECT_EQ(observer.tips.size(), tips);
                continue;
            }
            EXPECT_EQ(p.GetParamFlags(), flags);
            EXPECT_EQ(p.Value(), value);
            EXPECT_EQ(Cell()->GetText(), text);
            EXPECT_EQ(Cell()->GetTextColour(), colour);
            ASSERT_EQ(observer.tips.size(), tips + 1);
            // Without an editor's hint the tip's text is the refusal.
            EXPECT_EQ(observer.tips.back().text.find("\"Fc\" was not"), 0u) << observer.tips.back().text;
            EXPECT_TRUE(observer.messages.empty());
            // Detaching frees the shared row before the next case attaches its parameter.
            p.DetachRow();
        }
    }
}

// A parameter's colour is its state's, whatever brought the state about: a
// stored record read back shows as the edit that made it did.
TEST_F(ELDoubleRowTest, AReadRecordShowsItsLinkStatesColour) {
    const struct {
        const char* what;
        unsigned flags;
        COLORREF colour;
    } cases[] = {
        {"Linked", ELD_LINKABLE, kColourWindowText},
        {"Unlinked", ELD_LINKABLE | ELD_USER_VALUE | ELD_USER_ACCEPTED, kColourBlue},
        {"Force linked", ELD_LINKABLE | ELD_USER_VALUE, kColourRed},
        {"library value", ELD_FROM_LIBRARY, kColourWindowText},
        {"library overridden", ELD_FROM_LIBRARY | ELD_USER_VALUE | ELD_USER_ACCEPTED, kColourBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ELDouble stored;
        // The record is written once per case from the flags alone. Reading it into a parameter
        // made with other flags and value 1 must still give the case's colour.
        stored.Init("Fc", &owner, 4, c.flags | ELD_EDITABLE, 1000, "Hz");
        Archive out;
        stored.Serialize(out);
        // Each starting colour is set on the cell before reading, so the check fails if reading
        // left the colour as it found it. Force linked is a user value without ELD_USER_ACCEPTED
        // and shows red; with the flag it is blue.
        for (const COLORREF before : {kColourWindowText, kColourBlue, kColourRed}) {
            ELDouble read;
            read.Init("Fc", &owner, 4, ELD_EDITABLE, 1, "Hz");
            Show(read);
            Cell()->SetTextColour(before);
            Archive in(out.Bytes());
            read.Serialize(in);
            EXPECT_EQ(Cell()->GetTextColour(), c.colour);
            read.DetachRow();
        }
    }
}

TEST(ELDouble, NewParameterDefaults) {
    // A parameter built from a name alone has digit word 3, multiply stepping by 1.1 and an
    // increment of 1.
    ELDouble p("p");
    EXPECT_EQ(p.GetParamFlags(), 0x40000030u);
    EXPECT_EQ(p.GetPrecisionWord(), 3);
    EXPECT_EQ(p.GetStepMode(), ELD_STEP_MULTIPLY);
    EXPECT_EQ(p.GetIncrement(), 1.0f);
    EXPECT_EQ(p.GetFactor(), 1.1f);
    EXPECT_EQ(p.GetKind(), kSymbolKindELDouble);
}

// One page-key step. mode and flags configure the parameter, value is the start, up picks Page Up
// over Page Down, and expected is the value after one step.
struct StepCase {
    const char* what;
    int mode;
    unsigned flags;
    double value;
    bool up;
    double expected;
};

class ELDoubleStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ELDoubleStepTest, PageKeysStepByMode) {
    const StepCase& c = GetParam();
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 1, c.flags, c.value, nullptr);
    p.SetStepMode(c.mode);
    // OnItemEvent returns 1 for a handled key, including mode 0, where the value does not move.
    EXPECT_EQ(p.OnItemEvent(kItemValueText, kItemEventKey, c.up ? kKeyPageUp : kKeyPageDown), 1);
    // The tolerance is one part in a million of the expected value, since multiplied and series
    // steps are not exact in binary.
    EXPECT_NEAR(p.Value(), c.expected, 1e-6 * std::fabs(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ELDoubleStepTest,
    ::testing::Values(StepCase{"multiply down, negative", ELD_STEP_MULTIPLY, 0, -1.0, false, -1.1},
                      StepCase{"multiply up", ELD_STEP_MULTIPLY, 0, 10.0, true, 11.0},
                      StepCase{"add up", ELD_STEP_ADD, 0, 4.0, true, 5.0},
                      StepCase{"add down", ELD_STEP_ADD, 0, 4.0, false, 3.0},
                      StepCase{"grid up", ELD_STEP_ADD, ELD_STEP_ON_GRID, 0.3, true, 1.0},
                      StepCase{"grid up just below a multiple", ELD_STEP_ADD, ELD_STEP_ON_GRID, 1.995, true,
                               3.0},
                      StepCase{"grid down", ELD_STEP_ADD, ELD_STEP_ON_GRID, 2.5, false, 2.0},
                      StepCase{"1-2-5 up", ELD_STEP_125, 0, 3.0, true, 5.0},
                      StepCase{"1-2-5 down", ELD_STEP_125, 0, 3.0, false, 2.0},
                      StepCase{"1-2-5 up from 7", ELD_STEP_125, 0, 7.0, true, 10.0},
                      StepCase{"E12 up", ELD_STEP_E12, 0, 1.0, true, 1.2},
                      StepCase{"E24 up", ELD_STEP_E24, 0, 1.0, true, 1.1},
                      StepCase{"E48 up", ELD_STEP_E48, 0, 1.0, true, 1.05},
                      StepCase{"E96 down", ELD_STEP_E96, 0, 1.0, false, 0.976},
                      StepCase{"mode 0 does nothing", ELD_STEP_NONE, 0, 4.0, true, 4.0}));

TEST(ELDouble, PageUpOnChoicesStepsToTheNextChoiceOnly) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 1, ELD_EDITABLE, 2, nullptr);
    const double choices[] = {1, 2, 5};
    p.SetChoices(3, choices);
    // From 2 among 1, 2, 5, Page Up goes to 5. A second Page Up at the last entry changes nothing
    // and tells no one, so three keys count two updates.
    p.OnItemEvent(kItemValueText, kItemEventKey, kKeyPageUp);
    EXPECT_EQ(p.Value(), 5.0);
    p.OnItemEvent(kItemValueText, kItemEventKey, kKeyPageUp);
    EXPECT_EQ(p.Value(), 5.0);
    p.OnItemEvent(kItemValueText, kItemEventKey, kKeyPageDown);
    EXPECT_EQ(p.Value(), 2.0);
    EXPECT_EQ(owner.updates.size(), 2u);
}

// A step past the end of the list is refused, naming the end the list
// shows the value at, whichever way the list runs.
TEST(ELDouble, AStepPastAListsEndNamesTheEnd) {
    // choices in list order, the start value at one end, the direction, and the words the refusal
    // must use.
    struct Case {
        std::vector<double> choices;
        double value;
        bool up;
        const char* words;
    };
    // With 1, 2, 5 the largest is the last entry. With 5, 2, 1 it is the first. Stepping up from 5
    // therefore names the last or the first entry depending on the order.
    const Case cases[] = {
        {{1, 2, 5}, 5, true, "last entry of the list"},
        {{1, 2, 5}, 1, false, "first entry of the list"},
        {{5, 2, 1}, 5, true, "first entry of the list"},
        {{5, 2, 1}, 1, false, "last entry of the list"},
    };
    for (const Case& c : cases) {
        ELDouble p;
        p.Init("p", nullptr, 1, ELD_EDITABLE, c.value, nullptr);
        p.SetChoices(static_cast<int>(c.choices.size()), c.choices.data());
        // Step returns an EditOutcome instead of raising a tip. No owner is given, so only the
        // outcome and the unchanged value are checked.
        const EditOutcome outcome = p.Step(c.up);
        EXPECT_EQ(outcome.kind, EditOutcome::kRefused) << c.words;
        EXPECT_EQ(outcome.Words(), c.words);
        EXPECT_EQ(p.Value(), c.value);
    }
}

TEST(ELDouble, StepOutsideTheLimitsDoesNothing) {
    ELDouble p;
    p.Init("p", nullptr, 1, ELD_MAX_INCLUSIVE, 9, nullptr);
    p.SetLimits(0, 9.5);
    p.SetStepMode(ELD_STEP_ADD);
    // From 9 an added step of 1 gives 10, beyond the inclusive maximum 9.5, so the step is dropped
    // and 9 stays.
    p.Step(true);
    EXPECT_EQ(p.Value(), 9.0);
}

TEST(ELDouble, SpaceNegatesOnlyANegatableParameterButIsAlwaysHandled) {
    ELDouble p;
    p.Init("p", nullptr, 1, 0, 3, nullptr);
    // Without ELD_NEGATABLE, Space is still reported handled (1) but leaves 3.
    EXPECT_EQ(p.OnItemEvent(kItemValueText, kItemEventKey, kKeySpace), 1);
    EXPECT_EQ(p.Value(), 3.0);
    p.ModifyFlags(0, ELD_NEGATABLE);
    p.OnItemEvent(kItemValueText, kItemEventKey, kKeySpace);
    EXPECT_EQ(p.Value(), -3.0);
}

TEST(ELDouble, ChoicesLinearAndNearest) {
    ELDouble p;
    p.Init("p", nullptr, 1, 0, 1.4, nullptr);
    // Three points from 1 to 2 are 1, 1.5 and 2. The held 1.4 moves to the nearest one, 1.5, at
    // index 1.
    p.SetChoicesLinear(1, 2, 3);
    ASSERT_EQ(p.GetChoiceValues().count, 3);
    EXPECT_EQ(p.GetChoiceValues()[1], 1.5);
    EXPECT_EQ(p.Value(), 1.5);
    double out = -1;
    // 0.5 lies below the first choice, so no adjacent choice exists there. The call returns false
    // and leaves out at -1.
    EXPECT_FALSE(p.GetAdjacentChoice(&out, 0.5, -1));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(p.GetChoiceIndex(), 1);

    // A single point has no interval to divide: it is the one choice.
    p.SetChoicesLinear(4, 8, 1);
    ASSERT_EQ(p.GetChoiceValues().count, 1);
    EXPECT_EQ(p.GetChoiceValues()[0], 4.0);
    EXPECT_EQ(p.Value(), 4.0);
}

TEST(ELDouble, AlternateValueKeepsTheOwnValueAside) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 1, 0, 10, nullptr);
    p.SetAlternateValue(99);
    // SelectAlternate(0) shows the alternate 99. SetValue while it is shown changes the
    // parameter's own value behind it, and SelectAlternate(1) brings that back as 20.
    p.SelectAlternate(0, true);
    EXPECT_EQ(p.Value(), 99.0);
    p.SetValue(20, true);
    EXPECT_EQ(p.Value(), 99.0);
    p.SelectAlternate(1, true);
    EXPECT_EQ(p.Value(), 20.0);
}

TEST(ELDouble, UnusedTextInStarMode) {
    ELDouble p;
    p.Init("p", nullptr, 1, ELD_STAR, 1, nullptr);
    RecordingListObserver observer;
    EdListModel list;
    list.SetObserver(&observer);
    p.AttachRow(list.AddRow(0, nullptr));
    // In ELD_STAR mode an unused parameter shows * in red. Once ELD_MAY_BE_UNUSED is set, the same
    // call leaves the text empty.
    p.SetUnused(true, false, true);
    EXPECT_EQ(p.NQStringSource::GetText(), "*");
    EXPECT_EQ(p.GetRow()->GetTextCell()->GetTextColour(), kColourRed);
    p.ModifyFlags(0, ELD_MAY_BE_UNUSED);
    p.SetUnused(true, false, true);
    EXPECT_EQ(p.NQStringSource::GetText(), "");
}

TEST(ELDouble, TypingNotUsedMakesAnOptionalParameterUnused) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 6, ELD_MAY_BE_UNUSED | ELD_EDITABLE, 1, nullptr);
    EdListModel list;
    p.AttachRow(list.AddRow(0, nullptr));
    ELStringSubItem* cell = p.GetRow()->GetTextCell();
    // CommitEdit runs here without BeginEdit. With ELD_MAY_BE_UNUSED the text Not Used marks the
    // parameter unused and remains the cell's text, and the owner receives a single event.
    EXPECT_TRUE(cell->CommitEdit("Not Used"));
    EXPECT_TRUE(p.HasFlag(ELD_UNUSED));
    EXPECT_EQ(cell->GetText(), "Not Used");
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0].kind, 4);
    EXPECT_EQ(owner.events[0].key, 1);
}

// ---------------------------------------------------------------- context menu

TEST(ELDoubleMenu, ItemsFollowTheParameterKind) {
    ELDouble p;
    p.Init("p", nullptr, 1, ELD_FROM_LIBRARY | ELD_LINKABLE | ELD_MAY_BE_UNUSED, 1, nullptr);
    // A nonzero help id brings What's this. With these flags the menu lists the items below, and
    // the entry with id 0 and empty text is the separator.
    p.SetHelpId(4711);
    ContextMenu menu;
    p.GetContextMenu(menu);
    EXPECT_EQ(menu.handler, &p);
    const std::vector<ContextMenuItem> expected = {{ID_PARAM_WHATS_THIS, "What's this"},
                                                   {ID_PARAM_PROPERTIES, "Properties"},
                                                   {0, ""},
                                                   {ID_PARAM_OVERRIDE_LIBRARY, "Override Library"},
                                                   {ID_PARAM_USER_OVERRIDE, "User Override"},
                                                   {ID_PARAM_SET_UNUSED, "Set Unused"},
                                                   {ID_PARAM_ENG_MULTIPLIERS, "Eng Multipliers"}};
    EXPECT_EQ(menu.items, expected);

    // A locked library value offers neither the override nor "Set Unused".
    p.ModifyFlags(0, ELD_LOCKED);
    // Help id 0 takes What's this out as well.
    p.SetHelpId(0);
    p.GetContextMenu(menu);
    EXPECT_FALSE(menu.Contains(ID_PARAM_OVERRIDE_LIBRARY));
    EXPECT_FALSE(menu.Contains(ID_PARAM_SET_UNUSED));
    EXPECT_FALSE(menu.Contains(ID_PARAM_WHATS_THIS));
    // An id the menu does not hold returns 0, unhandled.
    EXPECT_EQ(p.OnMenuCommand(32999, kMenuRun, nullptr, nullptr), 0);
}

TEST(ELDoubleMenu, CommandsRunAndReportTheirState) {
    RecordingHelpViewer help;
    // The help viewer is installed only for this scope, so Opened lists each help id shown during
    // the test.
    ScopedHelpViewer installedHelp(&help);
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 1, ELD_FROM_LIBRARY | ELD_MAY_BE_UNUSED | ELD_ENG_MULTIPLIERS, 1500, "Hz");
    p.SetHelpId(77);
    ContextMenu menu;
    p.GetContextMenu(menu);

    EXPECT_TRUE(menu.QueryState(ID_PARAM_WHATS_THIS).enabled);
    EXPECT_EQ(menu.Run(ID_PARAM_WHATS_THIS), 1);
    EXPECT_EQ(help.Opened(), std::vector<int>{77});

    // 32902 in the numeric menu overrides the library value; it opens no help.
    EXPECT_FALSE(menu.QueryState(ID_PARAM_OVERRIDE_LIBRARY).checked);
    EXPECT_EQ(menu.Run(ID_PARAM_OVERRIDE_LIBRARY), 1);
    EXPECT_TRUE(p.HasFlag(ELD_USER_ACCEPTED));
    EXPECT_TRUE(menu.QueryState(ID_PARAM_OVERRIDE_LIBRARY).checked);
    EXPECT_EQ(help.Opened().size(), 1u);

    // Turning Eng Multipliers off reformats the text. The owner hears of it through notifies, not
    // updates.
    EXPECT_EQ(menu.Run(ID_PARAM_ENG_MULTIPLIERS), 1);
    EXPECT_FALSE(p.HasFlag(ELD_ENG_MULTIPLIERS));
    EXPECT_EQ(p.NQStringSource::GetText(), p.FormatValue(1500));
    // The format is part of the stored record: the owner hears that it changed.
    ASSERT_EQ(owner.notifies.size(), 1u);
    EXPECT_EQ(owner.notifies[0].kind, kItemNotifyRecordChanged);

    // Set Unused is a checked toggle: after it runs, the flag is set and the item shows checked.
    EXPECT_EQ(menu.Run(ID_PARAM_SET_UNUSED), 1);
    EXPECT_TRUE(p.HasFlag(ELD_UNUSED));
    EXPECT_TRUE(menu.QueryState(ID_PARAM_SET_UNUSED).checked);
}

// "User Override" returns a user value to the link: greyed while there is none.
TEST(ELDoubleMenu, UserOverrideIsGreyedWithoutAUserValue) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("p", &owner, 1, ELD_LINKABLE, 1500, "Hz");
    ContextMenu menu;
    p.GetContextMenu(menu);
    EXPECT_FALSE(menu.QueryState(ID_PARAM_USER_OVERRIDE).enabled);
    // This call leaves ELD_USER_VALUE set, which enables User Override and shows it checked.
    // Running the item clears the flag and greys the item again.
    p.ApplyUserValue(2000, false, true);
    ASSERT_TRUE(p.HasFlag(ELD_USER_VALUE));
    EXPECT_TRUE(menu.QueryState(ID_PARAM_USER_OVERRIDE).enabled);
    EXPECT_TRUE(menu.QueryState(ID_PARAM_USER_OVERRIDE).checked);
    EXPECT_EQ(menu.Run(ID_PARAM_USER_OVERRIDE), 1);
    EXPECT_FALSE(p.HasFlag(ELD_USER_VALUE));
    EXPECT_FALSE(menu.QueryState(ID_PARAM_USER_OVERRIDE).enabled);
}

// ---------------------------------------------------------------- storage

ELDouble* MakeStoredParameter(ELDouble& p) {
    // Fills every optional part of a record: three choices, limits, help id, step mode and
    // alternate value. The record tests that follow share it.
    p.Init("Kv", nullptr, 1,
           ELD_CHOICES | ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE | ELD_ENG_MULTIPLIERS | ELD_CHANGED, 2.5e6,
           "Hz/V");
    const double choices[] = {1e6, 2.5e6, 4e6};
    p.SetChoices(3, choices);
    p.SetLimits(0.5e6, 8e6);
    p.SetHelpId(321);
    p.SetStepMode(ELD_STEP_E24);
    p.SetAlternateValue(1e6);
    return &p;
}

// Writing goes through Serialize with an output Archive. The same call reads when it is given an
// Archive built from bytes.
std::vector<BYTE> Store(ELDouble& p) {
    Archive ar;
    p.Serialize(ar);
    return ar.Bytes();
}

TEST(ELDoubleRecord, BeginsWithTheVersionBytesAndRoundTripsByteIdentically) {
    ELDouble p;
    const std::vector<BYTE> bytes = Store(*MakeStoredParameter(p));
    ASSERT_GE(bytes.size(), 2u);
    // The record opens with the version word 0x0102 that FieldsInFileOrderAndWidth expects first,
    // stored here as 0x02 then 0x01.
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x01);

    ELDouble q;
    Archive in(bytes);
    q.Serialize(in);
    // AtEnd shows the reader consumed the record exactly. Writing q again must give the same
    // bytes.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_STREQ(q.GetName(), "Kv");
    EXPECT_EQ(q.Value(), 2.5e6);
    EXPECT_EQ(q.GetMin(), 0.5e6);
    EXPECT_EQ(q.GetMax(), 8e6);
    EXPECT_EQ(q.GetChoiceValues().count, 3);
    EXPECT_EQ(q.GetUnit(), "Hz/V");
    EXPECT_EQ(q.NQStringSource::GetText(), p.NQStringSource::GetText());
    EXPECT_EQ(Store(q), bytes);
}

TEST(ELDoubleRecord, VersionOneIsReadWithoutLimits) {
    ELDouble p;
    std::vector<BYTE> bytes = Store(*MakeStoredParameter(p));
    // A version 1 record ends before the two limit doubles, so the last 16 bytes are cut. The
    // reader must not look for them and leaves both limits at 0.
    bytes[0] = 0x01;
    bytes.resize(bytes.size() - 2 * sizeof(double));
    ELDouble q;
    Archive in(bytes);
    q.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(q.GetMin(), 0.0);
    EXPECT_EQ(q.GetMax(), 0.0);
    EXPECT_EQ(q.Value(), 2.5e6);
}

TEST(ELDoubleRecord, EveryTruncationIsCorruptAndChangesNothing) {
    ELDouble p;
    const std::vector<BYTE> bytes = Store(*MakeStoredParameter(p));
    // Every prefix shorter than the record, from empty to one byte short, must throw
    // ArchiveException.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ELDouble q("before");
        Archive in(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(n)), "design.qel");
        EXPECT_THROW(q.Serialize(in), ArchiveException) << n;
        // The name before and the initial flags show that a read which throws leaves every field
        // of the parameter as it was.
        EXPECT_STREQ(q.GetName(), "before");
        EXPECT_EQ(q.GetParamFlags(), ELDouble::kInitialFlags);
    }
}

TEST(ELDoubleRecord, FieldsInFileOrderAndWidth) {
    ELDouble p;
    p.Init("Kv", nullptr, 1, ELD_CHOICES | ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE | ELD_CHANGED, 2.5e6,
           "Hz/V");
    const double choices[] = {1e6, 2.5e6};
    p.SetChoices(2, choices);
    p.SetLimits(0.5e6, 8e6);
    p.SetHelpId(321);
    p.SetStepMode(ELD_STEP_E24);
    p.SetAlternateValue(1e6);
    // The reference value 3e6 differs from the value, so its slot can be told apart in the
    // expected bytes.
    p.SetReferenceValue(3e6);

    RecordBytes expected;
    // Field order: version word, name, digit word 3, value, step factor 1.1f, reference value,
    // step 1.0f, saved value 0, alternate value, an int32 5, flags, unit, help id, choice count
    // with the choices, then the two limits.
    expected.Put<WORD>(0x0102).Text("Kv").Put<std::int32_t>(3).Put<double>(2.5e6).Put<float>(1.1f);
    expected.Put<double>(3e6).Put<float>(1.0f).Put<double>(0).Put<double>(1e6).Put<std::int32_t>(5);
    expected.Put<DWORD>(ELD_CHOICES | ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE | ELD_CHANGED).Text("Hz/V");
    expected.Put<std::int32_t>(321).Put<std::int32_t>(2).Put<double>(1e6).Put<double>(2.5e6);
    expected.Put<double>(0.5e6).Put<double>(8e6);
    EXPECT_EQ(Store(p), expected.bytes);
}

TEST(ELDoubleRecord, AParameterStoredWithItsAlternateShownKeepsItsOwnValue) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("Vtune", &owner, 1, ELD_ALT_TOGGLE, 1.5, "V");
    p.SetAlternateValue(0.8);
    // The alternate 0.8 is shown when stored. The record keeps 0.8 as the value and 1.5 as the
    // saved value, so reading gives back both, and switching back restores 1.5 with its text.
    p.SelectAlternate(0, true);
    const std::vector<BYTE> bytes = Store(p);

    ELDouble q;
    Archive in(bytes);
    q.Serialize(in);
    EXPECT_EQ(q.Value(), 0.8);
    EXPECT_EQ(q.GetSavedValue(), 1.5);
    EXPECT_EQ(q.NQStringSource::GetText(), p.NQStringSource::GetText());
    EXPECT_EQ(Store(q), bytes);
    q.SelectAlternate(1, true);
    EXPECT_EQ(q.Value(), 1.5);
    EXPECT_EQ(q.NQStringSource::GetText(), q.FormatValue(1.5));
}

TEST(ELDoubleRecord, AStoredFieldThatIsNoFiniteNumberKeepsWhatTheParameterWasMadeWith) {
    ELDouble p;
    const std::vector<BYTE> bytes = Store(*MakeStoredParameter(p));
    // Where each floating field of the "Kv" record lies: the version word, the
    // name and the digit word come first, and the limits close the record.
    struct Field {
        const char* name;
        std::size_t offset;
        bool single;
        std::function<double(const ELDouble&)> get;
    };
    // The offsets follow the widths. The version word, the name and the 4-byte digit word end at
    // 9. Then value 8 bytes to 17, factor 4 to 21, reference 8 to 29, step 4 to 33 and saved value
    // 8 to 41. From the end, the limits take 16 bytes, and the choice at index 1 of three starts
    // two doubles before them.
    const std::size_t end = bytes.size();
    const Field fields[] = {
        {"value", 9, false, [](const ELDouble& q) { return q.Value(); }},
        {"step factor", 17, true, [](const ELDouble& q) { return double{q.GetFactor()}; }},
        {"reference value", 21, false, [](const ELDouble& q) { return q.GetReferenceValue(); }},
        {"step", 29, true, [](const ELDouble& q) { return double{q.GetIncrement()}; }},
        {"saved value", 33, false, [](const ELDouble& q) { return q.GetSavedValue(); }},
        {"alternate value", 41, false, [](const ELDouble& q) { return q.GetAlternateValue(); }},
        {"choices", end - 16 - 2 * 8, false, [](const ELDouble& q) { return q.GetChoiceValues()[1]; }},
        {"lower limit", end - 16, false, [](const ELDouble& q) { return q.GetMin(); }},
        {"upper limit", end - 8, false, [](const ELDouble& q) { return q.GetMax(); }},
    };
    // The parameter as its object made it, before the record is read.
    const auto made = [](ELDouble& q) {
        q.Init("Kv", nullptr, 1, ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE, 7e6, "Hz/V");
        q.SetLimits(1e5, 9e6);
        q.SetFactor(1.5f);
        q.SetIncrement(2.0f);
        q.SetAlternateValue(3e6);
        const double choices[] = {5e6, 6e6};
        q.SetChoices(2, choices);
    };
    for (const Field& f : fields) {
        for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(x));
            std::vector<BYTE> damaged = bytes;
            if (f.single) {
                // Single-width fields are written as float. NaN and the infinities survive the
                // narrowing, so each slot really holds a non-finite number.
                const float v = static_cast<float>(x);
                std::memcpy(damaged.data() + f.offset, &v, sizeof v);
            } else {
                std::memcpy(damaged.data() + f.offset, &x, sizeof x);
            }
            ELDouble fresh, q;
            made(fresh);
            made(q);
            Archive in(damaged);
            q.Serialize(in);
            EXPECT_TRUE(in.AtEnd());
            // A damaged saved value falls back to the made value 7e6, not to a saved value of its
            // own. Damaged choices fall back to the made list, whose entry 1 is 6e6. Any other
            // field falls back to what made gave it.
            const double expected = std::string(f.name) == "saved value" ? fresh.Value()
                                    : std::string(f.name) == "choices"   ? fresh.GetChoiceValues()[1]
                                                                         : f.get(fresh);
            EXPECT_EQ(f.get(q), expected);
            const std::string token = std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf";
            // The fault names the kind of number and the field. Choices are named as a group
            // rather than by entry.
            const std::string what = std::string(f.name) == "choices" ? token + " among its choices"
                                                                      : token + " for its " + f.name;
            EXPECT_EQ(q.GetStoredFault(),
                      "the stored \"Kv\" is not a finite number (" + what + "): its default is used instead");
            // Every other field is the record's.
            for (const Field& other : fields) {
                if (&other != &f && std::string(other.name) != "choices") {
                    EXPECT_EQ(other.get(q), other.get(p)) << other.name;
                }
            }
        }
    }
    // A whole record leaves no fault behind.
    ELDouble q;
    made(q);
    Archive in(bytes);
    q.Serialize(in);
    EXPECT_EQ(q.GetStoredFault(), "");
}

// A display field the program never writes (a digit word Properties or a
// template cannot give, a unit of a mark no unit uses, a choice's value that
// is none of its choices) is not taken: the field keeps what the parameter
// was made with, and the parameter says so. What the program writes is kept.
TEST(ELDoubleRecord, ADisplayFieldTheProgramNeverWritesKeepsWhatTheParameterWasMadeWith) {
    struct Case {
        std::int32_t word;
        const char* unit;
        double value;
        bool kept;
    };
    constexpr std::int32_t kAuto = ELD_PREC_AUTO_DIGITS;
    // Worked digit words: kAuto|0x73 has least 3 and greatest 7, 0x03 a greatest of 0 meaning 10,
    // and 0xA1 greatest 10 with least 1. Refused are 0x70 for a least of 0, 0xB3 for a greatest of
    // 11 and 0x473 for a greatest field of 0x47. Without kAuto, 11, 0x13 and 0xFFFF exceed ten
    // digits, and ELD_PREC_FIXED alone carries no count.
    const Case cases[] = {
        // Digit words: 1 to 10 digits, fixed or kept decimals alike; with
        // automatic digits a least of 1 to 10 (bits 0-3) and a greatest of
        // up to 10 (bits 4-9, 0 for 10); 0, an older record's "no count".
        {3, "Hz", 2, true},
        {10, "Hz", 2, true},
        {ELD_PREC_FIXED | 1, "Hz", 2, true},
        {ELD_PREC_KEEP_DIGITS | 10, "Hz", 2, true},
        {kAuto | 0x73, "Hz", 2, true},
        {kAuto | 0x79, "Hz", 2, true}, // Properties sets the least alone
        {kAuto | 0x03, "Hz", 2, true},
        {kAuto | 0xA1, "Hz", 2, true},
        {0, "Hz", 2, true},
        {0xFFFF, "Hz", 2, false},
        {11, "Hz", 2, false},
        {0x13, "Hz", 2, false},
        {ELD_PREC_FIXED, "Hz", 2, false},
        {kAuto | 0x70, "Hz", 2, false},
        {kAuto | 0xB3, "Hz", 2, false},
        {kAuto | 0x473, "Hz", 2, false},
        // Units: letters, digits, blanks, the marks units use and
        // characters beyond ASCII; no control character, no other mark,
        // nothing that is not UTF-8 text.
        {3, "", 2, true},
        {3, "dBc/Hz", 2, true},
        {3,
         "\xC2\xB0"
         "C",
         2, true},
        {3, "furlongs (per) fortnight^2", 2, true},
        {3, "H~", 2, false},
        {3, "H{", 2, false},
        {3, "#Hz", 2, false},
        {3, "Hz@", 2, false},
        {3, "H\x08z", 2, false},
        {3, "H\xC8", 2, false},
        {3, "H\xC2\x85", 2, false},
        // A value among the choices, and one that is none of them.
        {3, "Hz", 5, true},
        {3, "Hz", 3, false},
    };
    const auto made = [](ELDouble& q) {
        q.Init("Fpd", nullptr, 1, ELD_ENG_MULTIPLIERS | ELD_CHOICES, 1, "Hz");
        const double choices[] = {1, 2, 5};
        q.SetChoices(3, choices);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("0x%x \"%s\" %g", static_cast<unsigned>(c.word), c.unit, c.value));
        ELDouble p;
        made(p);
        p.SetPrecisionWord(c.word);
        p.SetUnits(c.unit, false);
        // SetValueRaw places 3 in the record although it is none of 1, 2 and 5. The reader must
        // refuse it.
        p.SetValueRaw(c.value);
        const std::vector<BYTE> bytes = Store(p);
        ELDouble q;
        made(q);
        Archive in(bytes);
        q.Serialize(in);
        EXPECT_TRUE(in.AtEnd());
        // Each case damages at most one field. The expected fallbacks are the made values: digit
        // word 3, unit Hz and value 1.
        const bool wordKept = q.GetPrecisionWord() == c.word;
        const bool unitKept = q.GetUnit() == c.unit;
        const bool valueKept = q.Value() == c.value;
        EXPECT_EQ(wordKept && unitKept && valueKept, c.kept);
        EXPECT_EQ(q.GetStoredFault().empty(), c.kept) << q.GetStoredFault();
        if (c.kept) {
            // A kept record must write back byte for byte.
            EXPECT_EQ(Store(q), bytes);
            continue;
        }
        // Only the damaged field is the parameter's own.
        EXPECT_EQ(q.GetPrecisionWord(), wordKept ? c.word : 3);
        EXPECT_EQ(q.GetUnit(), unitKept ? c.unit : "Hz");
        EXPECT_EQ(q.Value(), valueKept ? c.value : 1);
        const std::string field = !wordKept   ? Format("the digit word 0x%x", static_cast<unsigned>(c.word))
                                  : !unitKept ? "the unit \"" + PrintableText(c.unit) + "\""
                                              : "the value 3, which is none of its choices";
        EXPECT_EQ(q.GetStoredFault(), "the stored \"Fpd\" holds what the program never writes (" + field +
                                          "): the template's is used instead");
    }
}

TEST(ELDoubleRecord, AStoredValueThatIsNoFiniteNumberReturnsACalculatedValueToTheProgram) {
    RecordingOwner owner;
    ELDouble p;
    p.Init("Stop Time", &owner, 6, ELD_LINKABLE, 50e-6, "s");
    // A NaN user value is stored with ELD_USER_VALUE set.
    p.ApplyUserValue(std::numeric_limits<double>::quiet_NaN(), false, false);
    ASSERT_TRUE(p.HasFlag(ELD_USER_VALUE));
    const std::vector<BYTE> bytes = Store(p);

    ELDouble q;
    q.Init("Stop Time", &owner, 6, ELD_LINKABLE, 50e-6, "s");
    Archive in(bytes);
    q.Serialize(in);
    // On reading, the non-finite value is dropped together with its user flags. The parameter is
    // left Linked with the value it was made with, 50e-6.
    EXPECT_EQ(q.Value(), 50e-6);
    EXPECT_EQ(q.GetLinkState(), LinkState::Linked);
    EXPECT_FALSE(q.HasFlag(ELD_USER_VALUE | ELD_USER_ACCEPTED));
}

TEST(ELDoubleRecord, AChoiceCountBeyondTheBytesLeftIsCorrupt) {
    ELDouble p;
    p.Init("p", nullptr, 1, ELD_CHOICES, 1, "");
    Archive ar;
    p.Serialize(ar);
    std::vector<BYTE> bytes = ar.Bytes();
    // The choice count is the last int32 of a record with an empty choice list.
    bytes[bytes.size() - 4] = 0xFF;
    bytes[bytes.size() - 3] = 0xFF;
    bytes[bytes.size() - 2] = 0xFF;
    bytes[bytes.size() - 1] = 0x0F;
    ELDouble q;
    Archive in(bytes);
    // The count claims far more choices than bytes remain, so the reader must throw rather than
    // read past the end.
    EXPECT_THROW(q.Serialize(in), ArchiveException);
}

} // namespace

namespace {

TEST(ELDoubleIcons, CheckToggleFlipsNotifiesAndFollowsTheBroadcasts) {
    RecordingOwner owner;
    EdListModel list;
    ELDouble p;
    p.Init("Enable", &owner, 8, ELD_CHECK_TOGGLE, 1, nullptr);
    p.SetIconFlags(ELD_ICON_TOGGLE);
    p.AttachRow(list.AddRow(0, nullptr));
    ELIconSubItem* icon = p.GetIconCell();
    EXPECT_EQ(icon->iconIndex, kIconUnchecked);
    // A click checks the toggle, changes the icon and counts one update.
    EXPECT_TRUE(icon->Activate());
    EXPECT_TRUE(p.HasFlag(ELD_CHECKED));
    EXPECT_EQ(icon->iconIndex, kIconChecked);
    EXPECT_EQ(owner.updates.size(), 1u);

    // 101 with 0 unchecks (telling the owner) and hides the icon.
    p.OnBroadcast(kBroadcastIconCheck, 0);
    EXPECT_FALSE(p.HasFlag(ELD_CHECKED));
    EXPECT_FALSE(icon->IsVisible());
    EXPECT_FALSE(icon->IsActive());
    EXPECT_EQ(owner.updates.size(), 2u);
    // A hidden, inactive icon ignores clicks.
    EXPECT_FALSE(icon->Activate());

    // 102 with 0 checks and shows the icon without letting it be clicked.
    p.OnBroadcast(kBroadcastIconToggle, 0);
    EXPECT_TRUE(p.HasFlag(ELD_CHECKED));
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_FALSE(icon->IsActive());

    // The remembered icon state survives a new row.
    p.DetachRow();
    EXPECT_EQ(p.GetIconFlags() & (ELD_ICON_SAVED_ACTIVE | ELD_ICON_SAVED_VISIBLE),
              static_cast<unsigned>(ELD_ICON_SAVED_VISIBLE));
}

TEST(ELDoubleIcons, RevertBroadcastReturnsLibraryAndLinkedValues) {
    RecordingOwner owner;
    ELDouble lib;
    lib.Init("Fxtal", &owner, 1, ELD_FROM_LIBRARY | ELD_EDITABLE, 16e6, "Hz");
    // The override lets the library parameter take a user value. The revert broadcast drops it,
    // restoring 16e6 and clearing ELD_USER_ACCEPTED.
    lib.SetLibraryOverride(true);
    lib.ApplyUserValue(20e6, true, true);
    EXPECT_EQ(lib.Value(), 20e6);
    lib.OnBroadcast(kBroadcastRevertUserValues, 0);
    EXPECT_EQ(lib.Value(), 16e6);
    EXPECT_FALSE(lib.HasFlag(ELD_USER_ACCEPTED));

    ELDouble linked;
    linked.Init("Fpd", &owner, 2, ELD_LINKABLE, 1e6, "Hz");
    linked.ApplyUserValue(2e6, true, true);
    // The same broadcast makes an Unlinked parameter Linked again.
    linked.OnBroadcast(kBroadcastRevertUserValues, 0);
    EXPECT_EQ(linked.GetLinkState(), LinkState::Linked);
}

TEST(ELDoubleIcons, LinkAndHelpIconsGoToTheOwnerAndTheHelp) {
    RecordingHelpViewer help;
    ScopedHelpViewer installedHelp(&help);
    RecordingOwner owner;
    ELDouble link;
    link.Init("Fref", &owner, 5, 0, 1, nullptr);
    link.SetIconFlags(ELD_ICON_LINK);
    EXPECT_EQ(link.GetIconState(), kIconLink);
    // A link-icon click goes to the owner as kItemEventLinkClick, the second event it recorded.
    EXPECT_EQ(link.OnItemEvent(kItemIcon, kItemEventIconClick, 0), 1);
    ASSERT_EQ(owner.events.size(), 2u);
    EXPECT_EQ(owner.events[1].kind, kItemEventLinkClick);

    ELDouble helped;
    helped.Init("Kv", nullptr, 1, 0, 1, nullptr);
    helped.SetIconFlags(ELD_ICON_HELP);
    helped.SetHelpId(99);
    EXPECT_EQ(helped.GetIconState(), kIconHelp);
    EXPECT_EQ(helped.GetItemTip(kItemIcon), kTipHelpIcon);
    // A help-icon click opens help id 99 in the installed viewer.
    helped.OnItemEvent(kItemIcon, kItemEventIconClick, 0);
    EXPECT_EQ(help.Opened(), std::vector<int>{99});
}

} // namespace

namespace {

TEST(ELDouble, PrecisionTakesOnlyOneToTenDigitsAndReplacesTheFormatBits) {
    ELDouble p;
    p.Init("p", nullptr, 1, 0, 1.23456, nullptr);
    p.SetPrecisionWord(3 | ELD_PREC_FIXED);
    // 0 and 11 lie outside one to ten and change nothing. 4 is taken, drops ELD_PREC_FIXED and
    // reformats the text.
    p.SetPrecision(0, true);
    p.SetPrecision(11, true);
    EXPECT_EQ(p.GetPrecisionWord(), 3 | ELD_PREC_FIXED);
    p.SetPrecision(4, true);
    EXPECT_EQ(p.GetPrecisionWord(), 4);
    EXPECT_EQ(p.GetText(), p.FormatValue(1.23456));
}

TEST(ELDouble, ApplyingTheValueHeldWithoutAskingRecordsNoUserValue) {
    ELDouble p;
    p.Init("p", nullptr, 1, ELD_LINKABLE | ELD_CHANGED, 5, nullptr);
    const unsigned flags = p.GetParamFlags();
    // With 5 already held and the last argument false, nothing is recorded: the flags are
    // unchanged and the parameter stays Linked, yet the call still returns 1.
    EXPECT_EQ(p.ApplyUserValue(5, true, false), 1);
    EXPECT_EQ(p.GetParamFlags(), flags);
    EXPECT_EQ(p.GetLinkState(), LinkState::Linked);
}

} // namespace
