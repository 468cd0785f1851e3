#pragma once
// One way to change a parameter and learn what became of the change. The
// parameter list's typed entry, a batch run's --set, a study's inputs and
// the design wizard's fields all edit through it: the row's own checks run
// (a number in the row's unit with its prefixes, its limits, whole numbers,
// its list's entries, whether the row is an input in the design's present
// mode) and the answer says whether the value was taken (and as what, where
// the row's step changed it), refused (in the row's own words) or is no
// input now (and why).
//
// A run resolves its parameter once when it is set up (design/design_figures.h,
// FindDesignParameter) and then edits it by value as often as it needs.

#include <string>

class ELStringView;
class ELVariable;

// The numbers of an edit's refusals: a study's table and a pass's records
// carry messages by number, and a refused draw is one of these.
enum EditMessageId : unsigned {
    kEditNotAValue = 401,       // the text reads as no value of the row
    kEditOutsideLimits = 402,   // beyond one of the row's limits
    kEditNotAnEntry = 403,      // no entry of the row's list
    kEditNotAnInput = 404,      // the design computes or fixes the row's value now
    kEditRefusedByObject = 405, // the object the row belongs to refused the value
};

// What is typed into a row (as typed), given by a script (as written) or
// set by a run (a number in the row's unit).
struct EditValue {
    // Typed at the row: a bare number is taken in the prefix group the row
    // shows ("2" over "kHz" is 2 kHz), as its reader sees it.
    static EditValue Text(std::string typed) { return {true, std::move(typed), 0.0, false}; }
    // Given by a script (--set), which sees no row: a bare number is in the
    // row's own unit (s, A, Hz, m), whatever group the row shows now; the
    // refusals name what they could not read (ReadScriptNumber).
    static EditValue Script(std::string written) { return {true, std::move(written), 0.0, true}; }
    // A number, with the text it was written as, which the outcome's words quote.
    static EditValue Number(double x, std::string written = {}) {
        return {false, std::move(written), x, false};
    }
    // A number a script gives (a study's listed value): a list row takes
    // the entry nearest in value, as a script's text (ELDouble::ChoiceForScript).
    static EditValue ScriptNumber(double x, std::string written = {}) {
        return {false, std::move(written), x, true};
    }
    bool isText = true;
    std::string text;
    double number = 0.0;
    bool script = false;
};

// What became of an edit.
struct EditOutcome {
    enum Kind : int { kTaken, kRefused, kNotInput };
    Kind kind = kTaken;
    // The refusal's number (EditMessageId); 0 when taken.
    unsigned messageId = 0;
    // kRefused: the row's message as its error tip shows it, a title and
    // the text under it ("Syntax Error", "Unexpected symbols: abc"), or the
    // title alone ("\"Req'd Range\" must be > 0.00m"). kNotInput: the title
    // "\"C1\" is not an input" over why ("calculated while Specify is
    // Bandwidth & Phase Margin").
    std::string title;
    std::string detail;
    // kTaken: the value as the row shows it where the row's step changed
    // what was asked (a whole number rounded, a list's entry); empty when
    // the value was taken as asked. With it, what was asked in the row's
    // unit, and whether what was taken is an entry of the row's list.
    std::string takenAs;
    std::string askedAs;
    bool takenEntry = false;
    // kTaken on an input the design's present mode ignores (a greyed row):
    // the row's tip, which names the setting that makes it count.
    std::string ignored;
    // kTaken as another value by the row's object, which holds only some of
    // the values the row takes (a frequency limited to the band): takenAs
    // is the value it holds. Typed at the row, this is said in the window.
    bool heldByObject = false;

    bool Taken() const { return kind == kTaken; }
    // The refusal or the reason on one line ("Syntax Error: Unexpected
    // symbols: abc"); empty for a value taken.
    std::string Words() const;
};

// An edit refused with the message's number and the row's words.
EditOutcome RefusedEdit(unsigned messageId, std::string title, std::string detail = {});
// A list row's Page Up or Page Down past its end, from the entry at index:
// "first entry of the list" at index 0 (or before), else "last entry of the list".
EditOutcome ListEndRefusal(int index);

// What the row would make of the edit; nothing changes.
EditOutcome CheckEdit(ELVariable& parameter, const EditValue& value);
// The edit checked and, when the row takes it, applied as the user's value:
// its owner takes it as an edit of the row (and asks for its pass).
EditOutcome ApplyEdit(ELVariable& parameter, const EditValue& value);

// What a row's own Home key, icon and menu do to its parameter. Each is a
// change of the design like a typed value: the parameter's owner is told
// and may refuse it.
enum class RowAction : int {
    // Home, a link-state icon, "User Override": the program's value again
    // (a library's value, a calculated value back to Linked).
    kProgramValue,
    // "Override Library": the library's value becomes the user's to set, or back.
    kOverrideLibrary,
    // The check icon, the alternate icon: the other state.
    kToggleCheck,
    kToggleAlternate,
    // "Set Unused": unused, or used again.
    kToggleUnused,
};

// The row's action done, and what became of it: refused (the parameter as
// it was, in the object's words where it said any) when the object would
// not take it. Nothing changes where the action does not apply.
EditOutcome ApplyRowAction(ELVariable& parameter, RowAction action);

// The outcome as a sentence: a refusal's or a reason's words
//   "C1" is not an input: calculated while Specify is Bandwidth & Phase Margin
// and for a value taken what is worth saying, naming the parameter by what
// its row shows:
//   "Preamble Length" took 34bits, the nearest it holds to 33.6bits
//   "PA Level" took -1.03dBm, the entry nearest to -1dBm
//   "Vd" is ignored now: Used only by an analogue lock detect.
// Empty for a value taken as asked on an input that counts.
std::string DescribeEdit(const ELVariable& parameter, const EditValue& value, const EditOutcome& outcome);

// A refusal shown as the error tip of the view whose text was committed (or
// whose key or icon asked for the change), under the view's own hint; a
// value taken clears the tip. Nothing without a view.
void ShowEditOutcome(ELStringView* view, const EditOutcome& outcome);
