#include "app/design_document.h"

#include "app/design_undo.h"
#include "app/task_mode.h"
#include "app/task_workbook.h"
#include "app/workbook_layout.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "chipdata/simple_ini_file.h"
#include "core/parameters/edit_list_model.h"
#include "design/design_figures.h"
#include "design/design_file.h"
#include "design/design_slots.h"
#include "design/design_table.h"
#include "design/study_results.h"
#include "linksim/specan/spectrum_analyser.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "synth/pll_report.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_doc_context.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_bindings.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// The fixed addresses of the Links menu, given without a scheme.
constexpr const char* kProductPageAddress = "www.example.com/qel-design-studio";
constexpr const char* kMakerSiteAddress = "www.example.org";
constexpr const char* kForumsAddress = "forums.example.net/lxq3xxx";

constexpr const char* kSaveBeforeProgram = "This will save your changes";
constexpr const char* kNotAQelFile =
    "Error: Filename must end in .qel, change filename with SaveAs and program again";
constexpr const char* kLineBreakInHandOff =
    "The programming file was not written: a value of the design holds a line break, which the "
    "programming tool would read as a new key";
constexpr const char* kQuoteInHandOff =
    "The programming file was not written: the design's path holds a double quote (\"), which would end "
    "the quoted path that the programming tool reads";
constexpr const char* kHandOffNotWritten = "Cannot write the programming file ";
constexpr const char* kChipNameNotPlain =
    "This design cannot be programmed: its chip name is not a chip model name (letters, digits, "
    "'-', '_' and '.' only), and the programming file would not say which chip to program";
constexpr const char* kProgrammerMissing =
    "The programming tool is no longer in its folder; choose it again with Configure Programming: ";

// The chip whose programming is not supported through a hand-off.
constexpr const char* kChipWithoutHandOff = "LXQ3592";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The file of a programming tool's title in a folder: the title itself or
// with ".exe"; empty when neither is an executable regular file, and for a
// title that is not a plain file name or no folder at all, so that whatever a
// design file names, only a file directly inside the configured folder starts.
std::string ProgrammerExecutable(const std::string& folder, const std::string& title) {
    namespace fs = std::filesystem;
    if (folder.empty() || !IsPlainToolName(title)) return {};
    for (const std::string& name : {title, title + ".exe"}) {
        std::error_code ec;
        const fs::path path = fs::path(folder) / name;
        // A file this user may run: an execute bit for someone else is not enough.
        if (fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0) return path.string();
    }
    return {};
}

} // namespace

bool IsPlainToolName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '-') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

bool NameMatchesChip(const std::string& candidate, const std::string& chipName) {
    std::string stem = chipName;
    const std::size_t dash = stem.find('-');
    if (dash != std::string::npos && dash != 0) stem.resize(dash);
    return candidate.compare(0, stem.size(), stem) == 0 && candidate.size() >= stem.size();
}

