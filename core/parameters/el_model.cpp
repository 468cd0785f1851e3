/*
 * Holds a choice or free-text parameter as a selected index plus its text, taken from one of three
 * stores: its own list, its own array, or id-tagged options filled from a definition, a library
 * variable or the caller. Definitions arrive through LoadDefinition and SetDefinition, library
 * values through SetFromLibVariable, and the program's picks through SetCalculatedId. The user's
 * edits pass Edit, then ApplyUserText, then the owner's AskOwner, and a refusal rolls back index,
 * text and flags. The flags ELM_USER_CHOICE and ELM_USER_ACCEPTED together give the link state,
 * which drives the text colour, the icon and its tip. Serialize writes the record and, on reading,
 * repairs a selection or text that matches none of its own entries.
 */
#include "core/parameters/el_model.h"

#include "core/parameters/edit_list_model.h"
#include "core/parameters/library_model.h"
#include "core/parameters/templates.h"
#include "core/parameters/typed_choice.h"
#include "platform/format.h"
#include "res/command_ids.h"

#include <algorithm>

namespace {

// The Force linked wording for a choice row; GetItemTip passes it to LinkStateTip when the state
// is ForceLinked.
const char* const kTipForceLinkedChoice =
    "Force Linked Icon: Indicates user value entered but unsuitable, program default value used";

// Owner item-event kinds of the check and alternate icons.
constexpr int kEventUnchecked = 1;
// SetCheckState sends Checked and Unchecked only when the check state really changes; SetAltState
// sends OwnChoice and Alternate on every call.
constexpr int kEventChecked = 2;
constexpr int kEventOwnChoice = 3;
constexpr int kEventAlternate = 4;
// OnItemNotify code of a switch variable whose selection changes.
constexpr int kNotifySelectionChanged = 1;

// StoreEntry returns a reference, so an out-of-range index needs an empty string that lives as
// long as the program.
const std::string kEmpty;

} // namespace

ELModel::ELModel(const char* name) : ELVariable(name) {}

// A row is detached only if one was bound; a model that never had a row needs nothing.
ELModel::~ELModel() {
    if (m_pRow) DetachRow();
}

// ---------------------------------------------------------------- option stores

int ELModel::StoreCount() const {
    // The list wins over the array, and the array wins over the options. With no store the result
    // is -1, so loops such as FindText's run zero times.
    if (HasFlag(ELM_LIST)) return static_cast<int>(m_optionList.size());
    if (HasFlag(ELM_ARRAY)) return static_cast<int>(m_optionArray.size());
    if (HasFlag(ELM_OPTIONS)) return m_options.count;
    return -1;
}

const std::string& ELModel::StoreEntry(int index) const {
    // With no store the count is -1, so every index returns the empty string. A model with neither
    // ELM_LIST nor ELM_ARRAY reads its options.
    if (index < 0 || index >= StoreCount()) return kEmpty;
    if (HasFlag(ELM_LIST)) return m_optionList[static_cast<std::size_t>(index)];
    if (HasFlag(ELM_ARRAY)) return m_optionArray[static_cast<std::size_t>(index)];
    return m_options[index].text;
}

// Returns the first entry that matches exactly, letter case included, or -1 when no entry matches
// or there is no store.
int ELModel::FindText(const std::string& text) const {
    const int n = StoreCount();
    for (int i = 0; i < n; ++i)
        if (StoreEntry(i) == text) return i;
    return -1;
}

// ---------------------------------------------------------------- selection

bool ELModel::KeepsUserChoice(int index, const std::string& text) const {
    // The program selecting again what the user chose on a row it does not
    // link (a design setting's row, read back at every change of the design)
    // leaves the choice the user's: an edit's pass and the full pass of the
    // file opened again leave the row the same. A linked row's selection is
    // the calculation's, and takes the user's mark away.
    return !IsLinkable() && index == m_selected && text == NQStringSource::GetText();
}

// Free text is taken as it is and the index stays. For a list, a text that is not an entry returns
// 0 before anything changes.
int ELModel::SelectText(const char* text, bool notifyViews) {
    const std::string wanted = text ? text : "";
    if (IsFreeText()) {
        m_flags &= ~ELM_USER_CHOICE;
        SetTextRaw(wanted);
    } else {
        const int index = FindText(wanted);
        // A refused text changes nothing, the user's choice included.
        if (index < 0) return 0;
        if (!KeepsUserChoice(index, wanted)) m_flags &= ~ELM_USER_CHOICE;
        m_selected = index;
        SetTextRaw(wanted);
    }
    // Callers that may still roll back (ApplyUserText, Serialize) pass false, so no view shows a
    // text that is later undone.
    if (notifyViews) PushText(nullptr);
    return 1;
}

// Empty text at index 0 means no option, and it drops the user's mark.
void ELModel::ShowNoOption(bool notifyViews) {
    m_flags &= ~ELM_USER_CHOICE;
    m_selected = 0;
    SetTextRaw(std::string());
    if (notifyViews) PushText(nullptr);
}

