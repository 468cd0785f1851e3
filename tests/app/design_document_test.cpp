// The design document: its objects, its .qel file and the refusals of a file
// that is not one of ours.

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/el_double.h"
#include "design/design_file.h"
#include "design/design_table.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test's documents report into the same recording message box and log, and the shipped
// templates stay installed for as long as the fixture lives.
struct DocumentFixture : ::testing::Test {
    DocumentFixture() : templates(&ShippedTemplates()) {}
    // A document as File > New leaves it: wired and computed, without panes.
    std::unique_ptr<QELStudioDoc> NewDocument(const DesignSpec& spec = DesignSpec{}) {
        // The box and log are wired before OnNewDocument, so the document already has them during
        // the new design's first pass. OpenDesign then follows the settings made from the spec.
        auto doc = std::make_unique<QELStudioDoc>();
        doc->SetMessageBox(&box);
        doc->SetMessageWindow(&log);
        doc->OnNewDocument(SettingsFor(spec));
        doc->OpenDesign();
        return doc;
    }
    // Unlike NewDocument, nothing runs after LoadBytes. The path given only names the file in
    // error texts. An ArchiveException from a refused file reaches the caller.
    std::unique_ptr<QELStudioDoc> Load(const std::vector<BYTE>& bytes) {
        auto doc = std::make_unique<QELStudioDoc>();
        doc->SetMessageBox(&box);
        doc->SetMessageWindow(&log);
        doc->LoadBytes(bytes, "/designs/link.qel");
        return doc;
    }
    ScopedTemplateManager templates;
    RecordingMessageBox box;
    RecordingMessageLog log;
};

// Builds a file head by hand: a count byte and the signature's characters, then version, revision
// and reserved as little-endian 16-bit words, then a count byte and the programmer name. For "CVN
// QEL Design Studio" (21 characters) and "LXQ3683Prog" (11), that is 1 + 21 + 6 + 1 + 11 = 40
// bytes, and the version word sits at bytes 22 and 23.
std::vector<BYTE> Head(const std::string& signature, WORD version, WORD revision, WORD reserved,
                       const std::string& programmer) {
    std::vector<BYTE> b;
    b.push_back(static_cast<BYTE>(signature.size()));
    b.insert(b.end(), signature.begin(), signature.end());
    for (WORD w : {version, revision, reserved}) {
        b.push_back(static_cast<BYTE>(w & 0xFF));
        b.push_back(static_cast<BYTE>(w >> 8));
    }
    b.push_back(static_cast<BYTE>(programmer.size()));
    b.insert(b.end(), programmer.begin(), programmer.end());
    return b;
}

} // namespace

// Walks every slot. Each object that exists must carry its table entry's type name and have the
// document as parent. All but the report object need a template, and the number found must match
// the table's size.
TEST_F(DocumentFixture, ObjectsSitInTheirSlotsWithTheirTypeNames) {
    QELStudioDoc doc;
    int made = 0;
    for (int slot = 0; slot < kDesignSlotCount; ++slot) {
        ELObject* object = doc.Context().GetObject(slot);
        if (!object) continue;
        ++made;
        EXPECT_STREQ(object->GetName(), FindDesignObjectEntry(slot)->typeName) << "slot " << slot;
        EXPECT_EQ(object->GetParent(), &doc);
        if (slot != kSlotReport) {
            EXPECT_NE(object->GetObjectTemplate(), nullptr) << object->GetName();
        }
    }
    EXPECT_EQ(made, static_cast<int>(DesignObjectTable().size()));
    // The document's symbol holds them in reverse construction order.
    ASSERT_NE(doc.FirstChild(), nullptr);
    EXPECT_EQ(doc.FirstChild(), doc.Context().GetObject(DesignObjectTable().back().slot));
}

