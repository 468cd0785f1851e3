/*
 * Tests the results layer of the network tree with one workbook document that holds a single
 * LinkObject. LinkObject is a design object whose ComputeResult fills a real result with gain
 * times each range point and counts each call by result index. Recalculation is driven through
 * MarkChanged, and lookups go through FindResultPath and FindResult. g_resultsAlive counts live
 * CountedResult objects, so a test can check that resetting the document destroys every result the
 * object owns, including ones created on demand and companions. Later tests cover result types,
 * resampling and the line layout of formatted text.
 */
#include "core/network/results.h"

#include "core/network/workbook_doc.h"
#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Raised by each CountedResult constructor and lowered by its destructor, so it is back at zero
// only once every counted result is gone. SetUp clears it for each test.
int g_resultsAlive = 0;

// A real result that counts itself in g_resultsAlive; linkMask defaults to -1 and is passed to
// NQRealResult as it is.
struct CountedResult : NQRealResult {
    CountedResult(int index, const char* name, NQResultsSource* owner, int linkMask = -1)
        : NQRealResult(index, name, owner, linkMask) {
        ++g_resultsAlive;
    }
    ~CountedResult() override { --g_resultsAlive; }
};

// A design object in miniature: results computed from one parameter, a
// placeholder for a loop-gain curve made on demand, and a status text held
// by value.
class LinkObject : public NQResultsSource {
public:
    // status is a member, so it is listed with AddChildReference and not owned; calc is owned
    // through AddChild and gets a three-point linear range, which the recalculation test reads as
    // points 0, 1 and 2. The bare NQResult at index 7 is the placeholder that LoopGain lookups go
    // through.
    LinkObject(NQWorkbookDocObject* member, const char* name)
        : NQResultsSource(member, name), status(this, "PacketFormat") {
        AddChildReference(&status);
        calc = new CountedResult(0, "LinkCalc", this);
        calc->SetRange(new NQLinearRange(0, 2, 3));
        AddChild(calc);
        AddChild(new NQResult(this, "LoopGain", 7, 0));
    }
    // Detaches the by-value status while the members still exist, so the base destructor never
    // reaches a destroyed member.
    ~LinkObject() override { DetachReferenceChildren(); }

    // Counts the call per index before anything else, so a failing computation is still counted.
    // An answer of 0 returns at once and leaves the values untouched. Otherwise the values are
    // resized to the range's point count and each is set to gain times its point: gain 10 on
    // points 0, 1, 2 gives 0, 10, 20.
    int ComputeResult(NQResult* result, int) override {
        ++computed[result->m_index];
        if (answer == 0) return 0;
        Vector<double>& v = *result->GetValues(0);
        const NQRange* range = result->GetRange();
        v.dimension(range->GetCount());
        for (int i = 0; i < v.count; ++i)
            v[i] = gain * range->ValueAt(i);
        return answer;
    }

    double gain = 10;
    // Returned from ComputeResult; a test sets it to 0 to make the owner fail.
    int answer = 1;
    std::map<int, int> computed;
    // Counts only the calls of CreateResultOnDemand that built a result.
    int created = 0;
    NQStringResult status;
    CountedResult* calc = nullptr;

protected:
    // Only index 7, the LoopGain curve, is built; any other index gets null. A caller's range is
    // cloned so the result holds its own copy. Without one, a logarithmic default is used, which
    // the test expects to give 31 points.
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override {
        if (index != 7) return nullptr;
        ++created;
        auto* r = new CountedResult(7, "LoopGain", this);
        r->SetRange(arg ? arg->Clone() : new NQLogarithmicRange(1e3, 1e6, 10));
        return r;
    }
};

class Results : public ::testing::Test {
protected:
    // Gives each test a fresh document that owns one LinkObject named RADIO_LINK, so no test
    // deletes link itself.
    void SetUp() override {
        g_resultsAlive = 0;
        doc = std::make_unique<CNQWorkbookDoc>();
        link = new LinkObject(doc.get(), "RADIO_LINK");
        doc->AddChild(link);
    }
    std::unique_ptr<CNQWorkbookDoc> doc;
    LinkObject* link = nullptr;
};

// Names start below the document. A path whose first or last dotted part is empty finds nothing.
TEST_F(Results, TheWorkbookIsTheRootOfItsTree) {
    EXPECT_EQ(doc->GetKind(), kSymbolKindWorkbook);
    EXPECT_EQ(doc->GetFlags(), kSymbolNotOwned | kSymbolNameRoot);
    EXPECT_EQ(doc->FindResultPath("RADIO_LINK.LinkCalc", nullptr), link->calc);
    EXPECT_EQ(link->calc->GetFullName(), "RADIO_LINK.LinkCalc");
    EXPECT_EQ(doc->FindResultPath(".x", nullptr), nullptr);
    EXPECT_EQ(doc->FindResultPath("x.", nullptr), nullptr);
    EXPECT_EQ(link->ResultCount(), 3); // the text, the curve and the placeholder
    doc.reset();                       // takes the object and its results with it, before the manager
    EXPECT_EQ(g_resultsAlive, 0);
}

