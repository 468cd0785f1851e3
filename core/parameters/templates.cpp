/*
 * Stores and loads the template file. A manager holds object templates, each with a list of
 * definitions and named number seeds, and each definition may hold options, selections and nested
 * object templates that serve as switch blocks. Both directions walk the same field order, with a
 * version before each record and a count before each list. Loading a damaged file throws on a
 * negative or oversized count, a non-whole choice default or blocks nested too deeply, and
 * LoadBytes turns archive and memory errors into a message and a 0 return. A single process-wide
 * manager pointer is set and read through SetTemplateManager and GetTemplateManager.
 */
#include "core/parameters/templates.h"

#include "core/language/expression_parser.h"
#include "core/parameters/el_model.h"
#include "platform/file_io.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"

#include <cstring>

namespace {

// Smallest possible size of each record, every string empty and every list
// empty: a count read from the file is checked against the bytes left with
// these before anything is allocated from it.
constexpr std::size_t kMinOptionBytes = 2 + 4 + 4 + 1 + 1;
constexpr std::size_t kMinSelectionBytes = 2 + 4 + 4 + 1 + 1 + 1 + 4 + 4;
constexpr std::size_t kMinSeedBytes = 1 + 8;
// Adds up to 89 bytes for a definition with nothing in its strings or lists.
constexpr std::size_t kMinDefinitionBytes = 2 + 4 * 8 + 9 * 4 + 7 * 1 + 3 * 4;
constexpr std::size_t kMinObjTemplateBytes = 2 + 1 + 4 + 4 + 4 + 4;

// Switch blocks nest object templates inside definitions. Real templates go a
// few levels deep; a damaged file must not recurse until the stack runs out.
constexpr int kMaxBlockNesting = 32;

// Every record is stored with this version.
constexpr WORD kRecordVersion = 1;

// A negative count throws with a message naming the list. The count is checked before any loop
// allocates from it, so a huge count stops here.
std::size_t ReadItemCount(Archive& ar, std::size_t minBytesPerItem, const char* what) {
    std::int32_t n = 0;
    ar >> n;
    if (n < 0) ar.ThrowCorrupt(std::string("negative number of ") + what);
    ar.CheckAvailable(static_cast<std::size_t>(n), minBytesPerItem);
    return static_cast<std::size_t>(n);
}

void SkipVersion(Archive& ar) {
    // Every record opens with version 1; other values read the same way.
    WORD version = 0;
    ar >> version;
}

ELObjTemplateManager* g_templateManager = nullptr;

} // namespace

void ELOption::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << bits << reserved << reservedText << text;
    } else {
        // Loading reads the fields in the same order storing writes them.
        SkipVersion(ar);
        ar >> bits >> reserved >> reservedText >> text;
    }
}

void ELSelection::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << reserved << priority << requiredNames << text << excludedNames << value
           << flag;
    } else {
        SkipVersion(ar);
        ar >> reserved >> priority >> requiredNames >> text >> excludedNames >> value >> flag;
    }
}

// The nested list owns the switch blocks, so they go with their definition.
ELTemplate::~ELTemplate() {
    delete m_nested;
}

// A negative or too-large index gives null instead of failing.
ELObjTemplate* ELTemplate::GetNestedAt(int index) const {
    if (!m_nested || index < 0) return nullptr;
    ELObjTemplate* t = m_nested->head;
    for (int i = 0; t && i < index; ++i)
        t = t->m_pNext;
    return t;
}

// The list is created on first use. Keeping the tail makes each append take constant time and
// keeps the file order.
void ELTemplate::AppendNested(ELObjTemplate* block) {
    if (!m_nested) m_nested = new SimpleNameList<ELObjTemplate>;
    block->m_pNext = nullptr;
    if (m_lastNested)
        m_lastNested->m_pNext = block;
    else
        m_nested->head = block;
    m_lastNested = block;
    ++m_nestedCount;
}

// Options with bits 0 are always listed, others only when they share a bit with the mask. With
// mask 0x5, bits 0x4 are listed and bits 0x2 are not. The first pass counts so that out is sized
// exactly.
void ELTemplate::GetOptions(Vector<CStringWithID>& out, const unsigned& mask) const {
    if (m_type != ELT_OPTIONS) return;
    auto listed = [&](const ELOption* o) {
        return o->bits == 0 || (static_cast<unsigned>(o->bits) & mask) != 0;
    };
    int n = 0;
    for (const ELOption* o = m_options.head; o; o = o->m_pNext)
        n += listed(o);
    out.dimension(n);
    int i = 0;
    for (const ELOption* o = m_options.head; o; o = o->m_pNext)
        if (listed(o)) out[i++] = CStringWithID(o->text.c_str(), o->bits);
}

