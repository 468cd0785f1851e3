#pragma once
// The wizard framework on Qt's QWizard: each page is a QWizardPage whose
// navigation (next page, Back, detours, buttons, store once per forward move)
// is WizardPageCore's, and the sheet chains the pages through a
// WizardNavigator. QWizard's own history agrees with the arrived-from ids in
// every run this program builds; Back is still asked of the page first, so a
// page may refuse to move (a detour stepping back through its entries).

#include "app/wizard/wizard_navigator.h"
#include "core/network/data_flow.h"
#include "core/ui/pane_help.h"

#include <QWizard>
#include <QWizardPage>

#include <string>

class IHelpViewer;
class IMessageBox;
class QButtonGroup;
class WizardPropSheet;

// What the pages of one run reach outside themselves.
struct WizardServices {
    // Refusals and warnings; null: a Qt message box over the page.
    IMessageBox* messages = nullptr;
    // Help topics; null: Help does nothing.
    IHelpViewer* help = nullptr;
    // The chip library the pages list and match chips from.
    std::string chipLibraryName = "Corvane";
};

// The index of the checked button among the group's buttons with ids firstId,
// firstId + 1, ... (up to the first id the group lacks); -1 when none is
// checked or firstId is not in the group.
int GetRadioGroupIndex(const QButtonGroup& group, int firstId);

class WizardPage : public QWizardPage, public WizardPageCore, public NQUpdateSource {
    Q_OBJECT
public:
    WizardPage(int templateId, WizardDetourState* state, QWidget* parent = nullptr);

    // QWizardPage: the navigator decides; the page before the tutorial page
    // answers -1, so that QWizard offers Finish there.
    int nextId() const override;
    bool validatePage() override;
    // Arrivals are handled through the sheet on every arrival, both ways.
    void initializePage() override {}
    // Moving back stores nothing and resets nothing.
    void cleanupPage() override {}

    // The sheet's arrival on this page.
    void Arrive();

    WizardPropSheet* PropSheet() const;
    const WizardServices& Services() const;
    // A message box with OK (the refusals of the page).
    void Message(const std::string& text, const std::string& caption = {});

private:
    int m_pendingNext = -1;
};

class WizardPropSheet : public QWizard {
    Q_OBJECT
public:
    explicit WizardPropSheet(const WizardServices& services, QWidget* parent = nullptr);
    ~WizardPropSheet() override;

    // Appends a page in wizard order (the tutorial page last); the sheet owns it.
    void AddWizardPage(WizardPage* page);
    WizardPage* FindPageById(int id) const;
    WizardNavigator& Navigator();
    const WizardServices& Services() const { return m_services; }
    // The buttons the current page asked for last (PSWIZB_* flags).
    int ButtonFlags() const { return m_buttons; }
    void ApplyButtons(int flags);

    // Ends with WIZARD_FINISH for Finish.
    void done(int result) override;

private:
    void OnCurrentIdChanged(int id);
    void OnBack();
    void OnHelp();

    class SheetNavigator;
    WizardServices m_services;
    SheetNavigator* m_navigator;
    int m_buttons = 0;
};
