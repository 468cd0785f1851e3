#pragma once
// The document of one radio design in a window: the design without a window
// (design/design_document.h) with its workbook. It builds the fixed
// worksheets with their plots and result views and the edit list grouped by
// topic, handles the design's commands, keeps the undo stack and what task
// mode and the programming hand-off need. Only the design (settings, chip
// configuration, the objects' parameters, its study) and the programming
// tool's name are stored; everything on the screen is rebuilt whenever a
// design is created or opened.

#include "design/design_document.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DesignSettings;
class StudyResults;
class DesignUndo;
class EdListModel;
class IMessageBox;
class ELObject;
class IDesignWizardRunner;
class NQRichEditDoc;
class PLLReport;
class QELDesignContext;
class SchematicBindings;
class SimpleIniFile;
class TaskMode;
class DocumentTaskWorkbook;

// One worksheet or page of the workbook, in the order of adding.
struct WorkSheetInfo {
    std::string name;
    // 1: the sheet only makes sense when the design has a receiver.
    int receiverOnly = 0;
};

// What the document asks of the program around it: the folder of the
// programming tool and the steps of "Program" that reach outside the design.
class IStudioShell {
public:
    virtual ~IStudioShell() = default;
    // The programming tool's folder, ending in '/'; empty when none is set.
    virtual std::string ProgrammerFolder() const = 0;
    virtual void SetProgrammerFolder(const std::string& folder) = 0;
    // The framework's save of the document (asks for a name when it has
    // none); false when it failed or was cancelled.
    virtual bool SaveDocument() = 0;
    // Writes the hand-off text to a file beside the design, replacing a
    // regular file there whole and never writing through a link; false, with
    // the reason in *error, on failure.
    virtual bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) = 0;
    // Starts the tool with the one argument; false (after its message) when it
    // could not be started.
    virtual bool LaunchProgrammer(const std::string& executable, const std::string& argument) = 0;
    // "Configure Programming Software Link": folder and chosen tool, edited in
    // place; true on OK.
    virtual bool ConfigureProgramming(std::string& folder, std::string& programmer,
                                      const std::string& chip) = 0;
    virtual void OpenWebPage(const std::string& address) = 0;
};

class QELStudioDoc : public DesignDocument {
public:
    // messages: where the document and the libraries its objects read while
    // they are made ("Unable to open file Task.ldr") report; none: silent.
    explicit QELStudioDoc(IMessageBox* messages = nullptr);
    ~QELStudioDoc() override;

    // Where the block schematic and the worksheet schematic views register:
    // the design's views, which bind the labels the design objects declare.
    SchematicBindings& Bindings() const { return *m_bindings; }

    // The edit list that shows the objects' rows (the child frame's); none in
    // a document without panes.
    void SetEditList(EdListModel* list) { m_editList = list; }
    EdListModel* GetEditList() const { return m_editList; }
    void SetWizardRunner(IDesignWizardRunner* runner) { m_wizardRunner = runner; }
    void SetShell(IStudioShell* shell) { m_shell = shell; }

    // CNQWorkbookDoc
    void BuildWorkbook() override;
    void OnSheetsReady() override;
    void RecalcAll() override;
    void OnRecalcDone() override;
    void OnSheetAdded(const std::string& name) override;
    int SheetHelpContext(const std::string& name) const override;
    int OnCommand(unsigned id) override;
    int OnUpdateCommand(unsigned id, CommandState& state) const override;

    const std::vector<WorkSheetInfo>& SheetList() const { return m_sheetList; }
    NQRichEditDoc* TasksPage() const { return m_tasksPage; }
    NQRichEditDoc* TaskNotesPage() const { return m_taskNotesPage; }

