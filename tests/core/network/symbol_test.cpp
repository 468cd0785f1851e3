/*
 * Tests the NQSymbol tree on its own, using small subclasses that stand in for documents, results,
 * placeholders and alias owners. The fixture builds a name-rooted document holding RADIO_LINK,
 * which holds one result node and one plain parameter node. Tests check full names, dotted-path
 * lookup, result iteration, broadcast order and removal. The ownership tests check that owned
 * children are deleted with their parent while reference children, including members held by
 * value, are only detached. The last test checks NQSymbolEx, which keeps children in a hashed
 * table with one child per name. g_alive counts live Node and NodeEx objects.
 */
#include "core/network/symbol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

int g_alive = 0;

// Logs each broadcast as name:code+value into a list shared by all nodes, so the broadcast test
// can read the visit order.
struct Node : NQSymbol {
    explicit Node(const char* name) : NQSymbol(name) { ++g_alive; }
    ~Node() override { --g_alive; }
    int GetKind() const override { return kSymbolKindResultsSource; }
    void OnBroadcast(int code, int value) override {
        seen.push_back(std::string(GetName()) + ":" + std::to_string(code + value));
    }
    static std::vector<std::string> seen;
};
std::vector<std::string> Node::seen;

struct NodeEx : NQSymbolEx {
    explicit NodeEx(const char* name) : NQSymbolEx(name) { ++g_alive; }
    ~NodeEx() override { --g_alive; }
    int GetKind() const override { return kSymbolKindLibraryObject; }
};

// Stands in for a concrete result: the tree hands out the result object that
// AsResult answers, and the tests only compare identities.
struct ResultNode : Node {
    using Node::Node;
    int GetKind() const override { return kSymbolKindResult; }
    int IsResult() const override { return 1; }
    int IsAliasResult() const override { return 0; }
    NQResult* AsResult() override { return reinterpret_cast<NQResult*>(this); }
};

// A placeholder for a result its owner makes on demand.
struct PlaceholderNode : Node {
    PlaceholderNode(const char* name, int index) : Node(name), index(index) {}
    int GetKind() const override { return kSymbolKindResult; }
    int IsResult() const override { return 1; }
    // The index the tree hands to the parent's GetAliasedResult when this placeholder is found.
    int GetResultIndex() const override { return index; }
    NQResult* AsResult() override { return reinterpret_cast<NQResult*>(this); }
    int index;
};

struct AliasOwner : Node {
    using Node::Node;
    // Records each index and argument it is asked for and always answers with the address of made,
    // so a test can check what was asked and that the answer came back unchanged.
    NQResult* GetAliasedResult(int index, const NQRange* arg) override {
        asked.push_back(index);
        lastArg = arg;
        return reinterpret_cast<NQResult*>(&made);
    }
    std::vector<int> asked;
    const NQRange* lastArg = nullptr;
    int made = 0;
};

class SymbolTree : public ::testing::Test {
protected:
    // doc is flagged not owned and a name root, so full names below it leave its name out. link,
    // calc and param are owned through AddChild and go with doc.
    void SetUp() override {
        g_alive = 0;
        Node::seen.clear();
        doc = std::make_unique<Node>("Design1.qel");
        doc->SetFlags(kSymbolNotOwned | kSymbolNameRoot);
        link = new Node("RADIO_LINK");
        doc->AddChild(link);
        calc = new ResultNode("LinkCalc");
        link->AddChild(calc);
        param = new Node("Range");
        link->AddChild(param);
    }
    std::unique_ptr<Node> doc;
    Node* link = nullptr;
    ResultNode* calc = nullptr;
    Node* param = nullptr;
};

