#include "views/richtext/rtf_reader.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Code page 1252 in 0x80..0x9F; the other bytes above 0x7F are Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

char16_t FromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

// Limits on what one document may declare; beyond them entries are ignored.
constexpr std::size_t kMaxTableEntries = 4096;
constexpr int kMaxControlWordLetters = 32;
constexpr int kMaxParameterDigits = 10;
constexpr std::size_t kMaxFieldText = 4096;

// A twip is 1/20 point; the document lays out in pixels at 96 per inch.
constexpr double kPixelsPerTwip = 96.0 / 1440.0;

enum class Destination { Text, Skip, FontTable, ColourTable, FieldInstruction, FieldResult };

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int font = -1;
    int halfPoints = 24; // RTF's default size is 12 points
    int foreground = -1; // colour-table index, -1 the default colour
    int background = -1;
    int link = -1;    // index into the link targets
    int vertical = 0; // -1 subscript, 1 superscript
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    std::vector<int> tabStops; // twips
};

struct GroupState {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;    // fallback characters after \uN
    int fieldLink = -1;     // link of the field group's instruction, for its result
    bool ignorable = false; // \* seen at the start of this group
    bool firstToken = true; // nothing read in this group yet
};

class Parser {
public:
    Parser(std::string_view bytes, bool ownOuterGroup, QTextDocument* document, QStringList& links)
        : m_in(bytes), m_ownOuterGroup(ownOuterGroup), m_cursor(document), m_links(links) {}

    void Run();

private:
    // Tokens
    void ReadControl();
    void ControlWord(std::string_view word, bool hasParameter, int parameter);
    void OpenGroup();
    void CloseGroup();
    void Character(char16_t c);
    void Paragraph();

    // Output
    void Emit(char16_t c);
    void FlushRun();
    void ApplyBlockFormat();
    QTextCharFormat MakeCharFormat(const CharState& s) const;
    QTextBlockFormat MakeBlockFormat(const ParaState& p) const;

    GroupState& Top() { return m_stack.back(); }

    std::string_view m_in;
    std::size_t m_pos = 0;
    bool m_ownOuterGroup; // the input is inside the document's outer group
    QTextCursor m_cursor;
    QStringList& m_links;

    std::vector<GroupState> m_stack{GroupState{}};
    int m_overflowDepth = 0; // groups opened beyond kMaxDepth, skipped whole
    bool m_documentClosed = false;
    int m_pendingSkip = 0; // fallback characters still to drop after \uN
    char16_t m_highSurrogate = 0;

    QString m_run;
    CharState m_runState;
    bool m_pendingParagraph = false; // a \par whose new paragraph is not yet needed
    bool m_blockFormatSet = false;

    std::map<int, QString> m_fonts;
    int m_fontBeingDefined = -1;
    QString m_fontName;

    std::vector<QColor> m_colours; // invalid QColor: the "auto" entry
    int m_red = -1, m_green = -1, m_blue = -1;

    QString m_fieldInstruction;
};

void Parser::Run() {
    while (m_pos < m_in.size() && !m_documentClosed) {
        const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
        if (c == '{') {
            ++m_pos;
            OpenGroup();
        } else if (c == '}') {
            ++m_pos;
            CloseGroup();
        } else if (c == '\\') {
            ++m_pos;
            ReadControl();
        } else {
            ++m_pos;
            if (c == '\r' || c == '\n' || c == 0) continue;
            if (m_overflowDepth > 0) continue;
            Top().firstToken = false;
            Character(FromCp1252(c));
        }
    }
    FlushRun();
    ApplyBlockFormat();
}

void Parser::OpenGroup() {
    if (m_overflowDepth > 0 || static_cast<int>(m_stack.size()) > RtfReader::kMaxDepth) {
        ++m_overflowDepth;
        return;
    }
    Top().firstToken = false;
    GroupState inner = Top();
    inner.ignorable = false;
    inner.firstToken = true;
    m_stack.push_back(std::move(inner));
    m_pendingSkip = 0;
}

void Parser::CloseGroup() {
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        return;
    }
    m_pendingSkip = 0;
    if (m_stack.size() <= 1) {
        // The brace that closes the document; what follows it is not part of it.
        m_documentClosed = m_ownOuterGroup;
        return;
    }
    const GroupState closing = m_stack.back();
    m_stack.pop_back();
    if (closing.destination == Destination::FieldInstruction &&
        Top().destination != Destination::FieldInstruction) {
        // HYPERLINK "target": the link applies to the field's result text.
        const QString instruction = m_fieldInstruction.trimmed();
        m_fieldInstruction.clear();
        if (instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
            QString target = instruction.mid(9).trimmed();
            if (target.startsWith(QLatin1Char('"'))) {
                const qsizetype end = target.indexOf(QLatin1Char('"'), 1);
                target = end > 0 ? target.mid(1, end - 1) : target.mid(1);
            }
            if (!target.isEmpty() && static_cast<std::size_t>(m_links.size()) < kMaxTableEntries) {
                m_links.append(target);
                Top().fieldLink = static_cast<int>(m_links.size()) - 1;
            }
        }
    }
    if (closing.destination == Destination::FontTable && Top().destination != Destination::FontTable) {
        m_fontBeingDefined = -1;
        m_fontName.clear();
    }
}