std::vector<std::string> ListProgrammers(const std::string& folder, const std::string& chipName) {
    namespace fs = std::filesystem;
    std::vector<std::string> titles;
    if (folder.empty()) return titles;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string title = it->path().filename().string();
        if (EndsWith(title, ".exe")) title.resize(title.size() - 4);
        if (title.empty() || !NameMatchesChip(title, chipName)) continue;
        if (ProgrammerExecutable(folder, title).empty()) continue;
        if (std::find(titles.begin(), titles.end(), title) == titles.end()) titles.push_back(title);
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

std::string NormaliseProgrammerFolder(const std::string& folder) {
    std::string f = folder;
    while (!f.empty() && f.back() == '\\')
        f.pop_back();
    while (!f.empty() && f.back() == '/')
        f.pop_back();
    if (folder.empty()) return f;
    return f + '/';
}

QELStudioDoc::QELStudioDoc(IMessageBox* messages)
    : DesignDocument(messages), m_bindings(std::make_unique<SchematicBindings>(&Context())) {
    m_taskWorkbook = std::make_unique<DocumentTaskWorkbook>(*this);
    m_tasks = std::make_unique<TaskMode>(*m_taskWorkbook, ResourceFolder(), messages);
    m_undo = std::make_unique<DesignUndo>(*this);
}

QELStudioDoc::~QELStudioDoc() {
    // The steps refer to the objects and go before all, then the bindings
    // that refer to the context, then the design.
    m_undo.reset();
    m_bindings.reset();
    ReleaseDesign();
}

void QELStudioDoc::OnDesignRead() {
    m_programmerFound = false;
    m_programmerConfigured = false;
}

// ---- Building the workbook ----

void QELStudioDoc::AddCaptionRow(const char* caption) {
    if (!m_editList) return;
    if (EdListRow* row = m_editList->AddRow(0, caption)) row->style |= EdListRow::kStyleGroup;
}

void QELStudioDoc::AddObjectRows(ELObject& object, ELObject* under) {
    if (!m_editList || object.GetEditList()) return;
    // Under the first template variable's row of the object they go under.
    int parentRowId = 0;
    if (under && under->GetEditList() && under->GetTemplateLink()) {
        const auto& links = under->GetTemplateLink()->GetLinks();
        if (links.GetCount() > 0 && links[0].row) parentRowId = links[0].row->id;
    }
    object.SetEditList(m_editList);
    m_editList->SetInsertParent(parentRowId);
    if (ELTemplateBlockLink* link = object.GetTemplateLink()) link->AddRows(m_editList);
}

void QELStudioDoc::BuildSheets() {
    for (const SheetLayout& layout : DesignSheetLayouts()) {
        CNQDoc* sheet = AddSheet(layout.name);
        if (!sheet) continue;
        if (!m_sheetList.empty()) m_sheetList.back().receiverOnly = SheetNeedsReceiver(layout) ? 1 : 0;
        for (const SheetObjectLayout& item : layout.objects) {
            DrawObject* object = MakeSheetObject(*this, sheet, item);
            if (object) sheet->AddObject(object);
        }
        if (NQDrawCanvas* canvas = sheet->GetView()) canvas->RepaintAll();
    }
}

void QELStudioDoc::BuildWorkbook() {
    // The sheets are laid out on the opened design: every document is
    // opened right after it is read or made, before any window.
    assert(IsDesignOpen() && "the workbook is built on a design not yet opened");
    // The report's title is the document's.
    if (PLLReport* report = Report()) report->SetDocumentTitle(Title());
    // Copy Data on the Report page: its phase-noise table and figures.
    if (NQRichEditDoc* page = GetReportPage())
        page->copyData = [context = &Context()] { return FormatReportData(*context); };
    m_tasksPage = AddRichTextPage("Tasks", true, false);
    m_taskNotesPage = AddRichTextPage("Task Notes", true, false);
    for (NQRichEditDoc* page : {m_tasksPage, m_taskNotesPage})
        if (page) page->linkFlags |= kConvertLinkMarkup;
    BuildSheets();
    if (Study()) BuildStudySheet();
    UpdateTaskView();
    // The block schematic shows the design's settings.
    m_bindings->UpdateFromSettings(Context().GetSettings());
    // The window, the design's shell, knows the programming tool's folder.
    FindProgrammer();
}

void QELStudioDoc::OnSheetsReady() {
    // The design was computed when it opened and the sheets' views show its
    // results: what a pass writes into drawings and pages is written now.
    m_bindings->BindNewDrawings();
    if (PLLReport* report = Report()) report->WriteReport();
    // The tasks page exists now; the rows were laid out when the design opened.
    LoadTasksPage();
}

// ---- The study ----

void QELStudioDoc::AdoptStudyOutcome(StudyOutcome outcome) {
    if (!outcome.refusal.empty() || (outcome.cancelled && outcome.samples.empty())) return;
    // A new set-up is a change of its own, named for its kind.
    AdoptStudy(outcome.study);
    if (!m_studyResults) {
        m_studyResults = new StudyResults(this);
        AddChild(m_studyResults);
    }
    std::vector<std::string> inputUnits;
    const std::vector<DesignFigure> figures = CollectDesignFigures(Context());
    for (const StudyInput& input : outcome.study.inputs) {
        const DesignFigure* figure = FindDesignFigure(figures, input.path);
        inputUnits.push_back(figure ? figure->unit : std::string());
    }
    m_studyResults->SetInputUnits(std::move(inputUnits));
    m_studyResults->SetOutcome(std::move(outcome), &*Study());
    BuildStudySheet();
}

void QELStudioDoc::BuildStudySheet() {
    if (!m_studyResults) {
        m_studyResults = new StudyResults(this);
        AddChild(m_studyResults);
        m_studyResults->SetOutcome(std::nullopt, Study() ? &*Study() : nullptr);
    }
    if (!m_studySheet) {
        m_studySheet = AddSheet(kStudySheetName);
        if (!m_studySheet) return;
    } else {
        // No selection may keep an object that goes.
        for (NQDrawCanvas* canvas : m_studySheet->Canvases())
            canvas->EndSelectionEdit();
        m_studySheet->DeleteAllObjects();
    }
    NQDrawOptions options;
    options.sheet = m_studySheet;
    const std::string path = std::string(StudyResults::kName) + ".";
    // The summary's lines (40 units each with their gaps) above two columns
    // of plots, below a margin: a line's glyphs stand higher than its 40
    // units, and the sheet's edge would cut the first one.
    constexpr int kTopMargin = 30;
    const int summaryHeight = 60 + 50 * m_studyResults->SummaryLineCount();
    auto* summary = new PlotFormattedText(options, (path + "Summary").c_str());
    summary->SetBounds(RECT{50, -kTopMargin, 1900, -kTopMargin - summaryHeight});
    m_studySheet->AddObject(summary);
    const auto& results = m_studyResults->FigureResults();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const int left = static_cast<int>(i % 2) * 950;
        const int top = -kTopMargin - summaryHeight - 20 - static_cast<int>(i / 2) * 650;
        const std::string title = results[i]->m_label;
        auto* plot = new PlotDocContext(options, (path + results[i]->GetName()).c_str(), title.c_str(),
                                        kStudyPlotHelpContext);
        plot->SetBounds(RECT{left, top, left + 940, top - 640});
        m_studySheet->AddObject(plot);
    }
    if (NQDrawCanvas* canvas = m_studySheet->GetView()) canvas->RepaintAll();
    // Laying the results out is not an edit of the design.
    if (IWorkbookHost* host = GetHost()) host->ClearSheetModified(m_studySheet);
}

