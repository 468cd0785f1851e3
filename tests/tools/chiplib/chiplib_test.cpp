/*
 * Checks the shipped chip library and the chip YAML sources. Once per suite, the fixture copies
 * the library into a temporary folder of its own, opens it with EncChipLibManager and loads every
 * indexed chip into a static map that all ShippedLibraryTest cases read. TearDownTestSuite frees
 * these and removes the folder. The cases compare the index and the short-form cache file, library
 * records against sources and dumps, and the per-model facts other code relies on. They also check
 * which chips the short forms list for each band and the LXQ3687's two inductor options. The
 * ChipSources tests parse source text directly and check error messages and parameter forms.
 */
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/pll_context.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/recorders.h"
#include "tools/chiplib/chip_yaml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Library order: several tests compare whole vectors against this list, so its order counts as
// much as its contents.
const std::vector<std::string> kModels = {"LXQ3643", "LXQ3647",   "LXQ3649", "LXQ3592",
                                          "LXQ3683", "LXQ3683-1", "LXQ3687", "LXQ3686"};

// Serializes a chip into bytes so that two ChipData values can be compared byte for byte.
std::vector<BYTE> Store(ChipData& chip) {
    Archive ar;
    chip.Serialize(ar);
    return ar.Bytes();
}

std::string SourceDir() {
    return std::string(QEL_SOURCE_DIR) + "/data/chips/";
}

// The staged library, copied into a folder of the test's own so that its
// cache does not meet other tests' caches.
class ShippedLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id and a steady-clock count make the folder name differ between concurrent
        // runs.
        folder = new fs::path(
            fs::temp_directory_path() /
            Format("qel_shipped_%d_%lld", static_cast<int>(getpid()),
                   static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count())));
        fs::create_directories(*folder);
        // The manager writes its short-form cache, Corvane.sfm, next to the library it opens, so
        // working on a copy keeps that cache in this folder.
        fs::copy_file(EncChipLibManager::ChipLibraryFolder() + "Corvane.lib", *folder / "Corvane.lib");
        // The box records any message boxes the manager raises; the first test expects none.
        manager = new EncChipLibManager(&box);
        manager->SetLibraryName((*folder / "Corvane.lib").string());
        ASSERT_EQ(manager->OpenLibrary(), 1);
        chips = new std::map<std::string, std::unique_ptr<ChipData>>;
        // Each chip is loaded once per suite and kept by name. Chip uses at(), so an unknown name
        // throws std::out_of_range.
        for (const std::string& name : manager->Index()) {
            auto chip = std::make_unique<ChipData>();
            ASSERT_EQ(manager->LoadChip(name.c_str(), chip.get()), 1) << name;
            (*chips)[name] = std::move(chip);
        }
    }
    // The chips and manager are freed before the folder is removed. The error_code overload makes
    // a failed removal silent instead of throwing.
    static void TearDownTestSuite() {
        delete chips;
        delete manager;
        std::error_code ec;
        fs::remove_all(*folder, ec);
        delete folder;
    }

    // Returns the suite's loaded record for the named model.
    static ChipData& Chip(const std::string& name) { return *chips->at(name); }

    // The chips the wizard's chip page lists for a band: transceivers or
    // transmitters whose short form meets the requirement.
    static std::vector<std::string> Listed(double firstCentre, double lastCentre, bool transceiver,
                                           double dataRate = 9600, double crystal = 0) {
        // Only a positive crystal sets PLLREQ_SETTINGS_CRYSTAL_GIVEN. A chip is listed when its
        // kind matches, its short form meets the request and its fastest rate reaches dataRate.
        PLLContext req;
        req.FillFromSettings(crystal > 0 ? PLLREQ_SETTINGS_CRYSTAL_GIVEN : 0, firstCentre, lastCentre,
                             crystal, true);
        std::vector<std::string> out;
        for (const std::string& name : kModels) {
            ChipData& chip = Chip(name);
            PLLChipShortform sf;
            chip.MakeShortform(sf);
            if ((chip.transceiver == 1) == transceiver && sf.MeetsRequirements(req) &&
                chip.maxDataRate >= dataRate)
                out.push_back(name);
        }
        return out;
    }

    static fs::path* folder;
    static EncChipLibManager* manager;
    static RecordingMessageBox box;
    static std::map<std::string, std::unique_ptr<ChipData>>* chips;
};

