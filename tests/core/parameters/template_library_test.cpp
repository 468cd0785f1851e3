/*
 * Tests reading scrambled library files into an index of models. Write scrambles plain text and
 * stores it in res/ under a QELSTUDIO_HOME folder made for each test. SetFile reads and indexes
 * the file, and the library's accessors give each model's name, starting line, offsets and text.
 * RecordingLibrary captures whatever ReportError receives. The cases cover the keystream itself,
 * line endings, the .model/.endmodel and <block> syntax with their exact error reports, duplicate
 * names, a missing file, the size limit, and every prefix of a sample library.
 */
#include "core/parameters/library_keystream.h"
#include "core/parameters/template_library.h"

#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The keystream XORs each byte and is its own inverse, so one application turns text into stored
// bytes and a second turns them back.
std::string Scrambled(std::string text) {
    ApplyLibraryKeystream(text.data(), text.size());
    return text;
}

// A library that records what it reports.
class RecordingLibrary : public ELTemplateLibrary {
public:
    using ELTemplateLibrary::ELTemplateLibrary;
    // Records instead of showing: each call keeps the file name it was given and the message, in
    // call order, so tests can compare whole messages.
    void ReportError(const char* path, const char* text) override {
        paths.emplace_back(path);
        reports.emplace_back(text);
    }
    std::vector<std::string> paths;
    std::vector<std::string> reports;
};

