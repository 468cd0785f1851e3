/*
 * Translates between the YAML source of templates and ELObjTemplate records, in both directions.
 * SourceReader walks a parsed document from the top: ReadTemplateSource checks the format and the
 * file's keys, ObjTemplate builds each template, Definition builds each of its definitions, and a
 * definition's blocks recurse back into ObjTemplate. Every check ends in Fail, which throws
 * TemplateSourceError tagged with file, line and column. The writing side mirrors this with
 * EmitObjTemplate and EmitDefinition, leaving out fields still equal to a freshly constructed
 * record's. Both sides share the kTypes and kFlags tables, so each name that is read is also the
 * name that is written.
 */
#include "tools/templatec/template_source.h"

#include "tools/common/source_rules.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

namespace {

// Pairs a source keyword with its stored value; lookups scan the table linearly and stop at the
// first match.
struct NamedValue {
    const char* name;
    std::int32_t value;
};

// A type value missing from this table is written as its plain number, which Named reads back
// unchanged.
constexpr NamedValue kTypes[] = {
    {"double", ELT_DOUBLE},     {"string", ELT_STRING}, {"options", ELT_OPTIONS},
    {"selector", ELT_SELECTOR}, {"switch", ELT_SWITCH}, {"format", ELT_FORMAT},
};

// EmitFlags prints names in this table's order, so this order fixes the order of flag lists in
// dumped sources.
constexpr NamedValue kFlags[] = {
    {"integer", ELTF_INTEGER},
    {"auto_digits", ELTF_AUTO_DIGITS},
    {"double_flag4", ELTF_DOUBLE_FLAG4},
    {"min_inclusive", ELTF_MIN_INCLUSIVE},
    {"min_exclusive", ELTF_MIN_EXCLUSIVE},
    {"max_inclusive", ELTF_MAX_INCLUSIVE},
    {"max_exclusive", ELTF_MAX_EXCLUSIVE},
    {"eng_multipliers", ELTF_ENG_MULTIPLIERS},
    {"step_add", ELTF_STEP_ADD},
    {"step_multiply", ELTF_STEP_MULTIPLY},
    {"default_if_undefined", ELTF_DEFAULT_IF_UNDEFINED},
    {"optional", ELTF_OPTIONAL},
    {"hidden", ELTF_HIDDEN},
    {"editable", ELTF_EDITABLE},
    {"step_on_grid", ELTF_STEP_ON_GRID},
    {"check_toggle", ELTF_CHECK_TOGGLE},
    {"alt_toggle", ELTF_ALT_TOGGLE},
    {"help_icon", ELTF_HELP_ICON},
    {"flat_blocks", ELTF_FLAT_BLOCKS},
};

// ---------------------------------------------------------------- reading

class SourceReader {
public:
    // m_source is used only as the prefix of error messages.
    explicit SourceReader(std::string sourceName) : m_source(std::move(sourceName)) {}

    [[noreturn]] void Fail(const YAML::Node& at, const std::string& what) const {
        const YAML::Mark m = at.Mark();
        std::string where = m_source;
        if (!m.is_null()) where += ":" + std::to_string(m.line + 1) + ":" + std::to_string(m.column + 1);
        throw TemplateSourceError(where + ": " + what);
    }

    // Only rejects unknown keys; required keys are checked by each caller. Every key must itself
    // be scalar text, or Text fails on it.
    void RequireMap(const YAML::Node& n, const char* what, std::initializer_list<const char*> keys) const {
        if (!n.IsMap()) Fail(n, std::string(what) + " must be a mapping");
        for (const auto& kv : n) {
            const std::string key = Text(kv.first);
            bool known = false;
            for (const char* k : keys)
                known = known || key == k;
            if (!known) Fail(kv.first, "unknown key '" + key + "' in " + what);
        }
    }

    // Maps, sequences and keys given with no value are not scalars and are rejected here, so every
    // text field must be spelled out.
    std::string Text(const YAML::Node& n) const {
        if (!n.IsScalar()) Fail(n, "a text is expected");
        return n.Scalar();
    }

