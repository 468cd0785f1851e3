#pragma once
// Object templates: which parameters an object of a given type has, with their
// units, limits, captions, options and selections. All templates are read once
// at start-up from res/templates.dat and stay read-only for the whole run;
// design objects and library models share the definitions by reference.

#include "core/containers.h"
#include "platform/archive.h"
#include "platform/service_scope.h"

#include <cstdint>
#include <string>
#include <vector>

class ELObjTemplate;
class ELVariable;
class ExpressionParser;
class IMessageBox;
class LibVariable;
class NQSymbol;
class NQUpdateSource;

// One option of a template definition or a choice parameter: its text and an integer id (option bits,
// selector value or index).
struct CStringWithID {
    CStringWithID() = default;
    CStringWithID(const char* text, int id) : text(text ? text : ""), id(id) {}
    std::string text;
    int id = -1;
};

// Definition types.
enum ELTemplateType : std::int32_t {
    ELT_NONE = -1,
    ELT_DOUBLE = 1,
    ELT_STRING = 2,
    ELT_OPTIONS = 3,
    ELT_SELECTOR = 4,
    ELT_SWITCH = 5,
    ELT_FORMAT = 6,
};

// Definition flags.
enum ELTemplateFlag : std::int32_t {
    ELTF_INTEGER = 0x1,
    ELTF_AUTO_DIGITS = 0x2,
    ELTF_DOUBLE_FLAG4 = 0x8, // handed on to the ELDouble as its flag 0x4
    ELTF_MIN_INCLUSIVE = 0x10,
    ELTF_MIN_EXCLUSIVE = 0x20,
    ELTF_MAX_INCLUSIVE = 0x40,
    ELTF_MAX_EXCLUSIVE = 0x80,
    ELTF_ENG_MULTIPLIERS = 0x100,
    ELTF_STEP_ADD = 0x200,
    ELTF_STEP_MULTIPLY = 0x400,
    ELTF_DEFAULT_IF_UNDEFINED = 0x1000,
    ELTF_OPTIONAL = 0x2000,
    ELTF_HIDDEN = 0x4000,
    ELTF_EDITABLE = 0x20000,
    ELTF_STEP_ON_GRID = 0x80000,
    ELTF_CHECK_TOGGLE = 0x100000,
    ELTF_ALT_TOGGLE = 0x200000,
    ELTF_HELP_ICON = 0x800000,
    ELTF_FLAT_BLOCKS = 0x1000000,
};

// One entry of an options definition.
class ELOption {
public:
    void Serialize(Archive& ar);

    std::int32_t reserved = -1;
    std::string text;
    std::string reservedText;
    std::int32_t bits = 0; // 0: the entry that stands for no option at all
    ELOption* m_pNext = nullptr;
};

// One entry of a selector definition.
class ELSelection {
public:
    void Serialize(Archive& ar);

    std::string text;
    std::int32_t reserved = -1;
    std::int32_t value = -1; // the selector's value when this entry is chosen
    std::int32_t flag = 0;
    std::int32_t priority = 0; // 0: never chosen automatically; else the order of trial
    std::string requiredNames; // ';'-separated, all must be defined
    std::string excludedNames; // ';'-separated, none may be defined
    ELSelection* m_pNext = nullptr;
};

// A named constant that model texts of the template's type may use.
struct SymbolSeed {
    std::string name;
    double value = 0;
};

// One parameter definition.
class ELTemplate {
public:
    ELTemplate() = default;
    ELTemplate(const ELTemplate&) = delete;
    ELTemplate& operator=(const ELTemplate&) = delete;
    virtual ~ELTemplate();

    void Serialize(Archive& ar);

    // The name by which the definition's list finds it.
    const char* GetName() const { return m_variableName.c_str(); }

