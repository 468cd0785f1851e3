/*
 * Tests ELOWizData, a set of members bound to a design's settings and chip configuration. The
 * members mirror the design, and Recalculate derives the achievable deviation and the modulation
 * index. Key and link events step values, post commands or open the chip's web page.
 * WriteProgrammingKeys writes the baud rate, and the record round-trips. The fixture adds the page
 * before each test creates its design, so the page must follow a design made after it.
 */
#include "chipdata/wiz_data.h"

#include "chipdata/chip_shortform.h"
#include "chipdata/simple_ini_file.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

namespace {

// Records each address instead of opening it, so a test can check which page the chip link asked
// for.
class RecordingWebPageOpener : public IWebPageOpener {
public:
    bool OpenWebPage(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

struct WizData : ::testing::Test {
    DesignFixture f;
    ELOWizData& wiz = f.Add<ELOWizData>(kSlotWizData);

    // An FSK plan whose deviation step is 1250 Hz (PD 20.48 MHz over 16384).
    void DeviationStep1250() {
        f.NewDesign(DesignSpec{});
        ChipConfig& c = f.context->GetChipConfig();
        // Asserting the divisor makes the fixture fail at once if the default design stops using
        // the value the 1250 Hz step is based on.
        ASSERT_EQ(c.linearDeviationDivisor, 16384);
        c.pdFrequency = 16384 * 1250.0;
        c.vcoDivider = 1;
    }
};

TEST_F(WizData, MirrorsTheDesign) {
    f.NewDesign(DesignSpec{});
    const DesignSettings& s = f.context->GetSettings();
    EXPECT_EQ(wiz.m_chip.NQStringSource::GetText(), "LXQ3683");
    EXPECT_EQ(wiz.m_minFreq.Value(), s.firstChannelCentre);
    EXPECT_EQ(wiz.m_maxFreq.Value(), s.lastChannelCentre);
    EXPECT_EQ(wiz.m_channelSpacing.Value(), s.channelSpacing);
    EXPECT_EQ(wiz.m_dataRate.Value(), f.context->GetChipConfig().dataRate);
    EXPECT_EQ(wiz.m_modulation.NQStringSource::GetText(), "FSK");
    EXPECT_EQ(wiz.m_desiredDeviation.Value(), s.deviation);
    // The choices are the chip's modulations.
    std::vector<std::string> names;
    s.ListModulations(names);
    EXPECT_EQ(wiz.m_modulation.GetOptionsVector().count, static_cast<int>(names.size()));
    EXPECT_EQ(ELOWizData::GetModulationName(*f.context), "FSK");
    EXPECT_FALSE(wiz.GetDataRateText().empty());
}

TEST_F(WizData, ModulationIndexFromTheAchievableDeviation) {
    DeviationStep1250();
    DesignSettings& s = f.context->GetSettings();
    struct Case {
        int modulation;
        double rate, wanted, actual, index;
    };
    // A wanted 5400 lands on the achievable 5000, four steps of 1250. The index is 2 × 5000 /
    // 10000 = 1.0 for FSK and twice that for 4FSK.
    for (const Case c : {Case{MOD_FSK, 10e3, 5000, 5000, 1.0}, Case{MOD_FSK, 10e3, 5400, 5000, 1.0},
                         Case{MOD_4FSK, 10e3, 5000, 5000, 2.0}}) {
        s.modulationIndex = c.modulation;
        f.context->GetChipConfig().modulationIndex = c.modulation;
        wiz.m_dataRate.SetValue(c.rate, false);
        wiz.m_desiredDeviation.SetValue(c.wanted, false);
        wiz.Recalculate(nullptr, 0);
        EXPECT_EQ(wiz.m_actualDeviation.Value(), c.actual);
        EXPECT_DOUBLE_EQ(wiz.m_modulationIndex.Value(), c.index);
    }
    // 3FSK computes neither.
    s.modulationIndex = MOD_3FSK;
    wiz.m_desiredDeviation.SetValue(10000, false);
    wiz.Recalculate(nullptr, 0);
    // Under 3FSK, both results keep the values the last case left.
    EXPECT_EQ(wiz.m_actualDeviation.Value(), 5000);
    EXPECT_DOUBLE_EQ(wiz.m_modulationIndex.Value(), 2.0);
}

TEST_F(WizData, NoIndexWithoutADataRate) {
    DeviationStep1250();
    wiz.m_dataRate.SetValue(0, false);
    wiz.m_modulationIndex.SetValue(3, false);
    wiz.Recalculate(nullptr, 0);
    // A zero data rate leaves the modulation index as it was.
    EXPECT_EQ(wiz.m_modulationIndex.Value(), 3);
}

TEST_F(WizData, PageKeysStepTheDeviationBetweenAchievableValues) {
    DeviationStep1250();
    RecordingViewPoster poster;
    f.doc.SetViewPoster(&poster);
    auto press = [&](int key) { return wiz.OnItemEvent(ELOWizData::kDesiredDeviation, kItemEventKey, key); };
    wiz.m_desiredDeviation.SetValue(5000, false);
    // Page Up returns 1, adds one step of 1250 Hz, and writes the new deviation into the settings
    // too.
    EXPECT_EQ(press(kKeyPageUp), 1);
    EXPECT_EQ(wiz.m_desiredDeviation.Value(), 6250);
    EXPECT_EQ(f.context->GetSettings().deviation, 6250);
    EXPECT_EQ(press(kKeyPageDown), 1);
    EXPECT_EQ(press(kKeyPageDown), 1);
    EXPECT_EQ(wiz.m_desiredDeviation.Value(), 3750);
    // The ends of the register word stop the keys.
    wiz.m_desiredDeviation.SetValue(0, false);
    press(kKeyPageDown);
    EXPECT_EQ(wiz.m_desiredDeviation.Value(), 0);
    // 511 steps, 638750 Hz, is the top the word reaches, so Page Up leaves the value where it is.
    wiz.m_desiredDeviation.SetValue(511 * 1250.0, false);
    press(kKeyPageUp);
    EXPECT_EQ(wiz.m_desiredDeviation.Value(), 511 * 1250.0);
    // Other keys and kinds are not handled.
    EXPECT_EQ(press(kKeyEnter), 0);
    EXPECT_EQ(wiz.OnItemEvent(ELOWizData::kDesiredDeviation, kItemEventLinkClick, 0), 0);
    f.doc.SetViewPoster(nullptr);
}

TEST_F(WizData, BaudRateKey) {
    wiz.m_dataRate.SetValue(9600, false);
    SimpleIniFile plain;
    wiz.WriteProgrammingKeys(plain);
    // The rate is printed with six decimals, and no section is left current after writing.
    EXPECT_EQ(*plain.FindValue("Phy", "BaudRate"), "9600.000000");
    EXPECT_FALSE(plain.HasCurrentSection());
    // Selecting the doubling coding doubles the written rate: 9600 becomes 19200.
    ASSERT_EQ(wiz.m_basebandCoding.SelectId(ELOWizData::kCodingDoublesRate), 1);
    SimpleIniFile coded;
    wiz.WriteProgrammingKeys(coded);
    EXPECT_EQ(*coded.FindValue("Phy", "BaudRate"), "19200.000000");
}

TEST_F(WizData, EditsAndLinks) {
    f.NewDesign(DesignSpec{});
    RecordingViewPoster poster;
    f.doc.SetViewPoster(&poster);
    // The data rate changes only through the frequency worksheet.
    for (int item : {2, 6, 16, 99})
        EXPECT_EQ(wiz.OnUpdate(item), 0) << item;
    for (int item : {3, 4, 5, 8, 10, 12, 13, 14})
        EXPECT_EQ(wiz.OnUpdate(item), 1) << item;

    // A user value is written through to the settings and marks the document modified.
    ASSERT_EQ(wiz.m_desiredDepth.ApplyUserValue(80, false, true), 1);
    EXPECT_EQ(f.context->GetSettings().modulationDepth, 80);
    EXPECT_TRUE(f.doc.IsModified());

    poster.TakePosts();
    // Link clicks post commands for the document's views instead of acting directly. A key on the
    // minimum-frequency item is not handled.
    EXPECT_EQ(wiz.OnItemEvent(ELOWizData::kMinFreq, kItemEventLinkClick, 0), 1);
    EXPECT_EQ(wiz.OnItemEvent(ELOWizData::kDataRate, kItemEventLinkClick, 0), 1);
    EXPECT_EQ(wiz.OnItemEvent(ELOWizData::kMinFreq, kItemEventKey, kKeyPageUp), 0);
    EXPECT_EQ(poster.TakePosts(),
              (std::vector<RecordingViewPoster::Post>{{WM_COMMAND, ID_DESIGN_PROPERTIES, 0},
                                                      {WM_COMMAND, ID_FREQUENCY_WORKSHEET, 0}}));

    RecordingWebPageOpener opener;
    ScopedWebPageOpener scope(&opener);
    f.context->GetSettings().chipData->webPage = "www.example.com/lxq3683";
    // The chip link opens the chip's webPage through whichever opener is installed for the scope.
    EXPECT_EQ(wiz.OnItemEvent(ELOWizData::kChip, kItemEventLinkClick, 0), 1);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"www.example.com/lxq3683"}));
    f.doc.SetViewPoster(nullptr);
}

