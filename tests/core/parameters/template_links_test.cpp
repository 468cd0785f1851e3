#include "core/parameters/template_links.h"

#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/templates.h"

#include "tests/common/template_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The definitions of these tests are optional, so that a missing variable is
// no error.
ELTemplate* Def(std::int32_t type, const char* name, std::int32_t flags = 0) {
    return Definition(type, name, flags | ELTF_OPTIONAL);
}

// A design object as the links see it: a symbol whose children are its
// parameters, the part they report to, and the counter of created variables.
class TestObject : public NQSymbol, public NQUpdateSource, public ELTemplateOwner {
public:
    TestObject() : NQSymbol("OBJ") {}
    ~TestObject() override { DetachReferenceChildren(); }
    int GetKind() const override { return kSymbolKindResultsSource; }
    NQSymbol* GetTemplateSymbol() override { return this; }
    NQUpdateSource* GetTemplateUpdateSource() override { return this; }
    int NextTemplateVariableId() override { return ++counter; }
    void ConfigureParameters() override { ++configured; }

    ELVariable* Var(const char* name) { return static_cast<ELVariable*>(FindChild(name)); }

    int counter = 0x10000;
    int configured = 0;
};

// A selector "Mode" (1 Integer, 2 Fractional, 3 Other) and a switch on it:
// block 1 holds N, block 2 holds K and N again, and two default blocks, of
// which only the later one counts.
ELObjTemplate* SwitchedTemplate(std::int32_t switchFlags = 0) {
    auto* t = new ELObjTemplate("OBJ");
    ELTemplate* mode = Def(ELT_SELECTOR, "Mode");
    mode->AppendSelection(Selection("Integer", 1));
    mode->AppendSelection(Selection("Fractional", 2));
    mode->AppendSelection(Selection("Other", 3));
    mode->SetDefault(1);
    t->AppendDefinition(mode);
    ELTemplate* sw = Def(ELT_SWITCH, "Mode", switchFlags);
    ELTemplate* nInt = Def(ELT_DOUBLE, "N");
    nInt->SetCaption("N (integer)");
    sw->AppendNested(ObjectTemplate("INT", 1, {nInt}));
    ELTemplate* nFrac = Def(ELT_DOUBLE, "N");
    nFrac->SetCaption("N (fractional)");
    sw->AppendNested(ObjectTemplate("FRAC", 2, {Def(ELT_DOUBLE, "K"), nFrac}));
    sw->AppendNested(ObjectTemplate("EARLY", -1, {Def(ELT_DOUBLE, "Early")}));
    sw->AppendNested(ObjectTemplate("LATE", -1, {Def(ELT_DOUBLE, "Late")}));
    t->AppendDefinition(sw);
    t->AppendDefinition(Def(ELT_DOUBLE, "After"));
    return t;
}

struct Switched : ::testing::Test {
    explicit Switched(std::int32_t switchFlags = 0) : t(SwitchedTemplate(switchFlags)) {
        link.BindObject(t.get(), &object, -1);
        list.SetInsertParent(0);
        link.AddRows(&list);
    }
    ~Switched() override { link.RemoveRows(&list); }

    const ELTemplateLink& LinkOf(int index) const { return link.GetLinks()[index]; }
    const ELTemplateBlockLink& BlockOf(int block) const { return LinkOf(1).blocks[block]; }
    EdListRow* RowOf(int block, int index) const { return BlockOf(block).GetLinks()[index].row; }
    void Select(int id) {
        static_cast<ELModel*>(object.Var("Mode"))->SelectId(id);
        link.Update(1, 0);
    }

    std::unique_ptr<ELObjTemplate> t;
    TestObject object;
    EdListModel list;
    ELTemplateBlockLink link;
};

TEST_F(Switched, BindingCreatesEachVariableOnceWithTheNextItemIds) {
    EXPECT_EQ(object.ChildCount(), 6); // Mode, N, K, Early, Late, After
    EXPECT_EQ(object.Var("Mode")->GetItemId(), 0x10001);
    EXPECT_EQ(object.Var("N")->GetItemId(), 0x10002);
    EXPECT_EQ(object.Var("After")->GetItemId(), 0x10006);
    EXPECT_EQ(object.Var("N")->GetOwner(), static_cast<NQUpdateSource*>(&object));
    // The same variable is bound by both blocks that name it.
    EXPECT_EQ(BlockOf(0).GetLinks()[0].variable, BlockOf(1).GetLinks()[1].variable);
    EXPECT_EQ(LinkOf(1).variable, object.Var("Mode"));
    EXPECT_EQ(LinkOf(1).flags,
              ELTemplateLink::kObject | ELTemplateLink::kSwitch | ELTemplateLink::kNestedBlocks);
}

