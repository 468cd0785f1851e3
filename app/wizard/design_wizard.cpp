/*
 * Builds the sheet for one wizard run and shows it modally. BuildDesignWizard titles the sheet by
 * whether the settings carry DS_NEW_DESIGN. It then turns each page kind of the layout, in order,
 * into a page bound to the same settings record and detour state. The runner builds a new sheet on
 * every RunWizard call and returns whatever RunSheet returns, which a subclass can override to run
 * the sheet another way.
 */
#include "app/wizard/design_wizard.h"

#include "app/wizard/chip_selection_page.h"
#include "app/wizard/design_wizard_pages.h"
#include "app/wizard/tutorial_page.h"

std::unique_ptr<WizardPropSheet> BuildDesignWizard(DesignSettings& settings, const DesignWizardLayout& layout,
                                                   WizardDetourState& state, const WizardServices& services,
                                                   QWidget* parent) {
    auto sheet = std::make_unique<WizardPropSheet>(services, parent);
    // Design Properties runs the same pages on an editing copy: its window
    // is named after the command that opened it.
    sheet->setWindowTitle((settings.flags & DS_NEW_DESIGN) ? "New Design Wizard" : "Design Properties");
    for (DesignWizardPage kind : layout.pages) {
        // A page kind this switch does not name leaves the pointer null, and the check after the
        // switch then adds nothing for it.
        WizardPage* page = nullptr;
        switch (kind) {
        case DesignWizardPage::Template: {
            page = new QELWizInitChipSel(&settings, &state);
            // The list is walked from its head: the first file named goes first.
            for (auto it = layout.templateRichTextPages.rbegin(); it != layout.templateRichTextPages.rend();
                 ++it)
                page->AddDetourHead(*it);
            break;
        }
        case DesignWizardPage::Frequency:
            page = new QELWizFreq(&settings, &state);
            break;
        case DesignWizardPage::DataRate:
            page = new QELWizDataRate(&settings, &state);
            break;
        case DesignWizardPage::ChipSelection:
            page = new QELWizChipSel(&settings, &state);
            break;
        case DesignWizardPage::Tutorial:
            page = new TutorialWizardPage(&state);
            break;
        }
        if (page) sheet->AddWizardPage(page);
    }
    return sheet;
}

int QtDesignWizardRunner::RunWizard(DesignSettings& settings, const DesignWizardLayout& layout,
                                    WizardDetourState& state) {
    // The sheet is destroyed when RunWizard returns, so every run starts from new pages; only the
    // settings and the detour state outlive it.
    std::unique_ptr<WizardPropSheet> sheet = BuildDesignWizard(settings, layout, state, m_services, m_parent);
    return RunSheet(*sheet);
}

int QtDesignWizardRunner::RunSheet(WizardPropSheet& sheet) {
    return sheet.exec();
}
