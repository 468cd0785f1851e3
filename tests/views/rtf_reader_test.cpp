/*
 * Checks RtfReader on small inputs: text written by RichTextReport and streamed through
 * RichTextDocumentControl, literal snippets for escapes, destinations and skipped groups,
 * formatting words, hyperlink fields, deep nesting, and byte streams that are cut, random or
 * mutated. Paragraphs and Runs flatten a QTextDocument into blocks or into runs with bold, colour
 * and point size. Read returns raw text with only paragraph separators turned into newlines, so
 * expectations are plain strings that still show line separators and non-breaking spaces. Several
 * tests read twice into one document and rely on each read replacing what it held.
 */
#include "views/richtext/rtf_reader.h"

#include "core/rich_text_report.h"
#include "platform/recorders.h"
#include "views/richtext/rich_text_control.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One fragment reduced to what the tests compare; bold means a weight at or above QFont::Bold.
struct TextRun {
    QString text;
    bool bold;
    QColor colour; // invalid: the default text colour
    // Qt reports 0 when the format sets no point size.
    double points;
};

// Every block, blank ones included, so empty paragraphs are part of the comparison.
std::vector<QString> Paragraphs(const QTextDocument& doc) {
    std::vector<QString> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out.push_back(b.text());
    return out;
}

std::vector<TextRun> Runs(const QTextDocument& doc) {
    std::vector<TextRun> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            // Stays invalid unless the format sets a foreground, so a run in the default colour
            // differs from one set to black.
            const QColor colour =
                fmt.hasProperty(QTextFormat::ForegroundBrush) ? fmt.foreground().color() : QColor();
            out.push_back({f.text(), fmt.fontWeight() >= QFont::Bold, colour, fmt.fontPointSize()});
        }
    }
    return out;
}