    // Task mode: the tasks of Task.ldr chosen from the page links.
    int GetTaskMode() const;
    void UpdateTaskView();
    void SaveTaskTab();
    void ApplyReceiverSheets(std::vector<std::string>& tabs, int add);
    void LoadTasksPage();
    void OnTaskMode();
    TaskMode& Tasks() const { return *m_tasks; }
    // Message 32769: a rich-text page's link was chosen (lParam: its text).
    void OnAppMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Where "HELP_" links go (the program's help window); none: nothing opens.
    void SetHelpKeywordHandler(std::function<void(const std::string&)> handler);

    // Commands. Each that changes the design runs its dialog inside the
    // change it makes (DesignDocument::CommandChange), so that its undo step
    // holds only what it changed.
    void OnDesignProperties();
    // Tools > Frequency Worksheet, also from the tasks page's link and the
    // link icons of the PLL's and crystal's plan rows.
    void OnFrequencyWorksheet();
    void OnOptions();
    void OnProgram();
    void OnConfigureProgramming();
    void OnChipWebPage();

    // The programming tool: found and configured flags are set together; a
    // successful load clears them.
    void FindProgrammer();
    bool ProgrammerFound() const { return m_programmerFound; }
    bool ProgrammerConfigured() const { return m_programmerConfigured; }

    // A run of a study ended on the user-interface thread. A finished run's
    // set-up becomes the design's (the design is modified when it differs)
    // and its results fill the "Study" sheet, which is added when missing; so
    // do a cancelled run's, with the samples done up to the first one not
    // done. A refused run, or one cancelled before any sample, changes
    // nothing.
    void AdoptStudyOutcome(StudyOutcome outcome);
    // The results the "Study" sheet shows; null before the design has a study.
    StudyResults* GetStudyResults() const { return m_studyResults; }

    // The design's undo stack (app/design_undo.h).
    DesignUndo& Undo() const { return *m_undo; }
    // Keeps no undo steps, before the design opens: a copy that no user
    // edits and no window shows then stores no snapshot of the design at
    // each edit. Its commands are never run.
    void WithoutUndo();
    // Edit > Undo and Redo of the design's steps.
    int OnUndoCommand(unsigned id);
    int OnUpdateUndoCommand(unsigned id, CommandState& state) const;
    // Saving clears the mark and makes the stack's present step the saved one.
    void SetModifiedFlag(int modified = 1) override;
    // The mark as the stack has it: set while away from the saved step.
    void FollowUndoStack(bool modified);
    // Told whenever the modified mark changes (the windows' titles show it).
    void SetModifiedWatcher(std::function<void()> watcher) { m_modifiedWatcher = std::move(watcher); }
    void OnParameterEdited(ELVariable* parameter) override;

protected:
    // DesignDocument
    void AddCaptionRow(const char* caption) override;
    void AddObjectRows(ELObject& object, ELObject* under) override;
    void LayOutEditList() override;
    void OnDesignOpened(bool newDesign) override;
    void OnDesignRead() override;
    void OnRetitled() override;
    void OnSettingsRestored() override;
    void OnStudyRestored() override;
    void OnCommandChangeBegins(const std::string& name) override;
    void OnCommandChangeEnds() override;
    void OnSettingsApplied() override;

private:
    void BuildSheets();
    // The "Study" sheet over the present study results, made or refilled.
    void BuildStudySheet();
    // A refusal of Program, in a box whose help is the command's.
    void ShowMessage(const std::string& text) const;

    std::unique_ptr<SchematicBindings> m_bindings;
    NQRichEditDoc* m_tasksPage = nullptr;
    NQRichEditDoc* m_taskNotesPage = nullptr;
    std::vector<WorkSheetInfo> m_sheetList;
    std::unique_ptr<DocumentTaskWorkbook> m_taskWorkbook;
    std::unique_ptr<TaskMode> m_tasks;
    bool m_programmerFound = false;
    bool m_programmerConfigured = false;
    EdListModel* m_editList = nullptr;
    IDesignWizardRunner* m_wizardRunner = nullptr;
    IStudioShell* m_shell = nullptr;
    std::unique_ptr<DesignUndo> m_undo;
    std::function<void()> m_modifiedWatcher;
    // Sets the flag and tells the watcher when it changed.
    void SetFlagAndTell(int modified);
    // A child of the document in the symbol tree, which owns it.
    StudyResults* m_studyResults = nullptr;
    CNQDoc* m_studySheet = nullptr;
};

// A stored programming-tool name usable as a file name in the tool's folder:
// not empty, not "." or "..", not beginning with '-', without '/', '\\' or a
// control character.
bool IsPlainToolName(const std::string& name);
// The programming tool's name matches a chip when it begins with the chip's
// name cut before its first '-' (a '-' in first place is kept).
bool NameMatchesChip(const std::string& candidate, const std::string& chipName);
// The titles (file name without ".exe") of the executable regular files of a
// folder that match the chip, sorted.
std::vector<std::string> ListProgrammers(const std::string& folder, const std::string& chipName);
// A folder text with every trailing '\' and then '/' removed and one '/' appended;
// empty stays empty.
std::string NormaliseProgrammerFolder(const std::string& folder);
