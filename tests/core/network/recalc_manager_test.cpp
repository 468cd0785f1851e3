#include "core/network/recalc_manager.h"

#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "platform/deferred_calls.h"
#include "platform/recorders.h"
#include "tests/core/network/data_flow_nodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char kTerminated[] = "\tProcessing Terminated due to error";
const char kHint[] = "\t\tFor help on messages, right click on the message and select 'Message Help'";

// A workbook with a message window and a small chain S -> A -> U.
class Workbook : public ::testing::Test {
protected:
    Workbook() {
        doc.SetMessageWindow(&window);
        doc.SetMessageBox(&box);
        s.AddUser(&a);
        a.AddUser(&u);
    }
    NQRecalcManager& Manager() { return *doc.GetRecalcManager(); }
    void FailA(int messageId, const char* text) {
        a.node.failNext = true;
        a.node.failure = XRecalc(messageId, text);
    }

    RecalcLog log;
    RecordingMessageLog window;
    RecordingMessageBox box;
    CNQWorkbookDoc doc;
    TestSource s{&doc, "S", &log};
    TestSource a{&doc, "A", &log};
    TestUser u{"U", &log};
};

TEST_F(Workbook, FailureInAutomaticPassIsLoggedWithTerminationAndSummary) {
    FailA(212, " Loop Filter - 001");
    s.MarkChanged(1);
    EXPECT_EQ(window.Lines(), (Lines{"\tError 112: Internal Error Loop Filter - 001", kTerminated,
                                     "\t\t0 warnings,  processing complete ", kHint}));
    ASSERT_EQ(window.HelpLines().size(), 1u);
    EXPECT_EQ(window.HelpLines()[0].helpContext, 212 + 0x30000);
    EXPECT_EQ(Manager().m_changedSources, NQRecalcManager::SourceList{&s});
    EXPECT_EQ(Manager().m_aborted, 0);
    EXPECT_TRUE(box.Boxes().empty());
    EXPECT_EQ(u.node.recalcs, 0);

    // The next pass clears the log and finishes what the failed one left.
    Manager().AutoRecalc();
    EXPECT_TRUE(window.Lines().empty());
    EXPECT_EQ(u.node.recalcs, 1);
    EXPECT_TRUE(Manager().m_changedSources.empty());
}

TEST_F(Workbook, FailureWithoutMessageWindowGoesToAMessageBoxWithHelp) {
    doc.SetMessageWindow(nullptr);
    FailA(212, " Loop Filter - 001");
    s.MarkChanged(1);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Error 112: Internal Error Loop Filter - 001");
    EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::OkHelp);
    EXPECT_EQ(box.Boxes()[0].helpContext, 212 + 0x30000);
    EXPECT_TRUE(window.Lines().empty());
}

TEST_F(Workbook, FailureWithoutMessageIdIsComposedFromContextAndText) {
    a.node.failNext = true;
    a.node.failure = XRecalc(0, "no lock");
    a.node.failure.context = "PLL";
    a.node.failure.extra = " (VCO)";
    s.MarkChanged(1);
    EXPECT_EQ(window.Lines(), (Lines{"In PLL Error: no lock (VCO)", kTerminated,
                                     "\t\t0 warnings,  processing complete ", kHint}));

    doc.SetMessageWindow(nullptr);
    a.node.failNext = true;
    Manager().AutoRecalc();
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "In PLL Error: no lock (VCO)");
    // Help opens the section of the errors without a number.
    EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::OkHelp);
    EXPECT_EQ(box.Boxes()[0].helpContext, HelpContextOfMessage(0));
}

// A design object as the workbook holds it: a named results source below the
// document, whose recomputation fails without a message id or a context.
class FailingObject : public NQResultsSource {
public:
    FailingObject(CNQWorkbookDoc* doc, const char* name) : NQResultsSource(doc, name) {}
    void Recalculate(NQRecalcManager*, int) override {
        if (failWith) throw XRecalc(*failWith, "no lock");
    }
    const int* failWith = nullptr;
};

