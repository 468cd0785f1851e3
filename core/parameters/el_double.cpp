/*
 * Implements a numeric parameter of the edit list. It keeps a value, a reference value that a
 * linkable parameter returns to, an own value set aside while an alternate is shown, the alternate
 * itself, an optional list of choices, limits, a step mode and a flag word. Edits from a row's
 * text cell, a script or a template pass through Check, which reads, matches, rounds and limits
 * the number. The change is then applied under the owner's OnUpdate, and a refusal is rolled back
 * through Keep and PutBack. Definitions and library variables reset the flags and defaults, so
 * they come before values. Serialize writes a fixed field order and, on loading, replaces every
 * non-finite or never-written field before anything is taken.
 */
#include "core/parameters/el_double.h"

#include "core/numbers/eng_numbers.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/library_model.h"
#include "core/parameters/templates.h"
#include "core/parameters/typed_choice.h"
#include "core/utf8_text.h"
#include "platform/format.h"
#include "res/command_ids.h"

#include <algorithm>
#include <cmath>

namespace {

// Set through SetParameterDialogs; while it is null, the Properties command does nothing.
IParameterDialogs* g_parameterDialogs = nullptr;

// The icon tip that LinkStateTip gets for the force-linked state: the user's value was kept aside
// and the program's value is shown.
const char* const kTipForceLinkedNumeric =
    "Force Linked Icon: Indicates user value entered but unsuitable, program "
    "default value used. Click icon to return to linked state.";

// Kinds of the owner's OnItemEvent when a parameter becomes unused or used again.
constexpr int kItemEventUnused = 4;

} // namespace

// Returns whatever SetParameterDialogs stored last, or null before any call.
IParameterDialogs* GetParameterDialogs() {
    return g_parameterDialogs;
}

void SetParameterDialogs(IParameterDialogs* dialogs) {
    g_parameterDialogs = dialogs;
}

ELDouble::ELDouble(const char* name) : ELVariable(name) {}

ELDouble::~ELDouble() {
    // The row must not keep a parameter that is gone.
    if (m_pRow) DetachRow();
}

// Always answers 1. The value written is m_value, which holds the alternate while the alternate is
// selected. A null out is allowed and only skips the write.
int ELDouble::GetValue(double* out) {
    if (out) *out = m_value;
    return 1;
}

// ---------------------------------------------------------------- variable

bool ELDouble::Validate(std::string& errors) {
    // An unused value counts as an error only when the definition does not allow it to be unused;
    // ReportUndefined fills errors and its answer is returned.
    if (HasFlag(ELD_UNUSED) && !DefinitionAllowsUnused()) {
        return ReportUndefined(errors);
    }
    return true;
}

// Undefined means unused, or a library value that the library leaves undefined and that the user
// has not replaced with a value of their own.
bool ELDouble::IsUndefined() {
    if (HasFlag(ELD_UNUSED)) return true;
    return HasFlag(ELD_FROM_LIBRARY) && HasFlag(ELD_UNDEFINED_IN_LIBRARY) && !HoldsUserValue();
}

// BindRow comes first so that the cells AddRowCells makes belong to this row. The saved icon bits
// are read here and cleared right after, so a visibility saved by SaveIconState is restored on the
// next attach only. A null row is ignored.
void ELDouble::AttachRow(EdListRow* row) {
    if (!row) return;
    BindRow(row);
    AddRowCells(*this, HasFlag(ELD_EDITABLE), GetIconState(), (m_iconFlags & ELD_ICON_SAVED_ACTIVE) != 0);
    // A number typed on the value (a digit, a sign or a point) opens its
    // editor with that character.
    if (ELStringSubItem* value = row->GetTextCell()) value->cellFlags |= EdListSubItem::kCellNumeric;
    UpdateIcon();
    m_iconFlags &= ~(ELD_ICON_SAVED_ACTIVE | ELD_ICON_SAVED_VISIBLE);
    // Gives the row this parameter's help topic, which the row's "What's this" command opens.
    row->helpId = GetHelpId();
}

// Both bits are cleared first, so passing false really forgets an earlier true. The next AttachRow
// reads the active bit when it makes the icon cell.
void ELDouble::SaveIconState(bool visible, bool active) {
    m_iconFlags &= ~(ELD_ICON_SAVED_ACTIVE | ELD_ICON_SAVED_VISIBLE);
    if (active) m_iconFlags |= ELD_ICON_SAVED_ACTIVE;
    if (visible) m_iconFlags |= ELD_ICON_SAVED_VISIBLE;
}

// Keeps the flag and the cells' edit frames in step; the cells repaint only when their state
// changes.
void ELDouble::SetEditable(bool on) {
    ModifyFlags(ELD_EDITABLE, on ? ELD_EDITABLE : 0u);
    SetViewsEditable(on);
}

// The value is set and shown before the flags change, so the text is formatted from the new
// number. The accepted mark is given only to linkable parameters. No owner is asked and the answer
// is always 1, which is why TakeTemplateValue uses this path.
int ELDouble::SetUserValue(double x) {
    SetValue(x, true);
    ModifyFlags(ELD_UNUSED, ELD_USER_VALUE | (IsLinkable() ? ELD_USER_ACCEPTED : 0u));
    UpdateIcon();
    return 1;
}

// ---------------------------------------------------------------- definitions

namespace {

// Definition flags and the parameter flags they become.
struct FlagMapping {
    std::int32_t definition;
    unsigned parameter;
};
// A definition flag may map to two parameter bits: engineering multipliers also turn on smart
// exponents. Flags missing from this table, such as the step kinds, automatic digits and the help
// icon, are handled by hand in LoadDefinition.
constexpr FlagMapping kDefinitionFlags[] = {
    {ELTF_INTEGER, ELD_INTEGER},
    {ELTF_DOUBLE_FLAG4, ELD_DEFINITION_0x8},
    {ELTF_MIN_INCLUSIVE, ELD_MIN_INCLUSIVE},
    {ELTF_MIN_EXCLUSIVE, ELD_MIN_EXCLUSIVE},
    {ELTF_MAX_INCLUSIVE, ELD_MAX_INCLUSIVE},
    {ELTF_MAX_EXCLUSIVE, ELD_MAX_EXCLUSIVE},
    {ELTF_ENG_MULTIPLIERS, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS},
    {ELTF_OPTIONAL, ELD_MAY_BE_UNUSED},
    {ELTF_EDITABLE, ELD_EDITABLE},
    {ELTF_STEP_ON_GRID, ELD_STEP_ON_GRID},
    {ELTF_CHECK_TOGGLE, ELD_CHECK_TOGGLE},
    {ELTF_ALT_TOGGLE, ELD_ALT_TOGGLE2},
};

} // namespace

// Values from the library are not editable in place unless star mode forces it or the library
// gives a list of choices; any value that is not from the library is editable.
void ELDouble::ApplyInPlaceEditing(bool forceOn) {
    SetViewsEditable(forceOn || HasFlag(ELD_CHOICES) || !HasFlag(ELD_FROM_LIBRARY));
}

// A full reload from the definition. It replaces the whole flag word, so any user, library,
// changed or choice mark is dropped. The step mode changes only when the definition names an
// additive or multiplicative step; otherwise the previous mode stays, with its old increment or
// factor.
void ELDouble::LoadDefinition(int starMode) {
    if (!m_pDefinition) return;
    const ELTemplate& d = *m_pDefinition;
    const std::int32_t df = d.GetFlags();
    SetName(d.GetVariableName().c_str());
    unsigned flags = 0;
    for (const FlagMapping& m : kDefinitionFlags)
        if (df & m.definition) flags |= m.parameter;
    if (starMode) flags |= ELD_STAR;
    // Plain assignment, not OR: only the mapped bits and the star bit survive.
    m_flags = flags;
    m_min = d.GetMin();
    m_max = d.GetMax();
    if (df & ELTF_STEP_ADD) {
        m_stepMode = ELD_STEP_ADD;
        m_increment = static_cast<float>(d.GetStep());
    } else if (df & ELTF_STEP_MULTIPLY) {
        m_stepMode = ELD_STEP_MULTIPLY;
        m_factor = static_cast<float>(d.GetStep());
    }
    m_caption = d.GetCaption();
    m_unit = d.GetUnit();
    m_helpId = d.GetHelpId();
    // Carries the automatic-digits bit when the definition asks for it.
    m_precision = DefinitionPrecision();
    m_iconFlags = (df & ELTF_HELP_ICON) ? (m_iconFlags | ELD_ICON_HELP) : (m_iconFlags & ~ELD_ICON_HELP);
    m_reference = d.GetDefault();
    SetViewsEditable(HasFlag(ELD_EDITABLE));
    // An optional or star value takes the default quietly (no view push, no owner) and shows as
    // unused. Any other value gets the default through SetValue, which also pushes it to the
    // views.
    if ((df & ELTF_OPTIONAL) || starMode) {
        m_value = d.GetDefault();
        SetUnused(true, false, true);
    } else {
        SetValue(d.GetDefault(), true);
    }
}

