/*
 * Runs edits and row actions on a parameter and turns their EditOutcome into words. CheckEdit
 * passes false to the parameter's Edit and ApplyEdit passes true; ApplyEdit and ApplyRowAction run
 * inside a catch of the object's own messages, which become the refusal's words or are said again
 * when the change is taken. ShowEditOutcome shows an outcome as a tip on a view, and DescribeEdit
 * as one sentence.
 */
#include "core/parameters/parameter_edit.h"

#include "core/network/data_flow.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/el_variable.h"
#include "core/parameters/string_source.h"
#include "platform/format.h"

#include <functional>

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A change made while the object's words against it are caught: they are
// the change's refusal, and are said as before when it is taken.
EditOutcome CatchingObjectWords(const std::function<EditOutcome()>& change) {
    EditMessageCatch caught;
    EditOutcome outcome = change();
    caught.End();
    // End comes before the outcome is read; a refusal by the object with caught words uses them as
    // its title without detail, and any other refusal drops the caught words unsaid.
    if (outcome.Taken()) {
        caught.SayCaught();
    } else if (outcome.messageId == kEditRefusedByObject && !caught.Caught().empty()) {
        outcome.title = caught.Caught();
        outcome.detail.clear();
    }
    return outcome;
}

} // namespace

EditOutcome RefusedEdit(unsigned messageId, std::string title, std::string detail) {
    EditOutcome outcome;
    outcome.kind = EditOutcome::kRefused;
    outcome.messageId = messageId;
    outcome.title = std::move(title);
    outcome.detail = std::move(detail);
    return outcome;
}

EditOutcome ListEndRefusal(int index) {
    return RefusedEdit(kEditOutsideLimits, index <= 0 ? "first entry of the list" : "last entry of the list");
}

std::string EditOutcome::Words() const {
    if (Taken()) return {};
    std::string words = title;
    // The parts join with ": " only when both are non-empty; e.g. "Too big" and "at most 10" give
    // "Too big: at most 10".
    if (!detail.empty()) words += (words.empty() ? "" : ": ") + detail;
    return OneLine(words);
}

EditOutcome CheckEdit(ELVariable& parameter, const EditValue& value) {
    return parameter.Edit(value, false);
}

EditOutcome ApplyEdit(ELVariable& parameter, const EditValue& value) {
    return CatchingObjectWords([&] { return parameter.Edit(value, true); });
}

EditOutcome ApplyRowAction(ELVariable& parameter, RowAction action) {
    return CatchingObjectWords([&] { return parameter.Act(action); });
}

void ShowEditOutcome(ELStringView* view, const EditOutcome& outcome) {
    if (!view) return;
    if (outcome.Taken()) {
        view->HideTip();
        return;
    }
    TipMessage tip;
    tip.icon = kTipIconError;
    const std::string hint = view->GetTipText();
    // With a detail the title heads the detail and the view's hint; otherwise the hint is the
    // text, or with no hint the title alone.
    if (!outcome.detail.empty()) {
        tip.title = outcome.title;
        tip.text = outcome.detail + "\n" + hint;
    } else if (!hint.empty()) {
        tip.title = outcome.title;
        tip.text = hint;
    } else {
        tip.text = outcome.title;
    }
    view->ShowTip(tip);
}

std::string DescribeEdit(const ELVariable& parameter, const EditValue& value, const EditOutcome& outcome) {
    const std::string name = "\"" + parameter.RowName() + "\"";
    switch (outcome.kind) {
    case EditOutcome::kNotInput:
    case EditOutcome::kRefused:
        return outcome.Words();
    default:
        break;
    }
    std::string said;
    // Text is echoed when the value is text or carries any; e.g. takenAs "10 dB" and askedAs "9.7
    // dB" give "Gain" took 10 dB, the nearest it holds to 9.7 dB; with nothing taken or ignored
    // the result is empty.
    if (!outcome.takenAs.empty())
        said = name + " took " + outcome.takenAs +
               (outcome.takenEntry ? ", the entry nearest to " : ", the nearest it holds to ") +
               (!outcome.askedAs.empty()              ? outcome.askedAs
                : value.isText || !value.text.empty() ? EchoedText(value.text)
                                                      : ShortestNumber(value.number));
    if (!outcome.ignored.empty()) {
        if (!said.empty())
            said += "; it";
        else
            said = name;
        said += " is ignored now: " + OneLine(outcome.ignored);
    }
    return said;
}
