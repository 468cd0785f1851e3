/*
 * Tests EncChipLibManager on a real library file in a temporary folder. Opening reads the index
 * record, LoadChip reads one chip's record, and ListChips lists short forms, writing a cache file
 * beside the library or in the user's cache folder. Before each test the fixture writes a
 * three-chip library from filled records, and afterwards it removes the folder. Failures go to a
 * RecordingMessageBox, so the tests check both return values and exactly which messages were
 * shown. LoadFromBytes repeats the reading on bytes alone, so that cut and bit-flipped libraries
 * can be tried many times without files.
 */
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_shortform.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/recorders.h"
#include "res/string_table.h"

#include "chip_fixtures.h"
#include "record_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;

namespace {

// A filled chip record told apart by its name and highest RF frequency, so a test can see which
// record was loaded.
std::vector<BYTE> ChipRecord(const std::string& name, double maxRF) {
    ChipData chip;
    FillChip(chip);
    chip.chipName = name;
    chip.maxRFFrequency = ChipParam(maxRF, 0);
    return StoreRecord(chip);
}

// Writes v little-endian into the four bytes at offset at; those bytes must already exist.
void PutWord(std::vector<BYTE>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Reads the four bytes at offset at as a little-endian unsigned value.
std::uint32_t GetWord(const std::vector<BYTE>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(bytes[at + i]) << (8 * i);
    return v;
}

// Start of the header of record number n in a well-formed library.
std::size_t RecordOffset(const std::vector<BYTE>& lib, int n) {
    // Each header is 12 bytes with the body length at offset 8, and every record after the first
    // has 20 bytes more. With bodies of L0 and L1 bytes, record 1 starts at 12 + L0 and record 2
    // at 12 + L0 + 32 + L1.
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i)
        pos += 12 + (i ? 20 : 0) + GetWord(lib, pos + 8);
    return pos;
}

class ChipLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and clock ticks keep the folders of separate runs apart.
        folder = fs::temp_directory_path() /
                 Format("qel_chiplib_%d_%lld", static_cast<int>(getpid()),
                        static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
        names = {"LXQ-A", "LXQ-B", "LXQ-C"};
        records = {ChipRecord("LXQ-A", 1e9), ChipRecord("LXQ-B", 2e9), ChipRecord("LXQ-C", 3e9)};
        library = BuildChipLibraryFile(names, records);
        libPath = (folder / "Test.lib").string();
        WriteLibrary(library);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Truncates and rewrites the library, which also gives it a new file time.
    void WriteLibrary(const std::vector<BYTE>& bytes) {
        std::ofstream out(libPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    // A new manager on each call, reporting into the fixture's box, so nothing carries over from
    // an earlier open.
    std::unique_ptr<EncChipLibManager> Manager() {
        auto m = std::make_unique<EncChipLibManager>(&box);
        m->SetLibraryName(libPath);
        return m;
    }

    // The expected text: the string resource for id, formatted with the library path.
    std::string Message(unsigned id) const { return Format(LoadString(id), libPath.c_str()); }

    void ExpectOnlyMessage(unsigned id) {
        ASSERT_EQ(box.Boxes().size(), 1u);
        EXPECT_EQ(box.Boxes()[0].text, Message(id));
        // Help opens the message's own section.
        EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::OkHelp);
        EXPECT_EQ(box.Boxes()[0].helpContext, HelpContextOfMessage(id));
    }

    static void SetTime(const std::string& path, fs::file_time_type t) { fs::last_write_time(path, t); }

    fs::path folder;
    std::vector<std::string> names;
    std::vector<std::vector<BYTE>> records;
    std::vector<BYTE> library;
    std::string libPath;
    RecordingMessageBox box;
};

} // namespace

// Index lists the names in file order, and each chip loads back to the bytes it was written from.
// An unknown name returns 0 without any message.
TEST_F(ChipLibraryTest, OpensTheIndexAndLoadsEachChipByteForByte) {
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    EXPECT_EQ(m->IsOpen(), 1);
    EXPECT_EQ(m->Index(), names);
    EXPECT_EQ(m->LibraryPath(), libPath);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ChipData chip;
        ASSERT_EQ(m->LoadChip(names[i].c_str(), &chip), 1) << names[i];
        EXPECT_EQ(StoreRecord(chip), records[i]) << names[i];
    }
    ChipData chip;
    EXPECT_EQ(m->LoadChip("LXQ-Z", &chip), 0);
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(ChipLibraryTest, NameWithoutPointIsCompletedWithTheChipFolder) {
    // A name without a point gets the install folder's lib/Chip/ prefix and the .lib suffix. A
    // full path is kept, and the cache path swaps the extension for .sfm.
    EXPECT_EQ(EncChipLibManager::ResolveLibraryPath("Corvane"), InstallFolder() + "lib/Chip/Corvane.lib");
    EXPECT_EQ(EncChipLibManager::ResolveLibraryPath("/x/y/Other.lib"), "/x/y/Other.lib");
    EXPECT_EQ(EncChipLibManager::CachePathFor("/x/y/Other.lib"), "/x/y/Other.sfm");
}

TEST_F(ChipLibraryTest, MissingLibraryGivesMessage208) {
    fs::remove(libPath);
    auto m = Manager();
    EXPECT_EQ(m->OpenLibrary(), 0);
    EXPECT_TRUE(m->Index().empty());
    ExpectOnlyMessage(IDS_FILE_NOT_FOUND);
}

// With no library name set, opening fails silently: no message and nothing listed.
TEST_F(ChipLibraryTest, EmptyNameOpensNothing) {
    EncChipLibManager m(&box);
    EXPECT_EQ(m.OpenLibrary(), 0);
    std::vector<std::string> listed;
    m.ListChips(listed);
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(box.Boxes().empty());
}

// Each damage is reported as corrupted (message 209 with the path) by the
// open, and the index stays empty.
TEST_F(ChipLibraryTest, DamagedIndexRecordGivesMessage209) {
    // Each case damages the index record's header (marker at 0, record number at 4, body length at
    // 8) or its body; the index is record 0.
    const struct {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"body of 20 bytes", [](std::vector<BYTE>& b) { PutWord(b, 8, 20); }},
        {"wrong marker", [](std::vector<BYTE>& b) { PutWord(b, 0, 0x12345678); }},
        {"index not record 0", [](std::vector<BYTE>& b) { PutWord(b, 4, 1); }},
        {"body longer than 16384", [](std::vector<BYTE>& b) { PutWord(b, 8, 16400); }},
        {"negative body length", [](std::vector<BYTE>& b) { PutWord(b, 8, 0xFFFFFFF0u); }},
        {"empty body", [](std::vector<BYTE>& b) { PutWord(b, 8, 0); }},
        {"short read", [](std::vector<BYTE>& b) { b.resize(12 + GetWord(b, 8) - 1); }},
        {"header cut", [](std::vector<BYTE>& b) { b.resize(7); }},
        {"empty file", [](std::vector<BYTE>& b) { b.clear(); }},
        {"flipped body bit", [](std::vector<BYTE>& b) { b[20] ^= 0x10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = library;
        c.damage(bytes);
        WriteLibrary(bytes);
        // A fresh box for each case, so ExpectOnlyMessage sees this case's message alone.
        box = RecordingMessageBox();
        auto m = Manager();
        EXPECT_EQ(m->OpenLibrary(), 0);
        EXPECT_TRUE(m->Index().empty());
        ExpectOnlyMessage(IDS_FILE_CORRUPTED);
    }
}

TEST_F(ChipLibraryTest, LibraryFarTooLargeIsCorruptedNotMissing) {
    // A sparse file: its size is what counts, nothing is read.
    fs::resize_file(libPath, 65u * 1024 * 1024);
    auto m = Manager();
    EXPECT_EQ(m->OpenLibrary(), 0);
    EXPECT_TRUE(m->Index().empty());
    ExpectOnlyMessage(IDS_FILE_CORRUPTED);
}

TEST_F(ChipLibraryTest, DamagedChipRecordFailsTheLoadWithMessage209) {
    // Record 2 is chip LXQ-B, since record 0 is the index and records 1 to 3 follow the names.
    // Damage there leaves the index and LXQ-A readable, so opening succeeds and only the LXQ-B
    // load fails.
    const std::size_t second = RecordOffset(library, 2);
    const struct {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"chip body of 20 bytes", [&](std::vector<BYTE>& b) { PutWord(b, second + 8, 20); }},
        {"chip record longer than 16384", [&](std::vector<BYTE>& b) { PutWord(b, second + 8, 16384 + 16); }},
        {"wrong marker", [&](std::vector<BYTE>& b) { PutWord(b, second, 0); }},
        {"flipped body bit", [&](std::vector<BYTE>& b) { b[second + 40] ^= 1; }},
        {"short read", [&](std::vector<BYTE>& b) { b.resize(second + 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = library;
        c.damage(bytes);
        WriteLibrary(bytes);
        box = RecordingMessageBox();
        auto m = Manager();
        ASSERT_EQ(m->OpenLibrary(), 1);
        ChipData first;
        EXPECT_EQ(m->LoadChip("LXQ-A", &first), 1);
        ChipData chip;
        EXPECT_EQ(m->LoadChip("LXQ-B", &chip), 0);
        ExpectOnlyMessage(IDS_FILE_CORRUPTED);
    }
}

// The halved record is framed and stored whole, so the failure comes from the chip reader running
// out of bytes, not from the file's framing.
TEST_F(ChipLibraryTest, ChipRecordEndingEarlyIsCorrupted) {
    auto shortRecord = records;
    shortRecord[1].resize(shortRecord[1].size() / 2);
    WriteLibrary(BuildChipLibraryFile(names, shortRecord));
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    ChipData chip;
    EXPECT_EQ(m->LoadChip("LXQ-B", &chip), 0);
    ExpectOnlyMessage(IDS_FILE_CORRUPTED);
}

TEST_F(ChipLibraryTest, RecordsTooLongForTheReaderAreNotWritten) {
    // 16384 / 16 x 12 = 12288 plain bytes is the largest record the writer accepts; one byte more
    // throws LibException.
    std::vector<std::vector<BYTE>> big = {std::vector<BYTE>(16384 / 16 * 12 + 1, 0)};
    EXPECT_THROW(BuildChipLibraryFile({"BIG"}, big), LibException);
    std::vector<std::vector<BYTE>> fits = {std::vector<BYTE>(16384 / 16 * 12, 0)};
    EXPECT_NO_THROW(BuildChipLibraryFile({"BIG"}, fits));
}

// When a name appears twice the later index entry wins: LXQ-A loads the third record, with maxRF
// 3e9.
TEST_F(ChipLibraryTest, NameListedTwiceLoadsTheLaterRecord) {
    WriteLibrary(BuildChipLibraryFile({"LXQ-A", "LXQ-B", "LXQ-A"}, records));
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    ChipData chip;
    ASSERT_EQ(m->LoadChip("LXQ-A", &chip), 1);
    EXPECT_EQ(chip.maxRFFrequency.value, 3e9);
}

namespace {

// The manager's reading of a library's bytes without the file around them:
// the index, then each chip's record. Returns the number of chips that load,
// or -1 when the index does not; every failure must be one of the two
// exceptions the manager reports as a corrupted file.
int LoadFromBytes(const std::vector<BYTE>& bytes) {
    DecFilter filter;
    filter.SetKey(kDefaultChipLibraryKey);
    std::size_t count = 0;
    try {
        // Record 0 is the index: a count and that many names.
        Archive index(ReadChipLibraryRecord(bytes, 0, filter), "index");
        count = index.ReadCount(1);
        for (std::size_t i = 0; i < count; ++i)
            index.ReadString();
    } catch (const LibException&) {
        return -1;
    } catch (const ArchiveException&) {
        return -1;
    }
    int loaded = 0;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            // Chip i is record i + 1, and a failure here costs only that chip.
            Archive ar(ReadChipLibraryRecord(bytes, static_cast<int>(i + 1), filter), "chip");
            ChipData chip;
            chip.Serialize(ar);
            ++loaded;
        } catch (const LibException&) {
        } catch (const ArchiveException&) {
        }
    }
    return loaded;
}

} // namespace

TEST_F(ChipLibraryTest, EveryTruncationOfTheLibraryIsReportedNotCrashed) {
    // Plain records keep the library short enough to cut at every byte.
    std::vector<std::vector<BYTE>> plain(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ChipData chip;
        chip.chipName = names[i];
        plain[i] = StoreRecord(chip);
    }
    library = BuildChipLibraryFile(names, plain);
    // For every cut length fewer than three chips may load, since the last record always loses at
    // least its final byte.
    for (std::size_t n = 0; n < library.size(); ++n) {
        const std::vector<BYTE> cut(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_LT(LoadFromBytes(cut), 3) << n;
        // Every 64th cut, starting with the empty file at n = 0, also goes through the manager and
        // a real file.
        if (n % 64 != 0) continue;
        // Through the manager, a cut library is reported as corrupted.
        WriteLibrary(cut);
        box = RecordingMessageBox();
        auto m = Manager();
        int loaded = 0;
        if (m->OpenLibrary()) {
            for (const std::string& name : names) {
                ChipData chip;
                loaded += m->LoadChip(name.c_str(), &chip);
            }
        }
        EXPECT_LT(loaded, 3) << n;
        // A cut library must report at least one message, and each message must be the corrupted
        // one.
        ASSERT_FALSE(box.Boxes().empty()) << n;
        for (const auto& shown : box.Boxes())
            EXPECT_EQ(shown.text, Message(IDS_FILE_CORRUPTED)) << n;
    }
    EXPECT_EQ(LoadFromBytes(library), 3);
}

TEST_F(ChipLibraryTest, RandomBitFlipsNeverCrashTheReader) {
    // A fixed seed makes the same flips on every run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 500; ++round) {
        const int flips = 1 + static_cast<int>(random() % 4);
        // Flips in the plain records, enciphered afterwards, reach the record
        // reader with hostile content; flips in the file mostly meet the
        // headers and the cipher's check words.
        auto plain = records;
        for (int f = 0; f < flips; ++f) {
            auto& record = plain[random() % plain.size()];
            record[random() % record.size()] ^= static_cast<BYTE>(1u << (random() % 8));
        }
        // Return values are not checked: any exception besides the two caught ones, or a crash,
        // fails the test.
        LoadFromBytes(BuildChipLibraryFile(names, plain));
        auto bytes = library;
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= static_cast<BYTE>(1u << (random() % 8));
        LoadFromBytes(bytes);
        if (round % 25 != 0) continue;
        WriteLibrary(bytes);
        box = RecordingMessageBox();
        auto m = Manager();
        if (m->OpenLibrary()) {
            for (const std::string& name : m->Index()) {
                ChipData chip;
                m->LoadChip(name.c_str(), &chip);
            }
            std::vector<std::string> listed;
            m->ListChips(listed);
        }
        for (const auto& shown : box.Boxes())
            EXPECT_EQ(shown.text, Message(IDS_FILE_CORRUPTED));
        // Removing the cache keeps a later round from listing this round's chips.
        fs::remove(EncChipLibManager::CachePathFor(libPath));
    }
}

TEST_F(ChipLibraryTest, ListChipsWritesTheCacheBesideTheNamedLibrary) {
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed = {"kept"};
    m->ListChips(listed);
    // ListChips appends after what the list already held.
    EXPECT_EQ(listed, (std::vector<std::string>{"kept", "LXQ-A", "LXQ-B", "LXQ-C"}));
    const std::string cache = (folder / "Test.sfm").string();
    ASSERT_TRUE(fs::exists(cache));

    // The cache holds the short forms in index order.
    auto bytes = ReadWholeFile(cache);
    ASSERT_TRUE(bytes);
    // The cache is a 32-bit count followed by that many short forms, in index order.
    Archive ar(*bytes, cache);
    std::int32_t count = 0;
    ar >> count;
    ASSERT_EQ(count, 3);
    PLLChipShortform sf;
    sf.Serialize(ar);
    EXPECT_EQ(sf.ChipName(), "LXQ-A");
    EXPECT_EQ(sf.maxRFFrequency, 1e9);
}

namespace {

// A cache whose one chip name shows that it was read and not rebuilt.
std::vector<BYTE> MarkedCache() {
    Archive ar;
    ar << static_cast<std::int32_t>(1);
    PLLChipShortform sf;
    // texts[1] is the text the listing shows as the chip's name.
    sf.texts[1] = "FROM-CACHE";
    sf.Serialize(ar);
    return ar.Bytes();
}

} // namespace

// The same staleness rule wherever the cache lives: beside the library, or in
// the user's cache folder when the library folder refuses it.
TEST_F(ChipLibraryTest, CacheAsNewAsTheLibraryIsKeptOneSecondOlderIsRebuilt) {
    const fs::path userCache = folder / "user-cache";
    const struct {
        const char* where;
        bool libraryFolderRefuses;
        std::string cache;
    } locations[] = {
        {"beside the library", false, EncChipLibManager::CachePathFor(libPath)},
        {"in the user cache folder", true, (userCache / "Test.sfm").string()},
    };
    for (const auto& location : locations) {
        SCOPED_TRACE(location.where);
        if (location.libraryFolderRefuses) {
            // A folder where the cache file should be stands for a library
            // folder that cannot take the cache (a read-only installation).
            fs::remove(EncChipLibManager::CachePathFor(libPath));
            fs::create_directories(folder / "Test.sfm" / "blocked");
            fs::create_directories(userCache);
        }
        const auto libTime = fs::last_write_time(libPath);
        // The cache gets the library's own file time, set after the file is written so the write
        // does not move it.
        ASSERT_TRUE(WriteFileAtomic(location.cache, MarkedCache()));
        SetTime(location.cache, libTime);
        auto m = Manager();
        m->SetUserCacheFolder(userCache.string());
        ASSERT_EQ(m->OpenLibrary(), 1);
        std::vector<std::string> listed;
        m->ListChips(listed);
        // With equal times the cache is used as it stands.
        EXPECT_EQ(listed, std::vector<std::string>{"FROM-CACHE"});

        // With the same manager and the cache one second older, the next listing rebuilds from the
        // library, so the check is made on every ListChips call.
        SetTime(location.cache, libTime - std::chrono::seconds(1));
        listed.clear();
        m->ListChips(listed);
        EXPECT_EQ(listed, names);
    }
}

// The first listing writes the cache. After the library is deleted the cache alone still lists the
// chips, but loading needs the file and reports it missing.
TEST_F(ChipLibraryTest, DeletedLibraryStillListsItsCacheButCannotLoad) {
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed;
    m->ListChips(listed);
    fs::remove(libPath);
    listed.clear();
    m->ListChips(listed);
    EXPECT_EQ(listed, names);
    ChipData chip;
    EXPECT_EQ(m->LoadChip("LXQ-A", &chip), 0);
    ExpectOnlyMessage(IDS_FILE_NOT_FOUND);
}

TEST_F(ChipLibraryTest, LibraryThatDidNotOpenLeavesNoCacheBehind) {
    // Missing at first: listing writes no empty cache, in the library folder
    // or the user's.
    fs::rename(libPath, folder / "Test.hidden");
    const fs::path userCache = folder / "user-cache";
    const std::string cache = EncChipLibManager::CachePathFor(libPath);
    {
        auto m = Manager();
        m->SetUserCacheFolder(userCache.string());
        EXPECT_EQ(m->OpenLibrary(), 0);
        std::vector<std::string> listed;
        m->ListChips(listed);
        EXPECT_TRUE(listed.empty());
        EXPECT_FALSE(fs::exists(cache));
        EXPECT_FALSE(fs::exists(userCache / "Test.sfm"));
    }
    // Reinstalled with a file time from the past: its chips are listed.
    fs::rename(folder / "Test.hidden", libPath);
    // With a file time a year back, any cache left by the failed listing would now be newer than
    // the library and used, so the full list shows none was written.
    SetTime(libPath, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed;
    m->ListChips(listed);
    EXPECT_EQ(listed, names);
}

TEST_F(ChipLibraryTest, CacheFallsBackToTheUserCacheFolderWhenTheLibraryFolderRefusesIt) {
    // A folder where the cache file should be stands for a library folder
    // that cannot take the cache (a read-only installation).
    fs::create_directories(folder / "Test.sfm" / "blocked");
    const fs::path userCache = folder / "user-cache";
    auto m = Manager();
    m->SetUserCacheFolder(userCache.string());
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed;
    m->ListChips(listed);
    EXPECT_EQ(listed, names);
    EXPECT_TRUE(fs::is_regular_file(userCache / "Test.sfm"));
    // Its staleness rule is in the table of cache locations above.
}

TEST_F(ChipLibraryTest, UnreadableCacheLeavesTheListAsItWas) {
    const std::string cache = EncChipLibManager::CachePathFor(libPath);
    auto bytes = MarkedCache();
    // Three bytes short yet as new as the library: the listing neither uses nor rebuilds it and
    // shows no message.
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(WriteFileAtomic(cache, bytes));
    SetTime(cache, fs::last_write_time(libPath));
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed = {"kept"};
    m->ListChips(listed);
    EXPECT_EQ(listed, std::vector<std::string>{"kept"});
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(ChipLibraryTest, EveryPrefixOfTheCacheLeavesTheListAsItWas) {
    // Two short forms, the first with a VCO of its own.
    Archive ar;
    ar << static_cast<std::int32_t>(2);
    for (const char* name : {"WITH-VCO", "WITHOUT"}) {
        PLLChipShortform sf;
        sf.texts[1] = name;
        // Index 5 is V only in WITH-VCO, so only the first short form carries a VCO.
        if (name[5] == 'V') {
            sf.hasVCO = 1;
            sf.vco = std::make_unique<VCOShortform>();
        }
        sf.Serialize(ar);
    }
    const std::vector<BYTE> whole = ar.Bytes();
    const std::string cache = EncChipLibManager::CachePathFor(libPath);
    const auto libTime = fs::last_write_time(libPath);
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed;
    // Every prefix from the empty file to the whole cache, each given the library's time so it
    // counts as current. Only the whole cache adds names, so a partly read cache adds none.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        {
            std::ofstream out(cache, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(n));
        }
        SetTime(cache, libTime);
        listed = {"kept"};
        m->ListChips(listed);
        const std::vector<std::string> expected =
            n == whole.size() ? std::vector<std::string>{"kept", "WITH-VCO", "WITHOUT"}
                              : std::vector<std::string>{"kept"};
        ASSERT_EQ(listed, expected) << n << " of " << whole.size() << " bytes";
    }
    EXPECT_TRUE(box.Boxes().empty());
}

// A library cut after its index opens, but none of its chips loads: listing
// reports the file once, lists no chip and writes no cache, so the good
// library put back (with its old file time) is listed in full.
TEST_F(ChipLibraryTest, LibraryCutAfterItsIndexIsReportedOnceAndLeavesNoCache) {
    const std::vector<BYTE> cut(library.begin(),
                                library.begin() + static_cast<long>(RecordOffset(library, 1)));
    WriteLibrary(cut);
    const fs::path userCache = folder / "user-cache";
    const std::string cache = EncChipLibManager::CachePathFor(libPath);
    {
        auto m = Manager();
        m->SetUserCacheFolder(userCache.string());
        ASSERT_EQ(m->OpenLibrary(), 1);
        std::vector<std::string> listed;
        m->ListChips(listed);
        EXPECT_TRUE(listed.empty());
        // Opening reads only the index, so the cut shows up at listing, reported once for the
        // file.
        ExpectOnlyMessage(IDS_FILE_CORRUPTED);
        EXPECT_FALSE(fs::exists(cache));
        EXPECT_FALSE(fs::exists(userCache / "Test.sfm"));
    }
    WriteLibrary(library);
    // An older library file time, so that a cache left by the cut library would count as fresh and
    // hide the chips.
    SetTime(libPath, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed;
    m->ListChips(listed);
    EXPECT_EQ(listed, names);
    EXPECT_TRUE(fs::exists(cache));
}

// One damaged chip record: the others are listed, the damaged one never is,
// and no cache claims the library is whole.
TEST_F(ChipLibraryTest, DamagedChipIsLeftOutOfTheListAndNoCacheIsWritten) {
    std::vector<BYTE> damaged = library;
    PutWord(damaged, RecordOffset(library, 2), 0x12345678); // record 2's marker
    WriteLibrary(damaged);
    auto m = Manager();
    ASSERT_EQ(m->OpenLibrary(), 1);
    std::vector<std::string> listed;
    m->ListChips(listed);
    // Records are found by walking from the start: a broken marker ends the
    // walk, so chip B and every chip after it fail.
    EXPECT_EQ(listed, (std::vector<std::string>{"LXQ-A"}));
    ExpectOnlyMessage(IDS_FILE_CORRUPTED);
    EXPECT_FALSE(fs::exists(EncChipLibManager::CachePathFor(libPath)));
}