TEST_F(Workbook, FailureWithoutMessageIdOrContextNamesTheFailingObject) {
    auto* object = new FailingObject(&doc, "RADIO_LINK");
    doc.AddChild(object);
    s.AddUser(object);
    const int noId = 0;
    object->failWith = &noId;
    for (const bool full : {false, true}) {
        if (full)
            Manager().Recalc(1);
        else
            s.MarkChanged(1);
        ASSERT_FALSE(window.Lines().empty()) << full;
        EXPECT_EQ(window.Lines()[0], "In RADIO_LINK Error: no lock") << full;
        // The pass's record: an error without a number of its own.
        const PassOutcome passes = Manager().TakePassMessages();
        ASSERT_NE(passes.FirstError(), nullptr) << full;
        EXPECT_EQ(*passes.FirstError(), (PassMessage{PassMessage::kError, kUnnumberedError, "RADIO_LINK",
                                                     "In RADIO_LINK Error: no lock"}))
            << full;
    }
    // An error with an id stays the string table's message and its detail,
    // and its record carries the number the user sees, not the string's id.
    const int withId = 212;
    object->failWith = &withId;
    Manager().Recalc(1);
    ASSERT_FALSE(window.Lines().empty());
    EXPECT_EQ(window.Lines()[0], "\tError 112: Internal Error: no lock");
    const PassOutcome passes = Manager().TakePassMessages();
    ASSERT_TRUE(passes.Failed());
    EXPECT_EQ(passes.FirstError()->number, 112u);
    EXPECT_EQ(passes.FirstError()->text, "Error 112: Internal Error: no lock");
    // Taken: nothing is left until a pass raises something again.
    EXPECT_TRUE(Manager().TakePassMessages().messages.empty());
}

TEST(ReportingHelpers, TakeItemAndMessageIdsOfTheirOwnTypes) {
    constexpr auto reports = [](auto item, auto message) {
        return requires(NQDataSource & source) {
            source.ReportError(-1, item, message, "");
        };
    };
    static_assert(reports(ItemId{1}, MessageId{225}));
    static_assert(!reports(MessageId{225}, ItemId{1}), "swapped ids must not compile");
    static_assert(!reports(1, 225u), "plain numbers must not compile");
}

TEST_F(Workbook, FailureAlreadyReportedIsNotReportedAgain) {
    FailA(212, " Loop Filter - 001");
    a.node.failure.handled = 1;
    s.MarkChanged(1);
    EXPECT_EQ(window.Lines(), (Lines{"\t\t0 warnings,  processing complete ", kHint}));
}

TEST_F(Workbook, FailureInFullPassKeepsTheRequestPendingForTheNextAutomaticPass) {
    FailA(215, "step");
    Manager().Recalc(1);
    EXPECT_EQ(Manager().m_pending, 1);
    EXPECT_EQ(Manager().m_pendingFull, 1);
    EXPECT_EQ(window.Lines().front(), "\tError 203: Transient Simulation Failure - step");
    log.clear();
    Manager().AutoRecalc();
    EXPECT_EQ(Manager().m_pending, 0);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
}

// A pass that a node stops tells that node and the nodes downstream of it,
// each once, with the error as the message window gives it; the nodes it
// does not depend on hear nothing.
TEST_F(Workbook, AFailedPassTellsTheNodeThatFailedAndItsUsers) {
    TestSource other{&doc, "B", &log};
    TestUser v{"V", &log};
    s.AddUser(&other);
    a.AddUser(&v);
    other.AddUser(&v);
    FailA(212, " Loop Filter - 001");
    s.MarkChanged(1);
    const Lines said{"Error 112: Internal Error Loop Filter - 001"};
    EXPECT_EQ(a.failures, said);
    EXPECT_EQ(u.failures, said);
    EXPECT_EQ(v.failures, said) << "once, though two of its inputs lead there";
    EXPECT_TRUE(s.failures.empty());
    EXPECT_TRUE(other.failures.empty());
    // A pass that ends well tells nobody.
    Manager().AutoRecalc();
    EXPECT_EQ(a.failures.size(), 1u);
}

// A loop analysis with one result over it, and a node after both that a
// full pass reaches last.
class CurveOwner : public NQResultsSource {
public:
    CurveOwner(NQWorkbookDocObject* member, const char* name) : NQResultsSource(member, name) {}
    void Recalculate(NQRecalcManager*, int) override {
        if (std::exchange(failNext, false)) throw XRecalc(0, "no loop");
        ++computed;
    }
    int ComputeResult(NQResult* result, int) override {
        auto* real = static_cast<NQRealResult*>(result);
        real->m_values.dimension(1);
        real->m_values[0] = computed;
        return 1;
    }
    int computed = 0;
    bool failNext = false;
};

