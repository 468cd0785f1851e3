/*
 * Tests an option-list parameter model that keeps a chosen option or free text, shown through a
 * list row's text and icon cells. The tests drive it three ways: directly, through its owner, and
 * through the row. The owner is set with SetOwner before options or edits; the RecordingOwner logs
 * each update and notify and can refuse through its accept flag. The serialization tests pin the
 * record layout: a version WORD, a flags DWORD, text, name, two int32s, then counted option lists.
 * They also show how damaged records are rejected or repaired. The icon and validation tests cover
 * check and alternate toggles, required text and short text.
 */
#include "core/parameters/el_model.h"

#include "platform/format.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/core/parameters/param_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A choice of options shown in a list row, its owner's answers and the
// list's tips recorded.
struct ChoiceOnARow {
    // Wires the observer, owner (item id 1), flags and options before the row is attached; each
    // test then works through the attached row's text and icon cells.
    ChoiceOnARow(const char* name, unsigned flags, std::vector<CStringWithID> options) : m(name) {
        list.SetObserver(&observer);
        m.SetOwner(&owner, 1);
        m.ModifyFlags(0, flags);
        m.SetOptions(static_cast<int>(options.size()), options.data());
        m.AttachRow(list.AddRow(0, nullptr));
    }
    RecordingOwner owner;
    EdListModel list;
    RecordingListObserver observer;
    // Declared after owner, list and observer, so the language builds it after them and destroys
    // it before them, while the pointers it holds still point at live objects.
    ELModel m;
};

// Gathers the full choice list into one vector so a test can compare every entry, in order, with a
// single expectation.
Strings Choices(ELModel& m) {
    Strings out;
    m.GetChoices(out);
    return out;
}

TEST(ELModel, OptionListPutsNoneAndCustomFirstAndKeepsTheSelection) {
    ELModel m("LoopFilter");
    m.ModifyFlags(0, ELM_LIST | ELM_NONE | ELM_CUSTOM);
    const Strings ab = {"A", "B"};
    m.SetOptionList(&ab, true);
    // ELM_NONE and ELM_CUSTOM put "none" and "custom" ahead of the caller's entries.
    EXPECT_EQ(Choices(m), (Strings{"none", "custom", "A", "B"}));
    // With nothing chosen yet, the first choice is the one shown.
    EXPECT_EQ(m.NQStringSource::GetText(), "none");
    ASSERT_EQ(m.SelectText("A", true), 1);
    m.SetOptionList(&ab, true);
    // "A" moves from index 1 to index 2 because "none" and "custom" precede it, so the kept
    // selection follows the text rather than the old index.
    EXPECT_EQ(m.GetSelectedIndex(), 2);
    EXPECT_EQ(m.NQStringSource::GetText(), "A");

    m.ModifyFlags(0, ELM_IDEAL);
    m.SetOptionList(&ab, true);
    // ELM_IDEAL slots "ideal" between "none" and "custom".
    EXPECT_EQ(Choices(m), (Strings{"none", "ideal", "custom", "A", "B"}));
}

TEST(ELModel, EmptyOptionListSelectsNothing) {
    ELModel m("m");
    m.ModifyFlags(0, ELM_LIST);
    // A null list leaves index 0 and an empty text rather than failing.
    m.SetOptionList(nullptr, true);
    EXPECT_EQ(m.GetSelectedIndex(), 0);
    EXPECT_EQ(m.NQStringSource::GetText(), "");
}

