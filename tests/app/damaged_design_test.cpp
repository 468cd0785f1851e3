// A received design may hold what nobody can type: a stored number that is
// no finite number, a mask name the library lacks, a sync word with a byte
// that is no text, a record of a later program. Such a design opens within
// seconds with finite values and says what it could not take in the message
// window, under the object's name, where it stays; a file that is refused
// says so in one box that names it.

#include "app/batch_run.h"
#include "app/child_frame.h"
#include "app/command_line.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/text_logging_view.h"
#include "design/design_batch.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/processor_time.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kGoldenFolder = std::string(QEL_TEST_DATA_DIR) + "/golden/";
// A transceiver whose transient run is a channel change.
const std::string kBaseDesign = "lxq3683_fsk_transceiver.qel";

// The design as its file holds it after a change made to it: the change
// is written into the file as a save writes it.
std::vector<BYTE> DesignWith(const std::function<void(QELStudioDoc&)>& change) {
    QELStudioDoc doc;
    auto bytes = ReadWholeFile(kGoldenFolder + kBaseDesign);
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    doc.LoadBytes(std::move(*bytes), kBaseDesign);
    change(doc);
    return doc.StoreBytes();
}

ELObject& Object(QELStudioDoc& doc, int slot) {
    return *doc.Context().GetObject(slot);
}

// A design opened without windows, its messages kept.
struct HeadlessDesign {
    explicit HeadlessDesign(std::vector<BYTE> bytes) {
        doc.SetMessageWindow(&log);
        const double start = ProcessorSeconds();
        doc.LoadBytes(std::move(bytes), "damaged.qel");
        doc.OpenDesign();
        seconds = ProcessorSeconds() - start;
    }
    RecordingMessageBox box;
    RecordingMessageLog log;
    QELStudioDoc doc{&box};
    double seconds = 0;
};

std::string Token(double x) {
    return std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf";
}

// Lets the passes posted after the opening run, with a window or without.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        GetDeferredCalls()->Flush();
        QTest::qWait(10);
    }
}

struct DamagedDesign : StudioFixture {
    void SetUp() override { StartProgram(); }

    // The file of a design, written to a folder of the test's own.
    std::string Saved(const std::vector<BYTE>& bytes, const std::string& name) {
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(WriteFileAtomic(path, bytes));
        return path;
    }
    // The file opened as File > Open opens it, which refuses it: the one box
    // it shows, one line after "Unexpected file format." and the file's path.
    std::string Refusal(const std::vector<BYTE>& bytes) {
        const std::string path = Saved(bytes, "damaged.qel");
        const std::size_t boxes = box.Boxes().size();
        EXPECT_EQ(studio.Frame()->OpenDocumentFile(QString::fromStdString(path)), nullptr);
        Settle();
        EXPECT_TRUE(studio.Frame()->Children().empty());
        if (box.Boxes().size() != boxes + 1) {
            ADD_FAILURE() << "the file was not refused in one box";
            return {};
        }
        const std::string text = box.Boxes().back().text;
        const std::string head = "Unexpected file format. " + path + ": ";
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        return text.rfind(head, 0) == 0 ? text.substr(head.size()) : text;
    }
    QTemporaryDir folder;
};

} // namespace

