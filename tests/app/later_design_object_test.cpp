// A design object that a later program adds at the end of the design table,
// with a record of the next design-part version: every design this program
// saves still opens there with each of its objects as it was, and the new
// object as it was made. The later program's files open in this one, which
// reads the records it knows and leaves the new one.

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/wiz_data.h"
#include "core/parameters/el_double.h"
#include "design/design_table.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kMadeValue = 42.5;

// One stored value, made with kMadeValue, and a figure it reads of a neighbour.
class LaterObject : public ELObject {
public:
    explicit LaterObject(QELDesignContext& context) : ELObject(context, "LATER_OBJECT") {
        m_value.SetValue(kMadeValue, false);
        AddParameter(m_value, "Value", 1, 1);
    }
    void Recalculate(NQRecalcManager*, int) override { deviation = m_wizData.Get().GetActualDeviation(); }

    ELDouble m_value;
    double deviation = -1;

private:
    DesignInput<ELOWizData> m_wizData{*this, "Wizard Data"};
};

DesignObjectEntry LaterEntry() {
    return {.slot = kDesignSlotCount,
            .typeName = "LATER_OBJECT",
            .record = {static_cast<int>(DesignRecordOrder().size()),
                       static_cast<WORD>(DesignFormatVersion() + 1)},
            .make = [](QELDesignContext& context) -> ELObject* { return new LaterObject(context); },
            .inputs = {{kSlotWizData}},
            .hasTemplate = false};
}

// The designs of this program's format, kept and earlier ones.
std::vector<std::string> GoldenDesigns() {
    std::vector<std::string> files;
    const std::string golden = std::string(QEL_TEST_DATA_DIR) + "/golden/";
    for (const std::string& folder : {golden, golden + "earlier/"})
        for (const auto& file : fs::directory_iterator(folder))
            if (file.path().extension() == ".qel") files.push_back(file.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Each object's record as its design stores it, by type name.
std::map<std::string, std::vector<BYTE>> Records(QELStudioDoc& doc) {
    std::map<std::string, std::vector<BYTE>> records;
    for (const DesignObjectEntry* entry : DesignRecordOrder()) {
        ELObject* object = doc.Context().GetObject(entry->slot);
        if (!object) continue;
        Archive out;
        object->Serialize(out);
        records[entry->typeName] = out.Bytes();
    }
    return records;
}

LaterObject* Later(QELStudioDoc& doc) {
    return dynamic_cast<LaterObject*>(doc.Context().GetObject(kDesignSlotCount));
}

struct LaterProgram : ::testing::Test {
    LaterProgram() : templates(&ShippedTemplates()), installed(&calls) {}

    // The design of a file's bytes, opened and computed with no window.
    std::unique_ptr<QELStudioDoc> Open(std::vector<BYTE> bytes, const std::string& name) {
        auto doc = std::make_unique<QELStudioDoc>();
        doc->SetMessageBox(&box);
        doc->SetMessageWindow(&log);
        doc->LoadBytes(std::move(bytes), name);
        doc->OpenDesign();
        calls.Flush();
        return doc;
    }

    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    RecordingMessageLog log;
};

} // namespace

TEST_F(LaterProgram, OpensEveryDesignOfThisProgramWithTheNewObjectAsMade) {
    const std::vector<std::string> files = GoldenDesigns();
    ASSERT_GE(files.size(), 16u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto bytes = ReadWholeFile(file);
        ASSERT_TRUE(bytes);
        auto today = Open(*bytes, file);
        const auto records = Records(*today);
        const int errors = today->GetRecalcManager()->m_errorCount;

        ScopedDesignTableEntry later(LaterEntry());
        auto doc = Open(*bytes, file);
        LaterObject* object = Later(*doc);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_value.Value(), kMadeValue);
        EXPECT_EQ(object->deviation, doc->Context().GetWizData()->GetActualDeviation());
        auto opened = Records(*doc);
        EXPECT_EQ(opened.erase("LATER_OBJECT"), 1u);
        EXPECT_EQ(opened, records);
        EXPECT_EQ(doc->GetRecalcManager()->m_errorCount, errors);
    }
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(LaterProgram, KeepsTheNewRecordWhichThisProgramPassesOver) {
    const std::string file = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";
    const auto bytes = ReadWholeFile(file);
    ASSERT_TRUE(bytes);

    std::optional<ScopedDesignTableEntry> later(std::in_place, LaterEntry());
    auto doc = Open(*bytes, file);
    ASSERT_NE(Later(*doc), nullptr);
    Later(*doc)->m_value.SetValue(7.25, false);
    const std::vector<BYTE> laterBytes = doc->StoreBytes();
    EXPECT_GT(laterBytes.size(), bytes->size());

    auto reopened = Open(laterBytes, "later.qel");
    ASSERT_NE(Later(*reopened), nullptr);
    EXPECT_EQ(Later(*reopened)->m_value.Value(), 7.25);
    EXPECT_EQ(reopened->StoreBytes(), laterBytes);
    doc.reset();
    reopened.reset();

    // This program reads the records it knows and saves the file it made.
    later.reset();
    auto today = Open(laterBytes, "later.qel");
    EXPECT_EQ(Later(*today), nullptr);
    EXPECT_EQ(today->StoreBytes(), *bytes);
    EXPECT_TRUE(box.Boxes().empty());
}