// Without a definition the parameter's own precision is kept. For example, a definition precision
// of 4 with ELTF_AUTO_DIGITS gives 4 | ELD_PREC_AUTO_DIGITS.
int ELDouble::DefinitionPrecision() const {
    if (!m_pDefinition) return m_precision;
    return m_pDefinition->GetPrecision() |
           ((m_pDefinition->GetFlags() & ELTF_AUTO_DIGITS) ? ELD_PREC_AUTO_DIGITS : 0);
}

// Runs after Serialize has taken a record, so the definition can put back what the record lacks.
void ELDouble::TakeDefinitionFormat() {
    if (!m_pDefinition) return;
    // A value the definition makes the user's to set stays so in a design
    // saved while it was not; whatever takes editing away (a chip's fixed
    // value, a mode) does so again when the object is configured.
    if (m_pDefinition->GetFlags() & ELTF_EDITABLE) m_flags |= ELD_EDITABLE;
    // A word of 0 is no digit count at all (the format page offers 1 to 10):
    // the record predates the definition's and the value would show rounded
    // to whole units. A count the user chose is kept.
    if (m_precision == 0) m_precision = DefinitionPrecision();
}

// Unlike LoadDefinition, this keeps the value, the choices, the limits and the step mode. Only the
// star, unused, may-be-unused and editable marks are dropped and derived again, plus the library
// and user marks on a reload. Passing the same definition again does nothing unless reload is set.
// A null definition leaves the flags cleared and only refreshes the icon.
void ELDouble::SetDefinition(ELTemplate* definition, int starMode, int reload) {
    if (definition == m_pDefinition && !reload) return;
    m_flags &= ~(ELD_STAR | ELD_UNUSED | ELD_MAY_BE_UNUSED | ELD_EDITABLE);
    if (reload) m_flags &= ~(ELD_FROM_LIBRARY | ELD_USER_VALUE);
    m_pDefinition = definition;
    if (!definition) {
        UpdateIcon();
        return;
    }
    const std::int32_t df = definition->GetFlags();
    if (df & ELTF_OPTIONAL) m_flags |= ELD_MAY_BE_UNUSED;
    if (df & ELTF_EDITABLE) m_flags |= ELD_EDITABLE;
    // Automatic digits are added to the precision word here but never removed.
    if (df & ELTF_AUTO_DIGITS) m_precision |= ELD_PREC_AUTO_DIGITS;
    if (df & ELTF_HELP_ICON) m_iconFlags |= ELD_ICON_HELP;
    m_helpId = definition->GetHelpId();
    m_caption = definition->GetCaption();
    if (starMode) m_flags |= ELD_STAR;
    // Star mode forces the cells editable whatever the value's origin.
    ApplyInPlaceEditing(starMode != 0);

    const double fallback = definition->GetDefault();
    const bool optional = HasFlag(ELD_MAY_BE_UNUSED);
    if (reload) {
        if (optional) {
            m_value = fallback;
            SetUnused(true, false, true);
        } else {
            SetValue(fallback, true);
        }
    } else if (!HasFlag(ELD_CHANGED) && !HasFlag(ELD_USER_VALUE) && !HasFlag(ELD_FROM_LIBRARY)) {
        if (optional || starMode) {
            m_value = fallback;
            SetUnused(true, false, true);
        } else {
            SetValue(fallback, true);
        }
    }
    UpdateIcon();
}

// Only a library double is taken; any other variable, or null, leaves the parameter untouched.
// There are three outcomes: a list becomes the choices, an undefined entry becomes the default
// (possibly unused), and a defined number becomes both the reference and the value.
void ELDouble::SetFromLibVariable(LibVariable* v, int mode) {
    auto* lib = v && v->GetKind() == kSymbolKindLibDouble ? static_cast<LibDouble*>(v) : nullptr;
    if (!lib) return;
    m_flags &= ~(ELD_CHOICES | ELD_FROM_LIBRARY | ELD_USER_VALUE | ELD_UNUSED);
    const int libFlags = lib->GetFlags();
    // Without a definition the fallback for an undefined library entry is 0.
    const double fallback = m_pDefinition ? m_pDefinition->GetDefault() : 0.0;
    if (libFlags & LibVariable::kList) {
        m_flags |= ELD_EDITABLE | ELD_FROM_LIBRARY | ELD_CHOICES;
        SetViewsEditable(true);
        m_choices = lib->GetList();
        // With an empty list the reference stays as it was, and SetValue below shows that old
        // reference.
        if (m_choices.count > 0)
            m_reference =
                (libFlags & LibVariable::kListWithDefault) ? NearestChoice(lib->GetNumber()) : m_choices[0];
        SetValue(m_reference, true);
        UpdateIcon();
        // This returns before ApplyInPlaceEditing, because a list is always editable (set just
        // above).
        return;
    }
    if (libFlags & LibVariable::kUndefined) {
        m_reference = m_value = fallback;
        // Bit 0 of mode acts like star mode here: it leaves an undefined library entry unused and
        // also forces in-place editing below.
        if (DefinitionAllowsUnused() || (mode & 1))
            SetUnused(true, false, true);
        else
            SetValue(m_value, true);
    } else {
        m_reference = lib->GetNumber();
        m_flags |= ELD_FROM_LIBRARY;
        SetValue(m_reference, true);
    }
    ApplyInPlaceEditing((mode & 1) != 0);
    UpdateIcon();
}

// ---------------------------------------------------------------- values

void ELDouble::Init(const char* name, NQUpdateSource* owner, int itemId, unsigned flags, double value,
                    const char* unit) {
    // Replaces the whole flag word and sets the reference equal to the value. It sets 3 digits,
    // with any auto-digit bit dropped, and help id 0. A null unit keeps the old unit. The views
    // are not notified, so this suits setting up a parameter before it is shown.
    SetName(name);
    SetOwner(owner, itemId);
    m_flags = flags;
    m_reference = value;
    m_precision = 3;
    if (unit) m_unit = unit;
    m_helpId = 0;
    SetValue(value, false);
}

// Snaps x to the nearest choice; with no choices x is taken as it is.
void ELDouble::SetNearestChoice(double x, bool notifyViews) {
    SetValue(NearestChoice(x), notifyViews);
}

// A count outside 1 to 10 is ignored, but the text is still formatted again. A count that is taken
// replaces the whole precision word, so the automatic, keep and fixed bits go with it.
void ELDouble::SetPrecision(int digits, bool notifyViews) {
    if (digits >= 1 && digits <= 10) m_precision = digits;
    UpdateText();
    if (notifyViews) PushText(nullptr);
}

// A null unit becomes the empty unit.
void ELDouble::SetUnits(const char* unit, bool notifyViews) {
    m_unit = unit ? unit : "";
    UpdateText();
    if (notifyViews) PushText(nullptr);
}

// ELD_CHANGED is set even on the alternate path; SetDefinition and ApplyUserValue read it as "this
// value was set". While the alternate is shown, x only replaces the kept own value, and the text
// and views stay as they are until SelectAlternate(1) brings it back.
void ELDouble::SetValue(double x, bool notifyViews) {
    m_flags |= ELD_CHANGED;
    if (HasFlag(ELD_ALT_SELECTED)) {
        // The own value waits until the alternate is switched off.
        m_saved = x;
        return;
    }
    m_value = x;
    UpdateText();
    if (notifyViews) PushText(nullptr);
}

int ELDouble::ApplyUserValue(double x, bool notifyViews, bool askOwner) {
    // Asking again for the same finite value skips the flag change and the owner, and only pushes
    // the text and refreshes the icon. A NaN value never counts as unchanged, because isfinite
    // fails and NaN never equals x.
    const bool unchanged =
        HasFlag(ELD_CHANGED) && std::isfinite(m_value) && m_value == x && !askOwner && !HasFlag(ELD_UNUSED);
    if (!unchanged) {
        // A snapshot of everything the owner's refusal must undo; the views have not yet been
        // pushed the new text, so they need no undo.
        const unsigned oldFlags = m_flags;
        const double oldValue = m_value;
        const double oldReference = m_reference;
        const std::string oldText = NQStringSource::GetText();

        ModifyFlags(ELD_UNUSED, ELD_USER_VALUE | (IsLinkable() ? ELD_USER_ACCEPTED : 0u));
        m_value = x;
        UpdateText();
        // For a linkable parameter the user's number also becomes the reference, which
        // AcceptUserValue later returns to.
        if (IsLinkable()) m_reference = x;
        if (askOwner && m_pOwner) {
            // On a refusal the flags, value, reference and raw text go back as they were and 0 is
            // returned; the views were never pushed the new text.
            if (!m_pOwner->OnUpdate(m_itemId)) {
                m_value = oldValue;
                m_reference = oldReference;
                m_flags = oldFlags;
                SetTextRaw(oldText);
                return 0;
            }
            // The reference is read again from m_value after the owner has answered, so the two
            // match as they stand then.
            if (IsLinkable()) m_reference = m_value;
        }
    }
    // Pushes the text to the views. With the alternate selected, SetValue instead copies m_value
    // into the kept own value.
    SetValue(m_value, notifyViews);
    UpdateIcon();
    return 1;
}