// Definitions of the suite's shared statics; they stay null until SetUpTestSuite runs.
fs::path* ShippedLibraryTest::folder = nullptr;
EncChipLibManager* ShippedLibraryTest::manager = nullptr;
RecordingMessageBox ShippedLibraryTest::box;
std::map<std::string, std::unique_ptr<ChipData>>* ShippedLibraryTest::chips = nullptr;

} // namespace

TEST_F(ShippedLibraryTest, ListsTheEightChipsInOrderThroughItsShortFormCache) {
    // Both Index and ListChips must give kModels in order, without raising any message box.
    EXPECT_EQ(manager->Index(), kModels);
    std::vector<std::string> listed;
    manager->ListChips(listed);
    EXPECT_EQ(listed, kModels);
    EXPECT_TRUE(box.Boxes().empty());

    // The cache holds each chip's short form as made from its loaded record.
    const fs::path cache = *folder / "Corvane.sfm";
    // Cache layout as read here: an int32 count, then each short form serialized in index order.
    // Each entry is checked by re-serializing it next to one rebuilt from the loaded chip.
    auto bytes = ReadWholeFile(cache);
    ASSERT_TRUE(bytes);
    Archive ar(*bytes, cache.string());
    std::int32_t count = 0;
    ar >> count;
    ASSERT_EQ(count, 8);
    for (const std::string& name : kModels) {
        PLLChipShortform fromCache;
        fromCache.Serialize(ar);
        PLLChipShortform made;
        Chip(name).MakeShortform(made);
        Archive a, b;
        fromCache.Serialize(a);
        made.Serialize(b);
        EXPECT_EQ(a.Bytes(), b.Bytes()) << name;
    }
    // AtEnd confirms the cache has no bytes beyond the eight short forms.
    EXPECT_TRUE(ar.AtEnd());

    // The installed name resolves to the staged library.
    EncChipLibManager installed;
    // A bare library name, with no path, must still open the library.
    installed.SetLibraryName("Corvane");
    ASSERT_EQ(installed.OpenLibrary(), 1);
    EXPECT_EQ(installed.Index(), kModels);
}

TEST_F(ShippedLibraryTest, LibraryHoldsTheSourcesAndTheDumpReadsBackTheSame) {
    for (const std::string& name : kModels) {
        SCOPED_TRACE(name);
        ChipData fromSource;
        ReadChipSourceFile(SourceDir() + name + ".yaml", fromSource);
        // The source must serialize exactly as the library record does, and a dump read back must
        // match too, so the dump drops nothing.
        EXPECT_EQ(Store(fromSource), Store(Chip(name)));
        ChipData fromDump;
        ReadChipSource(DumpChipSource(Chip(name)), "dump", fromDump);
        EXPECT_EQ(Store(fromDump), Store(Chip(name)));
    }
}

