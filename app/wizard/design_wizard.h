#pragma once
// The new-design wizard on Qt: the sheet with the pages a run's layout asks
// for, over one DesignSettings record, and the runner that the record's
// RunDesignWizard drives.

#include "app/wizard/wizard_page.h"
#include "chipdata/design_settings.h"

#include <memory>

class QWidget;

// The sheet of one run, pages added in the layout's order; the template
// page gets the layout's rich-text pages at the head of its detour list.
std::unique_ptr<WizardPropSheet> BuildDesignWizard(DesignSettings& settings, const DesignWizardLayout& layout,
                                                   WizardDetourState& state, const WizardServices& services,
                                                   QWidget* parent = nullptr);

class QtDesignWizardRunner : public IDesignWizardRunner {
public:
    explicit QtDesignWizardRunner(WizardServices services, QWidget* parent = nullptr)
        : m_services(std::move(services)), m_parent(parent) {}

    int RunWizard(DesignSettings& settings, const DesignWizardLayout& layout,
                  WizardDetourState& state) override;

protected:
    // Runs the sheet modally; WIZARD_FINISH when the user pressed Finish.
    virtual int RunSheet(WizardPropSheet& sheet);

private:
    WizardServices m_services;
    QWidget* m_parent;
};