TEST_F(Switched, ASwitchShowsTheRowsOfTheSelectedBlockOnly) {
    Select(1);
    EXPECT_TRUE(RowOf(0, 0)->IsVisible());
    EXPECT_FALSE(RowOf(1, 0)->IsVisible());
    EXPECT_FALSE(RowOf(1, 1)->IsVisible());
    EXPECT_FALSE(RowOf(3, 0)->IsVisible());
    EXPECT_EQ(object.Var("N")->GetRow(), RowOf(0, 0));
    EXPECT_EQ(RowOf(0, 0)->caption, "N (integer)");

    Select(2);
    EXPECT_FALSE(RowOf(0, 0)->IsVisible());
    EXPECT_TRUE(RowOf(1, 0)->IsVisible());
    EXPECT_TRUE(RowOf(1, 1)->IsVisible());
    // N lives once; it now sits in the fractional block's row with that block's definition.
    EXPECT_EQ(object.Var("N")->GetRow(), RowOf(1, 1));
    EXPECT_EQ(object.Var("N")->GetDefinition(), BlockOf(1).GetLinks()[1].definition);
    EXPECT_EQ(RowOf(1, 1)->caption, "N (fractional)");
    EXPECT_TRUE(LinkOf(2).row->IsVisible());
    EXPECT_GT(object.configured, 0);

    LinkOf(0).row->SetExpanded(true); // the blocks' rows sit under the selector's
    list.UpdateLayout();
    std::vector<std::string> shown;
    for (EdListRow* r : list.ShownRows())
        shown.push_back(r->caption);
    // The earlier of two default blocks is never touched: its row stays as
    // it was added, empty.
    EXPECT_EQ(shown, (std::vector<std::string>{"Mode", "K", "N (fractional)", "", "After"}));
}

TEST_F(Switched, AnUnmatchedIdShowsTheLastDefaultBlockAndLeavesAnEarlierOneAlone) {
    Select(1);
    EdListRow* early = RowOf(2, 0);
    EXPECT_EQ(early->variable, nullptr);
    Select(3);
    EXPECT_FALSE(RowOf(0, 0)->IsVisible());
    EXPECT_FALSE(RowOf(1, 1)->IsVisible());
    EXPECT_TRUE(RowOf(3, 0)->IsVisible());
    EXPECT_EQ(object.Var("Late")->GetRow(), RowOf(3, 0));
    // The earlier default block was never updated: its row shows no parameter.
    EXPECT_EQ(early->variable, nullptr);
    EXPECT_EQ(object.Var("Early")->GetRow(), nullptr);
}

TEST_F(Switched, BlockRowsNestUnderTheFollowedVariablesRow) {
    EdListRow* modeRow = LinkOf(0).row;
    EXPECT_EQ(RowOf(0, 0)->GetParent(), modeRow);
    EXPECT_EQ(RowOf(1, 0)->GetParent(), modeRow);
    EXPECT_EQ(RowOf(3, 0)->GetParent(), modeRow);
    EXPECT_EQ(LinkOf(2).row->GetParent(), nullptr);
}

struct FlatSwitched : Switched {
    FlatSwitched() : Switched(ELTF_FLAT_BLOCKS) {}
};

TEST_F(FlatSwitched, FlatBlocksStayAtTheSwitchsLevel) {
    EXPECT_EQ(RowOf(0, 0)->GetParent(), nullptr);
    EXPECT_EQ(RowOf(1, 1)->GetParent(), nullptr);
    EXPECT_EQ(LinkOf(1).flags & ELTemplateLink::kNestedBlocks, 0);
}

TEST(TemplateLinks, ValidationCoversOnlyTheBlockOfTheSelectedId) {
    auto t = std::make_unique<ELObjTemplate>("OBJ");
    ELTemplate* mode = Def(ELT_SELECTOR, "Mode");
    mode->AppendSelection(Selection("One", 1));
    mode->AppendSelection(Selection("Two", 2));
    mode->SetDefault(1);
    t->AppendDefinition(mode);
    ELTemplate* sw = Def(ELT_SWITCH, "Mode");
    // A text that must be given, empty: it fails validation wherever it is active.
    ELTemplate* required = Def(ELT_STRING, "Required");
    required->SetFlags(0);
    sw->AppendNested(ObjectTemplate("DEFAULT", -1, {required}));
    sw->AppendNested(ObjectTemplate("TWO", 2, {Def(ELT_DOUBLE, "X")}));
    t->AppendDefinition(sw);
    TestObject object;
    ELTemplateBlockLink link;
    link.BindObject(t.get(), &object, -1);
    std::string errors;
    EXPECT_TRUE(link.Validate(errors)) << errors; // id 1 matches no block; the default is not validated
    static_cast<ELModel*>(object.Var("Mode"))->SelectId(2);
    EXPECT_TRUE(link.Validate(errors));
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(object.Var("Required")->Validate(errors));
}