// Passing a reader lets a test inspect its link targets after the read; otherwise a local one is
// used and discarded.
std::string Read(const std::string& rtf, QTextDocument& doc, RtfReader* reader = nullptr) {
    RtfReader local;
    (reader ? reader : &local)->Read(rtf, &doc);
    // toRawText keeps U+2028 and non-breaking spaces, which toPlainText would convert, so cases
    // can check them.
    return doc.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(RtfReader, ReportTextReadsBackWithItsBoldRunsSizesAndColours) {
    RichTextReport report;
    report.Begin();
    // Entry 0 is the empty auto entry, 1 red 200 and 2 blue 255, picked below by \cf1, \cf2 and
    // \cf0.
    report.Append("{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green0\\blue255;}");
    // \fs counts half points, so \fs20 gives the 10.0 points checked for every run.
    report.m_sizeCode = "\\fs20 ";
    report.m_boldCode = "\\b\\cf1";
    // The braces and backslash are literal text that must come back unchanged after writing and
    // reading.
    report.AddLine("VCO Data {1} \\ 25\xC2\xB0"
                   "C \xCE\xA9");
    report.m_boldCode = "\\b0\\cf2";
    report.AddTabStops();
    report.AddLine("Freq\tTotal");
    report.m_boldCode = "\\b0\\cf0";
    // A null line still adds a paragraph, read back as a single space.
    report.AddLine(nullptr);
    report.Append("}\n");

    QTextDocument doc;
    RichTextDocumentControl control(&doc);
    RecordingMessageBox box;
    ASSERT_TRUE(report.StreamTo(&control, &box));

    // The first paragraph is empty, and each written line ends with one space.
    const std::vector<QString> expected = {QString(),
                                           QString::fromUtf8("VCO Data {1} \\ 25\xC2\xB0"
                                                             "C \xCE\xA9 "),
                                           "Freq\tTotal ", " "};
    EXPECT_EQ(Paragraphs(doc), expected);

    const std::vector<TextRun> runs = Runs(doc);
    // The empty first paragraph has no fragment; each later paragraph is one run.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, expected[1]);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_EQ(runs[0].colour, QColor(200, 0, 0));
    EXPECT_EQ(runs[1].text, expected[2]);
    EXPECT_FALSE(runs[1].bold);
    EXPECT_EQ(runs[1].colour, QColor(0, 0, 255));
    EXPECT_FALSE(runs[2].bold);
    EXPECT_FALSE(runs[2].colour.isValid()); // \cf0 is the colour table's "auto" entry
    for (const TextRun& r : runs)
        EXPECT_DOUBLE_EQ(r.points, 10.0);

    // Block 2 is the Freq/Total line written after AddTabStops.
    const QTextBlock table = doc.findBlockByNumber(2);
    ASSERT_EQ(table.blockFormat().tabPositions().size(), 6);
    // Twips become pixels at 96 per inch: 1300 * 96 / 1440 = 86.67.
    EXPECT_DOUBLE_EQ(table.blockFormat().tabPositions()[0].position, 1300 * 96.0 / 1440.0);
    // The test writes no font table of its own, so the family comes from the report's output.
    EXPECT_EQ(table.begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{"Arial"});
}

TEST(RtfReader, EmptyReportIsOneEmptyParagraph) {
    RichTextReport report;
    report.Begin();
    report.Append("}\n");
    QTextDocument doc;
    // Begin followed by the closing brace reads as a complete, empty document with one empty
    // block.
    EXPECT_TRUE(RtfReader().Read(report.Text(), &doc));
    EXPECT_EQ(doc.blockCount(), 1);
    EXPECT_TRUE(doc.toPlainText().isEmpty());
}

// A page read into a document laid out at a width (a shown page) keeps that
// width, and its layout is the one the same page gets when laid out afresh.
TEST(RtfReader, ReadingIntoALaidOutDocumentKeepsItsWidthAndLayout) {
    RichTextReport report;
    report.Begin();
    for (int i = 0; i < 40; ++i)
        report.AddLine(
            ("Line " + std::to_string(i) + " of a report long enough to wrap at the width").c_str());
    report.Append("}\n");
    // The length is passed so the copy is not cut at a NUL.
    const std::string rtf(report.Text(), static_cast<std::size_t>(report.Length()));

    QTextDocument shown;
    // Given a width and laid out with earlier text, as a displayed page would be.
    shown.setTextWidth(180);
    shown.setPlainText(QStringLiteral("the page before"));
    ASSERT_GT(shown.size().height(), 0);
    const QSizeF pageSize = shown.pageSize();
    ASSERT_TRUE(RtfReader().Read(rtf, &shown));
    EXPECT_EQ(shown.pageSize(), pageSize);

    QTextDocument afresh;
    ASSERT_TRUE(RtfReader().Read(rtf, &afresh));
    afresh.setTextWidth(180);
    EXPECT_EQ(shown.toPlainText(), afresh.toPlainText());
    // Equal sizes show the read document lays out at width 180 as one read fresh and given that
    // width afterwards.
    EXPECT_EQ(shown.size(), afresh.size());
    // Forty lines that wrap at 180 must be taller than forty single lines.
    EXPECT_GT(shown.size().height(), 40 * QFontMetricsF(shown.defaultFont()).height());
}

TEST(RtfReader, ReadsTheSubsetOfShippedPages) {
    struct Case {
        const char* rtf;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        {"{\\rtf1 caf\\'e9 \\'80}", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"{\\rtf1\\uc1 \\u8364?5 \\uc0\\u937 x}", "\xE2\x82\xAC"
                                                  "5 \xCE\xA9x"},
        {"{\\rtf1 \\u-10179?\\u-8991?}", "\xF0\x9F\x93\xA1"},
        {"{\\rtf1 a\\tab b\\line c\\par d}", "a\tb\xE2\x80\xA8"
                                             "c\nd"},
        {"{\\rtf1 \\{x\\}\\\\ \\~y}", "{x}\\ \xC2\xA0y"},
        {"{\\rtf1 a{\\*\\unknown hidden {nested}}b}", "ab"},
        {"{\\rtf1 {\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\pict\\wmetafile8 0123abcd}x}", "x"},
        {"{\\rtf1 a\\bin4 {}\\b}", "a"},
        {"{\\rtf1 \\madeupword123 text\\par}", "text"},
        {"{\\rtf1 tail} after the document", "tail"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        EXPECT_EQ(Read(c.rtf, doc), c.text) << c.rtf;
    }
}

TEST(RtfReader, FormattingWordsSetAndClearTheirStyle) {
    QTextDocument doc;
    // The font table lists its entries without their own braces.
    Read("{\\rtf1{\\fonttbl\\f0 Arial;\\f1\\fmodern Courier New;}"
         "\\b bold\\b0  \\i it\\i0  \\ul ul\\ulnone  {\\f1\\fs36 big}\\plain p}",
         doc);
    const QTextBlock block = doc.begin();
    std::vector<QTextCharFormat> formats;
    std::vector<QString> texts;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        formats.push_back(it.fragment().charFormat());
        texts.push_back(it.fragment().text());
    }
    // Each space is its own run: after \b0 the first space only ends the control word, and the
    // second is text.
    ASSERT_EQ(texts, (std::vector<QString>{"bold", " ", "it", " ", "ul", " ", "big", "p"}));
    EXPECT_EQ(formats[0].fontWeight(), QFont::Bold);
    EXPECT_TRUE(formats[2].fontItalic());
    EXPECT_TRUE(formats[4].fontUnderline());
    EXPECT_FALSE(formats[5].fontUnderline());
    EXPECT_EQ(formats[6].fontFamilies().toStringList(), QStringList{"Courier New"});
    // \fs36 counts half points: 36 / 2 = 18.
    EXPECT_DOUBLE_EQ(formats[6].fontPointSize(), 18.0);
    EXPECT_DOUBLE_EQ(formats[7].fontPointSize(), 12.0);
    // The group's \f1 and \fs36 ended with it; \plain leaves 12 points and no family even though
    // \f0 Arial is in the table.
    EXPECT_EQ(formats[7].fontFamilies().toStringList(), QStringList{});
}

TEST(RtfReader, HyperlinkFieldGetsAnOpaqueReference) {
    QTextDocument doc;
    RtfReader reader;
    Read(
        "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"http://example.com/a b\"}}{\\fldrslt{the page}}} now}",
        doc, &reader);
    EXPECT_EQ(doc.toRawText(), "see the page now");
    // The URL, space included, is kept only in the reader's list.
    ASSERT_EQ(reader.LinkTargets(), QStringList{"http://example.com/a b"});
    QString href;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == "the page") href = it.fragment().charFormat().anchorHref();
    // The anchor holds an index into LinkTargets after qel:link/, not the URL.
    EXPECT_EQ(href, "qel:link/0");
    EXPECT_EQ(RtfReader::LinkIndex(href), 0);
    // An href the reader did not build, such as a plain URL, gives -1.
    EXPECT_EQ(RtfReader::LinkIndex("http://evil/"), -1);
}

