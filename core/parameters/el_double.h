#pragma once
// The numeric parameter: a value in base units with everything needed to
// show, type, check, step and store it (unit, digits, limits, allowed values,
// step mode), the program's reference value, an alternate value, a link state
// and an unused state.

#include "core/containers.h"
#include "core/parameters/el_variable.h"
#include "core/parameters/string_source.h"
#include "platform/archive.h"
#include "platform/service_scope.h"

#include <string>
#include <string_view>
#include <vector>

// Whether a unit text holds only characters a unit uses: letters, digits,
// blanks, % / . - ^ * ( ) _ ' and characters beyond ASCII (a degree sign, an
// ohm), as UTF-8 text; a control character or another mark (~ { # @) is none.
bool IsUnitText(std::string_view unit);

class ELDouble;

// Flag bits of an ELDouble.
enum ELDoubleFlags : unsigned {
    ELD_INTEGER = 0x1,
    ELD_UNDEFINED_IN_LIBRARY = 0x2, // with ELD_FROM_LIBRARY and no user value: undefined
    ELD_DEFINITION_0x8 = 0x4,       // the definition's flag 0x8, kept and stored
    ELD_CHOICES = 0x8,
    ELD_SMART_EXPONENTS = 0x10,
    ELD_ENG_MULTIPLIERS = 0x20,
    ELD_STEP_ON_GRID = 0x40,
    ELD_FROM_LIBRARY = 0x100,
    ELD_LOCKED = 0x200,
    ELD_EDITABLE = 0x400,
    ELD_LINKABLE = 0x800,
    ELD_USER_VALUE = 0x1000,
    ELD_USER_ACCEPTED = 0x2000,
    ELD_CHECK_TOGGLE = 0x4000,
    ELD_CHECKED = 0x8000,
    ELD_ALT_TOGGLE = 0x10000,
    ELD_ALT_TOGGLE2 = 0x20000,
    ELD_ALT_SELECTED = 0x40000,
    ELD_MAY_BE_UNUSED = 0x200000,
    ELD_UNUSED = 0x400000,
    ELD_NEGATABLE = 0x800000,
    ELD_MIN_INCLUSIVE = 0x1000000,
    ELD_MAX_INCLUSIVE = 0x2000000,
    ELD_MIN_EXCLUSIVE = 0x4000000,
    ELD_MAX_EXCLUSIVE = 0x8000000,
    ELD_CHANGED = 0x40000000,
    ELD_STAR = 0x80000000,
};

// Icon flag bits of an ELDouble.
enum ELDoubleIconFlags : unsigned {
    ELD_ICON_SAVED_ACTIVE = 0x1,
    ELD_ICON_SAVED_VISIBLE = 0x2,
    ELD_ICON_TOGGLE = 0x4,
    ELD_ICON_TOGGLE2 = 0x8,
    ELD_ICON_LINK = 0x200,
    ELD_ICON_HELP = 0x400,
};

// Precision word bits beside the digit count (bits 0-15).
enum ELDoublePrecision : int {
    ELD_PREC_DIGITS_MASK = 0xFFFF,
    ELD_PREC_KEEP_DIGITS = 0x1000000,
    ELD_PREC_AUTO_DIGITS = 0x2000000,
    ELD_PREC_FIXED = 0x4000000,
};

// Step modes.
enum ELDoubleStepMode : int {
    ELD_STEP_NONE = 0,
    ELD_STEP_ADD = 1,
    ELD_STEP_MULTIPLY = 2,
    ELD_STEP_125 = 3,
    ELD_STEP_E12 = 4,
    ELD_STEP_E24 = 5,
    ELD_STEP_E48 = 6,
    ELD_STEP_E96 = 7,
};

// The parameter dialogs of the views ("Properties" of the context menu).
class IParameterDialogs {
public:
    virtual ~IParameterDialogs() = default;
    virtual void EditProperties(ELDouble& parameter) = 0;
};
// The process's parameter dialogs; install them with ScopedParameterDialogs.
IParameterDialogs* GetParameterDialogs();
void SetParameterDialogs(IParameterDialogs* dialogs);
using ScopedParameterDialogs = ServiceScope<IParameterDialogs, &GetParameterDialogs, &SetParameterDialogs>;

class ELDouble : public ELVariable, public NQStringSource, public NQContextMenuHandler {
public:
    static constexpr unsigned kInitialFlags = 0x40000030;
    static constexpr WORD kRecordVersion = 0x0102;

    explicit ELDouble(const char* name = "");
    ~ELDouble() override;

    // The value text (NQStringSource) and the variable's text access side by side.
    using ELVariable::GetText;
    using NQStringSource::GetText;