// With filter set, selections of priority 0 are left out. Without it, all are listed.
void ELTemplate::GetSelections(Vector<CStringWithID>& out, bool filter) const {
    if (m_type != ELT_SELECTOR) return;
    int n = 0;
    for (const ELSelection* s = m_selections.head; s; s = s->m_pNext)
        n += !filter || s->priority != 0;
    out.dimension(n);
    int i = 0;
    for (const ELSelection* s = m_selections.head; s; s = s->m_pNext)
        if (!filter || s->priority != 0) out[i++] = CStringWithID(s->text.c_str(), s->value);
}

void ELTemplate::Serialize(Archive& ar) {
    SerializeRecord(ar, 0);
}

// depth counts the switch-block levels. Definitions inherit their template's depth, so only blocks
// add to it.
void ELTemplate::SerializeRecord(Archive& ar, int depth) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << m_default << m_step << m_max << m_min << m_flags << m_optionsMask << m_helpId
           << m_reserved << m_levelChange << m_precision << m_type << m_highlightMask << m_showMask
           << m_defaultText << m_libraryName << m_caption << m_variableName << m_unit << m_textTip
           << m_iconTip;
        ar << static_cast<std::int32_t>(m_options.count);
        for (ELOption* o = m_options.head; o; o = o->m_pNext)
            o->Serialize(ar);
        ar << static_cast<std::int32_t>(m_selections.count);
        for (ELSelection* s = m_selections.head; s; s = s->m_pNext)
            s->Serialize(ar);
        ar << static_cast<std::int32_t>(m_nestedCount);
        if (m_nested)
            for (ELObjTemplate* t = m_nested->head; t; t = t->m_pNext)
                t->SerializeRecord(ar, depth + 1);
        return;
    }

    SkipVersion(ar);
    ar >> m_default >> m_step >> m_max >> m_min >> m_flags >> m_optionsMask >> m_helpId >> m_reserved >>
        m_levelChange >> m_precision >> m_type >> m_highlightMask >> m_showMask >> m_defaultText >>
        m_libraryName >> m_caption >> m_variableName >> m_unit >> m_textTip >> m_iconTip;

    // A choice's default is an option's bits or a selection's value: a whole
    // number. One no int32 holds (or NaN) is a damaged file, not a value.
    if ((m_type == ELT_OPTIONS || m_type == ELT_SELECTOR) &&
        !(m_default > -2147483649.0 && m_default < 2147483648.0))
        ar.ThrowCorrupt("default of a choice is no whole number");

    std::size_t n = ReadItemCount(ar, kMinOptionBytes, "options");
    for (std::size_t i = 0; i < n; ++i) {
        auto* o = new ELOption;
        m_options.Append(o); // owned by the list at once, so a fault below frees it
        o->Serialize(ar);
    }
    n = ReadItemCount(ar, kMinSelectionBytes, "selections");
    for (std::size_t i = 0; i < n; ++i) {
        auto* s = new ELSelection;
        m_selections.Append(s);
        s->Serialize(ar);
    }
    n = ReadItemCount(ar, kMinObjTemplateBytes, "blocks");
    // The nesting limit applies only when blocks would actually be added, so a definition at the
    // limit with no blocks still loads.
    if (n > 0 && depth >= kMaxBlockNesting) ar.ThrowCorrupt("switch blocks nested too deeply");
    for (std::size_t i = 0; i < n; ++i) {
        auto* t = new ELObjTemplate;
        AppendNested(t);
        t->SerializeRecord(ar, depth + 1);
    }
}

// Appends at the tail like AppendNested, keeping the file order of the definitions.
void ELObjTemplate::AppendDefinition(ELTemplate* definition) {
    definition->m_pNext = nullptr;
    if (m_lastDefinition)
        m_lastDefinition->m_pNext = definition;
    else
        head = definition;
    m_lastDefinition = definition;
    ++m_definitionCount;
}

// Grows the seeds by one, keeping the earlier ones.
void ELObjTemplate::AddSeed(std::string name, double value) {
    m_seeds.ResizeKeepingContents(m_seeds.count + 1);
    m_seeds[m_seeds.count - 1] = SymbolSeed{std::move(name), value};
}