// With no view the edit computes at once. After answer becomes 0, ComputeResult is still called,
// but HasData drops to 0 while the three old values stay.
TEST_F(Results, ResultsFollowTheirOwnerThroughARecalculation) {
    EXPECT_EQ(link->calc->HasData(), 0);
    link->MarkChanged(1); // no view: the automatic pass runs at once
    EXPECT_EQ(link->computed[0], 1);
    ASSERT_EQ(link->calc->HasData(), 1);
    // Point 2 times gain 10.
    EXPECT_EQ(link->calc->m_values[2], 20);

    // An owner that cannot compute leaves the old values but no data.
    link->answer = 0;
    link->MarkChanged(1);
    EXPECT_EQ(link->computed[0], 2);
    EXPECT_EQ(link->calc->HasData(), 0);
    EXPECT_EQ(link->calc->m_values.count, 3);
}

// The placeholder yields one created result per distinct range. A repeated path lookup, and an
// equal but separate sweep, both return the existing object, so created ends at 2.
TEST_F(Results, OnDemandLookupReturnsTheSameResultEachTime) {
    NQResult* first = doc->FindResultPath("RADIO_LINK.LoopGain", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetResultType(), kResultReal);
    EXPECT_EQ(first->GetFullName(), "RADIO_LINK.LoopGain");
    EXPECT_EQ(link->computed[7], 1); // queued and computed by the automatic pass
    EXPECT_EQ(first->HasData(), 1);
    // No range was passed, so this is the default logarithmic range from CreateResultOnDemand.
    EXPECT_EQ(first->GetRange()->GetCount(), 31);

    EXPECT_EQ(doc->FindResultPath("RADIO_LINK.LoopGain", nullptr), first);
    EXPECT_EQ(link->created, 1);
    EXPECT_EQ(link->CreatedResultCount(), 1);

    // A plot with its own sweep gets a result over that sweep, once.
    NQLinearRange sweep(0, 100, 5);
    NQResult* swept = link->FindResult("LoopGain", &sweep);
    ASSERT_NE(swept, first);
    EXPECT_EQ(swept->GetRange()->GetCount(), 5);
    EXPECT_NE(swept->GetRange(), &sweep);
    NQLinearRange sameSweep(0, 100, 5);
    // sameSweep is a different object from sweep, so results are matched by range value, not by
    // pointer.
    EXPECT_EQ(link->FindResult("LoopGain", &sameSweep), swept);
    EXPECT_EQ(link->created, 2);

    // The created results go with their owner.
    EXPECT_EQ(g_resultsAlive, 3);
    doc.reset();
    EXPECT_EQ(g_resultsAlive, 0);
}

// phase becomes calc's companion and shares calc's range. A recalculation then computes only index
// 0 (calc) and never index 1 (phase).
TEST_F(Results, CompanionsComputeWithTheirPrimaryAndGoWithIt) {
    auto* phase = new CountedResult(1, "Phase", link);
    phase->m_autoCompute = 0;
    link->calc->AddCompanion(phase, kHasCompanionsWithDisplayOption);
    link->AddChildReference(phase); // findable by name, owned by its primary
    EXPECT_EQ(phase->m_companion, 1);
    EXPECT_EQ(phase->m_pPrimary, link->calc);
    EXPECT_EQ(phase->m_autoCompute, 0);
    EXPECT_EQ(link->calc->m_hasCompanions, 3);
    EXPECT_EQ(phase->GetRange(), link->calc->GetRange());
    link->MarkChanged(1);
    EXPECT_EQ(link->computed[1], 0);
    EXPECT_EQ(link->computed[0], 1);

    // Added with the default option, second is chained after phase. It is never added as a child,
    // yet the document reset destroys it along with calc and phase.
    auto* second = new CountedResult(2, "Delay", link);
    link->calc->AddCompanion(second);
    EXPECT_EQ(phase->m_pNextCompanion, second);
    EXPECT_EQ(g_resultsAlive, 3);
    doc.reset();
    EXPECT_EQ(g_resultsAlive, 0);
}

