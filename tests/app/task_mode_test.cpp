/*
 * Runs TaskMode against an in-memory tab strip so that tests can check which sheets show and which
 * are selected as tasks are chosen and task mode is toggled. SetUp writes the task definitions
 * into a temporary home folder and points QELSTUDIO_HOME at it. It then builds TaskMode over
 * FakeWorkbook, which records every tab change, page load, broadcast, wizard run and help request.
 * Each test drives TaskMode through OnLinkChosen, OnTaskMode or LoadTasksPage and then inspects
 * those records.
 */
#include "app/task_mode.h"

#include "core/network/symbol.h"
#include "core/parameters/library_keystream.h"
#include "core/parameters/templates.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A workbook with the design's tab strip, as the task view drives it.
class FakeWorkbook : public ITaskWorkbook {
public:
    // The order here sets the order of Visible(), so the expected tab lists in the tests follow
    // it.
    std::vector<std::string> tabs = {"Schematic", "Link",     "PLL",   "Tx Spec",   "Packet",
                                     "Sync",      "Pwr Cons", "Tasks", "Task Notes"};
    // Holds the names of hidden tabs; ShowTabs rebuilds it from scratch on every call, so no
    // earlier hiding survives.
    std::set<std::string> hidden;
    std::string selected = "Schematic";
    std::string previous;
    // Read through IsTransmitterOnly(); tests flip it to make TaskMode drop the receiver-only
    // sheets.
    bool transmitterOnly = false;
    // Each pair is one BroadcastToParameters call as (code, argument), in call order.
    std::vector<std::pair<int, int>> broadcasts;
    std::vector<std::string> notesLoaded, tasksPages, helpKeywords;
    int wizardRuns = 0;

    // Lists the tabs not in hidden, in strip order.
    std::vector<std::string> Visible() const {
        std::vector<std::string> v;
        for (const std::string& t : tabs)
            if (!hidden.count(t)) v.push_back(t);
        return v;
    }
    void Select(const std::string& name) {
        previous = selected;
        selected = name;
    }

    bool HasWorkbookView() const override { return true; }
    std::string SelectedTabName() const override { return selected; }
    std::string PreviousTabName() const override { return previous; }
    // A nonzero show shows only the listed tabs and hides the rest; zero hides the listed tabs and
    // shows the rest.
    void ShowTabs(const std::vector<std::string>& list, int show) override {
        hidden.clear();
        for (const std::string& t : tabs) {
            const bool listed = std::find(list.begin(), list.end(), t) != list.end();
            // With show = 1, the unlisted tab "Link" is hidden; with show = 0, a listed "Tasks" is
            // hidden.
            if (listed != (show != 0)) hidden.insert(t);
        }
        // Showing selects the first listed tab; hiding selects the first tab still visible.
        if (show && !list.empty()) Select(list.front());
        if (!show) Select(Visible().front());
    }
    void SelectTab(const std::string& name) override { Select(name); }
    void LoadTaskNotesPage(const std::string& path) override { notesLoaded.push_back(path); }
    void LoadTasksPage(const std::string& path) override { tasksPages.push_back(path); }
    void BroadcastToParameters(int code, int argument) override { broadcasts.emplace_back(code, argument); }
    void UpdateEditListLayout() override {}
    bool IsTransmitterOnly() const override { return transmitterOnly; }
    std::vector<std::string> ReceiverOnlySheetNames() const override { return {"Link", "Packet", "Sync"}; }
    void RunFrequencyWizard() override { ++wizardRuns; }
    void ShowHelpKeyword(const std::string& keyword) override { helpKeywords.push_back(keyword); }
};

// Task definitions: views lists the task's sheets, and the name after ";" is its default view. A
// task's show value reaches the broadcasts as their argument, and a missing show sends 0.
constexpr const char* kTasks = R"(
.model Synth
notes = "notesSynth"
views = {"Schematic", "PLL"; "PLL"}
show = 1
.endmodel
.model Radio
views = {"Link", "Packet", "Pwr Cons"; "Link"}
show = 4
.endmodel
.model Plain
views = {"Sync", "PLL"}
.endmodel
.model Noted
notes = "notesNoted"
views = {"Tx Spec"}
show = 2
.endmodel
.model FREQWORKSHEET
views = {"Tx Spec"}
show = 2
.endmodel
)";

class TaskModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_templates.LoadFile(InstallFolder() + "res/templates.dat"), 1);
        m_scope = std::make_unique<ScopedTemplateManager>(&m_templates);
        const char* home = std::getenv("QELSTUDIO_HOME");
        m_oldHome = home ? home : "";
        // The process id keeps parallel test runs from sharing one folder.
        m_home = fs::temp_directory_path() / ("qel_tasks_" + std::to_string(::getpid()));
        fs::create_directories(m_home / "res");
        std::string text = kTasks;
        // The file is stored with the library keystream applied, the form TaskMode reads.
        ApplyLibraryKeystream(text.data(), text.size());
        std::ofstream(m_home / "res" / "Task.ldr", std::ios::binary) << text;
        ::setenv("QELSTUDIO_HOME", m_home.c_str(), 1);
        // TaskMode takes the res folder with a trailing "/", and notes and task pages are resolved
        // inside it.
        m_tasks = std::make_unique<TaskMode>(m_workbook, (m_home / "res").string() + "/");
        m_tasks->UpdateTaskView(); // the workbook was built
    }
    void TearDown() override {
        // TaskMode is destroyed before the environment and folder it uses are restored and
        // removed.
        m_tasks.reset();
        ::setenv("QELSTUDIO_HOME", m_oldHome.c_str(), 1);
        fs::remove_all(m_home);
    }
    using Tabs = std::vector<std::string>;

    ELObjTemplateManager m_templates;
    std::unique_ptr<ScopedTemplateManager> m_scope;
    std::string m_oldHome;
    fs::path m_home;
    FakeWorkbook m_workbook;
    std::unique_ptr<TaskMode> m_tasks;
};

TEST_F(TaskModeTest, NewDesignShowsOnlyTasksAndHighlightsNothing) {
    EXPECT_EQ(m_workbook.Visible(), Tabs{"Tasks"});
    EXPECT_EQ(m_workbook.selected, "Tasks");
    // A new design clears the highlights, so both broadcasts carry argument 0.
    EXPECT_EQ(m_workbook.broadcasts, (std::vector<std::pair<int, int>>{{110, 0}, {112, 0}}));
    EXPECT_TRUE(m_tasks->IsTaskModeChecked());
}

TEST_F(TaskModeTest, ChoosingATaskShowsItsViewsNotesAndParameters) {
    m_workbook.broadcasts.clear();
    m_tasks->OnLinkChosen("Synth");
    // "Tasks" and "Task Notes" are added to the task's own views; "Task Notes" appears here
    // because Synth has notes.
    EXPECT_EQ(m_workbook.Visible(), (Tabs{"Schematic", "PLL", "Tasks", "Task Notes"}));
    EXPECT_EQ(m_workbook.selected, "PLL");
    EXPECT_EQ(m_workbook.notesLoaded, Tabs{(m_home / "res" / "notesSynth.rtf").string()});
    EXPECT_EQ(m_workbook.broadcasts, (std::vector<std::pair<int, int>>{{110, 1}, {112, 1}}));
    // A task without "show" clears the highlights.
    m_workbook.broadcasts.clear();
    m_tasks->OnLinkChosen("Plain");
    EXPECT_EQ(m_workbook.broadcasts, (std::vector<std::pair<int, int>>{{110, 0}, {112, 0}}));
}