void QELStudioDoc::OnDesignOpened(bool newDesign) {
    // Nothing to undo yet; a new design has no saved state to come back to.
    if (m_undo) m_undo->Reset(!newDesign);
}

void QELStudioDoc::LayOutEditList() {
    DesignDocument::LayOutEditList();
    if (m_editList) m_editList->UpdateLayout();
}

void QELStudioDoc::RecalcAll() {
    RunFullPass();
    LoadTasksPage();
    LayOutEditList();
}

void QELStudioDoc::OnRecalcDone() {
    // The drawings fetched for the pass show the labels the objects left in their tables.
    m_bindings->BindNewDrawings();
    if (m_undo) m_undo->OnPassDone();
}

// ---- Undo ----

void QELStudioDoc::SetFlagAndTell(int modified) {
    const int was = IsModified();
    CNQWorkbookDoc::SetModifiedFlag(modified);
    if (IsModified() != was && m_modifiedWatcher) m_modifiedWatcher();
}

void QELStudioDoc::SetModifiedFlag(int modified) {
    if (!m_undo) {
        SetFlagAndTell(modified);
        return;
    }
    if (!modified) {
        // Saved: the design as it stands now is the file's.
        SetFlagAndTell(0);
        m_undo->MarkSaved();
        return;
    }
    SetFlagAndTell(1);
    m_undo->OnDesignMarkedChanged();
}

