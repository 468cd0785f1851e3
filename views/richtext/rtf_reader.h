#pragma once
// Reads the RTF that this program writes and ships (report pages, tutorial and
// wizard pages) into a QTextDocument. Qt has no RTF reader of its own.
//
// Understood: paragraphs and line breaks, the font table, font sizes, bold,
// italic, underline, strike-out, the colour table (text and background),
// alignment, indents and tab stops, tabs, the escaped characters \{ \} \\,
// \'hh (code page 1252), \uN with its fallback characters, and hyperlink
// fields. Everything else is skipped: unknown control words, and groups that
// are marked ignorable or hold pictures, style sheets or document info.
//
// The bytes come from files and are treated as hostile: the reader never
// fails or recurses, it reads at most kMaxBytes, and groups nested deeper than
// kMaxDepth are skipped whole. Garbage gives whatever text it holds.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string_view>

class QTextDocument;

class RtfReader {
public:
    static constexpr std::size_t kMaxBytes = 16u * 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    // Replaces the document's content. Answers true when the bytes start with
    // an RTF header ("{\rtf"), false for anything else (still read as text).
    bool Read(std::string_view rtf, QTextDocument* document);

    // Targets of the hyperlink fields read, in order. A link's anchor in the
    // document is the opaque reference LinkReference(n), never the target.
    const QStringList& LinkTargets() const { return m_links; }
    static QString LinkReference(int index);
    // The index of a link reference made by LinkReference, or -1.
    static int LinkIndex(const QString& reference);

private:
    QStringList m_links;
};