// Out-of-range indices are refused, and so are free-text rows. Only a switch row whose store is
// its options tells the owner, and it does so before the views get the text.
int ELModel::SelectIndex(int index, bool notifyViews) {
    if (IsFreeText()) return 0;
    if (index < 0 || index >= StoreCount()) return 0;
    if (!KeepsUserChoice(index, StoreEntry(index))) m_flags &= ~ELM_USER_CHOICE;
    SetTextRaw(StoreEntry(index));
    m_selected = index;
    if (HasFlag(ELM_OPTIONS) && !HasFlag(ELM_LIST | ELM_ARRAY) && HasFlag(ELM_SWITCH) && m_pOwner)
        m_pOwner->OnItemNotify(m_itemId, kNotifySelectionChanged, 0);
    if (notifyViews) PushText(nullptr);
    return 1;
}

// Selects the first option carrying the id and always updates the views. It returns 0 when no
// option has the id or the row has no options.
int ELModel::SelectId(int id) {
    if (!HasFlag(ELM_OPTIONS)) return 0;
    for (int i = 0; i < m_options.count; ++i)
        if (m_options[i].id == id) return SelectIndex(i, true);
    return 0;
}

// Saves the index, text and flags first, so that both a refused text and the owner's refusal
// restore all three.
int ELModel::ApplyUserText(const char* text, bool notifyViews) {
    const int oldIndex = m_selected;
    const std::string oldText = NQStringSource::GetText();
    const unsigned oldFlags = m_flags;
    if (!SelectText(text, false)) {
        m_selected = oldIndex;
        SetTextRaw(oldText);
        m_flags = oldFlags;
        return 0;
    }
    // SelectText may have cleared the user's mark. Restoring the old flags keeps the link state as
    // it was, and Edit then sets the mark through TakeUserChoice.
    m_flags = oldFlags;
    const bool optionMode = HasFlag(ELM_OPTIONS) && !HasFlag(ELM_LIST | ELM_ARRAY);
    if (optionMode && HasFlag(ELM_SWITCH) && m_pOwner)
        m_pOwner->OnItemNotify(m_itemId, kNotifySelectionChanged, 0);
    // The owner is asked only after the new selection is in place. On refusal the views never saw
    // the new text, because SelectText was called without notification.
    if (!AskOwner()) {
        m_selected = oldIndex;
        SetTextRaw(oldText);
        m_flags = oldFlags;
        return 0;
    }
    if (notifyViews) PushText(nullptr);
    return 1;
}

// Every call drops the user's mark and rebuilds the list from the given options.
void ELModel::SetOptionList(const std::vector<std::string>* options, bool notifyViews) {
    m_flags &= ~ELM_USER_CHOICE;
    m_optionList.clear();
    if (options) m_optionList = *options;
    // The three fixed entries are each inserted at the front, so the list ends up ordered "none",
    // "ideal", "custom", then the given options.
    if (HasFlag(ELM_CUSTOM)) m_optionList.insert(m_optionList.begin(), "custom");
    if (HasFlag(ELM_IDEAL)) m_optionList.insert(m_optionList.begin(), "ideal");
    if (HasFlag(ELM_NONE)) m_optionList.insert(m_optionList.begin(), "none");

    const std::string current = NQStringSource::GetText();
    std::string text;
    // The current text is kept when it is still an entry. Otherwise the first entry is shown, or
    // an empty text when the list is empty.
    if (m_optionList.empty()) {
        m_selected = 0;
    } else {
        const auto it = std::find(m_optionList.begin(), m_optionList.end(), current);
        if (it != m_optionList.end()) {
            m_selected = static_cast<int>(it - m_optionList.begin());
            text = current;
        } else {
            m_selected = 0;
            text = m_optionList.front();
        }
    }
    // Views are notified only when the shown text actually changes.
    if (text != current) {
        SetTextRaw(text);
        if (notifyViews) PushText(nullptr);
    }
}

// A zero count or a null array leaves no options and an empty text.
void ELModel::SetOptions(int count, const CStringWithID* options) {
    m_flags |= ELM_OPTIONS;
    m_options.dimension(count > 0 && options ? count : 0);
    int selected = -1;
    for (int i = 0; i < m_options.count; ++i) {
        m_options[i] = options[i];
        // The loop keeps overwriting the match, so the last option with id 0 becomes the
        // selection; with no such option the first entry is selected.
        if (options[i].id == 0) selected = i;
    }
    m_selected = selected >= 0 ? selected : 0;
    SetTextRaw(m_options.count > 0 ? m_options[m_selected].text : std::string());
    PushText(nullptr);
    // The row is made editable only when there is a real choice, meaning two or more options. This
    // never turns editing off.
    if (m_options.count > 1) SetEditable(true);
}