// What the other parts of the program say about each chip model.
TEST_F(ShippedLibraryTest, EveryChipAgreesWithWhatTheProgramAssumesOfIt) {
    // Expected modulation names per model, in row order.
    const std::map<std::string, std::vector<std::string>> modulations = {
        {"LXQ3643", {"ASK", "OOK", "GOOK", "FSK", "GFSK"}},
        {"LXQ3647", {"ASK", "OOK", "GOOK", "FSK", "GFSK"}},
        {"LXQ3649", {"ASK", "OOK", "GOOK", "FSK", "GFSK", "RCFSK"}},
        {"LXQ3592", {"ASK", "OOK", "GOOK", "FSK", "GFSK", "RCFSK"}},
        {"LXQ3683", {"ASK", "OOK", "GOOK", "FSK", "GFSK", "RCFSK"}},
        {"LXQ3683-1", {"ASK", "OOK", "GOOK", "FSK", "GFSK", "RCFSK"}},
        {"LXQ3687", {"FSK", "GFSK", "4FSK", "4GFSK"}},
        {"LXQ3686", {"FSK", "3FSK", "4FSK"}},
    };
    // Indexed by modulationIndex. The asserts keep the index within 0 to 11 before it is used
    // here.
    const char* table[] = {"ASK",  "OOK",   "GOOK",   "FSK",  "GFSK",  "RCFSK",
                           "3FSK", "3GFSK", "3RCFSK", "4FSK", "4GFSK", "4RCFSK"};
    for (const std::string& name : kModels) {
        SCOPED_TRACE(name);
        const ChipData& c = Chip(name);
        // A prefix test: every model starting with LXQ368 is a transceiver.
        const bool transceiver = name.rfind("LXQ368", 0) == 0;
        EXPECT_EQ(c.chipName, name);
        EXPECT_EQ(c.transceiver, transceiver ? 1 : 0);
        EXPECT_EQ(c.fractionalN, 1); // the wizard always asks for fractional-N

        std::vector<std::string> offered;
        double fastest = 0;
        for (const ModType& m : c.modTypes) {
            ASSERT_GE(m.modulationIndex, 0);
            ASSERT_LT(m.modulationIndex, 12);
            EXPECT_EQ(m.name, table[m.modulationIndex]);
            EXPECT_GT(m.maxDataRate, m.minDataRate);
            offered.push_back(m.name);
            fastest = std::max(fastest, m.maxDataRate);
            // 3GFSK and 4GFSK take the demodulator clock limit from their row.
            if (transceiver && (m.modulationIndex == 7 || m.modulationIndex == 10)) {
                EXPECT_GT(m.demodClockLimit, 0);
            }
        }
        EXPECT_EQ(offered, modulations.at(name));
        // The chip's overall maximum data rate must equal its fastest modulation row.
        EXPECT_EQ(c.maxDataRate, fastest);

        // The programming keys write "Prescaler" = 4 for every chip but LXQ3687.
        if (name == "LXQ3687") {
            EXPECT_TRUE(c.prescaler.Has(CP_UNDEFINED));
        } else {
            EXPECT_EQ(c.prescaler.value, 4);
            EXPECT_FALSE(c.prescaler.Has(CP_UNDEFINED));
        }
        EXPECT_LE(c.maxRefFrequency.value, 40e6);
        EXPECT_LE(c.maxPDFrequency.value, 20e6);
        EXPECT_LT(c.MaxRCounter(), 2048); // a finite R counter
        EXPECT_TRUE(c.icp.Has(CP_LIST));
        EXPECT_FALSE(c.phaseNoiseFOM.Has(CP_NOT_GIVEN));
        EXPECT_GE(c.minRFFrequency.value, 250e6);
        EXPECT_LE(c.maxRFFrequency.value, 1000e6);

        ASSERT_TRUE(c.vco);
        const VCOContext& v = *c.vco;
        EXPECT_GE(v.tuningLaw, 1);
        EXPECT_LE(v.tuningLaw, 3);
        // Tuning voltages inside the charge pump's output range.
        EXPECT_GE(v.MinVoltage(), c.values14To17[0].value);
        EXPECT_LE(v.MaxVoltage(), c.values14To17[1].value);
        EXPECT_LT(v.MinVoltage(), v.MaxVoltage());
        EXPECT_LT(v.MinFrequency(), v.MaxFrequency());
        EXPECT_EQ(v.phaseNoise.DataError(), "");
        // Only the low byte of inductorMode is tested.
        EXPECT_EQ((v.inductorMode & 0xff) != 0, name == "LXQ3687"); // only LXQ3687 takes an external inductor
    }
    // The receiver tables assume 9600 bit/s FSK on LXQ3683; the frequency
    // planner plans GFSK at 9600 bit/s on LXQ3643.
    EXPECT_GE(Chip("LXQ3683").modTypes[3].maxDataRate, 9600);
    EXPECT_EQ(Chip("LXQ3643").modTypes[4].name, "GFSK");
    // A reference doubler where the short form says so.
    for (const std::string name : {"LXQ3687", "LXQ3686"}) {
        EXPECT_NE(Chip(name).chipFlags & CHIP_REFERENCE_DOUBLER, 0) << name;
        EXPECT_LT(Chip(name).minR.value, 1) << name;
    }
}

