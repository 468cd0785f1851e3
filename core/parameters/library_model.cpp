/*
 * Reads one model of a model-text library into a LibraryObject whose variables come from its bound
 * template. ReadModel builds an ExpressionParser over the text, lets the template define its
 * seeds, runs the text, defines _model and _file, clears the used marks and hands the parser to
 * the block link's ReadValues; symbols left unused afterwards are reported. Each variable's
 * ReadValue first forgets the previous model's flags, then takes a number, a list, option bits, a
 * selector's choice or a text, or marks itself undefined. GetDouble, GetString and GetViews then
 * read the variables by name.
 */
#include "core/parameters/library_model.h"

#include "core/language/expression_parser.h"
#include "core/parameters/template_links.h"
#include "core/parameters/templates.h"
#include "platform/format.h"

#include <optional>
#include <sstream>

namespace {

// Frames the report ReadModel appends on failure: above and below its heading, and once more at
// its end.
const char* const kDashLine = "---------------------------------------\n";

// The names of a selection's list that are defined in the model text. The
// list is ';'-separated and an empty element ends it.
template <class Test> bool AllNames(const std::string& list, Test test) {
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find(';', at);
        const std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // An empty element stops the scan, so in "A;;B" the name B is never tested; an empty list
        // never enters the loop and passes every test.
        if (name.empty()) break;
        if (!test(name)) return false;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return true;
}

bool SelectionHolds(const ELSelection& s, ExpressionParser& parser) {
    // A selection that names nothing never holds, so it cannot act as a catch-all; otherwise every
    // required name must be a defined symbol and every excluded name must not be.
    if (s.requiredNames.empty() && s.excludedNames.empty()) return false;
    auto defined = [&](const std::string& name) { return parser.FindSymbol(name.c_str()) != nullptr; };
    return AllNames(s.requiredNames, defined) &&
           AllNames(s.excludedNames, [&](const std::string& name) { return !defined(name); });
}

} // namespace

void RunModelText(ExpressionParser& parser, std::string& name) {
    while (parser.GetToken() == TOK_NEWLINE)
        parser.NextToken(false);
    parser.NextToken(false); // past the start directive
    name = parser.GetToken() == TOK_STRING ? parser.GetString() : parser.GetName();
    while (parser.GetToken() == TOK_NEWLINE)
        parser.NextToken(false);
    parser.Run();
}

// ---------------------------------------------------------------- LibVariable

bool LibVariable::StartReading() {
    // kUndefined is cleared with the other flags, so nothing from an earlier model carries over;
    // each path below sets the flags it needs.
    m_flags &= ~(kDefaulted | kList | kListWithDefault | kUndefined);
    if (m_pDefinition) return true;
    m_flags |= kUndefined;
    return false;
}

bool LibVariable::TakesDefaultWhenUndefined() {
    // Its callers here call it only after StartReading found a definition, so m_pDefinition is not
    // null.
    if (!(m_pDefinition->GetFlags() & ELTF_DEFAULT_IF_UNDEFINED)) return false;
    m_flags |= kDefaulted;
    return true;
}

int LibVariable::MarkUndefined(std::string& errors) {
    if (m_pDefinition->GetFlags() & ELTF_OPTIONAL) {
        m_flags |= kUndefined;
        return 1;
    }
    return Refuse(errors, "must be defined");
}

int LibVariable::Refuse(std::string& errors, const char* why) {
    m_flags |= kUndefined;
    errors += Format("Symbol \"%s\" %s\n", GetName(), why);
    return 0;
}

// ---------------------------------------------------------------- LibDouble

int LibDouble::GetValue(double* out) {
    // Gives m_value and 1 whatever the flags say, even for an undefined variable or a list; out
    // may be null.
    if (out) *out = m_value;
    return 1;
}

int LibDouble::ReadValue(ExpressionParser& parser, std::string& errors) {
    if (!StartReading()) return 1;
    switch (m_pDefinition->GetType()) {
    case ELT_OPTIONS:
        return ReadOptions(parser, errors);
    case ELT_SELECTOR:
        return ReadSelector(parser, errors);
    default:
        return ReadNumber(parser, errors);
    }
}

