/*
 * Tests the data-flow network run by the NQRecalcManager of a CNQWorkbookDoc. TestSource and
 * TestUser nodes are linked with AddUser, optionally with a group mask and flag per link.
 * MarkChanged either runs a pass at once in automatic mode or queues the source for AutoRecalc. A
 * pass first counts the reports each node expects (m_passCount, m_inputCount), then recomputes
 * nodes in dependency order, and leaves every node idle with cleared flags. The tests cover
 * refusal through CanRecalculate, failures, destroying nodes and cycles. A 120-node network checks
 * that passes visit nodes rather than the 2^60 paths.
 */
#include "core/network/data_flow.h"
#include "platform/format.h"

#include "core/network/workbook_doc.h"
#include "tests/core/network/data_flow_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Index of the first entry with that name, or the log's size when it is absent.
int Position(const RecalcLog& log, const std::string& name) {
    return static_cast<int>(std::find(log.begin(), log.end(), name) - log.begin());
}

// S feeds A and B, both feed C. The document has no view, so an edit in
// automatic mode runs its pass at once.
class Diamond : public ::testing::Test {
protected:
    // The log is cleared so each test sees only its own recomputations.
    Diamond() {
        s.AddUser(&a);
        s.AddUser(&b);
        a.AddUser(&c);
        b.AddUser(&c);
        log.clear();
    }
    NQRecalcManager& Manager() { return *doc.GetRecalcManager(); }

    RecalcLog log;
    // Declared after log and before the nodes, so the nodes are destroyed first and the document
    // and log outlive them.
    CNQWorkbookDoc doc;
    TestSource s{&doc, "S", &log};
    TestSource a{&doc, "A", &log};
    TestSource b{&doc, "B", &log};
    TestSource c{&doc, "C", &log};
};

// With automatic mode off MarkChanged only queues. CountPass then counts C twice, once per
// incoming link, and ResetPass returns the whole network to idle.
TEST_F(Diamond, CountingPhaseTellsEachNodeItsReports) {
    Manager().m_automatic = 0;
    s.MarkChanged(1);
    s.CountPass();
    EXPECT_EQ(s.m_passCount, 1);
    EXPECT_EQ(a.m_passCount, 1);
    EXPECT_EQ(b.m_passCount, 1);
    EXPECT_EQ(c.m_passCount, 2);
    EXPECT_EQ(c.m_inputCount, 3); // two links and the manager's own report
    s.ResetPass();
    EXPECT_TRUE(s.IsIdle());
}

// In automatic mode the edit runs the pass at once: each node once, S first and the join C last,
// all flags and masks cleared, and the document marked modified.
TEST_F(Diamond, OneChangeRecomputesEveryNodeOnceAndTheJoinLast) {
    s.MarkChanged(1);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front(), "S");
    EXPECT_EQ(log.back(), "C");
    for (TestSource* n : {&s, &a, &b, &c}) {
        EXPECT_EQ(n->node.recalcs, 1) << n->node.name;
        EXPECT_EQ(n->m_changeFlags, 0) << n->node.name;
        EXPECT_EQ(n->m_changeMask, 0) << n->node.name;
    }
    EXPECT_TRUE(s.IsIdle());
    EXPECT_TRUE(Manager().m_changedSources.empty());
    EXPECT_EQ(doc.IsModified(), 1);
}

// S is untouched; C waits for both changed inputs and recomputes once, after them.
TEST_F(Diamond, TwoChangedSourcesFeedingOneNodeRecomputeItOnce) {
    Manager().m_automatic = 0;
    a.MarkChanged(1);
    b.MarkChanged(1);
    Manager().AutoRecalc();
    EXPECT_EQ(s.node.recalcs, 0);
    EXPECT_EQ(a.node.recalcs, 1);
    EXPECT_EQ(b.node.recalcs, 1);
    EXPECT_EQ(c.node.recalcs, 1);
    EXPECT_EQ(log.back(), "C");
}