TEST_F(ShippedLibraryTest, BandsListTransceiversAndTransmittersSeparately) {
    // 868.0-870.0 MHz in 200 kHz channels: centres 868.1 to 869.9 MHz.
    EXPECT_EQ(Listed(868.1e6, 869.9e6, true),
              (std::vector<std::string>{"LXQ3683", "LXQ3683-1", "LXQ3687", "LXQ3686"}));
    EXPECT_EQ(Listed(868.1e6, 869.9e6, false), (std::vector<std::string>{"LXQ3647", "LXQ3649", "LXQ3592"}));
    EXPECT_EQ(Listed(315e6, 315e6, false), (std::vector<std::string>{"LXQ3643", "LXQ3649"}));
    // Here a 26 MHz crystal is given, which sets the crystal-given flag in Listed.
    EXPECT_EQ(Listed(433.92e6, 433.92e6, false, 9600, 26e6),
              (std::vector<std::string>{"LXQ3643", "LXQ3649", "LXQ3592"}));
    // A chip whose modulations stop below the data rate is not listed.
    EXPECT_EQ(Listed(868.1e6, 869.9e6, true, 50e3),
              (std::vector<std::string>{"LXQ3683", "LXQ3683-1", "LXQ3686"}));
    EXPECT_EQ(Listed(868.1e6, 869.9e6, true, 100e3), (std::vector<std::string>{"LXQ3686"}));
    // Bands no chip covers.
    for (bool transceiver : {true, false}) {
        EXPECT_TRUE(Listed(2400e6, 2483.5e6, transceiver).empty());
        EXPECT_TRUE(Listed(150e6, 152e6, transceiver).empty());
    }
}

TEST_F(ShippedLibraryTest, Lxq3687OffersItsOwnTankOrAnExternalInductor) {
    PLLChipShortform sf;
    Chip("LXQ3687").MakeShortform(sf);
    PLLContext req;
    // One 433.92 MHz channel with no crystal: LXQ3687 yields two matches.
    req.FillFromSettings(0, 433.92e6, 433.92e6, 0, false);
    ASSERT_TRUE(sf.MeetsRequirements(req));
    ASSERT_EQ(sf.matchCount, 2);
    // Divider bypassed with an external inductor, or divider 2 on the own tank.
    EXPECT_EQ(sf.matches[0].vcoDivider, 1);
    EXPECT_GT(sf.matches[0].extInductance, sf.vco->minExtInductance);
    EXPECT_LT(sf.matches[0].extInductance, sf.vco->maxExtInductance);
    EXPECT_EQ(sf.matches[0].flags & SFM_OPTIONAL_MODE, 0);
    EXPECT_EQ(sf.matches[1].vcoDivider, 2);
    EXPECT_EQ(sf.matches[1].extInductance, -1.0);
    EXPECT_NE(sf.matches[1].flags & SFM_OPTIONAL_MODE, 0);
    // The inductor puts 433.92 MHz inside the VCO's scaled range.
    const auto range = sf.vco->RangeWithLext(sf.matches[0].extInductance);
    EXPECT_LT(range.minFrequency, 433.92e6);
    EXPECT_GT(range.maxFrequency, 433.92e6);
}