// An installation folder of its own, with the libraries each test writes
// into its res/ folder.
class LibraryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps whether QELSTUDIO_HOME was set at all, so TearDown can either restore the old
        // value or unset the variable.
        const char* old = std::getenv("QELSTUDIO_HOME");
        m_hadHome = old != nullptr;
        if (old) m_oldHome = old;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the process id and the test name, so concurrent runs and separate
        // tests never share a folder.
        m_home = fs::temp_directory_path() / ("qel_lib_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(m_home / "res");
        ::setenv("QELSTUDIO_HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadHome)
            ::setenv("QELSTUDIO_HOME", m_oldHome.c_str(), 1);
        else
            ::unsetenv("QELSTUDIO_HOME");
        // The error_code overload keeps a failed cleanup from throwing inside TearDown.
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }
    void Write(const std::string& name, const std::string& plain) {
        std::ofstream out(m_home / "res" / name, std::ios::binary);
        // Files are stored scrambled, as the reader expects; scrambling keeps the byte count
        // unchanged.
        const std::string bytes = Scrambled(plain);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Indexes the plain text as a library; the report (if any) in *report.
    int Index(const std::string& plain, RecordingLibrary& library, const char* name = "Test.ldr") {
        // Writes the file, then points the library at it; IsOpened turns the outcome into the 1 or
        // 0 that each test compares.
        Write(name, plain);
        library.SetFile(name);
        return library.IsOpened();
    }

    fs::path m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

const char kThreeModels[] = "; tasks\n"
                            ".model PLLDesign\n"
                            "views = {\"Schematic\", \"PLL\"; \"PLL\"}\n"
                            "show = 1\n"
                            ".endmodel\n"
                            "\n"
                            "text between models is ignored\n"
                            ".MODEL \"433 MHz Transceiver\"  // a comment\n"
                            "<notes>\n"
                            ".endmodel inside a block does not end the model\n"
                            "</notes>\n"
                            "FLower = 433.05M\n"
                            ".EndModel\n"
                            ".Model lower\n"
                            ".ENDMODEL\n"
                            "\n\n";

TEST(LibraryKeystream, IsItsOwnInverseAndTheDocumentedStream) {
    // Bytes 0..255 and then 0..43, so the stream is checked over more than one full cycle of byte
    // values.
    std::string bytes(300, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    const std::string plain = bytes;
    ApplyLibraryKeystream(bytes.data(), bytes.size());
    EXPECT_NE(bytes, plain);
    // The stream of the header's description, written out independently.
    std::uint32_t s = 0x51454C4Du;
    // Each step advances a 32-bit linear congruential state, wrapping modulo 2^32, and XORs the
    // byte with the state's top byte. Even the first byte uses the state after one step, not the
    // seed itself.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        ASSERT_EQ(static_cast<unsigned char>(bytes[i]),
                  static_cast<unsigned char>(plain[i]) ^ static_cast<unsigned char>(s >> 24))
            << i;
    }
    // A second pass with the same stream must restore every byte.
    ApplyLibraryKeystream(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, plain);
}

TEST_F(LibraryFiles, ScrambledFileReadsBackAsItsText) {
    Write("Plain.ldr", kThreeModels);
    std::ifstream raw(m_home / "res" / "Plain.ldr", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    // The stored size is the text without its terminator, and no plain keyword survives in the
    // stored bytes.
    EXPECT_EQ(stored.size(), sizeof kThreeModels - 1);
    EXPECT_EQ(stored.find(".model"), std::string::npos);

    const LibTextFile file("Plain.ldr");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.IsTooLong());
    EXPECT_EQ(file.GetText(), kThreeModels);
    // The name is resolved under QELSTUDIO_HOME/res.
    EXPECT_EQ(file.GetPath(), m_home.string() + "/res/Plain.ldr");
}

TEST_F(LibraryFiles, IndexesNamesLinesAndTexts) {
    RecordingLibrary library("TASK");
    ASSERT_EQ(Index(kThreeModels, library), 1);
    EXPECT_TRUE(library.reports.empty());
    EXPECT_EQ(library.GetTypeName(), "TASK");
    EXPECT_EQ(library.GetFileName(), "Test.ldr");
    ASSERT_EQ(library.GetModelCount(), 3);
    EXPECT_EQ(library.GetModelNames(),
              (std::vector<std::string>{"PLLDesign", "433 MHz Transceiver", "lower"}));
    // Lines are 1-based and taken from the .model line: PLLDesign on 2 after the ';' line, the
    // quoted name on 8, lower on 14. An index past the last model gives 0.
    EXPECT_EQ(library.GetModelLine(0), 2);
    EXPECT_EQ(library.GetModelLine(1), 8);
    EXPECT_EQ(library.GetModelLine(2), 14);
    EXPECT_EQ(library.GetModelLine(3), 0);

    EXPECT_EQ(library.FindModel("433 MHz Transceiver"), 1);
    // Names match case-sensitively: "LOWER" finds nothing while "lower" finds index 2.
    EXPECT_EQ(library.FindModel("LOWER"), -1);
    EXPECT_EQ(library.FindModel("lower"), 2);

    std::string text;
    ASSERT_TRUE(library.GetModelText(0, text));
    EXPECT_EQ(text, ".model PLLDesign\nviews = {\"Schematic\", \"PLL\"; \"PLL\"}\nshow = 1\n.endmodel\n");
    ASSERT_TRUE(library.GetModelText(2, text));
    EXPECT_EQ(text, ".Model lower\n.ENDMODEL\n");

    char buffer[64];
    // needed is the model's byte length plus the terminator. For model 2 that is 13 bytes of
    // ".Model lower\n" plus 10 of ".ENDMODEL\n", so 24. One byte less is refused with 0 rather
    // than truncated.
    const unsigned needed = static_cast<unsigned>(library.GetEndOffset(2) - library.GetStartOffset(2)) + 1;
    EXPECT_EQ(library.ReadModelText(2, buffer, needed - 1), 0);
    ASSERT_EQ(library.ReadModelText(2, buffer, needed), 1);
    EXPECT_STREQ(buffer, ".Model lower\n.ENDMODEL\n");
    // Indexes past either end return 0.
    EXPECT_EQ(library.ReadModelText(3, buffer, sizeof buffer), 0);
    EXPECT_EQ(library.ReadModelText(-1, buffer, sizeof buffer), 0);
}

// Models are read from the text that was indexed: a file rewritten or
// removed since gives the models as indexed, never text at stale offsets.
TEST_F(LibraryFiles, ModelsReadAsIndexedWhateverBecameOfTheFile) {
    RecordingLibrary library("TASK");
    ASSERT_EQ(Index(kThreeModels, library), 1);
    std::string before;
    ASSERT_TRUE(library.GetModelText(1, before));
    // The first rewrite shifts every offset by a longer head; the second shrinks the file below
    // the indexed offsets.
    for (const std::string& rewritten :
         {std::string("; a longer head pushes every model down\n") + kThreeModels,
          std::string(".model x\n")}) {
        Write("Test.ldr", rewritten);
        std::string after;
        ASSERT_TRUE(library.GetModelText(1, after));
        EXPECT_EQ(after, before);
        char buffer[256];
        ASSERT_EQ(library.ReadModelText(1, buffer, sizeof buffer), 1);
        EXPECT_EQ(buffer, before);
    }
    // Even with the file gone, the text indexed earlier is still returned.
    fs::remove(m_home / "res" / "Test.ldr");
    std::string last;
    ASSERT_TRUE(library.GetModelText(2, last));
    EXPECT_EQ(last, ".Model lower\n.ENDMODEL\n");
}

TEST_F(LibraryFiles, CrLfAndLfIndexAlike) {
    std::string crlf;
    // Builds the CRLF copy by putting '\r' before each '\n'.
    for (char c : std::string(kThreeModels)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    RecordingLibrary lf("TASK"), dos("TASK");
    ASSERT_EQ(Index(kThreeModels, lf, "Lf.ldr"), 1);
    ASSERT_EQ(Index(crlf, dos, "Dos.ldr"), 1);
    ASSERT_EQ(dos.GetModelCount(), lf.GetModelCount());
    EXPECT_EQ(dos.GetModelNames(), lf.GetModelNames());
    for (int i = 0; i < lf.GetModelCount(); ++i) {
        EXPECT_EQ(dos.GetModelLine(i), lf.GetModelLine(i));
        std::string a, b;
        ASSERT_TRUE(lf.GetModelText(i, a));
        ASSERT_TRUE(dos.GetModelText(i, b));
        // Removing the carriage returns from the CRLF model must give the LF model, so each CRLF
        // model spans the same lines, '\r' included.
        std::erase(b, '\r');
        EXPECT_EQ(a, b);
    }
    // Errors name the same line either way.
    RecordingLibrary badLf("TASK"), badDos("TASK");
    EXPECT_EQ(Index("\n<b>\n\n</b>\n.model x y\n", badLf, "BadLf.ldr"), 0);
    EXPECT_EQ(Index("\r\n<b>\r\n\r\n</b>\r\n.model x y\r\n", badDos, "BadDos.ldr"), 0);
    ASSERT_EQ(badLf.reports.size(), 1u);
    EXPECT_EQ(badLf.reports[0], "Line 5: <cr> expected following .model modelname");
    EXPECT_EQ(badDos.reports, badLf.reports);
}

TEST_F(LibraryFiles, EmptyAndCommentOnlyLibrariesHaveNoModels) {
    for (const char* text :
         {"", "\n\n", "; only comments\nand text\n", "<b>x</b>\n", "  .model indented\n"}) {
        RecordingLibrary library("TASK");
        EXPECT_EQ(Index(text, library), 1) << text;
        EXPECT_EQ(library.GetModelCount(), 0);
        EXPECT_TRUE(library.reports.empty()) << library.reports[0];
    }
}

TEST_F(LibraryFiles, SyntaxErrorsAreReportedWithTheirLineAndEmptyTheIndex) {
    struct Case {
        std::string text;
        std::string report;
    };
    // 127 characters is one past the accepted length; the report shows the first 15 characters
    // followed by "...". A quoted 126-character name also fails while an unquoted 126 loads, so
    // the quotes count toward the limit. Block errors carry no "Line n:" prefix and begin with a
    // space.
    const std::string longName(127, 'n');
    const Case cases[] = {
        {".model\n", "Line 1: missing model name"},
        {".model a b\n.endmodel\n", "Line 1: <cr> expected following .model modelname"},
        {".model a\n.endmodel", "Line 2: <cr> expected following .endmodel"},
        {".model a\n.endmodel x\n", "Line 2: <cr> expected following .endmodel"},
        {".model a\n.model b\n.endmodel\n", "Line 2: .endmodel expected"},
        {".model a\nx = 1\n", "Line 3: .endmodel expected"},
        {".endmodel\n", "Line 1: .model expected"},
        {".model a\n.endmodel\n.1x\n", "Line 3: non-alpha character following '.'"},
        {".model a/b\n", "Line 1: unexpected '/'"},
        {".model a $\n", "Line 1: unexpected character '$'"},
        {".model " + longName + "\n", "Line 1: identifier too long - nnnnnnnnnnnnnnn..."},
        {".model \"" + std::string(126, 'q') + "\"\n", "Line 1: identifier too long - qqqqqqqqqqqqqqq..."},
        {"<\n", " Block name expected"},
        {"<b\n", " Missing '>' after Block name"},
        {"<b>x</\n", " Block name expected after '</'"},
        {"<b>x</b x\n", " Missing '>' after Block name"},
        {"<b>x</c>\n", " Missing end of block for <b> "},
        {"<b>\n\n\n</b>\n.endmodel\n", "Line 5: .model expected"},
    };
    for (const Case& c : cases) {
        RecordingLibrary library("TASK");
        // Each case starts from a library that already holds one model, so the checks show that a
        // failed index clears the earlier models and file name rather than keeping them.
        Write("Good.ldr", ".model ok\n.endmodel\n");
        library.SetFile("Good.ldr");
        ASSERT_EQ(library.GetModelCount(), 1);
        EXPECT_EQ(Index(c.text, library), 0) << c.text;
        EXPECT_EQ(library.GetModelCount(), 0);
        EXPECT_TRUE(library.GetModelNames().empty());
        EXPECT_EQ(library.GetFileName(), "");
        ASSERT_EQ(library.reports.size(), 1u) << c.text;
        EXPECT_EQ(library.reports[0], c.report);
        // The report names the file as it was passed to SetFile, not its full path.
        EXPECT_EQ(library.paths[0], "Test.ldr");
    }
    // At the limit itself a name is taken.
    RecordingLibrary library("TASK");
    EXPECT_EQ(Index(".model " + std::string(126, 'n') + "\n.endmodel\n", library), 1);
    EXPECT_EQ(library.GetModelNames()[0].size(), 126u);
}

TEST_F(LibraryFiles, DuplicateNamesAndManyModels) {
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += ".model m" + std::to_string(i % 149) + "\nx = " + std::to_string(i) + "\n.endmodel\n";
    RecordingLibrary library("TASK");
    ASSERT_EQ(Index(text, library), 1);
    ASSERT_EQ(library.GetModelCount(), 150);
    // FindModel returns the first of the two models named m0, and GetModelText(149) returns the
    // second one's text.
    EXPECT_EQ(library.FindModel("m0"), 0); // the first of two
    std::string model;
    ASSERT_TRUE(library.GetModelText(149, model));
    EXPECT_EQ(model, ".model m0\nx = 149\n.endmodel\n");
    EXPECT_EQ(library.GetModelLine(149), 3 * 149 + 1);
}

TEST_F(LibraryFiles, MissingFileIsShownAndTriedAgain) {
    RecordingMessageBox box;
    // With a message box given, a missing file is shown there with only an Ok button, and the
    // library is left with no file name and no models.
    RecordingLibrary library("TASK", &box);
    library.SetFile("Missing.ldr");
    EXPECT_EQ(library.IsOpened(), 0);
    EXPECT_EQ(library.GetFileName(), "");
    EXPECT_EQ(library.GetModelCount(), 0);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Unable to open file Missing.ldr");
    EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::Ok);

    Write("Missing.ldr", ".model back\n.endmodel\n");
    // Once the file exists, the same name is read.
    library.SetFile("Missing.ldr");
    EXPECT_EQ(library.GetModelCount(), 1);
    // The same name again does not read the file again.
    fs::remove(m_home / "res" / "Missing.ldr");
    // After a successful read, the same name is not reopened, so the missing file goes unnoticed
    // and no second box appears.
    library.SetFile("Missing.ldr");
    EXPECT_EQ(library.GetModelCount(), 1);
    EXPECT_EQ(box.Boxes().size(), 1u);

    // A name without '.' is looked for with ".lib" added.
    RecordingLibrary plain("TASK", &box);
    // The ".lib" suffix also appears in GetPath and in the message.
    plain.SetFile("Tasks");
    EXPECT_EQ(plain.GetPath(), "Tasks.lib");
    EXPECT_EQ(box.Boxes().back().text, "Unable to open file Tasks.lib");
}

TEST_F(LibraryFiles, FileLongerThanTheLimitIsReportedNotCut) {
    const std::string model = ".model m\n.endmodel\n";
    std::string fits = model;
    // Pads with newlines to exactly kMaxBytes, the largest length that is still read.
    fits += std::string(LibTextFile::kMaxBytes - fits.size(), '\n');
    RecordingMessageBox box;
    RecordingLibrary exact("TASK", &box);
    ASSERT_EQ(Index(fits, exact, "Fits.ldr"), 1);
    EXPECT_EQ(exact.GetModelCount(), 1);
    EXPECT_TRUE(box.Boxes().empty());

    // One byte more: models in the first 100000 bytes would index, the rest
    // would be lost without a word.
    RecordingLibrary tooLong("TASK", &box);
    // Adding one more model pushes the file past the limit, so nothing is indexed and a single box
    // names the file.
    EXPECT_EQ(Index(fits + model, tooLong, "Long.ldr"), 0);
    EXPECT_EQ(tooLong.GetModelCount(), 0);
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Library file Long.ldr is longer than 100000 bytes and was not read");
    const LibTextFile file("Long.ldr");
    EXPECT_TRUE(file.IsTooLong());
    // GetLength stops at kMaxBytes even though the file is longer; IsTooLong records the excess.
    EXPECT_EQ(file.GetLength(), LibTextFile::kMaxBytes);
}

// Every prefix of a library is either a library of fewer whole models or is
// reported; none reads outside its bytes.
TEST_F(LibraryFiles, EveryPrefixIndexesWholeModelsOrIsReported) {
    const std::string full = kThreeModels;
    // Covers n = 0 (an empty file) through the whole text.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        RecordingLibrary library("TASK");
        const int ok = Index(full.substr(0, n), library);
        // A prefix that cuts a model or a block must fail with exactly one report and leave no
        // models.
        if (!ok) {
            EXPECT_EQ(library.reports.size(), 1u) << n;
            EXPECT_EQ(library.GetModelCount(), 0);
            continue;
        }
        EXPECT_LE(library.GetModelCount(), 3);
        for (int i = 0; i < library.GetModelCount(); ++i) {
            std::string text;
            ASSERT_TRUE(library.GetModelText(i, text));
            // Each indexed model ends in '\n' and starts at its '.', so no model was cut mid-line.
            EXPECT_EQ(text.substr(text.size() - 1), "\n") << n;
            EXPECT_EQ(text.front(), '.');
        }
    }
}

} // namespace