    std::int32_t GetType() const { return m_type; }
    std::int32_t GetFlags() const { return m_flags; }
    const std::string& GetVariableName() const { return m_variableName; }
    const std::string& GetLibraryName() const { return m_libraryName; }
    const std::string& GetCaption() const { return m_caption; }
    std::int32_t GetLevelChange() const { return m_levelChange; }
    std::int32_t GetReserved() const { return m_reserved; }
    std::int32_t GetHelpId() const { return m_helpId; }
    std::int32_t GetHighlightMask() const { return m_highlightMask; }
    std::int32_t GetShowMask() const { return m_showMask; }
    double GetStep() const { return m_step; }
    const std::string& GetUnit() const { return m_unit; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    std::int32_t GetPrecision() const { return m_precision; }
    double GetDefault() const { return m_default; }
    const std::string& GetDefaultText() const { return m_defaultText; }
    std::int32_t GetOptionsMask() const { return m_optionsMask; }
    const std::string& GetTextTip() const { return m_textTip; }
    const std::string& GetIconTip() const { return m_iconTip; }

    const Slist<ELOption>& GetOptionList() const { return m_options; }
    const Slist<ELSelection>& GetSelectionList() const { return m_selections; }
    // The blocks of a switch; null for every other definition and for a switch
    // read with no blocks.
    const SimpleNameList<ELObjTemplate>* GetNested() const { return m_nested; }
    int GetNestedCount() const { return m_nestedCount; }
    ELObjTemplate* GetNestedAt(int index) const;

    ELTemplate* GetNext() const { return m_pNext; }

    // Options definitions: the entries whose bits meet the mask, and the
    // entries that stand for no option; each with its bits as id. Other
    // definitions leave out unchanged.
    void GetOptions(Vector<CStringWithID>& out, const unsigned& mask) const;
    // Selector definitions: every entry, or with filter only those a library
    // model may choose (priority not 0); each with its value as id. Other
    // definitions leave out unchanged.
    void GetSelections(Vector<CStringWithID>& out, bool filter) const;

    // Binding (with the template links): an existing child of the kind this
    // definition needs, given this definition; or a new variable of that
    // kind. None for a child of another kind and for switch and format
    // definitions.
    ELVariable* BindVariable(NQSymbol* existing, NQUpdateSource* owner);
    ELVariable* CreateVariable(NQUpdateSource* owner);
    LibVariable* BindLibVariable(NQSymbol* existing);
    LibVariable* CreateLibVariable();

    // The template compiler fills definitions from their readable source; the
    // program itself only reads them.
    void SetType(std::int32_t v) { m_type = v; }
    void SetFlags(std::int32_t v) { m_flags = v; }
    void SetVariableName(std::string v) { m_variableName = std::move(v); }
    void SetLibraryName(std::string v) { m_libraryName = std::move(v); }
    void SetCaption(std::string v) { m_caption = std::move(v); }
    void SetLevelChange(std::int32_t v) { m_levelChange = v; }
    void SetReserved(std::int32_t v) { m_reserved = v; }
    void SetHelpId(std::int32_t v) { m_helpId = v; }
    void SetHighlightMask(std::int32_t v) { m_highlightMask = v; }
    void SetShowMask(std::int32_t v) { m_showMask = v; }
    void SetStep(double v) { m_step = v; }
    void SetUnit(std::string v) { m_unit = std::move(v); }
    void SetMin(double v) { m_min = v; }
    void SetMax(double v) { m_max = v; }
    void SetPrecision(std::int32_t v) { m_precision = v; }
    void SetDefault(double v) { m_default = v; }
    void SetDefaultText(std::string v) { m_defaultText = std::move(v); }
    void SetOptionsMask(std::int32_t v) { m_optionsMask = v; }
    void SetTextTip(std::string v) { m_textTip = std::move(v); }
    void SetIconTip(std::string v) { m_iconTip = std::move(v); }
    void AppendOption(ELOption* option) { m_options.Append(option); }
    void AppendSelection(ELSelection* selection) { m_selections.Append(selection); }
    void AppendNested(ELObjTemplate* block);

    ELTemplate* m_pNext = nullptr;

private:
    friend class ELObjTemplate;
    void SerializeRecord(Archive& ar, int depth);

    std::int32_t m_type = ELT_NONE;
    std::int32_t m_flags = 0;
    std::string m_variableName;
    std::string m_libraryName;
    std::string m_caption;
    std::int32_t m_levelChange = 0;
    std::int32_t m_reserved = -1;
    std::int32_t m_helpId = 0;
    std::int32_t m_highlightMask = 0;
    std::int32_t m_showMask = 0;
    double m_step = 0;
    std::string m_unit;
    double m_min = 0;
    double m_max = 0;
    std::int32_t m_precision = 0;
    double m_default = 0;
    std::string m_defaultText;
    Slist<ELOption> m_options;
    std::int32_t m_optionsMask = 0;
    Slist<ELSelection> m_selections;
    SimpleNameList<ELObjTemplate>* m_nested = nullptr;
    ELObjTemplate* m_lastNested = nullptr;
    int m_nestedCount = 0;
    std::string m_textTip;
    std::string m_iconTip;
};

// The template of one object type: its definitions in file order and its seeds.
class ELObjTemplate : public SimpleNameList<ELTemplate> {
public:
    ELObjTemplate() = default;
    explicit ELObjTemplate(std::string name, std::int32_t key = -1) : m_name(std::move(name)), m_key(key) {}
    ~ELObjTemplate() override = default;