void Parser::ReadControl() {
    if (m_pos >= m_in.size()) return;
    const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
    if (m_overflowDepth > 0) {
        // Inside a skipped deep group only the escaped braces matter: step over them.
        ++m_pos;
        return;
    }
    GroupState& g = Top();
    const bool first = g.firstToken;
    g.firstToken = false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos;
        std::string_view word = m_in.substr(start, m_pos - start);
        if (word.size() > static_cast<std::size_t>(kMaxControlWordLetters)) word = std::string_view();
        bool negative = false;
        bool hasParameter = false;
        long long value = 0;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos]))) {
            if (digits < kMaxParameterDigits) value = value * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        hasParameter = digits > 0;
        value = std::min<long long>(value, INT32_MAX);
        if (negative) value = -value;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
        if (first && g.ignorable && !(word == "fldinst")) {
            g.destination = Destination::Skip;
        }
        ControlWord(word, hasParameter, static_cast<int>(value));
        return;
    }
    ++m_pos;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        Character(c);
        break;
    case '\'': {
        int byte = 0;
        int n = 0;
        while (n < 2 && m_pos < m_in.size() && std::isxdigit(static_cast<unsigned char>(m_in[m_pos]))) {
            const char h = m_in[m_pos];
            byte = byte * 16 +
                   (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
            ++n;
            ++m_pos;
        }
        if (n > 0) Character(FromCp1252(static_cast<unsigned char>(byte)));
        break;
    }
    case '*':
        // Marks the group as a destination a reader may skip; the control
        // word that names it follows.
        if (first) {
            g.ignorable = true;
            g.firstToken = true;
        }
        break;
    case '~':
        Character(0x00A0);
        break;
    case '_':
        Character(0x2011);
        break;
    case '\n':
    case '\r':
        Paragraph();
        break;
    case '\t':
        Character('\t');
        break;
    default: // \- optional hyphen, \| and \: index marks, anything unknown
        break;
    }
}