// Only linkable rows take the program's value; other rows return 0 and stay unchanged.
int ELModel::SetCalculatedId(int id) {
    if (!IsLinkable()) return 0;
    // If the user had chosen, their acceptance is withdrawn, so the row becomes ForceLinked and
    // not Unlinked.
    if (HasFlag(ELM_USER_CHOICE)) m_flags &= ~ELM_USER_ACCEPTED;
    // The selection itself is the program's; whether the user had chosen is
    // what makes the state Force linked, so that mark survives it.
    const unsigned userChoice = m_flags & ELM_USER_CHOICE;
    // For a linkable row, SelectIndex always clears the user's mark. It was saved above and is put
    // back on the next line.
    const int result = SelectId(id);
    m_flags |= userChoice;
    UpdateIcon();
    return result;
}

// Returns 1 without asking the owner when there is no user choice to revert. Act restores the
// state when this returns 0.
int ELModel::RevertToLinked() {
    if (!IsLinkable() || !HasFlag(ELM_USER_CHOICE)) return 1;
    m_flags &= ~(ELM_USER_CHOICE | ELM_USER_ACCEPTED);
    const int taken = AskOwner();
    UpdateIcon();
    return taken;
}

// Window text colour is used for a row that does not link and for Linked, blue for Unlinked, and
// red for ForceLinked.
void ELModel::ShowStateColour() {
    if (!IsLinkable()) {
        SetViewsTextColour(kColourWindowText);
        return;
    }
    switch (GetLinkState()) {
    case LinkState::Linked:
        SetViewsTextColour(kColourWindowText);
        break;
    case LinkState::Unlinked:
        SetViewsTextColour(kColourBlue);
        break;
    case LinkState::ForceLinked:
        SetViewsTextColour(kColourRed);
        break;
    }
}

// Only a linkable row counts the choice as accepted (Unlinked). A row whose store is its options
// also records the selected option's id.
void ELModel::TakeUserChoice() {
    m_flags |= ELM_USER_CHOICE;
    if (IsLinkable()) m_flags |= ELM_USER_ACCEPTED;
    if (HasFlag(ELM_OPTIONS) && !HasFlag(ELM_LIST | ELM_ARRAY) && m_selected >= 0 &&
        m_selected < m_options.count)
        m_userId = m_options[m_selected].id;
    UpdateIcon();
}

EditOutcome ELModel::Step(bool up) {
    if (IsFreeText()) return {};
    // Compared before stepping, so that no selection (a damaged record's
    // included) can overflow the step.
    const int count = StoreCount();
    // For example, with 4 entries, Up is refused at index 3 and Down at index 0. With no store the
    // count is -1 and an empty outcome is returned.
    if (up ? (m_selected < -1 || m_selected >= count - 1) : (m_selected < 1 || m_selected > count))
        return count > 0 ? ListEndRefusal(m_selected) : EditOutcome{};
    // The next entry is chosen as though typed.
    return ApplyEdit(*this, EditValue::Text(StoreEntry(m_selected + (up ? 1 : -1))));
}

// off == 0 means checked. A call that would not change the state returns without an event, icon
// update or redraw.
void ELModel::SetCheckState(int off, bool redraw) {
    const bool check = off == 0;
    if (check == HasFlag(ELM_CHECKED)) return;
    if (check) {
        m_flags |= ELM_CHECKED;
        OwnerItemEvent(kEventChecked, 0);
    } else {
        m_flags &= ~ELM_CHECKED;
        OwnerItemEvent(kEventUnchecked, 0);
    }
    if (m_pIconCell) {
        m_pIconCell->iconIndex = GetIconState();
        // Broadcasts pass redraw false and leave the repainting to SetIconVisibility.
        if (redraw) m_pIconCell->Redraw();
    }
}

// Unlike the check, every call sends the owner an event, even when the state stays the same.
void ELModel::SetAltState(int off, bool redraw) {
    if (off == 0) {
        m_flags |= ELM_ALT_SELECTED;
        OwnerItemEvent(kEventAlternate, 0);
    } else {
        m_flags &= ~ELM_ALT_SELECTED;
        OwnerItemEvent(kEventOwnChoice, 0);
    }
    if (m_pIconCell) {
        m_pIconCell->iconIndex = GetIconState();
        if (redraw) m_pIconCell->Redraw();
    }
}

// ---------------------------------------------------------------- definitions

void ELModel::TakeDefinitionOptions(unsigned mask) {
    // The entries whose bits meet the mask, and the entry that stands for no
    // option at all, in definition order; the id is the entry's bits.
    m_flags |= ELM_OPTIONS;
    // Counts first and fills second, so the options array is sized exactly. For example, with mask
    // 0x3 and entries with bits 0x1, 0x4 and 0, the first and third entries are kept.
    int n = 0;
    const Slist<ELOption>& list = m_pDefinition->GetOptionList();
    for (const ELOption* o = list.head; o; o = o->m_pNext)
        if ((static_cast<unsigned>(o->bits) & mask) != 0 || o->bits == 0) ++n;
    m_options.dimension(n);
    int i = 0;
    for (const ELOption* o = list.head; o; o = o->m_pNext)
        if ((static_cast<unsigned>(o->bits) & mask) != 0 || o->bits == 0)
            m_options[i++] = CStringWithID(o->text.c_str(), o->bits);
}