// No owner counts as taken. A refusal clears ELD_CHANGED, so a later ApplyUserValue of the same
// number is not skipped as unchanged.
int ELDouble::NotifyOwner() {
    if (m_pOwner && !m_pOwner->OnUpdate(m_itemId)) {
        m_flags &= ~ELD_CHANGED;
        return 0;
    }
    return 1;
}

// useOwnValue 0 shows the alternate, any other value shows the own value, and asking for the
// present state returns 1 at once. For example, with value 5 and alternate 8: switching on keeps 5
// in m_saved and shows 8; switching off restores 5. m_alternate itself is never changed here.
int ELDouble::SelectAlternate(int useOwnValue, bool notifyViews) {
    const bool toAlternate = useOwnValue == 0;
    if (toAlternate == HasFlag(ELD_ALT_SELECTED)) return 1;
    const unsigned oldFlags = m_flags;
    const double oldValue = m_value;
    const double oldSaved = m_saved;
    if (toAlternate) {
        m_saved = m_value;
        m_value = m_alternate;
        m_flags |= ELD_ALT_SELECTED;
    } else {
        m_value = m_saved;
        m_flags &= ~ELD_ALT_SELECTED;
    }
    // The owner judges the switched state. A refusal restores only the three fields touched,
    // because the text has not been formatted yet.
    if (!AskOwner()) {
        m_flags = oldFlags;
        m_value = oldValue;
        m_saved = oldSaved;
        return 0;
    }
    UpdateText();
    if (notifyViews) PushText(nullptr);
    UpdateIcon();
    return 1;
}

// Only a linkable parameter takes a value the program calculated; any other keeps its value and
// only has its icon refreshed. A user value that was held loses its accepted mark, so GetLinkState
// reports ForceLinked: the user's number is kept aside while the calculated one shows.
void ELDouble::SetCalculatedValue(double x) {
    if (IsLinkable()) {
        if (HoldsUserValue()) m_flags &= ~ELD_USER_ACCEPTED;
        SetValue(x, true);
    }
    UpdateIcon();
}

// Turns ForceLinked back into Unlinked. The value returns to m_reference, which ApplyUserValue set
// to the user's number.
void ELDouble::AcceptUserValue() {
    if (IsLinkable() && HoldsUserValue()) {
        m_flags |= ELD_USER_ACCEPTED;
        SetValue(m_reference, true);
    }
    UpdateIcon();
}

// Drops both user marks, so the state reads Linked; the value itself is not changed here. The
// owner's answer is returned but not rolled back; Act restores the snapshot on a refusal.
int ELDouble::RevertToLinked(bool notifyOwner) {
    if (!IsLinkable() || !HoldsUserValue()) return 1;
    m_flags &= ~(ELD_USER_VALUE | ELD_USER_ACCEPTED);
    const int taken = notifyOwner ? AskOwner() : 1;
    UpdateIcon();
    return taken;
}

// Switching off returns the value to the library's reference and leaves the cells editable only
// for a list. Switching on makes a list's current entry the reference. Both directions ask the
// owner and push the text. Asking for the present state returns 1 without a change.
int ELDouble::SetLibraryOverride(bool on) {
    if (on == HasFlag(ELD_USER_ACCEPTED)) return 1;
    int taken = 1;
    if (!on) {
        m_flags &= ~ELD_USER_ACCEPTED;
        m_value = m_reference;
        SetViewsEditable(HasFlag(ELD_CHOICES));
        taken = AskOwner();
        UpdateText();
    } else {
        m_flags |= ELD_USER_ACCEPTED;
        if (HasFlag(ELD_CHOICES)) m_reference = m_value;
        SetViewsEditable(true);
        // The record holds the override: the owner hears of it as of any change.
        taken = AskOwner();
    }
    PushText(nullptr);
    UpdateIcon();
    return taken;
}

// Linked keeps the window text colour, Unlinked is blue and ForceLinked is red. A non-linkable
// library value shows blue once the user has overridden it.
void ELDouble::ShowStateColour() {
    // Star mode colours its "*" itself (UpdateText, SetUnused).
    if (HasFlag(ELD_STAR)) return;
    COLORREF colour = kColourWindowText;
    if (IsLinkable()) {
        switch (GetLinkState()) {
        case LinkState::Unlinked:
            colour = kColourBlue;
            break;
        case LinkState::ForceLinked:
            colour = kColourRed;
            break;
        case LinkState::Linked:
            break;
        }
    } else if (HasFlag(ELD_FROM_LIBRARY) && HasFlag(ELD_USER_ACCEPTED)) {
        // The library's value overridden: the user's.
        colour = kColourBlue;
    }
    SetViewsTextColour(colour);
}

// The snapshot Act and Edit roll back to. The edit state is read from the first view only, and is
// false when there is none.
ELDouble::Kept ELDouble::Keep() const {
    const ELStringView* view = FirstView();
    return {m_flags, m_value, m_reference, m_saved, NQStringSource::GetText(), view && view->IsEditable()};
}

// Restores the flags, the numbers and the raw text, then pushes the text and refreshes the icon.
// The edit state is set again only when a view exists. Choices, precision and the alternate are
// not part of the snapshot.
void ELDouble::PutBack(const Kept& kept) {
    m_flags = kept.flags;
    m_value = kept.value;
    m_reference = kept.reference;
    m_saved = kept.saved;
    SetTextRaw(kept.text);
    if (FirstView()) SetViewsEditable(kept.viewsEditable);
    PushText(nullptr);
    UpdateIcon();
}

// Only a star or may-be-unused parameter can change; any other returns 1 unchanged. An unused star
// parameter that is also optional shows an empty text, a star-only one a red "*", and an optional
// one "Not Used". Becoming used reformats the value through SetValue. With notifyOwner, the owner
// first gets the item event and then judges the change.
int ELDouble::SetUnused(bool unused, bool notifyOwner, bool updateViews) {
    if (!HasFlag(ELD_STAR) && !HasFlag(ELD_MAY_BE_UNUSED)) return 1;
    if (unused) {
        m_flags |= ELD_UNUSED;
        if (HasFlag(ELD_STAR)) {
            if (HasFlag(ELD_MAY_BE_UNUSED)) {
                SetTextRaw("");
            } else {
                SetTextRaw("*");
                SetViewsTextColour(kColourRed);
            }
        } else {
            SetTextRaw("Not Used");
        }
        SetViewsEditable(HasFlag(ELD_EDITABLE));
        if (updateViews) PushText(nullptr);
        if (notifyOwner) {
            OwnerItemEvent(kItemEventUnused, 1);
            return AskOwner();
        }
    } else {
        m_flags &= ~ELD_UNUSED;
        SetViewsEditable(HasFlag(ELD_EDITABLE));
        SetValue(m_value, updateViews);
        if (notifyOwner) {
            OwnerItemEvent(kItemEventUnused, 0);
            return AskOwner();
        }
    }
    return 1;
}

// ---------------------------------------------------------------- choices

void ELDouble::SetChoices(int count, const double* values) {
    // A null array or a count of 0 or less leaves an empty list, yet ELD_CHOICES is still set.
    // Unlike SetChoicesLinear, the value is not moved onto a choice.
    m_flags |= ELD_CHOICES;
    m_choices.dimension(count > 0 && values ? count : 0);
    for (int i = 0; i < m_choices.count; ++i)
        m_choices[i] = values[i];
}

void ELDouble::SetChoicesLinear(double first, double last, int count) {
    // No list to make from fewer than one point.
    if (count < 1) return;
    m_flags |= ELD_CHOICES;
    m_choices.dimension(count);
    // One point is the first value: there is no interval to divide.
    const double step = count > 1 ? (last - first) / (count - 1) : 0.0;
    for (int i = 0; i < count; ++i)
        m_choices[i] = first + i * step;
    SetNearestChoice(m_value, true);
}

void ELDouble::ClearChoices() {
    m_flags &= ~ELD_CHOICES;
    m_choices.dimension(0);
}

// Ties keep the earlier entry because the test is strict. For example, with choices 1, 2 and 3 and
// x = 2.5, the entries 2 and 3 are both 0.5 away, and 2 wins.
double ELDouble::NearestChoice(double x) const {
    if (m_choices.count == 0) return x;
    int best = 0;
    for (int i = 1; i < m_choices.count; ++i)
        if (std::fabs(m_choices[i] - x) < std::fabs(m_choices[best] - x)) best = i;
    return m_choices[best];
}

