/*
 * Reads a model library from the resource folder, tokenizes it line by line and builds an index of
 * its models. LibTextFile loads at most kMaxBytes, passes the bytes through ApplyLibraryKeystream
 * and marks a file that did not fit. NQLibraryParser decides each line by its first character (a
 * '.' directive, a '<' block, or a skipped line), reads names within a line, and throws BadSyntax
 * naming the line on bad input. ELTemplateLibrary::Open reads the file, refuses one that is too
 * long, and IndexText records each model's name, start offset, end offset and first line, keeping
 * a copy of the text that later model reads cut by offset.
 */
#include "core/parameters/template_library.h"

#include "core/parameters/library_keystream.h"
#include "core/parameters/library_model.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsNameChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}
// A CR of a CR LF line end counts as a blank, so that both line ends index alike.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Folds only ASCII letters, so "MODEL" matches "model"; strings of different lengths never match.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The three index arrays start with room for 64 models and double as needed: the 65th model grows
// them to 128.
constexpr int kInitialIndexSize = 64;
// A syntax report is cut to 1023 characters.
constexpr std::size_t kMaxReportLength = 1023;

} // namespace

std::string ResourceFolder() {
    return InstallFolder() + "res/";
}

// ---------------------------------------------------------------------------

LibTextFile::LibTextFile(const char* name) : m_path(ResourceFolder() + (name ? name : "")) {
    // The file is read as soon as the object is made; a null name leaves the path as the resource
    // folder itself, which is no regular file, so Load gives 0.
    Load();
}

int LibTextFile::Load() {
    // State is reset first, so a failed read leaves the text empty and IsOpen false.
    m_text.clear();
    m_open = false;
    m_tooLong = false;
    std::error_code ec;
    // The error_code overload makes a missing file answer 0 instead of throwing.
    if (!std::filesystem::is_regular_file(m_path, ec)) return 0;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return 0;
    // One byte more than the limit tells a file that is too long from one
    // that fits exactly. A library is read again for every model taken from
    // it, so the buffer is no larger than the file (a size it cannot tell
    // takes the whole limit).
    const std::uintmax_t size = std::filesystem::file_size(m_path, ec);
    m_text.resize(ec ? kMaxBytes + 1
                     : static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, kMaxBytes + 1)));
    in.read(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // Only bad() counts as failure: a read that stops at the end of the file is expected, since
    // the buffer is one byte larger than the file.
    if (in.bad()) {
        m_text.clear();
        return 0;
    }
    // A 2,000-byte file gets a 2,001-byte buffer, reads 2,000 bytes and fits; a 150,000-byte file
    // fills all 100,001 bytes, is marked too long and trimmed to 100,000.
    m_tooLong = got > kMaxBytes;
    m_text.resize(m_tooLong ? kMaxBytes : got);
    // The keystream runs over the kept bytes only, after the trim.
    ApplyLibraryKeystream(m_text.data(), m_text.size());
    m_open = true;
    return 1;
}

// ---------------------------------------------------------------------------

NQLibraryParser::NQLibraryParser(std::string_view text) : m_input(text) {
    // m_token starts as LIBTOK_CR, so the text's first character is read as a line start.
    NextToken();
}

// The error's position is the start of the token being read.
void NQLibraryParser::Fail(const std::string& message) const {
    throw BadSyntax(static_cast<long>(m_tokenStart), message);
}

void NQLibraryParser::CheckLength(std::size_t limit) const {
    // Only the first 15 characters of an over-long name go into the message.
    if (m_name.size() > limit)
        Fail(Format("Line %d: identifier too long - %s...", m_line, m_name.substr(0, 15).c_str()));
}

void NQLibraryParser::ReadIdentifier() {
    m_name.clear();
    while (m_pos < m_input.size() && IsNameChar(m_input[m_pos]))
        m_name += m_input[m_pos++];
    CheckLength(kMaxNameLength);
}

void NQLibraryParser::ReadQuoted() {
    m_name.clear();
    ++m_pos;
    while (m_pos < m_input.size() && m_input[m_pos] != '"') {
        // A quoted name may run over line ends, and each one still counts toward the line number.
        if (m_input[m_pos] == '\n') ++m_line;
        m_name += m_input[m_pos++];
    }
    // A quote that never closes ends the name at the end of the text without an error.
    if (m_pos < m_input.size()) ++m_pos;
    // The limit is one less for a quoted name: 125 characters instead of 126.
    CheckLength(kMaxNameLength - 1);
}

