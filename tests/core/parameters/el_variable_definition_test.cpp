/*
 * Checks how an ELDouble or ELModel parameter takes its settings from an ELTemplate definition:
 * AttachDefinition hands it the definition and LoadDefinition copies name, caption, unit, limits,
 * default, flags and digits into it. Further tests read older serialized records into a parameter
 * that already holds a definition, send task broadcasts through to an attached EdListRow, pick
 * tips from the definition, and fill choice lists from options and selectors. The second suite
 * overwrites values from the variables of a LibraryObject that has read a model text. Each test
 * builds its own definition and parameter, so no state is shared between them.
 */
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/library_model.h"
#include "core/parameters/templates.h"

#include "tests/core/parameters/param_test_support.h"

#include "tests/common/template_builders.h"

#include <gtest/gtest.h>

namespace {

// Builds a double definition whose numbers the tests check back: 100e-6 to 5e-3 in steps of 50e-6,
// default 1e-3, help id 3001, four digits; only the flag word varies. Each test keeps the returned
// definition for as long as its parameter points to it.
std::unique_ptr<ELTemplate> DoubleDefinition(std::int32_t flags) {
    auto d = std::make_unique<ELTemplate>();
    d->SetType(ELT_DOUBLE);
    d->SetVariableName("Icp");
    d->SetCaption("Charge Pump Current");
    d->SetUnit("A");
    d->SetFlags(flags);
    d->SetMin(100e-6);
    d->SetMax(5e-3);
    d->SetStep(50e-6);
    d->SetDefault(1e-3);
    d->SetHelpId(3001);
    d->SetPrecision(4);
    return d;
}

// The definition's flag word is translated, not copied. Twelve ELTF bits become ELD bits, but
// ELTF_AUTO_DIGITS goes into the precision word, ELTF_STEP_ADD into the step mode and
// ELTF_HELP_ICON into the icon flags. ELD_SMART_EXPONENTS and ELD_CHANGED appear in the result
// without an ELTF bit of the same name in the input.
TEST(ELVariableDefinition, DoubleDefinitionFlagsBecomeParameterFlags) {
    auto d = DoubleDefinition(ELTF_INTEGER | ELTF_AUTO_DIGITS | ELTF_DOUBLE_FLAG4 | ELTF_MIN_INCLUSIVE |
                              ELTF_MAX_EXCLUSIVE | ELTF_ENG_MULTIPLIERS | ELTF_STEP_ADD | ELTF_EDITABLE |
                              ELTF_STEP_ON_GRID | ELTF_CHECK_TOGGLE | ELTF_ALT_TOGGLE | ELTF_HELP_ICON);
    ELDouble p;
    p.AttachDefinition(d.get());
    p.LoadDefinition(0);
    EXPECT_STREQ(p.GetName(), "Icp");
    EXPECT_EQ(p.GetParamFlags(), ELD_INTEGER | ELD_DEFINITION_0x8 | ELD_MIN_INCLUSIVE | ELD_MAX_EXCLUSIVE |
                                     ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS | ELD_EDITABLE |
                                     ELD_STEP_ON_GRID | ELD_CHECK_TOGGLE | ELD_ALT_TOGGLE2 | ELD_CHANGED);
    EXPECT_EQ(p.GetStepMode(), ELD_STEP_ADD);
    // Compared with a float literal: the step is held at float precision, so the double 50e-6
    // would not compare equal.
    EXPECT_EQ(p.GetIncrement(), 50e-6f);
    // The digit count 4 and the auto-digits bit share one precision word, combined by OR.
    EXPECT_EQ(p.GetPrecisionWord(), 4 | ELD_PREC_AUTO_DIGITS);
    EXPECT_EQ(p.GetIconFlags() & ELD_ICON_HELP, static_cast<unsigned>(ELD_ICON_HELP));
    EXPECT_EQ(p.GetCaption(), "Charge Pump Current");
    EXPECT_EQ(p.GetUnit(), "A");
    EXPECT_EQ(p.GetHelpId(), 3001);
    // Both the reference value and the current value start at the definition's default, 1e-3.
    EXPECT_EQ(p.GetReferenceValue(), 1e-3);
    EXPECT_EQ(p.Value(), 1e-3);
    EXPECT_EQ(p.GetMin(), 100e-6);
    EXPECT_EQ(p.GetMax(), 5e-3);
}

TEST(ELVariableDefinition, OptionalDefinitionStartsUnusedAndValidates) {
    auto d = DoubleDefinition(ELTF_OPTIONAL | ELTF_STEP_MULTIPLY);
    ELDouble p;
    p.AttachDefinition(d.get());
    p.LoadDefinition(0);
    // An optional definition leaves the parameter marked unused, shown as the text "Not Used", and
    // Validate accepts it.
    EXPECT_TRUE(p.HasFlag(ELD_UNUSED));
    EXPECT_EQ(p.NQStringSource::GetText(), "Not Used");
    // With ELTF_STEP_MULTIPLY the definition's step, 50e-6, is reported as the factor instead of
    // the increment.
    EXPECT_EQ(p.GetFactor(), 50e-6f);
    std::string errors;
    EXPECT_TRUE(p.Validate(errors));

    // Without the optional flag an unused parameter must be defined.
    auto required = DoubleDefinition(0);
    ELDouble q;
    q.AttachDefinition(required.get());
    q.LoadDefinition(1);
    EXPECT_TRUE(q.HasFlag(ELD_UNUSED));
    // The earlier successful Validate left errors empty, so after this failure the string holds
    // exactly the one line naming the variable.
    EXPECT_FALSE(q.Validate(errors));
    EXPECT_EQ(errors, "Variable \"Icp\" must be defined\n");
}

// SetDefinition's last argument decides whether the definition's values are loaded again. With 0
// the user's 2e-3 survives and only the definition pointer changes; with 1 the value returns to
// the default 1e-3 and the user-value flag is cleared.
TEST(ELVariableDefinition, SetDefinitionKeepsAValueUnlessReloaded) {
    auto d = DoubleDefinition(ELTF_EDITABLE);
    ELDouble p;
    p.AttachDefinition(d.get());
    p.LoadDefinition(0);
    p.ApplyUserValue(2e-3, true, false);
    auto again = DoubleDefinition(ELTF_EDITABLE);
    p.SetDefinition(again.get(), 0, 0);
    EXPECT_EQ(p.Value(), 2e-3);
    EXPECT_EQ(p.GetDefinition(), again.get());
    p.SetDefinition(again.get(), 0, 1);
    EXPECT_EQ(p.Value(), 1e-3);
    EXPECT_FALSE(p.HasFlag(ELD_USER_VALUE));
}

// A record stored before its definition made the value the user's, or gave it
// digits, loads with the definition's editable flag and, where it stored no
// digit count at all, the definition's; a count of its own is kept.
TEST(ELVariableDefinition, AnOlderRecordTakesTheDefinitionsEditingAndDigits) {
    // Each case gives the precision word the old record stores, the new definition's flags, and
    // the precision word and editable state expected after reading.
    struct Case {
        std::int32_t storedPrecision;
        std::int32_t definitionFlags;
        int precision;
        bool editable;
    };
    // A stored 0 takes the definition's 4 digits, plus the auto bit when ELTF_AUTO_DIGITS is set;
    // a stored 6 or ELD_PREC_FIXED|1 is kept as stored. In every row, editable follows
    // ELTF_EDITABLE.
    const Case cases[] = {
        {0, ELTF_EDITABLE, 4, true},
        {0, ELTF_EDITABLE | ELTF_AUTO_DIGITS, 4 | ELD_PREC_AUTO_DIGITS, true},
        {6, ELTF_EDITABLE, 6, true},
        {0, 0, 4, false},
        {ELD_PREC_FIXED | 1, 0, ELD_PREC_FIXED | 1, false},
    };
    for (const Case& c : cases) {
        ELDouble old;
        // The old record is made by Init alone, with no definition and no editable flag, so any
        // editable state p shows after reading comes from its definition.
        old.Init("Icp", nullptr, 1, ELD_ENG_MULTIPLIERS, 0.0012, "A");
        old.SetPrecisionWord(c.storedPrecision);
        Archive out;
        old.Serialize(out);

        auto d = DoubleDefinition(c.definitionFlags);
        ELDouble p;
        p.AttachDefinition(d.get());
        p.LoadDefinition(0);
        Archive in(out.Bytes());
        // With an archive built from bytes, Serialize loads: the value 0.0012 comes from the
        // record, not from the definition's 1e-3.
        p.Serialize(in);
        EXPECT_EQ(p.GetPrecisionWord(), c.precision) << c.storedPrecision;
        EXPECT_EQ(p.HasFlag(ELD_EDITABLE), c.editable) << c.storedPrecision;
        EXPECT_EQ(p.Value(), 0.0012);
    }
}

// A design saved while its object's help id was shared with another object
// opens the object's own topic now, and saves the bytes it was read from.
TEST(ELVariableDefinition, AStoredHelpIdIsWrittenBackAndHelpIsTheDefinitions) {
    ELDouble old;
    old.Init("Icp", nullptr, 1, ELD_ENG_MULTIPLIERS | ELD_EDITABLE, 0.0012, "A");
    old.SetPrecisionWord(4);
    // The stored help id 2999 differs from the definition's 3001.
    old.SetHelpId(2999);
    Archive out;
    old.Serialize(out);

    auto d = DoubleDefinition(ELTF_EDITABLE);
    ELDouble p;
    p.AttachDefinition(d.get());
    p.LoadDefinition(0);
    Archive in(out.Bytes());
    p.Serialize(in);
    // After reading, the parameter reports the definition's 3001, and a row attached to it
    // receives that id too.
    EXPECT_EQ(p.GetHelpId(), 3001);
    EdListModel list;
    EdListRow* row = list.AddRow(0, nullptr);
    p.AttachRow(row);
    EXPECT_EQ(row->helpId, 3001);
    Archive again;
    p.Serialize(again);
    // Writing again gives the very bytes old wrote, so the stored 2999 is written back even though
    // the parameter reports 3001.
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // A parameter made from the definition stores the definition's id.
    ELDouble made;
    made.AttachDefinition(d.get());
    made.LoadDefinition(0);
    Archive fresh;
    made.Serialize(fresh);
    ELDouble read;
    Archive back(fresh.Bytes());
    read.Serialize(back);
    // A parameter built only from the definition writes 3001, and a parameter with no definition
    // reads that id back.
    EXPECT_EQ(read.GetHelpId(), 3001);
}

TEST(ELVariableDefinition, TaskBroadcastHighlightsAndExpandsTheRow) {
    auto d = DoubleDefinition(0);
    // Highlight mask 0x4 and show mask 0x8. Below, 0x5 shares the bit 0x4 with the highlight mask
    // and 0x8 equals the show mask, so both broadcasts take effect.
    d->SetHighlightMask(0x4);
    d->SetShowMask(0x8);
    EdListModel list;
    ELDouble p;
    p.AttachDefinition(d.get());
    p.LoadDefinition(0);
    EdListRow* row = list.AddRow(0, nullptr);
    p.AttachRow(row);
    p.OnBroadcast(kBroadcastTaskHighlight, 0x5);
    p.OnBroadcast(kBroadcastTaskShow, 0x8);
    EXPECT_TRUE(row->IsHighlighted());
    EXPECT_TRUE(row->IsExpanded());
    // Each effect is also kept in the parameter's task flags, which kBroadcastTaskClear sets back
    // to 0.
    EXPECT_EQ(p.GetTaskFlags(), ELVariable::kTaskHighlighted | ELVariable::kTaskShown);
    p.OnBroadcast(kBroadcastTaskClear, 0);
    EXPECT_FALSE(row->IsHighlighted());
    EXPECT_EQ(p.GetTaskFlags(), 0);

    // A row attached later receives the stored task state.
    p.OnBroadcast(kBroadcastTaskHighlight, 0x4);
    // Detaching the row keeps the task flags in the parameter; UpdateRow(true) then pushes them to
    // the newly attached row.
    p.DetachRow();
    EdListRow* other = list.AddRow(0, nullptr);
    p.AttachRow(other);
    p.UpdateRow(true);
    EXPECT_TRUE(other->IsHighlighted());
}

TEST(ELVariableDefinition, TipsComeFromTheDefinitionFirst) {
    auto d = DoubleDefinition(0);
    d->SetTextTip("Current into the loop filter");
    ELDouble p;
    p.AttachDefinition(d.get());
    p.LoadDefinition(0);
    // After ModifyFlags with ELD_LINKABLE, the icon item shows icon 1 with kTipLinkedIcon until
    // the definition has an icon tip of its own; the value text takes the definition's text tip.
    p.ModifyFlags(0, ELD_LINKABLE);
    EXPECT_EQ(p.GetItemIcon(kItemValueText), 1);
    EXPECT_EQ(p.GetItemTip(kItemValueText), "Current into the loop filter");
    EXPECT_EQ(p.GetItemIcon(kItemIcon), 1);
    EXPECT_EQ(p.GetItemTip(kItemIcon), kTipLinkedIcon);
    // The tip is read from the definition when it is asked for, so setting it after LoadDefinition
    // changes the next answer.
    d->SetIconTip("Own icon text");
    EXPECT_EQ(p.GetItemTip(kItemIcon), "Own icon text");
}

TEST(ELVariableDefinition, OptionsAndSelectorDefinitionsFillTheChoiceParameter) {
    ELTemplate options;
    options.SetType(ELT_OPTIONS);
    options.SetVariableName("Outputs");
    // Here the options with bits 0, 1 and 2 are offered under mask 0x3, and "C", with bits 4, is
    // not.
    options.SetOptionsMask(0x3);
    options.SetDefault(1);
    const std::pair<const char*, int> entries[] = {{"none", 0}, {"A", 1}, {"B", 2}, {"C", 4}};
    for (const auto& [text, bits] : entries) {
        auto* o = new ELOption;
        o->text = text;
        o->bits = bits;
        options.AppendOption(o);
    }
    ELModel m;
    m.AttachDefinition(&options);
    m.LoadDefinition(0);
    std::vector<std::string> choices;
    // GetChoices fills the list and returns 1; the default 1 selects the option whose bits are 1,
    // "A".
    EXPECT_EQ(m.GetChoices(choices), 1);
    EXPECT_EQ(choices, (std::vector<std::string>{"none", "A", "B"}));
    EXPECT_EQ(m.NQStringSource::GetText(), "A");
    EXPECT_EQ(m.GetSelectedId(), 1);

    ELTemplate selector;
    selector.SetType(ELT_SELECTOR);
    selector.SetVariableName("Kind");
    selector.SetDefault(7);
    const std::pair<const char*, int> selections[] = {{"Passive", 3}, {"Active", 7}, {"Ideal", 9}};
    for (const auto& [text, value] : selections) {
        auto* e = new ELSelection;
        e->text = text;
        e->value = value;
        selector.AppendSelection(e);
    }
    ELModel s;
    s.AttachDefinition(&selector);
    s.LoadDefinition(0);
    EXPECT_EQ(s.NQStringSource::GetText(), "Active");
    EXPECT_EQ(s.GetSelectedId(), 7);
    // A selector's values 3, 7 and 9 act as ids, not positions: the default 7 picks "Active", the
    // list is edited as a drop-down, and SelectId(9) switches the text to "Ideal".
    EXPECT_EQ(s.GetEditStyle(), kEditDropDownList);
    EXPECT_EQ(s.SelectId(9), 1);
    EXPECT_EQ(s.NQStringSource::GetText(), "Ideal");
}

} // namespace