TEST(ELModel, RefusedTextKeepsIndexTextAndTheUserChoice) {
    RecordingOwner owner;
    ELModel m("m");
    m.SetOwner(&owner, 2);
    m.ModifyFlags(0, ELM_LIST | ELM_LINKABLE);
    const Strings abc = {"A", "B", "C"};
    m.SetOptionList(&abc, true);
    // The user picks B: Unlinked.
    ASSERT_EQ(m.ApplyUserText("B", true), 1);
    // Sets these flags by hand so the check below would catch a refusal that clears them.
    m.ModifyFlags(0, ELM_USER_CHOICE | ELM_USER_ACCEPTED);
    const unsigned flags = m.GetParamFlags();

    // "Z" is not a choice, so both calls return 0 and the index, text, flags and link state all
    // stay on B.
    EXPECT_EQ(m.SelectText("Z", true), 0);
    EXPECT_EQ(m.ApplyUserText("Z", true), 0);
    EXPECT_EQ(m.GetSelectedIndex(), 1);
    EXPECT_EQ(m.NQStringSource::GetText(), "B");
    EXPECT_EQ(m.GetParamFlags(), flags);
    EXPECT_EQ(m.GetLinkState(), LinkState::Unlinked);

    // The owner's refusal rolls the selection back too.
    owner.accept = false;
    // Here "C" is a valid choice, but the owner's refusal makes ApplyUserText return 0 and puts
    // the index back on B.
    EXPECT_EQ(m.ApplyUserText("C", true), 0);
    EXPECT_EQ(m.GetSelectedIndex(), 1);
    EXPECT_EQ(m.NQStringSource::GetText(), "B");
    EXPECT_EQ(m.GetParamFlags(), flags);
}

TEST(ELModel, SwitchAnnouncesTheSelectionBeforeTheOwnerIsAsked) {
    RecordingOwner owner;
    ELModel m("Kind");
    m.SetOwner(&owner, 5);
    const CStringWithID options[] = {{"PFD", 1}, {"Digital", 0}, {"Analog", 2}};
    m.SetOptions(3, options);
    // The option shown first is the one with id 0, "Digital", although it is listed second.
    EXPECT_EQ(m.NQStringSource::GetText(), "Digital");
    EXPECT_EQ(m.GetSelectedId(), 0);
    // Once marked, a user change sends the owner a notify of kind 1 with item id 5 before its
    // update.
    m.MarkSwitch(1);
    ASSERT_EQ(m.ApplyUserText("Analog", true), 1);
    EXPECT_EQ(owner.log, (Strings{"notify", "update"}));
    EXPECT_EQ(owner.notifies[0].itemId, 5);
    EXPECT_EQ(owner.notifies[0].kind, 1);
}

TEST(ELModel, PageKeysStepThroughTheOptions) {
    RecordingOwner owner;
    ELModel m("m");
    m.SetOwner(&owner, 1);
    const CStringWithID options[] = {{"one", 10}, {"two", 20}};
    m.SetOptions(2, options);
    m.SelectIndex(0, true);
    // Page Up moves from index 0 to the next option; a key step counts as a user choice, so the
    // user id becomes 20.
    m.OnItemEvent(kItemValueText, kItemEventKey, kKeyPageUp);
    EXPECT_EQ(m.NQStringSource::GetText(), "two");
    EXPECT_EQ(m.GetUserId(), 20);
    EXPECT_TRUE(m.HasFlag(ELM_USER_CHOICE));
    // The last option: nothing happens.
    m.OnItemEvent(kItemValueText, kItemEventKey, kKeyPageUp);
    EXPECT_EQ(m.NQStringSource::GetText(), "two");
    // Only the first key press reached the owner; the one at the last option sent no update.
    EXPECT_EQ(owner.updates.size(), 1u);
    // A step past either end is refused, naming the end.
    EXPECT_EQ(m.Step(true).Words(), "last entry of the list");
    // Stepping back from "two" is taken and lands on "one"; the next step back is refused and
    // names the first end.
    ASSERT_TRUE(m.Step(false).Taken());
    EXPECT_EQ(m.Step(false).Words(), "first entry of the list");
    EXPECT_EQ(m.NQStringSource::GetText(), "one");
}

