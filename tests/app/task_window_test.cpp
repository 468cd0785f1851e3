// Task mode on a real design window: the document's workbook view with its
// tab strip, the shipped tasks and pages, links clicked on the Tasks page.

#include "app/design_document.h"
#include "app/task_mode.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/parameters/el_variable.h"
#include "tests/common/design_fixture.h"
#include "views/drawing/font_manager.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/richtext/rtf_reader.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Tabs = std::vector<std::string>;
using TabSet = std::set<std::string>;

// Each test builds a design window on the shipped templates and must call Open first. TearDown
// destroys the view, the parts and then the document, the reverse of their creation, so neither
// the view nor the parts outlive the document they were given.
class TaskWindow : public ::testing::Test {
protected:
    TaskWindow() : m_templates(&ShippedTemplates()) {}

    // The document is created and opened before the parts and the view that take it. The view is
    // shown and exposed before OnInitialUpdate, and DeferredInit runs after the edit list is
    // registered.
    void Open(const DesignSpec& spec = DesignSpec{}) {
        m_doc = std::make_unique<QELStudioDoc>();
        m_doc->SetMessageBox(&m_box);
        m_doc->OnNewDocument(SettingsFor(spec));
        m_doc->OpenDesign();
        m_parts = std::make_unique<WorkbookParts>(m_doc.get());
        m_doc->SetHost(m_parts.get());
        m_view = std::make_unique<CNQWorkbookView>(m_doc.get());
        m_view->resize(1000, 640);
        m_view->show();
        // Open stops here if the window never appears, before any initial update is attempted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->OnInitialUpdate();
        m_doc->RegisterEditListView(nullptr);
        m_doc->DeferredInit();
        // Help keywords the document raises are recorded in m_help instead of opening help, so
        // tests can compare them in order.
        m_doc->SetHelpKeywordHandler([this](const std::string& k) { m_help.push_back(k); });
        // Pending events are flushed so the tab strip shows the state after initialisation.
        QApplication::processEvents();
    }
    void TearDown() override {
        m_view.reset();
        m_parts.reset();
        m_doc.reset();
    }

    ScrollTab& Strip() { return *m_view->Strip(); }
    // Only tabs whose visible flag is set are collected; hidden tabs stay in the strip but do not
    // count.
    TabSet Visible() {
        TabSet v;
        for (int i = 0; i < Strip().TabCount(); ++i)
            if (Strip().Tab(i)->visible) v.insert(Strip().Tab(i)->name.toStdString());
        return v;
    }
    std::string Selected() { return Strip().GetSelectedTabName().toStdString(); }

    // Clicks the link of the Tasks page whose target is the given text, as the
    // user does: the page posts it, the workbook view hands it to the document.
    void ClickLink(const std::string& target) {
        NQRichEditView* page = m_doc->TasksPage()->View();
        ASSERT_NE(page, nullptr);
        const QStringList& links = page->LinkTargets();
        // indexOf gives -1 when the page has no such link, and the assertion reports the missing
        // target.
        const auto at = links.indexOf(QString::fromStdString(target));
        ASSERT_GE(at, 0) << target;
        // The link is clicked through its reference, found by its position in the page's link
        // list, just as the page receives it from a click.
        ASSERT_TRUE(page->OnLinkClicked(RtfReader::LinkReference(static_cast<int>(at))));
        QApplication::processEvents();
    }
    // A link text the pages need not hold, chosen as a click would deliver it.
    void ChooseLink(const std::string& target) {
        // Unlike ClickLink, this needs no link on the page, so it can deliver a target the page
        // does not offer. The text's address is passed as the message's last argument and stays
        // valid for the call.
        m_doc->OnAppMessage(kAppMessageLinkChosen, 0, reinterpret_cast<std::intptr_t>(target.c_str()));
    }

    void Shot(const char* name) {
        // Screenshots are saved only when QEL_TASK_SHOTS names a folder; otherwise Shot does
        // nothing.
        const char* dir = std::getenv("QEL_TASK_SHOTS");
        if (!dir || !*dir) return;
        QApplication::processEvents();
        m_view->grab().toImage().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    }

    // m_templates is built from the shipped templates when the fixture is constructed, before Open
    // creates any document.
    ScopedTemplateManager m_templates;
    RecordingMessageBox m_box;
    NQFontManager m_fonts;
    std::unique_ptr<QELStudioDoc> m_doc;
    std::unique_ptr<WorkbookParts> m_parts;
    std::unique_ptr<CNQWorkbookView> m_view;
    std::vector<std::string> m_help;
};