TEST(TemplateLinks, FormatRowsMoveTheInsertLevelWithinBounds) {
    auto t = std::make_unique<ELObjTemplate>("OBJ");
    t->AppendDefinition(FormatRow(-1)); // at the top already: stays there
    t->AppendDefinition(Def(ELT_DOUBLE, "A"));
    t->AppendDefinition(FormatRow(1));
    t->AppendDefinition(FormatRow(1)); // no row added since the last +1: no deeper
    t->AppendDefinition(Def(ELT_DOUBLE, "B"));
    t->AppendDefinition(Def(ELT_DOUBLE, "C"));
    t->AppendDefinition(FormatRow(1));
    t->AppendDefinition(Def(ELT_DOUBLE, "D"));
    t->AppendDefinition(FormatRow(-2));
    t->AppendDefinition(Def(ELT_DOUBLE, "E", ELTF_HIDDEN));
    TestObject object;
    EdListModel list;
    ELTemplateBlockLink link;
    link.BindObject(t.get(), &object, -1);
    list.SetInsertParent(0);
    link.AddRows(&list);
    link.Update(1, 0);
    auto row = [&](const char* name) { return object.Var(name)->GetRow(); };
    EXPECT_EQ(row("A")->GetParent(), nullptr);
    EXPECT_EQ(row("B")->GetParent(), row("A"));
    EXPECT_EQ(row("C")->GetParent(), row("A"));
    EXPECT_EQ(row("D")->GetParent(), row("C"));
    EXPECT_EQ(object.Var("E")->GetRow(), nullptr); // hidden: bound, row kept hidden
    const ELTemplateLink& hidden = link.GetLinks()[9];
    ASSERT_NE(hidden.row, nullptr);
    EXPECT_EQ(hidden.row->GetParent(), nullptr);
    EXPECT_FALSE(hidden.row->IsVisible());
    EXPECT_EQ(object.Var("E")->GetDefinition(), hidden.definition);
    link.RemoveRows(&list);
    EXPECT_EQ(list.TopLevelCount(), 0);
}

TEST(TemplateLinks, MissingOrMismatchedVariablesStayUnboundAndTheOthersGoOn) {
    auto t = std::make_unique<ELObjTemplate>("OBJ");
    t->AppendDefinition(Def(ELT_DOUBLE, "Clash")); // the object has a choice of this name
    ELTemplate* sw = Def(ELT_SWITCH, "NoSuchSelector");
    sw->AppendNested(ObjectTemplate("ONE", 1, {Def(ELT_DOUBLE, "InOne")}));
    sw->AppendNested(ObjectTemplate("DEFAULT", -1, {Def(ELT_DOUBLE, "InDefault")}));
    t->AppendDefinition(sw);
    t->AppendDefinition(Def(ELT_DOUBLE, "After"));
    TestObject object;
    ELModel clash("Clash");
    object.AddChildReference(&clash);
    EdListModel list;
    ELTemplateBlockLink link;
    link.BindObject(t.get(), &object, -1);
    list.SetInsertParent(0);
    link.AddRows(&list);
    link.Update(1, 0);

    const Vector<ELTemplateLink>& links = link.GetLinks();
    EXPECT_EQ(links[0].variable, nullptr);
    EXPECT_EQ(clash.GetDefinition(), nullptr);
    EXPECT_FALSE(links[0].row->IsVisible()); // a row with nothing to show
    EXPECT_EQ(links[1].variable, nullptr);
    // Following nothing, the switch shows its default block.
    EXPECT_TRUE(links[1].blocks[1].GetLinks()[0].row->IsVisible());
    EXPECT_FALSE(links[1].blocks[0].GetLinks()[0].row->IsVisible());
    EXPECT_NE(object.Var("After")->GetRow(), nullptr);
    std::string errors;
    EXPECT_TRUE(link.Validate(errors));
    link.RemoveRows(&list);
}

TEST(TemplateLinks, ExistingMembersAreBoundAndKeepTheirItemIds) {
    auto t = std::make_unique<ELObjTemplate>("OBJ");
    ELTemplate* fref = Def(ELT_DOUBLE, "Fref");
    fref->SetDefault(13e6);
    fref->SetUnit("Hz");
    t->AppendDefinition(fref);
    t->AppendDefinition(Def(ELT_DOUBLE, "Created"));
    TestObject object;
    ELDouble member("Fref");
    member.SetOwner(&object, 3);
    object.AddChildReference(&member);
    ELTemplateBlockLink link;
    link.BindObject(t.get(), &object, -1);
    EXPECT_EQ(link.GetLinks()[0].variable, &member);
    EXPECT_EQ(member.GetItemId(), 3);
    EXPECT_EQ(member.GetDefinition(), fref);
    double v = 0;
    member.GetValue(&v);
    EXPECT_EQ(v, 13e6);
    EXPECT_EQ(object.Var("Created")->GetItemId(), 0x10001);

    ELTemplateBlockLink none;
    none.BindObject(nullptr, &object, -1);
    EXPECT_EQ(none.GetLinks().count, 0);
    none.Update(1, 0);
}

} // namespace