void Parser::ControlWord(std::string_view w, bool hasParameter, int n) {
    GroupState& g = Top();
    const int on = hasParameter ? n : 1;

    if (w == "bin") {
        // Binary data of the given length follows; step over it.
        const std::size_t skip = hasParameter && n > 0 ? static_cast<std::size_t>(n) : 0;
        m_pos += std::min(skip, m_in.size() - m_pos);
        return;
    }
    if (g.destination == Destination::Skip) return;

    // Destinations: the group that begins with them holds no running text.
    if (w == "fonttbl") {
        g.destination = Destination::FontTable;
        return;
    }
    if (w == "colortbl") {
        g.destination = Destination::ColourTable;
        m_red = m_green = m_blue = -1;
        return;
    }
    if (w == "field") {
        g.fieldLink = -1;
        return;
    }
    if (w == "fldinst") {
        g.destination =
            g.destination == Destination::Skip ? Destination::Skip : Destination::FieldInstruction;
        m_fieldInstruction.clear();
        return;
    }
    if (w == "fldrslt") {
        g.destination = Destination::FieldResult;
        g.chars.link = g.fieldLink;
        return;
    }
    static constexpr std::string_view kSkipped[] = {
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "footer",
        "headerl",
        "headerr",
        "headerf",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "xmlnstbl",
        "generator",
        "revtbl",
        "filetbl",
        "nonshppict",
        "bkmkstart",
        "bkmkend",
        "atnid",
        "atnauthor",
    };
    if (std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped)) {
        g.destination = Destination::Skip;
        return;
    }

    if (g.destination == Destination::ColourTable) {
        if (w == "red")
            m_red = std::clamp(n, 0, 255);
        else if (w == "green")
            m_green = std::clamp(n, 0, 255);
        else if (w == "blue")
            m_blue = std::clamp(n, 0, 255);
        return;
    }
    if (g.destination == Destination::FontTable) {
        if (w == "f" && hasParameter) {
            m_fontBeingDefined = n;
            m_fontName.clear();
        }
        return;
    }

    // Characters and paragraphs
    if (w == "par" || w == "page" || w == "sect" || w == "row") {
        Paragraph();
    } else if (w == "line") {
        Character(0x2028);
    } else if (w == "tab" || w == "cell") {
        Character('\t');
    } else if (w == "u" && hasParameter) {
        const char16_t unit = static_cast<char16_t>(n < 0 ? n + 65536 : n);
        Character(unit);
        m_pendingSkip = g.unicodeSkip;
    } else if (w == "uc" && hasParameter) {
        g.unicodeSkip = std::clamp(n, 0, 10);
    } else if (w == "emdash") {
        Character(0x2014);
    } else if (w == "endash") {
        Character(0x2013);
    } else if (w == "bullet") {
        Character(0x2022);
    } else if (w == "lquote") {
        Character(0x2018);
    } else if (w == "rquote") {
        Character(0x2019);
    } else if (w == "ldblquote") {
        Character(0x201C);
    } else if (w == "rdblquote") {
        Character(0x201D);
    }
    // Character formatting
    else if (w == "plain") {
        const int link = g.chars.link;
        g.chars = CharState{};
        g.chars.link = link;
    } else if (w == "b") {
        g.chars.bold = on != 0;
    } else if (w == "i") {
        g.chars.italic = on != 0;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw") {
        g.chars.underline = on != 0;
    } else if (w == "ulnone") {
        g.chars.underline = false;
    } else if (w == "strike") {
        g.chars.strike = on != 0;
    } else if (w == "f" && hasParameter) {
        g.chars.font = n;
    } else if (w == "fs" && hasParameter) {
        if (n > 0) g.chars.halfPoints = std::min(n, 3276);
    } else if (w == "cf" && hasParameter) {
        g.chars.foreground = n;
    } else if ((w == "cb" || w == "highlight") && hasParameter) {
        g.chars.background = n;
    } else if (w == "super") {
        g.chars.vertical = 1;
    } else if (w == "sub") {
        g.chars.vertical = -1;
    } else if (w == "nosupersub") {
        g.chars.vertical = 0;
    }
    // Paragraph formatting
    else if (w == "pard") {
        g.para = ParaState{};
    } else if (w == "ql") {
        g.para.alignment = Qt::AlignLeft;
    } else if (w == "qr") {
        g.para.alignment = Qt::AlignRight;
    } else if (w == "qc") {
        g.para.alignment = Qt::AlignHCenter;
    } else if (w == "qj") {
        g.para.alignment = Qt::AlignJustify;
    } else if (w == "li" && hasParameter) {
        g.para.leftIndent = std::clamp(n, -31680, 31680);
    } else if (w == "ri" && hasParameter) {
        g.para.rightIndent = std::clamp(n, -31680, 31680);
    } else if (w == "fi" && hasParameter) {
        g.para.firstIndent = std::clamp(n, -31680, 31680);
    } else if (w == "sb" && hasParameter) {
        g.para.spaceBefore = std::clamp(n, 0, 31680);
    } else if (w == "sa" && hasParameter) {
        g.para.spaceAfter = std::clamp(n, 0, 31680);
    } else if (w == "tx" && hasParameter) {
        if (g.para.tabStops.size() < 64) g.para.tabStops.push_back(std::clamp(n, 0, 31680));
    }
    // Anything else (\rtf, \ansi, \deff, \viewkind, \lang, ...) changes nothing we show.
}

void Parser::Character(char16_t c) {
    if (m_pendingSkip > 0) {
        --m_pendingSkip;
        return;
    }
    GroupState& g = Top();
    switch (g.destination) {
    case Destination::Skip:
        return;
    case Destination::FontTable:
        if (c == ';') {
            if (m_fontBeingDefined >= 0 && m_fonts.size() < kMaxTableEntries)
                m_fonts[m_fontBeingDefined] = m_fontName.trimmed();
            m_fontName.clear();
        } else if (m_fontName.size() < 256) {
            m_fontName.append(QChar(c));
        }
        return;
    case Destination::ColourTable:
        if (c == ';') {
            if (m_colours.size() < kMaxTableEntries) {
                if (m_red < 0 && m_green < 0 && m_blue < 0)
                    m_colours.emplace_back();
                else
                    m_colours.emplace_back(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0));
            }
            m_red = m_green = m_blue = -1;
        }
        return;
    case Destination::FieldInstruction:
        if (static_cast<std::size_t>(m_fieldInstruction.size()) < kMaxFieldText)
            m_fieldInstruction.append(QChar(c));
        return;
    case Destination::Text:
    case Destination::FieldResult:
        Emit(c);
        return;
    }
}

