#include "core/numbers/trace_table.h"
#include "core/utf8_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Awkward doubles: ones without a short decimal form, the extremes, a
// subnormal, a negative zero.
const std::vector<double> kAwkward = {0.1,
                                      1.0 / 3.0,
                                      -0.0,
                                      5e-324,
                                      std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::min(),
                                      868.3e6 + 0.123456789,
                                      -1.2345678901234567e-7};

std::vector<TraceData> PlotOfTwoGrids() {
    TraceData gain{
        "Loop Gain", "dB", "Frequency", "Hz", {10, 100, 1e3, 1e4}, {60.25, 40.1, kAwkward[1], -20}};
    TraceData phase{
        "Phase", "deg", "Frequency", "Hz", {10, 100, 1e3, 1e4}, {-180, -135.5, -120, kAwkward[2]}};
    TraceData saved{"Saved, 30 kHz \"wide\"", "", "Frequency", "Hz", kAwkward, kAwkward};
    return {gain, phase, saved};
}

void ExpectSameTraces(const std::vector<TraceData>& read, const std::vector<TraceData>& written) {
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].unit, written[i].unit);
        EXPECT_EQ(read[i].xName, written[i].xName);
        EXPECT_EQ(read[i].xUnit, written[i].xUnit);
        EXPECT_TRUE(SameBits(read[i].x, written[i].x));
        EXPECT_TRUE(SameBits(read[i].y, written[i].y));
    }
}

TEST(TraceTable, TracesReadBackBitForBitWithTheirNamesAndUnits) {
    const std::vector<TraceData> traces = PlotOfTwoGrids();
    for (char separator : {',', '\t'}) {
        const std::string text = FormatTraceTable(traces, separator);
        std::vector<TraceData> read;
        TraceTableError error;
        ASSERT_TRUE(ParseTraceTable(text, read, error)) << error.line << ": " << error.reason << "\n" << text;
        ExpectSameTraces(read, traces);
    }
}

// A companion result names no x of its own: it still shares the first
// trace's grid, and a further grid's x column repeats the first header so
// that a reader knows where its group starts.
TEST(TraceTable, TracesWhoseXIsUnnamedShareTheGridTheyAreOn) {
    const std::vector<TraceData> traces = {{"0 Errors", "", "Channel BER", "", {1e-5, 1e-4}, {0.5, 0.25}},
                                           {"1 Error", "", "", "", {1e-5, 1e-4}, {0.125, 1.0 / 3.0}},
                                           {"Later", "", "", "", {2e-5, 3e-4, 4e-3}, {1, 2, 3}}};
    const std::string text = FormatTraceTable(traces, ',');
    EXPECT_EQ(text.substr(0, text.find('\n')), "Channel BER,0 Errors,1 Error,Channel BER,Later");
    std::vector<TraceData> read;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(text, read, error)) << error.line << ": " << error.reason << "\n" << text;
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, traces[i].name);
        EXPECT_EQ(read[i].xName, "Channel BER");
        EXPECT_TRUE(SameBits(read[i].x, traces[i].x));
        EXPECT_TRUE(SameBits(read[i].y, traces[i].y));
    }
}

TEST(TraceTable, TracesOnOneGridShareTheirXColumnAndAnotherGridStandsBeside) {
    const std::string text = FormatTraceTable(PlotOfTwoGrids(), ',');
    const std::string firstLine = text.substr(0, text.find('\n'));
    EXPECT_EQ(firstLine,
              "Frequency (Hz),Loop Gain (dB),Phase (deg),Frequency (Hz),\"Saved, 30 kHz \"\"wide\"\"\"");
    // Eight rows of the longer grid; the shorter group's cells are empty below its end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_NE(text.find("\n10,60.25,-180,0.1,0.1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n10000,-20,-0,5e-324,5e-324\n,,,1.7976931348623157e+308,1.7976931348623157e+308\n"),
              std::string::npos)
        << text;
}

TEST(TraceTable, NumbersAreWrittenWithAPointUnderACommaLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const std::vector<TraceData> traces = PlotOfTwoGrids();
    const std::string text = FormatTraceTable(traces, ',');
    std::vector<TraceData> read;
    TraceTableError error;
    const bool ok = ParseTraceTable(text, read, error);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(ok) << error.reason;
    EXPECT_NE(text.find("0.1,0.1"), std::string::npos);
    ExpectSameTraces(read, traces);
}