TEST(ELModel, LinkStatesOfAProgramChoice) {
    RecordingOwner owner;
    EdListModel list;
    ELModel m("Prescaler");
    m.SetOwner(&owner, 9);
    m.ModifyFlags(0, ELM_LINKABLE | ELM_EDITABLE);
    const CStringWithID options[] = {{"P/P+1 8/9", 8}, {"P/P+1 16/17", 16}};
    m.SetOptions(2, options);
    m.AttachRow(list.AddRow(0, nullptr));
    ELStringSubItem* cell = m.GetRow()->GetTextCell();
    ELIconSubItem* icon = m.GetRow()->GetIconCell();
    // A freshly attached choice the user has not touched shows as linked.
    EXPECT_EQ(icon->iconIndex, kIconLinked);

    // The user picks an option: Unlinked, blue.
    ASSERT_TRUE(cell->CommitEdit("P/P+1 16/17"));
    EXPECT_EQ(m.GetLinkState(), LinkState::Unlinked);
    EXPECT_EQ(icon->iconIndex, kIconUnlinked);
    EXPECT_EQ(cell->GetTextColour(), kColourBlue);
    EXPECT_EQ(m.GetUserId(), 16);

    // The program chooses: Force linked, red, the program's option shown.
    EXPECT_EQ(m.SetCalculatedId(8), 1);
    EXPECT_EQ(m.GetLinkState(), LinkState::ForceLinked);
    EXPECT_EQ(icon->iconIndex, kIconForceLinked);
    EXPECT_EQ(cell->GetTextColour(), kColourRed);
    EXPECT_EQ(cell->GetText(), "P/P+1 8/9");

    // A click does nothing in Force linked ...
    const std::size_t told = owner.updates.size();
    // In Force linked, clicking the icon neither changes the state nor tells the owner.
    icon->Activate();
    EXPECT_EQ(m.GetLinkState(), LinkState::ForceLinked);
    EXPECT_EQ(owner.updates.size(), told);

    // ... and returns Unlinked to Linked.
    ASSERT_TRUE(cell->CommitEdit("P/P+1 16/17"));
    icon->Activate();
    EXPECT_EQ(m.GetLinkState(), LinkState::Linked);
    EXPECT_EQ(icon->iconIndex, kIconLinked);
    EXPECT_EQ(cell->GetTextColour(), kColourWindowText);
}

// The row's keys and link icon are edits the owner may refuse: a refusal
// leaves the choice as it was, in its colour, and shows as the row's tip.
TEST(ELModel, ARefusedStepOrReturnToTheProgramsChoiceChangesNothing) {
    ChoiceOnARow row("Prescaler", ELM_LINKABLE | ELM_EDITABLE, {{"8/9", 8}, {"16/17", 16}, {"32/33", 32}});
    ELModel& m = row.m;
    RecordingOwner& owner = row.owner;
    RecordingListObserver& observer = row.observer;
    ELStringSubItem* cell = m.GetRow()->GetTextCell();
    ASSERT_TRUE(cell->CommitEdit("16/17"));
    ASSERT_EQ(m.GetLinkState(), LinkState::Unlinked);
    const unsigned flags = m.GetParamFlags();

    owner.accept = false;
    const struct {
        const char* what;
        std::function<void()> act;
    } actions[] = {
        {"Page Up", [&] { cell->OnKey(kKeyPageUp); }},
        {"Page Down", [&] { cell->OnKey(kKeyPageDown); }},
        {"Home", [&] { cell->OnKey(kKeyHome); }},
        {"link icon", [&] { m.GetRow()->GetIconCell()->Activate(); }},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.what);
        const std::size_t told = owner.updates.size();
        const std::size_t tips = observer.tips.size();
        a.act();
        // Each action asks the owner exactly once, so the refusal that follows is the owner's, not
        // a no-op inside the model.
        EXPECT_EQ(owner.updates.size(), told + 1);
        EXPECT_EQ(m.GetParamFlags(), flags);
        // Index 1 is "16/17", the user's pick from before the refusals.
        EXPECT_EQ(m.GetSelectedIndex(), 1);
        EXPECT_EQ(cell->GetText(), "16/17");
        EXPECT_EQ(cell->GetTextColour(), kColourBlue);
        ASSERT_EQ(observer.tips.size(), tips + 1);
        // The tip text must begin with the quoted parameter name.
        EXPECT_EQ(observer.tips.back().text.find("\"Prescaler\" was not"), 0u) << observer.tips.back().text;
    }
    // Refusals surface only as row tips, never as messages.
    EXPECT_TRUE(observer.messages.empty());
}