void ELModel::TakeDefinitionSelections(bool filter) {
    // Every selection, or with the filter those a library model may choose
    // (priority not 0); the id is the selection's value.
    m_flags |= ELM_OPTIONS;
    // Uses the same two passes as TakeDefinitionOptions. An entry's id is its value, not its
    // position.
    int n = 0;
    const Slist<ELSelection>& list = m_pDefinition->GetSelectionList();
    for (const ELSelection* e = list.head; e; e = e->m_pNext)
        if (!filter || e->priority != 0) ++n;
    m_options.dimension(n);
    int i = 0;
    for (const ELSelection* e = list.head; e; e = e->m_pNext)
        if (!filter || e->priority != 0) m_options[i++] = CStringWithID(e->text.c_str(), e->value);
}

// Searching from the end means that with duplicate ids the later entry wins; -1 is returned for
// none.
int ELModel::LastIndexOfId(int id) const {
    for (int i = m_options.count - 1; i >= 0; --i)
        if (m_options[i].id == id) return i;
    return -1;
}

// The last entry with that text wins; -1 is returned for none, and ShowSelected turns that into
// entry 0.
int ELModel::LastIndexOfText(const std::string& text) const {
    for (int i = m_options.count - 1; i >= 0; --i)
        if (m_options[i].text == text) return i;
    return -1;
}

void ELModel::ShowSelected(int index) {
    // Any index outside the options, including -1 from a failed search, falls back to the first
    // entry. With no options the text is empty.
    m_selected = index >= 0 && index < m_options.count ? index : 0;
    SetTextRaw(m_options.count > 0 ? m_options[m_selected].text : std::string());
    PushText(nullptr);
    if (m_options.count > 1) SetEditable(true);
}

void ELModel::LoadOptions(unsigned mask) {
    // The mask is stored even when the definition is not of options type, so a later SetDefinition
    // filters with it.
    m_optionMask = static_cast<int>(mask);
    if (!m_pDefinition || m_pDefinition->GetType() != ELT_OPTIONS) return;
    TakeDefinitionOptions(mask);
    // Keeps the entry showing the current text if it survives the new mask, otherwise shows the
    // first entry.
    ShowSelected(LastIndexOfText(NQStringSource::GetText()));
}

void ELModel::LoadDefinition(int /*starMode*/) {
    if (!m_pDefinition) return;
    const ELTemplate& d = *m_pDefinition;
    const std::int32_t df = d.GetFlags();
    SetName(d.GetVariableName().c_str());
    m_helpId = d.GetHelpId();
    m_caption = d.GetCaption();
    // Every flag is reset, the user's mark and link state included. Then four flags are taken from
    // the definition.
    m_flags = 0;
    if (df & ELTF_CHECK_TOGGLE) m_flags |= ELM_CHECK_TOGGLE;
    if (df & ELTF_ALT_TOGGLE) m_flags |= ELM_ALT_TOGGLE;
    if (df & ELTF_EDITABLE) m_flags |= ELM_EDITABLE;
    if (df & ELTF_HELP_ICON) m_flags |= ELM_HELP_ICON;
    // For options, this number is an index. For a selector, it is an id that is looked up among
    // the selections.
    const int defaultValue = ModelTextToInt32(d.GetDefault());
    switch (d.GetType()) {
    case ELT_STRING:
        SetTextRaw(d.GetDefaultText());
        PushText(nullptr);
        break;
    case ELT_OPTIONS:
        m_optionMask = d.GetOptionsMask();
        TakeDefinitionOptions(static_cast<unsigned>(m_optionMask));
        ShowSelected(defaultValue);
        break;
    case ELT_SELECTOR:
        TakeDefinitionSelections(false);
        ShowSelected(LastIndexOfId(defaultValue));
        break;
    default:
        break;
    }
    // Sets only the views' editability and leaves ELM_EDITABLE as set above. ShowSelected may
    // still have turned editing on.
    SetViewsEditable(HasFlag(ELM_EDITABLE));
}

void ELModel::SetDefinition(ELTemplate* definition, int /*starMode*/, int reload) {
    // Binding the same definition again does nothing unless a reload is asked for.
    if (definition == m_pDefinition && !reload) return;
    m_pDefinition = definition;
    // Unbinding keeps the current text, options and flags, and only refreshes the icon.
    if (!definition) {
        UpdateIcon();
        return;
    }
    const std::int32_t df = definition->GetFlags();
    m_caption = definition->GetCaption();
    // Editing is cleared here. A string row gets it back from the definition, and option rows get
    // it from ShowSelected when they have two or more entries.
    m_flags &= ~ELM_EDITABLE;
    // A reload drops the user's choice, so the definition's default is shown again.
    if (reload) m_flags &= ~ELM_USER_CHOICE;
    m_flags = (df & ELTF_HELP_ICON) ? (m_flags | ELM_HELP_ICON) : (m_flags & ~ELM_HELP_ICON);
    const int defaultValue = ModelTextToInt32(definition->GetDefault());
    switch (definition->GetType()) {
    case ELT_STRING:
        if (!HasFlag(ELM_USER_CHOICE)) {
            SetTextRaw(definition->GetDefaultText());
            PushText(nullptr);
        }
        SetEditable((df & ELTF_EDITABLE) != 0);
        break;
    case ELT_OPTIONS:
        TakeDefinitionOptions(static_cast<unsigned>(m_optionMask));
        ShowSelected(reload ? defaultValue : LastIndexOfText(NQStringSource::GetText()));
        break;
    case ELT_SELECTOR: {
        TakeDefinitionSelections(false);
        int index = defaultValue;
        // Without a reload, a user's choice is found again by its text and otherwise the default
        // id is looked up. With a reload, the default number is used directly as the index.
        if (!reload)
            index = HasFlag(ELM_USER_CHOICE) ? LastIndexOfText(NQStringSource::GetText())
                                             : LastIndexOfId(defaultValue);
        ShowSelected(index);
        break;
    }
    default:
        break;
    }
    UpdateIcon();
}

