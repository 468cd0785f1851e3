#pragma once
// Library models: one named model of a model-text library (a task, a
// spectrum-analyser mask or measurement preset, a set of wizard defaults).
// Its variables are defined by the template of its type; reading a model runs
// the text through the interpreter and lets every variable take its value from
// the names the text defined. Problems are collected as text, never thrown.

#include "core/network/symbol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ELTemplate;
class ELObjTemplate;
class ELTemplateBlockLink;
class ExpressionParser;

// Base of the variables of a library model.
class LibVariable : public NQSymbol {
public:
    enum Flags : int {
        kDefaulted = 0x1,       // not defined by the text; the definition's default was taken
        kList = 0x2,            // holds a list of values
        kListWithDefault = 0x4, // the single value holds the list's default
        kUndefined = 0x8,       // not defined by the text
    };

    explicit LibVariable(const char* name) : NQSymbol(name) {}

    int IsVariable() const override { return 1; }

    // Takes the value from the interpreter's symbols by the definition's
    // library name; messages are appended to errors. 0 when one was appended.
    virtual int ReadValue(ExpressionParser& parser, std::string& errors) = 0;
    virtual void OnDefinitionChanged() {}

    int GetFlags() const { return m_flags; }
    ELTemplate* GetDefinition() const { return m_pDefinition; }
    void SetDefinition(ELTemplate* definition) { m_pDefinition = definition; }

protected:
    // Forgets what the previous model gave; false (undefined) without a definition.
    bool StartReading();
    // The text does not define the variable. True where the definition asks
    // for its default: the variable is defaulted and the caller takes the default.
    bool TakesDefaultWhenUndefined();
    // Undefined also when no message follows, so that no caller takes an
    // earlier model's value for this one's; 0 with a message unless optional.
    int MarkUndefined(std::string& errors);
    // Undefined, with "Symbol "<name>" <why>"; 0 for ReadValue.
    int Refuse(std::string& errors, const char* why);

    int m_flags = kUndefined;
    ELTemplate* m_pDefinition = nullptr;
};

// A model-text number taken as a whole number (option bits, a selector's
// value): truncated toward zero. Model text may hold any double; one that no
// int32 holds (and NaN) gives INT32_MIN, the "integer indefinite" of the x86
// conversion that stored models were made with, instead of undefined behaviour.
inline std::int32_t ModelTextToInt32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Runs one model's text as the program reads a library model: the start
// directive, the model's name (in name as soon as it is read, so that a
// syntax error later can name the model), then the statements. BadSyntax
// passes through.
void RunModelText(ExpressionParser& parser, std::string& name);

// A number, a set of option bits or a selector's value.
class LibDouble : public LibVariable {
public:
    explicit LibDouble(const char* name) : LibVariable(name) {}

    int GetKind() const override { return kSymbolKindLibDouble; }
    int GetValueType() const override { return 1; }
    int GetValue(double* out) override;
    int ReadValue(ExpressionParser& parser, std::string& errors) override;

    double GetNumber() const { return m_value; }
    const Vector<double>& GetList() const { return m_list; }

private:
    int ReadNumber(ExpressionParser& parser, std::string& errors);
    int ReadOptions(ExpressionParser& parser, std::string& errors);
    int ReadSelector(ExpressionParser& parser, std::string& errors);

    double m_value = 0;
    Vector<double> m_list;
};

// A text or a list of texts.
class LibString : public LibVariable {
public:
    explicit LibString(const char* name) : LibVariable(name) {}

    int GetKind() const override { return kSymbolKindLibString; }
    int GetValueType() const override { return 4; }
    int ReadValue(ExpressionParser& parser, std::string& errors) override;

    const std::string& GetText() const { return m_text; }
    const std::vector<std::string>& GetList() const { return m_list; }

private:
    std::string m_text;
    std::vector<std::string> m_list;
};

class LibraryObject : public NQSymbolEx {
public:
    explicit LibraryObject(const char* name);
    ~LibraryObject() override;

    int GetKind() const override { return kSymbolKindLibraryObject; }

    // Appends messages for values that are wrong for the model type; runs at
    // the end of every reading. The base finds nothing wrong.
    virtual void Validate(std::string& errors);
    // Binds t, or with null the template named like the object, and finds or
    // creates the variables it defines.
    virtual void BindTemplate(ELObjTemplate* t);

    // Reads one model text ('.model name' ... '.endmodel'). 1 when nothing
    // was reported, else 0 with the report appended to errors.
    int ReadModel(const char* text, std::string& errors);

    // The value of a number or text variable; false (out unchanged) when there
    // is none, it is of the other kind, a list, or undefined.
    bool GetDouble(const char* name, double* out) const;
    bool GetString(const char* name, std::string& out) const;
    // The texts of the variable "views"; the list's default goes to defaultView.
    bool GetViews(std::vector<std::string>& list, std::string* defaultView) const;

    ELObjTemplate* GetTemplate() const { return m_pTemplate; }
    ELTemplateBlockLink* GetBlockLink() const { return m_pBlockLink.get(); }

private:
    ELObjTemplate* m_pTemplate = nullptr;
    std::unique_ptr<ELTemplateBlockLink> m_pBlockLink;
};