    void Serialize(Archive& ar);

    const char* GetName() const { return m_name.c_str(); }
    std::int32_t GetKey() const { return m_key; }
    std::int32_t GetReserved() const { return m_reserved; }
    ELTemplate* GetFirst() const { return head; }
    int GetDefinitionCount() const { return m_definitionCount; }
    const Vector<SymbolSeed>& GetSeeds() const { return m_seeds; }

    void SetName(std::string v) { m_name = std::move(v); }
    void SetKey(std::int32_t v) { m_key = v; }
    void SetReserved(std::int32_t v) { m_reserved = v; }
    void AppendDefinition(ELTemplate* definition);
    void AddSeed(std::string name, double value);

    // Defines every seed as a predefined number of the model text's
    // interpreter; a name already defined keeps its value.
    void DefineSeeds(ExpressionParser& parser) const;

    ELObjTemplate* m_pNext = nullptr;

private:
    friend class ELTemplate;
    void SerializeRecord(Archive& ar, int depth);

    std::int32_t m_reserved = 0;
    std::string m_name;
    std::int32_t m_key = -1; // a block's value of the followed variable; -1 the default block
    Vector<SymbolSeed> m_seeds;
    ELTemplate* m_lastDefinition = nullptr;
    int m_definitionCount = 0;
};

// The set of all object templates, in file order.
class ELObjTemplateManager {
public:
    ELObjTemplateManager() = default;
    ELObjTemplateManager(const ELObjTemplateManager&) = delete;
    ELObjTemplateManager& operator=(const ELObjTemplateManager&) = delete;
    virtual ~ELObjTemplateManager() = default;

    // Reads res/templates.dat of the installation folder. Returns 1 when the
    // whole file was read. A missing file and a damaged one are each reported
    // once through the message box (when given), naming the file; a damaged
    // file leaves the templates read before the fault.
    int Load(IMessageBox* messages = nullptr);
    int LoadFile(const std::string& path, IMessageBox* messages = nullptr);
    // The same over a file's bytes already read; path names it in the report.
    int LoadBytes(std::vector<BYTE> bytes, const std::string& path, IMessageBox* messages = nullptr);

    // Reading empties the manager first. Throws ArchiveException on a damaged
    // record; the templates read completely before it stay.
    void Serialize(Archive& ar);

    ELObjTemplate* FindTemplate(const char* name) const;

    const Slist<ELObjTemplate>& GetTemplates() const { return m_templates; }
    void AppendTemplate(ELObjTemplate* t) { m_templates.Append(t); }

private:
    Slist<ELObjTemplate> m_templates;
};

// The process's one template manager, created by the application object and
// reached by every design object and library model; null until set.
// Install it with ScopedTemplateManager.
ELObjTemplateManager* GetTemplateManager();
void SetTemplateManager(ELObjTemplateManager* manager);
using ScopedTemplateManager = ServiceScope<ELObjTemplateManager, &GetTemplateManager, &SetTemplateManager>;
