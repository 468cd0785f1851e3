/*
 * Tokenizes and executes model text held in memory: the constructor copies the stream into a
 * string and reads the first token, NextToken turns characters into tokens and handles directives,
 * comment lines and '+' continuations at line starts, and Run executes statements until the end or
 * a later directive. Statements go through a recursive descent of Expression, Term, Power and
 * Primary, where a name leads to AfterName for calls, .dim, subscripts, assignment or plain reads.
 * Assign and Store create, update or replace symbols in the variable table, which Adopt numbers in
 * definition order. ReadVector gathers list elements on a shared number stack, and Block captures
 * raw text up to its closing tag.
 */
#include "core/language/expression_parser.h"

#include "core/numbers/eng_numbers.h"
#include "platform/format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

// Longest name, and longest run of whole-number digits, accepted; one character more throws.
constexpr std::size_t kMaxNameLength = 510;
// Largest n accepted by name.dim = n; 0 is accepted, and a negative n cannot appear because '-' is
// a token of its own.
constexpr int kMaxDimension = 100;

// Newline is left out because it ends a statement and is returned as a token.
bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Only a letter starts a name; digits and '_' may only follow it.
bool IsNameChar(int c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}
// Each of these is returned as its own token code; '/' and '.' are handled apart because each can
// start something longer.
bool IsOperator(int c) {
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '^':
    case '{':
    case '}':
    case ';':
        return true;
    default:
        return false;
    }
}

// Counts one level of nesting for as long as it lives.
class NestingLevel {
public:
    // Used in Primary: the destructor undoes the count even when a Throw unwinds, so a failed
    // statement does not leave the depth raised.
    explicit NestingLevel(int& depth) : m_depth(depth) { ++m_depth; }
    ~NestingLevel() { --m_depth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& m_depth;
};

// Gives the number stack back to the level that was filling it.
class StackMark {
public:
    // Records the stack top on entry and restores it on exit, also when an exception unwinds, so
    // elements a nested list pushed never count in the enclosing list.
    explicit StackMark(std::size_t& top) : m_top(top), m_mark(top) {}
    ~StackMark() { m_top = m_mark; }
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;
    std::size_t Mark() const { return m_mark; }

private:
    std::size_t& m_top;
    std::size_t m_mark;
};

// Null both for a missing symbol and for any other kind, so callers test one pointer.
ArraySymbol* AsArray(Symbol* s) {
    return s && s->GetKind() == SYMK_ARRAY ? static_cast<ArraySymbol*>(s) : nullptr;
}

} // namespace

// When tellg fails, m_base is 0 and error positions count from the start of m_input. Starting
// m_token as TOK_NEWLINE makes the first token a line start, so a leading '.' directive or ';'
// comment line is recognised.
ExpressionParser::ExpressionParser(std::istream& input)
    : m_numberStack(64), m_variables(kVariableBuckets), m_functions(15) {
    const std::streampos start = input.tellg();
    m_base = start == std::streampos(-1) ? 0 : static_cast<long>(start);
    m_input.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    m_token = TOK_NEWLINE;
    NextToken(false);
}

// Bytes come back as unsigned values so one above 127 is never mistaken for the -1 of end of text.
int ExpressionParser::Get() {
    if (m_pos >= m_input.size()) return -1;
    return static_cast<unsigned char>(m_input[m_pos++]);
}

int ExpressionParser::Peek() const {
    if (m_pos >= m_input.size()) return -1;
    return static_cast<unsigned char>(m_input[m_pos]);
}

// Every error is positioned at the start of the current token, not at the character being read.
void ExpressionParser::Throw(const char* message, const std::string& detail) const {
    throw BadSyntax(m_base + static_cast<long>(m_tokenStart), message, detail);
}

// A first of -1 reads a name with no given first character, as after a directive's '.', so that
// name may be empty.
void ExpressionParser::ReadWord(int first, const char* tooLong) {
    m_text.clear();
    if (first >= 0) m_text += static_cast<char>(first);
    while (IsNameChar(Peek())) {
        m_text += static_cast<char>(Get());
        if (m_text.size() > kMaxNameLength) Throw(tooLong);
    }
}