void QELStudioDoc::WithoutUndo() {
    m_undo.reset();
}

void QELStudioDoc::FollowUndoStack(bool modified) {
    SetFlagAndTell(modified ? 1 : 0);
}

void QELStudioDoc::OnRetitled() {
    // The Report page heads itself with the file's name: a new name shows
    // at once, not at the next pass.
    if (PLLReport* report = Report(); report && GetReportControl()) report->WriteReport();
}

void QELStudioDoc::OnParameterEdited(ELVariable* parameter) {
    if (m_undo) m_undo->OnParameterEdited(parameter);
}

void QELStudioDoc::OnCommandChangeBegins(const std::string& name) {
    if (m_undo) m_undo->BeginCommand(name);
}

void QELStudioDoc::OnCommandChangeEnds() {
    if (m_undo) m_undo->EndCommand();
}

void QELStudioDoc::OnStudyRestored() {
    // The file holds the set-up alone: the sheet shows it without samples,
    // as a design opens.
    if (!m_studyResults) return;
    m_studyResults->SetOutcome(std::nullopt, Study() ? &*Study() : nullptr);
    BuildStudySheet();
}

void QELStudioDoc::OnSettingsRestored() {
    m_bindings->UpdateFromSettings(Context().GetSettings());
}

int QELStudioDoc::OnUndoCommand(unsigned id) {
    if (id == ID_EDIT_UNDO)
        m_undo->Undo();
    else if (id == ID_EDIT_REDO)
        m_undo->Redo();
    else
        return 0;
    return 1;
}

int QELStudioDoc::OnUpdateUndoCommand(unsigned id, CommandState& state) const {
    if (id != ID_EDIT_UNDO && id != ID_EDIT_REDO) return 0;
    const bool undo = id == ID_EDIT_UNDO;
    state.enabled = (undo ? m_undo->CanUndo() : m_undo->CanRedo()) ? 1 : 0;
    const QUndoStack& stack = m_undo->Stack();
    // Without a step the command's own text and prompt.
    if (undo ? !stack.canUndo() : !stack.canRedo()) return 1;
    state.prompt = undo ? m_undo->UndoText() : m_undo->RedoText();
    std::string menu = state.prompt;
    // The step's own '&' is shown, not taken for a mnemonic.
    for (std::size_t at = 0; (at = menu.find('&', at)) != std::string::npos; at += 2)
        menu.insert(at, 1, '&');
    state.text = '&' + menu;
    return 1;
}

void QELStudioDoc::OnSheetAdded(const std::string& name) {
    m_sheetList.push_back({name, 0});
}

int QELStudioDoc::SheetHelpContext(const std::string& name) const {
    return DesignSheetHelpContext(name);
}

int QELStudioDoc::GetTaskMode() const {
    return m_tasks->GetTaskMode();
}

void QELStudioDoc::UpdateTaskView() {
    m_tasks->UpdateTaskView();
}

void QELStudioDoc::SaveTaskTab() {
    m_tasks->SaveTaskTab();
}

void QELStudioDoc::ApplyReceiverSheets(std::vector<std::string>& tabs, int add) {
    m_tasks->ApplyReceiverSheets(tabs, add);
}

void QELStudioDoc::LoadTasksPage() {
    ++m_openSteps.tasksPageLoads;
    m_tasks->LoadTasksPage();
}

void QELStudioDoc::OnTaskMode() {
    m_tasks->OnTaskMode();
}

void QELStudioDoc::OnAppMessage(unsigned message, std::uintptr_t, std::intptr_t lParam) {
    if (message != ID_LINK_MESSAGE || lParam == 0) return;
    m_tasks->OnLinkChosen(reinterpret_cast<const char*>(lParam));
}

void QELStudioDoc::SetHelpKeywordHandler(std::function<void(const std::string&)> handler) {
    m_taskWorkbook->SetHelpKeywordHandler(std::move(handler));
}

// ---- Commands ----

