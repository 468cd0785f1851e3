/*
 * Commits a typed text through a parameter as its row would: a throwaway cell stands in for the
 * row's view, holds the typed text, and turns any tip or message box the parameter raises into the
 * refusal.
 */
#include "core/parameters/typed_value.h"

#include "core/parameters/string_source.h"

namespace {

// The cell of a row, as the parameter sees it while a typed text commits.
class TypingCell : public ELStringView {
public:
    explicit TypingCell(std::string text) : m_text(std::move(text)) {}
    // While committing, the parameter's own rewrites of the cell are ignored, so the parameter
    // keeps reading the typed text.
    void SetText(const char* text) override {
        if (!IsCommitting()) m_text = text ? text : "";
    }
    std::string GetText() override { return m_text; }
    void ShowTip(const TipMessage& tip) override { Refuse(tip.title, tip.text); }
    void MessageBox(const char* text) override { Refuse(text ? text : "", ""); }
    bool CommitEdit(const char*) override { return false; }
    void Redraw() override {}
    const std::string& Refusal() const { return m_refusal; }

private:
    // Joins title and text with a colon and drops trailing newlines and blanks; the last non-empty
    // refusal wins.
    void Refuse(const std::string& title, const std::string& text) {
        std::string said = title;
        if (!text.empty()) said += (said.empty() ? "" : ": ") + text;
        while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
            said.pop_back();
        if (!said.empty()) m_refusal = said;
    }

    std::string m_text;
    std::string m_refusal;
};

} // namespace

bool TypeValue(NQStringSource& parameter, const std::string& text, std::string& refusal) {
    TypingCell cell(text);
    parameter.AttachView(&cell);
    // Attaching shows the parameter's text in the cell; the typed text replaces it.
    cell.SetText(text.c_str());
    // The flag is set only after the typed text is in, because SetText is ignored while the flag
    // is on.
    cell.SetViewFlag(ELStringView::kViewCommitting, true);
    const int accepted = parameter.OnUpdate(kItemValueText);
    cell.SetViewFlag(ELStringView::kViewCommitting, false);
    parameter.DetachView(&cell);
    if (accepted) return true;
    refusal = cell.Refusal().empty() ? "the value is not taken" : cell.Refusal();
    for (char& c : refusal)
        if (c == '\n') c = ' ';
    return false;
}