// Reads a number whose first character NextToken has already consumed; a first of '.' means the
// text began with a point followed by a digit. A letter after the number for which
// SIPrefixExponent gives a nonzero exponent is consumed and multiplies the value by that power of
// ten.
void ExpressionParser::ReadNumber(int first) {
    std::string digits;
    if (first != '.') {
        digits += static_cast<char>(first);
        while (IsDigit(Peek())) {
            digits += static_cast<char>(Get());
            if (digits.size() > kMaxNameLength) Throw("Syntax error - Number has too many digits");
        }
    }
    // A leading '.' forces the real path even though digits is empty.
    const int next = first == '.' ? '.' : Peek();
    if (next == '.' || next == 'e' || next == 'E') {
        std::string real = digits;
        if (first == '.') {
            real += '.';
        } else if (next == '.') {
            real += static_cast<char>(Get());
        }
        while (IsDigit(Peek()))
            real += static_cast<char>(Get());
        // The exponent is taken only when 'e' is followed by digits, with an optional sign
        // between; in '3e' or '3e+x' the 'e' is not consumed as an exponent.
        if (Peek() == 'e' || Peek() == 'E') {
            std::size_t ahead = m_pos + 1;
            if (ahead < m_input.size() && (m_input[ahead] == '+' || m_input[ahead] == '-')) ++ahead;
            if (ahead < m_input.size() && IsDigit(static_cast<unsigned char>(m_input[ahead]))) {
                while (m_pos < ahead)
                    real += static_cast<char>(Get());
                while (IsDigit(Peek()))
                    real += static_cast<char>(Get());
            }
        }
        m_realValue = StrToDoubleC(real.c_str(), nullptr);
        // The Peek check keeps end of text, whose -1 is narrowed to a char above, from counting as
        // a prefix.
        if (const int exponent = SIPrefixExponent(static_cast<char>(Peek())); exponent != 0 && Peek() >= 0) {
            Get();
            m_realValue *= std::pow(10.0, exponent);
        }
        m_token = TOK_NUMBER;
        return;
    }
    m_realValue = StrToDoubleC(digits.c_str(), nullptr);
    // A whole number followed by a prefix letter becomes TOK_NUMBER, so it can no longer serve as
    // a dimension or an index.
    if (const int exponent = SIPrefixExponent(static_cast<char>(next)); exponent != 0 && next >= 0) {
        Get();
        m_realValue *= std::pow(10.0, exponent);
        m_token = TOK_NUMBER;
        return;
    }
    // A whole number keeps its exact value for arithmetic; as a dimension or
    // an index it saturates, which every such use refuses or ignores. Leading
    // zeros do not count towards the saturation: 0000000005 is 5.
    long long whole = 0;
    // Capping at INT_MAX on each step keeps whole * 10 + 9 inside long long however many digits
    // follow.
    for (char d : digits)
        whole = std::min<long long>(whole * 10 + (d - '0'), INT_MAX);
    m_integerValue = static_cast<int>(whole);
    m_token = TOK_INTEGER;
}

// Only lists pass skipNewlines, because line ends inside braces do not end the statement. The new
// token is returned and also left in m_token.
int ExpressionParser::NextToken(bool skipNewlines) {
    const bool lineStart = m_token == TOK_NEWLINE;
    ++m_tokensRead;
    m_tokenStart = m_pos;
    // Directives and ';' comment lines are recognised only directly after a newline token or at
    // the start; elsewhere ';' is a separator.
    if (lineStart) {
        if (Peek() == '.') {
            Get();
            ReadWord(-1, "Syntax error - Name too long");
            return m_token = TOK_DIRECTIVE;
        }
        // The newline that ends the comment line is left unread, so it still ends the statement
        // unless newlines are being skipped.
        if (Peek() == ';') {
            while (Peek() >= 0 && Peek() != '\n')
                Get();
        }
    }
    for (;;) {
        m_tokenStart = m_pos;
        const int c = Get();
        if (c < 0) return m_token = TOK_END;
        if (IsBlank(c)) continue;
        if (c == '\n') {
            if (skipNewlines) continue;
            // Only a '+' as the very first character counts: blanks before it leave a newline
            // token followed by a '+' operator.
            if (Peek() == '+') {
                // A line starting with '+' continues the one before.
                Get();
                continue;
            }
            return m_token = TOK_NEWLINE;
        }
        // Strings have no escapes and end at the next '"'; an unclosed string runs to the end of
        // the text without error.
        if (c == '"') {
            m_text.clear();
            for (int s = Get(); s >= 0 && s != '"'; s = Get())
                m_text += static_cast<char>(s);
            return m_token = TOK_STRING;
        }
        // '//' starts a comment to the end of the line at any position; its newline is still read
        // as a token.
        if (c == '/') {
            if (Peek() == '/') {
                while (Peek() >= 0 && Peek() != '\n')
                    Get();
                continue;
            }
            return m_token = '/';
        }
        if (c == '.') {
            if (IsDigit(Peek())) {
                ReadNumber('.');
                return m_token;
            }
            return m_token = '.';
        }
        if (IsDigit(c)) {
            ReadNumber(c);
            return m_token;
        }
        if (IsLetter(c)) {
            ReadWord(c, "Syntax error - Name too long");
            return m_token = TOK_NAME;
        }
        if (IsOperator(c)) return m_token = c;
        // Any other character outside a string, including '_' at the start of a token or a byte
        // above 127, throws here.
        Throw("Syntax error - bad token");
    }
}

