#include "app/wizard/tutorial_page.h"

#include "core/parameters/template_library.h"
#include "core/rich_text_report.h"
#include "views/richtext/readable_colours.h"
#include "views/richtext/rich_text_control.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

TutorialWizardPage::TutorialWizardPage(WizardDetourState* state, QWidget* parent)
    : WizardPage(WIZ_PAGE_TUTORIAL, state, parent) {
    setTitle("New Design Wizard");
    if (state) state->detourPageId = WIZ_PAGE_TUTORIAL;
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    ReadableTextColours::Follow(m_text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void TutorialWizardPage::ShowDetourPage() {
    // The position in the list may have changed, and Back with it.
    if (Sheet()) Sheet()->SetWizardButtons(GetWizardButtons());
    const WizardDetourState* s = State();
    if (s && s->currentList && s->currentPosition >= 0 &&
        s->currentPosition < static_cast<int>(s->currentList->size()))
        m_path = ResourceFolder() + (*s->currentList)[s->currentPosition];
    if (m_path.empty()) return;
    RichEditTransfer transfer;
    // A page that cannot be read shows nothing new, and no message.
    if (!transfer.ReadWholeFile(m_path.c_str())) return;
    RichTextDocumentControl control(m_text->document());
    control.Reader().SetSourceName(QString::fromStdString(m_path));
    control.StreamIn(transfer);
    m_text->moveCursor(QTextCursor::Start);
}

int TutorialWizardPage::GetWizardButtons() {
    const WizardDetourState* s = State();
    if (s && s->currentList) {
        int flags = PSWIZB_NEXT;
        // The opening run before the first page has nowhere to go back to.
        const int first = Sheet() ? Sheet()->FirstPageId() : 0;
        if (s->returnPageId != first || s->currentPosition != 0) flags |= PSWIZB_BACK;
        return flags;
    }
    return WizardPageCore::GetWizardButtons();
}