// The list need not be sorted. The search keeps the smallest entry strictly above x, or the
// largest strictly below. For example, with choices 1, 5 and 3: x = 3 up gives 5, and down gives
// 1. When nothing lies past x, or direction is not ±1, it answers false and leaves out untouched.
bool ELDouble::GetAdjacentChoice(double* out, double x, int direction) const {
    if (m_choices.count == 0 || (direction != 1 && direction != -1)) return false;
    bool found = false;
    double best = 0.0;
    for (double c : m_choices) {
        if (direction < 0 ? !(c < x) : !(c > x)) continue;
        if (!found || (direction < 0 ? c > best : c < best)) best = c;
        found = true;
    }
    if (found && out) *out = best;
    return found;
}

// With no choices the current value stands in for both the least and, below, the greatest choice.
double ELDouble::GetMinChoice() const {
    if (m_choices.count == 0) return m_value;
    double m = m_choices[0];
    for (double c : m_choices)
        m = c < m ? c : m;
    return m;
}

double ELDouble::GetMaxChoice() const {
    if (m_choices.count == 0) return m_value;
    double m = m_choices[0];
    for (double c : m_choices)
        m = c > m ? c : m;
    return m;
}

// The index of the entry nearest the current value, with ties kept by the earlier entry; 0 for an
// empty list.
int ELDouble::NearestChoiceIndex() const {
    if (m_choices.count == 0) return 0;
    int best = 0;
    for (int i = 1; i < m_choices.count; ++i)
        if (std::fabs(m_choices[i] - m_value) < std::fabs(m_choices[best] - m_value)) best = i;
    return best;
}

// -1 marks "no list", which an empty list's 0 from NearestChoiceIndex could not show.
int ELDouble::GetChoiceIndex() const {
    return m_choices.count == 0 ? -1 : NearestChoiceIndex();
}

// A list admits only an exact match. Without one, only the inclusive limits are checked here; the
// exclusive flags are not consulted.
bool ELDouble::IsAllowedValue(double x) const {
    if (m_choices.count > 0) {
        for (double c : m_choices)
            if (c == x) return true;
        return false;
    }
    if (HasFlag(ELD_MIN_INCLUSIVE) && x < m_min) return false;
    if (HasFlag(ELD_MAX_INCLUSIVE) && x > m_max) return false;
    return true;
}

// ---------------------------------------------------------------- text

int ELDouble::FormatFlags() const {
    // Turns the parameter flags and the precision word's mode bits into FormatEngineering's flags.
    // An integer parameter also gets FE_POWER_OF_TWO.
    int fe = 0;
    if (HasFlag(ELD_INTEGER)) fe |= FE_INTEGER | FE_POWER_OF_TWO;
    if (HasFlag(ELD_ENG_MULTIPLIERS)) fe |= FE_SI_PREFIX;
    if (m_precision & ELD_PREC_AUTO_DIGITS) fe |= FE_AUTO_DIGITS;
    if (m_precision & ELD_PREC_KEEP_DIGITS) fe |= FE_KEEP_DIGITS;
    if (m_precision & ELD_PREC_FIXED) fe |= FE_FIXED;
    return fe;
}

std::string ELDouble::FormatValue(double x) const {
    std::string out;
    // Only the digit bits of the precision word go as the digit count; the mode bits travel as
    // flags.
    FormatEngineering(out, m_unit.c_str(), FormatFlags(), x, m_precision & ELD_PREC_DIGITS_MASK);
    return out;
}