namespace {

TEST(ELVariableLibrary, ParametersTakeValuesListsAndTextsFromALibraryModel) {
    ELObjTemplate t("CHIP");
    ELTemplate* kv = Definition(ELT_DOUBLE, "Kv");
    ELTemplate* icp = Definition(ELT_DOUBLE, "Icp");
    ELTemplate* rext = Definition(ELT_DOUBLE, "Rext", ELTF_OPTIONAL);
    rext->SetDefault(4700);
    ELTemplate* package = Definition(ELT_STRING, "package");
    t.AppendDefinition(kv);
    t.AppendDefinition(icp);
    t.AppendDefinition(rext);
    t.AppendDefinition(package);
    LibraryObject model("CHIP");
    model.BindTemplate(&t);
    std::string errors;
    // ReadModel returns 1 for this text. Kv gets a plain value; Icp a list of three with default
    // 200u after the semicolon; package a list of strings with a default. Rext is left undefined.
    ASSERT_EQ(model.ReadModel(".model m\nKv = 25M\nIcp = {100u, 200u, 400u; 200u}\n"
                              "package = {\"QFN20\", \"QFN24\"; \"QFN24\"}\n.endmodel\n",
                              errors),
              1)
        << errors;

    // A plain value becomes a library value, and in-place editing goes off.
    ELDouble pKv;
    pKv.AttachDefinition(kv);
    pKv.LoadDefinition(0);
    pKv.SetFromLibVariable(static_cast<LibVariable*>(model.FindChild("Kv")), 0);
    // The M suffix scales 25 to 25e6, and both the value and the reference take it.
    EXPECT_EQ(pKv.Value(), 25e6);
    EXPECT_EQ(pKv.GetReferenceValue(), 25e6);
    EXPECT_TRUE(pKv.HasFlag(ELD_FROM_LIBRARY));

    // A list becomes the choices, with the list's default as the value.
    ELDouble pIcp;
    pIcp.AttachDefinition(icp);
    pIcp.LoadDefinition(0);
    pIcp.SetFromLibVariable(static_cast<LibVariable*>(model.FindChild("Icp")), 0);
    EXPECT_TRUE(pIcp.HasFlag(ELD_CHOICES));
    EXPECT_EQ(pIcp.GetChoiceValues().count, 3);
    // Compared with a tolerance, since 200u goes through suffix scaling and need not equal 200e-6
    // exactly.
    EXPECT_NEAR(pIcp.Value(), 200e-6, 1e-18);
    EXPECT_EQ(pIcp.GetEditStyle(), kEditDropDownList);

    // Not defined by the text: the definition's default, unused where allowed.
    ELDouble pRext;
    pRext.AttachDefinition(rext);
    pRext.LoadDefinition(0);
    pRext.SetFromLibVariable(static_cast<LibVariable*>(model.FindChild("Rext")), 0);
    // Rext is optional, so the definition's 4700 stands and the parameter is marked unused.
    EXPECT_EQ(pRext.Value(), 4700.0);
    EXPECT_TRUE(pRext.HasFlag(ELD_UNUSED));

    // A list of texts becomes the options, the list's default selected.
    ELModel pPackage;
    pPackage.AttachDefinition(package);
    pPackage.LoadDefinition(0);
    pPackage.SetFromLibVariable(static_cast<LibVariable*>(model.FindChild("package")), 0);
    std::vector<std::string> choices;
    EXPECT_EQ(pPackage.GetChoices(choices), 1);
    EXPECT_EQ(choices, (std::vector<std::string>{"QFN20", "QFN24"}));
    EXPECT_EQ(pPackage.GetText(), "QFN24");
    // The selected id is the position of "QFN24" in the list, counting from 0.
    EXPECT_EQ(pPackage.GetSelectedId(), 1);

    // Another kind of variable is ignored.
    pKv.SetFromLibVariable(static_cast<LibVariable*>(model.FindChild("package")), 0);
    // Given a string variable, the double parameter keeps its 25e6.
    EXPECT_EQ(pKv.Value(), 25e6);
}

} // namespace