void QELStudioDoc::ShowMessage(const std::string& text) const {
    // Every such box is Program's refusal: its Help and F1 open the command's
    // topic, which says what each refusal asks of the user.
    if (IMessageBox* box = GetMessageBox())
        box->Show(text, IMessageBox::OkHelp, CommandHelpContext(ID_PROGRAM));
}

int QELStudioDoc::OnCommand(unsigned id) {
    switch (id) {
    case ID_DESIGN_PROPERTIES:
        OnDesignProperties();
        return 1;
    case ID_FREQUENCY_WORKSHEET:
        OnFrequencyWorksheet();
        return 1;
    case ID_TASK_MODE:
        OnTaskMode();
        return 1;
    case ID_OPTIONS:
        OnOptions();
        return 1;
    case ID_BUILD_LOOP_FILTER:
        Build();
        return 1;
    case ID_PROGRAM:
        OnProgram();
        return 1;
    case ID_CONFIGURE_PROGRAMMING:
        OnConfigureProgramming();
        return 1;
    case ID_LINK_CHIP_PAGE:
        OnChipWebPage();
        return 1;
    case ID_LINK_PRODUCT_PAGE:
    case ID_LINK_MAKER_SITE:
    case ID_LINK_FORUMS:
        if (m_shell)
            m_shell->OpenWebPage(id == ID_LINK_PRODUCT_PAGE ? kProductPageAddress
                                 : id == ID_LINK_MAKER_SITE ? kMakerSiteAddress
                                                            : kForumsAddress);
        return 1;
    default:
        return CNQWorkbookDoc::OnCommand(id);
    }
}

int QELStudioDoc::OnUpdateCommand(unsigned id, CommandState& state) const {
    switch (id) {
    case ID_DESIGN_PROPERTIES:
        state.enabled = !IsCalculating();
        return 1;
    case ID_TASK_MODE:
        state.checked = m_tasks->IsTaskModeChecked() ? 1 : 0;
        return 1;
    case ID_PROGRAM:
        state.enabled = Context().GetChipName() != kChipWithoutHandOff && m_programmerFound &&
                        m_programmerConfigured && !IsCalculating();
        return 1;
    case ID_FREQUENCY_WORKSHEET:
    case ID_OPTIONS:
    case ID_BUILD_LOOP_FILTER:
    case ID_CONFIGURE_PROGRAMMING:
    case ID_LINK_CHIP_PAGE:
    case ID_LINK_PRODUCT_PAGE:
    case ID_LINK_MAKER_SITE:
    case ID_LINK_FORUMS:
        state.enabled = 1;
        return 1;
    default:
        return CNQWorkbookDoc::OnUpdateCommand(id, state);
    }
}

void QELStudioDoc::OnDesignProperties() {
    if (IsCalculating() || !m_wizardRunner) return;
    CommandChange change(*this, kDesignPropertiesChange);
    std::unique_ptr<DesignSettings> edited = Context().GetSettings().Clone();
    edited->flags |= DS_EDITING;
    if (!edited->RunDesignWizard(*m_wizardRunner)) return;
    ApplySettings(std::move(edited));
}

void QELStudioDoc::OnSettingsApplied() {
    if (m_editList) m_editList->UpdateLayout();
    LoadTasksPage();
    FindProgrammer();
}

void QELStudioDoc::OnFrequencyWorksheet() {
    if (IsCalculating()) return;
    // The worksheet plans on the design's configuration, seeded from the
    // design: the change begins before it runs.
    CommandChange change(*this, kFrequencyWorksheetChange);
    if (Context().RunFrequencyWizard()) ApplyFrequencyPlan(Context().GetChipConfig());
}

void QELStudioDoc::OnOptions() {
    if (IsCalculating()) return;
    int word = 0;
    if (Context().RunOptionsDialog(word)) SetOptions(word);
}

void QELStudioDoc::OnChipWebPage() {
    const DesignSettings& s = Context().GetSettings();
    if (s.chipData && !s.chipData->webPage.empty() && m_shell) m_shell->OpenWebPage(s.chipData->webPage);
}