int LibDouble::ReadNumber(ExpressionParser& parser, std::string& errors) {
    Symbol* s = parser.FindSymbol(m_pDefinition->GetLibraryName().c_str());
    if (!s) {
        // A number keeps the default as its value yet stays undefined.
        if (m_pDefinition->GetFlags() & ELTF_DEFAULT_IF_UNDEFINED) m_value = m_pDefinition->GetDefault();
        // Unlike ReadOptions and LibString, kDefaulted is not set here, so GetDouble still refuses
        // the defaulted number and a required one still reports "must be defined".
        return MarkUndefined(errors);
    }
    if (s->GetKind() == SYMK_NUMBER) {
        m_value = s->value;
        s->flags |= SYM_USED;
        return 1;
    }
    if (s->GetKind() == SYMK_VECTOR) {
        s->GetVector(m_list);
        m_flags |= kList;
        if (static_cast<VectorSymbol*>(s)->hasDefault) {
            m_value = s->value;
            m_flags |= kListWithDefault;
        }
        s->flags |= SYM_USED;
        return 1;
    }
    // A value of the wrong kind is no value: an earlier model's number must
    // not pass for this model's.
    return Refuse(errors, "must be NUMBER");
}

int LibDouble::ReadOptions(ExpressionParser& parser, std::string& errors) {
    Symbol* s = parser.FindSymbol(m_pDefinition->GetLibraryName().c_str());
    if (!s) {
        if (TakesDefaultWhenUndefined()) {
            // A missing options variable that defaults selects no bits, whatever the definition's
            // default number is.
            m_value = 0;
            return 1;
        }
        return MarkUndefined(errors);
    }
    if (s->GetKind() != SYMK_NUMBER) return Refuse(errors, "must be NUMBER");
    m_value = s->value;
    s->flags |= SYM_USED;
    // Truncated to a whole number first; e.g. 6 against mask 5 has the bit of value 2 outside the
    // mask and is refused, while 4 or 5 passes.
    const unsigned bits = static_cast<unsigned>(ModelTextToInt32(m_value));
    if (bits & ~static_cast<unsigned>(m_pDefinition->GetOptionsMask())) {
        errors += Format("Symbol \"%s\" has unknown options selected\n", GetName());
        return 0;
    }
    return 1;
}

int LibDouble::ReadSelector(ExpressionParser& parser, std::string& errors) {
    const Slist<ELSelection>& selections = m_pDefinition->GetSelectionList();
    // Priorities 1, 2, 3, ... in turn; the chain ends at the first priority
    // that no selection has.
    for (int priority = 1;; ++priority) {
        // Within one priority the first selection in list order that holds wins; e.g. with
        // priorities 1, 1 and 3, priority 2 finds none and ends the chain, so the selection of
        // priority 3 is never tried.
        bool any = false;
        for (const ELSelection* s = selections.head; s; s = s->m_pNext) {
            if (s->priority != priority) continue;
            any = true;
            if (SelectionHolds(*s, parser)) {
                m_value = s->value;
                return 1;
            }
        }
        if (!any) break;
    }
    m_flags |= kUndefined;
    errors += Format("Unable to determine value of \"%s\" from defined parameters\n", GetName());
    return 0;
}

// ---------------------------------------------------------------- LibString

int LibString::ReadValue(ExpressionParser& parser, std::string& errors) {
    if (!StartReading()) return 1;
    Symbol* s = parser.FindSymbol(m_pDefinition->GetLibraryName().c_str());
    if (!s) {
        if (TakesDefaultWhenUndefined()) {
            // A text that defaults is kDefaulted but not undefined, so GetString gives the default
            // text out.
            m_text = m_pDefinition->GetDefaultText();
            return 1;
        }
        return MarkUndefined(errors);
    }
    if (s->GetKind() == SYMK_STRING_VECTOR) {
        auto* v = static_cast<VectorOfStringsSymbol*>(s);
        Vector<std::string> texts;
        v->GetStrings(texts);
        m_list.assign(texts.begin(), texts.end());
        m_flags |= kList;
        if (!v->defaultText.empty()) {
            m_text = v->defaultText;
            m_flags |= kListWithDefault;
        }
        s->flags |= SYM_USED;
        return 1;
    }
    if (s->GetKind() == SYMK_STRING) {
        m_text = static_cast<StringSymbol*>(s)->text;
        s->flags |= SYM_USED;
        return 1;
    }
    return Refuse(errors, "must be type STRING");
}

// ---------------------------------------------------------------- LibraryObject

LibraryObject::LibraryObject(const char* name) : NQSymbolEx(name) {}

LibraryObject::~LibraryObject() {
    // The links refer to the variables; they go before the children do.
    m_pBlockLink.reset();
}

void LibraryObject::Validate(std::string&) {}

