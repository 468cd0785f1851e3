// The walk through the wizard's pages without any window: chaining, buttons,
// detours on the tutorial page, Back, and storing once per forward move.
#include "app/wizard/wizard_navigator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts StoreValues calls and can refuse them. It records, in order, the detour entry selected
// each time the page is shown, or an empty string when there is no state, no list or a negative
// position.
class FakePage : public WizardPageCore {
public:
    FakePage(int id, WizardDetourState* state) : WizardPageCore(id, state) {}
    // 0 refuses the store and 1 accepts it. The tests check that a refusal keeps the walk on the
    // page.
    int StoreValues() override {
        ++stores;
        return refuse ? 0 : 1;
    }
    void ShowDetourPage() override {
        const WizardDetourState* s = State();
        shown.push_back(s && s->currentList && s->currentPosition >= 0 ? (*s->currentList)[s->currentPosition]
                                                                       : std::string());
    }
    // Only the tutorial page records an entry when its controls are filled, which happens on each
    // activation.
    void ExchangeIntoControls() override {
        if (PageId() == WIZ_PAGE_TUTORIAL) ShowDetourPage();
    }
    int GetWizardButtons() override {
        // The tutorial page's own rule, as the real page has it.
        const WizardDetourState* s = State();
        if (PageId() == WIZ_PAGE_TUTORIAL && s && s->currentList) {
            int flags = PSWIZB_NEXT;
            // Back is offered unless this is entry 0 of a detour returning to the first page. In a
            // new design the template page comes first, so opening on "wp.rtf" shows only Next,
            // while "b.rtf" at position 1 shows Back and Next.
            if (s->returnPageId != Sheet()->FirstPageId() || s->currentPosition != 0) flags |= PSWIZB_BACK;
            return flags;
        }
        return WizardPageCore::GetWizardButtons();
    }
    int stores = 0;
    bool refuse = false;
    std::vector<std::string> shown;
};

// A sheet that walks like the wizard: each move lands on a page and activates it.
struct Walk {
    // With a new design the template page is placed first and the intro list becomes its detour.
    // Heads are added from the back, so {"a.rtf", "b.rtf"} ends up as a then b.
    explicit Walk(bool newDesign, std::vector<std::string> intro = {"wp.rtf"}) {
        std::vector<int> ids = {WIZ_PAGE_FREQUENCY, WIZ_PAGE_DATA_RATE, WIZ_PAGE_CHIP, WIZ_PAGE_TUTORIAL};
        if (newDesign) ids.insert(ids.begin(), WIZ_PAGE_TEMPLATE);
        for (int id : ids)
            pages.push_back(std::make_unique<FakePage>(id, &state));
        state.detourPageId = WIZ_PAGE_TUTORIAL;
        if (newDesign)
            for (auto it = intro.rbegin(); it != intro.rend(); ++it)
                pages[0]->AddDetourHead(*it);
        for (auto& p : pages)
            sheet.AddWizardPage(p.get());
        // The start is not always the first page added. In a new design it is the tutorial page,
        // showing the template page's detour.
        current = sheet.StartPageId();
        Page().OnSetActive();
    }
    FakePage& Page() { return *static_cast<FakePage*>(sheet.FindPageById(current)); }
    FakePage& Page(int id) { return *static_cast<FakePage*>(sheet.FindPageById(id)); }
    int Buttons() { return Page().GetWizardButtons(); }
    // Next as the sheet runs it: the next notification, then the leave step.
    void Next() {
        const int target = Page().OnWizardNext();
        // A target of 0 or less, or a refusal to leave, keeps the walk on the current page.
        if (target <= 0 || !Page().OnKillActive()) return;
        current = target;
        Page().OnSetActive();
    }
    // Back does not call OnKillActive, so moving back never stores.
    void Back() {
        const int target = Page().OnWizardBack();
        if (target <= 0) return;
        current = target;
        Page().OnSetActive();
    }
    bool Finish() { return Page().OnWizardFinish(); }

    WizardDetourState state;
    WizardNavigator sheet;
    std::vector<std::unique_ptr<FakePage>> pages;
    int current = 0;
};

constexpr int B = PSWIZB_BACK, N = PSWIZB_NEXT, F = PSWIZB_FINISH;

// Each row is the page reached after a move and the buttons it then offers. Back from the template
// page re-enters its detour on the tutorial page.
TEST(WizardNavigator, NewDesignRunOpensOnTheIntroductionAndEndsWithFinish) {
    Walk w(true);
    struct Step {
        const char* move;
        int page;
        int buttons;
    };
    const Step steps[] = {
        {"open", WIZ_PAGE_TUTORIAL, N},      {"next", WIZ_PAGE_TEMPLATE, B | N},
        {"back", WIZ_PAGE_TUTORIAL, N},      {"next", WIZ_PAGE_TEMPLATE, B | N},
        {"next", WIZ_PAGE_FREQUENCY, B | N}, {"next", WIZ_PAGE_DATA_RATE, B | N},
        {"next", WIZ_PAGE_CHIP, B | F},
    };
    for (const Step& s : steps) {
        const std::string move = s.move;
        if (move == "next") w.Next();
        if (move == "back") w.Back();
        EXPECT_EQ(w.current, s.page) << move;
        EXPECT_EQ(w.Buttons(), s.buttons) << move << " to " << s.page;
    }
    // Shown on opening and again on the return with Back.
    EXPECT_EQ(w.Page(WIZ_PAGE_TUTORIAL).shown, (std::vector<std::string>{"wp.rtf", "wp.rtf"}));
    // Finish on the chip page stores it once.
    EXPECT_TRUE(w.Finish());
    EXPECT_EQ(w.Page(WIZ_PAGE_CHIP).stores, 1);
}