// A new design's stored bytes must begin exactly with the hand-built head for version 1, revision
// 0, reserved 0 and the name set just before.
TEST_F(DocumentFixture, HeadBytesAreTheFrameWrittenByHand) {
    auto doc = NewDocument();
    doc->SetProgrammerName("LXQ3683Prog");
    const std::vector<BYTE> bytes = doc->StoreBytes();
    const std::vector<BYTE> head = Head("CVN QEL Design Studio", 1, 0, 0, "LXQ3683Prog");
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
}

TEST_F(DocumentFixture, SaveOpenSaveIsByteIdenticalAndKeepsEveryParameter) {
    auto doc = NewDocument(DesignSpec{"LXQ3683"});
    doc->SetProgrammerName("LXQ3683Prog");
    // The spectrum analyser re-derives its preset and mask while it stores,
    // so the first store after a pass may still change; the second is settled.
    doc->StoreBytes();
    const std::vector<BYTE> first = doc->StoreBytes();
    auto opened = Load(first);
    EXPECT_EQ(opened->ProgrammerName(), "LXQ3683Prog");
    EXPECT_FALSE(opened->ProgrammerFound());
    // An opened design keeps its settings: it is no new design.
    EXPECT_EQ(opened->Context().GetSettings().flags & DS_NEW_DESIGN, 0);
    EXPECT_EQ(opened->Context().GetChipName(), "LXQ3683");
    for (int slot = 0; slot < kDesignSlotCount; ++slot) {
        ELObject* a = doc->Context().GetObject(slot);
        ELObject* b = opened->Context().GetObject(slot);
        if (!a) continue;
        // A figure the pass computes is not kept: the opened design has it once computed.
        std::set<const NQSymbol*> notStored;
        // Rows marked kNotStored are skipped, because their values come from the opened design's
        // own pass rather than from the file.
        for (const ELParameterRow& row : a->GetParameterRows())
            if (row.storedSince == kNotStored) notStored.insert(row.parameter);
        for (NQSymbol* p = a->FirstChild(); p; p = a->NextChild(p)) {
            auto* da = dynamic_cast<ELDouble*>(p);
            if (!da || notStored.count(p)) continue;
            // The same name is looked up in the opened design's object in the same slot; only
            // ELDouble members are compared.
            ELDouble* db = b->FindDouble(p->GetName());
            ASSERT_NE(db, nullptr) << a->GetName() << "." << p->GetName();
            EXPECT_EQ(da->Value(), db->Value()) << a->GetName() << "." << p->GetName();
        }
    }
    const std::vector<BYTE> second = opened->StoreBytes();
    // After the round trip, storing again must give the very bytes that were loaded.
    EXPECT_EQ(second, first);
}

// One head to try, and whether LoadDesignFileHead must take it.
struct HeadCase {
    const char* what;
    std::string signature;
    WORD version;
    WORD revision;
    WORD reserved;
    bool accepted;
};

// The cases show the rules: the signature is compared case by case, any version up to 1 and any
// reserved word are read, and a higher version or a nonzero revision is refused.
TEST_F(DocumentFixture, HeadChecksRefuseOtherFilesAndLaterFormats) {
    const std::vector<HeadCase> cases = {
        {"ours", "CVN QEL Design Studio", 1, 0, 0, true},
        {"older version", "CVN QEL Design Studio", 0, 0, 0, true},
        {"reserved word set", "CVN QEL Design Studio", 1, 0, 0x1234, true},
        {"signature in other case", "CVN QEL DESIGN STUDIO", 1, 0, 0, false},
        {"other signature", "CVN QEL Design Studi0", 1, 0, 0, false},
        {"version 2", "CVN QEL Design Studio", 2, 0, 0, false},
        {"version 0xFFFF", "CVN QEL Design Studio", 0xFFFF, 0, 0, false},
        {"revision 1", "CVN QEL Design Studio", 1, 1, 0, false},
        {"revision 0xFFFF", "CVN QEL Design Studio", 1, 0xFFFF, 0, false},
    };
    // An accepted head must return the programmer name and use up the archive, since the head is
    // all its bytes. A refused one must throw with the path in its message.
    for (const HeadCase& c : cases) {
        std::vector<BYTE> bytes = Head(c.signature, c.version, c.revision, c.reserved, "tool");
        Archive ar(bytes, "/designs/link.qel");
        if (c.accepted) {
            EXPECT_EQ(LoadDesignFileHead(ar), "tool") << c.what;
            EXPECT_TRUE(ar.AtEnd()) << c.what;
        } else {
            try {
                LoadDesignFileHead(ar);
                ADD_FAILURE() << c.what << " was accepted";
            } catch (const ArchiveException& e) {
                EXPECT_NE(std::string(e.what()).find("/designs/link.qel"), std::string::npos) << c.what;
            }
        }
    }
}