TEST_F(SymbolTree, FullNamesStartBelowTheNameRoot) {
    EXPECT_EQ(calc->GetFullName(), "RADIO_LINK.LinkCalc");
    EXPECT_EQ(link->GetFullName(), "RADIO_LINK");
    EXPECT_EQ(doc->GetFullName(), "Design1.qel");
    auto* deeper = new Node("Phase");
    calc->AddChild(deeper);
    EXPECT_EQ(deeper->GetFullName(), "RADIO_LINK.LinkCalc.Phase");
    // Without a name root the whole chain is named.
    Node top("top");
    // mid and leaf are owned by the stack object top, so all three go when the test ends.
    auto* mid = new Node("mid");
    top.AddChild(mid);
    auto* leaf = new Node("leaf");
    mid->AddChild(leaf);
    EXPECT_EQ(leaf->GetFullName(), "top.mid.leaf");
}

// Path lookup is case-sensitive, needs every dotted part to be non-empty and needs the last part
// to be a result. A parameter, an unknown head, a trailing dot and an empty path all give null.
TEST_F(SymbolTree, ResultPathsResolveAndMalformedPathsGiveNull) {
    EXPECT_EQ(doc->FindResultPath("RADIO_LINK.LinkCalc", nullptr), calc->AsResult());
    EXPECT_EQ(link->FindResultPath("LinkCalc", nullptr), calc->AsResult());
    for (const char* bad : {".x", "x.", ".LinkCalc", "RADIO_LINK.", "NOPE.LinkCalc", "RADIO_LINK.Range",
                            "radio_link.LinkCalc", "RADIO_LINK.LinkCalc.", "", "RADIO_LINK..LinkCalc"}) {
        EXPECT_EQ(doc->FindResultPath(bad, nullptr), nullptr) << bad;
    }
    // A parameter is a child but not a result.
    EXPECT_EQ(link->FindResult("Range", nullptr), nullptr);
    EXPECT_EQ(link->FindResult("Missing", nullptr), nullptr);
}

// Finding a placeholder returns its owner's answer, not the placeholder. The tree calls the
// parent's GetAliasedResult with the placeholder's index 7 and the caller's range.
TEST_F(SymbolTree, PlaceholdersAskTheirOwnerWithTheirIndexAndTheCallersArg) {
    auto* owner = new AliasOwner("FREQ_DOMAIN");
    doc->AddChild(owner);
    owner->AddChild(new PlaceholderNode("LoopGain", 7));
    // Any pointer serves as the range here, because the owner only stores and compares it.
    const auto* range = reinterpret_cast<const NQRange*>(&owner->made);
    EXPECT_EQ(doc->FindResultPath("FREQ_DOMAIN.LoopGain", range), reinterpret_cast<NQResult*>(&owner->made));
    ASSERT_EQ(owner->asked, std::vector<int>{7});
    EXPECT_EQ(owner->lastArg, range);
}

TEST_F(SymbolTree, ResultIterationSkipsOtherChildren) {
    auto* second = new ResultNode("Margin");
    link->AddChild(second);
    EXPECT_EQ(link->ResultCount(), 2);
    // Children are kept newest first.
    EXPECT_EQ(link->FirstResult(), second->AsResult());
    EXPECT_EQ(link->NextResult(second->AsResult()), calc->AsResult());
    EXPECT_EQ(link->NextResult(calc->AsResult()), nullptr);
    // A null start gives null, not the first result.
    EXPECT_EQ(link->NextResult(nullptr), nullptr);
    EXPECT_EQ(param->ResultCount(), 0);
    EXPECT_EQ(param->FirstResult(), nullptr);
}

// In a plain node the newer of two same-named children is found first. A second RemoveChild of the
// same child returns 0, and afterwards the older child is found again. newer is deleted by hand
// once removed.
TEST_F(SymbolTree, SameNameFindsTheNewestChild) {
    auto* newer = new Node("Range");
    link->AddChild(newer);
    EXPECT_EQ(link->FindChild("Range"), newer);
    EXPECT_EQ(link->ChildCount(), 3);
    EXPECT_EQ(link->RemoveChild(newer), 1);
    EXPECT_EQ(newer->GetParent(), nullptr);
    EXPECT_EQ(link->RemoveChild(newer), 0);
    EXPECT_EQ(link->FindChild("Range"), param);
    delete newer;
}