// Without the template page there is no detour before the frequency page, so it is the start and
// offers no Back. Back twice from the chip page returns to it.
TEST(WizardNavigator, DesignPropertiesOpensOnTheFrequencyPageWithoutBack) {
    Walk w(false);
    EXPECT_EQ(w.current, WIZ_PAGE_FREQUENCY);
    EXPECT_EQ(w.Buttons(), N);
    w.Next();
    w.Next();
    EXPECT_EQ(w.current, WIZ_PAGE_CHIP);
    EXPECT_EQ(w.Buttons(), B | F);
    w.Back();
    w.Back();
    EXPECT_EQ(w.current, WIZ_PAGE_FREQUENCY);
    EXPECT_EQ(w.Buttons(), N);
}

// Next steps within the detour before leaving it. Back from the template page re-enters the detour
// at its last entry.
TEST(WizardNavigator, TwoEntryDetourShowsBothThenThePageAndBackReentersAtTheTail) {
    Walk w(true, {"a.rtf", "b.rtf"});
    FakePage& tutorial = w.Page(WIZ_PAGE_TUTORIAL);
    EXPECT_EQ(w.current, WIZ_PAGE_TUTORIAL);
    w.Next(); // entry 2, same page
    EXPECT_EQ(w.current, WIZ_PAGE_TUTORIAL);
    EXPECT_EQ(tutorial.shown, (std::vector<std::string>{"a.rtf", "b.rtf"}));
    EXPECT_EQ(w.Buttons(), B | N);
    w.Next();
    EXPECT_EQ(w.current, WIZ_PAGE_TEMPLATE);
    w.Back(); // the detour again, from its tail
    EXPECT_EQ(w.current, WIZ_PAGE_TUTORIAL);
    EXPECT_EQ(w.state.currentPosition, 1);
    w.Back(); // entry 1, same page
    EXPECT_EQ(w.current, WIZ_PAGE_TUTORIAL);
    EXPECT_EQ(tutorial.shown.back(), "a.rtf");
    EXPECT_EQ(w.Buttons(), N);
    w.Next();
    w.Next();
    EXPECT_EQ(w.current, WIZ_PAGE_TEMPLATE);
}

// With a null detour state and no tutorial page, pages chain in the order they were added, and the
// last one offers Finish.
TEST(WizardNavigator, WithoutTutorialPageTheLastPageShowsFinish) {
    WizardNavigator sheet;
    FakePage a(1, nullptr), b(2, nullptr);
    sheet.AddWizardPage(&a);
    sheet.AddWizardPage(&b);
    EXPECT_EQ(a.GetWizardButtons(), N);
    EXPECT_EQ(b.GetWizardButtons(), B | F);
    EXPECT_EQ(a.NextPage(), 2);
    EXPECT_EQ(b.OnWizardBack(), 1);
}

// direction is 1 after a forward move and 0 after Back.
TEST(WizardNavigator, StoresOncePerForwardMoveNeverOnBackAndARefusalKeepsThePage) {
    Walk w(false);
    FakePage& freq = w.Page(WIZ_PAGE_FREQUENCY);
    w.Next();
    EXPECT_EQ(freq.stores, 1);
    EXPECT_EQ(w.state.direction, 1);
    w.Back();
    EXPECT_EQ(w.state.direction, 0);
    EXPECT_EQ(w.Page(WIZ_PAGE_DATA_RATE).stores, 0);
    EXPECT_EQ(freq.stores, 1);

    // Leave before Next (without a store request): Next then stores, once.
    EXPECT_TRUE(freq.OnKillActive());
    EXPECT_EQ(freq.stores, 1);
    EXPECT_EQ(freq.OnWizardNext(), WIZ_PAGE_DATA_RATE);
    EXPECT_EQ(freq.stores, 2);

    // A refusal on Next keeps the page; so does one on Finish.
    freq.OnSetActive();
    freq.refuse = true;
    w.current = WIZ_PAGE_FREQUENCY;
    w.Next();
    EXPECT_EQ(w.current, WIZ_PAGE_FREQUENCY);
    EXPECT_EQ(freq.stores, 3);
    w.Page(WIZ_PAGE_CHIP).refuse = true;
    // A refused store makes Finish return false.
    EXPECT_FALSE(w.Page(WIZ_PAGE_CHIP).OnWizardFinish());
}

} // namespace