TEST_F(DocumentFixture, ANewerHeadIsRefusedBeforeTheDesignChanges) {
    auto doc = NewDocument();
    std::vector<BYTE> bytes = doc->StoreBytes();
    // 1 + 21 = 22 skips the count byte and the signature, landing on the low byte of the version
    // word; writing 2 there turns version 1 into version 2.
    const std::size_t versionAt = 1 + std::string("CVN QEL Design Studio").size();
    bytes[versionAt] = 2;
    auto target = std::make_unique<QELStudioDoc>();
    EXPECT_THROW(target->LoadBytes(bytes, "x.qel"), ArchiveException);
    // The chip name stays empty, so the refusal comes before any of the target's design state is
    // touched.
    EXPECT_EQ(target->Context().GetChipName(), "");
}

TEST_F(DocumentFixture, EveryTruncationIsRefused) {
    auto doc = NewDocument();
    const std::vector<BYTE> bytes = doc->StoreBytes();
    QELStudioDoc target;
    // Every cut inside the head, then cuts spread over the design record.
    std::vector<std::size_t> cuts;
    // Every length from 0 to 39 covers the whole head byte by byte.
    for (std::size_t n = 0; n < 40 && n < bytes.size(); ++n)
        cuts.push_back(n);
    // Past the head, the step is 1 + size/150, giving about 150 cuts; a 3000-byte file steps by
    // 21.
    for (std::size_t n = 40; n < bytes.size(); n += 1 + bytes.size() / 150)
        cuts.push_back(n);
    // Dropping only the last byte must fail too.
    cuts.push_back(bytes.size() - 1);
    for (std::size_t n : cuts) {
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_ANY_THROW(target.LoadBytes(cut, "cut.qel")) << "cut at " << n << " of " << bytes.size();
    }
}

TEST_F(DocumentFixture, ADamagedOrNewerObjectRecordIsRefusedNamingTheObject) {
    auto doc = NewDocument();
    const std::vector<BYTE> bytes = doc->StoreBytes();
    // The loop filter is serialized on its own, and its bytes are searched for in the whole file
    // to find where its record starts.
    Archive filter;
    doc->Context().GetObject(kSlotLoopFilter)->Serialize(filter);
    const std::vector<BYTE>& record = filter.Bytes();
    const auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(at, bytes.end());
    const auto start = static_cast<std::size_t>(at - bytes.begin());
    auto errorOf = [](const std::vector<BYTE>& b) -> std::string {
        QELStudioDoc target;
        try {
            target.LoadBytes(b, "cut.qel");
        } catch (const ArchiveException& e) {
            return e.what();
        }
        return "no error";
    };

    // Cut halfway through the record, so the error must name LF_CPP_3C and report running out of
    // data.
    const std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<long>(start + record.size() / 2));
    const std::string cutError = errorOf(cut);
    EXPECT_EQ(cutError.rfind("cut.qel: LF_CPP_3C record: unexpected end of data at byte ", 0), 0u)
        << cutError;

    std::vector<BYTE> newer = bytes;
    // The record opens with its version word. Writing 2 there must produce a message with the
    // version read, the highest readable (1) and the record's start byte.
    newer[start] = 2; // the record's version word, little-endian
    newer[start + 1] = 0;
    EXPECT_EQ(errorOf(newer),
              "cut.qel: LF_CPP_3C record: version 2 is newer than this program reads (up to 1) at byte " +
                  std::to_string(start));
}