// Skips to and past the line end: CR, or END when the text ends first.
int NQLibraryParser::SkipRestOfLine() {
    const std::size_t end = m_input.find('\n', m_pos);
    if (end == std::string_view::npos) {
        m_pos = m_input.size();
        return m_token = LIBTOK_END;
    }
    m_pos = end + 1;
    // The line is counted at the next NextToken, so an error found at this line end still names
    // this line.
    m_lineEnded = true;
    return m_token = LIBTOK_CR;
}

int NQLibraryParser::NextToken() {
    // A line end belongs to the line it ends: an error found at it names that line.
    if (m_lineEnded) {
        ++m_line;
        m_lineEnded = false;
    }
    const bool lineStart = m_token == LIBTOK_CR;
    m_tokenStart = m_pos;
    if (m_pos >= m_input.size()) return m_token = LIBTOK_END;
    // Only the very first character of a line decides: " .model" with a leading blank is a skipped
    // line, not a directive.
    if (lineStart) {
        const char c = m_input[m_pos];
        if (c == '.') {
            ++m_pos;
            // A '.' must be followed by a letter: ".5" fails.
            if (m_pos >= m_input.size() || !IsLetter(m_input[m_pos]))
                Fail(Format("Line %d: non-alpha character following '.'", m_line));
            ReadIdentifier();
            return m_token = LIBTOK_CONTROL;
        }
        if (c == '<') {
            ++m_pos;
            // m_pos is left just after '<', so SkipBlock reads the block's name next.
            return m_token = LIBTOK_BLOCK;
        }
        // Any other line, a blank one included, is skipped whole and answers LIBTOK_CR.
        return SkipRestOfLine();
    }
    for (;;) {
        m_tokenStart = m_pos;
        if (m_pos >= m_input.size()) return m_token = LIBTOK_END;
        const char c = m_input[m_pos];
        if (IsBlank(c)) {
            ++m_pos;
            continue;
        }
        if (c == '\n') {
            ++m_pos;
            m_lineEnded = true;
            return m_token = LIBTOK_CR;
        }
        if (c == '/') {
            // "//" comments out the rest of the line; a lone '/' is an error.
            if (m_pos + 1 < m_input.size() && m_input[m_pos + 1] == '/') return SkipRestOfLine();
            Fail(Format("Line %d: unexpected '/'", m_line));
        }
        if (IsLetter(c)) {
            ReadIdentifier();
            return m_token = LIBTOK_NAME;
        }
        if (c == '"') {
            ReadQuoted();
            return m_token = LIBTOK_NAME;
        }
        // A token may not begin with a digit or with a symbol such as '='.
        Fail(Format("Line %d: unexpected character '%c'", m_line, c));
    }
}

// The token must be a name; it is returned and the parser moves on to the next token.
std::string NQLibraryParser::GetName() {
    if (m_token != LIBTOK_NAME) Fail("identifier expected");
    std::string name = m_name;
    NextToken();
    return name;
}

void NQLibraryParser::SkipLines() {
    while (m_token == LIBTOK_CR)
        NextToken();
}

// Lines and whole blocks between models are passed over until a directive or the end.
void NQLibraryParser::SkipLinesAndBlocks() {
    for (;;) {
        if (m_token == LIBTOK_CR)
            NextToken();
        else if (m_token == LIBTOK_BLOCK)
            SkipBlock();
        else
            return;
    }
}

void NQLibraryParser::SkipBlock() {
    // m_token is LIBTOK_BLOCK here, not LIBTOK_CR, so NextToken reads within the line and skips
    // blanks before the name.
    NextToken();
    if (m_token != LIBTOK_NAME) Fail(" Block name expected");
    const std::string block = m_name;
    // The name must be followed at once by '>': "<a >" fails.
    if (m_pos >= m_input.size() || m_input[m_pos] != '>') Fail(" Missing '>' after Block name");
    ++m_pos;
    for (;;) {
        for (;;) {
            if (m_pos >= m_input.size()) Fail(Format(" Missing end of block for <%s> ", block.c_str()));
            const char c = m_input[m_pos++];
            if (c == '\n') ++m_line;
            // The body is scanned as raw characters for "</", counting line ends; directives
            // inside a block are never tokenized.
            if (c == '<' && m_pos < m_input.size() && m_input[m_pos] == '/') {
                ++m_pos;
                break;
            }
        }
        m_token = LIBTOK_NAME; // inside a line: the closing name follows "</"
        NextToken();
        if (m_token != LIBTOK_NAME) Fail(" Block name expected after '</'");
        // A closing tag with another name, such as </b> inside <a>, is passed over and the scan
        // goes on.
        if (m_name != block) continue;
        if (m_pos >= m_input.size() || m_input[m_pos] != '>') Fail(" Missing '>' after Block name");
        ++m_pos;
        // Treating the closing tag's line as a new line start makes its line end, or anything
        // after the '>', skip as a non-directive line.
        m_token = LIBTOK_CR; // the rest of the closing line reads as a line start
        NextToken();
        return;
    }
}

