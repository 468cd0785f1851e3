#include "views/richtext/rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QStringDecoder>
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
#include <memory>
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

constexpr int kCp1252 = 1252;

// The Windows code page a font's \fcharset stands for; 0 where the
// document's own code page applies (DEFAULT_CHARSET and unknown sets).
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252; // ANSI
    case 2:
        return 1252; // symbol fonts: bytes are glyph numbers, see SymbolGlyph
    case 77:
        return 10000; // Mac Roman
    case 128:
        return 932; // Shift-JIS
    case 129:
        return 949; // Hangul
    case 130:
        return 1361; // Johab
    case 134:
        return 936; // GB2312 / GBK
    case 136:
        return 950; // Big5
    case 161:
        return 1253; // Greek
    case 162:
        return 1254; // Turkish
    case 163:
        return 1258; // Vietnamese
    case 177:
        return 1255; // Hebrew
    case 178:
        return 1256; // Arabic
    case 186:
        return 1257; // Baltic
    case 204:
        return 1251; // Cyrillic
    case 222:
        return 874; // Thai
    case 238:
        return 1250; // Central European
    case 254:
        return 437; // PC 437
    case 255:
        return 850; // OEM
    default:
        return 0;
    }
}

// Lead bytes of the double-byte code pages: such a byte and the one after it
// are one character.
bool IsLeadByte(int codePage, unsigned char b) {
    switch (codePage) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
    case 1361:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

// Names under which Qt's converters know a Windows code page.
QList<QByteArray> DecoderNames(int codePage) {
    switch (codePage) {
    case 10000:
        return {"macintosh", "x-mac-roman"};
    case 932:
        return {"windows-31j", "Shift_JIS"};
    case 936:
        return {"GBK", "windows-936", "GB2312"};
    case 949:
        return {"windows-949", "EUC-KR"};
    case 950:
        return {"windows-950", "Big5"};
    case 1361:
        return {"johab", "x-johab"};
    case 20866:
        return {"KOI8-R"};
    case 21866:
        return {"KOI8-U"};
    case 65001:
        return {"UTF-8"};
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28606) return {"ISO-8859-" + QByteArray::number(codePage - 28590)};
    const QByteArray n = QByteArray::number(codePage);
    return {"windows-" + n, "cp" + n, "IBM" + n};
}

// The fonts whose byte values name pictures rather than letters.
enum class SymbolFont { None, Symbol, Wingdings };

// The bullets and marks that Symbol and Wingdings draw at the byte values
// word processors use for list bullets; 0 for any other byte.
char16_t SymbolGlyph(SymbolFont font, char16_t c) {
    // Word writes symbol-font characters in the private range U+F020..U+F0FF.
    if (c >= 0xF020 && c <= 0xF0FF) c -= 0xF000;
    if (font == SymbolFont::Symbol) {
        switch (c) {
        case 0xB7:
            return 0x2022; // bullet
        case 0xA7:
            return 0x2663; // club
        case 0xA8:
            return 0x2666; // diamond
        case 0xA9:
            return 0x2665; // heart
        case 0xAA:
            return 0x2660; // spade
        case 0xAE:
            return 0x2192; // right arrow
        case 0xD8:
            return 0x00AC; // logical not
        case 0xE0:
            return 0x25CA; // lozenge
        default:
            return 0;
        }
    }
    if (font == SymbolFont::Wingdings) {
        switch (c) {
        case 0x6C:
            return 0x25CF; // black circle
        case 0x6E:
            return 0x25A0; // black square
        case 0x6F:
            return 0x25A1; // white square
        case 0x71:
            return 0x2751; // shadowed white square
        case 0x75:
            return 0x25C6; // black diamond
        case 0x76:
            return 0x2756; // diamond minus white X
        case 0x77:
            return 0x2B25; // black medium diamond
        case 0x9F:
            return 0x2022; // bullet
        case 0xA7:
            return 0x25AA; // black small square
        case 0xA8:
            return 0x25FB; // white medium square
        case 0xAB:
            return 0x2605; // black star
        case 0xD8:
            return 0x27A2; // arrowhead
        case 0xE0:
            return 0x27A8; // heavy arrow
        case 0xFB:
            return 0x2717; // ballot x
        case 0xFC:
            return 0x2714; // heavy check mark
        default:
            return 0;
        }
    }
    return 0;
}

// Limits on what one document may declare; beyond them entries are ignored.
constexpr std::size_t kMaxTableEntries = 4096;
constexpr int kMaxControlWordLetters = 32;
constexpr int kMaxParameterDigits = 10;
constexpr std::size_t kMaxFieldText = 4096;
constexpr std::size_t kMaxDecoders = 32;

// A twip is 1/20 point; the document lays out in pixels at 96 per inch.
constexpr double kPixelsPerTwip = 96.0 / 1440.0;

enum class Destination {
    Text,
    Skip,
    FontTable,
    ColourTable,
    StyleSheet,
    FieldInstruction,
    FieldResult,
    Numbering,     // a paragraph's {\*\pn ...}: how its number is made
    NumberingText, // {\pntxtb ...} or {\pntxta ...} inside it
    RowProperties, // {\*\nesttableprops ...}: only its \nestrow matters
};

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool smallCaps = false;
    bool allCaps = false;
    bool hidden = false;  // \v: not shown
    bool deleted = false; // a tracked deletion: not shown
    int font = -1;
    int halfPoints = 24; // RTF's default size is 12 points
    int foreground = -1; // colour-table index, -1 the default colour
    int background = -1;
    int link = -1;    // index into the link targets
    int vertical = 0; // -1 subscript, 1 superscript
    bool operator==(const CharState&) const = default;
};

