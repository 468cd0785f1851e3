// Every design object the program makes, taken from the program's own table
// of objects: made and placed in its slot, bound to its template, computing a
// new design, resolving its results, writing a record that reads back to the
// same bytes (and naming itself when its record is damaged or newer than the
// program), and leaving the design cleanly. A new object in the table is
// checked here without a line of its own.

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/exceptions.h"
#include "core/network/recalc_manager.h"
#include "core/network/results.h"
#include "core/parameters/el_variable.h"
#include "design/design_table.h"
#include "platform/archive.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct EveryObject : ::testing::Test {
    DesignFixture f;

    void SetUp() override {
        CreateDesignObjects(f.doc, *f.context);
        ConnectDesign(*f.context);
        f.NewDesign(DesignSpec{"LXQ3683"});
    }

    ELObject& Object(const DesignObjectEntry& entry) { return *f.context->GetObject(entry.slot); }

    // A second object of the entry's kind, bound as the document binds its own.
    std::unique_ptr<ELObject> Fresh(const DesignObjectEntry& entry) {
        std::unique_ptr<ELObject> object(entry.make(*f.context));
        object->AttachTemplate();
        object->Refresh(0);
        return object;
    }

    // The message of the archive error that loading bytes into a fresh object throws.
    std::string LoadError(const DesignObjectEntry& entry, const std::vector<BYTE>& bytes) {
        auto object = Fresh(entry);
        Archive in(bytes, "design.qel");
        try {
            object->Serialize(in);
        } catch (const ArchiveException& e) {
            return e.what();
        }
        return "no error";
    }
};

bool Stored(const DesignObjectEntry& entry) {
    return entry.record.position >= 0;
}

TEST_F(EveryObject, IsMadeInItsSlotUnderItsTypeNameAndBoundToItsTemplate) {
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        ELObject* object = f.context->GetObject(entry.slot);
        ASSERT_NE(object, nullptr) << "slot " << entry.slot;
        SCOPED_TRACE(object->GetName());
        // The name the object gives itself finds its template and its results.
        EXPECT_STREQ(object->GetName(), entry.typeName);
        EXPECT_EQ(object->GetParent(), &f.doc);
        EXPECT_EQ(object->GetObjectTemplate() != nullptr, entry.hasTemplate);
        // An object with parameters has a template to show them.
        EXPECT_TRUE(entry.hasTemplate || object->GetParameterRows().empty());
        if (!entry.hasTemplate) continue;
        for (const ELParameterRow& row : object->GetParameterRows()) {
            // A parameter without a name has no row in the list and no definition.
            if (*row.parameter->GetName() == '\0') continue;
            EXPECT_NE(row.parameter->GetDefinition(), nullptr) << row.parameter->GetName();
        }
    }
}

TEST_F(EveryObject, ComputesANewDesignAndResolvesItsResults) {
    NQRecalcManager& manager = *f.doc.GetRecalcManager();
    EXPECT_EQ(manager.m_aborted, 0);
    EXPECT_TRUE(f.box.Boxes().empty());
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        ELObject& object = Object(entry);
        SCOPED_TRACE(object.GetName());
        for (NQSymbol* child = object.FirstChild(); child; child = object.NextChild(child)) {
            if (!child->IsResult()) continue;
            NQResult* result = child->AsResult();
            if (result->GetResultType() != kResultPlaceholder) continue;
            NQResult* concrete = object.GetAliasedResult(result->GetResultIndex(), nullptr);
            ASSERT_NE(concrete, nullptr) << child->GetName();
            EXPECT_NE(concrete->GetResultType(), kResultPlaceholder) << child->GetName();
        }
    }
    // Results made on demand compute in a pass of their own.
    f.RecalcAll();
    EXPECT_EQ(manager.m_aborted, 0);
    EXPECT_TRUE(f.box.Boxes().empty());
}

TEST_F(EveryObject, RecordReadsBackToTheSameBytesAndNamesItselfWhenDamaged) {
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        if (!Stored(entry)) continue;
        ELObject& object = Object(entry);
        const std::string name = object.GetName();
        SCOPED_TRACE(name);
        Archive out;
        object.Serialize(out);
        const std::vector<BYTE> bytes = out.Bytes();
        ASSERT_GE(bytes.size(), 2u);

        auto copy = Fresh(entry);
        Archive in(bytes, "design.qel");
        copy->Serialize(in);
        EXPECT_TRUE(in.AtEnd());
        Archive again;
        copy->Serialize(again);
        EXPECT_EQ(again.Bytes(), bytes);

        const std::vector<BYTE> cut(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
        const std::string cutError = LoadError(entry, cut);
        EXPECT_EQ(cutError.rfind("design.qel: " + name + " record: ", 0), 0u) << cutError;

        // The version word leads the record: one more than the program writes.
        std::vector<BYTE> newer = bytes;
        const unsigned version = bytes[0] | (bytes[1] << 8);
        newer[0] = static_cast<BYTE>(version + 1);
        newer[1] = static_cast<BYTE>((version + 1) >> 8);
        EXPECT_EQ(LoadError(entry, newer),
                  "design.qel: " + name + " record: version " + std::to_string(version + 1) +
                      " is newer than this program reads (up to " + std::to_string(version) + ") at byte 0");
    }
}

TEST_F(EveryObject, ReadsEachDeclaredInputAsItsEntryWiresItAndFailsUnwiredNamingIt) {
    int inputs = 0;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        SCOPED_TRACE(entry.typeName);
        for (const DesignPort* input : Object(entry).GetInputs()) {
            SCOPED_TRACE(input->GetName());
            ++inputs;
            EXPECT_NE(*input->GetName(), '\0');
            const bool declared =
                std::any_of(entry.inputs.begin(), entry.inputs.end(), [&](const DesignInputEntry& source) {
                    return f.context->GetObject(source.slot) == input->GetNeighbour();
                });
            EXPECT_TRUE(declared) << "wired to a neighbour its entry does not name";
            EXPECT_NO_THROW(input->RequireWired());
        }
        // An object of the same kind that nothing wired.
        auto unwired = Fresh(entry);
        for (const DesignPort* input : unwired->GetInputs()) {
            try {
                input->RequireWired();
                ADD_FAILURE() << input->GetName() << " reads as wired";
            } catch (const XRecalc& e) {
                EXPECT_EQ(e.text,
                          std::string(entry.typeName) + " input " + input->GetName() + " is not wired");
            }
        }
    }
    EXPECT_GE(inputs, 30);
}

TEST_F(EveryObject, LeavesTheDesignCleanlyWhileItsNeighboursStay) {
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        ELObject* object = f.context->GetObject(entry.slot);
        SCOPED_TRACE(object->GetName());
        f.context->SetObject(entry.slot, nullptr);
        f.doc.RemoveChild(object);
        delete object;
    }
    EXPECT_EQ(f.doc.ChildCount(), 0);
}

// A design missing an object cannot be wired: ConnectDesign names each
// input that nothing could fill.
TEST(DesignWiring, ADesignWithoutAnObjectItsNeighboursReadIsRefused) {
    DesignFixture f;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        if (entry.slot == kSlotSync) continue;
        ELObject* object = entry.make(*f.context);
        f.doc.AddChild(object);
        f.context->SetObject(entry.slot, object);
    }
    try {
        ConnectDesign(*f.context);
        ADD_FAILURE() << "wired without its sync object";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Design wiring: PACKET_FORMAT input Sync is not wired");
    }
}

} // namespace