std::string ELDouble::ValueWords(double x) const {
    std::string text = FormatValue(x);
    // Leading blanks are dropped so the text can sit inside a message.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

std::string ELDouble::AskedWords(double x) const {
    // The row's letters, with the digits the number needs (1 to 10), not
    // the row's fixed ones, and never rounded to a whole number.
    const int fe = (FormatFlags() & FE_SI_PREFIX) | FE_AUTO_DIGITS;
    std::string text;
    FormatEngineering(text, m_unit.c_str(), fe, x, 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// A star parameter that is neither optional nor has a user or library value shows a red "*" and no
// number. Any other star parameter is set back to black first, which undoes that red. Only the
// source's text changes; the views are pushed by the callers.
void ELDouble::UpdateText() {
    if (HasFlag(ELD_STAR)) {
        if (!HasFlag(ELD_MAY_BE_UNUSED) && !HasFlag(ELD_USER_VALUE) && !HasFlag(ELD_FROM_LIBRARY)) {
            SetTextRaw("*");
            SetViewsTextColour(kColourRed);
            return;
        }
        SetViewsTextColour(kColourBlack);
    }
    SetTextRaw(FormatValue(m_value));
}

// Formats the text again and pushes it to every view.
void ELDouble::RefreshViews() {
    UpdateText();
    PushText(nullptr);
}

// Does nothing when the state already matches. Unlike the menu command, this does not set
// ELD_CHANGED or tell the owner.
void ELDouble::SetEngMultipliers(bool on) {
    if (on == HasFlag(ELD_ENG_MULTIPLIERS)) return;
    m_flags ^= ELD_ENG_MULTIPLIERS;
    RefreshViews();
}

std::string ELDouble::GetDisplayName() const {
    return RowName();
}

int ELDouble::GetPrefixGroup() const {
    return SIPrefixGroup(m_value, 3);
}

int ELDouble::GetEditStyle() {
    // A list is offered as a drop-down even when the value is locked; a locked value without a
    // list opens no editor.
    if (HasFlag(ELD_CHOICES)) return kEditDropDownList;
    if (HasFlag(ELD_LOCKED)) return kEditNone;
    return kEditBox;
}

// Smart exponents count as a unit even with an empty unit string, because GetUnitText then gives a
// prefix letter.
int ELDouble::HasUnit() {
    return HasFlag(ELD_SMART_EXPONENTS) || !m_unit.empty() ? 1 : 0;
}

std::string ELDouble::GetUnitText() {
    // Group 0 means no prefix; any other group puts its letter before the unit.
    if (!HasFlag(ELD_SMART_EXPONENTS)) return m_unit;
    const int group = GetPrefixGroup();
    if (group == 0) return m_unit;
    return std::string(1, SIPrefixLetter(group)) + m_unit;
}

// Appends to out without clearing it. Entries drop the automatic and power-of-two flags, so each
// shows the row's fixed digit count, the same text ChoiceForValue and EntriesWords compare
// against. The returned index selects the current entry in the drop-down; -1 means no list.
int ELDouble::GetChoices(std::vector<std::string>& out) {
    if (m_choices.count == 0) return -1;
    const int fe = FormatFlags() & ~(FE_AUTO_DIGITS | FE_POWER_OF_TWO);
    for (double c : m_choices) {
        std::string text;
        FormatEngineering(text, m_unit.c_str(), fe, c, m_precision & ELD_PREC_DIGITS_MASK);
        out.push_back(text);
    }
    return NearestChoiceIndex();
}

void ELDouble::AttachView(ELStringView* view) {
    NQStringSource::AttachView(view);
    // Only a view that now reports this parameter as its source is made editable, and only while
    // the value is editable and in use.
    if (view && view->GetSource() == this && HasFlag(ELD_EDITABLE) && !HasFlag(ELD_UNUSED))
        view->SetEditable(true);
}

// ---------------------------------------------------------------- typing and stepping

int ELDouble::OnUpdate(int item) {
    // Only the value text is handled; any other item is accepted unchanged. The typed text comes
    // from the view that is committing, or from the source's own text when no view is.
    if (item != kItemValueText) return 1;
    ELStringView* view = FindCommittingView();
    const EditValue typed = EditValue::Text(view ? view->GetText() : NQStringSource::GetText());
    const EditOutcome outcome = ApplyEdit(*this, typed);
    ShowEditOutcome(view, outcome);
    // The row shows what its object took; what was typed may be far from it.
    if (outcome.Taken() && outcome.heldByObject && !outcome.takenAs.empty() && m_pOwner)
        m_pOwner->SayHeldEdit(m_itemId, DescribeEdit(*this, typed, outcome));
    return outcome.Taken() ? 1 : 0;
}

// An empty answer means the row takes input. The order matters: a parameter without a definition
// always takes input, then editing and locking are checked, then a library value not yet
// overridden.
std::string ELDouble::WhyNotInput() const {
    // A dialog's own field is the dialog's to allow.
    if (!m_pDefinition) return {};
    if (!HasFlag(ELD_EDITABLE) || HasFlag(ELD_LOCKED)) return NotInputReason();
    if (HasFlag(ELD_FROM_LIBRARY) && !HasFlag(ELD_CHOICES) && !HasFlag(ELD_USER_ACCEPTED))
        return "the chip's value, until Override Library makes it the user's";
    return {};
}

// Check changes nothing; its results are the outcome, the number in x and the unused request in
// unused. The steps are: input allowed, an unused request, reading the number, matching a list
// entry, the limits, the owner's holding, and finally noting when what was taken differs from what
// was asked.
EditOutcome ELDouble::Check(const EditValue& value, double& x, bool& unused, bool askInput) const {
    // Cleared first, so every refusal below leaves it false.
    unused = false;
    // Template values pass false here: the object's modes are set up after its template.
    if (askInput)
        if (auto noInput = NotInputOutcome()) return *noInput;
    EditOutcome outcome;
    // The reason the design ignores this input rides along on an accepted outcome too.
    outcome.ignored = IgnoredBecause();
    const std::string& text = value.text;
    // An empty text, "Not Used" or, in star mode, "*" asks for the unused state, which only a star
    // or may-be-unused parameter has.
    if (value.isText && (text.empty() || text == "Not Used" || (HasFlag(ELD_STAR) && text == "*"))) {
        if (!HasFlag(ELD_STAR) && !HasFlag(ELD_MAY_BE_UNUSED))
            return RefusedEdit(kEditNotAValue, "\"" + GetDisplayName() + "\" needs a value");
        unused = true;
        return outcome;
    }

    // A script sees no row: its bare number is in the unit itself.
    const int hint = !value.script && HasFlag(ELD_SMART_EXPONENTS) ? GetPrefixGroup() : 0;
    const bool listed = HasFlag(ELD_CHOICES) && m_choices.count > 0;
    // What was asked for, as a number; NaN for a text that names a list's
    // entry without reading as a number.
    double asked = value.number;
    if (value.isText && value.script) {
        // Every entry of a list reads as the number it shows.
        std::string why;
        if (!ReadScriptNumber(text, m_unit.c_str(), asked, why))
            return RefusedEdit(kEditNotAValue, "Syntax Error", why);
    } else if (value.isText) {
        std::string parsed = text;
        int errorPos = 0;
        // A text that does not parse is a syntax error unless a list exists. With a list, asked
        // becomes NaN so the entry can still be matched by its text. The detail shows the text
        // from the parser's error position onward.
        if (!ParseEngineering(hint, parsed, &asked, m_unit.c_str(), &errorPos)) {
            if (!HasFlag(ELD_CHOICES) || m_choices.count == 0) {
                const std::size_t from = errorPos > 0 ? static_cast<std::size_t>(errorPos) : 0;
                std::string detail =
                    "Unexpected symbols: " + (from < parsed.size() ? parsed.substr(from) : "");
                // A decimal comma gets the same text offered again with points.
                if (HasDecimalComma(text)) detail += "\nUse a point for decimals: " + WithDecimalPoints(text);
                return RefusedEdit(kEditNotAValue, "Syntax Error", detail);
            }
            asked = NAN;
        }
    } else if (!std::isfinite(asked)) {
        return RefusedEdit(kEditNotAValue, "\"" + GetDisplayName() + "\" takes no " + ShortestNumber(asked));
    }

    x = asked;
    // Scripts match by value with a margin, row text by a number or an entry's leading text, and
    // plain numbers by value or shown text. Both refusal texts list every entry as the list shows
    // it.
    if (listed) {
        // A script sees no list, so its number is a value, never the start
        // of an entry's text; the row's own typed text is (the list shows
        // the entry it takes before it is taken).
        const int index = value.script   ? ChoiceForScript(asked)
                          : value.isText ? ChoiceForText(text, hint)
                                         : ChoiceForValue(asked);
        if (index < 0 && value.script)
            return RefusedEdit(kEditNotAnEntry, "Not in the list",
                               "No entry of the list is near " + AskedWords(asked) + ": " + EntriesWords() +
                                   ".");
        if (index < 0)
            return RefusedEdit(kEditNotAnEntry, "Not in the list",
                               "No entry of the list reads \"" +
                                   (std::isnan(asked) ? EchoedText(text) : ValueWords(asked)) +
                                   "\": " + EntriesWords() + ".");
        // The entry's exact value replaces the typed one, so limits and the owner see the list's
        // number.
        x = m_choices[index];
    }
    // LimitProblem rounds an integer parameter's value into x before testing, so a taken value is
    // already whole.
    if (std::string problem = LimitProblem(x); !problem.empty())
        return RefusedEdit(kEditOutsideLimits, problem);
    // held starts as x. When the owner answers true, its number replaces x and the outcome is
    // marked as held by the object.
    if (double held = x; m_pOwner && m_pOwner->HoldsAsAnother(m_itemId, x, &held)) {
        x = held;
        outcome.heldByObject = true;
    }
    // Rounding or a list's entry changed the value (not the last bits of a
    // typed decimal, nor a number written as the entry it took shows).
    if (!(std::fabs(x - asked) <= 1e-12 * std::fabs(x)) &&
        (std::isnan(asked) || ValueWords(x) != AskedWords(asked))) {
        outcome.takenAs = ValueWords(x);
        if (!std::isnan(asked)) outcome.askedAs = AskedWords(asked);
        outcome.takenEntry = listed;
    }
    return outcome;
}

// With apply false this is a dry run of Check. An unused request is judged by the owner inside
// SetUnused and rolled back here by PutBack. A value goes through ApplyUserValue, which undoes
// itself. Either refusal becomes the same "was not taken" outcome.
EditOutcome ELDouble::Edit(const EditValue& value, bool apply) {
    double x = 0.0;
    bool unused = false;
    const EditOutcome outcome = Check(value, x, unused, true);
    if (!apply || !outcome.Taken()) return outcome;
    if (unused) {
        const Kept before = Keep();
        if (SetUnused(true, true, true)) return outcome;
        PutBack(before);
    } else if (ApplyUserValue(x, true, true)) {
        // (A refusal rolls itself back.)
        return outcome;
    }
    return RefusedEdit(kEditRefusedByObject, "\"" + GetDisplayName() + "\" was not taken");
}

// Skips the input-allowed test and the owner's veto, but still applies rounding, list matching and
// limits. A refused template value leaves the parameter unchanged and the outcome says why.
EditOutcome ELDouble::TakeTemplateValue(double value) {
    double x = value;
    bool unused = false;
    // Whether the row is an input is the design's to say once it is made:
    // the object's modes are set up after its template's values.
    const EditOutcome outcome = Check(EditValue::Number(value), x, unused, false);
    if (outcome.Taken()) SetUserValue(x);
    return outcome;
}

// A text that reads as a number in the row's unit picks the entry with that value or that shown
// text. Otherwise the first entry whose text starts with what was typed wins, compared as the
// drop-down shows the entries.
int ELDouble::ChoiceForText(const std::string& typed, int hint) const {
    // A number in the row's unit: the entry that shows that value.
    std::string number = typed;
    double x = 0.0;
    int errorPos = 0;
    if (ParseEngineering(hint, number, &x, m_unit.c_str(), &errorPos))
        if (const int index = ChoiceForValue(x); index >= 0) return index;
    // Else the first entry that starts with the text, blanks left out of both.
    std::vector<std::string> entries;
    const int fe = FormatFlags() & ~(FE_AUTO_DIGITS | FE_POWER_OF_TWO);
    const int digits = m_precision & ELD_PREC_DIGITS_MASK;
    for (double c : m_choices) {
        std::string text;
        FormatEngineering(text, m_unit.c_str(), fe, c, digits);
        entries.push_back(text);
    }
    return EntryStartingWith(entries, typed, false);
}

// Exact or same-text matches come first. Otherwise the nearest entry is taken if x lies no further
// outside the list than one neighbour step. For example, with 10, 20 and 30: 37 is within 30 + 10
// and picks 30, 14 picks 10, and 45 or 0 is refused. Infinite values and empty lists are refused.
int ELDouble::ChoiceForScript(double x) const {
    if (const int index = ChoiceForValue(x); index >= 0) return index;
    if (!std::isfinite(x) || m_choices.count == 0) return -1;
    double lowest = m_choices[0], highest = m_choices[0];
    for (double c : m_choices) {
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
    }
    // The step beside each end: to the nearest other entry (none for a list of one).
    double lowStep = 0, highStep = 0;
    for (double c : m_choices) {
        // A step of 0 means none found yet; duplicates of an end do not count as its neighbour.
        if (c > lowest && (lowStep == 0 || c - lowest < lowStep)) lowStep = c - lowest;
        if (c < highest && (highStep == 0 || highest - c < highStep)) highStep = highest - c;
    }
    if (x < lowest - lowStep || x > highest + highStep) return -1;
    int best = 0;
    for (int i = 1; i < m_choices.count; ++i)
        if (std::fabs(m_choices[i] - x) < std::fabs(m_choices[best] - x)) best = i;
    return best;
}

// The whole list in the drop-down's wording, for refusal messages.
std::string ELDouble::EntriesWords() const {
    // Each entry as the list shows it.
    const int fe = FormatFlags() & ~(FE_AUTO_DIGITS | FE_POWER_OF_TWO);
    std::vector<std::string> entries;
    for (double c : m_choices) {
        std::string text;
        FormatEngineering(text, m_unit.c_str(), fe, c, m_precision & ELD_PREC_DIGITS_MASK);
        entries.push_back(text);
    }
    return ListEntriesWords(entries);
}

// An entry matches when it equals x exactly, or when both show the same text at the row's fixed
// digits after folding. So a value that differs from an entry only beyond the digits shown still
// picks it.
int ELDouble::ChoiceForValue(double x) const {
    const int fe = FormatFlags() & ~(FE_AUTO_DIGITS | FE_POWER_OF_TWO);
    const int digits = m_precision & ELD_PREC_DIGITS_MASK;
    std::string shown;
    FormatEngineering(shown, m_unit.c_str(), fe, x, digits);
    for (int i = 0; i < m_choices.count; ++i) {
        if (m_choices[i] == x) return i;
        std::string entry;
        FormatEngineering(entry, m_unit.c_str(), fe, m_choices[i], digits);
        if (FoldedEntry(entry, false) == FoldedEntry(shown, false)) return i;
    }
    return -1;
}

std::string ELDouble::LimitProblem(double& x) const {
    // Rounds half up: 2.5 becomes 3 and -2.5 becomes -2.
    if (HasFlag(ELD_INTEGER)) x = std::floor(x + 0.5);

    // Each failure test is false for a value that is not a number, so such a
    // comparison passes.
    struct Limit {
        unsigned flag;
        const char* message;
        double limit;
        bool fails;
    };
    const Limit limits[] = {
        {ELD_MIN_INCLUSIVE, "\"%s\" must be >= %s", m_min, x < m_min},
        {ELD_MIN_EXCLUSIVE, "\"%s\" must be > %s", m_min, x <= m_min},
        {ELD_MAX_INCLUSIVE, "\"%s\" must be <= %s", m_max, x > m_max},
        {ELD_MAX_EXCLUSIVE, "\"%s\" must be < %s", m_max, x >= m_max},
    };
    // Limits are tested in the order min inclusive, min exclusive, max inclusive, max exclusive,
    // and the first failure wins. x is set to that limit and the message names the parameter, or
    // "Value" when it has no name.
    for (const Limit& l : limits) {
        if (!HasFlag(l.flag) || !l.fails) continue;
        x = l.limit;
        std::string name = GetDisplayName();
        if (name.empty()) name = "Value";
        return Format(l.message, name.c_str(), ValueWords(l.limit).c_str());
    }
    return {};
}

// A list that is not overridden steps to the next entry in value order. At either end the list-end
// refusal names the nearest entry; an empty list gives an empty outcome. Every other step computes
// a number and submits it through ApplyEdit, so the limits and the owner apply as they would to
// typing.
EditOutcome ELDouble::Step(bool up) {
    double x = m_value;
    if (HasFlag(ELD_CHOICES) && !HasFlag(ELD_USER_ACCEPTED)) {
        if (!GetAdjacentChoice(&x, m_value, up ? 1 : -1))
            return m_choices.count > 0 ? ListEndRefusal(NearestChoiceIndex()) : EditOutcome{};
        return ApplyEdit(*this, EditValue::Number(x));
    }
    switch (m_stepMode) {
    case ELD_STEP_ADD: {
        const double inc = m_increment;
        // For example, with an increment of 0.5: from 1.2 up, floor(2.4 + 1.01) = 3 gives 1.5;
        // down, ceil(2.4 - 1.01) = 2 gives 1.0. From 1.004, down gives ceil(2.008 - 1.01) = 1, so
        // 0.5, since 1.004 counts as sitting on 1.0.
        if (HasFlag(ELD_STEP_ON_GRID) && inc != 0.0) {
            // The next multiple of the increment; a value within 1 % of a
            // multiple counts as on it, so rounding noise never stalls a step.
            x = up ? std::floor(m_value / inc + 1.01) * inc : std::ceil(m_value / inc - 1.01) * inc;
        } else {
            x = up ? m_value + inc : m_value - inc;
        }
        break;
    }
    case ELD_STEP_MULTIPLY: {
        const double f = m_factor;
        // For negative values the direction flips so that up still means a larger number. For
        // example, -4 with factor 2 goes up to -4 / 2 = -2.
        const bool larger = (m_value < 0) ? !up : up;
        x = larger ? m_value * f : m_value / f;
        break;
    }
    case ELD_STEP_125:
        x = StepOneTwoFive(m_value, up);
        break;
    case ELD_STEP_E12:
        x = StepE12(up, m_value);
        break;
    case ELD_STEP_E24:
        x = StepE24(up, m_value);
        break;
    case ELD_STEP_E48:
        x = StepE48(up, m_value);
        break;
    case ELD_STEP_E96:
        x = StepE96(up, m_value);
        break;
    // An unknown step mode gives an empty outcome and leaves the value unchanged.
    default:
        return {};
    }
    // The next step is typed: the row's checks and the owner's word apply.
    return ApplyEdit(*this, EditValue::Number(x));
}

// The owner sees every event first, and a nonzero answer ends it there. Keys on the value: Enter
// is swallowed, Space negates a negatable value, Page Up and Page Down step, and Home returns a
// user value to the program's. Other keys answer 0 so the caller can use them. Icon clicks follow
// the same order of kinds that GetIconState uses for the picture.
int ELDouble::OnItemEvent(int item, int kind, int code) {
    if (m_pOwner && m_pOwner->OnItemEvent(m_itemId, kind, code)) return 1;

    if (item == kItemValueText && kind == kItemEventKey) {
        ELStringView* keyView = FindCommittingView();
        switch (code) {
        case kKeyEnter:
            return 1;
        case kKeySpace:
            if (HasFlag(ELD_NEGATABLE))
                ShowActionOutcome(keyView, ApplyEdit(*this, EditValue::Number(-m_value)));
            return 1;
        case kKeyPageUp:
        case kKeyPageDown:
            ShowActionOutcome(keyView, Step(code == kKeyPageUp));
            return 1;
        case kKeyHome:
            if (HoldsUserValue()) ShowActionOutcome(keyView, ApplyRowAction(*this, RowAction::kProgramValue));
            return 1;
        default:
            return 0;
        }
    }
    if (item == kItemIcon && kind == kItemEventIconClick) {
        if ((m_iconFlags & ELD_ICON_TOGGLE) && HasFlag(ELD_CHECK_TOGGLE)) {
            ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kToggleCheck));
            return 1;
        }
        if ((m_iconFlags & ELD_ICON_TOGGLE) && HasFlag(ELD_ALT_TOGGLE)) {
            ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kToggleAlternate));
            return 1;
        }
        // A second-kind toggle icon swallows the click even when its alternate flag is off.
        if (m_iconFlags & ELD_ICON_TOGGLE2) {
            if (HasFlag(ELD_ALT_TOGGLE2))
                ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kToggleAlternate));
            return 1;
        }
        if (IsLinkable()) {
            if (HoldsUserValue()) ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kProgramValue));
            return 1;
        }
        if (m_iconFlags & ELD_ICON_LINK) {
            if (m_pOwner) m_pOwner->OnItemEvent(m_itemId, kItemEventLinkClick, 0);
            return 1;
        }
        if (m_iconFlags & ELD_ICON_HELP) {
            ShowHelp();
            return 1;
        }
    }
    return 0;
}