void ELModel::SetFromLibVariable(LibVariable* v, int mode) {
    if (!v || !m_pDefinition) return;
    switch (m_pDefinition->GetType()) {
    case ELT_STRING: {
        // Only a library string is taken. Any other kind returns without changes.
        auto* lib = v->GetKind() == kSymbolKindLibString ? static_cast<LibString*>(v) : nullptr;
        if (!lib) return;
        if (lib->GetFlags() & LibVariable::kList) {
            const std::vector<std::string>& list = lib->GetList();
            m_flags |= ELM_OPTIONS;
            m_options.dimension(static_cast<int>(list.size()));
            for (int i = 0; i < m_options.count; ++i)
                m_options[i] = CStringWithID(list[static_cast<std::size_t>(i)].c_str(), i);
            int index = 0;
            // The library's text selects its entry only when the list carries a default. A text
            // that is not in the list gives index 0.
            if ((lib->GetFlags() & LibVariable::kListWithDefault) && !lib->GetText().empty())
                index = std::max(0, LastIndexOfText(lib->GetText()));
            ShowSelected(index);
        } else {
            const bool undefined = (lib->GetFlags() & LibVariable::kUndefined) != 0;
            // An undefined library value shows the definition's default text. If the row is a list
            // and that text is not an entry, SelectText leaves the row unchanged.
            SelectText(undefined ? m_pDefinition->GetDefaultText().c_str() : lib->GetText().c_str(), true);
        }
        SetEditable((mode & 1) != 0);
        break;
    }
    case ELT_OPTIONS: {
        auto* lib = v && v->GetKind() == kSymbolKindLibDouble ? static_cast<LibDouble*>(v) : nullptr;
        // A value the model text's reader refused stays undefined here too.
        if (!lib || (lib->GetFlags() & LibVariable::kUndefined)) return;
        // The library's number is taken as the option mask, not as a selection, and the first
        // entry is shown.
        m_optionMask = ModelTextToInt32(lib->GetNumber());
        TakeDefinitionOptions(static_cast<unsigned>(m_optionMask));
        ShowSelected(0);
        SetEditable(true);
        break;
    }
    case ELT_SELECTOR: {
        auto* lib = v && v->GetKind() == kSymbolKindLibDouble ? static_cast<LibDouble*>(v) : nullptr;
        if (!lib || (lib->GetFlags() & LibVariable::kUndefined)) return;
        // Bit 0 of mode limits the selections to those whose priority is not 0.
        TakeDefinitionSelections((mode & 1) != 0);
        ShowSelected(LastIndexOfId(ModelTextToInt32(lib->GetNumber())));
        SetEditable(true);
        break;
    }
    default:
        break;
    }
    UpdateIcon();
}

// ---------------------------------------------------------------- variable

bool ELModel::Validate(std::string& errors) {
    // Only an empty free-text row is reported, and only when the definition does not allow it
    // unused and the user has not chosen.
    if (IsFreeText() && !DefinitionAllowsUnused() && !HasFlag(ELM_USER_CHOICE) &&
        NQStringSource::GetText().empty()) {
        return ReportUndefined(errors);
    }
    return true;
}

bool ELModel::IsUndefined() {
    // An empty text counts as undefined whatever the store, including the "no option" that
    // ShowNoOption shows.
    return NQStringSource::GetText().empty();
}

void ELModel::MarkSwitch(int on) {
    // The mark is only ever set here. Any value other than 1 leaves it as it is.
    if (on == 1) m_flags |= ELM_SWITCH;
}

int ELModel::GetSelectedId() {
    // Reads the options even when the list or array is the store; -1 means no valid option is
    // selected.
    if (m_selected < 0 || m_selected >= m_options.count) return -1;
    return m_options[m_selected].id;
}

void ELModel::SetEditable(bool on) {
    ModifyFlags(ELM_EDITABLE, on ? ELM_EDITABLE : 0u);
    SetViewsEditable(on);
}