// Though A is queued ahead of S, A still recomputes after its input S, and only once.
TEST_F(Diamond, ChangedSourceDownstreamOfAnotherRecomputesOnceAfterItsInput) {
    Manager().m_automatic = 0;
    s.MarkChanged(1);
    a.MarkChanged(1); // at the head of the changed list: called before S
    Manager().AutoRecalc();
    EXPECT_EQ(a.node.recalcs, 1);
    EXPECT_EQ(c.node.recalcs, 1);
    EXPECT_LT(Position(log, "S"), Position(log, "A"));
    EXPECT_TRUE(Manager().m_changedSources.empty());
}

// A's closed gate keeps its change flags and, instead of recomputing C, marks it with
// kInvalidInputFlag; B recomputes normally. Recalc(0) later recomputes only what is still dirty, A
// then C.
TEST_F(Diamond, InputThatRefusesPassesInvalidityOnInsteadOfRecomputing) {
    a.gateOpen = 0;
    s.MarkChanged(1);
    EXPECT_EQ(a.node.recalcs, 0);
    EXPECT_EQ(b.node.recalcs, 1);
    EXPECT_EQ(c.node.recalcs, 0);
    EXPECT_NE(a.m_changeFlags, 0);
    EXPECT_NE(c.m_changeFlags & kInvalidInputFlag, 0);
    EXPECT_TRUE(s.IsIdle());
    // The full pass ignores invalidity left behind: once A may recompute, C does too.
    a.gateOpen = 1;
    log.clear();
    Manager().Recalc(0);
    EXPECT_EQ(log, (RecalcLog{"A", "C"}));
    EXPECT_EQ(c.m_changeFlags, 0);
}

// A throws on its recomputation: C never runs and every node stays dirty but idle. C is
// invalidated once, and S stays queued, so the next AutoRecalc recomputes all four with S first.
TEST_F(Diamond, FailureAbortsThePassAndLeavesEveryNodeDirtyForTheNext) {
    a.node.failNext = true;
    a.node.failure = XRecalc(212, " Loop Filter - 001");
    s.MarkChanged(1);
    EXPECT_EQ(c.node.recalcs, 0);
    for (TestSource* n : {&s, &a, &b, &c}) {
        EXPECT_NE(n->m_changeFlags, 0) << n->node.name;
        EXPECT_TRUE(n->IsIdle()) << n->node.name;
    }
    EXPECT_EQ(c.invalidations, 1);
    EXPECT_EQ(Manager().m_changedSources, NQRecalcManager::SourceList{&s});

    log.clear();
    Manager().AutoRecalc();
    for (TestSource* n : {&s, &a, &b, &c})
        EXPECT_EQ(n->m_changeFlags, 0) << n->node.name;
    EXPECT_EQ(log.front(), "S");
    EXPECT_EQ(log.back(), "C");
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(Manager().m_changedSources.empty());
}

// Sixty layers of two nodes, each node feeding both nodes of the next layer:
// 2^60 paths lead from the top to the bottom, so anything that follows paths
// instead of visiting nodes never finishes. The bottom node fails.
class DeepNetwork : public ::testing::TestWithParam<bool> {
protected:
    // Node i of layer L is nodes[2L + i], named N0 to N119; each links to both nodes of the next
    // layer.
    static constexpr int kLayers = 60;
    DeepNetwork() {
        for (int layer = 0; layer < kLayers; ++layer)
            for (int i = 0; i < 2; ++i)
                nodes.push_back(std::make_unique<TestSource>(&doc, Format("N%zu", nodes.size())));
        for (int layer = 0; layer + 1 < kLayers; ++layer)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    nodes[layer * 2 + i]->AddUser(nodes[(layer + 1) * 2 + j].get());
        // The initial full pass settles the network before the bottom node is armed to fail.
        doc.RecalcAll();
        bottom().node.failNext = true;
        bottom().node.failure = XRecalc(212, " deep");
    }
    // Nodes are destroyed one at a time from the back, the bottom layer first, before the
    // document.
    ~DeepNetwork() override {
        while (!nodes.empty())
            nodes.pop_back();
    }
    TestSource& top() { return *nodes.front(); }
    TestSource& bottom() { return *nodes.back(); }
    int Recalcs() const {
        int n = 0;
        for (const auto& node : nodes)
            n += node->node.recalcs;
        return n;
    }