    // Whole numbers in decimal or 0x hex; masks may use all 32 bits.
    std::int32_t Int(const YAML::Node& n) const {
        const std::string s = Text(n);
        // strtoll sets errno only on a range error and never clears it, so it is reset first.
        errno = 0;
        char* end = nullptr;
        // Base 0 takes decimal, 0x hex and also a leading 0 as octal: "010" reads as 8.
        const long long v = std::strtoll(s.c_str(), &end, 0);
        // The empty check is needed because strtoll on "" leaves end at the start, where *end is
        // '\0'. The range runs from INT32_MIN up to UINT32_MAX so that masks such as 0xFFFFFFFF
        // are accepted.
        if (s.empty() || *end != '\0' || errno != 0 || v < INT32_MIN ||
            v > static_cast<long long>(UINT32_MAX))
            Fail(n, "'" + s + "' is not a 32-bit whole number");
        // Keeps the low 32 bits as a signed pattern: 0xFFFFFFFF becomes -1 and 0x80000000 becomes
        // INT32_MIN, while -1 stays -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFFll));
    }

    double Real(const YAML::Node& n) const {
        const std::string s = Text(n);
        double d = 0;
        if (!ReadSourceNumber(s, d)) Fail(n, "'" + s + "' is not a number");
        return d;
    }

    // A leading digit or '-' sends the text to Int, bypassing the table, so type "7" yields 7.
    // Fail never returns, which is why the function needs no final return.
    std::int32_t Named(const YAML::Node& n, const NamedValue* table, std::size_t size,
                       const char* what) const {
        const std::string s = Text(n);
        // A number stands for a value that has no name (yet).
        if (!s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == '-')) return Int(n);
        for (std::size_t i = 0; i < size; ++i)
            if (s == table[i].name) return table[i].value;
        Fail(n, "unknown " + std::string(what) + " '" + s + "'");
    }

    // A scalar is one whole number, such as "0x30"; a list is the OR of names or numbers, so a
    // repeated flag does no harm and an empty list gives 0.
    std::int32_t Flags(const YAML::Node& n) const {
        if (n.IsScalar()) return Int(n);
        if (!n.IsSequence()) Fail(n, "flags must be a list of flag names or a number");
        std::uint32_t bits = 0;
        for (const auto& f : n) {
            const std::string s = Text(f);
            bits |= static_cast<std::uint32_t>(Named(f, kFlags, std::size(kFlags), "flag"));
        }
        return static_cast<std::int32_t>(bits);
    }

    // Only name is required; key and reserved keep the constructor's values when absent.
    // Definitions and seeds are added in source order, each seed needing both a name and a value.
    std::unique_ptr<ELObjTemplate> ObjTemplate(const YAML::Node& n) const {
        RequireMap(n, "a template", {"name", "key", "reserved", "definitions", "seeds"});
        if (!n["name"]) Fail(n, "a template needs a name");
        auto t = std::make_unique<ELObjTemplate>(Text(n["name"]));
        if (n["key"]) t->SetKey(Int(n["key"]));
        if (n["reserved"]) t->SetReserved(Int(n["reserved"]));
        if (const YAML::Node defs = n["definitions"]) {
            if (!defs.IsSequence()) Fail(defs, "definitions must be a list");
            // release hands the raw pointer to the template as soon as the definition is fully
            // read.
            for (const auto& d : defs)
                t->AppendDefinition(Definition(d).release());
        }
        if (const YAML::Node seeds = n["seeds"]) {
            if (!seeds.IsSequence()) Fail(seeds, "seeds must be a list");
            for (const auto& s : seeds) {
                RequireMap(s, "a seed", {"name", "value"});
                if (!s["name"] || !s["value"]) Fail(s, "a seed needs a name and a value");
                t->AddSeed(Text(s["name"]), Real(s["value"]));
            }
        }
        return t;
    }