// ---------------------------------------------------------------------------

ELTemplateLibrary::ELTemplateLibrary(const char* typeName, IMessageBox* messages)
    : m_typeName(typeName ? typeName : ""), m_messages(messages) {
    // Without a type name the library has no model object of its own.
    if (!m_typeName.empty()) m_ownModel.reset(NewObject());
}

void ELTemplateLibrary::SetFile(const char* name) {
    const std::string wanted = name ? name : "";
    // The same name already opened is not read again; after a failed open the name was cleared, so
    // the next call retries.
    if (wanted == m_fileName && m_opened) return;
    m_fileName = wanted;
    m_opened = Open();
    if (!m_opened) m_fileName.clear();
}

void ELTemplateLibrary::ClearIndex() {
    m_modelNames.clear();
    m_modelCount = 0;
    m_text.clear();
}

void ELTemplateLibrary::ShowMessage(const std::string& text) {
    if (m_messages) m_messages->Show(text, IMessageBox::Ok, 0);
}

int ELTemplateLibrary::Open() {
    ClearIndex();
    if (m_fileName.empty()) return 0;
    // A name without '.' gets the folder hook and ".lib": "filters" becomes GetFolder() +
    // "filters.lib", while "a.lib" is used as given. LibTextFile then puts the resource folder in
    // front of either.
    m_path = m_fileName.find('.') == std::string::npos ? GetFolder() + m_fileName + ".lib" : m_fileName;

    const LibTextFile file(m_path.c_str());
    if (!file.IsOpen()) {
        ShowMessage(Format("Unable to open file %s", m_path.c_str()));
        return 0;
    }
    if (file.IsTooLong()) {
        // Cutting the file would drop its last models without a word, or
        // fail on a model cut in two with a misleading message.
        ShowMessage(Format("Library file %s is longer than %u bytes and was not read", m_path.c_str(),
                           static_cast<unsigned>(LibTextFile::kMaxBytes)));
        return 0;
    }

    std::string report;
    if (!IndexText(file.GetText(), report)) {
        // Syntax errors go to the ReportError hook, not to the message box used for open failures.
        ReportError(m_path.c_str(), report.c_str());
        return 0;
    }
    return 1;
}