// Values 0, 10, 20 at points 0, 1, 2, sampled at 0.5 and 1.5, give 5 and 15, which fits linear
// interpolation between neighbours.
TEST_F(Results, ResampleOntoEvenPoints) {
    link->MarkChanged(1); // values 0, 10, 20 at 0, 1, 2
    NQVectorRange at;
    Vector<double> points(2);
    points[0] = 0.5;
    points[1] = 1.5;
    at.AssignPoints(points);
    // Sized to the two target points before the call.
    Vector<double> out(2);
    ASSERT_EQ(link->calc->ResampleOnto(out, at), 1);
    EXPECT_DOUBLE_EQ(out[0], 5);
    EXPECT_DOUBLE_EQ(out[1], 15);
}

// Every type starts with no data and display flags 3. Only the bare NQResult placeholder reports
// itself as an alias and has automatic computation off.
TEST_F(Results, TypesAndWhatEachHolds) {
    NQResult placeholder(link, "P", 3, 0);
    NQDualRealResult dual(link);
    NQSampleResult samples(4, "Samples", link);
    NQFormattedTextResult text("ErrorAnalysis", link, 5);
    struct {
        NQResult* r;
        int type;
        int alias;
    } cases[] = {{&placeholder, kResultPlaceholder, 1}, {link->calc, kResultReal, 0},
                 {&dual, kResultDualReal, 0},           {&samples, kResultSample, 0},
                 {&link->status, kResultString, 0},     {&text, kResultFormattedText, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.r->GetResultType(), c.type);
        EXPECT_EQ(c.r->IsAliasResult(), c.alias) << c.type;
        EXPECT_EQ(c.r->GetKind(), kSymbolKindResult);
        EXPECT_EQ(c.r->HasData(), 0) << c.type;
        EXPECT_EQ(c.r->m_displayFlags, 3);
    }
    EXPECT_STREQ(dual.GetName(), "VCOToOutput");
    EXPECT_EQ(dual.m_index, 1);
    EXPECT_EQ(placeholder.m_autoCompute, 0);
    EXPECT_EQ(samples.m_autoCompute, 1);

    // A dual result has data only once both value vectors are non-empty.
    dual.m_values.dimension(2);
    EXPECT_EQ(dual.HasData(), 0);
    dual.m_secondValues.dimension(2);
    EXPECT_EQ(dual.HasData(), 1);
    samples.m_samples.dimension(4);
    samples.SetAt(2.5, 99); // a sample result collects in order, whatever the index
    samples.Add(3.5);
    EXPECT_EQ(samples.m_sampleCount, 2);
    EXPECT_EQ(samples.m_samples[1], 3.5);
    EXPECT_EQ(samples.HasData(), 1);
    link->status.m_text = "PacketFormat";
    EXPECT_EQ(link->status.HasData(), 1);
}

// The test's numbers fit gap = 5 + the fraction times 40, truncated: 0.5 gives 5 + 20 = 25, 0
// gives 5, and 0.99 gives 5 + 39 = 44. SetLine also stores the normal font and a height of 40.
TEST_F(Results, FormattedTextLinesAndFonts) {
    NQFormattedTextResult text("ErrorAnalysis", link, 5);
    EXPECT_EQ(text.m_titleFont.face, "Arial");
    EXPECT_EQ(text.m_titleFont.height, 50);
    EXPECT_EQ(text.m_titleFont.weight, 700);
    EXPECT_EQ(text.m_boldFont.height, 40);
    EXPECT_EQ(text.m_boldFont.weight, 700);
    EXPECT_EQ(text.m_normalFont.weight, 400);

    text.m_lines.dimension(5);
    text.SetLine(1, "Phase margin\t45 deg", 0.5);
    EXPECT_EQ(text.m_lines[1].text, "Phase margin\t45 deg");
    EXPECT_EQ(text.m_lines[1].gap, 25);
    EXPECT_EQ(text.m_lines[1].height, 40);
    EXPECT_EQ(text.m_lines[1].font, &text.m_normalFont);
    text.SetBoldLine(0, "Errors", 0);
    EXPECT_EQ(text.m_lines[0].gap, 5);
    EXPECT_EQ(text.m_lines[0].font, &text.m_boldFont);
    text.SetLine(2, "x", 0.99); // 39.6 truncates to 39
    EXPECT_EQ(text.m_lines[2].gap, 44);
    // Indices 7 and -1 lie outside the five slots and write nothing, as the untouched slot 4
    // shows.
    text.SetLine(7, "beyond", 0);
    text.SetLine(-1, "before", 0);
    EXPECT_EQ(text.m_lines[4].text, "");
    EXPECT_EQ(text.m_lines[4].font, nullptr);
    // One set line is enough for HasData.
    EXPECT_EQ(text.HasData(), 1);
}

} // namespace