TEST_F(DamagedDesign, AStoredNumberThatIsNoFiniteNumberIsNotTaken) {
    // Stop Time and Max Timestep, which size the transient run, and the first
    // stored number of every other object.
    struct Case {
        int slot;
        std::string parameter;
    };
    std::vector<Case> cases = {{kSlotTimeDomain, "Stop Time"}, {kSlotTimeDomain, "Max Timestep"}};
    {
        QELStudioDoc base;
        auto bytes = ReadWholeFile(kGoldenFolder + kBaseDesign);
        ASSERT_TRUE(bytes);
        base.LoadBytes(std::move(*bytes), kBaseDesign);
        ASSERT_NE(base.Context().GetObject(kSlotTimeDomain)->FindModel("Transient Sim.")->GetSelectedId(), 0);
        for (int slot = 0; slot < kDesignSlotCount; ++slot) {
            ELObject* object = base.Context().GetObject(slot);
            if (!object || slot == kSlotTimeDomain) continue;
            for (const ELParameterRow& row : object->GetParameterRows())
                if (row.storedSince != kNotStored && row.parameter->GetKind() == kSymbolKindELDouble) {
                    cases.push_back({slot, row.parameter->GetName()});
                    break;
                }
        }
    }
    EXPECT_GE(cases.size(), 17u);

    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const Case& c : cases) {
        for (double x : bad) {
            SCOPED_TRACE(c.parameter + " stored as " + Token(x));
            std::string objectName;
            HeadlessDesign opened(DesignWith([&](QELStudioDoc& doc) {
                objectName = Object(doc, c.slot).GetName();
                Object(doc, c.slot).FindDouble(c.parameter.c_str())->SetValueRaw(x);
            }));
            EXPECT_LT(opened.seconds, 20.0);
            ELDouble* p = Object(opened.doc, c.slot).FindDouble(c.parameter.c_str());
            ASSERT_NE(p, nullptr);
            for (double field :
                 {p->Value(), p->GetReferenceValue(), p->GetAlternateValue(), p->GetSavedValue()})
                EXPECT_TRUE(std::isfinite(field)) << field;
            EXPECT_TRUE(opened.box.Boxes().empty()) << opened.box.Boxes().front().text;
            const std::string warning = objectName + ": the stored \"" + p->GetDisplayName() +
                                        "\" is not a finite number (" + Token(x) + " for its value)";
            EXPECT_NE(opened.log.Text().find(warning), std::string::npos) << opened.log.Text();
        }
    }
}

TEST_F(DamagedDesign, ASettingsChipOrPlanNumberThatIsNoFiniteNumberRefusesTheFile) {
    // The design settings, the chip record inside them and the chip
    // configuration are computed with as read: a field that is no finite
    // number refuses the file in one box naming record, field and byte.
    struct Case {
        std::string record;
        std::string field;
        std::function<void(QELStudioDoc&, double)> damage;
    };
    auto settings = [](double DesignSettings::*field) {
        return [field](QELStudioDoc& doc, double x) { doc.Context().GetSettings().*field = x; };
    };
    const std::string settingsRecord = "design settings record";
    const std::string chipRecord = "design settings record: chip record";
    const std::vector<Case> cases = {
        {settingsRecord, "lower band edge", settings(&DesignSettings::lowerBandEdge)},
        {settingsRecord, "upper band edge", settings(&DesignSettings::upperBandEdge)},
        {settingsRecord, "channel width", settings(&DesignSettings::channelWidth)},
        {settingsRecord, "first channel centre", settings(&DesignSettings::firstChannelCentre)},
        {settingsRecord, "last channel centre", settings(&DesignSettings::lastChannelCentre)},
        {settingsRecord, "channel spacing", settings(&DesignSettings::channelSpacing)},
        {settingsRecord, "set-up frequency", settings(&DesignSettings::setupFrequency)},
        {settingsRecord, "data rate", settings(&DesignSettings::dataRate)},
        {settingsRecord, "modulation depth", settings(&DesignSettings::modulationDepth)},
        {settingsRecord, "deviation", settings(&DesignSettings::deviation)},
        {chipRecord, "Icp",
         [](QELStudioDoc& doc, double x) {
             ChipParam& icp = doc.Context().GetSettings().chipData->icp;
             if (icp.Has(CP_LIST) && icp.list.count > 0)
                 icp.list[icp.list.count - 1] = x;
             else
                 icp.value = x;
         }},
        {chipRecord, "phase-noise FOM",
         [](QELStudioDoc& doc, double x) { doc.Context().GetSettings().chipData->phaseNoiseFOM.value = x; }},
        {"chip configuration record", "data rate",
         [](QELStudioDoc& doc, double x) { doc.Context().GetChipConfig().dataRate = x; }},
    };
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    std::size_t row = 0;
    for (const Case& c : cases) {
        const double x = bad[row++ % 3];
        SCOPED_TRACE(c.record + " " + c.field + " stored as " + Token(x));
        const std::vector<BYTE> bytes = DesignWith([&](QELStudioDoc& doc) { c.damage(doc, x); });
        const std::string text = Refusal(bytes);
        EXPECT_EQ(text.rfind(c.record + ": \"" + c.field + "\"", 0), 0u) << text;
        EXPECT_NE(text.find("is not a finite number (" + Token(x) + ") at byte "), std::string::npos) << text;
        // The byte named is where the damaged number starts.
        const std::size_t at = text.rfind(" at byte ");
        const std::size_t byte = std::stoul(text.substr(at + 9));
        ASSERT_LE(byte + sizeof(double), bytes.size());
        double stored = 0;
        std::memcpy(&stored, bytes.data() + byte, sizeof stored);
        EXPECT_EQ(Token(stored), Token(x));
        EXPECT_FALSE(std::isfinite(stored));
    }
}