void Parser::Emit(char16_t c) {
    // Surrogate halves arrive as two \uN; keep them together in one run.
    if (c >= 0xD800 && c <= 0xDBFF) {
        m_highSurrogate = c;
        return;
    }
    if (m_pendingParagraph) {
        FlushRun();
        ApplyBlockFormat();
        m_cursor.insertBlock(MakeBlockFormat(Top().para));
        m_blockFormatSet = true;
        m_pendingParagraph = false;
    }
    if (!(Top().chars == m_runState)) {
        FlushRun();
        m_runState = Top().chars;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (m_highSurrogate == 0)
            c = 0xFFFD;
        else
            m_run.append(QChar(m_highSurrogate));
    } else if (m_highSurrogate != 0) {
        m_run.append(QChar(0xFFFD));
    }
    m_highSurrogate = 0;
    m_run.append(QChar(c));
}

void Parser::Paragraph() {
    if (Top().destination != Destination::Text && Top().destination != Destination::FieldResult) return;
    // A paragraph mark ends the paragraph it stands in: that paragraph takes
    // the formatting in force now. The next paragraph starts only when text
    // follows, so a document ending in \par has no empty paragraph after it.
    if (m_pendingParagraph) {
        FlushRun();
        ApplyBlockFormat();
        m_cursor.insertBlock();
    }
    FlushRun();
    m_cursor.setBlockFormat(MakeBlockFormat(Top().para));
    m_blockFormatSet = true;
    m_pendingParagraph = true;
}

void Parser::ApplyBlockFormat() {
    if (!m_blockFormatSet) m_cursor.setBlockFormat(MakeBlockFormat(Top().para));
    m_blockFormatSet = false;
}

void Parser::FlushRun() {
    if (m_run.isEmpty()) return;
    m_cursor.insertText(m_run, MakeCharFormat(m_runState));
    m_run.clear();
}

QTextCharFormat Parser::MakeCharFormat(const CharState& s) const {
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    f.setFontPointSize(s.halfPoints / 2.0);
    if (auto it = m_fonts.find(s.font); it != m_fonts.end() && !it->second.isEmpty())
        f.setFontFamilies(QStringList{it->second});
    if (s.foreground >= 0 && static_cast<std::size_t>(s.foreground) < m_colours.size() &&
        m_colours[s.foreground].isValid())
        f.setForeground(m_colours[s.foreground]);
    if (s.background >= 0 && static_cast<std::size_t>(s.background) < m_colours.size() &&
        m_colours[s.background].isValid())
        f.setBackground(m_colours[s.background]);
    if (s.vertical != 0)
        f.setVerticalAlignment(s.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                              : QTextCharFormat::AlignSubScript);
    if (s.link >= 0) {
        f.setAnchor(true);
        f.setAnchorHref(RtfReader::LinkReference(s.link));
    }
    return f;
}

QTextBlockFormat Parser::MakeBlockFormat(const ParaState& p) const {
    QTextBlockFormat f;
    f.setAlignment(p.alignment);
    f.setLeftMargin(p.leftIndent * kPixelsPerTwip);
    f.setRightMargin(p.rightIndent * kPixelsPerTwip);
    f.setTextIndent(p.firstIndent * kPixelsPerTwip);
    f.setTopMargin(p.spaceBefore * kPixelsPerTwip);
    f.setBottomMargin(p.spaceAfter * kPixelsPerTwip);
    if (!p.tabStops.empty()) {
        QList<QTextOption::Tab> tabs;
        for (int twips : p.tabStops)
            tabs.append(QTextOption::Tab(twips * kPixelsPerTwip, QTextOption::LeftTab));
        f.setTabPositions(tabs);
    }
    return f;
}

} // namespace

bool RtfReader::Read(std::string_view rtf, QTextDocument* document) {
    m_links.clear();
    if (!document) return false;
    document->clear();
    if (rtf.size() > kMaxBytes) rtf = rtf.substr(0, kMaxBytes);
    std::size_t start = 0;
    while (start < rtf.size() && std::isspace(static_cast<unsigned char>(rtf[start])))
        ++start;
    const bool isRtf = rtf.substr(start, 5) == "{\\rtf";
    // Past the document's opening brace the parser starts in its outer group.
    Parser parser(isRtf ? rtf.substr(start + 1) : rtf, isRtf, document, m_links);
    // One edit block: the document lays itself out once, not after every run.
    QTextCursor edit(document);
    edit.beginEditBlock();
    parser.Run();
    edit.endEditBlock();
    return isRtf;
}

QString RtfReader::LinkReference(int index) {
    return QStringLiteral("qel:link/%1").arg(index);
}

int RtfReader::LinkIndex(const QString& reference) {
    static const QString prefix = QStringLiteral("qel:link/");
    if (!reference.startsWith(prefix)) return -1;
    bool ok = false;
    const int index = reference.mid(prefix.size()).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}
