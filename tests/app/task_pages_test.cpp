// The shipped task pages, tasks, tips and help agree with each other and with
// the program: every link leads somewhere, every task is offered, every help
// context the program can ask for has its topic.

#include "app/help_inventory.h"
#include "app/main_frame.h"
#include "app/task_mode.h"
#include "app/wizard/freq_wizard.h"
#include "app/wizard/wizard_navigator.h"
#include "app/wizard/wizard_page.h"
#include "app/workbook_layout.h"
#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "core/parameters/templates.h"
#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "platform/view_interfaces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Names are joined by plain concatenation under the install folder's "res/" directory, so a name
// may carry a subfolder such as "help/".
std::string Res(const std::string& name) {
    return InstallFolder() + "res/" + name;
}

// A file that cannot be read gives an empty string, not a failure; callers that need the content
// check for emptiness themselves, as the link test does for both task pages.
std::string ReadText(const std::string& path) {
    auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The targets of the link mark-up <a "TARGET">label</a> of a page's RTF source.
std::vector<std::string> LinkTargets(const std::string& rtf) {
    std::vector<std::string> targets;
    // The regex is static, so it is compiled once and reused across calls. Each target is the text
    // between the two quotes, and an empty target "" is returned as an empty string.
    static const std::regex link("<a \"([^\"]*)\">");
    for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), link); it != std::sregex_iterator(); ++it)
        targets.push_back((*it)[1].str());
    return targets;
}

// One task model's values as read from the task library: the name of its notes page, the tabs it
// shows and its optional "show" mask. hasShow records whether the model had a show value at all,
// since show stays 0 without one.
struct TaskInfo {
    std::string notes;
    std::vector<std::string> views;
    double show = 0;
    bool hasShow = false;
};

class ShippedTaskPages : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed template load stops the fixture before the task library is opened, so no test
        // runs against missing templates.
        ASSERT_EQ(m_templates.Load(), 1);
        m_scope = std::make_unique<ScopedTemplateManager>(&m_templates);
        ELTemplateLibrary library("TASK");
        library.SetFile("Task.ldr");
        // An empty task library fails here, so the per-task checks below can never pass over no
        // tasks at all.
        ASSERT_GT(library.GetModelCount(), 0);
        for (const std::string& name : library.GetModelNames()) {
            std::unique_ptr<LibraryObject> model(library.NewObject());
            // Each model is loaded into a fresh object, and the model's name goes with the failure
            // so a broken model can be told apart.
            ASSERT_EQ(library.LoadModel(model.get(), name.c_str()), 1) << name;
            TaskInfo info;
            model->GetString("notes", info.notes);
            std::string defaultView;
            // The default view is read but not kept; only the list of views matters to these
            // tests.
            model->GetViews(info.views, &defaultView);
            // GetDouble's result tells whether the model holds "show"; a task without it keeps
            // show at 0 and is skipped by the mask check.
            info.hasShow = model->GetDouble("show", &info.show);
            m_tasks[name] = info;
        }
        // The map is keyed by keyword and holds the topic file each keyword names;
        // EveryHelpContextAndKeywordHasATopic asserts that it is not empty.
        m_keywords = ParseHelpKeywords(ReadText(Res(std::string("help/") + kHelpKeywordList)));
    }

    // Rows' highlight and show masks of every template definition, blocks included.
    void CollectMasks(const ELObjTemplate* t, std::vector<int>& masks, std::set<int>& helpIds) const {
        // Walks one template's definitions as a linked list and recurses into every nested block,
        // so rows inside blocks count the same as top-level rows. Each row's two masks are ORed
        // into one entry, and help id 0, meaning no id, is skipped.
        for (const ELTemplate* d = t->GetFirst(); d; d = d->GetNext()) {
            masks.push_back(d->GetHighlightMask() | d->GetShowMask());
            if (d->GetHelpId() != 0) helpIds.insert(d->GetHelpId());
            for (int b = 0; b < d->GetNestedCount(); ++b)
                CollectMasks(d->GetNestedAt(b), masks, helpIds);
        }
    }

    // Loaded afresh in each test's SetUp and wrapped by m_scope for the life of the fixture;
    // m_tasks is keyed by model name.
    ELObjTemplateManager m_templates;
    std::unique_ptr<ScopedTemplateManager> m_scope;
    std::map<std::string, TaskInfo> m_tasks;
    std::map<std::string, std::string> m_keywords;
};

// Sheets the design shows only with a receiver, from the document's sheet table.
std::set<std::string> ReceiverOnlySheets() {
    // Built afresh from the sheet layouts on each call; used to reject tasks on the transmitter
    // page whose views are all receiver sheets.
    std::set<std::string> names;
    for (const SheetLayout& sheet : DesignSheetLayouts())
        if (SheetNeedsReceiver(sheet)) names.insert(sheet.name);
    return names;
}