// The bands of the family, one channel each, without a crystal: which chips
// can serve them, whatever their kind.
TEST_F(ShippedLibraryTest, EachChipCoversItsBands) {
    // One channel per band. A fresh short form and request are built for every chip and band pair,
    // so no result carries over between them.
    const double bands[] = {315e6, 433.92e6, 868.3e6, 915e6};
    const std::map<std::string, std::vector<bool>> covers = {
        {"LXQ3643", {true, true, false, false}}, {"LXQ3647", {false, false, true, true}},
        {"LXQ3649", {true, true, true, true}},   {"LXQ3592", {false, true, true, true}},
        {"LXQ3683", {true, true, true, true}},   {"LXQ3683-1", {true, true, true, true}},
        {"LXQ3687", {true, true, true, true}},   {"LXQ3686", {true, true, true, true}},
    };
    for (const std::string& name : kModels) {
        for (int b = 0; b < 4; ++b) {
            PLLChipShortform sf;
            Chip(name).MakeShortform(sf);
            PLLContext req;
            req.FillFromSettings(0x8, bands[b], bands[b], 0, false);
            EXPECT_EQ(sf.MeetsRequirements(req), covers.at(name)[b]) << name << " at " << bands[b];
        }
    }
}

// The limits that the chip configuration, the receiver and the transmitter
// hold per chip model must leave every modulation row of the chip usable.
TEST_F(ShippedLibraryTest, ModulationRowsFitTheReceiverAndTheChipConfiguration) {
    // Per-model limits that every modulation row of that chip must respect.
    const struct {
        const char* name;
        double widestIF;     // largest "IF Bandwidth" choice of the receiver table, Hz; 0 no receiver
        bool gfskDivisor;    // the chip configuration has a GFSK deviation divisor or linear GFSK
        bool askClockLimit;  // the chip configuration has an ASK-class demodulator clock limit
        double highestLevel; // highest "PA Level" choice, dBm
    } chips[] = {
        {"LXQ3643", 0, true, false, 12},    {"LXQ3647", 0, true, false, 12},
        {"LXQ3649", 0, true, false, 13},    {"LXQ3592", 0, true, false, 13},
        {"LXQ3683", 200e3, true, true, 13}, {"LXQ3683-1", 200e3, true, true, 13},
        {"LXQ3687", 25e3, true, false, 13}, {"LXQ3686", 200e3, false, false, 13},
    };
    for (const auto& c : chips) {
        SCOPED_TRACE(c.name);
        const ChipData& chip = Chip(c.name);
        EXPECT_EQ(chip.transceiver, c.widestIF > 0 ? 1 : 0);
        EXPECT_EQ(chip.shortformValues[0], c.highestLevel);
        for (const ModType& m : chip.modTypes) {
            SCOPED_TRACE(m.name);
            const int index = m.modulationIndex;
            // The wizard starts every design at 9600 bit/s.
            EXPECT_LE(m.minDataRate, 9600);
            EXPECT_GE(m.maxDataRate, 9600);
            // Indices 4, 7 and 10 are the GFSK variants, which need a deviation divisor or linear
            // GFSK.
            if (index == 4 || index == 7 || index == 10) {
                EXPECT_TRUE(c.gfskDivisor);
            }
            // Transmit-only chips have no IF to check.
            if (c.widestIF == 0) continue;
            // ASK, OOK and GOOK (indices 0 to 2) need twice the maximum rate to fit the widest IF:
            // on LXQ3683, 2 · R ≤ 200 kHz.
            if (index <= 2) {
                EXPECT_TRUE(c.askClockLimit);
                EXPECT_LE(2 * m.maxDataRate, c.widestIF);
                continue;
            }
            // Recommended minimum IF bandwidth at the highest rate with
            // modulation index 0.5 on the symbol rate.
            const double rate = m.maxDataRate;
            // Four-level rows (index 9 and up) need 6R/8 + R/2 = 1.25R; the others need 2(R + R/4)
            // = 2.5R. For example, R = 80 kbit/s on a two-level row needs exactly 200 kHz. The
            // 1e-12 margin absorbs rounding at such exact fits.
            const double bandwidth = index >= 9 ? 6 * (rate / 8) + 0.5 * rate : 2 * (rate + rate / 4);
            EXPECT_LE(bandwidth, c.widestIF * (1 + 1e-12));
        }
    }
}