// A directive as the very first token is stepped over so execution can start; stepping over reads
// on from the directive's name, so the rest of that line runs as a statement. Any later directive
// stops Run and stays the current token for the caller. Each statement's value is discarded, and
// the result is always 0.
int ExpressionParser::Run() {
    if (m_token == TOK_DIRECTIVE && m_tokensRead == 1) NextToken(false);
    for (;;) {
        if (m_token == TOK_END || m_token == TOK_DIRECTIVE) return 0;
        if (m_token == TOK_NEWLINE || m_token == ';') {
            NextToken(false);
            continue;
        }
        Expression();
    }
}

std::string ExpressionParser::GetName() {
    if (m_token != TOK_NAME) Throw("identifier expected");
    std::string name = m_text;
    NextToken(false);
    return name;
}

std::string ExpressionParser::GetString() {
    if (m_token != TOK_STRING) Throw("string expected");
    std::string text = m_text;
    NextToken(false);
    return text;
}

// Refused with 0 when the name exists. The predefined flag keeps the symbol out of the unused
// list, but a text or list assignment in the model replaces it with a symbol that has no flags.
int ExpressionParser::DefineNumber(const char* name, double value) {
    if (m_variables.Find(name)) return 0;
    auto symbol = std::make_unique<Symbol>(name, value);
    symbol->flags |= SYM_PREDEFINED;
    Adopt(symbol.release());
    return 1;
}

int ExpressionParser::DefineString(const char* name, const char* text) {
    if (m_variables.Find(name)) return 0;
    auto symbol = std::make_unique<StringSymbol>(name, text ? text : "");
    symbol->flags |= SYM_PREDEFINED;
    Adopt(symbol.release());
    return 1;
}

// Array elements are not in the table, so only top-level symbols are cleared.
void ExpressionParser::ClearUsed() {
    for (Symbol* s = m_variables.First(); s; s = m_variables.Next(s))
        s->flags &= ~SYM_USED;
}

void ExpressionParser::Adopt(Symbol* symbol) {
    symbol->order = ++m_symbolsDefined;
    m_variables.Insert(symbol);
}

bool ExpressionParser::GetUnusedSymbols(std::vector<std::string>& out) const {
    // Listed in the order the text defined them, whatever their buckets.
    std::vector<const Symbol*> unused;
    // Array elements are not in the table and are never listed; the result is true when at least
    // one name is listed.
    for (Symbol* s = m_variables.First(); s; s = m_variables.Next(s))
        if (!(s->flags & (SYM_USED | SYM_PREDEFINED))) unused.push_back(s);
    std::sort(unused.begin(), unused.end(),
              [](const Symbol* a, const Symbol* b) { return a->order < b->order; });
    out.clear();
    for (const Symbol* s : unused)
        out.emplace_back(s->GetName());
    return !out.empty();
}

// A '<' opens a block only at the start of an expression; after an operator it reaches Primary and
// throws. '+' and '-' group to the left: 5 - 2 - 1 gives 2.
double ExpressionParser::Expression() {
    if (m_token == '<') return Block();
    double value = Term();
    while (m_token == '+' || m_token == '-') {
        const int op = m_token;
        NextToken(false);
        const double right = Term();
        value = op == '+' ? value + right : value - right;
    }
    return value;
}