TEST_F(TaskWindow, NewDesignShowsOnlyTasksAndALinkShowsTheTask) {
    Open();
    EXPECT_EQ(Visible(), TabSet{"Tasks"});
    EXPECT_EQ(Selected(), "Tasks");
    EXPECT_TRUE(
        m_doc->TasksPage()->Document()->toPlainText().contains(QStringLiteral("Design the synthesizer")));
    Shot("tasks_page.png");

    // Clicking the synthesizer task shows its notes and its sheets and selects PLL.
    ClickLink("PLLDesign");
    EXPECT_EQ(Visible(), (TabSet{"Tasks", "Task Notes", "Schematic", "PLL"}));
    EXPECT_EQ(Selected(), "PLL");
    EXPECT_TRUE(m_doc->TaskNotesPage()->Document()->toPlainText().contains(QStringLiteral("loop bandwidth")));
    Strip().SelectTab(QStringLiteral("Task Notes"));
    Shot("task_notes.png");
    Strip().SelectTab(QStringLiteral("PLL"));
    Shot("task_pll.png");

    // The loop filter's bandwidth row belongs to the synthesizer task.
    auto* bandwidth =
        dynamic_cast<ELVariable*>(m_doc->Context().GetObject(kSlotLoopFilter)->FindChild("Loop Bandwidth"));
    ASSERT_NE(bandwidth, nullptr);
    EXPECT_EQ(bandwidth->GetTaskFlags(), ELVariable::kTaskHighlighted | ELVariable::kTaskShown);
    // Choosing another task clears both task flags from the bandwidth row and selects that task's
    // sheet.
    ClickLink("PowerBudget");
    EXPECT_EQ(bandwidth->GetTaskFlags(), 0);
    EXPECT_EQ(Selected(), "Pwr Cons");
}

TEST_F(TaskWindow, SelectionOrderAndModeSwitchRestoreEachTab) {
    Open();
    ClickLink("PLLDesign");
    Strip().SelectTab(QStringLiteral("Schematic"));
    // Back to the Tasks page and into another task: the synthesizer keeps "Schematic".
    Strip().SelectTab(QStringLiteral("Tasks"));
    // The transmitter spectrum task opens on its own sheet, while the synthesizer remembers
    // "Schematic" as its last tab.
    ClickLink("TxSpectrum");
    EXPECT_EQ(Selected(), "Tx Spec");
    ClickLink("PLLDesign");
    EXPECT_EQ(Selected(), "Schematic");

    // As the checks below show, command 33052 toggles task mode: after one call its state is
    // unchecked, every design sheet is visible, and both task pages are hidden.
    m_doc->OnCommand(33052);
    CommandState state;
    m_doc->OnUpdateCommand(33052, state);
    EXPECT_EQ(state.checked, 0);
    const TabSet all = Visible();
    for (const char* sheet : {"Schematic", "Link", "PLL", "Tx Spec", "Packet", "Sync", "Pwr Cons"})
        EXPECT_EQ(all.count(sheet), 1u) << sheet;
    EXPECT_EQ(all.count("Tasks") + all.count("Task Notes"), 0u);
    Strip().SelectTab(QStringLiteral("Sync"));
    m_doc->OnCommand(33052);
    m_doc->OnUpdateCommand(33052, state);
    EXPECT_EQ(state.checked, 1);
    // Going back into task mode restores the task's last tab, Schematic; leaving again restores
    // Sync, the tab selected outside task mode.
    EXPECT_EQ(Selected(), "Schematic");
    m_doc->OnCommand(33052);
    EXPECT_EQ(Selected(), "Sync");
}

TEST_F(TaskWindow, TransmitterOnlyDesignHidesReceiverSheetsInBothModes) {
    DesignSpec spec;
    spec.extraFlags = DS_TRANSMITTER_ONLY;
    Open(spec);
    // The transmitter-only page offers no receiver task.
    EXPECT_FALSE(m_doc->TasksPage()->View()->LinkTargets().contains(QStringLiteral("LinkBudget")));
    // The link is chosen directly because the page lacks it; the receiver task's sheets stay
    // hidden, so only the two task pages are visible.
    ChooseLink("LinkBudget");
    EXPECT_EQ(Visible(), (TabSet{"Tasks", "Task Notes"}));
    // Outside task mode the receiver sheets stay hidden while transmitter sheets such as PLL show.
    m_doc->OnCommand(33052);
    const TabSet shown = Visible();
    EXPECT_EQ(shown.count("PLL"), 1u);
    for (const char* sheet : {"Link", "Packet", "Sync"})
        EXPECT_EQ(shown.count(sheet), 0u) << sheet;
}

TEST_F(TaskWindow, HelpAndWizardLinks) {
    Open();
    // The help link passes "PhaseNoise", and a bare "HELP_" passes an empty keyword; neither one
    // changes the tabs.
    ClickLink("HELP_PhaseNoise");
    ChooseLink("HELP_");
    EXPECT_EQ(m_help, (Tabs{"PhaseNoise", ""}));
    EXPECT_EQ(Visible(), TabSet{"Tasks"});
}

} // namespace
