// The symbol libraries: the hash table's buckets, duplicates, empty and
// damaged files, and saving through a temporary file.

#include "schematic_bytes.h"

#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"
#include "views/plot/plot_doc_context.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_lib.h"
#include "views/schematic/schematic_lib_fuzz_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class CountingBox : public IMessageBox {
public:
    int Show(const std::string& text, Buttons, int) override {
        texts.push_back(text);
        return IdOk;
    }
    std::vector<std::string> texts;
};

// A drawing record (code 55 and its fields) with one terminal.
Bytes Drawing(const std::string& name, std::int32_t terminalId = 1) {
    Bytes b;
    b.i16(55).str(name).i32(1).terminal(0, 0, terminalId);
    return b;
}

class LibFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("schlib_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "schdat.lib").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const Bytes& b) { ASSERT_TRUE(WriteFileAtomic(path, b.b)); }

    std::filesystem::path dir;
    std::string path;
};

} // namespace

TEST(SchematicHashTest, BucketsOfTheHashRule) {
    struct Case {
        std::string name;
        int bucket;
    };
    // "A": 65 -> 5; "AB": (65 x 2) ^ 66 = 192 -> 12; a byte of 0xE9 counts as
    // -23, and a negative hash is negated: 23 -> 8; "CrystalOsc" and its
    // lower-case spelling land where they land, but only one is found.
    const Case cases[] = {{"A", 5}, {"AB", 12}, {"\xE9", 8}};
    for (const Case& c : cases)
        EXPECT_EQ(HashBucket(c.name.c_str(), 15), c.bucket) << c.name;

    // '@' (64) doubled 25 times reaches bit 31; each "0`" pair and the
    // closing 1, 3, 2 cancel out under XOR. The hash is the most negative
    // value, whose magnitude 2^31 is taken unsigned: 2^31 mod 15 = 8.
    std::string mostNegative = "@";
    for (int i = 0; i < 11; ++i)
        mostNegative += "0`";
    mostNegative += "\x01\x03\x02";
    ASSERT_EQ(HashName(mostNegative.c_str()), INT32_MIN);
    NQSchematicLib lib("");
    auto* s = new NQSubSchematic;
    s->name = mostNegative;
    auto* other = new NQSubSchematic;
    other->name = "\xE9"; // bucket 8 too, inserted first
    EXPECT_EQ(lib.entries.Insert(other), nullptr);
    EXPECT_EQ(lib.entries.Insert(s), nullptr);
    EXPECT_EQ(lib.Find(mostNegative.c_str()), s);
    EXPECT_EQ(lib.entries.Bucket(8).head, other);
    EXPECT_EQ(lib.entries.Next(other), s);
    EXPECT_EQ(lib.entries.Next(s), nullptr);
    // Insert of a second of the name answers the first and changes nothing.
    NQSubSchematic again;
    again.name = mostNegative;
    EXPECT_EQ(lib.entries.Insert(&again), s);
    EXPECT_EQ(lib.GetCount(), 2);
}

TEST_F(LibFile, ReadsFindsAndDropsASecondOfAName) {
    Bytes b;
    b.u32(3).add(Drawing("CrystalOsc", 1)).add(Drawing("CPP_3C")).add(Drawing("CrystalOsc", 2));
    Write(b);
    CountingBox box;
    NQSchematicLib lib(path, &box);
    EXPECT_EQ(lib.GetCount(), 2);
    POINT p;
    ASSERT_TRUE(lib.Find("CrystalOsc"));
    EXPECT_TRUE(lib.Find("CrystalOsc")->FindTerminal(1, p)); // the first stays
    EXPECT_EQ(lib.Find("crystalosc"), nullptr);
    EXPECT_EQ(lib.openFailed, 0);
    EXPECT_TRUE(box.texts.empty());
}