// A link on either page must be a task name, the frequency wizard's "FREQWORKSHEET", or "HELP_"
// followed by a listed keyword; "HELP_PhaseNoise", for example, is looked up as "PhaseNoise".
TEST_F(ShippedTaskPages, EveryLinkLeadsToATaskTheFrequencyWizardOrAListedHelpKeyword) {
    for (const char* page : {"tasks.rtf", "tasksTx.rtf"}) {
        const std::string rtf = ReadText(Res(page));
        ASSERT_FALSE(rtf.empty()) << page;
        for (const std::string& target : LinkTargets(rtf)) {
            if (m_tasks.count(target) || target == "FREQWORKSHEET") continue;
            // rfind with position 0 returns 0 only when the target starts with "HELP_". The ASSERT
            // stops at the first link that fits no kind, because the substr(5) below only makes
            // sense after this prefix check.
            ASSERT_EQ(target.rfind("HELP_", 0), 0u) << page << ": " << target;
            EXPECT_EQ(m_keywords.count(target.substr(5)), 1u) << page << ": " << target;
        }
    }
    // The full page must offer every task. tasksTx.rtf does not have to offer them all; it must
    // only not offer a task whose views are all receiver-only sheets.
    const std::vector<std::string> all = LinkTargets(ReadText(Res("tasks.rtf")));
    for (const auto& [name, info] : m_tasks)
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << "tasks.rtf does not offer " << name;
    for (const std::string& target : LinkTargets(ReadText(Res("tasksTx.rtf")))) {
        auto task = m_tasks.find(target);
        if (task == m_tasks.end()) continue;
        const auto& views = task->second.views;
        // std::all_of is true on an empty list, so a task without views that is linked from
        // tasksTx.rtf fails this check as well.
        const std::set<std::string> receiverOnly = ReceiverOnlySheets();
        EXPECT_FALSE(std::all_of(views.begin(), views.end(),
                                 [&](const std::string& v) { return receiverOnly.count(v) > 0; }))
            << "tasksTx.rtf offers the receiver task " << target;
    }
}

// Masks and help ids are gathered over every template in the manager's intrusive list before any
// task is checked.
TEST_F(ShippedTaskPages, TasksNameExistingNotesAndMasksThatMeetSomeRow) {
    std::vector<int> masks;
    std::set<int> helpIds;
    for (ELObjTemplate* t = m_templates.GetTemplates().head; t; t = IntrusiveLink<ELObjTemplate>::Next(t))
        CollectMasks(t, masks, helpIds);
    // A task's view may name any design sheet or either of the two task pages themselves.
    std::set<std::string> tabs = {kTasksPageName, kTaskNotesPageName};
    for (const SheetLayout& sheet : DesignSheetLayouts())
        tabs.insert(sheet.name);
    for (const auto& [name, info] : m_tasks) {
        EXPECT_FALSE(info.views.empty()) << name;
        for (const std::string& view : info.views)
            EXPECT_EQ(tabs.count(view), 1u) << name << ": no tab \"" << view << "\"";
        if (!info.notes.empty()) {
            // Notes name a page without its extension: notes "X" must exist as res/X.rtf.
            EXPECT_TRUE(fs::is_regular_file(Res(info.notes + ".rtf"))) << name;
        }
        if (info.hasShow) {
            // The show value is stored as a double and cut down to an int. The task passes if any
            // row's combined mask shares a bit with it; show 6 meets a row whose mask is 4, for
            // example.
            const int mask = static_cast<int>(info.show);
            EXPECT_TRUE(std::any_of(masks.begin(), masks.end(), [&](int m) { return (m & mask) != 0; }))
                << name << ": no row answers show " << mask;
        }
    }
}

TEST_F(ShippedTaskPages, TipTemplateHoldsOneMarkerAndTheTipsADozen) {
    // The search resumes one character past each hit, so every occurrence is counted.
    auto count = [](const std::string& text) {
        int n = 0;
        for (std::size_t at = text.find("_TECHTIP_"); at != std::string::npos;
             at = text.find("_TECHTIP_", at + 1))
            ++n;
        return n;
    };
    // The template must hold exactly one marker, the place where a single tip is put; tips.rtf
    // needs at least twelve markers, one for each tip.
    EXPECT_EQ(count(ReadText(Res("tiptemplate.rtf"))), 1);
    EXPECT_GE(count(ReadText(Res("tips.rtf"))), 12);
}