void ELModel::AttachRow(EdListRow* row) {
    if (!row) return;
    BindRow(row);
    // The cells are built with the current editability and icon state; UpdateIcon then fixes the
    // colour and icon.
    AddRowCells(*this, HasFlag(ELM_EDITABLE), GetIconState(), false);
    UpdateIcon();
    row->helpId = GetHelpId();
}

void ELModel::SaveIconState(bool visible, bool active) {
    // Both bits are cleared first, so each call replaces the saved state entirely.
    m_flags &= ~(ELM_SAVED_ICON_VISIBLE | ELM_SAVED_ICON_ACTIVE);
    if (visible) m_flags |= ELM_SAVED_ICON_VISIBLE;
    if (active) m_flags |= ELM_SAVED_ICON_ACTIVE;
}

// ---------------------------------------------------------------- editing

int ELModel::OnUpdate(int item) {
    // Only the value text commits. Its text comes from the view that is committing, or the model's
    // own text when there is none.
    if (item != kItemValueText) return 1;
    ELStringView* view = FindCommittingView();
    const EditOutcome outcome =
        ApplyEdit(*this, EditValue::Text(view ? view->GetText() : NQStringSource::GetText()));
    ShowEditOutcome(view, outcome);
    return outcome.Taken() ? 1 : 0;
}

std::string ELModel::WhyNotInput() const {
    // A dialog's own choice is the dialog's to allow.
    if (!m_pDefinition || HasFlag(ELM_EDITABLE)) return {};
    return NotInputReason();
}

EditOutcome ELModel::Edit(const EditValue& value, bool apply) {
    if (auto noInput = NotInputOutcome()) return *noInput;
    EditOutcome outcome;
    const std::string name = RowName();
    // A number is refused because a choice is named by its entry text.
    if (!value.isText) return RefusedEdit(kEditNotAValue, "\"" + name + "\" is chosen by its entry's name");
    outcome.ignored = IgnoredBecause();
    std::string text = value.text;
    // Retyping the shown text is taken without any change, so it causes no owner question and no
    // user mark.
    if (text == NQStringSource::GetText()) return outcome;
    // A typed text names the first entry that starts with it (blanks and
    // letter case aside); a text no entry starts with is refused.
    std::vector<std::string> entries;
    GetChoices(entries);
    if (!IsFreeText() && !entries.empty() &&
        std::find(entries.begin(), entries.end(), text) == entries.end()) {
        // For example, with entries "Linear" and "Log", typing "li" matches "Linear". A script's
        // text is echoed through EchoedText in the refusal.
        const int found = EntryStartingWith(entries, text, true);
        if (found < 0)
            return RefusedEdit(kEditNotAnEntry, "Not in the list",
                               "No entry of the list reads \"" + (value.script ? EchoedText(text) : text) +
                                   "\": " + ListEntriesWords(entries) + ".");
        text = entries[found];
        if (text == NQStringSource::GetText()) return outcome;
    }
    // A check-only pass stops here, after every refusal has been tested.
    if (!apply) return outcome;
    const unsigned oldFlags = m_flags;
    if (!ApplyUserText(text.c_str(), true)) {
        m_flags = oldFlags;
        return RefusedEdit(kEditRefusedByObject, "\"" + name + "\" was not set to " + text);
    }
    // Only an applied edit marks the choice as the user's; for a linkable row it becomes Unlinked.
    TakeUserChoice();
    return outcome;
}

int ELModel::OnItemEvent(int item, int kind, int code) {
    if (item == kItemValueText && kind == kItemEventKey) {
        ELStringView* keyView = FindCommittingView();
        switch (code) {
        // Page keys return 0 even after stepping, while Home returns 1 whether or not it acted.
        case kKeyPageUp:
        case kKeyPageDown:
            ShowActionOutcome(keyView, Step(code == kKeyPageUp));
            return 0;
        case kKeyHome:
            if (IsLinkable() && HasFlag(ELM_USER_CHOICE))
                ShowActionOutcome(keyView, ApplyRowAction(*this, RowAction::kProgramValue));
            return 1;
        default:
            return 0;
        }
    }
    if (item == kItemIcon && kind == kItemEventIconClick) {
        // The order of icon roles (check, alternate, link state, link icon, help) matches the
        // order in GetIconState, so a click acts on the icon that is shown.
        if (HasFlag(ELM_CHECK_TOGGLE)) {
            ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kToggleCheck));
            return 1;
        }
        if (HasFlag(ELM_ALT_TOGGLE)) {
            ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kToggleAlternate));
            return 1;
        }
        if (IsLinkable()) {
            // A Force linked choice stays: the icon returns only a choice in force.
            if (GetLinkState() == LinkState::Unlinked)
                ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kProgramValue));
            return 1;
        }
        if (HasFlag(ELM_LINK_ICON)) {
            if (m_pOwner) m_pOwner->OnItemEvent(m_itemId, kItemEventLinkClick, 0);
            return 1;
        }
        if (HasFlag(ELM_HELP_ICON)) {
            ShowHelp();
            return 1;
        }
    }
    return 0;
}

