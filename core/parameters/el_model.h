#pragma once
// The choice parameter: a parameter whose value is a text, free or one option
// out of a list (a loop-filter type, a lock-detect kind, a modulation), with
// the optional "none", "ideal" and "custom" entries, check and alternate
// icons, and a link state for choices the program normally makes.

#include "core/containers.h"
#include "core/parameters/el_variable.h"
#include "core/parameters/string_source.h"
#include "core/parameters/templates.h"
#include "platform/archive.h"

#include <string>
#include <vector>

enum ELModelFlags : unsigned {
    ELM_LIST = 0x1,
    ELM_CUSTOM = 0x2,
    ELM_IDEAL = 0x4,
    ELM_NONE = 0x8,
    ELM_CHECK_TOGGLE = 0x10,
    ELM_CHECKED = 0x20,
    ELM_ALT_TOGGLE = 0x40,
    ELM_ALT_SELECTED = 0x80,
    ELM_EDITABLE = 0x200,
    ELM_ARRAY = 0x1000,
    ELM_OPTIONS = 0x2000,
    ELM_USER_CHOICE = 0x8000,
    ELM_LINKABLE = 0x10000,
    ELM_USER_ACCEPTED = 0x20000,
    ELM_LINK_ICON = 0x40000,
    ELM_HELP_ICON = 0x80000,
    ELM_SAVED_ICON_VISIBLE = 0x1000000,
    ELM_SAVED_ICON_ACTIVE = 0x2000000,
    ELM_ALT_TEXT = 0x4000000,
    ELM_SWITCH = 0x80000000,
};

class ELModel : public ELVariable, public NQStringSource, public NQContextMenuHandler {
public:
    static constexpr WORD kRecordVersion = 2;

    explicit ELModel(const char* name = "");
    ~ELModel() override;

    using NQStringSource::GetText;

    // NQSymbol
    int GetKind() const override { return kSymbolKindELModel; }
    int GetValueType() const override { return 4; }

    // ELVariable
    void OnBroadcast(int code, int arg) override;
    bool Validate(std::string& errors) override;
    bool IsUndefined() override;
    void SetFromLibVariable(LibVariable* v, int mode) override;
    void MarkSwitch(int on) override;
    void AttachRow(EdListRow* row) override;
    int GetSelectedId() override;
    void SetDefinition(ELTemplate* definition, int starMode, int reload) override;
    void SetEditable(bool on) override;
    int SetText(const char* text) override { return SelectText(text, true); }
    int GetText(std::string& out) override {
        out = NQStringSource::GetText();
        return 1;
    }
    void LoadDefinition(int starMode) override;
    // An input while its row is editable; a choice bound to no definition
    // (a dialog's own) always is.
    std::string WhyNotInput() const override;
    // A typed text: the first entry starting with it (blanks and letter case
    // aside), then ApplyUserText. Numbers are refused.
    EditOutcome Edit(const EditValue& value, bool apply) override;
    // Home and the link icon (the program's choice again), the check and
    // alternate icons.
    EditOutcome Act(RowAction action) override;

    // A choice made by the user; 0 (index, text and flags as before) when the
    // text is not an option or the owner refuses it.
    virtual int ApplyUserText(const char* text, bool notifyViews);
    virtual int SelectId(int id);
    // The option list, after "none", "ideal" and "custom" as the flags ask for.
    virtual void SetOptionList(const std::vector<std::string>* options, bool notifyViews);
    virtual int SelectText(const char* text, bool notifyViews);
    virtual int SelectIndex(int index, bool notifyViews);
    virtual void SelectIdeal(bool notifyViews) { SelectText("ideal", notifyViews); }
    virtual void SelectCustom(bool notifyViews) { SelectText("custom", notifyViews); }
    virtual void SelectNone(bool notifyViews) { SelectText("none", notifyViews); }
    virtual void SetCheckState(int off, bool redraw);
    virtual void SetAltState(int off, bool redraw);

    // NQUpdateSource
    int OnUpdate(int item) override;
    int OnItemEvent(int item, int kind, int code) override;
    int GetItemIcon(int item) override;
    std::string GetItemTip(int item) override;

    // NQStringSource
    NQContextMenuHandler* GetContextMenuHandler() override { return this; }
    int GetEditStyle() override;
    int GetShortText(std::string& out) override;
    int GetChoices(std::vector<std::string>& out) override;

    // NQContextMenuHandler: only "What's this" (32902).
    int OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) override;
    void GetContextMenu(ContextMenu& menu) override;

    // Option mode from code.
    void SetOptions(int count, const CStringWithID* options);
    // The options of the bound options definition that meet the mask; the
    // last option showing the current text is selected, else the first.
    void LoadOptions(unsigned mask);
    // The program's choice: a user choice in force becomes Force linked.
    int SetCalculatedId(int id);
    // No option applies: the text is empty (the index stays on the first
    // option, so that the stored record reads back as it is).
    void ShowNoOption(bool notifyViews);
    // The owner's word on the return to the program's choice (1 when there was none to make).
    int RevertToLinked();
    int GetIconState() const override;
    LinkState GetLinkState() const;
    void Serialize(Archive& ar) override;
    // Page Up (up) and Page Down: the next entry of the active option store
    // chosen as though typed.
    EditOutcome Step(bool up);

    // Fields.
    unsigned GetParamFlags() const { return m_flags; }
    void SetParamFlags(unsigned flags) { m_flags = flags; }
    void ModifyFlags(unsigned clear, unsigned set) { m_flags = (m_flags & ~clear) | set; }
    bool HasFlag(unsigned flag) const { return (m_flags & flag) != 0; }
    const std::string& GetAltText() const { return m_altText; }
    void SetAltText(const char* text) { m_altText = text ? text : ""; }
    int GetSelectedIndex() const { return m_selected; }
    int GetUserId() const { return m_userId; }
    const std::vector<std::string>& GetOptionList() const { return m_optionList; }
    const std::vector<std::string>& GetOptionArray() const { return m_optionArray; }
    void SetOptionArray(const std::vector<std::string>& options) { m_optionArray = options; }
    const Vector<CStringWithID>& GetOptionsVector() const { return m_options; }
    int GetOptionMask() const { return m_optionMask; }
    // Number of entries of the active option store; -1 for free text.
    int StoreCount() const;

protected:
    void SaveIconState(bool visible, bool active) override;
    void ShowStateColour() override;

private:
    bool IsFreeText() const { return !HasFlag(ELM_LIST | ELM_ARRAY | ELM_OPTIONS); }
    bool IsLinkable() const { return HasFlag(ELM_LINKABLE); }
    const std::string& StoreEntry(int index) const;
    int FindText(const std::string& text) const;
    void TakeUserChoice();
    NQUpdateSource* LinkIconSource() override { return IsLinkable() ? this : nullptr; }
    // Option mode over the bound definition's options (meeting the mask) or selections.
    void TakeDefinitionOptions(unsigned mask);
    void TakeDefinitionSelections(bool filter);
    int LastIndexOfId(int id) const;
    int LastIndexOfText(const std::string& text) const;
    void ShowSelected(int index);

    bool KeepsUserChoice(int index, const std::string& text) const;
    unsigned m_flags = 0;
    std::string m_altText;
    std::vector<std::string> m_optionList;
    std::vector<std::string> m_optionArray;
    int m_optionMask = 0;
    Vector<CStringWithID> m_options;
    int m_selected = 0;
    int m_userId = -1;
};