TEST(ChipSources, MistakesNameTheFileAndTheKey) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"format: 1\nname: X\nmax_pd_frequncy: 20e6\n", "unknown key 'max_pd_frequncy'"},
        {"format: 1\nname: X\nmax_pd_frequency: 20 MHz\n", "'20 MHz' is not a number"},
        {"format: 1\nmax_pd_frequency: 20e6\n", "every chip needs its model name"},
        {"format: 1\nname: X\nvco: {tuning_law: one}\n", "vco.tuning_law"},
        {"format: 1\nname: X\nmodulations: [{name: FSK, index: 3}]\n", "modulations[0].max_data_rate"},
        {"format: 1\nname: X\nicp: []\n", "an empty list"},
        {"name: X\n", "format: no 'format' key"},
        {"format: 2\nname: X\n", "format: format '2' is not known: this tool reads format 1"},
        {"format: 1\nname: X\nmax_pd_frequency: nan\n", "'nan' is not a number"},
        {"format: 1\nname: X\nmax_pd_frequency: inf\n", "'inf' is not a number"},
        {"format: 1\nname: X\nmax_pd_frequency: 0x10\n", "'0x10' is not a number"},
        {"format: 1\nname: X\nmax_pd_frequency: 1e999\n", "'1e999' is not a number"},
        {"name: [\n", "YAML"},
    };
    // Each source must be refused with a message that starts with "bad.yaml: " and holds the
    // expected fragment. NaN, infinity, hex and overflowing numbers are all refused as "not a
    // number".
    for (const auto& c : cases) {
        ChipData chip;
        try {
            ReadChipSource(c.text, "bad.yaml", chip);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ChipSourceError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("bad.yaml: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        }
    }
}

TEST(ChipSources, ParametersTakeNumbersListsAndFlags) {
    ChipData chip;
    // The accepted forms are a plain number, an "M" suffix, a list, a map with flags, a map marked
    // undefined and a hex integer for chip_flags.
    ReadChipSource("format: 1\n"
                   "name: X\n"
                   "min_r: 0.5\n"
                   "max_pd_frequency: 20M\n"
                   "icp: [1, 2]\n"
                   "prescaler: {value: 8, list: [4, 8], fixed: 1}\n"
                   "max_n: {value: 0, undefined: 1}\n"
                   "chip_flags: 0x440000\n",
                   "ok.yaml", chip);
    EXPECT_EQ(chip.minR.value, 0.5);
    EXPECT_EQ(chip.maxPDFrequency.value, 20e6);
    // A plain number sets no flags. A list sets CP_LIST and takes its first element as the value,
    // and the map's "fixed: 1" adds CP_FIXED.
    EXPECT_EQ(chip.minR.flags, 0);
    EXPECT_EQ(chip.icp.flags, CP_LIST);
    EXPECT_EQ(chip.icp.value, 1);
    EXPECT_EQ(chip.prescaler.flags, CP_LIST | CP_FIXED);
    EXPECT_EQ(chip.prescaler.value, 8);
    EXPECT_EQ(chip.maxN.flags, CP_UNDEFINED);
    EXPECT_EQ(chip.chipFlags, 0x440000);
    // With no vco key in the source, the chip gets no VCO data.
    EXPECT_FALSE(chip.vco);
}