double ExpressionParser::Term() {
    double value = Power();
    while (m_token == '*' || m_token == '/') {
        const int op = m_token;
        NextToken(false);
        const double right = Power();
        if (op == '*') {
            value *= right;
        } else {
            // The check comes before the division, so a zero divisor throws instead of giving an
            // infinity; the error is positioned at the token after the divisor.
            if (right == 0.0) Throw("Divide by zero");
            value /= right;
        }
    }
    return value;
}

// '^' chains left to right: 2^3^2 is (2^3)^2 = 64. The base must be positive even for whole
// exponents, and a sign binds before '^', so -2^2 and (-2)^2 both throw while 2^-1 gives 0.5.
double ExpressionParser::Power() {
    double value = Primary();
    while (m_token == '^') {
        if (value <= 0.0) Throw("power of negative or zero");
        NextToken(false);
        value = std::pow(value, Primary());
    }
    return value;
}

double ExpressionParser::Primary() {
    // Every recursion within a statement passes through here (signs, parentheses, assignments,
    // nested lists), so this one check bounds the depth of the whole descent.
    NestingLevel level(m_depth);
    if (m_depth > kMaxNesting) Throw("Syntax error - nesting too deep");
    switch (m_token) {
    case TOK_NUMBER:
    // Both number tokens read m_realValue, which ReadNumber also sets for whole numbers, so a
    // saturated integer still has its exact value here.
    case TOK_INTEGER: {
        const double value = m_realValue;
        NextToken(false);
        return value;
    }
    case '(': {
        NextToken(false);
        const double value = Expression();
        if (m_token != ')') Throw(" ) expected");
        NextToken(false);
        return value;
    }
    case '+':
        NextToken(false);
        return Primary();
    case '-':
        NextToken(false);
        return -Primary();
    // An operand missing at the very end of the text reads as 1.0 and consumes nothing.
    case TOK_END:
        return 1.0;
    case TOK_NAME: {
        // The name is copied before NextToken overwrites m_text.
        const std::string name = m_text;
        NextToken(false);
        return AfterName(name);
    }
    default:
        Throw("Bad syntax - primary expected");
    }
}

double ExpressionParser::AfterName(const std::string& name) {
    switch (m_token) {
    case '(': {
        // A function takes exactly one argument: Primary parses the parenthesised expression, so
        // f(1, 2) throws ' ) expected'.
        const FunctionName* function = m_functions.Find(name.c_str());
        if (!function) Throw("Undefined Function - ", name);
        return function->function(Primary());
    }
    case '.': {
        NextToken(false);
        if (m_token != TOK_NAME || m_text != "dim") Throw("Undefined property of - ", name);
        NextToken(false);
        if (m_token == '=') {
            NextToken(false);
            // Only a whole-number literal up to kMaxDimension is accepted; an expression or a
            // prefixed number throws.
            if (m_token != TOK_INTEGER || m_integerValue > kMaxDimension) Throw("bad .dim for ", name);
            const int dimension = m_integerValue;
            // An existing symbol of that name, of any kind, is kept unchanged, yet the statement
            // still yields the requested n.
            if (!m_variables.Find(name.c_str()))
                Adopt(std::make_unique<ArraySymbol>(name.c_str(), dimension).release());
            NextToken(false);
            return dimension;
        }
        const ArraySymbol* array = AsArray(m_variables.Find(name.c_str()));
        if (!array) Throw("Undefined property of - ", name);
        return array->dimension;
    }
    case '=':
        NextToken(false);
        return Assign(name, false, 0);
    case '[': {
        NextToken(false);
        // The index must be a literal; a saturated one is INT_MAX and fails the range checks.
        if (m_token != TOK_INTEGER) Throw("Bad index for - ", name);
        const int index = m_integerValue;
        // The array is checked before ']' is read, so these errors point at the index token.
        const ArraySymbol* array = AsArray(m_variables.Find(name.c_str()));
        if (!array) Throw("Dimension array before using subscripts - ", name);
        NextToken(false);
        if (m_token != ']') Throw("missing ']' for - ", name);
        NextToken(false);
        if (m_token == '=') {
            NextToken(false);
            // Assign looks the array up again, because the right-hand side may redefine the name.
            return Assign(name, true, index);
        }
        // Reading an element that was never assigned, or one outside 0..dimension-1, throws.
        if (index < 0 || index >= array->dimension || !array->elements[index])
            Throw("Undefined array element of - ", name);
        return array->elements[index]->value;
    }
    default: {
        // A symbol of any kind reads as its value field: a number list gives its default element,
        // or 0 without one, and texts, blocks and arrays give 0 unless a numeric assignment set
        // it.
        const Symbol* symbol = m_variables.Find(name.c_str());
        if (!symbol) Throw("Undefined Symbol - ", name);
        return symbol->value;
    }
    }
}

