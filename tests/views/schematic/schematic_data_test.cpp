// The staged symbol libraries hold every drawing the program asks for, with
// the terminals the block diagram joins and the link names the design objects
// bind, and only members the library reader rebuilds.

#include "platform/file_io.h"
#include "views/schematic/schematic_lib.h"
#include "views/schematic/schematic_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sn = schematic_names;

namespace {

std::string Staged(const char* file) {
    return InstallFolder() + "res/" + file;
}

std::vector<std::string> LinkNames(const NQSubSchematic& s) {
    std::vector<std::string> names;
    for (DrawObject* o = s.objects.head; o; o = o->m_pNext)
        if (o->GetTypeCode() == kSchematicComponent)
            names.push_back(static_cast<SchematicComponent*>(o)->GetLinkName());
    return names;
}

template <class Names> void ExpectLinks(const NQSchematicLib& lib, const char* drawing, const Names& names) {
    SCOPED_TRACE(drawing);
    const NQSubSchematic* s = lib.Find(drawing);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> have = LinkNames(*s);
    for (const char* n : names)
        EXPECT_NE(std::find(have.begin(), have.end(), n), have.end()) << n;
}

// A drawing whose every label is one its object binds: a label left unbound
// would show its caption over a period the design does not have.
template <class Names>
void ExpectOnlyLinks(const NQSchematicLib& lib, const char* drawing, const Names& names) {
    SCOPED_TRACE(drawing);
    const NQSubSchematic* s = lib.Find(drawing);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> have = LinkNames(*s);
    EXPECT_EQ(std::set<std::string>(have.begin(), have.end()),
              std::set<std::string>(names.begin(), names.end()));
}

void ExpectTerminals(const NQSchematicLib& lib, const char* drawing, std::initializer_list<int> ids) {
    SCOPED_TRACE(drawing);
    const NQSubSchematic* s = lib.Find(drawing);
    ASSERT_NE(s, nullptr);
    for (int id : ids) {
        POINT p;
        EXPECT_TRUE(s->FindTerminal(id, p)) << "terminal " << id;
    }
}

// Every drawing: members the reader rebuilds, and no terminal id or link
// name twice (loading turns the member order round, so which would be found
// first changes from copy to copy).
void CheckMembers(const NQSchematicLib& lib) {
    for (NQSubSchematic* s = lib.entries.First(); s; s = lib.entries.Next(s)) {
        SCOPED_TRACE(s->name);
        std::set<int> ids;
        std::set<std::string> links;
        for (DrawObject* o = s->objects.head; o; o = o->m_pNext) {
            const int code = o->GetTypeCode();
            EXPECT_TRUE((code >= 1 && code <= 4) || code == 10 || code == 51 || code == 54) << code;
            if (code == kSchTerminal) {
                EXPECT_TRUE(ids.insert(static_cast<NQSchTerminal*>(o)->terminalId).second)
                    << "terminal twice";
            }
            if (code == kSchematicComponent) {
                const std::string n = static_cast<SchematicComponent*>(o)->GetLinkName();
                if (!n.empty()) {
                    EXPECT_TRUE(links.insert(n).second) << "link name twice: " << n;
                }
            }
        }
    }
}

} // namespace

TEST(SchematicDataTest, SymbolLibraryHoldsTheNamedDrawings) {
    NQSchematicLib lib(Staged(NQSchematicLib::kSymbolLibraryFile));
    ASSERT_EQ(lib.openFailed, 0);
    ASSERT_EQ(lib.damaged, 0);
    for (const char* name : sn::kSymbolDrawings)
        EXPECT_NE(lib.Find(name), nullptr) << name;
    CheckMembers(lib);

    // The block diagram's parts, under the names the block diagram asks for.
    ExpectTerminals(lib, sn::kLoopFilterDrawing, {sn::kPartInput, sn::kLoopFilterOutput});
    for (const char* part : sn::kLockDetectDrawings)
        ExpectTerminals(lib, part, {sn::kPartInput});
    for (const char* part : {sn::kCrystalDrawing, sn::kTxAntennaDrawing, sn::kTxRxAntennaDrawing})
        ExpectTerminals(lib, part, {sn::kPartInput});

    ExpectLinks(lib, sn::kLoopFilterDrawing, sn::kLoopFilterLinks);
    ExpectLinks(lib, sn::kLockDetectDrawings[1], sn::kOpenDrainLockDetectLinks);
    ExpectLinks(lib, sn::kCrystalDrawing, sn::kCrystalLinks);
    for (const char* antenna : {sn::kTxAntennaDrawing, sn::kTxRxAntennaDrawing}) {
        ExpectLinks(lib, antenna, sn::kAntennaLinks);
        ExpectLinks(lib, antenna, sn::kSecondMatchingLinks);
        ExpectLinks(lib, antenna, sn::kShuntGroundLinks);
    }
    ExpectLinks(lib, "PacketFormat", sn::kPacketFormatLinks);
    ExpectOnlyLinks(lib, "PC_TxRx", sn::kPowerTxRxLinks);
    ExpectOnlyLinks(lib, "PC_RxTxRx", sn::kPowerRxTxRxLinks);
    ExpectOnlyLinks(lib, "PC_Tx", sn::kPowerTxLinks);
    ExpectLinks(lib, "Link01", sn::kRadioLinkLinks);
}

TEST(SchematicDataTest, ChipLibraryHasADrawingPerShippedChip) {
    NQSchematicLib lib(Staged(NQSchematicLib::kChipLibraryFile));
    ASSERT_EQ(lib.openFailed, 0);
    ASSERT_EQ(lib.damaged, 0);
    CheckMembers(lib);
    // The chips of the shipped chip library have no part-name text, so the
    // block diagram asks for their model names.
    int chips = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(QEL_SOURCE_DIR) + "/data/chips")) {
        if (e.path().extension() != ".yaml" || e.path().stem() == "library") continue;
        ++chips;
        const std::string model = e.path().stem().string();
        ExpectTerminals(lib, model.c_str(),
                        {sn::kChipFeedback, sn::kChipCrystal, sn::kChipLoopFilter, sn::kChipLockDetect,
                         sn::kChipAntenna});
    }
    EXPECT_EQ(chips, 8);
    EXPECT_NE(lib.Find(sn::kFirstChipPart), nullptr);
    // The chip with an external-inductor VCO carries the inductor.
    const std::vector<const char*> lext = {sn::kExternalInductor};
    ExpectLinks(lib, "LXQ3687", lext);
}