// A text typed on a list of named entries takes the first entry that starts
// with it, letter case and blanks aside; one that starts none is refused.
TEST(ELModel, TypedTextTakesTheFirstEntryStartingWithIt) {
    ChoiceOnARow row("Prop. Model", ELM_EDITABLE,
                     {{"Free Space", 1}, {"Two Ray", 2}, {"Path Loss Exponent", 3}});
    ELModel& m = row.m;
    RecordingListObserver& observer = row.observer;
    ELStringSubItem* cell = m.GetRow()->GetTextCell();
    const struct {
        const char* typed;
        const char* taken; // null: refused
    } cases[] = {{"Two Ray", "Two Ray"},
                 {"path", "Path Loss Exponent"},
                 {"tworay", "Two Ray"},
                 {"F", "Free Space"},
                 {"Three Ray", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Keeps the text from before the commit, so a refused case can check that nothing changed.
        const std::string before = m.NQStringSource::GetText();
        const std::size_t tips = observer.tips.size();
        EXPECT_EQ(cell->CommitEdit(c.typed), c.taken != nullptr);
        EXPECT_EQ(m.NQStringSource::GetText(), c.taken ? c.taken : before);
        if (!c.taken) {
            ASSERT_EQ(observer.tips.size(), tips + 1);
            EXPECT_EQ(observer.tips.back().title, "Not in the list");
        }
    }
    m.DetachRow();
}

TEST(ELModel, MenuHoldsOnlyWhatsThisAndOpensHelp) {
    RecordingHelpViewer help;
    // Installs the recording viewer for this test's scope, so "What's this" opens it and not a
    // real help window.
    ScopedHelpViewer installedHelp(&help);
    ELModel m("m");
    ContextMenu menu;
    m.GetContextMenu(menu);
    // Without a help id, the menu stays empty.
    EXPECT_TRUE(menu.items.empty());
    m.SetHelpId(1234);
    m.GetContextMenu(menu);
    ASSERT_EQ(menu.items, (std::vector<ContextMenuItem>{{ID_ROW_WHATS_THIS, "What's this"}}));
    // Running the item returns 1 and opens help at the id set above.
    EXPECT_EQ(menu.Run(ID_ROW_WHATS_THIS), 1);
    EXPECT_EQ(help.Opened(), std::vector<int>{1234});
    // The numeric menu's commands are not this menu's.
    EXPECT_EQ(m.OnMenuCommand(ID_PARAM_WHATS_THIS, kMenuRun, nullptr, nullptr), 0);
    EXPECT_EQ(m.OnMenuCommand(ID_PARAM_SET_UNUSED, kMenuRun, nullptr, nullptr), 0);
}

// Writes the model into a fresh archive and returns the raw bytes, so tests can compare records
// byte for byte.
std::vector<BYTE> Store(ELModel& m) {
    Archive ar;
    m.Serialize(ar);
    return ar.Bytes();
}

TEST(ELModelRecord, FreeTextAndListsRoundTripByteIdentically) {
    ELModel m("Comment");
    m.SetText("Band 3, 868.3 MHz");
    m.ModifyFlags(0, ELM_USER_CHOICE);
    m.SetHelpId(55);
    m.SetOptionArray({"x", "y"});
    const std::vector<BYTE> bytes = Store(m);
    // The record opens with version WORD 2, low byte first.
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x00);

    ELModel q;
    Archive in(bytes);
    q.Serialize(in);
    // The loader must use up every byte the writer produced.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(q.NQStringSource::GetText(), "Band 3, 868.3 MHz");
    EXPECT_STREQ(q.GetName(), "Comment");
    EXPECT_EQ(q.GetParamFlags(), m.GetParamFlags());
    // Storing the loaded copy must give the same bytes again, so nothing is lost or added on the
    // way.
    EXPECT_EQ(Store(q), bytes);

    ELModel l("Filter");
    l.ModifyFlags(0, ELM_LIST | ELM_NONE);
    const Strings ab = {"A", "B"};
    l.SetOptionList(&ab, true);
    l.SelectText("B", true);
    const std::vector<BYTE> listBytes = Store(l);
    ELModel r;
    Archive listIn(listBytes);
    r.Serialize(listIn);
    // With only ELM_NONE, the choices are {"none","A","B"}, so B reloads at index 2.
    EXPECT_EQ(r.GetSelectedIndex(), 2);
    EXPECT_EQ(Store(r), listBytes);
}

