/*
 * Tests how LibSpecAnMask reads a limit mask from .model text, checks its type and data, and draws
 * it into an NQRealResult over an NQLinearRange. It also tests how LibrarySpecAnMask lists and
 * loads masks from library files. Lines come out as triples: position, value on the left and value
 * on the right, with 0 outside the drawn span. Types 1, 3 and 4 are drawn by BuildAbsoluteLine,
 * BuildBandEdgeLine and BuildRelativeLine. A mask that fails its checks reports type 0, and all
 * three builders then draw nothing. The fixture loads the template manager and installs it
 * globally before each test, and clears it afterwards.
 */
#include "linksim/specan/specan_library.h"

#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "core/parameters/library_keystream.h"
#include "core/parameters/templates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The object templates of the staged installation (QELSTUDIO_HOME).
class SpecAnLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Load must report 1, and the mask template must be found, before any mask can be read.
        ASSERT_EQ(manager.Load(), 1);
        SetTemplateManager(&manager);
        ASSERT_NE(manager.FindTemplate(LibSpecAnMask::kTypeName), nullptr);
    }
    // The manager is a fixture member and is destroyed after this, so the global pointer is
    // cleared first and never left dangling.
    void TearDown() override { SetTemplateManager(nullptr); }

    // A mask read from model text; errors collects the reader's messages.
    std::unique_ptr<LibSpecAnMask> Mask(const std::string& body, const char* name = "\"My Mask\"") {
        auto mask = std::make_unique<LibSpecAnMask>();
        // errors is cleared for each mask, so a test sees only the messages of the mask it just
        // read.
        mask->BindTemplate(nullptr);
        errors.clear();
        // The default name keeps its quotes, and they reappear in messages such as Bad Type in
        // Mask: "My Mask".
        const std::string text = std::string(".model ") + name + "\n" + body + ".endmodel\n";
        mask->ReadModel(text.c_str(), errors);
        return mask;
    }

    // The triples of a result's values.
    static std::vector<std::vector<double>> Triples(const NQRealResult& r) {
        std::vector<std::vector<double>> out;
        // i + 2 < count drops a trailing incomplete triple.
        for (int i = 0; i + 2 < r.m_values.count; i += 3)
            out.push_back({r.m_values[i], r.m_values[i + 1], r.m_values[i + 2]});
        return out;
    }

    ELObjTemplateManager manager;
    std::string errors;
};

using Triple = std::vector<double>;

TEST_F(SpecAnLibrary, AbsoluteStaircaseBackFillsTheFirstLevelInside) {
    // Pairs of frequency and level: -30 from -50 kHz, -20 from -10 kHz, -30 from 10 kHz.
    auto mask = Mask("type = 1\ndata = {-50000, -30, -10000, -20, 10000, -30}\n");
    ASSERT_EQ(mask->GetMaskType(), 1) << errors;
    NQRealResult line(9, "Mask", nullptr, 0);
    NQLinearRange range(-25000, 25000, 101);
    mask->BuildAbsoluteLine(&range, &line);
    EXPECT_TRUE(line.HasData());
    const std::vector<Triple> expected = {
        {-25000, 0, -20}, {-10000, -20, -20}, {10000, -20, -30}, {25000, -30, 0}};
    EXPECT_EQ(Triples(line), expected);
    EXPECT_EQ(line.m_plotParameter, 1);
    EXPECT_NE(line.m_displayFlags & kPlotSpecialDisplay, 0);
    // Entirely beyond the last pair: no line.
    NQLinearRange beyond(20000, 30000, 11);
    mask->BuildAbsoluteLine(&beyond, &line);
    EXPECT_FALSE(line.HasData());
    // Without a range the result's own range is used; without either nothing happens.
    line.SetRange(new NQLinearRange(-25000, 25000, 11));
    mask->BuildAbsoluteLine(nullptr, &line);
    EXPECT_EQ(Triples(line), expected);
}