TEST(RtfReader, DeepNestingIsSkippedWithoutRecursion) {
    // The group beyond the depth limit is dropped together with its x; the text around it stays.
    const std::string deep = "{\\rtf1 a" + std::string(200000, '{') + "x" + std::string(200000, '}') + "b}";
    QTextDocument doc;
    EXPECT_EQ(Read(deep, doc), "ab");
    // Within the limit groups are read normally.
    const std::string shallow = "{\\rtf1 a" + std::string(20, '{') + "x" + std::string(20, '}') + "b}";
    EXPECT_EQ(Read(shallow, doc), "axb");
}

TEST(RtfReader, EveryPrefixOfAReportReadsWithoutHarm) {
    RichTextReport report;
    report.Begin();
    report.Append("{\\colortbl ;\\red200\\green0\\blue0;}");
    report.m_boldCode = "\\b\\cf1";
    report.AddLine("Phase Noise Table \xCE\xA9 {x}");
    report.m_boldCode = "\\b0";
    report.AddTabStops();
    report.AddLine("1k\t-80.1\t--");
    report.Append("{\\field{\\*\\fldinst{HYPERLINK \"t\"}}{\\fldrslt link}}}\n");
    const std::string full = report.Text();
    // Every cut of the report, from empty to whole, is read; nothing is checked except that each
    // read returns.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        QTextDocument doc;
        RtfReader().Read(full.substr(0, n), &doc);
    }
    QTextDocument doc;
    // The field result link has no trailing space, unlike the report's lines.
    EXPECT_EQ(Read(full, doc), "\nPhase Noise Table \xCE\xA9 {x} \n1k\t-80.1\t-- \nlink");
}