void LibraryObject::BindTemplate(ELObjTemplate* t) {
    if (!t) {
        ELObjTemplateManager* manager = GetTemplateManager();
        t = manager ? manager->FindTemplate(GetName()) : nullptr;
    }
    m_pTemplate = t;
    // A new link replaces, and so destroys, the previous one on every bind, and is made even when
    // no template was found.
    auto link = std::make_unique<ELTemplateBlockLink>();
    link->BindLibrary(m_pTemplate, this, -1);
    m_pBlockLink = std::move(link);
}

int LibraryObject::ReadModel(const char* text, std::string& errors) {
    std::string messages;
    std::string syntaxError;
    std::string name;
    // With null text nothing is read and only Validate runs, so the call succeeds unless Validate
    // adds a message.
    if (text) {
        std::istringstream input{std::string(text)};
        std::istringstream nothing;
        std::optional<ExpressionParser> parser;
        bool started = true;
        try {
            // The parser can throw while being built; the name is still empty then, so that
            // message names no model.
            parser.emplace(input);
        } catch (const BadSyntax& e) {
            syntaxError =
                Format("Syntax Error in model %s: %s %s", name.c_str(), e.message.c_str(), e.detail.c_str());
            // A text whose first token is bad runs nothing, yet the variables
            // are still read, from no symbols: none may keep an earlier
            // model's value.
            started = false;
            parser.emplace(nothing);
        }
        if (parser) {
            if (m_pTemplate) m_pTemplate->DefineSeeds(*parser);
            if (started) {
                try {
                    // A syntax error midway keeps the symbols the earlier statements defined, and
                    // the variables are still read from those.
                    RunModelText(*parser, name);
                } catch (const BadSyntax& e) {
                    syntaxError = Format("Syntax Error in model %s: %s %s", name.c_str(), e.message.c_str(),
                                         e.detail.c_str());
                }
            }
            // Defined after the text ran, so a text that defined _model or _file itself makes
            // DefineString fail and the message follows.
            if (!parser->DefineString("_model", name.c_str()))
                messages +=
                    Format("\nError in model \"%s\" - variable \"_model\" already defined\n", name.c_str());
            if (!parser->DefineString("_file", ""))
                messages +=
                    Format("\nError in model \"%s\" - variable \"_file\" already defined\n", name.c_str());
            parser->ClearUsed();
            if (m_pBlockLink) m_pBlockLink->ReadValues(*parser, messages);
            std::vector<std::string> unused;
            if (parser->GetUnusedSymbols(unused)) {
                messages += Format("Error in model \"%s\" - unused symbols:\n", name.c_str());
                for (std::size_t i = 0; i < unused.size(); ++i)
                    messages += unused[i] + ((i + 1) % 4 ? "\t\t" : "\n");
                messages += "\n";
            }
        }
    }
    Validate(messages);
    if (messages.empty() && syntaxError.empty()) return 1;
    errors += Format("\n%sErrors in model \"%s\"\n%s", kDashLine, name.c_str(), kDashLine);
    errors += messages;
    errors += syntaxError;
    errors += kDashLine;
    return 0;
}

bool LibraryObject::GetDouble(const char* name, double* out) const {
    NQSymbol* child = FindChild(name);
    // A number the text omitted keeps its default in m_value but is kUndefined, so false here; an
    // options variable that defaulted is only kDefaulted and gives 0.
    if (!child || child->GetKind() != kSymbolKindLibDouble) return false;
    auto* v = static_cast<LibDouble*>(child);
    if (v->GetFlags() & (LibVariable::kList | LibVariable::kUndefined)) return false;
    if (out) *out = v->GetNumber();
    return true;
}

bool LibraryObject::GetString(const char* name, std::string& out) const {
    NQSymbol* child = FindChild(name);
    if (!child || child->GetKind() != kSymbolKindLibString) return false;
    auto* v = static_cast<LibString*>(child);
    if (v->GetFlags() & (LibVariable::kList | LibVariable::kUndefined)) return false;
    out = v->GetText();
    return true;
}

bool LibraryObject::GetViews(std::vector<std::string>& list, std::string* defaultView) const {
    NQSymbol* child = FindChild("views");
    if (!child || child->GetKind() != kSymbolKindLibString) return false;
    auto* v = static_cast<LibString*>(child);
    // True with the list untouched when views is undefined; false only when no text variable named
    // views exists.
    if (v->GetFlags() & LibVariable::kUndefined) return true;
    if (v->GetFlags() & LibVariable::kList) {
        list.insert(list.end(), v->GetList().begin(), v->GetList().end());
        if (defaultView && (v->GetFlags() & LibVariable::kListWithDefault)) *defaultView = v->GetText();
        return true;
    }
    list.push_back(v->GetText());
    return true;
}