// ---- Programming hand-off ----

void QELStudioDoc::FindProgrammer() {
    ++m_openSteps.programmerSearches;
    m_programmerFound = m_programmerConfigured = false;
    const std::string folder = m_shell ? m_shell->ProgrammerFolder() : std::string();
    if (folder.empty()) return;
    const std::string chip = Context().GetChipName();
    if (!ProgrammerName().empty() && NameMatchesChip(ProgrammerName(), chip) &&
        !ProgrammerExecutable(folder, ProgrammerName()).empty()) {
        m_programmerFound = m_programmerConfigured = true;
        return;
    }
    SetProgrammerName({});
    const std::vector<std::string> candidates = ListProgrammers(folder, chip);
    if (candidates.size() == 1) {
        SetProgrammerName(candidates.front());
        m_programmerFound = m_programmerConfigured = true;
    }
}

void QELStudioDoc::OnProgram() {
    if (!m_programmerFound || !m_programmerConfigured || !m_shell || IsCalculating()) return;
    // The chip name comes from the design file as it was sent: a path, a line
    // break or a separator of the hand-off text would change what the tool reads.
    if (!IsPlainChipName(Context().GetChipName())) {
        ShowMessage(kChipNameNotPlain);
        return;
    }
    if (IsModified() || PathName().empty()) {
        IMessageBox* box = GetMessageBox();
        if (!box || box->Show(kSaveBeforeProgram, IMessageBox::OkCancel, CommandHelpContext(ID_PROGRAM)) !=
                        IMessageBox::IdOk)
            return;
        if (!m_shell->SaveDocument()) return;
    }
    SimpleIniFile ini;
    FillHandOff(ini);
    // A line break inside a name or value (a path may hold one) would hand
    // the tool a key the design never set.
    auto breaks = [](const std::string& t) { return t.find_first_of("\r\n") != std::string::npos; };
    for (const auto& section : ini.Sections()) {
        bool bad = breaks(section.name);
        for (const auto& entry : section.entries)
            bad = bad || breaks(entry.key) || breaks(entry.value);
        if (bad) {
            ShowMessage(kLineBreakInHandOff);
            return;
        }
    }
    // The path goes out between double quotes: one inside would end it early.
    if (PathName().find('"') != std::string::npos) {
        ShowMessage(kQuoteInHandOff);
        return;
    }
    std::string text;
    ini.GetText(text);
    if (!EndsWith(PathName(), kDesignFileExtension)) {
        ShowMessage(kNotAQelFile);
        return;
    }
    const std::string textPath = PathName().substr(0, PathName().size() - 4) + ".txt";
    // The programming tool reads DOS line ends.
    std::string dos;
    dos.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    // The file's name comes from the design's: a link or a folder standing
    // there (a received folder may hold one) is refused, and nothing starts.
    std::string error;
    if (!m_shell->WriteTextFile(textPath, dos, &error)) {
        ShowMessage(kHandOffNotWritten + textPath + ": " + error);
        return;
    }
    // The folder may have changed in another design's "Configure Programming"
    // since this one found its tool: only a tool in the folder now set starts.
    const std::string folder = m_shell->ProgrammerFolder();
    const std::string exe = ProgrammerExecutable(folder, ProgrammerName());
    if (exe.empty()) {
        ShowMessage(kProgrammerMissing + folder + ProgrammerName());
        FindProgrammer();
        return;
    }
    m_shell->LaunchProgrammer(exe, textPath);
}

void QELStudioDoc::OnConfigureProgramming() {
    if (!m_shell) return;
    std::string folder = m_shell->ProgrammerFolder();
    std::string programmer = m_programmerConfigured ? ProgrammerName() : std::string();
    if (!m_shell->ConfigureProgramming(folder, programmer, Context().GetChipName())) return;
    if (folder != m_shell->ProgrammerFolder())
        m_shell->SetProgrammerFolder(NormaliseProgrammerFolder(folder));
    SetProgrammerName(programmer);
    FindProgrammer();
}