TEST(ELModelRecord, FieldsInFileOrderAndWidth) {
    ELModel l("Filter");
    l.ModifyFlags(0, ELM_LIST | ELM_NONE);
    const Strings ab = {"A", "B"};
    l.SetOptionList(&ab, true);
    l.SelectText("B", true);
    l.SetHelpId(7);
    l.SetOptionArray({"x"});

    RecordBytes expected;
    // The layout is version 2, the flags, the text, then the name; the selected index 2 and help
    // id 7 follow as int32s.
    expected.Put<WORD>(2).Put<DWORD>(ELM_LIST | ELM_NONE).Text("B").Text("Filter");
    expected.Put<std::int32_t>(2).Put<std::int32_t>(7);
    // The stored option list includes the generated "none" entry, count 3; the option array
    // follows with its own WORD count.
    expected.Put<WORD>(3).Text("none").Text("A").Text("B");
    expected.Put<WORD>(1).Text("x");
    EXPECT_EQ(Store(l), expected.bytes);
}

TEST(ELModelRecord, VersionOneHasNoOptionArray) {
    ELModel m("m");
    m.SetText("t");
    std::vector<BYTE> bytes = Store(m);
    // Marks the record as version 1 and drops the option array's two-byte count, which version 1
    // records do not have.
    bytes[0] = 1;
    bytes.pop_back(); // the empty array's count, a one-WORD count ...
    bytes.pop_back(); // ... of two bytes
    ELModel q;
    Archive in(bytes);
    q.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(q.NQStringSource::GetText(), "t");
}

TEST(ELModelRecord, EveryTruncationAndAnOversizedCountAreCorrupt) {
    ELModel m("m");
    m.ModifyFlags(0, ELM_LIST);
    const Strings ab = {"alpha", "beta"};
    m.SetOptionList(&ab, true);
    m.SetOptionArray({"gamma"});
    const std::vector<BYTE> bytes = Store(m);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ELModel q("before");
        // Every proper prefix of a valid record must throw, even a cut inside the final count.
        Archive in(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_THROW(q.Serialize(in), ArchiveException) << n;
        // A failed load leaves the name as it was, even though the name field comes early in the
        // record.
        EXPECT_STREQ(q.GetName(), "before");
    }
    // A list count of 65535 and more is a WORD 0xFFFF and a DWORD; one far
    // beyond the bytes left must be refused before anything is allocated.
    Archive ar;
    // A valid header: version 2, no flags, empty text, name "m", selection 0 and help id 0.
    ar << WORD(2) << DWORD(0) << std::string() << std::string("m") << std::int32_t(0) << std::int32_t(0);
    // 0xFFFF escapes to a DWORD count; 0x7FFFFFFF entries with no bytes left must throw.
    ar << WORD(0xFFFF) << DWORD(0x7FFFFFFF);
    ELModel q;
    Archive in(ar.Bytes());
    EXPECT_THROW(q.Serialize(in), ArchiveException);
}