TEST_F(DamagedDesign, ASettingsKindTheProgramDoesNotKnowRefusesTheFile) {
    // A whole number that selects a kind the program has no row for would be
    // computed with as another kind: the file is refused in one box naming
    // the record, the field, the value and the byte where it starts.
    struct Case {
        std::string what;
        std::string record;
        std::string field;
        std::int32_t value;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    const std::string settingsRecord = "design settings record";
    // The kept transceiver's modulation index (FSK, 3) is the int32 at byte
    // 144; one bit flipped in its second byte makes it 2051.
    constexpr std::size_t kModulationIndexByte = 144;
    auto saved = [](std::function<void(DesignSettings&)> change) {
        return [change](std::vector<BYTE>& bytes) {
            bytes = DesignWith([&](QELStudioDoc& doc) { change(doc.Context().GetSettings()); });
        };
    };
    const std::vector<Case> cases = {
        {"one bit flipped", settingsRecord, "modulation index", 2051,
         [](std::vector<BYTE>& bytes) {
             std::int32_t stored = 0;
             std::memcpy(&stored, bytes.data() + kModulationIndexByte, sizeof stored);
             ASSERT_EQ(stored, MOD_FSK);
             bytes[kModulationIndexByte + 1] = 0x08;
         }},
        {"below the table", settingsRecord, "modulation index", -1,
         saved([](DesignSettings& s) { s.modulationIndex = -1; })},
        {"the largest int32", settingsRecord, "modulation index", std::numeric_limits<std::int32_t>::max(),
         saved([](DesignSettings& s) { s.modulationIndex = std::numeric_limits<std::int32_t>::max(); })},
        {"a third class", settingsRecord, "modulation class", 2,
         saved([](DesignSettings& s) { s.modulationClass = 2; })},
        {"a divider option", settingsRecord, "divider option", 3,
         saved([](DesignSettings& s) { s.dividerOption = 3; })},
        {"a lock detector", settingsRecord, "lock-detect kind", 4,
         saved([](DesignSettings& s) { s.lockDetectKind = 4; })},
        {"a modulation the chip offers", settingsRecord + ": chip record: modulation type 1",
         "modulation index", kModulationCount,
         saved([](DesignSettings& s) { s.chipData->modTypes[0].modulationIndex = kModulationCount; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes = *ReadWholeFile(kGoldenFolder + kBaseDesign);
        c.damage(bytes);
        const std::string text = Refusal(bytes);
        const std::string named = c.record + ": \"" + c.field + "\" " + std::to_string(c.value) +
                                  " is not a kind the program knows (";
        EXPECT_EQ(text.rfind(named, 0), 0u) << text;
        // The byte named is where the damaged number starts.
        const std::size_t at = text.rfind(" at byte ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::size_t byte = std::stoul(text.substr(at + 9));
        ASSERT_LE(byte + sizeof(std::int32_t), bytes.size());
        std::int32_t stored = 0;
        std::memcpy(&stored, bytes.data() + byte, sizeof stored);
        EXPECT_EQ(stored, c.value);
        if (c.what == "one bit flipped") {
            EXPECT_EQ(byte, kModulationIndexByte);
        }
    }
}

// One bit of a saved design that makes another design, of a chip the
// library does not hold or with a number no program writes, refuses the
// file in one line that names record, field, value and byte; one that
// makes another valid value opens (no file tells it without a checksum).
TEST(DamagedDesignBatch, OneBitThatMakesAnotherDesignIsRefusedByName) {
    FreshConfig config;
    QTemporaryDir dir;
    struct Case {
        const char* what;
        const char* golden;
        std::size_t byte;
        BYTE flip;
        const char* named; // after the file's path; null: the design opens
    };
    const Case cases[] = {
        {"the chip name LXQ3683 as LXY3683", "template_433_ism_transceiver.qel", 82, 0x08,
         "design settings record: chip \"LXY3683\" is not in the chip library at byte 79"},
        {"the VCO's loaded Q of 15 as 8e-308", "lxq3687_gfsk_433.qel", 1627, 0x40,
         "design settings record: chip record: VCO record: \"loaded Q\" is 8.34403e-308, far outside any "
         "quantity's size (1e-100 to 1e100) at byte 1620"},
        {"a leakage current of 0 as 1.4e-309 A", "lxq3683_ask_868_transmit_only.qel", 4554, 0x01,
         "PLL_VCO record: \"leakage current\" is 1.39067e-309, far outside any quantity's size (1e-100 to "
         "1e100) at byte 4548"},
        {"the last channel below the first", "lxq3687_gfsk_433.qel", 106, 0x20,
         "design settings record: \"last channel centre\" 108675000 Hz is below the first (433100000 Hz) at "
         "byte 100"},
        // The VCO object's copy of the chip's VCO data is named apart from
        // the object's record it lies in.
        {"the band count of the VCO object's chip data", "template_433_ism_transceiver.qel", 6512, 0x80,
         "VCO record: chip VCO record: \"band count\" -2147483648 is negative at byte 6509"},
        {"a charge-pump current of 5.10 mA as 5.15 mA", "template_default.qel", 576, 0x40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = ReadWholeFile(kGoldenFolder + c.golden);
        ASSERT_TRUE(bytes && c.byte < bytes->size());
        (*bytes)[c.byte] ^= c.flip;
        const std::string path = dir.filePath("flipped.qel").toStdString();
        ASSERT_TRUE(WriteFileAtomic(path, *bytes));
        std::ostringstream out, err;
        const int exit =
            RunBatch(ParseCommandLine({"qelstudio", "--batch", QString::fromStdString(path)}), out, err);
        if (c.named) {
            EXPECT_EQ(exit, kBatchError);
            EXPECT_EQ(err.str(), "Unexpected file format. " + path + ": " + c.named + "\n");
        } else {
            EXPECT_EQ(exit, kBatchAllWell) << err.str();
        }
    }
}

TEST_F(DamagedDesign, AnAlternateThatIsNoFiniteNumberIsNotTakenWhenItsIconIsClicked) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double x : bad) {
        SCOPED_TRACE(Token(x));
        // A gain that switches to an alternate value, stored with one that is no number.
        const std::string path = Saved(DesignWith([&](QELStudioDoc& doc) {
                                           ELDouble* gain =
                                               Object(doc, kSlotTransmitter).FindDouble("Antenna Gain");
                                           gain->ModifyFlags(0, ELD_ALT_TOGGLE);
                                           gain->SetAlternateValue(x);
                                       }),
                                       "alternate.qel");
        const std::size_t boxes = box.Boxes().size();
        CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(path));
        ASSERT_NE(child, nullptr);
        Settle();
        EXPECT_EQ(box.Boxes().size(), boxes) << box.Boxes().back().text;
        const std::string log = child->MessageWindow()->toPlainText().toStdString();
        EXPECT_NE(log.find("TRANSMITTER: the stored \"Antenna Gain\" is not a finite number (" + Token(x) +
                           " for its alternate value)"),
                  std::string::npos)
            << log;

        // Its icon switches to the alternate, as a template with a toggle icon makes it.
        ELDouble* gain = Object(*child->Document(), kSlotTransmitter).FindDouble("Antenna Gain");
        gain->SetIconFlags(gain->GetIconFlags() | ELD_ICON_TOGGLE);
        gain->UpdateIcon();
        CEdListView* list = child->EditList();
        ASSERT_TRUE(ShowRow(list, gain->GetRow()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, IconPoint(list, gain->GetRow()));
        Settle();
        EXPECT_TRUE(gain->HasFlag(ELD_ALT_SELECTED));
        EXPECT_TRUE(std::isfinite(gain->Value())) << gain->Value();
        EXPECT_EQ(gain->NQStringSource::GetText(), gain->FormatValue(gain->Value()));
        // The switch is an edit: closed without saving it.
        box.SetAnswer(IMessageBox::IdNo);
        CloseDesign(child);
        box.SetAnswer(IMessageBox::IdOk);
    }
}

TEST_F(DamagedDesign, ARefusedFileShowsOneBoxNamingItsFile) {
    // The analyser's mask is one the library does not hold, and the last
    // record is one of a later program: the file is refused.
    std::size_t lastRecord = 0;
    std::vector<BYTE> bytes = DesignWith([&](QELStudioDoc& doc) {
        auto& analyser = static_cast<ELOSpectrumAnalyser&>(Object(doc, kSlotSpectrumAnalyser));
        std::vector<std::string> masks{"Damaged Mask"};
        analyser.m_displayMask.SetOptionList(&masks, false);
        ASSERT_TRUE(analyser.m_displayMask.SelectText("Damaged Mask", false));
        Archive record;
        Object(doc, kSlotTimeDomain).Serialize(record);
        lastRecord = record.Bytes().size();
    });
    ASSERT_GT(lastRecord, 2u);
    // The transient record closes the file; its version word comes first.
    bytes[bytes.size() - lastRecord] = 2;
    const std::string path = Saved(bytes, "two faults.qel");

    EXPECT_EQ(studio.Frame()->OpenDocumentFile(QString::fromStdString(path)), nullptr);
    Settle();
    ASSERT_EQ(box.Boxes().size(), 1u);
    const std::string text = box.Boxes().front().text;
    EXPECT_EQ(text.rfind("Unexpected file format. " + path + ": TIME_DOMAIN record: version 2 is newer", 0),
              0u)
        << text;
    EXPECT_NE(text.find(" at byte "), std::string::npos) << text;
    EXPECT_TRUE(studio.Frame()->Children().empty());
}

TEST_F(DamagedDesign, MessagesOfTheOpeningGoToTheMessageWindowInReadableText) {
    // A mask the library does not hold and a sync word with a byte that is no text.
    const std::string path =
        Saved(DesignWith([&](QELStudioDoc& doc) {
                  auto& analyser = static_cast<ELOSpectrumAnalyser&>(Object(doc, kSlotSpectrumAnalyser));
                  std::vector<std::string> masks{"Damaged Mask"};
                  analyser.m_displayMask.SetOptionList(&masks, false);
                  ASSERT_TRUE(analyser.m_displayMask.SelectText("Damaged Mask", false));
                  Object(doc, kSlotSync).FindModel("Sync Word")->NQStringSource::SetText("0x2D\xC4");
              }),
              "messages.qel");
    CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(child, nullptr);
    Settle();
    EXPECT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
    // Said once each, after the passes that follow the opening too.
    const std::string log = child->MessageWindow()->toPlainText().toStdString();
    const std::string mask = "SPEC_ANALYSER: Mask Syntax Error";
    const std::string sync = "SYNC: Unexpected character \"\\xC4\" in Sync Word";
    for (const std::string& message : {mask, sync}) {
        const std::size_t at = log.find(message);
        EXPECT_NE(at, std::string::npos) << message << " in\n" << log;
        EXPECT_EQ(log.find(message, at + 1), std::string::npos) << message << " twice in\n" << log;
    }

    // A good word typed over it takes the sync word's message away.
    TypeIntoParameter(child->EditList(), Object(*child->Document(), kSlotSync).FindModel("Sync Word"),
                      "0x2DD4");
    Settle();
    const std::string after = child->MessageWindow()->toPlainText().toStdString();
    EXPECT_EQ(after.find(sync), std::string::npos) << after;
    EXPECT_NE(after.find(mask), std::string::npos) << after;
    EXPECT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
    CloseDesign(child);
}