// Each action starts from a snapshot. An action that does not apply returns an empty outcome
// without a change. A refused one restores the snapshot and reports "was not changed".
EditOutcome ELDouble::Act(RowAction action) {
    const Kept before = Keep();
    int taken = 1;
    switch (action) {
    case RowAction::kProgramValue:
        if (!HoldsUserValue()) return {};
        // The library override is dropped before the link is reverted, and the revert runs only
        // when the first step was taken.
        if (HasFlag(ELD_FROM_LIBRARY)) taken = SetLibraryOverride(false);
        if (taken && IsLinkable()) taken = RevertToLinked(true);
        // A value of neither kind loses its user mark's colour alone.
        UpdateIcon();
        break;
    case RowAction::kOverrideLibrary:
        if (!HasFlag(ELD_FROM_LIBRARY) || HasFlag(ELD_LOCKED)) return {};
        taken = SetLibraryOverride(!HasFlag(ELD_USER_ACCEPTED));
        break;
    case RowAction::kToggleCheck:
        if (!HasFlag(ELD_CHECK_TOGGLE)) return {};
        m_flags ^= ELD_CHECKED;
        taken = NotifyOwner();
        UpdateIcon();
        break;
    case RowAction::kToggleAlternate:
        if (!HasFlag(ELD_ALT_TOGGLE | ELD_ALT_TOGGLE2)) return {};
        taken = SelectAlternate(HasFlag(ELD_ALT_SELECTED) ? 1 : 0, true);
        break;
    case RowAction::kToggleUnused:
        if (!HasFlag(ELD_MAY_BE_UNUSED | ELD_STAR)) return {};
        taken = SetUnused(!HasFlag(ELD_UNUSED), true, true);
        break;
    }
    if (taken) return {};
    PutBack(before);
    return RefusedEdit(kEditRefusedByObject, "\"" + GetDisplayName() + "\" was not changed");
}