EditOutcome ELModel::Act(RowAction action) {
    switch (action) {
    case RowAction::kProgramValue: {
        // Nothing is reverted when there is no user choice on a linkable row.
        if (!IsLinkable() || !HasFlag(ELM_USER_CHOICE)) return {};
        const unsigned flags = m_flags;
        const int selected = m_selected;
        const std::string text = NQStringSource::GetText();
        // If the owner accepts, RevertToLinked has already refreshed the icon. If it refuses, the
        // saved flags, index and text are all restored and shown.
        if (RevertToLinked()) return {};
        m_flags = flags;
        m_selected = selected;
        SetTextRaw(text);
        PushText(nullptr);
        UpdateIcon();
        return RefusedEdit(kEditRefusedByObject, "\"" + RowName() + "\" was not changed");
    }
    case RowAction::kToggleCheck:
        // Toggling passes 1 (uncheck) when checked and 0 (check) otherwise.
        if (HasFlag(ELM_CHECK_TOGGLE)) SetCheckState(HasFlag(ELM_CHECKED) ? 1 : 0, true);
        return {};
    case RowAction::kToggleAlternate:
        if (HasFlag(ELM_ALT_TOGGLE)) SetAltState(HasFlag(ELM_ALT_SELECTED) ? 1 : 0, true);
        return {};
    default:
        return {};
    }
}

int ELModel::GetEditStyle() {
    // Free text is typed in an edit box, and every store is shown as a drop-down list.
    return IsFreeText() ? kEditBox : kEditDropDownList;
}

int ELModel::GetShortText(std::string& out) {
    // The short text is offered only when the flag is set and the text is not empty.
    if (!HasFlag(ELM_ALT_TEXT) || m_altText.empty()) return 0;
    out = m_altText;
    return 1;
}

int ELModel::GetChoices(std::vector<std::string>& out) {
    // Appends to out without clearing it first, and returns the selected index. With no store
    // nothing is appended.
    const int n = StoreCount();
    for (int i = 0; i < n; ++i)
        out.push_back(StoreEntry(i));
    return m_selected;
}

// ---------------------------------------------------------------- icon and tips

LinkState ELModel::GetLinkState() const {
    // No user mark means Linked. A mark with acceptance means Unlinked, and a mark without
    // acceptance means ForceLinked.
    if (!HasFlag(ELM_USER_CHOICE)) return LinkState::Linked;
    return HasFlag(ELM_USER_ACCEPTED) ? LinkState::Unlinked : LinkState::ForceLinked;
}

int ELModel::GetIconState() const {
    // The first role that applies decides the icon, so a check toggle hides any link state.
    if (HasFlag(ELM_CHECK_TOGGLE)) return HasFlag(ELM_CHECKED) ? kIconChecked : kIconUnchecked;
    if (HasFlag(ELM_ALT_TOGGLE)) return HasFlag(ELM_ALT_SELECTED) ? kIconAltSelected : kIconAltOwn;
    if (IsLinkable()) return LinkStateIcon(GetLinkState());
    if (HasFlag(ELM_LINK_ICON)) return kIconLink;
    if (HasFlag(ELM_HELP_ICON)) return kIconHelp;
    return kIconNone;
}

int ELModel::GetItemIcon(int item) {
    // A tip icon is shown only where GetItemTip would return text.
    if (item == kItemValueText) return DefinitionTextTip().empty() ? 0 : 1;
    if (item == kItemIcon)
        return !DefinitionIconTip().empty() || IsLinkable() || HasFlag(ELM_HELP_ICON) ? 1 : 0;
    return 0;
}

std::string ELModel::GetItemTip(int item) {
    if (item == kItemValueText) return DefinitionTextTip();
    if (item != kItemIcon) return {};
    // A definition's own icon tip overrides both the link-state tip and the help tip.
    std::string tip = DefinitionIconTip();
    if (!tip.empty()) return tip;
    if (IsLinkable()) return LinkStateTip(GetLinkState(), kTipForceLinkedChoice);
    if (HasFlag(ELM_HELP_ICON))
        return Format("Help Icon: click for Help on \"%s\"",
                      m_caption.empty() ? GetName() : m_caption.c_str());
    return {};
}

