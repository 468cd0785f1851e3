// RTF as word processors write it: files made by LibreOffice, pandoc and
// AbiWord and hand-written samples in the forms Windows editors use for
// non-Western text, each beside the plain text it must show.

#include "views/richtext/rtf_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Reads every .rtf sample in the test data folder with RtfReader and compares its plain text with
// the .txt file of the same base name, after Normalised folds spacing and drops blank lines on
// both sides. Further tests pick single samples to check that table rows become tab-joined lines,
// that runs keep bold, super- and subscript, background and link targets, and how the Word sample
// maps character styles, underline kinds, capitals and the default font. Two generated inputs
// check that a huge picture group and \bin data are stepped over, and that text past
// RtfReader::kMaxTextCharacters is cut with a message. LinkTargetOf needs the reader that filled
// the document, since only that reader holds the target list.
const QString kCorpus = QStringLiteral(QEL_TEST_DATA_DIR "/rtf");

std::string ReadBytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty string rather than an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // Copied by size rather than as a C string, so NUL bytes in a sample are kept.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// One line per paragraph, runs of blanks and tabs as one space, no empty lines.
QString Normalised(QString text) {
    // Both separators become newlines so the split below treats them like the line ends of the
    // .txt file.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // simplified() trims the ends and folds inner runs of whitespace, e.g. two spaces, a, two
        // tabs, b becomes "a b"; lines left empty are dropped, so blank paragraphs anywhere do not
        // count.
        const QString simple = line.simplified();
        if (!simple.isEmpty()) lines.append(simple);
    }
    return lines.join(QLatin1Char('\n'));
}

// Non-blank blocks with their text untouched, so tabs between cells and the leading tab of an
// empty first cell survive for the comparisons.
QStringList Lines(const QTextDocument& doc) {
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (!b.text().trimmed().isEmpty()) out.append(b.text());
    return out;
}

// The format of the first fragment whose text contains the given words.
std::optional<QTextCharFormat> FormatOf(const QTextDocument& doc, const QString& words) {
    // Fragments are runs of one character format, so words split across a format change are never
    // found.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(words)) return it.fragment().charFormat();
    return std::nullopt;
}

// Records a non-fatal failure and returns a default format, so the caller's expectations fail on
// their values instead of reading an empty optional.
QTextCharFormat FormatOrFail(const QTextDocument& doc, const QString& words) {
    const auto format = FormatOf(doc, words);
    if (!format) ADD_FAILURE() << "no text " << words.toStdString();
    return format.value_or(QTextCharFormat());
}

// Empty when the words are absent, carry no anchor, or map to an index outside the reader's
// targets; an unrecognised href gives -1, which the range check also rejects.
QString LinkTargetOf(const RtfReader& reader, const QTextDocument& doc, const QString& words) {
    const auto format = FormatOf(doc, words);
    if (!format || !format->isAnchor()) return {};
    const int index = RtfReader::LinkIndex(format->anchorHref());
    return index >= 0 && index < reader.LinkTargets().size() ? reader.LinkTargets()[index] : QString();
}

} // namespace

TEST(RtfCorpus, EveryFileShowsItsExpectedText) {
    const QFileInfoList files =
        QDir(kCorpus).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    // Requiring nine samples keeps a wrong data folder from passing the loop with nothing checked.
    ASSERT_GE(files.size(), 9);
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        EXPECT_LT(file.size(), 50 * 1024);
        // The expected text sits beside each sample with .txt in place of the last suffix, e.g.
        // abiword_notes.rtf pairs with abiword_notes.txt.
        QFile expectedFile(file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".txt"));
        ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
        const QString expected = QString::fromUtf8(expectedFile.readAll());
        QTextDocument doc;
        RtfReader reader;
        EXPECT_TRUE(reader.Read(ReadBytes(file.filePath()), &doc));
        EXPECT_EQ(Normalised(doc.toPlainText()).toStdString(), Normalised(expected).toStdString());
        // An empty message means the reader reported nothing, such as a cut, for this sample.
        EXPECT_TRUE(reader.Message().isEmpty());
    }
}