TEST(TraceTable, ShortestNumberIsTheShortestTextThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.5, "1.5"},        {0.1, "0.1"},         {1e-7, "1e-07"},
                 {100, "100"},        {-0.0, "-0"},         {std::numeric_limits<double>::infinity(), "inf"},
                 {-1e300, "-1e+300"}, {std::nan(""), "nan"}};
    for (const auto& c : cases)
        EXPECT_EQ(ShortestNumber(c.value), c.text);
}

TEST(TraceTable, CommonTwoColumnFilesLoad) {
    const struct {
        const char* text;
        const char* name;
        const char* unit;
        const char* xName;
        std::vector<double> x, y;
    } cases[] = {
        {"1000,-80\n10000,-95.5\n", "Column 2", "", "Column 1", {1e3, 1e4}, {-80, -95.5}},
        {"f,L\r\n1e3, -80\r\n1e4 ,-95.5\r\n\r\n", "L", "", "f", {1e3, 1e4}, {-80, -95.5}},
        {"\xEF\xBB\xBF"
         "Offset (Hz);Phase Noise (dBc/Hz)\n1000;-80\n10000;-95.5\n",
         "Phase Noise",
         "dBc/Hz",
         "Offset",
         {1e3, 1e4},
         {-80, -95.5}},
        {"Offset (Hz)\tMeasured (dBc/Hz)\n+1000\t-80\n", "Measured", "dBc/Hz", "Offset", {1e3}, {-80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TraceData> read;
        TraceTableError error;
        ASSERT_TRUE(ParseTraceTable(c.text, read, error)) << error.line << ": " << error.reason;
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].name, c.name);
        EXPECT_EQ(read[0].unit, c.unit);
        EXPECT_EQ(read[0].xName, c.xName);
        EXPECT_EQ(read[0].x, c.x);
        EXPECT_EQ(read[0].y, c.y);
    }
}

TEST(TraceTable, ABadTableIsRefusedWithItsLineAndReason) {
    const struct {
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"", 0, "the file holds no table"},
        {"\n  \n", 0, "the file holds no table"},
        {"x,y\n", 1, "the table has no rows of numbers"},
        {"1\n2\n", 1, "one column only: a trace needs an x column and a y column"},
        {"x,y\n1,2\n3,abc\n", 3, "\"abc\" is not a number"},
        {"x,y\n1,2\n3,4,5\n", 3, "3 cells where the first line has 2"},
        {"x,y\n1,2\n3\n", 3, "1 cell where the first line has 2"},
        {"x,y\nnan,1\n", 2, "\"nan\" is not a finite number"},
        {"x,y\n-inf,1\n", 2, "\"-inf\" is not a finite number"},
        {"x,y\n1,1e999\n", 2, "\"1e999\" is not a finite number"},
        {"1,5;2,0\n", 1, "\"1,5\" has a decimal comma: save the data with a decimal point"},
        {"x;y\n1,5;2,0\n", 2, "\"1,5\" has a decimal comma: save the data with a decimal point"},
        {"x,y\n1,2\x01\x02", 2, "this is not a text file"},
        {std::string("x,y\n1,2\0", 9), 0, "not UTF-8 text"},
        {"\x89PNG\r\n\x1a\n", 0, "not UTF-8 text"},
        {"\xFF\xFE"
         "x",
         0, "not UTF-8 text"},
        {"Offset (\xB5s),y\n1,2\n", 0, "not UTF-8 text"},
        {"x,y,x,y\n1,2,3,4\n,,5,6\n7,8,9,10\n", 4, "column 1 goes on after an empty row"},
        {"x,a,b\n1,2,\n", 2, "column 3 has no number"},
        {"x,y,x\n1,2,3\n", 1, "column 3 is an x column without a y column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TraceData> read = PlotOfTwoGrids();
        TraceTableError error;
        EXPECT_FALSE(ParseTraceTable(c.text, read, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_TRUE(read.empty());
    }
}

// What the program writes reads back: a figure not computed ("nan") and a
// value beyond the scale ("-inf") are points that are not drawn, a name
// that starts with U+FEFF keeps it (written quoted, so that the reader
// does not take it for the file's mark), a name holding a tab or a
// semicolon does not change the separator the reader sees, and an x of -0
// keeps its sign.
TEST(TraceTable, WhatTheWriterWritesReadsBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<TraceData> traces = {
        {"Link Margin", "dB", "\xEF\xBB\xBFSample", "", {1, 2, 3}, {12.5, nan, -inf}},
        {"\xEF\xBB\xBFMargin\tand;Range", "", "\xEF\xBB\xBFSample", "", {1, 2, 3}, {inf, 0, 1}}};
    const std::string text = FormatTraceTable(traces, ',');
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "\"\xEF\xBB\xBFSample\",Link Margin (dB),\"\xEF\xBB\xBFMargin\tand;Range\"");
    EXPECT_NE(text.find("\n2,nan,0\n3,-inf,1\n"), std::string::npos) << text;
    // Read as it was written, and with the mark of a file an editor saved.
    for (const std::string& file : {text, std::string(kUtf8ByteOrderMark) + text}) {
        std::vector<TraceData> read;
        TraceTableError error;
        ASSERT_TRUE(ParseTraceTable(file, read, error)) << error.line << ": " << error.reason << "\n" << file;
        ExpectSameTraces(read, traces);
    }
    // Any spelling of NaN reads as the one the writer writes.
    std::vector<TraceData> read;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable("x,y\n1,-nan\n2,NaN\n", read, error)) << error.reason;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(SameBits(read[0].y, {nan, nan}));
    // 0 and -0 are two x grids, each read back with its own.
    const std::vector<TraceData> zeros = {{"a", "", "x", "", {0.0}, {1}}, {"b", "", "x", "", {-0.0}, {2}}};
    ASSERT_TRUE(ParseTraceTable(FormatTraceTable(zeros, ','), read, error)) << error.reason;
    ExpectSameTraces(read, zeros);
}