TEST_F(LibFile, EmptyAndMissingFiles) {
    Bytes b;
    b.u32(0);
    Write(b);
    CountingBox box;
    NQSchematicLib lib(path, &box);
    EXPECT_EQ(lib.GetCount(), 0);
    EXPECT_EQ(lib.openFailed, 0);
    EXPECT_TRUE(box.texts.empty());
    // A library the installation lacks is named, once.
    const std::string none = (dir / "none.lib").string();
    NQSchematicLib missing(none, &box);
    EXPECT_EQ(missing.openFailed, 1);
    EXPECT_EQ(missing.Find("CPP_3C"), nullptr);
    EXPECT_EQ(box.texts, std::vector<std::string>{Format(LoadString(208), none.c_str())});
}

TEST_F(LibFile, DamagedFilesKeepWholeDrawingsAndSayItOnce) {
    const Bytes good = Drawing("CPP_3C");
    Bytes bad1; // a member code the factory does not rebuild
    bad1.i16(55).str("Bad").i32(1).i16(57).i32(0);
    Bytes bad2; // a negative member count
    bad2.i16(55).str("Bad").i32(-5);
    Bytes bad3; // cut short
    bad3.i16(55).str("Bad").i32(2).terminal(0, 0, 1).i16(54).i32(1);
    Bytes bad4; // a count far beyond the bytes
    bad4.u32(0xFFFFFFFF);
    // Whole records of a plot and of a result's text view, which only a
    // worksheet of a design holds.
    auto stored = [](DrawObject&& object) {
        Archive ar;
        object.Serialize(ar);
        Bytes b;
        b.b = ar.Bytes();
        return b;
    };
    Bytes plot;
    plot.i16(55).str("Bad").i32(2).terminal(0, 0, 1).add(stored(PlotDocContext()));
    Bytes textView;
    textView.i16(55).str("Bad").i32(1).add(stored(PlotFormattedText()));
    for (const Bytes* damage : {&bad1, &bad2, &bad3, &plot, &textView}) {
        Bytes b;
        b.u32(3).add(good).add(*damage);
        // A drawing cut short only stays short at the end of the file.
        if (damage != &bad3) b.add(Drawing("Later"));
        Write(b);
        CountingBox box;
        NQSchematicLib lib(path, &box);
        EXPECT_EQ(lib.GetCount(), 1);
        EXPECT_NE(lib.Find("CPP_3C"), nullptr);
        EXPECT_EQ(lib.Find("Bad"), nullptr);
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0], Format(LoadString(209), path.c_str()));
    }
    Write(bad4);
    CountingBox box;
    NQSchematicLib lib(path, &box);
    EXPECT_EQ(lib.GetCount(), 0);
    EXPECT_EQ(box.texts.size(), 1u);
}

TEST_F(LibFile, SaveWritesInTableOrderAndNothingOnDestruction) {
    Bytes b;
    b.u32(2).add(Drawing("AB")).add(Drawing("A")); // buckets 12 and 5
    Write(b);
    {
        NQSchematicLib lib(path);
        lib.modified = 1;
        std::filesystem::remove(path);
    }
    EXPECT_FALSE(std::filesystem::exists(path)); // destruction wrote nothing
    Write(b);
    NQSchematicLib lib(path);
    ASSERT_TRUE(lib.Save());
    const auto saved = ReadWholeFile(path);
    Bytes expect;
    expect.u32(2).add(Drawing("A")).add(Drawing("AB"));
    EXPECT_EQ(*saved, expect.b);
    // Nothing but the library is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
    // A folder that cannot be written: the old file stays, the box says so.
    CountingBox box;
    const std::string nowherePath = (dir / "no_such_dir" / "x.lib").string();
    NQSchematicLib nowhere(nowherePath, &box);
    EXPECT_FALSE(nowhere.Save());
    // Reading it found nothing (named once), then saving failed.
    EXPECT_EQ(box.texts, (std::vector<std::string>{Format(LoadString(208), nowherePath.c_str()),
                                                   "Unable to save SchematicLib"}));
}

TEST(SchematicLibFuzzEntry, SurvivesDamagedBytes) {
    Bytes b;
    b.u32(1).add(Drawing("X"));
    for (std::size_t cut = 0; cut <= b.b.size(); ++cut)
        EXPECT_EQ(FuzzSchematicLibrary(b.b.data(), cut), 0);
}