TEST(RtfCorpus, TableRowsAreCellsSeparatedByOneTabAndNestedRowsStandApart) {
    for (const char* name : {"libreoffice_notes.rtf", "abiword_notes.rtf"}) {
        SCOPED_TRACE(name);
        QTextDocument doc;
        RtfReader().Read(ReadBytes(kCorpus + QLatin1Char('/') + QLatin1String(name)), &doc);
        const QStringList lines = Lines(doc);
        // The table is found by its header line, so the text before it does not matter; the rows
        // follow at fixed offsets.
        const qsizetype header = lines.indexOf(QStringLiteral("Item\tValue"));
        ASSERT_GE(header, 0) << lines.join(QLatin1Char('|')).toStdString();
        // Checked before indexing so a short document fails here instead of reading past the list.
        ASSERT_LT(header + 4, lines.size());
        EXPECT_EQ(lines[header + 1], QStringLiteral("Output power\t10 dBm"));
        // Only the nested heading is trimmed; the rows around it must match exactly, tab included.
        EXPECT_EQ(lines[header + 2].trimmed(), QStringLiteral("Losses"));
        EXPECT_EQ(lines[header + 3], QStringLiteral("Cable\t1 dB"));
        EXPECT_EQ(lines[header + 4], QStringLiteral("Filter\t2 dB"));
    }
    QTextDocument doc;
    RtfReader().Read(ReadBytes(kCorpus + QStringLiteral("/pandoc_notes.rtf")), &doc);
    // For the pandoc sample only one whole row is required somewhere in the document.
    EXPECT_TRUE(Lines(doc).contains(QStringLiteral("Losses\t3 dB")));
    // An empty first cell keeps its tab and its row's own line.
    RtfReader().Read(ReadBytes(kCorpus + QStringLiteral("/word_features.rtf")), &doc);
    // The same document was read into again; as the read replaces earlier content, Lines sees only
    // the Word sample.
    const QStringList lines = Lines(doc);
    EXPECT_TRUE(lines.contains(QStringLiteral("A\tB")));
    // A row whose first cell is empty starts with the tab separator.
    EXPECT_TRUE(lines.contains(QStringLiteral("\tC"))) << lines.join(QLatin1Char('|')).toStdString();
}

TEST(RtfCorpus, RunsKeepBoldSuperscriptBackgroundAndLinkTargets) {
    // Words that pick out each checked run in one sample, and the link text with the target it
    // must resolve to.
    struct Case {
        const char* file;
        const char* bold;
        const char* superscript;
        const char* subscript;
        const char* background; // empty: the writer keeps no background
        const char* linkText;
        const char* linkTarget;
    };
    // In the Word sample the link target is the plain name budget rather than a URL.
    const Case cases[] = {
        {"libreoffice_notes.rtf", "bold", "2", "CC", "highlighted", "the example site",
         "https://example.com/"},
        {"pandoc_notes.rtf", "bold", "2", "CC", "", "the example site", "https://example.com/"},
        {"abiword_notes.rtf", "bold", "2", "CC", "", "the example site", "https://example.com/"},
        {"word_features.rtf", "strong", "2", "low", "marked", "See the budget", "budget"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTextDocument doc;
        RtfReader reader;
        reader.Read(ReadBytes(kCorpus + QLatin1Char('/') + QLatin1String(c.file)), &doc);
        const auto bold = FormatOf(doc, QLatin1String(c.bold));
        ASSERT_TRUE(bold);
        EXPECT_GE(bold->fontWeight(), QFont::Bold);
        const auto super = FormatOf(doc, QLatin1String(c.superscript));
        ASSERT_TRUE(super);
        // The first fragment holding "2" is the superscript in every sample.
        EXPECT_EQ(super->verticalAlignment(), QTextCharFormat::AlignSuperScript);
        const auto sub = FormatOf(doc, QLatin1String(c.subscript));
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->verticalAlignment(), QTextCharFormat::AlignSubScript);
        // An empty string skips the background check; *c.background tests its first character.
        if (*c.background) {
            const auto marked = FormatOf(doc, QLatin1String(c.background));
            ASSERT_TRUE(marked);
            EXPECT_EQ(marked->background().color(), QColor(255, 255, 0));
        }
        // Compared as std::string so a failure prints both values.
        EXPECT_EQ(LinkTargetOf(reader, doc, QLatin1String(c.linkText)).toStdString(), c.linkTarget);
    }
}

