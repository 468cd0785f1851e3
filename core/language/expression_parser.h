#pragma once
// The interpreter of model text: reads a small program of named numbers,
// texts, lists, arrays and raw text blocks and executes it statement by
// statement, keeping the results as symbols. Errors throw BadSyntax at once.

#include "core/containers.h"
#include "core/language/bad_syntax.h"
#include "core/language/interp_symbols.h"

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// Token codes; single-character tokens are their own character code.
inline constexpr int TOK_NAME = 0;
inline constexpr int TOK_NUMBER = 1;
inline constexpr int TOK_END = 2;
inline constexpr int TOK_DIRECTIVE = 3;
inline constexpr int TOK_STRING = 4;
inline constexpr int TOK_NEWLINE = 5;
inline constexpr int TOK_INTEGER = 6;

class ExpressionParser {
public:
    // Reads the rest of the stream (not owned) as the model text and reads the first token.
    explicit ExpressionParser(std::istream& input);
    ExpressionParser(const ExpressionParser&) = delete;
    ExpressionParser& operator=(const ExpressionParser&) = delete;
    ~ExpressionParser() = default;

    int NextToken(bool skipNewlines);
    // Executes statements until the end of the text or a directive line.
    int Run();
    std::string GetName();
    std::string GetString();

    // Program-defined values ("seeds"): refused (0) when the name exists.
    int DefineNumber(const char* name, double value);
    int DefineString(const char* name, const char* text);

    void ClearUsed();
    bool GetUnusedSymbols(std::vector<std::string>& out) const;

    HashTable<Symbol>& GetVariables() { return m_variables; }
    const HashTable<Symbol>& GetVariables() const { return m_variables; }
    Symbol* FindSymbol(const char* name) const { return m_variables.Find(name); }

    int GetToken() const { return m_token; }
    const std::string& GetText() const { return m_text; }
    double GetRealValue() const { return m_realValue; }
    int GetIntegerValue() const { return m_integerValue; }
    long GetTokenStart() const { return m_tokenStart; }

    // Nesting of parentheses, signs, assignments and lists allowed in one
    // statement: far beyond any model, well within the stack.
    static constexpr int kMaxNesting = 200;

private:
    int Get();
    int Peek() const;
    [[noreturn]] void Throw(const char* message, const std::string& detail = std::string()) const;

    int ReadLineEnd(bool& continued);
    void ReadNumber(int first);
    void ReadWord(int first, const char* tooLong);

    double Expression();
    double Term();
    double Power();
    double Primary();
    double AfterName(const std::string& name);
    double Assign(const std::string& name, bool element, int index);
    double Block();
    Symbol* ReadVector(const std::string& name);
    void Store(const std::string& name, bool element, int index, Symbol* symbol);
    void PushNumber(std::size_t& top, double value);

    std::string m_input;
    std::size_t m_pos = 0;
    long m_base = 0; // stream offset of the first character of m_input

    long m_tokenStart = 0;
    int m_token = TOK_NEWLINE;
    int m_tokensRead = 0;
    double m_realValue = 0.0;
    int m_integerValue = 0;
    std::string m_text;
    int m_depth = 0;

    Vector<double> m_numberStack;
    std::size_t m_stackTop = 0;
    // Enough buckets that a model of thousands of names stays a short search per name.
    static constexpr int kVariableBuckets = 1021;
    // Inserts a new symbol, numbered in definition order.
    void Adopt(Symbol* symbol);

    HashTable<Symbol> m_variables;
    int m_symbolsDefined = 0;
    HashTable<FunctionName> m_functions;
};