TEST_F(SpecAnLibrary, BandEdgesAroundAn868MHzCarrier) {
    // Segments of start, end, level at start and level at end: 800–868 MHz rises 1→3, and 868–1000
    // MHz stays at 5.
    auto mask = Mask("type = 3\nlevel = -20\ndata = {800M, 868M, 1, 3, 868M, 1000M, 5, 5}\noptions = 1\n");
    ASSERT_EQ(mask->GetMaskType(), 3) << errors;
    mask->SetCarrier(868e6, 0);
    double L0 = 0;
    ASSERT_TRUE(mask->Interpolate(1, 868e6, &L0));
    EXPECT_DOUBLE_EQ(L0, 5); // the larger at the joint
    NQRealResult line(9, "Mask", nullptr, 0);
    NQLinearRange narrow(-100000, 100000, 11);
    // ±100 kHz lies well inside the band around 868 MHz, so only the in-band level 5 is drawn.
    mask->BuildBandEdgeLine(&narrow, &line);
    EXPECT_EQ(Triples(line), (std::vector<Triple>{{-100000, 0, 5}, {100000, 5, 0}}));
    // W = 0.0025·868 MHz = 2.17 MHz: edges at ±1.085 MHz, one tenth outside.
    NQLinearRange wide(-2e6, 2e6, 11);
    mask->BuildBandEdgeLine(&wide, &line);
    EXPECT_EQ(Triples(line),
              (std::vector<Triple>{{-2e6, 0, 0.5}, {-1.085e6, 0.5, 5}, {1.085e6, 5, 0.5}, {2e6, 0.5, 0}}));
    // At exactly 900 MHz the band is 0.5 % wide.
    mask->SetCarrier(900e6, 0);
    NQLinearRange edge(-2.26e6, 2.26e6, 11);
    mask->BuildBandEdgeLine(&edge, &line);
    ASSERT_EQ(Triples(line).size(), 4u);
    EXPECT_DOUBLE_EQ(Triples(line)[1][0], -2.25e6);
    // A carrier the table does not cover: no line.
    mask->SetCarrier(1.5e9, 0);
    mask->BuildBandEdgeLine(&edge, &line);
    EXPECT_FALSE(line.HasData());
}

TEST_F(SpecAnLibrary, InterpolationAtJointsByMode) {
    // At the joint of 200 the left segment ends at 2 and the right starts at 6.
    auto mask = Mask("type = 3\ndata = {100, 200, 1, 2, 200, 300, 6, 8}\n");
    struct Case {
        int mode;
        double expected;
    };
    // Mode 0 takes their mean (4), mode 1 the larger (6), and modes 2 and 3 the smaller (2).
    for (const Case c : {Case{0, 4}, Case{1, 6}, Case{2, 2}, Case{3, 2}}) {
        double out = 0;
        ASSERT_TRUE(mask->Interpolate(c.mode, 200, &out));
        EXPECT_DOUBLE_EQ(out, c.expected) << c.mode;
    }
    double out = 0;
    // 150 is midway along 1→2, giving 1.5; the table's end, 300, still counts as inside, and 99,
    // below its start, does not.
    ASSERT_TRUE(mask->Interpolate(0, 150, &out));
    EXPECT_DOUBLE_EQ(out, 1.5);
    ASSERT_TRUE(mask->Interpolate(0, 300, &out));
    EXPECT_DOUBLE_EQ(out, 8);
    EXPECT_FALSE(mask->Interpolate(0, 99, &out));
}

TEST_F(SpecAnLibrary, RelativeMaskFollowsTheCarrierLevel) {
    // Offsets and relative levels: -20 at 10 kHz and -40 at 50 kHz; with a carrier level of 10
    // these become -10 and -30, and within ±10 kHz the carrier level 10 itself is drawn.
    auto mask = Mask("type = 4\ndata = {10k, -20, 50k, -40, -36}\n");
    ASSERT_EQ(mask->GetMaskType(), 4) << errors;
    mask->SetCarrier(868e6, 10);
    NQRealResult line(9, "Mask", nullptr, 0);
    NQLinearRange range(-100000, 100000, 11);
    mask->BuildRelativeLine(&range, &line);
    EXPECT_EQ(Triples(line), (std::vector<Triple>{{-100000, 0, -30},
                                                  {-50000, -30, -30},
                                                  {-10000, -10, 10},
                                                  {10000, 10, -10},
                                                  {50000, -30, -30},
                                                  {100000, -30, -30}}));
    // Inside the slope the range's ends take the limit there.
    NQLinearRange slope(-30000, 0, 11);
    mask->BuildRelativeLine(&slope, &line);
    // -30 kHz lies midway between 10 kHz (-10) and 50 kHz (-30), so the line starts there at -20.
    EXPECT_EQ(Triples(line), (std::vector<Triple>{{-30000, 0, -20}, {-10000, -10, 10}, {0, 10, 10}}));
}