// Stores a new symbol under the name, or in an element of the array of that
// name, replacing what was there. The array is looked up only now: the
// right-hand side may itself have redefined the name (a[0] = a = "x").
void ExpressionParser::Store(const std::string& name, bool element, int index, Symbol* symbol) {
    // Taking ownership first means the new symbol is deleted on every early return.
    std::unique_ptr<Symbol> fresh(symbol);
    if (element) {
        ArraySymbol* array = AsArray(m_variables.Find(name.c_str()));
        // If the name no longer names an array, or the index is out of range, the new symbol is
        // discarded without an error.
        if (!array || index < 0 || index >= array->dimension) return;
        delete array->elements[index];
        array->elements[index] = fresh.release();
        return;
    }
    // The replaced symbol is unlinked and deleted, and the new one is adopted with a new order
    // number and no flags, so it counts as defined last. Element symbols are never adopted: they
    // stay out of the table and carry the array's name.
    if (Symbol* old = m_variables.Find(name.c_str())) {
        m_variables.Remove(old);
        delete old;
    }
    Adopt(fresh.release());
}

double ExpressionParser::Assign(const std::string& name, bool element, int index) {
    if (m_token == TOK_STRING) {
        std::string text = m_text;
        NextToken(false);
        Store(name, element, index, new StringSymbol(name.c_str(), std::move(text)));
        return 0.0;
    }
    // A list may only go to a name or element not yet defined; the check runs before the list is
    // read, so the error points at the '{'.
    if (m_token == '{') {
        bool used = false;
        if (element) {
            const ArraySymbol* array = AsArray(m_variables.Find(name.c_str()));
            used = array && index >= 0 && index < array->dimension && array->elements[index];
        } else {
            used = m_variables.Find(name.c_str()) != nullptr;
        }
        if (used) Throw("Vector Name already used: ", name);
        Store(name, element, index, ReadVector(name));
        return 0.0;
    }
    // A numeric value updates an existing symbol in place, keeping its kind, flags and order:
    // after s = "x" then s = 5, s is still a text symbol whose value is 5.
    const double value = Expression();
    if (element) {
        ArraySymbol* array = AsArray(m_variables.Find(name.c_str()));
        // When the index is out of range, or the name is no longer an array, the value is still
        // returned but stored nowhere: after a.dim = 3, a[5] = 2 yields 2 and a[5] stays
        // undefined.
        if (array && index >= 0 && index < array->dimension) {
            if (array->elements[index])
                array->elements[index]->value = value;
            else
                array->elements[index] = new Symbol(name.c_str(), value);
        }
        return value;
    }
    if (Symbol* existing = m_variables.Find(name.c_str()))
        existing->value = value;
    else
        Adopt(std::make_unique<Symbol>(name.c_str(), value).release());
    return value;
}

// Grows by doubling, from 64 when empty, and keeps the values below top.
void ExpressionParser::PushNumber(std::size_t& top, double value) {
    if (top >= static_cast<std::size_t>(m_numberStack.count))
        m_numberStack.ResizeKeepingContents(m_numberStack.count > 0 ? m_numberStack.count * 2 : 64);
    m_numberStack[static_cast<int>(top++)] = value;
}