// Each node is visited before its children, and children newest first: Range was added after
// LinkCalc, so it comes first. Each entry shows 110 + 1.
TEST_F(SymbolTree, BroadcastVisitsParentsBeforeChildrenInChildOrder) {
    doc->Broadcast(110, 1);
    EXPECT_EQ(Node::seen,
              (std::vector<std::string>{"Design1.qel:111", "RADIO_LINK:111", "Range:111", "LinkCalc:111"}));
}

// shared is listed with AddChildReference, so it is flagged not owned. Deleting link deletes its
// owned LinkCalc and Range but only unlinks shared, clearing its parent and next link so that its
// full name is its own name alone.
TEST_F(SymbolTree, DeletingAParentDeletesOwnedChildrenAndDetachesReferences) {
    auto* shared = new Node("Shared");
    link->AddChildReference(shared);
    EXPECT_TRUE(shared->IsNotOwned());
    const int before = g_alive;
    ASSERT_EQ(doc->RemoveChild(link), 1);
    delete link; // with LinkCalc and Range
    // Three fewer: link, LinkCalc and Range.
    EXPECT_EQ(g_alive, before - 3);
    EXPECT_EQ(shared->GetParent(), nullptr);
    EXPECT_EQ(shared->m_pNext, nullptr);
    EXPECT_EQ(shared->GetFullName(), "Shared");
    delete shared;
}

// A deleted child unlinks itself, so the parent neither finds nor counts it.
TEST_F(SymbolTree, DeletedChildLeavesItsParent) {
    delete param;
    EXPECT_EQ(link->FindChild("Range"), nullptr);
    EXPECT_EQ(link->ChildCount(), 1);
}

// A design object holds its variables by value and lists them as reference
// children. Its own members go before its base's destructor runs, so it
// detaches them first; otherwise a variable's destructor would call back into
// an owner whose members are already gone.
struct Variable : NQSymbol {
    using NQSymbol::NQSymbol;
    int GetKind() const override { return kSymbolKindELDouble; }
};

// RemoveChild is overridden to log into removals, a heap vector declared after n and r and so
// destroyed before them. A removal of n or r that came after that point would write into freed
// memory, which the sanitizers report.
struct DesignObject : NQSymbol {
    DesignObject() : NQSymbol("PLL"), removals(std::make_unique<std::vector<std::string>>()) {
        AddChildReference(&n);
        AddChildReference(&r);
        AddChild(new Variable("Owned"));
    }
    // Detaches n and r while removals still exists.
    ~DesignObject() override { DetachReferenceChildren(); }
    int GetKind() const override { return kSymbolKindResultsSource; }
    int RemoveChild(NQSymbol* child) override {
        removals->push_back(child->GetName());
        return NQSymbol::RemoveChild(child);
    }
    Variable n{"N"};
    Variable r{"R"};
    std::unique_ptr<std::vector<std::string>> removals; // destroyed before n and r
};

TEST(SymbolOwnership, EmbeddedChildrenAreDetachedBeforeTheirOwnerGoes) {
    auto object = std::make_unique<DesignObject>();
    // Two reference children plus one owned child.
    EXPECT_EQ(object->ChildCount(), 3);
    object.reset(); // ASan and UBSan watch this
}

// The same rule for a table parent: v is found by name, then detached by the destructor before it
// is destroyed as a member.
TEST(SymbolOwnership, EmbeddedChildInATableOwnerIsDetachedToo) {
    struct Library : NQSymbolEx {
        Library() : NQSymbolEx("Lib") { AddChildReference(&v); }
        ~Library() override { DetachReferenceChildren(); }
        int GetKind() const override { return kSymbolKindLibraryObject; }
        Variable v{"V"};
    };
    auto lib = std::make_unique<Library>();
    EXPECT_EQ(lib->FindChild("V"), &lib->v);
    lib.reset();
}