TEST_F(SpecAnLibrary, BadMasksAreRefusedByNameAndDrawNothing) {
    struct Case {
        const char* body;
        const char* message;
    };
    // In order: an unknown type, a missing type, odd pair data, a segment whose start exceeds its
    // end, an incomplete segment, decreasing offsets, a negative offset, and relative data one
    // value short.
    const Case cases[] = {
        {"type = 7\ndata = {1, 2}\n", "Bad Type in Mask: \"My Mask\"\n"},
        {"data = {1, 2}\n", "Bad Type in Mask: \"My Mask\"\n"},
        {"type = 1\ndata = {5}\n", "Bad Data in Mask: \"My Mask\"\n"},
        {"type = 3\ndata = {200, 100, 1, 1}\n", "Bad Data in Mask: \"My Mask\"\n"},
        {"type = 3\ndata = {100, 200, 1}\n", "Bad Data in Mask: \"My Mask\"\n"},
        {"type = 4\ndata = {50k, -20, 10k, -40, -36}\n", "Bad Data in Mask: \"My Mask\"\n"},
        {"type = 4\ndata = {-1, -20, 10k, -40, -36}\n", "Bad Data in Mask: \"My Mask\"\n"},
        {"type = 4\ndata = {1k, -20, 10k, -40}\n", "Bad Data in Mask: \"My Mask\"\n"},
    };
    for (const Case& c : cases) {
        auto mask = Mask(c.body);
        EXPECT_EQ(mask->GetMaskType(), 0) << c.body;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.body << errors;
        NQRealResult line(9, "Mask", nullptr, 0);
        NQLinearRange range(-1e6, 1e6, 11);
        // Carrier 150 falls inside several of these data spans, so an empty line comes from the
        // refusal and not from the position.
        mask->SetCarrier(150, 0);
        mask->BuildAbsoluteLine(&range, &line);
        mask->BuildBandEdgeLine(&range, &line);
        mask->BuildRelativeLine(&range, &line);
        EXPECT_FALSE(line.HasData()) << c.body;
    }
}

TEST_F(SpecAnLibrary, FieldStrengthMasksCheckTheirDistance) {
    auto mask = Mask("type = 3\noptions = 8\ndistance = 3\ndata = {1, 2, 3, 4}\n");
    std::string text;
    // With option 8, the mask accepts 3.005 m against its 3 m distance but refuses 10 m, and the
    // message gives the distance with one decimal.
    EXPECT_TRUE(mask->IsDistanceCompatible(text, 3.005));
    EXPECT_FALSE(mask->IsDistanceCompatible(text, 10));
    EXPECT_EQ(text, "Mask \"SpectrumAnalyserMask\" specified for Field Strength at Distance    3.0m");
    auto conducted = Mask("type = 3\noptions = 4\ndistance = 3\ndata = {1, 2, 3, 4}\n");
    // With option 4 in place of 8, the same distance of 10 m is accepted.
    EXPECT_TRUE(conducted->IsDistanceCompatible(text, 10));
}

TEST_F(SpecAnLibrary, ShippedMasksListByOptionAndGiveTheFcc15231Limits) {
    LibrarySpecAnMask library;
    library.SetFile("SpecAnMask.ldr");
    ASSERT_EQ(library.GetModelCount(), 5);
    std::vector<std::string> all, conducted, field;
    // Option 0 lists every mask; each other value keeps only the masks whose option bits include
    // it.
    library.ListMasks(0, all);
    library.ListMasks(LibSpecAnMask::kOptionConducted, conducted);
    library.ListMasks(LibSpecAnMask::kOptionFieldStrength, field);
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(conducted, (std::vector<std::string>{"FCC 15.247 PSD", "Carrier -20/-40 dBc"}));
    EXPECT_EQ(field, (std::vector<std::string>{"FCC 15.231(b)", "FCC 15.231(e)", "FCC 15.249"}));
    for (const std::string& name : all) {
        LibSpecAnMask mask;
        mask.BindTemplate(nullptr);
        std::string text;
        ASSERT_TRUE(library.GetModelText(library.FindModel(name.c_str()), text));
        std::string errors;
        EXPECT_EQ(mask.ReadModel(text.c_str(), errors), 1) << name << errors;
        EXPECT_NE(mask.GetMaskType(), 0) << name;
    }

    LibSpecAnMask mask;
    mask.BindTemplate(nullptr);
    ASSERT_EQ(library.LoadModel(&mask, "FCC 15.231(b)"), 1);
    // 3,750 to 12,500 µV/m linear over 260-470 MHz.
    double limit = 0;
    // The joint mode comes from the mask's own option bits.
    ASSERT_TRUE(mask.Interpolate(mask.GetOptionBits() & LibSpecAnMask::kJointModeBits, 433.92e6, &limit));
    // Linear from 3750 µV/m at 260 MHz to 12500 µV/m at 470 MHz: 3750 + 8750·173.92/210 ≈ 10996.67
    // µV/m.
    EXPECT_NEAR(limit * 1e6, 10996.7, 0.05);
    mask.SetCarrier(433.92e6, 0);
    NQRealResult line(9, "Mask", nullptr, 0);
    NQLinearRange range(-1e6, 1e6, 11);
    mask.BuildBandEdgeLine(&range, &line);
    // Twelve values are four triples: outside, lower edge, upper edge, outside.
    ASSERT_EQ(line.m_values.count, 12);
    EXPECT_NEAR(line.m_values[2], limit / 10, 1e-12); // spurious limit: one tenth
    // The second triple's position is the lower band edge, -0.0025·433.92 MHz / 2 = -542.4 kHz.
    EXPECT_NEAR(line.m_values[3], -0.0025 * 433.92e6 / 2, 1e-6);
}