// A full pass that a node stops has computed the results of the nodes it
// reached before, as their owners; the results of the node that failed hold
// nothing, as no pass had filled them.
TEST(RecalcManager, AStoppedFullPassShowsWhatItComputedAndNothingOfTheFailedNode) {
    CNQWorkbookDoc doc;
    RecordingMessageLog window;
    doc.SetMessageWindow(&window);
    auto* early = new CurveOwner(&doc, "EARLY");
    auto* late = new CurveOwner(&doc, "LATE");
    doc.AddChild(early);
    doc.AddChild(late);
    // Made after both owners, as a plot asks for them.
    auto* earlyCurve = new NQRealResult(0, "Curve", early, -1);
    auto* lateCurve = new NQRealResult(0, "Curve", late, -1);
    early->AddChild(earlyCurve);
    late->AddChild(lateCurve);
    TestUser plot{"plot"};
    lateCurve->AddUser(&plot);
    NQRecalcManager& manager = *doc.GetRecalcManager();
    manager.Recalc(1);
    ASSERT_EQ(lateCurve->m_state, 1);
    ASSERT_EQ(lateCurve->m_values.count, 1);

    late->failNext = true;
    manager.Recalc(1);
    EXPECT_EQ(early->computed, 2);
    EXPECT_EQ(earlyCurve->m_state, 1);
    ASSERT_EQ(earlyCurve->m_values.count, 1);
    EXPECT_EQ(earlyCurve->m_values[0], 2) << "computed with its owner in the stopped pass";
    EXPECT_EQ(lateCurve->m_state, 0);
    EXPECT_EQ(lateCurve->m_values.count, 0);
    EXPECT_EQ(plot.failures, Lines{"In LATE Error: no loop"});
}

struct SummaryCase {
    int warnings;
    Lines expected;
};

void PrintTo(const SummaryCase& k, std::ostream* os) {
    *os << k.warnings << " standing warnings";
}

class PassSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(PassSummary, CountsStandingWarningsInSingularOrPlural) {
    RecordingMessageLog window;
    CNQWorkbookDoc doc;
    doc.SetMessageWindow(&window);
    TestSource s(&doc, "S");
    s.standingWarnings = GetParam().warnings;
    doc.GetRecalcManager()->AddBusySource(&s);
    s.MarkChanged(1);
    EXPECT_EQ(window.Lines(), GetParam().expected);
    EXPECT_EQ(window.AutoShows() > 0, true);
    // Each warning is a record once, with its number; none fails the pass.
    const PassOutcome passes = doc.GetRecalcManager()->TakePassMessages();
    EXPECT_FALSE(passes.Failed());
    ASSERT_EQ(passes.messages.size(), GetParam().warnings ? 1u : 0u);
    if (GetParam().warnings) {
        EXPECT_EQ(passes.messages[0].kind, PassMessage::kWarning);
        EXPECT_EQ(passes.messages[0].number, 113u);
    }
    // A source stays on the warning list while it has warnings to report.
    EXPECT_EQ(doc.GetRecalcManager()->m_warningSources.size(), GetParam().warnings ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Warnings, PassSummary,
                         ::testing::Values(SummaryCase{0, {}},
                                           SummaryCase{1,
                                                       {"\tWarning 113: Internal Warning standing",
                                                        "\t\t1 warning,  processing complete ", kHint}},
                                           SummaryCase{2,
                                                       {"\tWarning 113: Internal Warning standing",
                                                        "\tWarning 113: Internal Warning standing",
                                                        "\t\t2 warnings,  processing complete ", kHint}}));

TEST_F(Workbook, ManualModeOnlyQueuesUntilAsked) {
    Manager().m_automatic = 0;
    s.MarkChanged(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Manager().m_changedSources, NQRecalcManager::SourceList{&s});
    EXPECT_EQ(doc.IsModified(), 1);

    // "Manual Recalc": a full pass in which only the changed nodes recompute.
    Manager().Recalc(0);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
    EXPECT_EQ(s.node.lastForce, 0);
    EXPECT_EQ(Manager().m_automatic, 0);
    EXPECT_EQ(Manager().m_pending, 0);
}

TEST_F(Workbook, ManualRecalcRecomputesOnlyWhatChanged) {
    Manager().m_automatic = 0;
    a.MarkChanged(1);
    Manager().Recalc(0);
    EXPECT_EQ(log, (RecalcLog{"A", "U"}));
}

TEST_F(Workbook, RecalcAllRecomputesEveryNodeOnceWithForceForSources) {
    Manager().Recalc(1);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
    EXPECT_EQ(s.node.lastForce, 1);
    EXPECT_EQ(a.node.lastForce, 1);
    EXPECT_EQ(u.node.lastForce, 0);
    EXPECT_TRUE(s.IsIdle());
}

TEST_F(Workbook, FullRequestWhilePendingMakesThePendingRequestFull) {
    s.errors = {{3, " bad"}};
    Manager().Recalc(0); // nothing in error yet: runs and completes
    EXPECT_EQ(Manager().m_pending, 0);
    Manager().Recalc(1); // validation of all items fails
    EXPECT_EQ(Manager().m_pending, 1);
    EXPECT_EQ(Manager().m_pendingFull, 1);
    Manager().Recalc(0); // merges with the pending full request
    EXPECT_EQ(Manager().m_pendingFull, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(Workbook, ValidationErrorStopsRecalcAllAndIsRetriedBeforeTheNextAutomaticPass) {
    s.errors = {{3, " R1 must be > 0"}};
    doc.RecalcAll();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window.Lines(), (Lines{"\tError 209: Bad Data in VCO Tuning Law R1 must be > 0"}));
    EXPECT_EQ(Manager().m_errorSources, NQRecalcManager::SourceList{&s});
    EXPECT_EQ(Manager().m_pending, 1);

    // Still in error: the retry writes the message again and holds the pass back.
    a.MarkChanged(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window.Lines(), (Lines{"\tError 209: Bad Data in VCO Tuning Law R1 must be > 0"}));

    // Mended: the pending full pass runs first, then the incremental one.
    s.errors.clear();
    a.MarkChanged(1);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
    EXPECT_EQ(Manager().m_pending, 0);
    EXPECT_TRUE(Manager().m_errorSources.empty());
    EXPECT_TRUE(Manager().m_changedSources.empty());
}

TEST_F(Workbook, ErrorOnTheEditedItemRefusesTheEditWithoutListingTheSource) {
    EXPECT_EQ(s.ReportError(7, ItemId{7}, MessageId{225}, " too large"), 0);
    EXPECT_TRUE(Manager().m_errorSources.empty());
    EXPECT_EQ(s.ReportError(-1, ItemId{7}, MessageId{225}, " too large"), 1);
    EXPECT_EQ(Manager().m_errorSources, NQRecalcManager::SourceList{&s});
    EXPECT_EQ(Manager().m_errorCount, 2);
    EXPECT_EQ(window.Lines().size(), 2u);

    doc.SetMessageWindow(nullptr);
    Manager().ReportMessage(MessageId{211});
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Error 202: Zero Loop Gain");
    EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::OkHelp);
    EXPECT_EQ(box.Boxes()[0].helpContext, HelpContextOfMessage(211));
}

TEST_F(Workbook, TwoEditsInOneActionShareOnePassThatRunsAfterTheAction) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    s.MarkChanged(1);
    a.MarkChanged(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(calls.WaitingCount(), 1u);
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
}

TEST_F(Workbook, SourceMarkedChangedDuringThePassIsTakenUpByTheNextInTheSameFlush) {
    // T -> V is a second chain whose recomputation edits S after S's turn.
    TestSource t(&doc, "T", &log);
    TestUser v("V", &log);
    t.AddUser(&v);
    v.node.onRecalc = [&] {
        if (v.node.recalcs == 1) s.MarkChanged(1);
    };
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    t.MarkChanged(1);
    s.MarkChanged(1); // at the head of the changed list: its pass comes first
    EXPECT_EQ(calls.Flush(), 2);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U", "T", "V", "S", "A", "U"}));
    EXPECT_TRUE(Manager().m_changedSources.empty());
}

// A progress dialog that pumps events lets "Recalc All" or another pass
// arrive while a pass runs; it must wait for the next pass.
TEST_F(Workbook, PassIsNeverStartedInsideAnother) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    int nested = 0;
    a.node.onRecalc = [&] {
        if (a.node.recalcs != 1) return;
        EXPECT_TRUE(Manager().IsInPass());
        doc.DispatchViewMessage(WM_COMMAND, 32806, 0);
        Manager().AutoRecalc();
        nested = static_cast<int>(log.size());
    };
    s.MarkChanged(1);
    bool checked = false;
    // Behind the first pass, once it has ended: the refused requests wait as
    // one automatic pass that runs the full one first.
    calls.Post({this, 0}, [&] {
        EXPECT_EQ(nested, 2); // the requests inside ran nothing
        EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
        EXPECT_FALSE(Manager().IsInPass());
        EXPECT_EQ(Manager().m_pending, 1);
        EXPECT_EQ(Manager().m_pendingFull, 1);
        log.clear();
        checked = true;
    });
    EXPECT_EQ(calls.Flush(), 3);
    EXPECT_TRUE(checked);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U"}));
    EXPECT_EQ(s.node.lastForce, 1);
    EXPECT_EQ(Manager().m_pending, 0);
    EXPECT_EQ(calls.WaitingCount(), 0u);
}