TEST_F(ShippedTaskPages, EveryHelpContextAndKeywordHasATopic) {
    std::set<int> contexts;
    // The messages the program raises, the message window's own lines and a
    // calculation's message without a number.
    for (const HelpContextEntry& e : ReachableHelpContexts(m_templates))
        if (e.kind == "message") contexts.insert(e.context);
    // The main window's own F1 context is added by hand next to the message contexts.
    contexts.insert(kMainWindowHelpContext);
    std::vector<int> masks;
    std::set<int> helpIds;
    for (ELObjTemplate* t = m_templates.GetTemplates().head; t; t = IntrusiveLink<ELObjTemplate>::Next(t))
        CollectMasks(t, masks, helpIds);
    // An empty id set would leave the template part of the check with nothing to test.
    ASSERT_FALSE(helpIds.empty());
    contexts.insert(helpIds.begin(), helpIds.end());
    // Every design wizard page and the frequency wizard's dialog are turned into help contexts
    // through HelpContextOfDialog.
    for (int page : kDesignWizardPageIds)
        contexts.insert(HelpContextOfDialog(page));
    contexts.insert(HelpContextOfDialog(QELFreqWizard::kDialogId));
    // Sheet objects whose help context is 0 have no topic of their own and are skipped.
    for (const SheetLayout& sheet : DesignSheetLayouts())
        for (const SheetObjectLayout& object : sheet.objects)
            if (object.helpContext != 0) contexts.insert(object.helpContext);

    const std::string help = Res("help/");
    // Each context names its topic file through HelpTopicFileName; the default and index topics,
    // and every keyword's file, are checked as well.
    for (int context : contexts)
        EXPECT_TRUE(fs::is_regular_file(help + HelpTopicFileName(context)))
            << "no topic for context " << context;
    EXPECT_TRUE(fs::is_regular_file(help + kHelpDefaultTopic));
    EXPECT_TRUE(fs::is_regular_file(help + kHelpIndexTopic));
    ASSERT_FALSE(m_keywords.empty());
    for (const auto& [keyword, file] : m_keywords)
        EXPECT_TRUE(fs::is_regular_file(help + file)) << keyword;
}

// One help id, one object, one topic: no id is shared by two objects'
// templates, and each id's page is that object's topic itself, not a page
// that offers several topics to choose from.
TEST_F(ShippedTaskPages, EachHelpIdBelongsToOneObjectAndNamesOneTopic) {
    // Maps each help id to the names of the templates whose definitions, blocks included, carry
    // it; two or more names mean the id is shared.
    std::map<int, std::set<std::string>> owners;
    for (ELObjTemplate* t = m_templates.GetTemplates().head; t; t = IntrusiveLink<ELObjTemplate>::Next(t)) {
        std::vector<int> masks;
        std::set<int> helpIds;
        CollectMasks(t, masks, helpIds);
        for (int id : helpIds)
            owners[id].insert(t->GetName());
    }
    ASSERT_FALSE(owners.empty());
    std::set<std::string> topics;
    // Topics are compared by content: the set holds the text of every .html page whose name does
    // not start with a digit.
    for (const auto& entry : fs::directory_iterator(Res("help/"))) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".html" && !std::isdigit(static_cast<unsigned char>(name[0])))
            topics.insert(ReadText(entry.path().string()));
    }
    for (const auto& [id, objects] : owners) {
        // For a shared id the message names the first and last owner in sorted order.
        EXPECT_EQ(objects.size(), 1u)
            << "help id " << id << " is shared by " << *objects.begin() << " and " << *objects.rbegin();
        // topics is a set, so the count is 0 or 1. It is 1 only when the id's page has exactly the
        // content of one named topic page.
        EXPECT_EQ(topics.count(ReadText(Res("help/" + HelpTopicFileName(id)))), 1u)
            << "help id " << id << " names no single topic";
    }
}

// The help window opens a context's topic; context 0 (a row without a topic
// of its own) opens the help's contents, F1 in the main window its own topic.
TEST(HelpWindowTopics, ContextsOpenTheirTopicsAndNoContextTheContents) {
    // The window is pointed at the shipped help folder; after each topic is opened, the browser's
    // document title is compared with the expected title.
    HelpWindow help(QString::fromStdString(Res("help/")), QString());
    // Each case pairs a context with the title its page must carry; HelpContextOfMessage(0) is the
    // context of a calculation's message without a number.
    const std::pair<int, const char*> cases[] = {
        {kMainWindowHelpContext, "The main window"},
        {0, "CVN QEL Design Studio Help"},
        {HelpContextOfMessage(0), "Messages"},
        {21801, "PLL plots"},
    };
    for (const auto& [context, title] : cases) {
        help.OpenHelpTopic(context);
        EXPECT_EQ(help.Browser()->documentTitle().toStdString(), title) << context;
    }
}

} // namespace