    // The setters run in this fixed order whatever the order of keys in the source. name is
    // shorthand that sets variable and library to the same text, so combining it with either is
    // rejected.
    std::unique_ptr<ELTemplate> Definition(const YAML::Node& n) const {
        RequireMap(n, "a definition",
                   {"type",    "name",         "variable",   "library",   "caption",  "flags",
                    "level",   "reserved",     "help_id",    "highlight", "show",     "step",
                    "unit",    "min",          "max",        "precision", "default",  "default_text",
                    "options", "options_mask", "selections", "blocks",    "text_tip", "icon_tip"});
        auto d = std::make_unique<ELTemplate>();
        if (!n["type"]) Fail(n, "a definition needs a type");
        d->SetType(Named(n["type"], kTypes, std::size(kTypes), "type"));
        if (n["name"]) {
            if (n["variable"] || n["library"]) Fail(n, "give either name or variable and library");
            d->SetVariableName(Text(n["name"]));
            d->SetLibraryName(Text(n["name"]));
        }
        if (n["variable"]) d->SetVariableName(Text(n["variable"]));
        if (n["library"]) d->SetLibraryName(Text(n["library"]));
        if (n["caption"]) d->SetCaption(Text(n["caption"]));
        if (n["flags"]) d->SetFlags(Flags(n["flags"]));
        if (n["level"]) d->SetLevelChange(Int(n["level"]));
        if (n["reserved"]) d->SetReserved(Int(n["reserved"]));
        if (n["help_id"]) d->SetHelpId(Int(n["help_id"]));
        if (n["highlight"]) d->SetHighlightMask(Int(n["highlight"]));
        if (n["show"]) d->SetShowMask(Int(n["show"]));
        if (n["step"]) d->SetStep(Real(n["step"]));
        if (n["unit"]) d->SetUnit(Text(n["unit"]));
        if (n["min"]) d->SetMin(Real(n["min"]));
        if (n["max"]) d->SetMax(Real(n["max"]));
        if (n["precision"]) d->SetPrecision(Int(n["precision"]));
        if (n["default"]) d->SetDefault(Real(n["default"]));
        if (n["default_text"]) d->SetDefaultText(Text(n["default_text"]));
        if (n["options_mask"]) d->SetOptionsMask(Int(n["options_mask"]));
        if (n["text_tip"]) d->SetTextTip(Text(n["text_tip"]));
        if (n["icon_tip"]) d->SetIconTip(Text(n["icon_tip"]));
        if (const YAML::Node opts = n["options"]) {
            if (!opts.IsSequence()) Fail(opts, "options must be a list");
            for (const auto& o : opts) {
                RequireMap(o, "an option", {"text", "bits", "reserved", "reserved_text"});
                // The option is appended first and then filled through the pointer; each key left
                // out keeps ELOption's initial value.
                auto* option = new ELOption;
                d->AppendOption(option);
                if (o["text"]) option->text = Text(o["text"]);
                if (o["bits"]) option->bits = Int(o["bits"]);
                if (o["reserved"]) option->reserved = Int(o["reserved"]);
                if (o["reserved_text"]) option->reservedText = Text(o["reserved_text"]);
            }
        }
        if (const YAML::Node sels = n["selections"]) {
            if (!sels.IsSequence()) Fail(sels, "selections must be a list");
            // Selections are read like options; required and excluded are kept as single texts,
            // unsplit.
            for (const auto& s : sels) {
                RequireMap(s, "a selection",
                           {"text", "value", "priority", "required", "excluded", "flag", "reserved"});
                auto* sel = new ELSelection;
                d->AppendSelection(sel);
                if (s["text"]) sel->text = Text(s["text"]);
                if (s["value"]) sel->value = Int(s["value"]);
                if (s["priority"]) sel->priority = Int(s["priority"]);
                if (s["required"]) sel->requiredNames = Text(s["required"]);
                if (s["excluded"]) sel->excludedNames = Text(s["excluded"]);
                if (s["flag"]) sel->flag = Int(s["flag"]);
                if (s["reserved"]) sel->reserved = Int(s["reserved"]);
            }
        }
        // Each block is a complete template read by ObjTemplate, so blocks can nest inside blocks
        // to any depth.
        if (const YAML::Node blocks = n["blocks"]) {
            if (!blocks.IsSequence()) Fail(blocks, "blocks must be a list");
            for (const auto& b : blocks)
                d->AppendNested(ObjTemplate(b).release());
        }
        return d;
    }

private:
    std::string m_source;
};

// ---------------------------------------------------------------- writing

std::string RealText(double v) {
    char buf[64];
    // The shortest text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the string is built from the range up to r.ptr.
    return std::string(buf, r.ptr);
}