// ---------------------------------------------------------------- icon and tips

LinkState ELDouble::GetLinkState() const {
    // Without a user value the parameter is Linked. With one, the accepted mark tells the user's
    // value shown (Unlinked) from the user's value set aside (ForceLinked).
    if (!HoldsUserValue()) return LinkState::Linked;
    return HasFlag(ELD_USER_ACCEPTED) ? LinkState::Unlinked : LinkState::ForceLinked;
}

// The order decides which icon wins when several kinds apply: check toggle, alternate toggles,
// link state, link icon, help icon.
int ELDouble::GetIconState() const {
    if ((m_iconFlags & ELD_ICON_TOGGLE) && HasFlag(ELD_CHECK_TOGGLE))
        return HasFlag(ELD_CHECKED) ? kIconChecked : kIconUnchecked;
    if (((m_iconFlags & ELD_ICON_TOGGLE) && HasFlag(ELD_ALT_TOGGLE)) ||
        ((m_iconFlags & ELD_ICON_TOGGLE2) && HasFlag(ELD_ALT_TOGGLE2)))
        return HasFlag(ELD_ALT_SELECTED) ? kIconAltSelected : kIconAltOwn;
    if (IsLinkable()) return LinkStateIcon(GetLinkState());
    if (m_iconFlags & ELD_ICON_LINK) return kIconLink;
    if (m_iconFlags & ELD_ICON_HELP) return kIconHelp;
    return kIconNone;
}

// Without a definition no tip is offered for any item, not even a link state.
int ELDouble::GetItemIcon(int item) {
    if (!m_pDefinition) return 0;
    if (item == kItemValueText) return DefinitionTextTip().empty() ? 0 : 1;
    if (item == kItemIcon)
        return !DefinitionIconTip().empty() || IsLinkable() || (m_iconFlags & ELD_ICON_HELP) ? 1 : 0;
    return 0;
}

// A tip written in the definition wins over the link-state and help tips.
std::string ELDouble::GetItemTip(int item) {
    if (item == kItemValueText) return DefinitionTextTip();
    if (item != kItemIcon) return {};
    std::string tip = DefinitionIconTip();
    if (!tip.empty()) return tip;
    if (IsLinkable()) return LinkStateTip(GetLinkState(), kTipForceLinkedNumeric);
    if (m_iconFlags & ELD_ICON_HELP) return kTipHelpIcon;
    return {};
}

void ELDouble::OnBroadcast(int code, int arg) {
    // The base class sees every broadcast first.
    ELVariable::OnBroadcast(code, arg);
    switch (code) {
    case kBroadcastIconCheck:
        if (HasFlag(ELD_CHECK_TOGGLE)) {
            // For a check toggle, arg 0 unchecks the icon, telling the owner, and hides it; any
            // other arg shows it active. For an alternate toggle, arg 0 returns to the own value
            // and hides the icon, keeping its activity.
            if (arg == 0) {
                if (HasFlag(ELD_CHECKED)) {
                    m_flags &= ~ELD_CHECKED;
                    NotifyOwner();
                }
                SetIconVisibility(false, false);
            } else {
                SetIconVisibility(true, true);
            }
        } else if (HasFlag(ELD_ALT_TOGGLE)) {
            if (arg == 0) {
                SelectAlternate(1, true);
                SetIconVisibility(false, m_pIconCell ? m_pIconCell->IsActive() : false);
            } else {
                SetIconVisibility(true, m_pIconCell ? m_pIconCell->IsActive() : true);
            }
        }
        break;
    case kBroadcastIconToggle:
        // Here arg 0 means checked and the alternate selected; the icon stays visible and is
        // active only for a nonzero arg.
        if (HasFlag(ELD_CHECK_TOGGLE)) {
            const bool check = arg == 0;
            if (check != HasFlag(ELD_CHECKED)) {
                m_flags ^= ELD_CHECKED;
                NotifyOwner();
            }
            SetIconVisibility(true, !check);
        } else if (HasFlag(ELD_ALT_TOGGLE)) {
            SelectAlternate(arg == 0 ? 0 : 1, true);
            SetIconVisibility(true, arg != 0);
        }
        break;
    case kBroadcastIconAlternate:
        if (HasFlag(ELD_ALT_TOGGLE2)) SetIconVisibility(arg != 0, arg != 0);
        break;
    // Returns a held user value to the library's or the program's value, then redraws the icon
    // from the state even when nothing changed.
    case kBroadcastRevertUserValues:
        if (HoldsUserValue()) {
            if (HasFlag(ELD_FROM_LIBRARY)) SetLibraryOverride(false);
            if (IsLinkable()) RevertToLinked(true);
        }
        if (m_pIconCell) {
            m_pIconCell->iconIndex = GetIconState();
            m_pIconCell->Redraw();
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- context menu

void ELDouble::EditProperties() {
    // Does nothing until SetParameterDialogs has installed the dialogs.
    if (g_parameterDialogs) g_parameterDialogs->EditProperties(*this);
}

// Clears the menu and hands its commands to this parameter. "What's this" needs a help id, and
// Override Library needs an unlocked library value. The link override appears for linkable
// parameters. "Set unused" appears for may-be-unused values unless the library locks them.
// Engineering multipliers are always offered.
void ELDouble::GetContextMenu(ContextMenu& menu) {
    constexpr CommandPane kPane = CommandPane::NumericParameter;
    menu.handler = this;
    menu.items.clear();
    if (GetHelpId() != 0) menu.Add(kPane, ID_PARAM_WHATS_THIS);
    menu.Add(kPane, ID_PARAM_PROPERTIES);
    menu.AddSeparator();
    const bool library = HasFlag(ELD_FROM_LIBRARY);
    const bool locked = HasFlag(ELD_LOCKED);
    if (library && !locked) menu.Add(kPane, ID_PARAM_OVERRIDE_LIBRARY);
    if (IsLinkable()) menu.Add(kPane, ID_PARAM_USER_OVERRIDE);
    if (HasFlag(ELD_MAY_BE_UNUSED) && !(library && locked)) menu.Add(kPane, ID_PARAM_SET_UNUSED);
    menu.Add(kPane, ID_PARAM_ENG_MULTIPLIERS);
}

// A run call has kMenuRun and no extra; an update call needs a ui to fill. Each command of this
// parameter answers 1 either way, and unknown ids answer 0.
int ELDouble::OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) {
    const bool run = code == kMenuRun && !extra;
    const bool update = code == kMenuUpdate && ui;
    switch (id) {
    case ID_PARAM_PROPERTIES:
        if (run) EditProperties();
        return 1;
    case ID_PARAM_WHATS_THIS:
        if (run) ShowHelp();
        if (update) ui->enabled = GetHelpId() != 0;
        return 1;
    case ID_PARAM_OVERRIDE_LIBRARY:
        if (run) ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kOverrideLibrary));
        if (update) ui->checked = HasFlag(ELD_USER_ACCEPTED);
        return 1;
    case ID_PARAM_ENG_MULTIPLIERS:
        // Reformats through SetValue, which also sets ELD_CHANGED, and tells the owner the stored
        // record changed.
        if (run) {
            m_flags ^= ELD_ENG_MULTIPLIERS;
            SetValue(m_value, true);
            // The number format is part of the stored record: the design changed.
            if (m_pOwner) m_pOwner->OnItemNotify(m_itemId, kItemNotifyRecordChanged, 0);
        }
        if (update) ui->checked = HasFlag(ELD_ENG_MULTIPLIERS);
        return 1;
    case ID_PARAM_USER_OVERRIDE:
        if (run && HoldsUserValue())
            ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kProgramValue));
        // Without a user value there is nothing to return to the link.
        if (update) ui->checked = ui->enabled = HoldsUserValue();
        return 1;
    case ID_PARAM_SET_UNUSED:
        if (run) ShowActionOutcome(nullptr, ApplyRowAction(*this, RowAction::kToggleUnused));
        if (update) ui->checked = HasFlag(ELD_UNUSED);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- storage

