#pragma once
// How a chain of wizard pages is walked, without any window: page ids and
// chaining, the arrived-from ids that Back follows, the detours of rich-text
// pages shown on the one shared tutorial page before a page, the buttons each
// page offers, and the rule that a page validates and stores its values once
// per forward move and never on Back. The Qt pages and sheet drive this; the
// tests drive it alone.

#include "chipdata/design_settings.h"

#include <string>
#include <vector>

// Wizard-button flags.
constexpr int PSWIZB_BACK = 0x1;
constexpr int PSWIZB_NEXT = 0x2;
constexpr int PSWIZB_FINISH = 0x4;

// The wizard's Next command (the default button after "Recalc").
constexpr int WIZARD_NEXT = 12324;

// Page ids (each page's dialog-template id).
constexpr int WIZ_PAGE_TEMPLATE = 136;
constexpr int WIZ_PAGE_DATA_RATE = 162;
constexpr int WIZ_PAGE_CHIP = 163;
constexpr int WIZ_PAGE_FREQUENCY = 168;
constexpr int WIZ_PAGE_TUTORIAL = 237;
// Every page of the new-design wizard (each has its help topic).
inline constexpr int kDesignWizardPageIds[] = {WIZ_PAGE_TEMPLATE, WIZ_PAGE_DATA_RATE, WIZ_PAGE_CHIP,
                                               WIZ_PAGE_FREQUENCY, WIZ_PAGE_TUTORIAL};

class WizardNavigator;

class WizardPageCore {
public:
    WizardPageCore(int pageId, WizardDetourState* state);
    virtual ~WizardPageCore();
    WizardPageCore(const WizardPageCore&) = delete;
    WizardPageCore& operator=(const WizardPageCore&) = delete;

    // Validates the page and stores its values; 0 keeps the wizard on the page.
    virtual int StoreValues() { return 1; }
    // Sets the option members (check states, radio indices) before they are
    // shown; runs on every arrival.
    virtual void LoadOptions() {}
    // Fills the value fields; runs on every arrival.
    virtual void LoadValues() {}
    virtual void AfterStore() {}
    // The page to go to next; 0 means the chained next page.
    virtual int GetNextPageId() { return 0; }
    // Shows the current entry of the current detour list.
    virtual void ShowDetourPage() {}
    // The controls take the option members (between LoadOptions and LoadValues).
    virtual void ExchangeIntoControls() {}
    virtual int GetWizardButtons();

    // An arrival on the page (first or later): options, then values, then
    // the buttons to the sheet.
    void OnSetActive();
    // Next: the page to go to, or -1 to stay (a refusal, or the next entry of
    // a detour shown on this page).
    int OnWizardNext();
    // Leaving the page; baseOk is whether the controls gave their values
    // back. False keeps the page.
    bool OnKillActive(bool baseOk = true);
    // Back: the page to go to, or -1 to stay (the previous entry of a detour).
    int OnWizardBack();
    // Finish: true when the sheet may end.
    bool OnWizardFinish();
    // The page Next leads to, with the detour it starts; -1 to stay.
    int NextPage();
    // What Next would lead to, changing nothing.
    int PeekNextPage();

    // A forward arrival (or a page without a state).
    bool ArrivedForward() const { return !m_state || m_state->direction == 1; }

    // Where a page over a design record takes its values on this arrival.
    enum class Arrival {
        // The template's: a new design's page on its first forward arrival in
        // this run, or on the first after another template was chosen.
        Template,
        // What the user left on the page: any other forward arrival on a page
        // shown before in this run. Its checks and lists run again on it.
        Kept,
        // The record's: a return with Back, or an editing copy's first arrival.
        Record,
    };
    Arrival ArrivalKind(bool editingCopy) const;

    WizardDetourState* State() const { return m_state; }
    WizardNavigator* Sheet() const { return m_sheet; }
    int PageId() const { return m_pageId; }
    int ArrivedFromId() const { return m_arrivedFromId; }
    int PreviousId() const { return m_previousId; }
    int NextId() const { return m_nextId; }
    int Activations() const { return m_activations; }
    // Whether this arrival comes after an earlier one in this run.
    bool ShownBefore() const { return m_shownBefore; }
    bool HasDetour() const { return m_detourEnabled && !m_detourList.empty(); }
    const std::vector<std::string>& DetourList() const { return m_detourList; }
    // Puts a rich-text page at the head of this page's detour list and enables it.
    void AddDetourHead(const std::string& file);
    void SetDetourEnabled(bool on) { m_detourEnabled = on; }

private:
    friend class WizardNavigator;
    int TargetOf(int target) const;

    WizardDetourState* m_state;
    int m_pageId;
    int m_arrivedFromId = 0;
    std::vector<std::string> m_detourList;
    bool m_detourEnabled = false;
    int m_previousId = 0;
    int m_nextId = 0;
    WizardNavigator* m_sheet = nullptr;
    bool m_valuesPending = true;
    bool m_storeOnLeave = false;
    int m_activations = 0;
    // This arrival: whether the page was shown before in this run, and
    // whether the template changed since it was last shown.
    bool m_shownBefore = false;
    bool m_templateChanged = true;
    int m_templateLoadsSeen = 0;
};

// The sheet's side of the walk: the pages in wizard order and their chaining.
class WizardNavigator {
public:
    WizardNavigator() = default;
    virtual ~WizardNavigator() = default;
    WizardNavigator(const WizardNavigator&) = delete;
    WizardNavigator& operator=(const WizardNavigator&) = delete;

    // Appends a page, chained after the previous one; pages are added in
    // wizard order, the tutorial page last. Adding the tutorial page arms the
    // first page's detour, so that the wizard opens on it.
    void AddWizardPage(WizardPageCore* page);
    // The first page in page order with that id; null when none.
    WizardPageCore* FindPageById(int id) const;
    // The page the wizard opens on.
    int StartPageId() const { return m_startPageId; }
    int FirstPageId() const { return m_firstPageId; }
    const std::vector<WizardPageCore*>& Pages() const { return m_pages; }

    // The buttons a page asks for; the sheet shows them.
    virtual void SetWizardButtons(int /*flags*/) {}

private:
    std::vector<WizardPageCore*> m_pages;
    WizardPageCore* m_last = nullptr;
    int m_firstPageId = 0;
    int m_startPageId = 0;
};