// The tab a task opens on: its last tab, else its default view, else
// "Task Notes" when it has notes, else "Tasks".
TEST_F(TaskModeTest, SelectionOrderLastTabDefaultViewNotesTasks) {
    const struct {
        const char* task;
        const char* first;
    } cases[] = {{"Synth", "PLL"}, {"Noted", "Task Notes"}, {"Plain", "Tasks"}};
    // Each task has no last tab yet, so the choice falls through the order: Synth to its default
    // view, Noted to its notes, Plain to "Tasks".
    for (const auto& c : cases) {
        m_tasks->OnLinkChosen(c.task);
        EXPECT_EQ(m_workbook.selected, c.first) << c.task;
    }
    m_tasks->OnLinkChosen("Synth");
    m_workbook.Select("Schematic");
    // Going back to the Tasks page keeps the tab shown before it.
    m_workbook.Select("Tasks");
    m_tasks->OnLinkChosen("Plain");
    // Synth's last tab is "Schematic", not "Tasks", because the Tasks page is skipped when the tab
    // is remembered.
    m_tasks->OnLinkChosen("Synth");
    EXPECT_EQ(m_workbook.selected, "Schematic");
}

TEST_F(TaskModeTest, OffAndOnAgainRestoresEachTab) {
    m_tasks->OnLinkChosen("Synth");
    m_workbook.Select("Schematic");
    m_tasks->OnTaskMode();
    EXPECT_FALSE(m_tasks->IsTaskModeChecked());
    EXPECT_EQ(m_workbook.Visible(),
              (Tabs{"Schematic", "Link", "PLL", "Tx Spec", "Packet", "Sync", "Pwr Cons"}));
    // Turning task mode off shows every sheet except the two task pages and sends code 111 with
    // argument 0.
    EXPECT_EQ(m_workbook.broadcasts.back(), (std::pair<int, int>{111, 0}));
    m_workbook.Select("Tx Spec");
    m_tasks->OnTaskMode();
    // Turning task mode on returns to the task's last tab, and turning it off again returns to the
    // tab last used outside task mode.
    EXPECT_EQ(m_workbook.selected, "Schematic");
    m_tasks->OnTaskMode();
    EXPECT_EQ(m_workbook.selected, "Tx Spec");
}

TEST_F(TaskModeTest, TransmitterOnlyDesignHidesReceiverSheetsInBothModes) {
    m_workbook.transmitterOnly = true;
    m_tasks->OnLinkChosen("Radio");
    // Link and Packet drop out as receiver-only sheets, and with the default view "Link" hidden
    // and no notes, "Tasks" is selected.
    EXPECT_EQ(m_workbook.Visible(), (Tabs{"Pwr Cons", "Tasks"}));
    EXPECT_EQ(m_workbook.selected, "Tasks");
    m_tasks->OnTaskMode();
    EXPECT_EQ(m_workbook.Visible(), (Tabs{"Schematic", "PLL", "Tx Spec", "Pwr Cons"}));
    m_tasks->LoadTasksPage();
    m_workbook.transmitterOnly = false;
    m_tasks->LoadTasksPage();
    // The transmitter-only flag is read on each call and picks between two page files.
    EXPECT_EQ(m_workbook.tasksPages,
              (Tabs{(m_home / "res" / "tasksTx.rtf").string(), (m_home / "res" / "tasks.rtf").string()}));
}

TEST_F(TaskModeTest, LinksChooseTasksBeforeTheWizardAndHelp) {
    m_tasks->OnLinkChosen("FREQWORKSHEET");
    EXPECT_EQ(m_tasks->CurrentTask(), "FREQWORKSHEET");
    EXPECT_EQ(m_workbook.wizardRuns, 0);
    // A "HELP_" link passes the rest of its text as the keyword, even when that text is empty, and
    // leaves the current task as it is.
    m_tasks->OnLinkChosen("HELP_");
    m_tasks->OnLinkChosen("HELP_PhaseNoise");
    // An unknown name changes neither the task nor the help calls.
    m_tasks->OnLinkChosen("nothing");
    EXPECT_EQ(m_workbook.helpKeywords, (Tabs{"", "PhaseNoise"}));
    EXPECT_EQ(m_tasks->CurrentTask(), "FREQWORKSHEET");
    EXPECT_EQ(m_workbook.wizardRuns, 0);
}

} // namespace