TEST(RtfCorpus, WordFormatsCharacterStylesAndDefaultFont) {
    QTextDocument doc;
    RtfReader reader;
    reader.Read(ReadBytes(kCorpus + QStringLiteral("/word_features.rtf")), &doc);
    // \cs20 is bold in the style sheet; \b0 after it turns bold off again.
    EXPECT_GE(FormatOrFail(doc, QStringLiteral("strong")).fontWeight(), QFont::Bold);
    EXPECT_LT(FormatOrFail(doc, QStringLiteral("plain")).fontWeight(), QFont::Bold);
    // No \f before the text: the default font \deff1.
    EXPECT_EQ(FormatOrFail(doc, QStringLiteral("Energy")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Times New Roman")});
    // Both kinds are checked only as underlined; the style of the line is not compared.
    EXPECT_TRUE(FormatOrFail(doc, QStringLiteral("double")).fontUnderline());
    EXPECT_TRUE(FormatOrFail(doc, QStringLiteral("wavy")).fontUnderline());
    EXPECT_EQ(FormatOrFail(doc, QStringLiteral("small")).fontCapitalization(), QFont::SmallCaps);
    EXPECT_EQ(FormatOrFail(doc, QStringLiteral("caps")).fontCapitalization(), QFont::AllUppercase);
    EXPECT_EQ(LinkTargetOf(reader, doc, QStringLiteral("example")), QStringLiteral("https://example.com/"));
}

TEST(RtfCorpus, APhotoBeforeASentenceDoesNotHideIt) {
    // A 9 MB picture is 18 MB of hexadecimal digits, more than the old
    // bound on the whole file; \bin data is stepped over without counting too.
    std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Before.\\par{\\*\\shppict{\\pict\\pngblip ";
    // Reserved up front so nine million two-character appends do not keep reallocating.
    rtf.reserve(19u * 1024 * 1024);
    // 9 Mi pairs of digits make 18 MiB, which the assert below confirms together with the prefix.
    for (std::size_t i = 0; i < 9u * 1024 * 1024; ++i)
        rtf += "a7";
    // \bin4 takes the next four bytes, here {{{{, as raw data, so they open no groups; the
    // object's \result text does not appear, and Last line. follows.
    rtf += "}}{\\object{\\*\\objdata \\bin4 {{{{}{\\result After the photo.}}\\par Last line.\\par}";
    ASSERT_GT(rtf.size(), 18u * 1024 * 1024);
    QTextDocument doc;
    RtfReader reader;
    reader.Read(rtf, &doc);
    EXPECT_EQ(Normalised(doc.toPlainText()), QStringLiteral("Before.\nLast line."));
    EXPECT_TRUE(reader.Message().isEmpty());
}

TEST(RtfCorpus, TextBeyondTheBoundIsCutWithAMessageNamingTheFile) {
    std::string rtf = "{\\rtf1\\ansi ";
    rtf.append(RtfReader::kMaxTextCharacters + 10, 'x');
    rtf += "}";
    QTextDocument doc;
    RtfReader reader;
    reader.SetSourceName(QStringLiteral("notes.rtf"));
    reader.Read(rtf, &doc);
    // characterCount includes the document's final paragraph separator, hence the minus one;
    // exactly kMaxTextCharacters characters remain.
    EXPECT_EQ(static_cast<std::size_t>(doc.characterCount() - 1), RtfReader::kMaxTextCharacters);
    // The name set before Read is the one the message carries.
    EXPECT_TRUE(reader.Message().contains(QStringLiteral("notes.rtf")));
}
