#pragma once
// Parameter variables: the design values an engineer sees and edits. Each is
// a named child symbol of the object that owns it; it tells its owner about
// every change made on the user's behalf through the owner's NQUpdateSource
// and fills the edit-list row it is shown in.

#include "core/network/data_flow.h"
#include "core/network/symbol.h"
#include "core/parameters/parameter_edit.h"

#include <functional>
#include <optional>
#include <string>

class Archive;
class ELIconSubItem;
class ELTemplate;
class ELTemplateLink;
class EdListRow;
class ELStringView;
class LibVariable;
class NQStringSource;

// Icon and user-value broadcasts (the task broadcasts are in symbol.h).
constexpr int kBroadcastIconCheck = 101;
constexpr int kBroadcastIconToggle = 102;
constexpr int kBroadcastIconAlternate = 103;
constexpr int kBroadcastRevertUserValues = 104;

// Icon states: image indices of the edit list's icon cells.
constexpr int kIconAltSelected = 0;
constexpr int kIconAltOwn = 1;
constexpr int kIconChecked = 2;
constexpr int kIconUnchecked = 3;
constexpr int kIconLinked = 4;
constexpr int kIconUnlinked = 5;
constexpr int kIconForceLinked = 6;
constexpr int kIconLink = 7;
constexpr int kIconHelp = 8;
constexpr int kIconNone = -1;

// Link states of a parameter that the program normally calculates.
enum class LinkState { Linked, Unlinked, ForceLinked };

// Help text of the link-state icons.
extern const char* const kTipLinkedIcon;
extern const char* const kTipUnlinkedIcon;
extern const char* const kTipHelpIcon;

// The icon of a link state, and its tip; the Force linked tip differs between
// numbers and choices, so the caller gives it.
int LinkStateIcon(LinkState state);
const char* LinkStateTip(LinkState state, const char* forceLinkedTip);

class ELVariable : public NQSymbol {
public:
    enum TaskFlags : int { kTaskHighlighted = 0x1, kTaskShown = 0x2 };

    explicit ELVariable(const char* name);
    ~ELVariable() override;

    int IsVariable() const override { return 1; }

    // The task broadcast (110 to 112); derived classes add their icon broadcasts.
    void OnBroadcast(int code, int arg) override;
    // Appends what is missing to errors; false when the variable must be defined and is not.
    virtual bool Validate(std::string& errors) = 0;
    virtual bool IsUndefined() = 0;
    // Takes the value a library model (or chip data read as one) gives.
    virtual void SetFromLibVariable(LibVariable* v, int mode) = 0;
    virtual void MarkSwitch(int /*on*/) {}
    // Fills the row: caption, value cell, icon cell, help id.
    virtual void AttachRow(EdListRow* row) = 0;
    // Pushes the stored task flags to a newly attached row.
    virtual void UpdateRow(bool applyShow);
    // Lets go of the row; the icon cell's state is kept for the next row.
    virtual void DetachRow();
    virtual int GetSelectedId() { return -1; }
    // Binds a definition again (the edit list is being filled): takes what the
    // definition says about showing the parameter; with reload also its default.
    virtual void SetDefinition(ELTemplate* definition, int starMode, int reload) = 0;
    virtual void SetEditable(bool on) = 0;
    // Text access of choice parameters; 0 where not supported.
    virtual int SetText(const char*) { return 0; }
    virtual int GetText(std::string&) { return 0; }
    virtual int SetUserValue(double) { return 0; }
    // A value a new design's template gives: checked as the row checks the
    // same number typed (its limits, whole numbers, list entries), and taken
    // as the user's value without asking the owner (the design is being
    // made, its modes set up after). A kind that takes no numbers refuses it.
    virtual EditOutcome TakeTemplateValue(double value);
    // Copies the bound definition completely (name, flags, limits, default, ...).
    virtual void LoadDefinition(int starMode) = 0;
    // The parameter's record in its owner's record, both directions.
    virtual void Serialize(Archive& ar) = 0;
    // What the last record read held that the parameter did not take (a
    // number that is none, a display field the program never writes), as a
    // sentence naming the parameter; empty when it took the whole record.
    const std::string& GetStoredFault() const { return m_storedFault; }

    // Binds the definition without taking anything from it; LoadDefinition follows.
    void AttachDefinition(ELTemplate* definition) { m_pDefinition = definition; }

