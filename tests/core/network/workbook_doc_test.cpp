/*
 * Tests CNQWorkbookDoc as owner of the recalculation manager, the optional view poster, deferred
 * recalculation, the registry of posted-call targets and the recalc commands. TestSource, from the
 * shared data-flow test nodes, counts recalculations in node.recalcs and keeps the last force
 * flag, which most tests read. Posted calls go out through the view as WM_APP + 4 carrying a
 * registry index and an argument. They come back through DispatchViewMessage or
 * OnPostedCallMessage to the registered target's OnPostedCall.
 */
#include "core/network/workbook_doc.h"

#include "platform/deferred_calls.h"
#include "platform/recorders.h"
#include "platform/worker.h"
#include "res/command_ids.h"
#include "tests/core/network/data_flow_nodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps each argument it receives, in order.
class CallTarget : public NQWorkbookDocObject {
public:
    explicit CallTarget(CNQWorkbookDoc* doc) : NQWorkbookDocObject(doc) {}
    void OnPostedCall(std::intptr_t arg) override { args.push_back(arg); }
    std::vector<std::intptr_t> args;
};

class CountingDoc : public CNQWorkbookDoc {
public:
    // Counts the passes that reached the end-of-pass hook.
    void OnRecalcDone() override { ++passes; }
    int passes = 0;
};

TEST(WorkbookDoc, OwnsAnAutomaticRecalcManager) {
    CNQWorkbookDoc doc;
    ASSERT_NE(doc.GetRecalcManager(), nullptr);
    EXPECT_EQ(doc.GetRecalcManager()->m_automatic, 1);
    EXPECT_EQ(doc.GetRecalcManager()->GetDocument(), &doc);
    EXPECT_EQ(doc.GetDocument(), &doc);
    EXPECT_EQ(doc.IsModified(), 0);
}

// With no view, PostToView returns 0. With one, the message and both arguments reach the view as
// given.
TEST(WorkbookDoc, PostsToItsViewOnlyWhenItHasOne) {
    CNQWorkbookDoc doc;
    EXPECT_EQ(doc.PostToView(WM_APP + 2, 0, 0), 0);
    RecordingViewPoster view;
    doc.SetViewPoster(&view);
    EXPECT_NE(doc.PostToView(WM_APP + 4, 3, 7), 0);
    EXPECT_EQ(view.Posts(), (std::vector<RecordingViewPoster::Post>{{WM_APP + 4, 3, 7}}));
}

// An edit marks the document modified and queues the pass as one deferred call that Flush runs.
// The counts are cumulative over both rounds, so in each round the node recomputes only at the
// flush, view or not.
TEST(WorkbookDoc, EditMarksModifiedAndPostsThePassWithOrWithoutAView) {
    CNQWorkbookDoc doc;
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    TestSource s(&doc, "S");
    for (bool withView : {false, true}) {
        RecordingViewPoster view;
        doc.SetViewPoster(withView ? &view : nullptr);
        s.MarkChanged(1);
        EXPECT_EQ(doc.IsModified(), 1);
        EXPECT_EQ(s.node.recalcs, withView ? 1 : 0);
        EXPECT_TRUE(view.Posts().empty()) << "the view plays no part in a pass";
        EXPECT_EQ(calls.Flush(), 1);
        EXPECT_EQ(s.node.recalcs, withView ? 2 : 1);
        doc.SetModifiedFlag(0);
        EXPECT_EQ(doc.IsModified(), 0);
        doc.SetViewPoster(nullptr);
    }
}

// With no deferred calls installed the forced pass runs at once. With them, two requests fold into
// one deferred call, which runs a forced pass when flushed.
TEST(WorkbookDoc, RequestRecalcAllRunsAfterTheActionOrAtOnceWithoutDeferredCalls) {
    CNQWorkbookDoc doc;
    TestSource s(&doc, "S");
    doc.RequestRecalcAll();
    EXPECT_EQ(s.node.recalcs, 1);
    EXPECT_EQ(s.node.lastForce, 1);

    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    doc.RequestRecalcAll();
    doc.RequestRecalcAll();
    EXPECT_EQ(s.node.recalcs, 1);
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(s.node.recalcs, 2);
    EXPECT_EQ(s.node.lastForce, 1);
}

// One pass each from the edit, RecalcAll and AutoRecalc.
TEST(WorkbookDoc, EveryPassEndsWithTheRecalcDoneHook) {
    CountingDoc doc;
    TestSource s(&doc, "S");
    s.MarkChanged(1);
    doc.RecalcAll();
    doc.GetRecalcManager()->AutoRecalc();
    EXPECT_EQ(doc.passes, 3);
}

// Registering an existing target returns its first index without adding a slot, so 25 targets keep
// indices 0 to 24 as the registry grows.
TEST(WorkbookDoc, RegistryOfPostedCallsKeepsIndicesAsItGrows) {
    CNQWorkbookDoc doc;
    std::vector<std::unique_ptr<CallTarget>> targets;
    for (int i = 0; i < 25; ++i) {
        targets.push_back(std::make_unique<CallTarget>(&doc));
        EXPECT_EQ(doc.RegisterPostTarget(targets.back().get()), i);
    }
    EXPECT_EQ(doc.RegisterPostTarget(targets[3].get()), 3);
    EXPECT_EQ(doc.RegisterPostTarget(targets[24].get()), 24);
    EXPECT_EQ(doc.GetPostTargetCount(), 25);

    // Each message reaches only the target at its index, with its argument unchanged, -1 included.
    EXPECT_EQ(doc.DispatchViewMessage(WM_APP + 4, 3, 42), 1);
    EXPECT_EQ(doc.DispatchViewMessage(WM_APP + 4, 24, -1), 1);
    EXPECT_EQ(targets[3]->args, (std::vector<std::intptr_t>{42}));
    EXPECT_EQ(targets[24]->args, (std::vector<std::intptr_t>{-1}));
    for (int i : {0, 1, 2, 4, 23})
        EXPECT_TRUE(targets[i]->args.empty()) << i;
}

