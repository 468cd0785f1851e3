#include "chipdata/design_object.h"

#include "core/exceptions.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "platform/deferred_calls.h"
#include "tests/common/design_fixture.h"
#include "tests/common/template_builders.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// A design object with one member parameter; its template also defines a
// variable the object does not have, which the link creates.
class Probe : public ELObject {
public:
    explicit Probe(QELDesignContext& context) : ELObject(context, "PROBE") {
        AddParameter(gain, "Gain", 1, 1);
        SetTemplateVariableChangeFlag(1);
    }
    void ConfigureParameters() override { ++configured; }
    void Recalculate(NQRecalcManager*, int) override {
        ++recalculated;
        if (!saying.empty()) ShowMessage(saying, 1);
    }
    void Say(const std::string& text) { ShowMessage(text, 1); }

    ELDouble gain;
    // What each pass says about the gain.
    std::string saying;
    int configured = 0;
    int recalculated = 0;
};

// The gain is the user's to set, up to 10.
ELTemplate* GainDefinition() {
    ELTemplate* gain = Definition(ELT_DOUBLE, "Gain", ELTF_EDITABLE | ELTF_MAX_INCLUSIVE);
    gain->SetMax(10.0);
    return gain;
}

struct ProbeTemplates : ELObjTemplateManager {
    ProbeTemplates() {
        AppendTemplate(ObjectTemplate("PROBE", -1, {GainDefinition(), Definition(ELT_DOUBLE, "Extra")}));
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
    EXPECT_EQ(probe.OnItemEvent(1, kItemEventLinkClick, 0), 0);
    EXPECT_EQ(probe.GetItemIcon(1), 0);
    EXPECT_EQ(probe.GetItemTip(1), "");
    EXPECT_EQ(probe.ReportWarnings(), 0);
    EXPECT_EQ(probe.Validate(-1), 1);
    EXPECT_EQ(probe.GetViewFlags(), 0);
    std::string messages;
    EXPECT_TRUE(probe.ValidateParameters(messages));
}

TEST_F(Base, WhatTheDesignSaysWhileItOpensStandsInTheMessageWindowUntilItsItemIsEdited) {
    NQRecalcManager& manager = *f.doc.GetRecalcManager();
    const auto count = [&](const std::string& text) {
        const std::string log = f.log.Text();
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    // Said while the design opens, and by its first pass: no box.
    f.context->SetOpening(true);
    probe.Say("Gain out of reach");
    probe.saying = "Gain still out of reach";
    manager.Recalc(1);
    f.context->SetOpening(false);
    EXPECT_TRUE(f.box.Boxes().empty());
    EXPECT_EQ(count("\tPROBE: Gain out of reach\n"), 1) << f.log.Text();
    EXPECT_EQ(count("\tPROBE: Gain still out of reach\n"), 1) << f.log.Text();
    EXPECT_EQ(manager.m_warningCount, 2);
    // Every later pass says them once again, and a pass that meets the same
    // fault again shows no box for it.
    manager.Recalc(1);
    EXPECT_EQ(count("PROBE: Gain out of reach"), 1) << f.log.Text();
    EXPECT_EQ(count("PROBE: Gain still out of reach"), 1) << f.log.Text();
    EXPECT_TRUE(f.box.Boxes().empty());
    // Once the gain is edited they are gone, and a fault met after the
    // opening shows its box.
    probe.saying.clear();
    ASSERT_EQ(probe.gain.ApplyUserValue(3.0, false, true), 1);
    manager.Recalc(1);
    EXPECT_EQ(count("PROBE:"), 0) << f.log.Text();
    EXPECT_TRUE(probe.GetStandingMessages().empty());
    probe.Say("Gain out of reach");
    ASSERT_EQ(f.box.Boxes().size(), 1u);
    EXPECT_EQ(f.box.Boxes().front().text, "Gain out of reach");
}

TEST_F(Base, AStoredNumberThatIsNoFiniteNumberStandsUnderTheObjectsName) {
    probe.gain.SetValueRaw(std::numeric_limits<double>::infinity());
    Archive stored;
    probe.Serialize(stored);
    probe.gain.SetValueRaw(2.0);
    Archive in(stored.Bytes(), "design.qel");
    probe.Serialize(in);
    EXPECT_TRUE(std::isfinite(probe.gain.Value()));
    ASSERT_EQ(probe.GetStandingMessages().size(), 1u);
    EXPECT_EQ(probe.GetStandingMessages()[0].itemId, 1);
    f.doc.GetRecalcManager()->Recalc(1);
    EXPECT_NE(
        f.log.Text().find("\tPROBE: the stored \"Gain\" is not a finite number (inf for its value): its "
                          "default is used instead\n"),
        std::string::npos)
        << f.log.Text();
}

TEST_F(Base, ADesignTemplatesValueIsCheckedAsTheSameNumberTypedAndARefusalIsSaid) {
    // A new design takes its template's values while it opens.
    f.context->SetOpening(true);
    EXPECT_EQ(probe.SetVariableValue(2.5, &probe.gain), 1);
    EXPECT_EQ(probe.gain.Value(), 2.5);
    EXPECT_TRUE(probe.gain.HasFlag(ELD_USER_VALUE));
    // Beyond the row's limit: the value stays, and the object says why.
    EXPECT_EQ(probe.SetVariableValue(50.0, &probe.gain), 0);
    EXPECT_EQ(probe.gain.Value(), 2.5);
    EXPECT_EQ(probe.SetVariableValue(2.5, &probe), 0);
    EXPECT_EQ(probe.SetVariableValue(2.5, nullptr), 0);
    f.doc.GetRecalcManager()->Recalc(1);
    f.context->SetOpening(false);
    EXPECT_NE(f.log.Text().find("\tPROBE: The design template's 50 is not taken: \"Gain\" must be <= 10\n"),
              std::string::npos)
        << f.log.Text();
    EXPECT_TRUE(f.box.Boxes().empty());
}

TEST_F(Base, ObjectWithoutTemplateKeepsItsMembers) {
    ELObjTemplateManager empty;
    ScopedTemplateManager none(&empty);
    auto& bare = f.Add<Probe>(kSlotSync);
    EXPECT_EQ(bare.GetObjectTemplate(), nullptr);
    EXPECT_EQ(bare.ChildCount(), 1);
    EXPECT_EQ(bare.gain.GetItemId(), 1);
}

// A neighbour seen through an interface, a reader with an input of that
// interface and one of a type the neighbour is not, and a source that hands
// its figures to the reader through an output.
class Channel : public ELObject, public IChannelFrequencyDesign {
public:
    explicit Channel(QELDesignContext& context) : ELObject(context, "CHANNEL") {}
    double GetFrequency() const override { return 868.3e6; }
    double GetIntWord() const override { return 0; }
    double GetFracWord() const override { return 0; }
    bool ComputeIntFrac(double, int*, int*) override { return false; }
    std::string GetFrequencyText() override { return "868.3MHz"; }
};

class Reader : public ELObject {
public:
    explicit Reader(QELDesignContext& context) : ELObject(context, "READER") {}
    void Recalculate(NQRecalcManager*, int) override { ++recalculated; }
    DesignInput<IChannelFrequencyDesign> channel{*this, "Channel"};
    DesignInput<Probe> probe{*this, "Probe"};
    int recalculated = 0;
};

class Feeder : public ELObject {
public:
    explicit Feeder(QELDesignContext& context) : ELObject(context, "FEEDER") {}
    DesignOutput<Reader> reader{*this};
};

TEST_F(Base, AnInputTakesTheNeighbourItsTypeSeesAndAnEditOfItRecomputesTheReader) {
    // Children of the document, in no slot: nothing but the test wires them.
    auto make = [this](auto* object) -> auto& {
        f.doc.AddChild(object);
        return *object;
    };
    auto& channel = make(new Channel(*f.context));
    auto& reader = make(new Reader(*f.context));
    auto& feeder = make(new Feeder(*f.context));
    EXPECT_FALSE(reader.channel.IsConnected());
    EXPECT_EQ(reader.GetInputs().size(), 2u);

    EXPECT_EQ(reader.ConnectInput(channel, -1, 2), 1);
    ASSERT_EQ(&reader.channel.Get(), static_cast<IChannelFrequencyDesign*>(&channel));
    EXPECT_EQ(reader.channel.GetNeighbour(), &channel);
    EXPECT_EQ(reader.channel.Get().GetFrequencyText(), "868.3MHz");
    EXPECT_FALSE(reader.probe.IsConnected()) << "a channel is no probe";
    EXPECT_EQ(reader.m_pInputLinks->m_flag, 2);

    f.doc.GetRecalcManager()->m_automatic = 0;
    channel.MarkChanged(1);
    f.doc.GetRecalcManager()->Recalc(0);
    EXPECT_EQ(reader.recalculated, 1);

    // The feeder's output takes the reader that reads it.
    EXPECT_EQ(reader.ConnectInput(feeder), 1);
    EXPECT_EQ(feeder.reader.Get(), &reader);

    // Bound without a link: the probe's changes do not reach the reader.
    EXPECT_EQ(reader.BindInput(probe), 1);
    EXPECT_EQ(&reader.probe.Get(), &probe);
    probe.MarkChanged(1);
    f.doc.GetRecalcManager()->Recalc(0);
    EXPECT_EQ(reader.recalculated, 1);
}

// Reading an input that nothing wired is a failure of the pass, named after
// the object and the input; an output nothing wired is simply empty.
TEST_F(Base, ReadingAnUnwiredInputThrowsNamingTheObjectAndTheInput) {
    Reader reader(*f.context);
    Feeder feeder(*f.context);
    EXPECT_EQ(feeder.reader.Get(), nullptr);
    for (const DesignPort* input : reader.GetInputs())
        EXPECT_EQ(input->NotWiredText(), std::string("READER input ") + input->GetName() + " is not wired");
    try {
        reader.probe.Get();
        ADD_FAILURE() << "an unwired input was read";
    } catch (const XRecalc& e) {
        EXPECT_EQ(e.text, "READER input Probe is not wired");
    }
}

// An object with a field of its own on each side of its parameters, a
// parameter its record does not hold, one stored since version 2, and a
// second block of parameters under a version word of its own (as a derived
// class keeps its part of the record).
class Recorded : public ELObject {
public:
    explicit Recorded(QELDesignContext& context) : ELObject(context, "RECORDED", 2) {
        AddParameter(a, "A", 1, 1);
        AddParameter(shown, "Shown", 2, 0, kNotStored);
        AddParameter(b, "B", 3, 4, 2);
        AddRecordBlock(1);
        AddParameter(c, "C", 4, 1);
    }

    ELDouble a, shown, b, c;
    std::int32_t lead = 0;
    std::int32_t trail = 0;

protected:
    void SerializeLeadingFields(Archive& ar, WORD) override { Field(ar, lead); }
    void SerializeTrailingFields(Archive& ar, WORD) override { Field(ar, trail); }

private:
    static void Field(Archive& ar, std::int32_t& x) {
        if (ar.IsStoring())
            ar << x;
        else
            ar >> x;
    }
};

struct Table : ::testing::Test {
    DesignFixture f;
    Recorded& object = f.Add<Recorded>(kSlotRadioLink);

    // A record as a program that writes versions outer and inner would write it.
    std::vector<BYTE> RecordOf(WORD outer, WORD inner, bool withB) {
        Archive ar;
        ar << outer << std::int32_t{7};
        object.a.Serialize(ar);
        if (withB) object.b.Serialize(ar);
        ar << inner;
        object.c.Serialize(ar);
        ar << std::int32_t{9};
        return ar.Bytes();
    }
    std::string LoadError(const std::vector<BYTE>& bytes) {
        Recorded& fresh = f.Add<Recorded>(kSlotSync);
        Archive in(bytes, "design.qel");
        try {
            fresh.Serialize(in);
        } catch (const ArchiveException& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(Table, RecordHoldsTheStoredParametersInTableOrderBetweenTheObjectsFields) {
    object.a.SetValue(1.5, false);
    object.shown.SetValue(2.5, false);
    object.b.SetValue(3.5, false);
    object.c.SetValue(4.5, false);
    object.lead = 7;
    object.trail = 9;
    Archive out;
    object.Serialize(out);
    EXPECT_EQ(out.Bytes(), RecordOf(2, 1, true));

    Recorded& copy = f.Add<Recorded>(kSlotSync);
    Archive in(out.Bytes());
    copy.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(copy.a.Value(), 1.5);
    EXPECT_EQ(copy.b.Value(), 3.5);
    EXPECT_EQ(copy.c.Value(), 4.5);
    EXPECT_NE(copy.shown.Value(), 2.5);
    EXPECT_EQ(copy.lead, 7);
    EXPECT_EQ(copy.trail, 9);
}

TEST_F(Table, OlderRecordLeavesAYoungerParameterAsItIs) {
    object.b.SetValue(3.5, false);
    const std::vector<BYTE> old = RecordOf(1, 1, false);
    Recorded& copy = f.Add<Recorded>(kSlotSync);
    copy.b.SetValue(8.0, false);
    Archive in(old);
    copy.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(copy.b.Value(), 8.0);
    EXPECT_EQ(copy.trail, 9);
}

TEST_F(Table, NewerOrCutRecordIsRefusedNamingTheObject) {
    EXPECT_EQ(LoadError(RecordOf(3, 1, true)),
              "design.qel: RECORDED record: version 3 is newer than this program reads (up to 2) at byte 0");
    const std::vector<BYTE> innerNewer = RecordOf(2, 2, true);
    const std::string inner = LoadError(innerNewer);
    EXPECT_EQ(
        inner.rfind(
            "design.qel: RECORDED record: version 2 is newer than this program reads (up to 1) at byte ", 0),
        0u)
        << inner;
    std::vector<BYTE> cut = RecordOf(2, 1, true);
    cut.resize(cut.size() - 2);
    const std::string end = LoadError(cut);
    EXPECT_EQ(end.rfind("design.qel: RECORDED record: unexpected end of data at byte ", 0), 0u) << end;
}

TEST_F(Table, EditMarksTheObjectWithItsRowsFlagOrIsRefused) {
    DeferredCalls calls; // the pass waits until the queue is flushed
    ScopedDeferredCalls installed(&calls);
    struct Case {
        int itemId;
        int taken;
        int flags;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{3, 1, 4}, Case{4, 1, 1}, Case{2, 0, 0}, Case{99, 0, 0},
                          Case{kFirstTemplateVariableId, 0, 0}, Case{-1, 1, 0}}) {
        object.m_changeFlags = 0;
        EXPECT_EQ(object.OnUpdate(c.itemId), c.taken) << c.itemId;
        EXPECT_EQ(object.m_changeFlags, c.flags) << c.itemId;
    }
}

} // namespace
