#include "chipdata/design_object.h"

#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "platform/deferred_calls.h"
#include "tests/common/design_fixture.h"
#include "tests/common/template_builders.h"

namespace {

// A design object with one member parameter; its template also defines a
// variable the object does not have, which the link creates.
class Probe : public ELObject {
public:
    explicit Probe(QELDesignContext& context) : ELObject(context, "PROBE") { AddParameter(gain, "Gain", 1); }
    ~Probe() override { DetachReferenceChildren(); }
    void ConfigureParameters() override { ++configured; }
    int OnUpdate(int itemId) override {
        if (itemId == 1 || itemId >= kFirstTemplateVariableId) {
            MarkChanged(1);
            return 1;
        }
        return ELObject::OnUpdate(itemId);
    }
    void Recalculate(NQRecalcManager*, int) override { ++recalculated; }

    ELDouble gain;
    int configured = 0;
    int recalculated = 0;
};

struct ProbeTemplates : ELObjTemplateManager {
    ProbeTemplates() {
        AppendTemplate(
            ObjectTemplate("PROBE", -1, {Definition(ELT_DOUBLE, "Gain"), Definition(ELT_DOUBLE, "Extra")}));
    }
};

struct Base : ::testing::Test {
    ProbeTemplates manager;
    DesignFixture f;
    ScopedTemplateManager scope{&manager};
    Probe& probe = f.Add<Probe>(kSlotRadioLink);

    ELDouble* Extra() { return probe.FindDouble("Extra"); }
};

TEST_F(Base, TemplateBindsMembersAndNumbersCreatedVariables) {
    ASSERT_NE(probe.GetObjectTemplate(), nullptr);
    EXPECT_EQ(probe.gain.GetDefinition(), probe.GetObjectTemplate()->GetFirst());
    ASSERT_NE(Extra(), nullptr);
    EXPECT_EQ(Extra()->GetItemId(), kFirstTemplateVariableId);
    EXPECT_EQ(Extra()->GetOwner(), static_cast<NQUpdateSource*>(&probe));
    EXPECT_EQ(probe.ChildCount(), 2);
    EXPECT_EQ(probe.GetKind(), kSymbolKindResultsSource);
}

TEST_F(Base, EditOfATemplateCreatedVariableMarksTheObjectChanged) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    probe.m_changeFlags = 0;
    probe.recalculated = 0;
    ASSERT_EQ(Extra()->ApplyUserValue(3.0, false, true), 1);
    EXPECT_EQ(probe.m_changeFlags & 1, 1);
    EXPECT_EQ(probe.recalculated, 0) << "the pass runs after the edit";
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(probe.recalculated, 1);
}

TEST_F(Base, RefreshZeroStartsNoPass) {
    probe.configured = 0;
    probe.recalculated = 0;
    probe.Refresh(0);
    EXPECT_EQ(probe.configured, 1);
    EXPECT_EQ(probe.recalculated, 0);
    probe.Refresh(1);
    EXPECT_EQ(probe.recalculated, 1);
}

TEST_F(Base, ItemNotifyActsOnCodeOneWithAnEditListOnly) {
    probe.configured = 0;
    EXPECT_EQ(probe.OnItemNotify(7, 1, 0), 0); // no edit list
    EXPECT_EQ(probe.configured, 0);
    EdListModel list;
    probe.SetEditList(&list);
    for (int code : {0, 2, 5})
        EXPECT_EQ(probe.OnItemNotify(7, code, 0), 0);
    EXPECT_EQ(probe.configured, 0);
    EXPECT_EQ(probe.OnItemNotify(7, 1, 0), 0);
    EXPECT_EQ(probe.configured, 1);
    probe.SetEditList(nullptr);
}

TEST_F(Base, SecondLinkReplacesTheFirst) {
    ELTemplateBlockLink* first = probe.GetTemplateLink();
    ASSERT_NE(first, nullptr);
    probe.CreateTemplateLink();
    EXPECT_NE(probe.GetTemplateLink(), nullptr);
    EXPECT_EQ(probe.ChildCount(), 2); // nothing created twice
    EXPECT_EQ(Extra()->GetItemId(), kFirstTemplateVariableId);
}

TEST_F(Base, BaseAnswers) {
    EXPECT_EQ(probe.ELObject::OnUpdate(-1), 1);
    EXPECT_EQ(probe.ELObject::OnUpdate(5), 0);
    EXPECT_EQ(probe.OnItemEvent(1, kItemLinkClick, 0), 0);
    EXPECT_EQ(probe.GetItemIcon(1), 0);
    EXPECT_EQ(probe.GetItemTip(1), "");
    EXPECT_EQ(probe.ReportWarnings(), 0);
    EXPECT_EQ(probe.Validate(-1), 1);
    EXPECT_EQ(probe.GetViewFlags(), 0);
    std::string messages;
    EXPECT_TRUE(probe.ValidateParameters(messages));
}

TEST_F(Base, SetVariableValueOnlyOnVariables) {
    EXPECT_EQ(ELObject::SetVariableValue(2.5, &probe.gain), 1);
    EXPECT_EQ(probe.gain.Value(), 2.5);
    EXPECT_EQ(ELObject::SetVariableValue(2.5, &probe), 0);
    EXPECT_EQ(ELObject::SetVariableValue(2.5, nullptr), 0);
}

TEST_F(Base, ObjectWithoutTemplateKeepsItsMembers) {
    ELObjTemplateManager empty;
    ScopedTemplateManager none(&empty);
    auto& bare = f.Add<Probe>(kSlotSync);
    EXPECT_EQ(bare.GetObjectTemplate(), nullptr);
    EXPECT_EQ(bare.ChildCount(), 1);
    EXPECT_EQ(bare.gain.GetItemId(), 1);
}

} // namespace