// A thousand columns load; a first line of more is refused before the rest
// is read, without holding its cells, and a table the writer would make
// past a limit is refused by the writer's check.
TEST(TraceTable, AThousandColumnsLoadAndMoreAreRefusedOnTheFirstLine) {
    auto table = [](std::size_t columns) {
        std::string header = "x", row = "1";
        for (std::size_t c = 1; c < columns; ++c) {
            header += ",y" + std::to_string(c);
            row += "," + std::to_string(c);
        }
        return header + "\n" + row + "\n";
    };
    std::vector<TraceData> read;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(table(kMaxTraceTableColumns), read, error)) << error.reason;
    EXPECT_EQ(read.size(), kMaxTraceTableColumns - 1);
    EXPECT_EQ(TraceTableOverflow(read), "");
    // A header of a million cells over a body no reader would reach.
    for (const std::string& text :
         {table(kMaxTraceTableColumns + 1), std::string(2'000'000, ',') + "\n\x01 not a table\n"}) {
        EXPECT_FALSE(ParseTraceTable(text, read, error));
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.reason, "more than 1000 columns");
    }

    const std::vector<double> one = {1};
    std::vector<TraceData> wide;
    // On two grids: two x columns and 998 traces fill the table.
    for (std::size_t t = 0; t < kMaxTraceTableColumns - 2; ++t)
        wide.push_back({"y", "", "x", "", t % 2 ? one : std::vector<double>{2}, one});
    EXPECT_EQ(TraceTableOverflow(wide), "");
    wide.push_back(wide.front());
    EXPECT_EQ(TraceTableOverflow(wide), "more than 1000 columns");
    const std::vector<double> many(kMaxTraceTableRows + 1, 1.0);
    EXPECT_EQ(TraceTableOverflow({{"y", "", "x", "", many, many}}), "more than 1000000 rows");
}

TEST(TraceTable, AMillionRowsLoadAndOneMoreIsRefused) {
    std::string text = "x,y\n";
    text.reserve(kMaxTraceTableRows * 6);
    for (std::size_t i = 0; i < kMaxTraceTableRows; ++i)
        text += "1,2\n";
    std::vector<TraceData> read;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(text, read, error)) << error.reason;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].y.size(), kMaxTraceTableRows);
    text += "1,2\n";
    EXPECT_FALSE(ParseTraceTable(text, read, error));
    EXPECT_EQ(error.line, static_cast<int>(kMaxTraceTableRows) + 2);
    EXPECT_EQ(error.reason, "more than 1000000 rows");
}

} // namespace
