#pragma once
// Reads the RTF that this program writes and ships (report pages, tutorial and
// wizard pages) into a QTextDocument. Qt has no RTF reader of its own.
//
// Understood: paragraphs and line breaks, the font table, font sizes, bold,
// italic, the underline styles, strike-out, capitals, super- and subscript,
// the colour table (text and background), character styles, alignment,
// indents and tab stops, tabs, the escaped characters \{ \} \\, \'hh in the
// document's and each font's code page (double-byte pairs for the East Asian
// sets), Symbol and Wingdings bullets, \uN with its fallback characters,
// hyperlink fields, table rows (cells separated by one tab, nested rows on
// lines of their own), list numbers and footnote marks. Hidden text and
// tracked deletions are not shown. Everything else is skipped: unknown
// control words, and groups that are marked ignorable or hold pictures,
// objects, footnote text or document info.
//
// The bytes come from files and are treated as hostile: the reader never
// fails or recurses, it reads at most kMaxFileBytes and puts at most
// kMaxTextCharacters into the document (picture data does not count), and
// groups nested deeper than kMaxDepth are skipped whole. Garbage gives
// whatever text it holds.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string_view>

class QTextDocument;

class RtfReader {
public:
    static constexpr std::size_t kMaxFileBytes = 256u * 1024 * 1024;
    static constexpr std::size_t kMaxTextCharacters = 16u * 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    // Replaces the document's content. Answers true when the bytes start with
    // an RTF header ("{\rtf"), false for anything else (still read as text).
    bool Read(std::string_view rtf, QTextDocument* document);

    // The file name that messages about the page name.
    void SetSourceName(const QString& name) { m_sourceName = name; }
    // Empty, or what the last Read cut off because a bound was reached.
    const QString& Message() const { return m_message; }

    // Targets of the hyperlink fields read, in order. A link's anchor in the
    // document is the opaque reference LinkReference(n), never the target.
    const QStringList& LinkTargets() const { return m_links; }
    static QString LinkReference(int index);
    // The index of a link reference made by LinkReference, or -1.
    static int LinkIndex(const QString& reference);

private:
    QStringList m_links;
    QString m_sourceName;
    QString m_message;
};