// A paragraph's automatic number as the older \pn words describe it.
struct Numbering {
    enum Style { None, Decimal, UpperRoman, LowerRoman, UpperLetter, LowerLetter, Bullet };
    Style style = None;
    int start = 1;
    int level = 0; // 0 the body level, 1..9 outline levels
    QString before, after;
};

struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int tableDepth = 0;        // 0 outside tables, 1 in a table, 2 and more in nested tables
    int list = 0;              // \ls: which list the paragraph's number continues
    std::vector<int> tabStops; // twips
    Numbering numbering;
};

struct GroupState {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;         // fallback characters after \uN
    int fieldLink = -1;          // link of the field group's instruction, for its result
    bool ignorable = false;      // \* seen at the start of this group
    bool firstToken = true;      // nothing read in this group yet
    bool listText = false;       // inside \listtext or \pntext: the number a writer spelled out
    bool numberingAfter = false; // in \pntxta rather than \pntxtb
};

QString Roman(int n, bool upper) {
    static constexpr std::pair<int, const char*> kDigits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    if (n <= 0 || n >= 4000) return QString::number(n);
    QString out;
    for (const auto& [value, digits] : kDigits) {
        while (n >= value) {
            out += QLatin1String(digits);
            n -= value;
        }
    }
    return upper ? out.toUpper() : out;
}

QString Letters(int n, bool upper) {
    if (n <= 0) return QString::number(n);
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(static_cast<char16_t>((upper ? 'A' : 'a') + n % 26)));
        n /= 26;
    }
    return out;
}

// The target of a HYPERLINK field instruction: its URL, its \l location
// (a bookmark), or both as url#location. Switches with arguments (\o tip,
// \t frame) are stepped over.
QString HyperlinkTarget(const QString& instruction) {
    QStringList tokens;
    const QString rest = instruction.mid(9);
    for (qsizetype i = 0; i < rest.size();) {
        if (rest[i].isSpace()) {
            ++i;
        } else if (rest[i] == QLatin1Char('"')) {
            const qsizetype end = rest.indexOf(QLatin1Char('"'), i + 1);
            tokens.append(rest.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? rest.size() : end + 1;
        } else {
            qsizetype end = i;
            while (end < rest.size() && !rest[end].isSpace())
                ++end;
            tokens.append(rest.mid(i, end - i));
            i = end;
        }
    }
    QString url, location;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i];
        if (t.compare(QLatin1String("\\l"), Qt::CaseInsensitive) == 0) {
            if (i + 1 < tokens.size()) location = tokens[++i];
        } else if (t.compare(QLatin1String("\\o"), Qt::CaseInsensitive) == 0 ||
                   t.compare(QLatin1String("\\t"), Qt::CaseInsensitive) == 0) {
            ++i;
        } else if (t.startsWith(QLatin1Char('\\'))) {
            continue;
        } else if (url.isEmpty()) {
            url = t;
        }
    }
    if (location.isEmpty()) return url;
    return url.isEmpty() ? location : url + QLatin1Char('#') + location;
}

class Parser {
public:
    Parser(std::string_view bytes, bool ownOuterGroup, QTextDocument* document, QStringList& links)
        : m_in(bytes), m_ownOuterGroup(ownOuterGroup), m_cursor(document), m_links(links) {}