// The switch mark is the binding's: a record neither sets it nor clears it,
// and every other stored flag is the record's.
TEST(ELModelRecord, SwitchMarkIsTheTemplatesNotTheRecords) {
    for (const bool markedBeforeLoading : {false, true}) {
        Archive ar;
        // The stored ELM_SWITCH is the opposite of the pre-load mark, so a load that copied it
        // would fail in both rounds.
        ar << WORD(2) << DWORD(ELM_OPTIONS | ELM_USER_CHOICE | (markedBeforeLoading ? 0u : ELM_SWITCH))
           << std::string("B") << std::string("Kind") << std::int32_t(1) << std::int32_t(0);
        // Empty counts for the option list and the option array.
        ar << WORD(0) << WORD(0);
        RecordingOwner owner;
        ELModel q("Kind");
        q.SetOwner(&owner, 5);
        if (markedBeforeLoading) q.MarkSwitch(1);
        Archive in(ar.Bytes());
        q.Serialize(in);
        EXPECT_EQ(q.HasFlag(ELM_SWITCH), markedBeforeLoading);
        EXPECT_TRUE(q.HasFlag(ELM_OPTIONS));
        EXPECT_TRUE(q.HasFlag(ELM_USER_CHOICE));
        const CStringWithID options[] = {{"A", 0}, {"B", 1}};
        q.SetOptions(2, options);
        owner.log.clear();
        // A program-side selection notifies the owner only when the switch mark survived loading.
        q.SelectIndex(0, false);
        EXPECT_EQ(owner.log, markedBeforeLoading ? Strings{"notify"} : Strings{}) << markedBeforeLoading;
    }
}

// A damaged record's selection outside the options falls back to the first
// entry; Page Up and Down then step from there without overflowing.
TEST(ELModelRecord, SelectionOutsideTheOptionsFallsBackAndStepsSafely) {
    // Each stored index lies outside 0..1 for the two entries, from INT32_MIN to INT32_MAX.
    for (const std::int32_t selected : {INT32_MIN, -1, 2, 3, INT32_MAX}) {
        Archive ar;
        ar << WORD(2) << DWORD(ELM_LIST) << std::string("gone") << std::string("m") << selected
           << std::int32_t(0);
        ar << WORD(2) << std::string("A") << std::string("B") << WORD(0);
        ELModel q;
        Archive in(ar.Bytes());
        q.Serialize(in);
        EXPECT_EQ(q.GetSelectedIndex(), 0) << selected;
        // From the fallback at 0, one step reaches 1; a second step stays at the last entry.
        q.Step(true);
        EXPECT_EQ(q.GetSelectedIndex(), 1) << selected;
        q.Step(true);
        EXPECT_EQ(q.GetSelectedIndex(), 1) << selected;
    }
    // Options of a definition come later, so a large index stays; stepping
    // from any stored index neither overflows nor leaves the options.
    for (const std::int32_t selected : {INT32_MIN, INT32_MAX}) {
        Archive ar;
        ar << WORD(2) << DWORD(ELM_OPTIONS) << std::string() << std::string("m") << selected
           << std::int32_t(0);
        // ELM_OPTIONS with both counts 0: no entries are loaded to check the index against.
        ar << WORD(0) << WORD(0);
        ELModel q;
        Archive in(ar.Bytes());
        q.Serialize(in);
        q.Step(true);
        q.Step(false);
        // Stepping up then down from either extreme must not wrap; it may only clamp to 0 or leave
        // INT32_MAX as stored.
        EXPECT_TRUE(q.GetSelectedIndex() == 0 || q.GetSelectedIndex() == INT32_MAX) << selected;
    }
}