    CNQWorkbookDoc doc;
    std::vector<std::unique_ptr<TestSource>> nodes;
};

// A full pass leaves m_pending at 1 and an automatic edit leaves 0. The edit reaches 2 * 60 - 1 =
// 119 nodes, all but nodes[1], while a full pass reaches all 120. Each reached node must be dirty
// and counted down to zero, with at most one invalidation.
TEST_P(DeepNetwork, AbortedPassInvalidatesEveryNodeOnceAndTheNextPassMendsIt) {
    const bool fullPass = GetParam();
    if (fullPass)
        doc.RecalcAll();
    else
        top().MarkChanged(1);
    EXPECT_EQ(doc.GetRecalcManager()->m_pending, fullPass ? 1 : 0);
    EXPECT_TRUE(top().IsIdle());
    // An edit of the top node reaches every node but its neighbour in the top layer.
    const int reached = fullPass ? 2 * kLayers : 2 * kLayers - 1;
    for (const auto& n : nodes) {
        if (!fullPass && n == nodes[1]) continue;
        EXPECT_NE(n->m_changeFlags, 0) << n->node.name;
        EXPECT_EQ(n->m_passCount + n->m_reportCount, 0) << n->node.name;
        EXPECT_LE(n->invalidations, 1) << n->node.name;
    }
    // The walk still finds one busy node at the bottom, and resetting reaches it.
    bottom().m_passCount = 1;
    EXPECT_FALSE(top().IsIdle());
    top().ResetPass();
    EXPECT_TRUE(top().IsIdle());
    EXPECT_EQ(bottom().m_passCount, 0);

    const int before = Recalcs();
    // failNext was cleared by the failed attempt, so this pass succeeds and recomputes exactly the
    // reached nodes.
    doc.GetRecalcManager()->AutoRecalc();
    EXPECT_EQ(Recalcs() - before, reached);
    for (const auto& n : nodes)
        EXPECT_EQ(n->m_changeFlags, 0) << n->node.name;
}

INSTANTIATE_TEST_SUITE_P(Passes, DeepNetwork, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RecalcAll" : "AutomaticPass";
                         });

// A link listens to some of the source's output groups only: when none of
// them changed it still delivers its report, with no flag.
struct MaskCase {
    // -1 listens to every group.
    int linkMask;
    // Groups the source reports changed; TestSource ORs them into its change mask.
    int sourceGroups;
    // Flag the user receives when the mask matches.
    int linkFlag;
    int expectedRecalcs;
    int expectedFlags;
};

// Lets gtest print a case by its mask and groups.
void PrintTo(const MaskCase& k, std::ostream* os) {
    *os << "link mask " << k.linkMask << ", changed groups " << k.sourceGroups;
}

class LinkMask : public ::testing::TestWithParam<MaskCase> {};

// Traces: mask 2 against groups 1 gives 2 & 1 = 0, so the user's only report carries no flag and
// it does not recompute; mask 2 against groups 3 gives 2, so flag 8 arrives; mask 4 against 3 is 0
// again.
TEST_P(LinkMask, DeliversTheFlagOnlyWhenTheMaskMatches) {
    const MaskCase& k = GetParam();
    CNQWorkbookDoc doc;
    TestSource source(&doc, "S");
    TestUser user("U");
    source.outputGroups = k.sourceGroups;
    source.AddUser(&user, k.linkMask, k.linkFlag);
    source.MarkChanged(1);
    EXPECT_EQ(user.node.recalcs, k.expectedRecalcs);
    if (k.expectedRecalcs) {
        EXPECT_EQ(user.node.flagsAtRecalc, k.expectedFlags);
    }
    EXPECT_TRUE(source.IsIdle());
    EXPECT_EQ(user.m_changeFlags, 0);
}