    void Run();
    bool TextCut() const { return m_textCut; }

private:
    // Tokens
    void ReadControl();
    void ControlWord(std::string_view word, bool hasParameter, int parameter);
    void OpenGroup();
    void CloseGroup();
    void Character(char16_t c);
    void Paragraph();
    void EndParagraph();
    void EndRow(bool nested);

    // Bytes in the document's or the font's code page
    void Byte(unsigned char byte);
    void FlushBytes();
    int CodePage() const;
    SymbolFont SymbolOf(int font) const;
    QStringDecoder* Decoder(int codePage);
    bool DropFallback();

    // Output
    void Emit(char16_t c);
    void EmitNumber();
    void FlushRun();
    void ApplyBlockFormat();
    void StartBlock();
    QTextCharFormat MakeCharFormat(const CharState& s) const;
    const QTextCharFormat& CharFormat(const CharState& s);
    QTextBlockFormat MakeBlockFormat(const ParaState& p) const;
    void ApplyCharacterStyle(int style, CharState& chars) const;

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
    // Formats of the last few character states: a page that alternates a
    // handful of formats builds each one once. Cleared when the font or
    // colour table changes, since the formats are made from them.
    std::vector<std::pair<CharState, QTextCharFormat>> m_formatCache;
    std::size_t m_formatCacheNext = 0;
    bool m_pendingParagraph = false;  // a \par whose new paragraph is not yet needed
    bool m_pendingFromRowEnd = false; // that \par was a row's end, which a \cell does not take back
    bool m_blockFormatSet = false;
    std::size_t m_emitted = 0; // characters put into the document
    bool m_textCut = false;

    // Tables: cells end with \cell (\nestcell in nested tables); the tab that
    // separates a cell from the next is written when the next cell has text.
    int m_cellTabs = 0;
    int m_nestedCellTabs = 0;
    int m_lineDepth = -1; // table depth of the current line's text, -1 while it has none

    // Paragraph numbers: whether this paragraph has shown its number (from
    // \listtext or \pntext, or made here from \pn), and the next number of each list.
    bool m_numberShown = false;
    bool m_makingNumber = false;
    std::map<int, int> m_nextNumber;
    int m_footnotes = 0;

    // Code pages: the document's (\ansicpg, \mac, \pc) and each font's.
    int m_documentCodePage = kCp1252;
    std::map<int, int> m_fontCodePage;
    std::map<int, SymbolFont> m_symbolFonts;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    std::string m_bytes; // \'hh bytes not yet decoded
    int m_bytesCodePage = kCp1252;
    bool m_expectTrailByte = false;

    std::map<int, QString> m_fonts;
    int m_fontBeingDefined = -1;
    QString m_fontName;
    int m_defaultFont = -1;

    std::map<int, CharState> m_charStyles;
    std::size_t m_styleSheetDepth = 0; // stack size of the style sheet group
    int m_styleBeingDefined = -1;

    std::vector<QColor> m_colours; // invalid QColor: the "auto" entry
    int m_red = -1, m_green = -1, m_blue = -1;

    QString m_fieldInstruction;
};

void Parser::Run() {
    while (m_pos < m_in.size() && !m_documentClosed) {
        const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
        if (c == '{') {
            ++m_pos;
            FlushBytes();
            OpenGroup();
        } else if (c == '}') {
            ++m_pos;
            FlushBytes();
            CloseGroup();
        } else if (c == '\\') {
            ++m_pos;
            ReadControl();
        } else {
            ++m_pos;
            if (c == '\r' || c == '\n' || c == 0) continue;
            if (m_overflowDepth > 0) continue;
            if (Top().destination == Destination::Skip) {
                // Picture and object data: hexadecimal digits up to the next
                // group or control word, stepped over without looking at them.
                while (m_pos < m_in.size() && m_in[m_pos] != '{' && m_in[m_pos] != '}' && m_in[m_pos] != '\\')
                    ++m_pos;
                Top().firstToken = false;
                continue;
            }
            Top().firstToken = false;
            if (c >= 0x80 || m_expectTrailByte) {
                Byte(c);
            } else {
                FlushBytes();
                Character(c);
            }
        }
    }
    FlushBytes();
    FlushRun();
    ApplyBlockFormat();
}

bool Parser::DropFallback() {
    if (m_pendingSkip <= 0) return false;
    --m_pendingSkip;
    return true;
}

void Parser::Byte(unsigned char byte) {
    if (DropFallback()) return;
    const int codePage = CodePage();
    if (!m_bytes.empty() && codePage != m_bytesCodePage) FlushBytes();
    m_bytesCodePage = codePage;
    m_bytes.push_back(static_cast<char>(byte));
    m_expectTrailByte = !m_expectTrailByte && IsLeadByte(codePage, byte);
}