bool ELTemplateLibrary::IndexText(std::string_view text, std::string& report) {
    ClearIndex();
    // The arrays are sized only when they are smaller than 64, so a larger earlier size is kept
    // for the next index.
    if (m_startOffsets.count < kInitialIndexSize) {
        m_startOffsets.dimension(kInitialIndexSize);
        m_endOffsets.dimension(kInitialIndexSize);
        m_startLines.dimension(kInitialIndexSize);
    }
    try {
        NQLibraryParser parser(text);
        auto fail = [&parser](const char* format, const std::string& keyword) {
            throw BadSyntax(parser.GetTokenStart(), Format(format, parser.GetLine(), keyword.c_str()));
        };
        while (parser.GetToken() != LIBTOK_END) {
            parser.SkipLinesAndBlocks();
            if (parser.GetToken() == LIBTOK_END) break;
            // After skipping, the token is a directive or the end; a directive other than the
            // start keyword, such as a stray ".endmodel", fails here.
            if (parser.GetToken() != LIBTOK_CONTROL || !EqualIgnoringCase(parser.GetText(), m_startKeyword))
                fail("Line %d: .%s expected", m_startKeyword);
            // A directive's token start is the offset of its '.' in column one, so the model's
            // text begins with its ".model" line.
            const int start = static_cast<int>(parser.GetTokenStart());
            const int line = parser.GetLine();
            parser.NextToken();
            if (parser.GetToken() != LIBTOK_NAME) fail("Line %d: missing %s name", m_startKeyword);
            m_modelNames.push_back(parser.GetName());
            if (m_modelCount >= m_startOffsets.count) {
                m_startOffsets.ResizeKeepingContents(2 * m_startOffsets.count);
                m_endOffsets.ResizeKeepingContents(2 * m_endOffsets.count);
                m_startLines.ResizeKeepingContents(2 * m_startLines.count);
            }
            m_startOffsets[m_modelCount] = start;
            m_startLines[m_modelCount] = line;
            // Anything after the name, as in ".model a b", fails: the name must end the line.
            if (parser.GetToken() != LIBTOK_CR)
                fail("Line %d: <cr> expected following .%s modelname", m_startKeyword);
            // Inside a model any line starting with '.' must be the end keyword; other lines and
            // blocks are skipped.
            parser.SkipLinesAndBlocks();
            if (parser.GetToken() != LIBTOK_CONTROL || !EqualIgnoringCase(parser.GetText(), m_endKeyword))
                fail("Line %d: .%s expected", m_endKeyword);
            parser.NextToken();
            if (parser.GetToken() != LIBTOK_CR) fail("Line %d: <cr> expected following .%s", m_endKeyword);
            parser.NextToken();
            // The next line's start is the end offset, so the model's text includes the end line's
            // line end. For ".model a\nbody\n.endmodel\n", start is 0 and end is 24.
            m_endOffsets[m_modelCount] = static_cast<int>(parser.GetTokenStart());
            parser.SkipLines();
            ++m_modelCount;
        }
        // The text is copied only once every model has parsed, and the offsets count in that copy.
        m_text.assign(text);
        return true;
    } catch (const BadSyntax& e) {
        report = e.message + e.detail;
        if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
        // The index is emptied, so models read before the error are dropped as well.
        ClearIndex();
        return false;
    }
}

int ELTemplateLibrary::FindModel(const char* name) const {
    for (int i = 0; i < m_modelCount; ++i)
        if (m_modelNames[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

bool ELTemplateLibrary::GetModelText(int index, std::string& text) const {
    if (!InRange(index)) return false;
    const int start = m_startOffsets[index];
    const int end = m_endOffsets[index];
    // Offsets are checked against the kept text before it is cut.
    if (start < 0 || end < start || static_cast<std::size_t>(end) > m_text.size()) return false;
    text = m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    return true;
}

int ELTemplateLibrary::ReadModelText(int index, char* buffer, unsigned size) const {
    if (!InRange(index) || !buffer) return 0;
    const unsigned length = static_cast<unsigned>(m_endOffsets[index] - m_startOffsets[index]);
    // The buffer needs one byte for the NUL: a 24-byte model needs a size of at least 25.
    if (size < length + 1) return 0;
    std::string text;
    if (!GetModelText(index, text)) return 0;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return 1;
}

int ELTemplateLibrary::GetModelLine(int index) const {
    return InRange(index) ? m_startLines[index] : 0;
}
int ELTemplateLibrary::GetStartOffset(int index) const {
    return InRange(index) ? m_startOffsets[index] : -1;
}
int ELTemplateLibrary::GetEndOffset(int index) const {
    return InRange(index) ? m_endOffsets[index] : -1;
}

void ELTemplateLibrary::ReportError(const char*, const char*) {}

// With the base's empty folder, "filters" opens as "filters.lib" directly under the resource
// folder.
std::string ELTemplateLibrary::GetFolder() {
    return std::string();
}

// ------------------------------------------------------------- model objects

ELTemplateLibrary::~ELTemplateLibrary() = default;

LibraryObject* ELTemplateLibrary::NewObject() const {
    // The caller owns the returned object.
    auto* model = new LibraryObject(m_typeName.c_str());
    model->BindTemplate(nullptr);
    return model;
}

int ELTemplateLibrary::LoadModel(LibraryObject* model, const char* name) {
    const int index = FindModel(name);
    if (index < 0 || !model) return 0;
    std::string text;
    if (GetModelText(index, text)) {
        std::string errors;
        // ReadModel's errors go into a local string that is not passed on, so the result says only
        // whether the name was found.
        model->ReadModel(text.c_str(), errors);
    }
    return 1;
}
