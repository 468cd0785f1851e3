/*
 * Walks a chain of wizard pages: each page keeps its chained neighbours and the page it was
 * reached from, and WizardDetourState holds the shared detour page's current list, position and
 * return page. NextPage and OnWizardBack send a move through the detour page whenever the page
 * being entered or left has an enabled, non-empty detour list. OnSetActive, OnWizardNext and
 * OnKillActive share m_valuesPending and m_storeOnLeave so that StoreValues runs once per forward
 * move and never on Back. AddWizardPage chains pages in call order and, on the tutorial page, may
 * make the wizard open on the first page's detour.
 */
#include "app/wizard/wizard_navigator.h"

#include <cassert>

WizardPageCore::WizardPageCore(int pageId, WizardDetourState* state) : m_state(state), m_pageId(pageId) {}

WizardPageCore::~WizardPageCore() = default;

void WizardPageCore::AddDetourHead(const std::string& file) {
    // Each call prepends, so the file added last is shown first.
    m_detourList.insert(m_detourList.begin(), file);
    m_detourEnabled = true;
}

int WizardPageCore::GetWizardButtons() {
    int flags = 0;
    if (m_state) {
        // Back is offered when an earlier page led here or when there is a detour for Back to walk
        // into.
        if (m_arrivedFromId != 0 || HasDetour()) flags |= PSWIZB_BACK;
        // The tutorial page is added last, so the page before it is the last
        // ordinary page and ends the wizard.
        flags |= (m_nextId == m_state->detourPageId) ? PSWIZB_FINISH : PSWIZB_NEXT;
    } else {
        // Without a state the chaining alone decides: the first page has no Back and the last page
        // gets Finish.
        if (m_previousId != 0) flags |= PSWIZB_BACK;
        flags |= (m_nextId == 0) ? PSWIZB_FINISH : PSWIZB_NEXT;
    }
    return flags;
}

WizardPageCore::Arrival WizardPageCore::ArrivalKind(bool editingCopy) const {
    // Any arrival by Back takes the record's values, whatever the template did.
    if (!ArrivedForward()) return Arrival::Record;
    if (!editingCopy && m_templateChanged) return Arrival::Template;
    return m_shownBefore ? Arrival::Kept : Arrival::Record;
}

void WizardPageCore::OnSetActive() {
    // m_activations is counted only below, so the first arrival reads false here.
    m_shownBefore = m_activations > 0;
    const int loads = m_state ? m_state->templateLoads : 0;
    m_templateChanged = !m_shownBefore || loads != m_templateLoadsSeen;
    m_templateLoadsSeen = loads;
    // The first arrival's options are loaded by the dialog's initialisation;
    // the outcome is the same: options before values, on every arrival.
    LoadOptions();
    ++m_activations;
    // Stays true until a leave stores, or until a leave that was not a Next succeeds.
    m_valuesPending = true;
    m_storeOnLeave = false;
    ExchangeIntoControls();
    LoadValues();
    if (m_sheet) m_sheet->SetWizardButtons(GetWizardButtons());
}

int WizardPageCore::OnWizardNext() {
    if (m_state) m_state->direction = 1;
    m_storeOnLeave = true;
    if (!m_valuesPending) {
        // The leave step ran before Next without storing: store here.
        if (!StoreValues()) return -1;
        AfterStore();
    }
    return NextPage();
}

bool WizardPageCore::OnKillActive(bool baseOk) {
    if (m_storeOnLeave) {
        m_storeOnLeave = false;
        if (!baseOk) return false;
        // A refused store keeps m_valuesPending true, so the next Next validates again.
        const bool accepted = StoreValues() != 0;
        if (accepted) AfterStore();
        m_valuesPending = !accepted;
        return accepted;
    }
    // Leaving other than by Next stores nothing.
    m_valuesPending = !baseOk;
    return baseOk;
}

bool WizardPageCore::OnWizardFinish() {
    m_storeOnLeave = true;
    return OnKillActive(true);
}