bool IsUnitText(std::string_view unit) {
    // The unit must decode as UTF-8 to the same length. Beyond that, ASCII is limited to letters,
    // digits and the listed marks: "mV" or "m/s^2" pass, a tab fails. Bytes above 0x7F pass except
    // the two-byte forms of U+0080 to U+009F.
    std::string_view text;
    std::string why;
    if (!DecodeUtf8Text(unit, text, why) || text.size() != unit.size()) return false;
    static constexpr std::string_view kMarks = " %/.-^*()_'";
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(unit[i]);
        if (c >= 0x80) {
            // A character beyond ASCII (a degree sign, an ohm), but no C1 control.
            if (c == 0xC2 && i + 1 < unit.size() && static_cast<unsigned char>(unit[i + 1]) < 0xA0)
                return false;
            continue;
        }
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && kMarks.find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

namespace {

// Whether the digit field of a precision word (its low 16 bits) is one the
// program writes: 1 to 10 digits, what Properties admits; with automatic
// digits bits 0-3 the least count (1 to 10) and bits 4-9 the greatest (1 to
// 10, or 0 for 10), bits 10-15 clear.
bool IsWrittenDigitField(std::int32_t word) {
    // For example, a plain word of 6 passes and 11 fails. With automatic digits, least 3 and
    // greatest 8 are packed as 3 | 8 << 4 = 0x83 and pass; a least of 0 fails.
    const int digits = word & ELD_PREC_DIGITS_MASK;
    if (!(word & ELD_PREC_AUTO_DIGITS)) return digits >= 1 && digits <= 10;
    const int least = digits & 0xF;
    const int greatest = (digits >> 4) & 0x3F;
    return least >= 1 && least <= 10 && greatest <= 10 && (digits >> 10) == 0;
}

} // namespace

// Where the value's bytes start in a stored record: after the version word, the counted name and
// the 32-bit precision, in the order Serialize writes them.
std::size_t ELDouble::StoredValueByte(std::size_t recordByte) const {
    return recordByte + sizeof(WORD) + Archive::CountedStringBytes(std::string_view(GetName()).size()) +
           sizeof(std::int32_t);
}

// The read below must follow this write order exactly. The choices and the limits are written only
// when their flags are set, so the reader takes the same flags first.
void ELDouble::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion;
        ar << std::string(GetName());
        ar << static_cast<std::int32_t>(m_precision);
        ar << m_value;
        ar << m_factor;
        ar << m_reference;
        ar << m_increment;
        ar << m_saved;
        ar << m_alternate;
        ar << static_cast<std::int32_t>(m_stepMode);
        ar << static_cast<DWORD>(m_flags);
        ar << m_unit;
        ar << static_cast<std::int32_t>(m_helpId);
        // Only the inclusive limit flags decide whether a limit is written.
        if (HasFlag(ELD_CHOICES)) m_choices.Serialize(ar);
        if (HasFlag(ELD_MIN_INCLUSIVE)) ar << m_min;
        if (HasFlag(ELD_MAX_INCLUSIVE)) ar << m_max;
        return;
    }

    // Everything is read before anything is taken, so a damaged record leaves
    // the parameter as it was.
    WORD versionWord = 0;
    std::string name, unit;
    std::int32_t precision = 0, stepMode = 0, helpId = 0;
    // Limits default to the current ones, so a record that does not hold them keeps the
    // parameter's limits.
    double value = 0, reference = 0, saved = 0, alternate = 0, min = m_min, max = m_max;
    float factor = 0, increment = 0;
    DWORD flags = 0;
    Vector<double> choices;
    ar >> versionWord >> name >> precision >> value >> factor >> reference >> increment >> saved >>
        alternate >> stepMode >> flags >> unit >> helpId;
    // Only the low byte of the version word is the version.
    const int version = versionWord & 0xFF;
    // Follows the stored flags, not the current ones, to stay in step with what was written.
    if (flags & ELD_CHOICES) choices.Serialize(ar);
    if (version >= 2) {
        if (flags & ELD_MIN_INCLUSIVE) ar >> min;
        if (flags & ELD_MAX_INCLUSIVE) ar >> max;
    }

    // No field that is not a finite number is taken (a typed value never is
    // one, so only a damaged or made-up file holds one): a run would size
    // itself from it, the alternate becomes the value on an icon click and
    // the reference on Home. Each such field keeps what the parameter was
    // made with; a value the program calculates is calculated again.
    std::vector<std::string> damaged;
    // A non-finite field is noted for the message and replaced by the fallback, or by 0 when the
    // fallback is not finite either.
    const auto keep = [&damaged](auto& field, auto fallback, const char* what) {
        if (std::isfinite(field)) return;
        damaged.push_back(Format("%g for its %s", static_cast<double>(field), what));
        field = std::isfinite(fallback) ? fallback : 0;
    };
    // The alternate is repaired first because the value may fall back to it.
    keep(alternate, m_alternate, "alternate value");
    if (!std::isfinite(value)) {
        // Shown while the alternate is selected, the value is the alternate's.
        if ((flags & ELD_ALT_SELECTED) != 0)
            keep(value, alternate, "value");
        else
            keep(value, m_value, "value");
        // A linkable parameter with a broken value loses its user marks, so it goes back to the
        // linked state and the program calculates the value again.
        if ((flags & ELD_LINKABLE) != 0) flags &= ~(ELD_USER_VALUE | ELD_USER_ACCEPTED);
    }
    keep(saved, m_value, "saved value");
    keep(reference, m_reference, "reference value");
    keep(factor, m_factor, "step factor");
    keep(increment, m_increment, "step");
    keep(min, m_min, "lower limit");
    keep(max, m_max, "upper limit");
    // One bad entry replaces the whole list with the current choices.
    if (const double* c =
            std::find_if(choices.begin(), choices.end(), [](double x) { return !std::isfinite(x); });
        c != choices.end()) {
        damaged.push_back(Format("%g among its choices", *c));
        choices = m_choices;
    }

    // Nor is a display field the program never writes: the digits and the
    // unit fall back to the template's (a unit set in Properties is kept),
    // a choice's value to the parameter's own.
    std::vector<std::string> unwritten;
    // A precision of 0 passes here; TakeDefinitionFormat fills it in after the load.
    if (precision != 0 && !IsWrittenDigitField(precision)) {
        unwritten.push_back(Format("the digit word 0x%x", static_cast<unsigned>(precision)));
        precision = DefinitionPrecision();
    }
    if (!IsUnitText(unit)) {
        unwritten.push_back("the unit \"" + PrintableText(unit) + "\"");
        unit = m_pDefinition ? m_pDefinition->GetUnit() : m_unit;
    }
    // (A value or choices kept for a number that is none are the parameter's own.)
    if (damaged.empty() && (flags & ELD_CHOICES) && !(flags & (ELD_USER_ACCEPTED | ELD_ALT_SELECTED)) &&
        choices.count > 0 && std::find(choices.begin(), choices.end(), value) == choices.end()) {
        unwritten.push_back(Format("the value %g, which is none of its choices", value));
        value = m_value;
    }
    // Every field is taken here at once, after all checks, so a throwing read earlier leaves the
    // parameter untouched.
    SetName(name.c_str());
    m_precision = precision;
    m_value = value;
    m_factor = factor;
    m_reference = reference;
    m_increment = increment;
    m_saved = saved;
    m_alternate = alternate;
    m_stepMode = stepMode;
    m_flags = flags;
    m_unit = unit;
    m_helpId = helpId;
    m_choices = choices;
    m_min = min;
    m_max = max;
    TakeDefinitionFormat();
    // Rebuilt on every load; it stays empty when nothing was replaced.
    m_storedFault.clear();
    const std::string stored = "the stored \"" + PrintableText(GetDisplayName()) + "\"";
    if (!damaged.empty()) {
        std::string list;
        for (const std::string& d : damaged)
            list += (list.empty() ? "" : ", ") + d;
        // This reads, for example, "the stored "Gain" is not a finite number (nan for its value):
        // its default is used instead".
        m_storedFault =
            stored + " is not a finite number (" + list +
            (damaged.size() == 1 ? "): its default is used instead" : "): its defaults are used instead");
    }
    if (!unwritten.empty()) {
        std::string list;
        for (const std::string& u : unwritten)
            list += (list.empty() ? "" : ", ") + u;
        m_storedFault += (m_storedFault.empty() ? stored : "; it") +
                         " holds what the program never writes (" + list +
                         "): the template's is used instead";
    }

    // Not through SetValue: with the alternate shown the stored value is the
    // alternate's, and SetValue would put it over the own value kept aside.
    if (!HasFlag(ELD_UNUSED)) {
        // Without SetValue, ELD_CHANGED must be set here, so a later SetDefinition keeps the
        // loaded value.
        m_flags |= ELD_CHANGED;
        RefreshViews();
    }
    // Restores the unused text and the edit state without pushing to the views or asking the
    // owner.
    if (HasFlag(ELD_MAY_BE_UNUSED)) SetUnused(HasFlag(ELD_UNUSED), false, false);
    // The stored link state shows as an edit would have shown it.
    UpdateIcon();
}