TEST_F(SpecAnLibrary, ListMasksKeepsLibraryOrder) {
    namespace fs = std::filesystem;
    // The process id in the directory name keeps concurrent runs out of each other's files.
    const fs::path home = fs::temp_directory_path() / ("qel_specan_masks_" + std::to_string(::getpid()));
    fs::create_directories(home / "res");
    std::string text = ".model a\ntype = 1\noptions = 5\ndata = {0, 1}\n.endmodel\n"
                       ".model b\ntype = 1\noptions = 8\ndata = {0, 1}\n.endmodel\n"
                       ".model c\ntype = 1\noptions = 6\ndata = {0, 1}\n.endmodel\n"
                       ".model d\ntype = 9\noptions = 4\n.endmodel\n";
    // The text goes through ApplyLibraryKeystream before it is written, in the form that
    // LibrarySpecAnMask reads from an .ldr file.
    ApplyLibraryKeystream(text.data(), text.size());
    std::ofstream(home / "res" / "masks.ldr", std::ios::binary) << text;
    const char* old = std::getenv("QELSTUDIO_HOME");
    const std::string oldHome = old ? old : "";
    ::setenv("QELSTUDIO_HOME", home.c_str(), 1);
    {
        LibrarySpecAnMask library;
        library.SetFile("masks.ldr");
        std::vector<std::string> out;
        // Filter 4: a (5) and c (6) include it and b (8) does not.
        library.ListMasks(4, out);
        // "d" has a bad type: its option bits are not taken, so it keeps c's.
        EXPECT_EQ(out, (std::vector<std::string>{"a", "c", "d"}));
    }
    ::setenv("QELSTUDIO_HOME", oldHome.c_str(), 1);
    fs::remove_all(home);
}

TEST_F(SpecAnLibrary, ShippedPresetsCoverEveryPresetTypeAndNameShippedMasks) {
    ELTemplateLibrary presets(LibSpecAnMeas::kTypeName);
    presets.SetFile("SpecAnMeas.ldr");
    LibrarySpecAnMask masks;
    masks.SetFile("SpecAnMask.ldr");
    ASSERT_GT(presets.GetModelCount(), 0);
    std::set<int> types;
    for (int i = 0; i < presets.GetModelCount(); ++i) {
        LibSpecAnMeas preset;
        preset.BindTemplate(nullptr);
        std::string text, errors;
        ASSERT_TRUE(presets.GetModelText(i, text));
        EXPECT_EQ(preset.ReadModel(text.c_str(), errors), 1) << errors;
        double type = 0, configuration = 0, measurement = -1;
        ASSERT_TRUE(preset.GetDouble("Type", &type));
        ASSERT_TRUE(preset.GetDouble("Configuration", &configuration));
        ASSERT_TRUE(preset.GetDouble("Measurement", &measurement));
        // Every preset must read cleanly and give Type, Configuration and a Measurement from 0 to
        // 5.
        EXPECT_TRUE(measurement >= 0 && measurement <= 5);
        types.insert(static_cast<int>(type));
        if (type == 1) {
            EXPECT_EQ(configuration, 1); // its defaults are levels in dBm
        }
        std::string mask;
        if (preset.GetString("Mask", mask) && !mask.empty()) {
            // Any preset that names a mask must name one found in the shipped mask library.
            EXPECT_GE(masks.FindModel(mask.c_str()), 0) << mask;
        }
    }
    // Between them, the shipped presets must cover exactly these types.
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 20, 21}));
}

} // namespace
