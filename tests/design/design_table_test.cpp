// The design table as the network sees it: wired by ConnectDesign, an edit of
// each object recomputes exactly the objects that read it.

#include "design/design_table.h"

#include "chipdata/design_object.h"
#include "platform/format.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Stands in for the object of a table entry: counts the passes that
// recompute it and keeps the change flags they brought.
class Node : public ELObject {
public:
    Node(QELDesignContext& context, const char* typeName) : ELObject(context, typeName) {}
    void Recalculate(NQRecalcManager*, int) override {
        ++passes;
        flags |= m_changeFlags;
    }
    int passes = 0;
    int flags = 0;
};

struct TableDesign : ::testing::Test {
    TableDesign() {
        for (const DesignObjectEntry& entry : DesignObjectTable()) {
            auto* node = new Node(c, entry.typeName);
            f.doc.AddChild(node);
            c.SetObject(entry.slot, node);
            nodes[entry.slot] = node;
        }
        ConnectDesign(c);
        f.doc.GetRecalcManager()->m_automatic = 0;
    }

    // An incremental pass after the source changed with the given bits.
    void Edit(NQDataSource& source, int bits) {
        for (auto& [slot, node] : nodes) {
            node->passes = 0;
            node->flags = 0;
        }
        source.MarkChanged(bits);
        f.doc.GetRecalcManager()->Recalc(0);
    }
    static const char* Name(int slot) { return FindDesignObjectEntry(slot)->typeName; }

    DesignFixture f;
    QELDesignContext& c = *f.context;
    std::map<int, Node*> nodes;
};

TEST_F(TableDesign, AnEditOfEveryDeclaredInputRecomputesItsReader) {
    int checked = 0;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        for (const DesignInputEntry& input : entry.inputs) {
            // The relay's change masks are the PLL's and the VCO's own bits,
            // which only the real objects set.
            if (input.route == InputRoute::kThroughRelay) continue;
            SCOPED_TRACE(Format("%s reads %s", entry.typeName, Name(input.slot)));
            Edit(*nodes[input.slot], 1);
            const Node& reader = *nodes[entry.slot];
            EXPECT_GT(reader.passes, 0);
            if (input.route == InputRoute::kLinked) {
                EXPECT_EQ(reader.flags & input.flag, input.flag);
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 30);
}

TEST_F(TableDesign, AnEditOfTheDesignRecomputesTheObjectsThatReadIt) {
    Edit(c, 1);
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        SCOPED_TRACE(entry.typeName);
        // The report reads nothing of the design but follows the analyses that do.
        if (entry.slot == kSlotReport) continue;
        EXPECT_EQ(nodes[entry.slot]->passes > 0, entry.readsDesign);
    }
}

TEST_F(TableDesign, EveryEntryHasItsOwnSlotAndReadsOnlyObjectsOfTheTable) {
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        EXPECT_EQ(FindDesignObjectEntry(entry.slot), &entry);
        for (const DesignInputEntry& input : entry.inputs) {
            EXPECT_NE(FindDesignObjectEntry(input.slot), nullptr) << entry.typeName;
            EXPECT_NE(input.slot, entry.slot) << entry.typeName;
        }
    }
}

} // namespace

TEST(DesignTableOrder, RecordsKeepTheFileOrderOfEarlierVersions) {
    // The order older design files hold their objects in; the report is not stored.
    const std::vector<std::string> fileOrder = {
        "WIZ_DATA",   "RADIO_LINK",      "CRYSTAL_OSC",   "PLL_VCO",     "LF_CPP_3C",     "LOCK_DETECT",
        "VCO",        "OUTPUT_MATCHING", "TRANSMITTER",   "RECEIVER",    "PACKET_FORMAT", "SYNC",
        "POWER_CONS", "FREQUENCY",       "SPEC_ANALYSER", "FREQ_DOMAIN", "TIME_DOMAIN"};
    std::vector<std::string> order;
    int position = 0;
    for (const DesignObjectEntry* entry : DesignRecordOrder()) {
        order.push_back(entry->typeName);
        EXPECT_EQ(entry->record.position, position++) << entry->typeName;
        EXPECT_EQ(entry->record.since, 1) << entry->typeName;
    }
    EXPECT_EQ(order, fileOrder);
    EXPECT_EQ(DesignPartVersion(), 1);
}

TEST(DesignTableOrder, HandOffKeepsItsOrderWithTheReceivePathLast) {
    std::vector<std::string> order;
    int position = 0;
    bool receiving = false;
    for (const DesignObjectEntry* entry : DesignHandOffOrder()) {
        order.push_back(entry->typeName);
        EXPECT_EQ(entry->handOff.position, position++) << entry->typeName;
        // A transmitter-only design's keys end where the receive path begins.
        EXPECT_TRUE(IsReceivePathObject(entry->typeName) || !receiving) << entry->typeName;
        receiving = IsReceivePathObject(entry->typeName);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"WIZ_DATA", "CRYSTAL_OSC", "PLL_VCO", "VCO", "TRANSMITTER",
                                               "RECEIVER", "SYNC"}));
}

TEST(DesignTableOrder, EditListShowsEachObjectOnceUnderItsGroupAndParent) {
    std::vector<std::string> captions;
    std::set<int> listed;
    for (const EditListLine& line : DesignEditListOrder()) {
        if (line.caption) {
            captions.push_back(line.caption);
            continue;
        }
        const DesignObjectEntry& entry = *line.entry;
        EXPECT_TRUE(listed.insert(entry.slot).second) << entry.typeName << " listed twice";
        // Rows go under an object already listed in the same group.
        if (entry.editList.underSlot >= 0) {
            EXPECT_TRUE(listed.count(entry.editList.underSlot)) << entry.typeName;
            EXPECT_EQ(FindDesignObjectEntry(entry.editList.underSlot)->editList.group, entry.editList.group);
        }
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Design Settings", "Single Frequency Simulations",
                                                  "Transient Simulation", "Worksheets"}));
    // Every object with parameters is listed; the report has none.
    for (const DesignObjectEntry& entry : DesignObjectTable())
        EXPECT_EQ(listed.count(entry.slot) == 1, entry.slot != kSlotReport) << entry.typeName;
}