void Parser::FlushBytes() {
    m_expectTrailByte = false;
    if (m_bytes.empty()) return;
    const std::string bytes = std::move(m_bytes);
    m_bytes.clear();
    if (m_bytesCodePage != kCp1252 && SymbolOf(Top().chars.font) == SymbolFont::None) {
        if (QStringDecoder* decoder = Decoder(m_bytesCodePage)) {
            decoder->resetState();
            const QString text = decoder->decode(QByteArrayView(bytes.data(), bytes.size()));
            for (QChar c : text)
                Character(c.unicode());
            return;
        }
    }
    for (char b : bytes)
        Character(FromCp1252(static_cast<unsigned char>(b)));
}

int Parser::CodePage() const {
    const GroupState& g = m_stack.back();
    const int font = g.destination == Destination::FontTable ? m_fontBeingDefined : g.chars.font;
    if (auto it = m_fontCodePage.find(font); it != m_fontCodePage.end() && it->second > 0) return it->second;
    return m_documentCodePage;
}

SymbolFont Parser::SymbolOf(int font) const {
    auto it = m_symbolFonts.find(font);
    return it == m_symbolFonts.end() ? SymbolFont::None : it->second;
}

QStringDecoder* Parser::Decoder(int codePage) {
    auto it = m_decoders.find(codePage);
    if (it == m_decoders.end()) {
        // Each code page is looked up once; a file naming ever new ones gets 1252.
        if (m_decoders.size() >= kMaxDecoders) return nullptr;
        std::unique_ptr<QStringDecoder> decoder;
        for (const QByteArray& name : DecoderNames(codePage)) {
            auto candidate = std::make_unique<QStringDecoder>(name.constData());
            if (candidate->isValid()) {
                decoder = std::move(candidate);
                break;
            }
        }
        // No decoder: the bytes are read as code page 1252.
        it = m_decoders.emplace(codePage, std::move(decoder)).first;
    }
    return it->second.get();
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
    if (inner.destination == Destination::StyleSheet && m_stack.size() == m_styleSheetDepth) {
        // A style's definition starts from plain characters.
        inner.chars = CharState{};
        m_styleBeingDefined = -1;
    }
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
            const QString target = HyperlinkTarget(instruction);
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
    if (closing.destination == Destination::NumberingText && Top().destination == Destination::Numbering) {
        Top().para.numbering.before = closing.para.numbering.before;
        Top().para.numbering.after = closing.para.numbering.after;
    }
    if (closing.destination == Destination::Numbering && Top().destination == Destination::Text)
        Top().para.numbering = closing.para.numbering;
}