// A text none of the entries holds is none the program writes: the row
// shows the entry its stored index selects, else the first, and says so;
// an empty text, the program's "no option", stays.
TEST(ELModelRecord, ATextNoneOfTheEntriesHoldsShowsTheStoredEntry) {
    struct Case {
        const char* text;
        std::int32_t selected;
        const char* shown;
        bool named;
    };
    const Case cases[] = {
        {"Two Ray", 1, "Two Ray", false},      {"", 1, "", false},
        {"Two Ra{", 1, "Two Ray", true},       {"Free Spa#e", 0, "Free Space", true},
        {"Free Spa#e", 7, "Free Space", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Archive ar;
        ar << WORD(2) << DWORD(ELM_ARRAY) << std::string(c.text) << std::string("Prop. Model") << c.selected
           << std::int32_t(0);
        // Under ELM_ARRAY, the entries come from the option array; the option list before it is
        // empty.
        ar << WORD(0) << WORD(2) << std::string("Free Space") << std::string("Two Ray");
        ELModel q;
        Archive in(ar.Bytes());
        q.Serialize(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(q.NQStringSource::GetText(), c.shown);
        if (c.named) {
            // The stored text is passed through PrintableText before it is quoted in the fault.
            EXPECT_EQ(q.GetStoredFault(), "the stored \"Prop. Model\" holds \"" + PrintableText(c.text) +
                                              "\", none of its entries: \"" + c.shown + "\" is used instead");
        } else {
            EXPECT_EQ(q.GetStoredFault(), "");
        }
    }
}

// A string count far beyond any choice's options is a damaged record, even
// when the record holds that many bytes: 20 MB of empty strings would
// otherwise cost over half a gigabyte of string objects.
TEST(ELModelRecord, StringCountBeyondAnyChoiceIsCorrupt) {
    Archive ar;
    ar << WORD(2) << DWORD(ELM_LIST) << std::string() << std::string("m") << std::int32_t(0)
       << std::int32_t(0);
    constexpr std::size_t kCount = 20u * 1024 * 1024;
    // Writes a count of 20 MiB strings, an amount no choice's option list needs.
    ar.WriteCount(kCount);
    std::vector<BYTE> bytes = ar.Bytes();
    // Pads with zero bytes so the record is long enough, and the throw must come from the count
    // alone.
    bytes.resize(bytes.size() + kCount + 2, 0);
    ELModel q;
    Archive in(std::move(bytes));
    EXPECT_THROW(q.Serialize(in), ArchiveException);
}

} // namespace

namespace {

TEST(ELModelIcons, CheckAndAlternateIconsTellTheOwner) {
    RecordingOwner owner;
    EdListModel list;
    ELModel m("Lock");
    m.SetOwner(&owner, 3);
    m.ModifyFlags(0, ELM_CHECK_TOGGLE);
    m.AttachRow(list.AddRow(0, nullptr));
    ELIconSubItem* icon = m.GetIconCell();
    // A check toggle starts unchecked; activating it checks it and sends the owner an event of
    // kind 2.
    EXPECT_EQ(icon->iconIndex, kIconUnchecked);
    EXPECT_TRUE(icon->Activate());
    EXPECT_EQ(icon->iconIndex, kIconChecked);
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0].kind, 2);

    // 101 unchecks and, with 0, hides the icon.
    m.OnBroadcast(kBroadcastIconCheck, 0);
    EXPECT_FALSE(m.HasFlag(ELM_CHECKED));
    EXPECT_FALSE(icon->IsVisible());
    // The uncheck reaches the owner as an event of kind 1.
    EXPECT_EQ(owner.events.back().kind, 1);

    ELModel a("Mode");
    a.SetOwner(&owner, 4);
    a.ModifyFlags(0, ELM_ALT_TOGGLE);
    // An alternate toggle starts in its own state; an icon click moves it to selected and sends an
    // event of kind 4.
    EXPECT_EQ(a.GetIconState(), kIconAltOwn);
    a.OnItemEvent(kItemIcon, kItemEventIconClick, 0);
    EXPECT_EQ(a.GetIconState(), kIconAltSelected);
    EXPECT_EQ(owner.events.back().kind, 4);
}

TEST(ELModel, FreeTextMustBeDefinedUnlessChosenOrOptional) {
    ELModel m("Title");
    std::string errors;
    // Empty free text with no flags fails validation, and the message is appended to errors.
    EXPECT_FALSE(m.Validate(errors));
    EXPECT_EQ(errors, "Variable \"Title\" must be defined\n");
    EXPECT_TRUE(m.IsUndefined());
    m.SetText("Receiver");
    // Once text is set, validation passes, even though errors still holds the earlier message.
    EXPECT_TRUE(m.Validate(errors));
    EXPECT_FALSE(m.IsUndefined());
    m.ModifyFlags(0, ELM_ALT_TEXT);
    m.SetAltText("Rx");
    std::string shortText;
    // With ELM_ALT_TEXT, GetShortText returns 1 and gives the alternate text instead of the full
    // text.
    EXPECT_EQ(m.GetShortText(shortText), 1);
    EXPECT_EQ(shortText, "Rx");
}

} // namespace
