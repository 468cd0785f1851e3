#include "app/wizard/wizard_page.h"

#include "core/ui/dialog_fields.h"
#include "core/ui/in_place_editors.h"
#include "core/ui/pane_help.h"
#include "platform/view_interfaces.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMetaObject>

#include <memory>

int GetRadioGroupIndex(const QButtonGroup& group, int firstId) {
    if (!group.button(firstId)) return -1;
    for (int id = firstId, index = 0; QAbstractButton *b = group.button(id); ++id, ++index)
        if (b->isChecked()) return index;
    return -1;
}

// ------------------------------------------------------------------ page

WizardPage::WizardPage(int templateId, WizardDetourState* state, QWidget* parent)
    : QWizardPage(parent), WizardPageCore(templateId, state) {}

WizardPropSheet* WizardPage::PropSheet() const {
    return qobject_cast<WizardPropSheet*>(wizard());
}

const WizardServices& WizardPage::Services() const {
    static const WizardServices none;
    const WizardPropSheet* sheet = PropSheet();
    return sheet ? sheet->Services() : none;
}

void WizardPage::Message(const std::string& text, const std::string& caption) {
    ShowPlainMessage(Services().messages, this, text, caption);
}

int WizardPage::nextId() const {
    auto* self = const_cast<WizardPage*>(this);
    if (m_pendingNext > 0) return m_pendingNext;
    if (self->GetWizardButtons() & PSWIZB_FINISH) return -1;
    const int next = self->PeekNextPage();
    return next > 0 ? next : -1;
}

bool WizardPage::validatePage() {
    m_pendingNext = -1;
    // Next or Finish pressed by its mnemonic takes no focus from the field
    // typed last: its value is taken here, before the page checks and stores.
    if (!CommitTypedFields(this)) return false;
    const int buttons = GetWizardButtons();
    if ((buttons & PSWIZB_FINISH) && !(buttons & PSWIZB_NEXT)) return OnWizardFinish();
    const int target = OnWizardNext();
    if (target <= 0) return false;
    if (!OnKillActive(true)) return false;
    m_pendingNext = target;
    return true;
}

void WizardPage::Arrive() {
    m_pendingNext = -1;
    OnSetActive();
}

// ------------------------------------------------------------------ sheet

class WizardPropSheet::SheetNavigator : public WizardNavigator {
public:
    explicit SheetNavigator(WizardPropSheet* sheet) : m_sheet(sheet) {}
    void SetWizardButtons(int flags) override { m_sheet->ApplyButtons(flags); }

private:
    WizardPropSheet* m_sheet;
};

WizardPropSheet::WizardPropSheet(const WizardServices& services, QWidget* parent)
    : QWizard(parent), m_services(services), m_navigator(new SheetNavigator(this)) {
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    // Back is asked of the page first: a detour may step back inside itself.
    // QWizard connects the button by the signal's name without its argument.
    disconnect(button(QWizard::BackButton), SIGNAL(clicked()), this, SLOT(back()));
    connect(button(QWizard::BackButton), &QAbstractButton::clicked, this, &WizardPropSheet::OnBack);
    connect(this, &QWizard::currentIdChanged, this, &WizardPropSheet::OnCurrentIdChanged);
    connect(this, &QWizard::helpRequested, this, &WizardPropSheet::OnHelp);
}

WizardPropSheet::~WizardPropSheet() {
    delete m_navigator;
}

WizardNavigator& WizardPropSheet::Navigator() {
    return *m_navigator;
}

void WizardPropSheet::AddWizardPage(WizardPage* page) {
    m_navigator->AddWizardPage(page);
    setPage(page->PageId(), page);
    setStartId(m_navigator->StartPageId());
}

WizardPage* WizardPropSheet::FindPageById(int id) const {
    return static_cast<WizardPage*>(m_navigator->FindPageById(id));
}

void WizardPropSheet::ApplyButtons(int flags) {
    m_buttons = flags;
    if (QAbstractButton* back = button(QWizard::BackButton)) back->setEnabled((flags & PSWIZB_BACK) != 0);
}

void WizardPropSheet::OnCurrentIdChanged(int id) {
    // F1 opens the page's topic, as Help does.
    SetDialogHelpContext(this, HelpContextOfDialog(id));
    if (WizardPage* page = FindPageById(id)) page->Arrive();
    // QWizard sets its own button states after the switch; the page's word holds.
    QMetaObject::invokeMethod(
        this, [this] { ApplyButtons(m_buttons); }, Qt::QueuedConnection);
}

void WizardPropSheet::OnBack() {
    auto* page = dynamic_cast<WizardPage*>(currentPage());
    if (!page) return;
    // Back stores nothing, but a refused entry keeps the page as leaving
    // the field would.
    if (!CommitTypedFields(page)) return;
    const int target = page->OnWizardBack();
    if (target <= 0) {
        // The page shows its previous detour entry, or has nowhere to go.
        ApplyButtons(page->GetWizardButtons());
        return;
    }
    // Every run of this program returns to the page it came from, which is
    // QWizard's previous page too.
    const QList<int> visited = visitedIds();
    Q_ASSERT(visited.size() >= 2 && visited.at(visited.size() - 2) == target);
    back();
}

void WizardPropSheet::OnHelp() {
    if (m_services.help) m_services.help->OpenHelpTopic(HelpContextOfDialog(currentId()));
}

void WizardPropSheet::done(int result) {
    QWizard::done(result == QDialog::Accepted ? WIZARD_FINISH : result);
}