void ELModel::OnBroadcast(int code, int arg) {
    // The base class handles the broadcast first. Each case then unchecks or shows the row's own
    // choice without redrawing, and lets SetIconVisibility follow arg.
    ELVariable::OnBroadcast(code, arg);
    switch (code) {
    case kBroadcastIconCheck:
        if (!HasFlag(ELM_CHECK_TOGGLE)) break;
        SetCheckState(1, false);
        SetIconVisibility(arg != 0, arg != 0);
        break;
    case kBroadcastIconToggle:
        if (HasFlag(ELM_CHECK_TOGGLE)) {
            // Here arg 0 checks the row, and any other value unchecks it while keeping the icon
            // visible.
            SetCheckState(arg == 0 ? 0 : 1, false);
            SetIconVisibility(true, arg != 0);
        }
        break;
    case kBroadcastIconAlternate:
        if (!HasFlag(ELM_ALT_TOGGLE)) break;
        SetAltState(1, false);
        SetIconVisibility(arg != 0, arg != 0);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- context menu

void ELModel::GetContextMenu(ContextMenu& menu) {
    menu.handler = this;
    menu.items.clear();
    // The menu is rebuilt empty on every call and offers What's This only when there is a help id.
    if (GetHelpId() != 0) menu.Add(CommandPane::ChoiceRow, ID_ROW_WHATS_THIS);
}

int ELModel::OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) {
    if (id != ID_ROW_WHATS_THIS) return 0;
    // A run with extra set does nothing but still returns 1, because the command is this row's.
    if (code == kMenuRun && !extra) ShowHelp();
    if (code == kMenuUpdate && ui) ui->enabled = GetHelpId() != 0;
    return 1;
}

// ---------------------------------------------------------------- storage

namespace {

void WriteStrings(Archive& ar, const std::vector<std::string>& strings) {
    // The count is written first, then each string, in the order ReadStrings expects.
    ar.WriteCount(strings.size());
    for (const std::string& s : strings)
        ar << s;
}

// More options than any choice offers: a count beyond it is a damaged record,
// refused before memory is spent on that many (empty) strings.
constexpr std::size_t kMaxStoredStrings = 4096;

std::vector<std::string> ReadStrings(Archive& ar) {
    // Every counted string takes at least its one-byte length.
    const std::size_t n = ar.ReadCount(1);
    // For example, a stored count of 5000 throws before any string is read or any memory is
    // reserved.
    if (n > kMaxStoredStrings) ar.ThrowCorrupt("too many options in a choice record");
    std::vector<std::string> strings;
    strings.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        strings.push_back(ar.ReadString());
    return strings;
}

} // namespace

void ELModel::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        // Fields are written in the order version, flags, text, name, selected index, help id,
        // list, array; reading follows the same order.
        ar << kRecordVersion;
        ar << static_cast<DWORD>(m_flags);
        ar << NQStringSource::GetText();
        ar << std::string(GetName());
        ar << static_cast<std::int32_t>(m_selected);
        ar << static_cast<std::int32_t>(m_helpId);
        WriteStrings(ar, m_optionList);
        WriteStrings(ar, m_optionArray);
        return;
    }
    WORD version = 0;
    DWORD flags = 0;
    std::string text, name;
    std::int32_t selected = 0, helpId = 0;
    ar >> version >> flags >> text >> name >> selected >> helpId;
    std::vector<std::string> list = ReadStrings(ar);
    std::vector<std::string> array;
    // Records older than version 2 carry no array, and the current array is then kept.
    const bool hasArray = version >= 2;
    if (hasArray) array = ReadStrings(ar);

    // Whether the parameter selects blocks of its template is its
    // definition's (marked when the template is bound), never the record's:
    // a damaged flag word would otherwise make a row its owner selects
    // itself rebind the owner from inside its own binding, without end.
    const unsigned switchMark = m_flags & ELM_SWITCH;
    flags = (flags & ~static_cast<DWORD>(ELM_SWITCH)) | switchMark;
    m_flags = flags;
    SetTextRaw(text);
    SetName(name.c_str());
    m_selected = selected;
    m_helpId = helpId;
    m_optionList = std::move(list);
    if (hasArray) m_optionArray = std::move(array);
    // Sets the index from the text when the text is an entry. Otherwise the stored index stays,
    // and any user mark it drops is restored below.
    SelectText(text.c_str(), false);
    // A selection outside the options (a damaged record) falls back to the
    // first entry, as a new parameter's does. Options of a definition are
    // bound after loading, so only a negative index is known bad for them.
    const bool ownStore = HasFlag(ELM_LIST | ELM_ARRAY);
    // Only the model's own stores can bound the index here; negative indices become 0 for every
    // store.
    if (m_selected < 0 || (ownStore && m_selected >= StoreCount())) m_selected = 0;
    // A text none of the record's own entries holds is none the program
    // writes; an empty one is the program's "no option". The row shows the
    // entry the stored index selects, else the first, and the object says
    // so. A definition's options are the object's to list, after reading:
    // they follow the design (a demodulator follows the modulation, and an
    // undo reads a record of another modulation into today's list), so
    // their text is the object's to find again.
    m_storedFault.clear();
    // For example, a record holding text "X" with entries "A" and "B" at stored index 5 shows "A"
    // and records a fault that names both texts.
    if (const int count = StoreCount(); ownStore && !text.empty() && count > 0 && FindText(text) < 0) {
        if (m_selected >= count) m_selected = 0;
        SetTextRaw(StoreEntry(m_selected));
        m_storedFault = "the stored \"" + PrintableText(RowName()) + "\" holds \"" + PrintableText(text) +
                        "\", none of its entries: \"" + PrintableText(StoreEntry(m_selected)) +
                        "\" is used instead";
    }
    // The stored flags are the parameter's state: finding the index again
    // must not drop the user's choice (and with it the link state).
    m_flags = flags;
    UpdateIcon();
}