TEST(WorkbookDoc, PostedCallWithAnIndexNotInTheRegistryCallsNothing) {
    CNQWorkbookDoc doc;
    CallTarget target(&doc);
    doc.RegisterPostTarget(&target);
    // Indices past the single entry, up to the largest unsigned value, return 0 and call nothing.
    for (std::uintptr_t index : {std::uintptr_t{1}, std::uintptr_t{10}, ~std::uintptr_t{0}})
        EXPECT_EQ(doc.OnPostedCallMessage(index, 5), 0) << index;
    EXPECT_TRUE(target.args.empty());
}

// The destroyed target's index is never handed out again. Its queued call still counts as handled
// but reaches no one, so a later target cannot get a stale call.
TEST(WorkbookDoc, PostedCallForADestroyedTargetIsDropped) {
    CNQWorkbookDoc doc;
    RecordingViewPoster view;
    doc.SetViewPoster(&view);
    auto gone = std::make_unique<CallTarget>(&doc);
    const int index = doc.RegisterPostTarget(gone.get());
    doc.PostToView(WM_APP + 4, static_cast<std::uintptr_t>(index), 9);
    gone.reset(); // the call is still queued in the view

    // A target registered later gets a fresh index: the queued call cannot reach it.
    CallTarget later(&doc);
    EXPECT_NE(doc.RegisterPostTarget(&later), index);
    for (const auto& post : view.TakePosts())
        EXPECT_EQ(doc.DispatchViewMessage(post.message, post.wParam, post.lParam), 1);
    EXPECT_EQ(doc.OnPostedCallMessage(static_cast<std::uintptr_t>(index), 9), 0);
    EXPECT_TRUE(later.args.empty());
}

TEST(WorkbookDoc, PostTargetOutlivingItsDocumentDoesNotReachBack) {
    auto doc = std::make_unique<CNQWorkbookDoc>();
    CallTarget target(doc.get());
    doc->RegisterPostTarget(&target);
    doc.reset();
    // target's destructor runs after the document's: ASan reports a reach back.
}

// The poster may be cleared while a registered worker has not started, and again after the worker
// is unregistered.
TEST(WorkbookDoc, ViewPosterCanGoOnceTheWorkerIsJoined) {
    CNQWorkbookDoc doc;
    RecordingViewPoster view;
    doc.SetViewPoster(&view);
    WorkerThread worker;
    doc.RegisterWorker(&worker);
    EXPECT_FALSE(doc.HasRunningWorker());
    doc.SetViewPoster(nullptr); // a registered worker that is not running
    doc.SetViewPoster(&view);
    doc.UnregisterWorker(&worker);
    doc.SetViewPoster(nullptr);
    EXPECT_EQ(doc.GetViewPoster(), nullptr);
}

// Auto recalc off makes edits only queue. Manual recalc computes the changed node without force,
// and recalc all forces every node. Turning auto back on runs a manual pass at once. A command the
// document does not handle returns 0 from both handlers.
TEST(WorkbookDoc, RecalcCommands) {
    CNQWorkbookDoc doc;
    RecordingViewPoster view;
    doc.SetViewPoster(&view);
    TestSource s(&doc, "S");
    NQRecalcManager& manager = *doc.GetRecalcManager();
    CommandState state;

    // "&Auto Recalc" off: edits only queue.
    EXPECT_EQ(doc.OnCommand(ID_AUTO_RECALC), 1);
    EXPECT_EQ(manager.m_automatic, 0);
    ASSERT_EQ(doc.OnUpdateCommand(ID_AUTO_RECALC, state), 1);
    EXPECT_EQ(state.checked, 0);
    s.MarkChanged(1);
    EXPECT_TRUE(view.TakePosts().empty());
    EXPECT_EQ(s.node.recalcs, 0);

    // "&Manual Recalc": the changed node recomputes, without force.
    EXPECT_EQ(doc.OnCommand(ID_MANUAL_RECALC), 1);
    EXPECT_EQ(s.node.recalcs, 1);
    EXPECT_EQ(s.node.lastForce, 0);

    // "&Recalc All": every node, with force.
    EXPECT_EQ(doc.OnCommand(ID_RECALC_ALL), 1);
    EXPECT_EQ(s.node.recalcs, 2);
    EXPECT_EQ(s.node.lastForce, 1);

    // Switching automatic recalculation back on runs a manual pass at once.
    s.MarkChanged(1);
    EXPECT_EQ(doc.OnCommand(ID_AUTO_RECALC), 1);
    EXPECT_EQ(manager.m_automatic, 1);
    EXPECT_EQ(s.node.recalcs, 3);
    EXPECT_EQ(s.node.lastForce, 0);
    doc.OnUpdateCommand(ID_AUTO_RECALC, state);
    EXPECT_EQ(state.checked, 1);
    EXPECT_EQ(state.enabled, 1);

    EXPECT_EQ(doc.OnCommand(ID_DESIGN_PROPERTIES), 0);
    EXPECT_EQ(doc.OnUpdateCommand(ID_DESIGN_PROPERTIES, state), 0);
}

} // namespace