TEST_F(DocumentFixture, ACutInTheFirstRecordsNamesTheRecord) {
    auto doc = NewDocument(DesignSpec{"LXQ3683"});
    doc->SetProgrammerName("LXQ3683Prog");
    const std::vector<BYTE> bytes = doc->StoreBytes();
    // Where each record starts: the head (the document's, then the design
    // part's version word), the four preference words, the settings with
    // the chip record at their end, then the chip configuration.
    Archive settings;
    Archive chip;
    Archive config;
    doc->Context().GetSettings().Serialize(settings);
    doc->Context().GetSettings().chipData->Serialize(chip);
    doc->Context().GetChipConfig().Serialize(config);
    // 40 bytes of head for this signature and name, plus 2 for the design part's version word,
    // gives 42.
    const std::size_t head = Head("CVN QEL Design Studio", 1, 0, 0, "LXQ3683Prog").size() + 2;
    const std::size_t preferences = head;
    // 42 + 2 + 16 = 60: a two-byte word and four four-byte values come before the settings.
    const std::size_t settingsStart = preferences + 2 + 4 * 4;
    // The chip record is the tail of the settings bytes, so it starts at the settings' end minus
    // its own size.
    const std::size_t chipStart = settingsStart + settings.Bytes().size() - chip.Bytes().size();
    const std::size_t configStart = settingsStart + settings.Bytes().size();
    // These checks prove the computed offsets against the stored file before the cuts depend on
    // them.
    ASSERT_TRUE(std::equal(config.Bytes().begin(), config.Bytes().end(), bytes.begin() + long(configStart)));
    ASSERT_TRUE(std::equal(chip.Bytes().begin(), chip.Bytes().end(), bytes.begin() + long(chipStart)));

    struct Cut {
        std::size_t at;
        std::string record;
    };
    // Each cut must name the innermost record being read. The last byte before chipStart still
    // belongs to the settings. A cut at configStart - 1 drops the chip record's last byte, so it
    // names the chip record.
    const std::vector<Cut> cuts = {
        {0, "file head"},
        {5, "file head"},
        {head - 1, "file head"},
        {preferences, "preferences record"},
        {preferences + 9, "preferences record"},
        {settingsStart + 1, "design settings record"},
        {settingsStart + 60, "design settings record"},
        {chipStart - 1, "design settings record"},
        {chipStart + 1, "design settings record: chip record"},
        {chipStart + chip.Bytes().size() / 2, "design settings record: chip record"},
        {configStart - 1, "design settings record: chip record"},
        {configStart, "chip configuration record"},
        {configStart + 20, "chip configuration record"},
        {configStart + config.Bytes().size() - 1, "chip configuration record"},
    };
    // A fresh document per cut, so one failed load cannot affect the next.
    for (const Cut& c : cuts) {
        QELStudioDoc target;
        std::string error = "no error";
        try {
            target.LoadBytes(std::vector<BYTE>(bytes.begin(), bytes.begin() + long(c.at)), "cut.qel");
        } catch (const ArchiveException& e) {
            error = e.what();
        }
        // A record inside the named one (the chip's VCO or a modulation
        // type) may follow the name.
        EXPECT_EQ(error.rfind("cut.qel: " + c.record + ": ", 0), 0u) << "cut at " << c.at << ": " << error;
        // The end of the data, or a string's count that runs past it.
        EXPECT_TRUE(error.find(": unexpected end of data at byte ") != std::string::npos ||
                    error.find(" exceeds the data left at byte ") != std::string::npos)
            << error;
    }
}