struct WatchedChild : Node {
    using Node::Node;
    // Records the parent seen during destruction; the test sets the static to the parent first, so
    // a missed unlink leaves it non-null.
    ~WatchedChild() override { parentSeenAtDeletion = GetParent(); }
    static NQSymbol* parentSeenAtDeletion;
};
NQSymbol* WatchedChild::parentSeenAtDeletion = reinterpret_cast<NQSymbol*>(1);

// Runs once with a plain parent and once with a table parent.
TEST(SymbolOwnership, OwnedChildLosesItsParentBeforeItIsDeleted) {
    for (int table = 0; table < 2; ++table) {
        std::unique_ptr<NQSymbol> parent;
        if (table)
            parent = std::make_unique<NodeEx>("P");
        else
            parent = std::make_unique<Node>("P");
        parent->AddChild(new WatchedChild("c"));
        WatchedChild::parentSeenAtDeletion = parent.get();
        parent.reset();
        EXPECT_EQ(WatchedChild::parentSeenAtDeletion, nullptr) << table;
    }
}

// NQSymbolEx keeps one child per name. Adding a second "a" returns the existing child and leaves
// the newcomer unparented and the caller's to delete. A duplicate reference is refused the same
// way and is never flagged not owned.
TEST(SymbolTable, KeepsOneChildPerNameAndIteratesInBucketOrder) {
    g_alive = 0;
    auto lib = std::make_unique<NodeEx>("Lib");
    // Buckets with 15: "a" 7, "PLL_VCO" 7, "LoopGain" 9, "VCO" 11.
    auto* vco = new Node("VCO");
    auto* a = new Node("a");
    auto* loop = new ResultNode("LoopGain");
    auto* pll = new Node("PLL_VCO");
    for (NQSymbol* s : {static_cast<NQSymbol*>(vco), static_cast<NQSymbol*>(a), static_cast<NQSymbol*>(loop),
                        static_cast<NQSymbol*>(pll)})
        EXPECT_EQ(lib->AddChild(s), s);
    auto* dup = new Node("a");
    EXPECT_EQ(lib->AddChild(dup), a);
    EXPECT_EQ(dup->GetParent(), nullptr);
    delete dup;
    auto* refDup = new Node("VCO");
    EXPECT_EQ(lib->AddChildReference(refDup), vco);
    EXPECT_FALSE(refDup->IsNotOwned());
    delete refDup;

    std::vector<std::string> order;
    for (NQSymbol* c = lib->FirstChild(); c; c = lib->NextChild(c))
        order.push_back(c->GetName());
    // Bucket order, with "a" ahead of "PLL_VCO" inside bucket 7.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "PLL_VCO", "LoopGain", "VCO"}));
    EXPECT_EQ(lib->ChildCount(), 4);
    EXPECT_TRUE(lib->HasChildren());
    EXPECT_EQ(lib->FindChild("LoopGain"), loop);
    // Case matters.
    EXPECT_EQ(lib->FindChild("loopgain"), nullptr);
    EXPECT_EQ(lib->FindResultPath("LoopGain", nullptr), loop->AsResult());
    EXPECT_EQ(lib->ResultCount(), 1);
    // Lib is not flagged as a name root, so its name leads.
    EXPECT_EQ(pll->GetFullName(), "Lib.PLL_VCO");

    EXPECT_EQ(lib->RemoveChild(a), 1);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(lib->FindChild("a"), nullptr);
    delete a;

    auto* ref = new Node("Ref");
    lib->AddChildReference(ref);
    delete pll; // leaves the table by itself
    EXPECT_EQ(lib->FindChild("PLL_VCO"), nullptr);
    lib.reset();
    // Only ref is left: the table detached it, vco and loop went with lib, and a, pll, dup and
    // refDup were deleted by hand.
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(ref->GetParent(), nullptr);
    delete ref;
}

} // namespace