// Called with the current token on '{'. A first element that is a text makes a list of texts, all
// of which must be texts; anything else, including {}, makes a list of numbers. After the '}' the
// next token is read without skipping newlines, so the statement's line end still ends it.
Symbol* ExpressionParser::ReadVector(const std::string& name) {
    NextToken(true);
    if (m_token == TOK_STRING) {
        auto strings = std::make_unique<VectorOfStringsSymbol>(name.c_str());
        std::vector<std::string> texts{m_text};
        NextToken(true);
        for (;;) {
            if (m_token == '}') break;
            if (m_token == ';') {
                NextToken(true);
                if (m_token != TOK_STRING) Throw("default element must be string ");
                // A text list's default must itself be a text and must be the last thing before
                // '}'.
                strings->defaultText = m_text;
                NextToken(true);
                if (m_token != '}') Throw("Missing '}' after default value ");
                break;
            }
            if (m_token == TOK_END) Throw("Missing '}' ");
            if (m_token != ',') Throw("Missing ',' ");
            NextToken(true);
            if (m_token != TOK_STRING) Throw("all elements must be strings ");
            texts.push_back(m_text);
            NextToken(true);
        }
        NextToken(false);
        strings->count = static_cast<int>(texts.size());
        strings->texts.dimension(strings->count);
        for (int i = 0; i < strings->count; ++i)
            strings->texts[i] = texts[static_cast<std::size_t>(i)];
        return strings.release();
    }
    auto numbers = std::make_unique<VectorSymbol>(name.c_str());
    if (m_token == '}') {
        NextToken(false);
        return numbers.release();
    }
    // Elements go on the shared stack above whatever an enclosing list holds.
    StackMark mark(m_stackTop);
    for (;;) {
        const double element = Expression();
        PushNumber(m_stackTop, element);
        // Newlines after an element are skipped here because Expression reads its tokens without
        // skipping them.
        while (m_token == TOK_NEWLINE)
            NextToken(true);
        if (m_token == '}') break;
        if (m_token == ';') {
            NextToken(true);
            // The default may be any expression; it becomes the list's value and must be the last
            // thing before '}'.
            const double fallback = Expression();
            while (m_token == TOK_NEWLINE)
                NextToken(true);
            if (m_token != '}') Throw("Missing '}' after default value ");
            numbers->value = fallback;
            numbers->hasDefault = true;
            break;
        }
        if (m_token == TOK_END) Throw("Missing '}' ");
        if (m_token != ',') Throw("Missing ',' ");
        NextToken(true);
    }
    // The count is only what this level pushed. For {1, b = {2, 3}, 4} the mark is 0: 1 fills slot
    // 0, the inner list uses slots 1 and 2 and resets the top to 1, b's assignment yields 0 for
    // slot 1, 4 fills slot 2, giving {1, 0, 4}.
    numbers->count = static_cast<int>(m_stackTop - mark.Mark());
    numbers->numbers.dimension(numbers->count);
    for (int i = 0; i < numbers->count; ++i)
        numbers->numbers[i] = m_numberStack[static_cast<int>(mark.Mark()) + i];
    NextToken(false);
    return numbers.release();
}

// The text runs from just after the first '>' to just before the matching '</'. A '</' followed by
// another name stays in the text and the search goes on, but every '</' must be followed by a
// name, or this throws.
double ExpressionParser::Block() {
    NextToken(false);
    if (m_token != TOK_NAME) Throw(" Block name expected");
    const std::string name = m_text;
    NextToken(false);
    if (m_token != '>') Throw(" Missing '>' after Block name");
    // m_pos is just past the '>', because NextToken read nothing beyond it.
    const std::size_t textStart = m_pos;
    for (;;) {
        const std::size_t close = m_input.find("</", m_pos);
        if (close == std::string::npos) {
            // The reader is left at the end of the text before throwing.
            m_pos = m_input.size();
            Throw(Format(" Missing end of block for <%s> ", name.c_str()).c_str());
        }
        m_pos = close + 2;
        NextToken(false);
        if (m_token != TOK_NAME) Throw(" Block name expected after '</'");
        if (m_text != name) continue;
        NextToken(false);
        if (m_token != '>') Throw(" Missing '>' after Block name");
        // When the name already exists, the block is read past but not stored, so the first
        // definition stays.
        if (!m_variables.Find(name.c_str()))
            Adopt(std::make_unique<BlockSymbol>(name.c_str(), m_input.substr(textStart, close - textStart))
                      .release());
        NextToken(false);
        return 0.0;
    }
}