// Prints the unsigned 32-bit pattern in uppercase hex: -1 becomes "0xFFFFFFFF", which Int reads
// back as -1.
std::string HexText(std::int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

// Each named bit is printed and cleared from rest; any bits left after every name are printed once
// as hex at the end. Flags ORs names and numbers back together, giving the same value.
void EmitFlags(YAML::Emitter& out, std::int32_t flags) {
    std::uint32_t rest = static_cast<std::uint32_t>(flags);
    out << YAML::Key << "flags" << YAML::Value << YAML::Flow << YAML::BeginSeq;
    for (const NamedValue& f : kFlags) {
        if (rest & static_cast<std::uint32_t>(f.value)) {
            out << f.name;
            rest &= ~static_cast<std::uint32_t>(f.value);
        }
    }
    if (rest) out << HexText(static_cast<std::int32_t>(rest));
    out << YAML::EndSeq;
}

// Returns nullptr for a type not in kTypes, and the caller then writes the number instead.
const char* TypeName(std::int32_t type) {
    for (const NamedValue& t : kTypes)
        if (t.value == type) return t.name;
    return nullptr;
}

void EmitObjTemplate(YAML::Emitter& out, const ELObjTemplate& t);

void EmitDefinition(YAML::Emitter& out, const ELTemplate& d) {
    // A default-constructed ELTemplate supplies the initial values to compare against. The reader
    // also starts from a default ELTemplate, so leaving an unchanged field out still restores it.
    const ELTemplate fresh;
    out << YAML::BeginMap;
    const char* type = TypeName(d.GetType());
    out << YAML::Key << "type" << YAML::Value << (type ? std::string(type) : std::to_string(d.GetType()));
    // Mirrors the reader's shorthand: one name key when both texts are equal and non-empty; when
    // both are empty, neither key is written.
    if (d.GetVariableName() == d.GetLibraryName() && !d.GetVariableName().empty()) {
        out << YAML::Key << "name" << YAML::Value << d.GetVariableName();
    } else {
        if (!d.GetVariableName().empty())
            out << YAML::Key << "variable" << YAML::Value << d.GetVariableName();
        if (!d.GetLibraryName().empty()) out << YAML::Key << "library" << YAML::Value << d.GetLibraryName();
    }
    auto text = [&](const char* key, const std::string& v) {
        if (!v.empty()) out << YAML::Key << key << YAML::Value << v;
    };
    // Compares bytes rather than values, so -0.0 differs from 0.0 and is written, while a NaN
    // equal to the initial bit pattern is left out.
    auto real = [&](const char* key, double v, double initial) {
        if (std::memcmp(&v, &initial, sizeof v) != 0) out << YAML::Key << key << YAML::Value << RealText(v);
    };
    auto integer = [&](const char* key, std::int32_t v, std::int32_t initial) {
        if (v != initial) out << YAML::Key << key << YAML::Value << std::to_string(v);
    };
    // Masks are written in hex whenever they are non-zero; Int accepts the 0x form on reading.
    auto mask = [&](const char* key, std::int32_t v) {
        if (v != 0) out << YAML::Key << key << YAML::Value << HexText(v);
    };
    text("caption", d.GetCaption());
    if (d.GetFlags()) EmitFlags(out, d.GetFlags());
    integer("level", d.GetLevelChange(), fresh.GetLevelChange());
    integer("reserved", d.GetReserved(), fresh.GetReserved());
    integer("help_id", d.GetHelpId(), fresh.GetHelpId());
    mask("highlight", d.GetHighlightMask());
    mask("show", d.GetShowMask());
    real("default", d.GetDefault(), fresh.GetDefault());
    text("default_text", d.GetDefaultText());
    text("unit", d.GetUnit());
    real("min", d.GetMin(), fresh.GetMin());
    real("max", d.GetMax(), fresh.GetMax());
    real("step", d.GetStep(), fresh.GetStep());
    mask("precision", d.GetPrecision());
    text("text_tip", d.GetTextTip());
    text("icon_tip", d.GetIconTip());
    mask("options_mask", d.GetOptionsMask());
    // text and bits are always written, even when empty or zero, so each option shows both;
    // reserved is written only when it differs from a fresh option's.
    if (d.GetOptionList().count) {
        const ELOption freshOption;
        out << YAML::Key << "options" << YAML::Value << YAML::BeginSeq;
        for (const ELOption* o = d.GetOptionList().head; o; o = o->m_pNext) {
            // Flow style keeps each option on one line, as {text: ..., bits: 0x...}.
            out << YAML::Flow << YAML::BeginMap;
            out << YAML::Key << "text" << YAML::Value << o->text;
            out << YAML::Key << "bits" << YAML::Value << HexText(o->bits);
            if (o->reserved != freshOption.reserved)
                out << YAML::Key << "reserved" << YAML::Value << std::to_string(o->reserved);
            if (!o->reservedText.empty())
                out << YAML::Key << "reserved_text" << YAML::Value << o->reservedText;
            out << YAML::EndMap;
        }
        out << YAML::EndSeq;
    }
    if (d.GetSelectionList().count) {
        const ELSelection freshSelection;
        out << YAML::Key << "selections" << YAML::Value << YAML::BeginSeq;
        for (const ELSelection* s = d.GetSelectionList().head; s; s = s->m_pNext) {
            out << YAML::Flow << YAML::BeginMap;
            out << YAML::Key << "text" << YAML::Value << s->text;
            // value is always written; the other selection fields only when they differ from a
            // fresh selection's.
            out << YAML::Key << "value" << YAML::Value << std::to_string(s->value);
            if (s->priority != freshSelection.priority)
                out << YAML::Key << "priority" << YAML::Value << std::to_string(s->priority);
            if (!s->requiredNames.empty()) out << YAML::Key << "required" << YAML::Value << s->requiredNames;
            if (!s->excludedNames.empty()) out << YAML::Key << "excluded" << YAML::Value << s->excludedNames;
            if (s->flag != freshSelection.flag)
                out << YAML::Key << "flag" << YAML::Value << std::to_string(s->flag);
            if (s->reserved != freshSelection.reserved)
                out << YAML::Key << "reserved" << YAML::Value << std::to_string(s->reserved);
            out << YAML::EndMap;
        }
        out << YAML::EndSeq;
    }
    // Nested blocks are written through EmitObjTemplate, the same path used for top-level
    // templates.
    if (d.GetNested()) {
        out << YAML::Key << "blocks" << YAML::Value << YAML::BeginSeq;
        for (const ELObjTemplate* b = d.GetNested()->head; b; b = b->m_pNext)
            EmitObjTemplate(out, *b);
        out << YAML::EndSeq;
    }
    out << YAML::EndMap;
}

void EmitObjTemplate(YAML::Emitter& out, const ELObjTemplate& t) {
    out << YAML::BeginMap;
    out << YAML::Key << "name" << YAML::Value << t.GetName();
    // key is written only when it is not -1; reserved only when non-zero.
    if (t.GetKey() != -1) out << YAML::Key << "key" << YAML::Value << std::to_string(t.GetKey());
    if (t.GetReserved() != 0)
        out << YAML::Key << "reserved" << YAML::Value << std::to_string(t.GetReserved());
    if (t.GetFirst()) {
        out << YAML::Key << "definitions" << YAML::Value << YAML::BeginSeq;
        for (const ELTemplate* d = t.GetFirst(); d; d = d->GetNext())
            EmitDefinition(out, *d);
        out << YAML::EndSeq;
    }
    if (t.GetSeeds().count) {
        out << YAML::Key << "seeds" << YAML::Value << YAML::BeginSeq;
        // Seed values go through RealText, so each double reads back exactly.
        for (const SymbolSeed& s : t.GetSeeds()) {
            out << YAML::Flow << YAML::BeginMap << YAML::Key << "name" << YAML::Value << s.name << YAML::Key
                << "value" << YAML::Value << RealText(s.value) << YAML::EndMap;
        }
        out << YAML::EndSeq;
    }
    out << YAML::EndMap;
}

} // namespace