INSTANTIATE_TEST_SUITE_P(Masks, LinkMask,
                         ::testing::Values(MaskCase{2, 1, 1, 0, 0},  // listens to group 2, group 1 changed
                                           MaskCase{-1, 1, 1, 1, 1}, // listens to everything
                                           MaskCase{2, 3, 8, 1, 8},  // group 2 changed: its flag arrives
                                           MaskCase{4, 3, 8, 0, 0}));

// S1 changes only group 1 while its link listens to group 2, so it reports without a flag; S2's
// flag 4 decides, and the user recomputes once with flags 4.
TEST(DataFlow, NonFiringLinkStillCountsSoTheOtherInputDecides) {
    CNQWorkbookDoc doc;
    TestSource s1(&doc, "S1"), s2(&doc, "S2");
    TestUser user("U");
    s1.AddUser(&user, 2, 1);
    s2.AddUser(&user, -1, 4);
    doc.GetRecalcManager()->m_automatic = 0;
    s1.MarkChanged(1);
    s2.MarkChanged(1);
    doc.GetRecalcManager()->AutoRecalc();
    EXPECT_EQ(user.node.recalcs, 1);
    EXPECT_EQ(user.node.flagsAtRecalc, 4);
}

// Destroying Gone removes its link and its entry in m_allSources, so the user's input count drops
// from 2 to 1 and a full pass still recomputes the user.
TEST(DataFlow, DestroyingASourceUnlinksItSoAFullPassDoesNotWaitForIt) {
    CNQWorkbookDoc doc;
    TestSource s(&doc, "S");
    TestUser user("U");
    auto gone = std::make_unique<TestSource>(&doc, "Gone");
    s.AddUser(&user);
    gone->AddUser(&user);
    EXPECT_EQ(user.m_inputCount, 2);
    gone.reset();
    EXPECT_EQ(user.m_inputCount, 1);
    EXPECT_EQ(doc.GetRecalcManager()->m_allSources.size(), 1u);
    doc.RecalcAll();
    EXPECT_EQ(user.node.recalcs, 1);
}

// The destroyed user's link is removed from S's output list, leaving the single link to V.
TEST(DataFlow, DestroyingAUserUnlinksItFromItsSources) {
    CNQWorkbookDoc doc;
    TestSource s(&doc, "S");
    auto user = std::make_unique<TestUser>("U");
    TestUser other("V");
    s.AddUser(user.get());
    s.AddUser(&other);
    user.reset();
    ASSERT_NE(s.m_outputLinks.head, nullptr);
    EXPECT_EQ(s.m_outputLinks.head->m_pUser, &other);
    EXPECT_EQ(s.m_outputLinks.head->m_pNextInSource, nullptr);
    s.MarkChanged(1);
    EXPECT_EQ(other.node.recalcs, 1);
}

// S feeding B directly and through A is not a cycle; the link from B back to S makes one.
TEST(DataFlow, CycleIsDetected) {
    CNQWorkbookDoc doc;
    TestSource s(&doc, "S"), a(&doc, "A"), b(&doc, "B");
    TestUser sink("U");
    s.AddUser(&a);
    s.AddUser(&b);
    a.AddUser(&b);
    b.AddUser(&sink);
    EXPECT_FALSE(doc.GetRecalcManager()->HasCycle());
    b.AddUser(&s);
    EXPECT_TRUE(doc.GetRecalcManager()->HasCycle());
}

// The threadsafe style runs the death test in a fresh process. EXPECT_DEBUG_DEATH expects the
// "cycle" abort only in debug builds and runs the pass normally otherwise.
TEST(DataFlowDeathTest, PassOverACycleStopsDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CNQWorkbookDoc doc;
    TestSource a(&doc, "A"), b(&doc, "B");
    a.AddUser(&b);
    b.AddUser(&a);
    EXPECT_DEBUG_DEATH(doc.RecalcAll(), "cycle");
}

} // namespace