TEST(RtfReader, RandomAndMutatedBytesNeverBreakTheReader) {
    // A fixed seed gives every run the same inputs, so a failure can be reproduced.
    std::mt19937 rng(20261214);
    // Mostly RTF syntax characters plus two high bytes, so random strings often form control
    // words, hex escapes and groups.
    const std::string alphabet = "{}\\\\\\'*;abcdefuxlrgnpqt0123456789- \n\t\x80\xff";
    const std::string seed =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red1\\green2\\blue3;}\\pard\\tx100\\qc\\f0\\fs20"
        "\\cf1\\b x\\'e9\\u937?\\b0{\\*\\x y}{\\field{\\*\\fldinst HYPERLINK \"a\"}{\\fldrslt b}}\\par}";
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        if (i % 2 == 0) {
            const int n = std::uniform_int_distribution<int>(0, 300)(rng);
            for (int k = 0; k < n; ++k)
                bytes += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
            // Every fourth random input gets an RTF header, so it is parsed as RTF rather than
            // plain text.
            if (i % 4 == 0) bytes = "{\\rtf1 " + bytes;
        } else {
            bytes = seed;
            const int edits = std::uniform_int_distribution<int>(1, 8)(rng);
            // k % 3 cycles replace, insert and erase; the empty check keeps the uniform range
            // valid.
            for (int k = 0; k < edits && !bytes.empty(); ++k) {
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
                const char c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
                switch (k % 3) {
                case 0:
                    bytes[at] = c;
                    break;
                case 1:
                    bytes.insert(at, 1, c);
                    break;
                default:
                    bytes.erase(at, 1);
                    break;
                }
            }
        }
        QTextDocument doc;
        RtfReader().Read(bytes, &doc);
    }
    // Parameters far outside any sane range and a \bin length beyond the end.
    QTextDocument doc;
    RtfReader().Read(
        "{\\rtf1\\fs99999999999999999999\\cf-2147483648\\u99999999999\\uc999999 x\\bin99999999999", &doc);
    // A hex escape and a backslash cut off at the end of input.
    RtfReader().Read("{\\rtf1\\'", &doc);
    RtfReader().Read("{\\rtf1\\", &doc);
    // The length 11 carries the embedded NUL into the reader.
    RtfReader().Read(std::string_view("{\\rtf1 a\0b}", 11), &doc);
    // Without the RTF header Read returns false and the document gets the bytes as plain text.
    EXPECT_FALSE(RtfReader().Read("plain words", &doc));
    EXPECT_EQ(doc.toPlainText(), "plain words");
}

TEST(RtfReader, AlternatingFormatsAndALateColourTableGiveEachRunItsOwnFormat) {
    // Runs repeat a few formats many times; a colour defined after a run was
    // written must still colour the runs that follow.
    QTextDocument doc;
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 12; ++i)
        rtf += "\\b x\\b0 y";
    // The first \cf1 names an entry the table does not hold yet; after the table \cf1 is blue.
    rtf += "\\cf1 c\\cf0 z{\\colortbl;\\red0\\green0\\blue255;}\\cf1 d\\cf0 e}";
    Read(rtf, doc);
    const std::vector<TextRun> runs = Runs(doc);
    // "c" names a colour the table does not hold yet: it keeps the plain
    // format and joins the plain runs around it.
    ASSERT_EQ(runs.size(), 26u);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(runs[i].bold, i % 2 == 0) << i;
    EXPECT_EQ(runs[23].text, "ycz");
    EXPECT_FALSE(runs[23].colour.isValid());
    EXPECT_EQ(runs[24].text, "d");
    EXPECT_EQ(runs[24].colour, QColor(0, 0, 255));
    EXPECT_EQ(runs[25].text, "e");
    EXPECT_FALSE(runs[25].colour.isValid());
    // Reading a page is not an edit the user can undo, and the document's own
    // undo setting survives the read.
    EXPECT_EQ(doc.availableUndoSteps(), 0);
    EXPECT_TRUE(doc.isUndoRedoEnabled());
}