TEST_F(Workbook, AManagerThatGoesWithdrawsItsWaitingPass) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    {
        CNQWorkbookDoc other;
        TestSource t(&other, "T", &log);
        t.MarkChanged(1);
        EXPECT_EQ(calls.WaitingCount(), 1u);
    }
    EXPECT_EQ(calls.WaitingCount(), 0u);
    EXPECT_EQ(calls.Flush(), 0);
}

TEST_F(Workbook, AFailureOutsideThePassesOwnErrorsIsReportedNotThrownAtTheLoop) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    a.node.onRecalc = [] { throw std::runtime_error("no memory for the curve"); };
    s.MarkChanged(1);
    EXPECT_NO_THROW(calls.Flush());
    ASSERT_FALSE(window.Lines().empty());
    EXPECT_NE(window.Lines().back().find("no memory for the curve"), std::string::npos);
}

TEST_F(Workbook, WithoutViewTheRefusedRequestRunsRightAfterThePass) {
    a.node.onRecalc = [&] {
        if (a.node.recalcs == 1) doc.RequestRecalcAll();
    };
    s.MarkChanged(1);
    EXPECT_EQ(log, (RecalcLog{"S", "A", "U", "S", "A", "U"}));
    EXPECT_EQ(s.node.lastForce, 1);
    EXPECT_EQ(Manager().m_pending, 0);
}

// A delay for the wait cursor other than the program's, for one test.
struct WaitCursorDelay {
    explicit WaitCursorDelay(std::chrono::milliseconds delay) { SetWaitCursorDelay(delay); }
    ~WaitCursorDelay() { SetWaitCursorDelay(kWaitCursorDelay); }
};

// With no delay, the busy pointer shows while nodes recompute, in every kind
// of pass, and is gone when the pass ends, also when a node fails with a
// recalculation error or with any other exception.
TEST_F(Workbook, TheWaitCursorShowsWhileNodesRecomputeAndGoesHoweverThePassEnds) {
    const WaitCursorDelay atOnce(std::chrono::milliseconds(0));
    RecordingWaitCursor cursor;
    ScopedWaitCursor installed(&cursor);
    std::vector<int> depths;
    a.node.onRecalc = [&] { depths.push_back(cursor.Depth()); };
    s.MarkChanged(1);
    Manager().Recalc(1);
    EXPECT_EQ(depths, (std::vector<int>{1, 1}));
    EXPECT_EQ(cursor.Depth(), 0);

    FailA(212, " Loop Filter - 001");
    s.MarkChanged(1);
    EXPECT_EQ(cursor.Shows(), 3);
    EXPECT_EQ(cursor.Depth(), 0);

    a.node.onRecalc = [] { throw std::runtime_error("no memory for the curve"); };
    EXPECT_THROW(Manager().Recalc(1), std::runtime_error);
    EXPECT_EQ(cursor.Depth(), 0);
}

// A pass blocks the event loop, so its time is looked at between nodes: a
// pass shorter than the delay leaves the pointer alone; in a longer one the
// cursor shows from the first node after the delay, until the pass ends.
TEST_F(Workbook, TheWaitCursorShowsOnlyOnceAPassHasLastedItsDelay) {
    RecordingWaitCursor cursor;
    ScopedWaitCursor installed(&cursor);
    ASSERT_EQ(GetWaitCursorDelay(), kWaitCursorDelay);
    s.MarkChanged(1);
    EXPECT_EQ(u.node.recalcs, 1);
    EXPECT_EQ(cursor.Shows(), 0) << "three quick nodes";

    const WaitCursorDelay shorter(std::chrono::milliseconds(50));
    using Clock = std::chrono::steady_clock;
    // A node that computes for twice the delay.
    a.node.onRecalc = [] {
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until) {
        }
    };
    int depthAfter = -1;
    u.node.onRecalc = [&] { depthAfter = cursor.Depth(); };
    s.MarkChanged(1);
    EXPECT_EQ(depthAfter, 1);
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_EQ(cursor.Depth(), 0);
}

TEST(RecalcManager, OutlivingSourcesLeaveTheManagerAlone) {
    auto doc = std::make_unique<CNQWorkbookDoc>();
    TestSource s(doc.get(), "S");
    doc.reset();
    EXPECT_EQ(s.GetRecalcManager(), nullptr);
    s.MarkChanged(1);
    EXPECT_NE(s.m_changeFlags, 0);
}

} // namespace