    // NQSymbol
    int GetKind() const override { return kSymbolKindELDouble; }
    int GetValueType() const override { return 1; }
    int GetValue(double* out) override;

    // ELVariable
    void OnBroadcast(int code, int arg) override;
    bool Validate(std::string& errors) override;
    bool IsUndefined() override;
    void SetFromLibVariable(LibVariable* v, int mode) override;
    void AttachRow(EdListRow* row) override;
    void SetDefinition(ELTemplate* definition, int starMode, int reload) override;
    void SetEditable(bool on) override;
    int SetUserValue(double x) override;
    void LoadDefinition(int starMode) override;
    // An input while its row is editable, not locked and not the library's
    // fixed value; a field bound to no definition (a dialog's own) always is.
    std::string WhyNotInput() const override;
    // A typed text (a number in the unit with its prefixes, an entry of the
    // list, empty or "Not Used" for an optional value) or a number: the
    // list's entry it names, rounded to a whole number where the row holds
    // whole numbers, within the limits, then ApplyUserValue.
    EditOutcome Edit(const EditValue& value, bool apply) override;
    // A design template's value: through the row's checks as the same number
    // typed, then the user's value without asking the owner.
    EditOutcome TakeTemplateValue(double value) override;
    // Home and the link icon (a library's or the program's value again), the
    // library override, the check and alternate icons, Set Unused.
    EditOutcome Act(RowAction action) override;

    virtual void SetNearestChoice(double x, bool notifyViews);
    // 1 to 10 digits replace the whole precision word; other counts are ignored.
    virtual void SetPrecision(int digits, bool notifyViews);
    virtual void SetUnits(const char* unit, bool notifyViews);
    // Tells no owner. While the alternate is shown only the saved own value changes.
    virtual void SetValue(double x, bool notifyViews);
    virtual void SetValueRaw(double x) { m_value = x; }
    // A value entered by the user; 0 when the owner refused it (everything rolled back).
    virtual int ApplyUserValue(double x, bool notifyViews, bool askOwner);
    virtual int NotifyOwner();
    // 0 when the owner refused the switch (everything rolled back).
    virtual int SelectAlternate(int useOwnValue, bool notifyViews);

    // NQUpdateSource
    int OnUpdate(int item) override;
    int OnItemEvent(int item, int kind, int code) override;
    int GetItemIcon(int item) override;
    std::string GetItemTip(int item) override;

    // NQStringSource
    NQContextMenuHandler* GetContextMenuHandler() override { return this; }
    void AttachView(ELStringView* view) override;
    int GetEditStyle() override;
    int HasUnit() override;
    std::string GetUnitText() override;
    std::string GetBareUnitText() override { return m_unit; }
    int GetChoices(std::vector<std::string>& out) override;