// Templates are appended as soon as each is read, so a failure partway through leaves the earlier
// templates in out.
void ReadTemplateSource(const std::string& text, const std::string& sourceName, ELObjTemplateManager& out) {
    SourceReader reader(sourceName);
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        // A YAML syntax error is reported with the same 1-based file:line:column prefix as Fail
        // uses.
        throw TemplateSourceError(sourceName + ":" + std::to_string(e.mark.line + 1) + ":" +
                                  std::to_string(e.mark.column + 1) + ": " + e.msg);
    }
    // The format is checked before the keys, so a file in another format reports that and not an
    // unknown key.
    if (const std::string problem = SourceFormatProblem(root); !problem.empty()) {
        // Points at the format value when there is one, otherwise at the whole document.
        reader.Fail(root.IsMap() && root["format"] ? root["format"] : root, problem);
    }
    reader.RequireMap(root, "the file", {"format", "templates"});
    const YAML::Node list = root["templates"];
    // A file holding only the format key is valid and adds nothing.
    if (!list) return;
    if (!list.IsSequence()) reader.Fail(list, "templates must be a list");
    for (const auto& t : list)
        out.AppendTemplate(reader.ObjTemplate(t).release());
}

// format is written first, ahead of the templates, which is where ReadTemplateSource checks it.
std::string WriteTemplateSource(const ELObjTemplateManager& templates) {
    YAML::Emitter out;
    out.SetIndent(2);
    out << YAML::BeginMap << YAML::Key << "format" << YAML::Value << kSourceFormat;
    out << YAML::Key << "templates" << YAML::Value << YAML::BeginSeq;
    for (const ELObjTemplate* t = templates.GetTemplates().head; t; t = t->m_pNext)
        EmitObjTemplate(out, *t);
    out << YAML::EndSeq << YAML::EndMap;
    // The emitter records its first error, so one check after all output catches a problem
    // anywhere.
    if (!out.good()) throw TemplateSourceError("cannot write the source: " + out.GetLastError());
    // The newline is added so the returned text ends with one.
    return std::string(out.c_str()) + "\n";
}
