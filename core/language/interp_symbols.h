#pragma once
// The values a model text defines: numbers, texts, lists of numbers or texts,
// raw text blocks and arrays, each under its name in the interpreter's table.

#include "core/containers.h"

#include <string>

// Base of every element of the interpreter's variable table: its name. The
// link to the next element of its bucket is kept by Symbol, typed.
class nlink {
public:
    explicit nlink(const char* name) : m_name(name ? name : "") {}
    nlink(const nlink&) = delete;
    nlink& operator=(const nlink&) = delete;
    virtual ~nlink() = default;

    const char* GetName() const { return m_name.c_str(); }

private:
    std::string m_name;
};

// Symbol flags.
inline constexpr int SYM_USED = 0x1;       // a library variable took its value
inline constexpr int SYM_PREDEFINED = 0x2; // defined by the program before the text ran

// Symbol kinds (Symbol::GetKind).
inline constexpr int SYMK_NUMBER = 1;
inline constexpr int SYMK_VECTOR = 2;
inline constexpr int SYMK_STRING = 3;
inline constexpr int SYMK_BLOCK = 4;
inline constexpr int SYMK_STRING_VECTOR = 5;
inline constexpr int SYMK_ARRAY = 6;

class Symbol : public nlink {
public:
    explicit Symbol(const char* name, double value = 0.0) : nlink(name), value(value) {}
    virtual int GetKind() const { return SYMK_NUMBER; }
    // Copies a list of numbers into out and returns its count; 0 for other kinds.
    virtual int GetVector(Vector<double>& /*out*/) const { return 0; }

    double value;
    int flags = 0;
    int order = 0; // place in the order the text defined its names
    Symbol* m_pNext = nullptr;
};

// A list of numbers, with an optional default element kept as the value.
class VectorSymbol : public Symbol {
public:
    explicit VectorSymbol(const char* name) : Symbol(name) {}
    int GetKind() const override { return SYMK_VECTOR; }
    int GetVector(Vector<double>& out) const override;

    Vector<double> numbers;
    int count = 0;
    bool hasDefault = false;
};

class StringSymbol : public Symbol {
public:
    StringSymbol(const char* name, std::string text) : Symbol(name), text(std::move(text)) {}
    int GetKind() const override { return SYMK_STRING; }

    std::string text;
};

// Raw text between <name> and </name>, line ends unchanged.
class BlockSymbol : public Symbol {
public:
    BlockSymbol(const char* name, std::string text) : Symbol(name), text(std::move(text)) {}
    int GetKind() const override { return SYMK_BLOCK; }
    int GetSize() const { return static_cast<int>(text.size()); }

    std::string text;
};

// A list of texts, with an optional default text (empty when none).
class VectorOfStringsSymbol : public Symbol {
public:
    explicit VectorOfStringsSymbol(const char* name) : Symbol(name) {}
    int GetKind() const override { return SYMK_STRING_VECTOR; }
    virtual int GetStrings(Vector<std::string>& out) const;

    Vector<std::string> texts;
    int count = 0;
    std::string defaultText;
};

// name.dim = n: n elements, each empty (null) or an owned symbol.
class ArraySymbol : public Symbol {
public:
    ArraySymbol(const char* name, int dimension);
    ~ArraySymbol() override;
    int GetKind() const override { return SYMK_ARRAY; }

    Vector<Symbol*> elements;
    int dimension;
};

// An entry of the interpreter's function table.
struct FunctionName {
    FunctionName(const char* name, double (*function)(double)) : name(name), function(function) {}
    const char* GetName() const { return name.c_str(); }

    std::string name;
    double (*function)(double);
    FunctionName* m_pNext = nullptr;
};