    // NQContextMenuHandler: commands 32900 to 32905 of the numeric menu.
    int OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) override;
    void GetContextMenu(ContextMenu& menu) override;

    // A parameter without definition.
    void Init(const char* name, NQUpdateSource* owner, int itemId, unsigned flags, double value,
              const char* unit);
    // The program's value: a user value in force becomes Force linked.
    void SetCalculatedValue(double x);
    // The user's value comes back into force (Unlinked).
    void AcceptUserValue();
    // Back to the program's value (Linked); the owner recalculates when
    // asked. These three answer the owner's word (1 when it was not asked).
    int RevertToLinked(bool notifyOwner);
    int SetLibraryOverride(bool on);
    int SetUnused(bool unused, bool notifyOwner, bool updateViews);

    void SetChoices(int count, const double* values);
    // count values evenly from first to last; a single choice is first.
    void SetChoicesLinear(double first, double last, int count);
    void ClearChoices();
    double NearestChoice(double x) const;
    bool GetAdjacentChoice(double* out, double x, int direction) const;
    double GetMinChoice() const;
    double GetMaxChoice() const;
    int GetChoiceIndex() const;
    int NearestChoiceIndex() const;
    bool IsAllowedValue(double x) const;
    const Vector<double>& GetChoiceValues() const { return m_choices; }

    void SetEngMultipliers(bool on);
    int GetIconState() const override;
    LinkState GetLinkState() const;
    void RefreshViews();
    // The record of the design file. A stored floating field that is not a
    // finite number, or a display field the program never writes, is not
    // taken (see GetStoredFault).
    void Serialize(Archive& ar) override;
    // The byte where the value of this parameter's record, read from
    // recordByte, starts: after the version word, the name and the precision.
    std::size_t StoredValueByte(std::size_t recordByte) const;

    // Text.
    void UpdateText();
    std::string FormatValue(double x) const;
    // A value as a message says it: as the row shows it, without the blanks
    // that align the row's text.
    std::string ValueWords(double x) const;
    // A value asked for, as a message quotes it: in the row's unit with as
    // many digits as it takes (-1dBm, 5.1mA, 33.6bits).
    std::string AskedWords(double x) const;
    std::string GetDisplayName() const;
    // Rounds an integer parameter and checks the limits: the message of the
    // limit x violates (x then being that limit), empty when it violates none.
    std::string LimitProblem(double& x) const;
    // The choice a typed text names: the entry showing the number it reads
    // as (a bare number in prefix group `hint`), else the first entry
    // starting with it (blanks ignored); -1 for none.
    int ChoiceForText(const std::string& typed, int hint) const;
    // The choice that is the number, or shows as it does; -1 for none.
    int ChoiceForValue(double x) const;
    // The choice a script's number takes, which sees no list: the entry of
    // that value (or that shows as it does), else the entry nearest in
    // value, for a number between the lowest and highest entries or beyond
    // them by no more than the step beside that end; -1 beyond that.
    int ChoiceForScript(double x) const;
    // The list's entries as a refusal names them: all of ten or fewer,
    // else the first and the last.
    std::string EntriesWords() const;
    // Page Up (up) and Page Down: the next value of the step mode (or the
    // next choice) typed into the row, through its checks.
    EditOutcome Step(bool up);
    void EditProperties();
    // The power-of-1000 group in which the value is shown: the prefix of the
    // unit text and the group of a bare typed number.
    int GetPrefixGroup() const;

    // Fields.
    double Value() const { return m_value; }
    unsigned GetParamFlags() const { return m_flags; }
    void SetParamFlags(unsigned flags) { m_flags = flags; }
    void ModifyFlags(unsigned clear, unsigned set) { m_flags = (m_flags & ~clear) | set; }
    bool HasFlag(unsigned flag) const { return (m_flags & flag) != 0; }
    unsigned GetIconFlags() const { return m_iconFlags; }
    void SetIconFlags(unsigned flags) { m_iconFlags = flags; }
    int GetPrecisionWord() const { return m_precision; }
    void SetPrecisionWord(int word) { m_precision = word; }
    const std::string& GetUnit() const { return m_unit; }
    float GetIncrement() const { return m_increment; }
    void SetIncrement(float increment) { m_increment = increment; }
    float GetFactor() const { return m_factor; }
    void SetFactor(float factor) { m_factor = factor; }
    int GetStepMode() const { return m_stepMode; }
    void SetStepMode(int mode) { m_stepMode = mode; }
    double GetReferenceValue() const { return m_reference; }
    void SetReferenceValue(double x) { m_reference = x; }
    double GetAlternateValue() const { return m_alternate; }
    void SetAlternateValue(double x) { m_alternate = x; }
    double GetSavedValue() const { return m_saved; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    void SetLimits(double min, double max) {
        m_min = min;
        m_max = max;
    }

protected:
    void SaveIconState(bool visible, bool active) override;
    void ShowStateColour() override;

private:
    // What a row's action may change, kept so that a refusal puts it back.
    struct Kept {
        unsigned flags;
        double value;
        double reference;
        double saved;
        std::string text;
        bool viewsEditable;
    };
    Kept Keep() const;
    void PutBack(const Kept& kept);
    // The row's checks of an edit (Edit): their outcome and, when it is taken,
    // the number the row takes (a list's entry, a whole number), or unused
    // for an empty or "Not Used" text the row allows. With askInput, first
    // whether the row is an input now.
    EditOutcome Check(const EditValue& value, double& x, bool& unused, bool askInput) const;
    int FormatFlags() const;
    // In-place editing after a value source changed: always in star mode or
    // when asked, else for a list or a value that is not a library's.
    void ApplyInPlaceEditing(bool forceOn);
    // The bound definition's precision word, with automatic digits when it asks for them.
    int DefinitionPrecision() const;
    // After a stored record was read: what the definition gives that the
    // record may predate (see Serialize).
    void TakeDefinitionFormat();
    bool IsLinkable() const { return HasFlag(ELD_LINKABLE); }
    bool HoldsUserValue() const { return HasFlag(ELD_USER_VALUE); }
    NQUpdateSource* LinkIconSource() override { return IsLinkable() ? this : nullptr; }

    double m_value = 0.0;
    unsigned m_flags = kInitialFlags;
    unsigned m_iconFlags = 0;
    int m_precision = 3;
    std::string m_unit;
    float m_increment = 1.0f;
    float m_factor = 1.1f;
    int m_stepMode = ELD_STEP_MULTIPLY;
    double m_reference = 0.0;
    double m_alternate = 0.0;
    double m_saved = 0.0;
    Vector<double> m_choices;
    double m_min = 0.0;
    double m_max = 0.0;
};