    // The object told about changes and the small number it knows this parameter by.
    void SetOwner(NQUpdateSource* owner, int itemId) {
        m_pOwner = owner;
        m_itemId = itemId;
    }
    NQUpdateSource* GetOwner() const { return m_pOwner; }
    int GetItemId() const { return m_itemId; }
    EdListRow* GetRow() const { return m_pRow; }
    const ELTemplate* GetDefinition() const { return m_pDefinition; }
    int GetTaskFlags() const { return m_taskFlags; }
    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const char* caption) { m_caption = caption ? caption : ""; }
    // The help topic of the parameter: its definition's while it has one.
    // The help id a stored record brought is only written back as it was
    // read, so that a design saved before its object's topic had an id of
    // its own saves unchanged and still opens the object's topic.
    int GetHelpId() const;
    void SetHelpId(int id) { m_helpId = id; }
    ELIconSubItem* GetIconCell() const { return m_pIconCell; }
    // Why the design's present mode ignores this input, naming the setting
    // that makes it count; empty while it counts. Its row shows it greyed.
    void SetIgnoredBecause(const std::string& why);
    const std::string& IgnoredBecause() const { return m_ignoredBecause; }
    // Why the design computes or fixes this value while it is no input,
    // naming the setting that makes it so ("calculated while Specify is
    // Components"), asked when it is not; none for the general reason.
    void SetNotInputReason(std::function<std::string()> why) { m_notInputReason = std::move(why); }
    void SetNotInputReason(const char* why) {
        m_notInputReason = [text = std::string(why)] { return text; };
    }
    // Empty while the value is the user's to set; else why not.
    virtual std::string WhyNotInput() const;
    // The name its row shows: the caption, else the name.
    std::string RowName() const;
    // The edit path (core/parameters/parameter_edit.h): the edit checked as
    // the row checks it and, with apply, taken as the user's value. A
    // variable of no kind that takes values refuses every edit.
    virtual EditOutcome Edit(const EditValue& value, bool apply);

    // The edit path of the row's own Home key, icon and menu
    // (ApplyRowAction): the action done, the owner told; refused, with the
    // parameter as it was, when the owner would not take it. An action that
    // does not apply to the parameter changes nothing.
    virtual EditOutcome Act(RowAction action);

    // The image the icon cell shows; each kind of parameter reads its own flags.
    virtual int GetIconState() const = 0;
    // Shows the parameter's present state: the value's colour in every view
    // (its link state's), and the icon state in the row's icon cell, made
    // active and, while the parameter is linkable, reporting clicks to it.
    // Whatever changed the state (an edit, a pass, a file read, an undo)
    // ends here.
    void UpdateIcon();

    // Whether the row shows, kept with or without a list. The owner shows
    // or hides the row (a mode with no use for the parameter hides it); the
    // row shows while the template link it is shown through shows it too
    // (ELTemplateLink::ShowsRow). True when a row's visibility changed, so
    // that the list is laid out again.
    bool ShowRow(bool show);
    bool OwnerHidesRow() const { return m_rowHidden; }
    // The template link the parameter is shown through; its block's Update
    // sets it. The owner's template link outlives its parameters' use of it.
    ELTemplateLink* GetShownLink() const { return m_pShownLink; }
    void SetShownLink(ELTemplateLink* link) { m_pShownLink = link; }

protected:
    // The value's colour in every view, from the state; a kind without a
    // link state leaves its colours alone.
    virtual void ShowStateColour() {}
    // Shows what became of a row's key, icon click or menu command: on the
    // view whose key it was, else on the row's value cell.
    void ShowActionOutcome(ELStringView* keyView, const EditOutcome& outcome) const;
    // Takes the row over from whoever showed it and shows the caption.
    void BindRow(EdListRow* row);
    // The row's value cell, showing values, and its icon cell, which tells
    // values of clicks; the icon cell starts visible.
    void AddRowCells(NQStringSource& values, bool editable, int iconState, bool iconActive);
    // Keeps the icon cell's visibility and activity while no row shows the parameter.
    virtual void SaveIconState(bool visible, bool active) = 0;
    // Shows or hides the icon cell and sets its activity, redrawing it with
    // the present icon state; without a row the state is kept for the next one.
    void SetIconVisibility(bool visible, bool active);
    // Where a linkable parameter's icon cell reports clicks; null when the
    // parameter is not linkable.
    virtual NQUpdateSource* LinkIconSource() = 0;
    // Appends "Variable ... must be defined"; false for Validate.
    bool ReportUndefined(std::string& errors) const;
    void ShowHelp() const;

    // What the parameter reads of its bound definition; empty or 0 without one.
    std::string DefinitionTextTip() const;
    std::string DefinitionIconTip() const;
    bool DefinitionAllowsUnused() const;
    int DefinitionHighlightMask() const;
    int DefinitionShowMask() const;

    // The reason the object gave for the value being no input now, else the general one.
    std::string NotInputReason() const;
    // An edit's outcome while the row is no input now ("\"C1\" is not an
    // input" and why); none while it is one.
    std::optional<EditOutcome> NotInputOutcome() const;
    // The owner's answer to a change; 1 without owner.
    int AskOwner();
    int OwnerItemEvent(int kind, int code);

    ELTemplate* m_pDefinition = nullptr;
    NQUpdateSource* m_pOwner = nullptr;
    int m_itemId = -1;
    EdListRow* m_pRow = nullptr;
    int m_taskFlags = 0;
    std::string m_caption;
    std::string m_ignoredBecause;
    std::function<std::string()> m_notInputReason;
    int m_helpId = 0;
    ELIconSubItem* m_pIconCell = nullptr;
    ELTemplateLink* m_pShownLink = nullptr;
    bool m_rowHidden = false;
    std::string m_storedFault;
};
