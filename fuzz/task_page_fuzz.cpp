// The Tasks page as a design's workbook shows it: read from its file (the
// input), its link mark-up turned into links, painted, and each link chosen
// as a click on it does: a task's name chooses the task (its tabs shown and
// its notes page loaded), "FREQWORKSHEET" asks for the frequency worksheet
// and "HELP_<keyword>" opens the help window at the keyword's topic. The
// tasks are the installation's (Task.ldr and the notes pages, copied into
// the target's own resource folder); the help is the installation's.

#include "app/main_frame.h"
#include "app/task_mode.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/gui_support.h"
#include "views/richtext/rich_edit_doc.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The design's workbook as task mode reaches it: the two task pages with
// their views, the tabs it was asked to show, and the help window.
class TaskWorkbook : public ITaskWorkbook {
public:
    explicit TaskWorkbook(bool transmitterOnly)
        : m_transmitterOnly(transmitterOnly),
          m_help(QString::fromStdString(fuzz::Installation() + "res/help/"),
                 QString::fromStdString((fuzz::Home() / "help").string())) {
        m_tasks.linkFlags |= kConvertLinkMarkup;
        m_notes.linkFlags |= kConvertLinkMarkup;
        m_tasksView = new NQRichEditView(&m_tasks, &m_window);
        m_notesView = new NQRichEditView(&m_notes, &m_window);
        m_tasksView->OnInitialUpdate();
        m_notesView->OnInitialUpdate();
    }
    bool HasWorkbookView() const override { return true; }
    std::string SelectedTabName() const override { return m_selected; }
    std::string PreviousTabName() const override { return m_previous; }
    void ShowTabs(const std::vector<std::string>& tabs, int show) override {
        if (show && !tabs.empty()) SelectTab(tabs.front());
    }
    void SelectTab(const std::string& name) override {
        m_previous = m_selected;
        m_selected = name;
    }
    void LoadTaskNotesPage(const std::string& path) override { m_notes.LoadFromFile(path); }
    void LoadTasksPage(const std::string& path) override { m_tasks.LoadFromFile(path); }
    void BroadcastToParameters(int, int) override {}
    void UpdateEditListLayout() override {}
    bool IsTransmitterOnly() const override { return m_transmitterOnly; }
    std::vector<std::string> ReceiverOnlySheetNames() const override { return {"Sync", "Link"}; }
    void RunFrequencyWizard() override {}
    void ShowHelpKeyword(const std::string& keyword) override {
        m_help.ShowKeyword(QString::fromStdString(keyword));
    }

    // Paints a page as its tab shows it: a page out of sight reads the text
    // it holds when its tab is shown.
    static void Paint(NQRichEditView* view) {
        view->Page()->ReadHeldText();
        view->resize(480, 320);
        QImage image(view->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        view->render(&image);
    }

    NQRichEditView* TasksView() const { return m_tasksView; }
    NQRichEditView* NotesView() const { return m_notesView; }

private:
    bool m_transmitterOnly;
    std::string m_selected, m_previous;
    // The pages outlive their views, which go with the window.
    NQRichEditDoc m_tasks, m_notes;
    QWidget m_window;
    NQRichEditView* m_tasksView;
    NQRichEditView* m_notesView;
    HelpWindow m_help;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    const fs::path installed = fuzz::Installation() + "res";
    const fs::path own = fuzz::Home() / "res";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(installed, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "Task.ldr" || (name.rfind("notes", 0) == 0 && entry.path().extension() == ".rtf"))
            fs::copy_file(entry.path(), own / name, fs::copy_options::overwrite_existing, ec);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A transmitter-only design reads tasksTx.rtf, the others tasks.rtf.
    const bool transmitterOnly = size % 2 == 1;
    const fs::path folder = fuzz::Home() / "res";
    fuzz::WriteFile(folder / (transmitterOnly ? "tasksTx.rtf" : "tasks.rtf"), data, size);
    TaskWorkbook workbook(transmitterOnly);
    TaskMode tasks(workbook, folder.string() + "/");
    tasks.LoadTasksPage();
    TaskWorkbook::Paint(workbook.TasksView());
    const QStringList targets = workbook.TasksView()->LinkTargets();
    for (int i = 0; i < std::min<int>(static_cast<int>(targets.size()), 32); ++i)
        tasks.OnLinkChosen(targets[i].toStdString());
    TaskWorkbook::Paint(workbook.NotesView());
    tasks.OnTaskMode();
    tasks.OnTaskMode();
    return 0;
}
