#pragma once
// The shared detour page: shows the rich-text files of the detour list being
// walked, one at a time, read-only over the whole page.

#include "app/wizard/wizard_page.h"

#include <string>

class QTextEdit;

class TutorialWizardPage : public WizardPage {
    Q_OBJECT
public:
    static constexpr int IDC_TEXT = 1198;

    // With a state, the page becomes the run's detour page.
    explicit TutorialWizardPage(WizardDetourState* state, QWidget* parent = nullptr);

    void ShowDetourPage() override;
    void ExchangeIntoControls() override { ShowDetourPage(); }
    int GetWizardButtons() override;

    QTextEdit* Text() const { return m_text; }
    const std::string& Path() const { return m_path; }

private:
    QTextEdit* m_text;
    std::string m_path;
};