void Parser::ReadControl() {
    if (m_pos >= m_in.size()) return;
    const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
    if (m_overflowDepth > 0) {
        // Inside a skipped deep group only the escaped braces matter: step over them.
        ++m_pos;
        return;
    }
    if (c != '\'') FlushBytes();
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
        // Starred destinations are skipped unless we read them: field
        // instructions and results (AbiWord stars its results), paragraph
        // numbering, nested-row ends and the style sheet's entries.
        if (first && g.ignorable && word != "fldinst" && word != "fldrslt" && word != "pn" &&
            word != "nesttableprops" &&
            !(g.destination == Destination::StyleSheet && m_stack.size() == m_styleSheetDepth + 1)) {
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
        if (n > 0) Byte(static_cast<unsigned char>(byte));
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

void Parser::ApplyCharacterStyle(int style, CharState& chars) const {
    auto it = m_charStyles.find(style);
    if (it == m_charStyles.end()) return;
    const CharState& s = it->second;
    const CharState plain;
    if (s.bold != plain.bold) chars.bold = s.bold;
    if (s.italic != plain.italic) chars.italic = s.italic;
    if (s.underline != plain.underline) chars.underline = s.underline;
    if (s.strike != plain.strike) chars.strike = s.strike;
    if (s.smallCaps != plain.smallCaps) chars.smallCaps = s.smallCaps;
    if (s.allCaps != plain.allCaps) chars.allCaps = s.allCaps;
    if (s.hidden != plain.hidden) chars.hidden = s.hidden;
    if (s.font != plain.font) chars.font = s.font;
    if (s.halfPoints != plain.halfPoints) chars.halfPoints = s.halfPoints;
    if (s.foreground != plain.foreground) chars.foreground = s.foreground;
    if (s.background != plain.background) chars.background = s.background;
    if (s.vertical != plain.vertical) chars.vertical = s.vertical;
}

// Character formatting words; true when the word was one of them.
bool CharacterFormat(std::string_view w, bool hasParameter, int n, CharState& c, int defaultFont) {
    const int on = hasParameter ? n : 1;
    static constexpr std::string_view kUnderlines[] = {
        "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
        "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
        "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave",
    };
    if (w == "plain") {
        const int link = c.link;
        c = CharState{};
        c.font = defaultFont;
        c.link = link;
    } else if (w == "b") {
        c.bold = on != 0;
    } else if (w == "i") {
        c.italic = on != 0;
    } else if (std::find(std::begin(kUnderlines), std::end(kUnderlines), w) != std::end(kUnderlines)) {
        c.underline = on != 0;
    } else if (w == "ulnone") {
        c.underline = false;
    } else if (w == "strike" || w == "striked") {
        c.strike = on != 0;
    } else if (w == "scaps") {
        c.smallCaps = on != 0;
    } else if (w == "caps") {
        c.allCaps = on != 0;
    } else if (w == "v") {
        c.hidden = on != 0;
    } else if (w == "deleted") {
        c.deleted = on != 0;
    } else if (w == "f" && hasParameter) {
        c.font = n;
    } else if (w == "fs" && hasParameter) {
        if (n > 0) c.halfPoints = std::min(n, 3276);
    } else if (w == "cf" && hasParameter) {
        c.foreground = n;
    } else if ((w == "cb" || w == "highlight" || w == "chcbpat") && hasParameter) {
        c.background = n;
    } else if (w == "super") {
        c.vertical = 1;
    } else if (w == "sub") {
        c.vertical = -1;
    } else if (w == "nosupersub") {
        c.vertical = 0;
    } else if (w == "up") {
        c.vertical = (hasParameter ? n : 6) != 0 ? 1 : 0;
    } else if (w == "dn") {
        c.vertical = (hasParameter ? n : 6) != 0 ? -1 : 0;
    } else {
        return false;
    }
    return true;
}

void Parser::ControlWord(std::string_view w, bool hasParameter, int n) {
    GroupState& g = Top();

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
    if (w == "stylesheet") {
        g.destination = Destination::StyleSheet;
        m_styleSheetDepth = m_stack.size();
        return;
    }
    if (w == "field") {
        g.fieldLink = -1;
        return;
    }
    if (w == "fldinst") {
        g.destination = Destination::FieldInstruction;
        m_fieldInstruction.clear();
        return;
    }
    if (w == "fldrslt") {
        g.destination = Destination::FieldResult;
        g.chars.link = g.fieldLink;
        return;
    }
    if (w == "pn") {
        g.destination = Destination::Numbering;
        g.para.numbering = Numbering{};
        return;
    }
    if (w == "nesttableprops") {
        g.destination = Destination::RowProperties;
        return;
    }
    if (w == "listtext" || w == "pntext") {
        g.listText = true;
        return;
    }
    static constexpr std::string_view kSkipped[] = {
        "info",         "pict",      "object",
        "header",       "footer",    "headerl",
        "headerr",      "headerf",   "footerl",
        "footerr",      "footerf",   "footnote",
        "annotation",   "listtable", "listoverridetable",
        "rsidtbl",      "themedata", "colorschememapping",
        "latentstyles", "datastore", "xmlnstbl",
        "generator",    "revtbl",    "filetbl",
        "nonshppict",   "bkmkstart", "bkmkend",
        "atnid",        "atnauthor", "nonesttables",
        "sn",           "sv",        "objdata",
        "falt",         "panose",    "fname",
    };
    if (std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped)) {
        g.destination = Destination::Skip;
        return;
    }

    switch (g.destination) {
    case Destination::ColourTable:
        if (w == "red")
            m_red = std::clamp(n, 0, 255);
        else if (w == "green")
            m_green = std::clamp(n, 0, 255);
        else if (w == "blue")
            m_blue = std::clamp(n, 0, 255);
        return;
    case Destination::FontTable:
        if (w == "f" && hasParameter) {
            m_fontBeingDefined = n;
            m_fontName.clear();
        } else if (w == "fcharset" && hasParameter && m_fontBeingDefined >= 0 &&
                   m_fontCodePage.size() < kMaxTableEntries) {
            m_fontCodePage[m_fontBeingDefined] = CodePageOfCharset(n);
        } else if (w == "cpg" && hasParameter && n > 0 && m_fontBeingDefined >= 0 &&
                   m_fontCodePage.size() < kMaxTableEntries) {
            m_fontCodePage[m_fontBeingDefined] = n;
        }
        return;
    case Destination::StyleSheet:
        if (w == "cs" && hasParameter)
            m_styleBeingDefined = n;
        else
            CharacterFormat(w, hasParameter, n, g.chars, -1);
        return;
    case Destination::Numbering:
    case Destination::NumberingText: {
        Numbering& num = g.para.numbering;
        if (w == "pntxtb" || w == "pntxta") {
            g.destination = Destination::NumberingText;
            g.numberingAfter = w == "pntxta";
            (g.numberingAfter ? num.after : num.before).clear();
        } else if (w == "pndec") {
            num.style = Numbering::Decimal;
        } else if (w == "pnucrm") {
            num.style = Numbering::UpperRoman;
        } else if (w == "pnlcrm") {
            num.style = Numbering::LowerRoman;
        } else if (w == "pnucltr") {
            num.style = Numbering::UpperLetter;
        } else if (w == "pnlcltr") {
            num.style = Numbering::LowerLetter;
        } else if (w == "pnlvlblt") {
            num.style = Numbering::Bullet;
        } else if (w == "pnlvlbody") {
            num.level = 0;
        } else if (w == "pnlvl" && hasParameter) {
            num.level = std::clamp(n, 0, 9);
        } else if (w == "pnstart" && hasParameter) {
            num.start = std::clamp(n, 0, 1 << 20);
        } else if (w == "bullet" && g.destination == Destination::NumberingText) {
            Character(0x2022);
        } else if (w == "u" && hasParameter && g.destination == Destination::NumberingText) {
            Character(static_cast<char16_t>(n < 0 ? n + 65536 : n));
            m_pendingSkip = g.unicodeSkip;
        }
        return;
    }
    case Destination::RowProperties:
        if (w == "nestrow") EndRow(true);
        return;
    default:
        break;
    }

    // The document's code page and default font
    if (w == "ansicpg" && hasParameter) {
        if (n > 0) m_documentCodePage = n;
        return;
    }
    if (w == "ansi") {
        m_documentCodePage = kCp1252;
        return;
    }
    if (w == "mac") {
        m_documentCodePage = 10000;
        return;
    }
    if (w == "pc") {
        m_documentCodePage = 437;
        return;
    }
    if (w == "pca") {
        m_documentCodePage = 850;
        return;
    }
    if (w == "deff" && hasParameter) {
        m_defaultFont = n;
        if (g.chars.font < 0) g.chars.font = n;
        return;
    }

    // Characters and paragraphs
    if (w == "par" || w == "page" || w == "sect") {
        Paragraph();
    } else if (w == "row") {
        EndRow(false);
    } else if (w == "nestrow") {
        EndRow(true);
    } else if (w == "cell") {
        // The cell's last paragraph mark ends the cell, not a line.
        if (g.destination == Destination::FieldInstruction) return;
        if (!m_pendingFromRowEnd) m_pendingParagraph = false;
        ++m_cellTabs;
    } else if (w == "nestcell") {
        if (g.destination == Destination::FieldInstruction) return;
        if (!m_pendingFromRowEnd) m_pendingParagraph = false;
        ++m_nestedCellTabs;
    } else if (w == "line") {
        Character(0x2028);
    } else if (w == "tab") {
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
    } else if (w == "chftn") {
        // A footnote's mark shows its number; the footnote's text is left out.
        const QString number = QString::number(++m_footnotes);
        for (QChar c : number)
            Character(c.unicode());
    } else if (w == "cs" && hasParameter) {
        ApplyCharacterStyle(n, g.chars);
    } else if (CharacterFormat(w, hasParameter, n, g.chars, m_defaultFont)) {
    }
    // Paragraph formatting
    else if (w == "pard") {
        g.para = ParaState{};
    } else if (w == "intbl") {
        g.para.tableDepth = std::max(g.para.tableDepth, 1);
    } else if (w == "itap" && hasParameter) {
        g.para.tableDepth = std::clamp(n, 0, 64);
    } else if (w == "ls" && hasParameter) {
        g.para.list = n;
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
    // Anything else (\rtf, \viewkind, \lang, ...) changes nothing we show.
}

void Parser::Character(char16_t c) {
    if (DropFallback()) return;
    GroupState& g = Top();
    switch (g.destination) {
    case Destination::Skip:
    case Destination::Numbering:
    case Destination::RowProperties:
        return;
    case Destination::FontTable:
        if (c == ';') {
            if (m_fontBeingDefined >= 0 && m_fonts.size() < kMaxTableEntries) {
                const QString name = m_fontName.trimmed();
                m_fonts[m_fontBeingDefined] = name;
                m_formatCache.clear();
                if (name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
                    m_symbolFonts[m_fontBeingDefined] = SymbolFont::Symbol;
                else if (name.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0)
                    m_symbolFonts[m_fontBeingDefined] = SymbolFont::Wingdings;
            }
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
            m_formatCache.clear();
        }
        return;
    case Destination::StyleSheet:
        if (c == ';') {
            if (m_styleBeingDefined >= 0 && m_charStyles.size() < kMaxTableEntries)
                m_charStyles[m_styleBeingDefined] = g.chars;
            m_styleBeingDefined = -1;
        }
        return;
    case Destination::FieldInstruction:
        if (static_cast<std::size_t>(m_fieldInstruction.size()) < kMaxFieldText)
            m_fieldInstruction.append(QChar(c));
        return;
    case Destination::NumberingText: {
        QString& text = g.numberingAfter ? g.para.numbering.after : g.para.numbering.before;
        if (text.size() < 32) text.append(QChar(c));
        return;
    }
    case Destination::Text:
    case Destination::FieldResult:
        // Symbol fonts draw pictures at byte values; the private range
        // U+F020..U+F0FF is how writers spell those bytes in Unicode.
        if (const char16_t glyph = SymbolGlyph(SymbolOf(g.chars.font), c); glyph != 0)
            c = glyph;
        else if (c >= 0xF020 && c <= 0xF0FF)
            c = FromCp1252(static_cast<unsigned char>(c - 0xF000));
        else if (c >= 0x80 && c < 0xA0)
            c = FromCp1252(static_cast<unsigned char>(c));
        Emit(c);
        return;
    }
}

void Parser::StartBlock() {
    FlushRun();
    ApplyBlockFormat();
    m_cursor.insertBlock(MakeBlockFormat(Top().para));
    m_blockFormatSet = true;
    m_lineDepth = -1;
}

void Parser::Emit(char16_t c) {
    const CharState& chars = Top().chars;
    if (chars.hidden || chars.deleted) return;
    if (m_emitted >= RtfReader::kMaxTextCharacters) {
        m_textCut = true;
        m_documentClosed = true;
        return;
    }
    // Surrogate halves arrive as two \uN; keep them together in one run.
    if (c >= 0xD800 && c <= 0xDBFF) {
        m_highSurrogate = c;
        return;
    }
    if (m_pendingParagraph) {
        StartBlock();
        m_pendingParagraph = false;
        m_pendingFromRowEnd = false;
    }
    const ParaState& para = Top().para;
    const int depth = para.tableDepth;
    // A nested table's rows stand on lines of their own, apart from the text
    // of the cell around them.
    if (m_lineDepth >= 0 && (depth >= 2) != (m_lineDepth >= 2)) StartBlock();
    if (depth == 0) m_cellTabs = m_nestedCellTabs = 0;
    if (!m_makingNumber && !Top().listText && !m_numberShown) {
        m_numberShown = true;
        if (para.numbering.style != Numbering::None) EmitNumber();
    }
    if (Top().listText && c != ' ' && c != '\t') m_numberShown = true;
    m_lineDepth = depth;
    if (!(Top().chars == m_runState)) {
        FlushRun();
        m_runState = Top().chars;
    }
    int& tabs = depth >= 2 ? m_nestedCellTabs : m_cellTabs;
    for (; tabs > 0; --tabs)
        m_run.append(QLatin1Char('\t'));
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
    ++m_emitted;
}

void Parser::EmitNumber() {
    const Numbering& num = Top().para.numbering;
    QString text = num.before;
    if (num.style != Numbering::Bullet) {
        const int list = Top().para.list * 16 + num.level;
        auto it = m_nextNumber.find(list);
        if (it == m_nextNumber.end()) {
            if (m_nextNumber.size() >= kMaxTableEntries) return;
            it = m_nextNumber.emplace(list, num.start).first;
        }
        const int n = it->second < (1 << 24) ? it->second++ : it->second;
        switch (num.style) {
        case Numbering::UpperRoman:
            text += Roman(n, true);
            break;
        case Numbering::LowerRoman:
            text += Roman(n, false);
            break;
        case Numbering::UpperLetter:
            text += Letters(n, true);
            break;
        case Numbering::LowerLetter:
            text += Letters(n, false);
            break;
        default:
            text += QString::number(n);
            break;
        }
    }
    text += num.after;
    if (text.isEmpty()) return;
    text += QLatin1Char(' ');
    m_makingNumber = true;
    for (QChar c : text)
        Emit(c.unicode());
    m_makingNumber = false;
}

void Parser::Paragraph() {
    if (Top().destination != Destination::Text && Top().destination != Destination::FieldResult) return;
    EndParagraph();
}

void Parser::EndParagraph() {
    // A paragraph mark ends the paragraph it stands in: that paragraph takes
    // the formatting in force now. The next paragraph starts only when text
    // follows, so a document ending in \par has no empty paragraph after it.
    if (m_pendingParagraph) StartBlock();
    FlushRun();
    m_cursor.setBlockFormat(MakeBlockFormat(Top().para));
    m_blockFormatSet = true;
    m_pendingParagraph = true;
    m_pendingFromRowEnd = false;
    m_numberShown = false;
}

void Parser::EndRow(bool nested) {
    if (Top().destination == Destination::FieldInstruction) return;
    (nested ? m_nestedCellTabs : m_cellTabs) = 0;
    EndParagraph();
    m_pendingFromRowEnd = true;
}

void Parser::ApplyBlockFormat() {
    if (!m_blockFormatSet) m_cursor.setBlockFormat(MakeBlockFormat(Top().para));
    m_blockFormatSet = false;
}

void Parser::FlushRun() {
    if (m_run.isEmpty()) return;
    m_cursor.insertText(m_run, CharFormat(m_runState));
    m_run.clear();
}

const QTextCharFormat& Parser::CharFormat(const CharState& s) {
    constexpr std::size_t kCachedFormats = 8;
    for (const auto& [state, format] : m_formatCache)
        if (state == s) return format;
    if (m_formatCache.size() < kCachedFormats) {
        m_formatCache.emplace_back(s, MakeCharFormat(s));
        return m_formatCache.back().second;
    }
    auto& slot = m_formatCache[m_formatCacheNext];
    m_formatCacheNext = (m_formatCacheNext + 1) % kCachedFormats;
    slot = {s, MakeCharFormat(s)};
    return slot.second;
}

QTextCharFormat Parser::MakeCharFormat(const CharState& s) const {
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    if (s.allCaps)
        f.setFontCapitalization(QFont::AllUppercase);
    else if (s.smallCaps)
        f.setFontCapitalization(QFont::SmallCaps);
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
    m_message.clear();
    // The page is replaced whole and laid out once, as a new text, when it
    // has been read. Laid out as it is emptied and filled again, it would be
    // laid out twice: its view drops the scroll bar for the empty page and
    // lays the full one out again at the narrower width when the bar comes
    // back. A document without a page size has no layout to hold back.
    struct HeldLayout {
        QTextDocument* document;
        QSizeF pageSize;
        ~HeldLayout() {
            if (!pageSize.isNull()) document->setPageSize(pageSize);
        }
    } held{document, document->pageSize()};
    if (!held.pageSize.isNull()) document->setPageSize(QSizeF(0, 0));
    document->clear();
    const bool fileCut = rtf.size() > kMaxFileBytes;
    if (fileCut) rtf = rtf.substr(0, kMaxFileBytes);
    std::size_t start = 0;
    while (start < rtf.size() && std::isspace(static_cast<unsigned char>(rtf[start])))
        ++start;
    const bool isRtf = rtf.substr(start, 5) == "{\\rtf";
    // Past the document's opening brace the parser starts in its outer group.
    Parser parser(isRtf ? rtf.substr(start + 1) : rtf, isRtf, document, m_links);
    // A page read from a file is not an edit the user could undo: without the
    // undo stack every run is one fragment, not a fragment and a command. One
    // edit block lets the document lay itself out once, not after every run.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor edit(document);
    edit.beginEditBlock();
    parser.Run();
    edit.endEditBlock();
    document->setUndoRedoEnabled(undo);
    const QString page =
        m_sourceName.isEmpty() ? QStringLiteral("The page") : QStringLiteral("The page %1").arg(m_sourceName);
    if (fileCut)
        m_message = QStringLiteral("%1 is larger than %2 MB; only its beginning is shown.")
                        .arg(page)
                        .arg(kMaxFileBytes / (1024 * 1024));
    else if (parser.TextCut())
        m_message = QStringLiteral("%1 holds more than %2 characters of text; only its beginning is shown.")
                        .arg(page)
                        .arg(kMaxTextCharacters);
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