int WizardPageCore::TargetOf(int target) const {
    // Mirrors NextPage's redirect into a detour without touching the state.
    if (target == 0) return 0;
    if (m_state && m_sheet && m_state->detourPageId != 0) {
        const WizardPageCore* t = m_sheet->FindPageById(target);
        if (t && t->HasDetour()) return m_state->detourPageId;
    }
    return target;
}

int WizardPageCore::PeekNextPage() {
    if (!m_state) return m_nextId;
    if (m_state->detourPageId == m_pageId) return m_state->returnPageId;
    int target = GetNextPageId();
    if (target == 0) target = m_nextId;
    return TargetOf(target);
}

int WizardPageCore::NextPage() {
    WizardDetourState* s = m_state;
    if (s && s->detourPageId == m_pageId) {
        const int count = s->currentList ? static_cast<int>(s->currentList->size()) : 0;
        // Position -1 marks no detour running and takes the exit at once; with two entries at
        // position 1, the step gives 2, which ends the detour.
        if (s->currentPosition >= 0) ++s->currentPosition;
        if (s->currentPosition < 0 || s->currentPosition >= count) {
            s->currentPosition = -1;
            return s->returnPageId;
        }
        ShowDetourPage();
        return -1;
    }
    if (!s) return m_nextId;
    int target = GetNextPageId();
    if (target == 0) target = m_nextId;
    // The arrived-from id is set on the real target, not on the detour page, so Back from the
    // target comes here.
    if (m_sheet && target != s->detourPageId) {
        if (WizardPageCore* t = m_sheet->FindPageById(target)) t->m_arrivedFromId = m_pageId;
    }
    if (target == 0) return 0;
    if (m_sheet && s->detourPageId != 0) {
        const WizardPageCore* t = m_sheet->FindPageById(target);
        if (t && t->HasDetour()) {
            // Once its entries are done, the detour goes on to the target that started it.
            s->returnPageId = target;
            s->currentList = &t->m_detourList;
            s->currentPosition = 0;
            return s->detourPageId;
        }
    }
    return target;
}

int WizardPageCore::OnWizardBack() {
    WizardDetourState* s = m_state;
    if (!s) return m_previousId;
    s->direction = 0;
    if (s->detourPageId == m_pageId) {
        if (s->currentPosition > 0) {
            --s->currentPosition;
            ShowDetourPage();
            return -1;
        }
        s->currentPosition = -1;
        const WizardPageCore* r = m_sheet ? m_sheet->FindPageById(s->returnPageId) : nullptr;
        // Leaving the detour by Back goes to the page before it, or to 0 for the opening detour.
        return r ? r->m_arrivedFromId : 0;
    }
    if (HasDetour()) {
        s->returnPageId = m_pageId;
        s->currentList = &m_detourList;
        // Back walks the detour from its last entry: with three entries the position starts at 2.
        s->currentPosition = static_cast<int>(m_detourList.size()) - 1;
        return s->detourPageId;
    }
    return m_arrivedFromId;
}

void WizardNavigator::AddWizardPage(WizardPageCore* page) {
    assert(page);
    if (m_last) {
        page->m_previousId = m_last->m_pageId;
        m_last->m_nextId = page->m_pageId;
    }
    if (m_firstPageId == 0) {
        m_firstPageId = page->m_pageId;
        m_startPageId = page->m_pageId;
    }
    m_last = page;
    page->m_sheet = this;
    m_pages.push_back(page);

    WizardDetourState* s = page->m_state;
    // When the first page has a detour, the wizard opens on the tutorial page, which leads to the
    // first page.
    if (s && s->detourPageId != 0 && page->m_pageId == s->detourPageId) {
        WizardPageCore* first = FindPageById(m_firstPageId);
        if (first && first->HasDetour()) {
            m_startPageId = page->m_pageId;
            s->returnPageId = first->m_pageId;
            s->currentList = &first->m_detourList;
            s->currentPosition = 0;
        }
    }
}

WizardPageCore* WizardNavigator::FindPageById(int id) const {
    for (WizardPageCore* p : m_pages)
        if (p->m_pageId == id) return p;
    return nullptr;
}