TEST_F(WizData, ModulationEditReplansTheModulation) {
    f.NewDesign(DesignSpec{});
    RecordingViewPoster poster;
    f.doc.SetViewPoster(&poster);
    // Text from the modulation choice updates the modulation index in both the settings and the
    // chip configuration.
    ASSERT_EQ(wiz.m_modulation.ApplyUserText("GFSK", false), 1);
    EXPECT_EQ(f.context->GetSettings().modulationIndex, MOD_GFSK);
    EXPECT_EQ(f.context->GetChipConfig().modulationIndex, MOD_GFSK);
    f.doc.SetViewPoster(nullptr);
}

TEST_F(WizData, EveryMemberIsBoundToADefinitionOfItsName) {
    ASSERT_NE(wiz.GetObjectTemplate(), nullptr);
    int children = 0;
    // Every child is treated as an ELVariable and must be bound to a definition of the same name.
    // Counting them, 15, against the template's definition count ensures no definition lacks a
    // member.
    for (NQSymbol* child = wiz.FirstChild(); child; child = wiz.NextChild(child), ++children) {
        auto* v = static_cast<ELVariable*>(child);
        ASSERT_NE(v->GetDefinition(), nullptr) << child->GetName();
        EXPECT_STREQ(v->GetDefinition()->GetName(), child->GetName());
    }
    EXPECT_EQ(children, 15);
    EXPECT_EQ(children, wiz.GetObjectTemplate()->GetDefinitionCount());
    EXPECT_EQ(wiz.m_alpha.GetChoiceValues().count, 2);
}

TEST_F(WizData, RecordRoundTripsAndRefusesTruncation) {
    f.NewDesign(DesignSpec{});
    // The factory makes fresh pages on the same context for the helper to load the stored record
    // into.
    ExpectRecordRoundTrips(wiz, [&] { return std::make_unique<ELOWizData>(*f.context); });
}

} // namespace