// Each seed becomes a named number in the parser, for expressions to use.
void ELObjTemplate::DefineSeeds(ExpressionParser& parser) const {
    for (const SymbolSeed& s : m_seeds)
        parser.DefineNumber(s.name.c_str(), s.value);
}

void ELObjTemplate::Serialize(Archive& ar) {
    SerializeRecord(ar, 0);
}

void ELObjTemplate::SerializeRecord(Archive& ar, int depth) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << m_name << m_key << m_reserved << static_cast<std::int32_t>(m_definitionCount);
        for (ELTemplate* d = head; d; d = d->m_pNext)
            d->SerializeRecord(ar, depth);
        ar << static_cast<std::int32_t>(m_seeds.count);
        for (const SymbolSeed& s : m_seeds)
            ar << s.name << s.value;
        return;
    }

    SkipVersion(ar);
    ar >> m_name >> m_key >> m_reserved;
    std::size_t n = ReadItemCount(ar, kMinDefinitionBytes, "definitions");
    for (std::size_t i = 0; i < n; ++i) {
        auto* d = new ELTemplate;
        AppendDefinition(d);
        d->SerializeRecord(ar, depth);
    }
    n = ReadItemCount(ar, kMinSeedBytes, "seeds");
    // Sizing to zero first drops every earlier seed before the file's seeds are read in.
    m_seeds.dimension(0);
    m_seeds.dimension(static_cast<int>(n));
    for (SymbolSeed& s : m_seeds)
        ar >> s.name >> s.value;
}

void ELObjTemplateManager::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << static_cast<std::int32_t>(m_templates.count);
        for (ELObjTemplate* t = m_templates.head; t; t = t->m_pNext)
            t->Serialize(ar);
        return;
    }
    // Existing templates go first. If a later template fails to load, the ones read before it stay
    // in the list.
    m_templates.DeleteAll();
    SkipVersion(ar);
    const std::size_t n = ReadItemCount(ar, kMinObjTemplateBytes, "templates");
    for (std::size_t i = 0; i < n; ++i) {
        // A template is taken only when read whole: an object must not get
        // half of its parameters from a damaged file.
        auto* t = new ELObjTemplate;
        try {
            t->Serialize(ar);
        } catch (...) {
            delete t;
            throw;
        }
        m_templates.Append(t);
    }
}

// Returns the first template whose name matches exactly, case included. A null name gives null.
ELObjTemplate* ELObjTemplateManager::FindTemplate(const char* name) const {
    if (!name) return nullptr;
    for (ELObjTemplate* t = m_templates.head; t; t = t->m_pNext)
        if (std::strcmp(t->GetName(), name) == 0) return t;
    return nullptr;
}

// The template file lives under the install folder.
int ELObjTemplateManager::Load(IMessageBox* messages) {
    return LoadFile(InstallFolder() + "res/templates.dat", messages);
}

namespace {

void Report(IMessageBox* messages, StringId id, const std::string& path) {
    ShowNumberedMessage(messages, id, path.c_str());
}

} // namespace

int ELObjTemplateManager::LoadFile(const std::string& path, IMessageBox* messages) {
    auto bytes = ReadWholeFile(path);
    // The file is reported and 0 is returned, and the manager keeps its templates untouched.
    if (!bytes) {
        // Without the file every object would come up without parameters and
        // no hint why.
        Report(messages, IDS_FILE_NOT_FOUND, path);
        return 0;
    }
    return LoadBytes(std::move(*bytes), path, messages);
}

// Returns 1 on success. Other exception types are not caught here and pass to the caller.
int ELObjTemplateManager::LoadBytes(std::vector<BYTE> bytes, const std::string& path, IMessageBox* messages) {
    Archive ar(std::move(bytes), path);
    try {
        Serialize(ar);
    } catch (const ArchiveException&) {
        Report(messages, IDS_FILE_CORRUPTED, path);
        return 0;
    } catch (const XMemError&) {
        Report(messages, IDS_FILE_CORRUPTED, path);
        return 0;
    }
    return 1;
}

// Null until SetTemplateManager has run.
ELObjTemplateManager* GetTemplateManager() {
    return g_templateManager;
}

void SetTemplateManager(ELObjTemplateManager* manager) {
    g_templateManager = manager;
}
