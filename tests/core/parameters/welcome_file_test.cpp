/*
 * Tests a scrambled, paged welcome file. BuildWelcomeFile writes the bytes, each test saves them
 * to disk with Write, and JzFile reads them back. Each page comes back as an Archive that Text
 * drains to a string. The damaged-file cases patch single 32-bit fields in a good build to check
 * how the reader copes with bad headers and records.
 */
#include "core/parameters/welcome_file.h"

#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WelcomeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process id, so test processes running side by side never
        // share a folder.
        m_folder = fs::temp_directory_path() / ("qel_welcome_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Write(const std::vector<std::uint8_t>& bytes) {
        const fs::path path = m_folder / "wel.dat";
        // The file is truncated on each write, so each case starts from its own bytes only.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    static std::string Text(Archive* page) {
        // An empty page has zero bytes left, and Read is then skipped entirely.
        std::string text(page->BytesLeft(), '\0');
        if (!text.empty()) page->Read(text.data(), text.size());
        return text;
    }

    fs::path m_folder;
};

// Stores the value little-endian over four bytes; -1, for example, becomes FF FF FF FF.
void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

const std::vector<std::string> kPages = {"{\\rtf1\\ansi Welcome to the studio\\par}", "{\\rtf1 Second}", "",
                                         "{\\rtf1 Last page}"};

TEST_F(WelcomeFileTest, BuiltPagesReadBackInOrderAndWrapModuloTheCount) {
    const std::vector<std::uint8_t> bytes = BuildWelcomeFile(kPages);
    // The payloads are stored scrambled: no page text appears as it is.
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("Welcome to the studio"), std::string::npos);
    EXPECT_EQ(raw.substr(0, 4), "QELW");

    JzFile file(Write(bytes));
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(file.PageCount(), 4);
    // Asking for ten pages of four checks the wrap: page 9 reads as kPages[1], and page 2 reads as
    // the empty string.
    for (unsigned i = 0; i < 10; ++i) {
        Archive* page = file.GetPage(i);
        ASSERT_NE(page, nullptr) << i;
        EXPECT_EQ(Text(page), kPages[i % 4]) << i;
    }
    // 0xFFFFFFFF % 4 is 3, so the largest id returns "Last page".
    EXPECT_EQ(Text(file.GetPage(0xFFFFFFFFu)), kPages[0xFFFFFFFFu % 4]);
}

TEST_F(WelcomeFileTest, MissingFileIsInvalidAndGivesNoPage) {
    JzFile file((m_folder / "none.dat").string());
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(file.PageCount(), 0);
    EXPECT_EQ(file.GetPage(0), nullptr);
}

// Damage in the header or a record: no page, no crash, nothing allocated
// from a length the file cannot hold.
TEST_F(WelcomeFileTest, DamagedFilesGiveNoPage) {
    const std::vector<std::uint8_t> good = BuildWelcomeFile({"{\\rtf1 A}", "{\\rtf1 B}"});
    // Offsets 0 to 7 hold the marker and count, 8 the record marker, 12 the id and 16 the length.
    const std::size_t firstLength = 16;      // header 8, then marker and id of record 0
    // Record 1 starts at 8 + 21 = 29, so its length field sits at 29 + 8 = 37.
    const std::size_t secondLength = 28 + 9; // record 0 is 12 + 9 bytes
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool valid;
        int pageCount;
    };
    auto with = [&](std::size_t at, std::int32_t value) {
        std::vector<std::uint8_t> b = good;
        PutInt(b, at, value);
        return b;
    };
    std::vector<Case> cases = {
        {"wrong header marker", with(0, 0x12345678), false, 0},
        {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 6), false, 0},
        {"empty", {}, false, 0},
        {"count -1", with(4, -1), false, 0},
        {"huge length", with(firstLength, 0x7FFFFFFF), true, 2},
        {"negative length", with(firstLength, -5), true, 2},
        {"length one past the end", with(secondLength, 10), true, 2},
        {"wrong record marker", with(8, 0x0BADF00D), true, 2},
        {"truncated record", std::vector<std::uint8_t>(good.begin(), good.begin() + 14), true, 2},
    };
    for (const Case& c : cases) {
        JzFile file(Write(c.bytes));
        EXPECT_EQ(file.IsValid(), c.valid) << c.name;
        EXPECT_EQ(file.PageCount(), c.pageCount) << c.name;
        // With two pages, id 3 wraps to page 1, so both lookups test the same damaged record.
        EXPECT_EQ(file.GetPage(1), nullptr) << c.name;
        EXPECT_EQ(file.GetPage(3), nullptr) << c.name;
    }
}

TEST_F(WelcomeFileTest, PageIdsBeyondTheCountAreNeverAskedFor) {
    // A header that claims one page over a file of two: page 1 is out of reach.
    std::vector<std::uint8_t> bytes = BuildWelcomeFile({"{\\rtf1 A}", "{\\rtf1 B}"});
    // The count becomes 1 while two records remain, so every id wraps to page 0.
    PutInt(bytes, 4, 1);
    JzFile file(Write(bytes));
    EXPECT_EQ(Text(file.GetPage(1)), "{\\rtf1 A}");
}

} // namespace
