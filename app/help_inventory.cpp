/*
 * Lists every help context the program can ask for by walking each table that asks: the command
 * rows, a fixed list of dialog ids, the string table's messages from 200 up, the templates'
 * parameters that carry a help id, and the worksheet and page layouts. ReachableHelpContexts runs
 * the five adders in turn into one vector, so the entries come grouped by kind. Parameters are
 * merged through a map keyed by help id, so they come out in ascending id, one entry per id.
 * FormatHelpContexts turns the vector into one text line per entry.
 */
#include "app/help_inventory.h"

#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/study_dialog.h"
#include "app/tips_dialog.h"
#include "app/wizard/freq_wizard.h"
#include "app/wizard/wizard_navigator.h"
#include "app/workbook_layout.h"
#include "core/containers.h"
#include "core/parameters/templates.h"
#include "core/ui/message_window_properties.h"
#include "core/ui/pane_help.h"
#include "core/ui/parameter_dialogs.h"
#include "core/ui/printing.h"
#include "platform/view_interfaces.h"
#include "res/command_rows.h"
#include "res/string_table.h"
#include "views/plot/axis_scale_sheet.h"
#include "views/workbook/workbook_view.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// Takes the text of the last main-menu title at this place, or nothing when none matches, and
// strips the mnemonic marks, so "&File" gives "File".
std::string MenuName(MenuPlace place) {
    std::string name;
    for (const MenuTitle& title : MainMenus())
        if (title.place == place) name = title.text;
    name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
    return name;
}

void AddCommands(std::vector<HelpContextEntry>& out) {
    for (const CommandRow& row : CommandTable()) {
        // A command with neither a menu item nor a button is asked for by
        // nothing: its keys run it.
        if ((row.menu == MenuPlace::None || row.menu == MenuPlace::Unreached) && row.toolbar == 0) continue;
        // A pane's item of a main-menu command (a plot's "&Copy") opens the
        // menu item's topic.
        if (row.menu == MenuPlace::Context && FindCommand(row.id)->menu != MenuPlace::Context) continue;
        // A context row reads "context menu of a <pane>", any other menu place "<menu> menu"; a
        // toolbar button adds "toolbar", after a comma when a menu came first.
        std::string where;
        if (row.menu == MenuPlace::Context)
            where = std::string("context menu of a ") + PaneName(row.pane);
        else if (row.menu != MenuPlace::None)
            where = MenuName(row.menu) + " menu";
        if (row.toolbar != 0) where += where.empty() ? "toolbar" : ", toolbar";
        std::string text = row.text;
        // A row that covers several ids names the range: id 100 with count 3 adds " (ids
        // 100-102)".
        if (row.count > 1)
            text += " (ids " + std::to_string(row.id) + "-" + std::to_string(row.id + row.count - 1) + ")";
        // The row's first id stands for the whole range; its context comes from
        // CommandHelpContext.
        out.push_back({CommandHelpContext(row), "command", static_cast<int>(row.id), text, where});
    }
}

void AddDialogs(std::vector<HelpContextEntry>& out) {
    struct Dialog {
        int id;
        const char* title;
        const char* where;
    };
    // Listed in output order; each id goes through HelpContextOfDialog in the loop below.
    const Dialog dialogs[] = {
        {kMainWindowHelpContext - kDialogHelpContextBase, "The main window", "F1 where no pane answers"},
        {CAboutDlg::kDialogId, "About CVN QEL Design Studio", "Help > About, toolbar"},
        {StartingDialog::kDialogId, "Start CVN QEL Design Studio", "start-up, View Welcome Pages"},
        {JzDlg::kDialogId, "CVN Design Tips (tips and welcome pages)", "start-up, View Welcome Pages"},
        {WIZ_PAGE_TEMPLATE, "New-design wizard: template page", "File > New"},
        {WIZ_PAGE_DATA_RATE, "Design Selection and Data Rate", "File > New, Design Properties"},
        {WIZ_PAGE_CHIP, "Chip Selection", "File > New, Design Properties"},
        {WIZ_PAGE_FREQUENCY, "Set Operating Frequency", "File > New, Design Properties"},
        {WIZ_PAGE_TUTORIAL, "New Design Wizard: tutorial page", "File > New, Design Properties"},
        {QELFreqWizard::kDialogId, "QEL Studio Frequency Wizard", "Tools > Frequency Worksheet"},
        {OptionsDialog::kDialogId, "Set Preferences", "Tools > Options"},
        {DialogConfigureProgramming::kDialogId, "Configure Programming Software Link",
         "Tools > Configure Programming, Program"},
        {ProgressDialog::kDialogId, "Progress meter",
         "a long transient simulation, a sweep or tolerance run"},
        {StudyDialog::kSweepDialogId, "Sweep", "Tools > Sweep..."},
        {StudyDialog::kToleranceDialogId, "Tolerance", "Tools > Tolerance..."},
        {MessageWindowProperties::kDialogId, "Message Window Properties", "message window > Properties"},
        {ELDoublePropertySheet::kEditPageId, "Properties: Edit page", "numeric parameter > Properties"},
        {ELDoublePropertySheet::kFormatPageId, "Properties: Format page", "numeric parameter > Properties"},
        {DlgEdTabName::kDialogId, "Edit Worksheet Name", "worksheet tab > Rename"},
        {AxisScaleSheet::kDialogId, "Axes", "plot > Axes"},
        {EditELDoubleDlg::kDialogId, "one value (the marker's position)", "plot > Position"},
        {kFileOpenDialogId, "Open (the file chooser)", "File > Open"},
        {kPrintSetupDialogId, "Print Setup", "File > Print Setup"},
    };
    for (const Dialog& d : dialogs)
        out.push_back({HelpContextOfDialog(d.id), "dialog", d.id, d.title, d.where});
}

// Two fixed entries come first, both with id 0: the window's default context and the context of an
// unnumbered message.
void AddMessages(std::vector<HelpContextEntry>& out) {
    out.push_back(
        {kDefaultMessageHelpContext, "message", 0, "the message window", "a line without a message"});
    out.push_back({HelpContextOfMessage(0), "message", 0, "a calculation message without a number",
                   "message window, message box"});
    // The calculation and file messages: the string table's block from 200,
    // but for the texts that nothing here raises, which the help leaves out:
    // the VCO and phase-noise table errors (the VCO data has no table forms),
    // "Error 114" and "Error 208" (a phase-noise model that cannot be
    // evaluated is reported as Error 209), and the warnings of the residual
    // FM (218) and the carrier-recovery error (220), figures the Report
    // computes in no design (no setting switches them on).
    // scripts/check_help_messages.py holds the help to the messages the code
    // raises.
    constexpr unsigned kNeverRaised[] = {200, 201, 202, 203, 204, 205, 206, 207, 218, 220, 222, 224};
    // Every other table id from 200 up is kept; 209 is listed while 218 is left out. The entry's
    // text is the loaded message, whose line breaks FormatHelpContexts escapes.
    for (unsigned id : StringTableIds())
        if (id >= 200 &&
            std::find(std::begin(kNeverRaised), std::end(kNeverRaised), id) == std::end(kNeverRaised))
            out.push_back({HelpContextOfMessage(id), "message", static_cast<int>(id), LoadString(id),
                           "message window, message box"});
}

// Walks a template's parameter chain and, through each parameter's nested blocks, every level
// below it. A parameter with help id 0 adds nothing, but its nested blocks are still walked.
void CollectParameters(const ELObjTemplate* t, std::map<int, HelpContextEntry>& byId) {
    for (const ELTemplate* d = t->GetFirst(); d; d = d->GetNext()) {
        if (const int id = d->GetHelpId(); id != 0) {
            HelpContextEntry& e = byId[id];
            // A parameter without a caption is named by its variable name.
            const std::string caption = d->GetCaption().empty() ? d->GetVariableName() : d->GetCaption();
            // The map's operator[] makes a default entry with context 0, which marks an id met for
            // the first time; that first template names the row in where.
            if (e.context == 0) {
                e = {id, "parameter", id, caption, std::string(t->GetName()) + " row"};
            } else if (("/" + e.text + "/").find("/" + caption + "/") == std::string::npos) {
                e.text += "/" + caption;
            }
        }
        for (int b = 0; b < d->GetNestedCount(); ++b)
            CollectParameters(d->GetNestedAt(b), byId);
    }
}

void AddParameters(const ELObjTemplateManager& templates, std::vector<HelpContextEntry>& out) {
    std::map<int, HelpContextEntry> byId;
    // Follows the template manager's intrusive list from its head; the map gathers ids shared
    // across templates into one entry.
    for (ELObjTemplate* t = templates.GetTemplates().head; t; t = IntrusiveLink<ELObjTemplate>::Next(t))
        CollectParameters(t, byId);
    // The map's order puts the parameters out by ascending help id.
    for (auto& [id, entry] : byId)
        out.push_back(std::move(entry));
}

// Plots with a non-zero context come first, placed as "<sheet> sheet, <result path>"; every sheet
// then gets its own entry.
void AddSheets(std::vector<HelpContextEntry>& out) {
    for (const SheetLayout& sheet : DesignSheetLayouts())
        for (const SheetObjectLayout& object : sheet.objects)
            if (object.helpContext != 0)
                out.push_back({object.helpContext, "plot", object.helpContext, object.title,
                               std::string(sheet.name) + " sheet, " + object.resultPath});
    for (const SheetLayout& sheet : DesignSheetLayouts())
        out.push_back({sheet.helpContext, "sheet", sheet.helpContext, std::string("worksheet ") + sheet.name,
                       "F1 on the sheet or its tab"});
    // Pages follow the sheets, each under its own context and kind "sheet".
    for (const PageLayout& page : DesignPageLayouts())
        out.push_back({page.helpContext, "sheet", page.helpContext, std::string("page ") + page.name,
                       "F1 on the page or its tab"});
    // The study sheet's figure and the study sheet itself come last, added here by hand.
    out.push_back({kStudyPlotHelpContext, "plot", kStudyPlotHelpContext,
                   "a figure of a sweep or tolerance run", std::string(kStudySheetName) + " sheet"});
    out.push_back({kStudySheetHelpContext, "sheet", kStudySheetHelpContext,
                   std::string("worksheet ") + kStudySheetName, "F1 on the sheet or its tab"});
}

} // namespace

// The order of these calls is the order of the kinds in the result.
std::vector<HelpContextEntry> ReachableHelpContexts(const ELObjTemplateManager& templates) {
    std::vector<HelpContextEntry> out;
    AddCommands(out);
    AddDialogs(out);
    AddMessages(out);
    AddParameters(templates, out);
    AddSheets(out);
    return out;
}

std::string FormatHelpContexts(const std::vector<HelpContextEntry>& entries) {
    std::ostringstream text;
    for (const HelpContextEntry& e : entries) {
        std::string shown;
        // A line break in the text is written as backslash and n, so that each entry stays on one
        // line: "A", line break, "B" is shown as A\nB.
        for (char c : e.text)
            shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        text << e.context << ' ' << e.kind << ' ' << e.id << " \"" << shown << "\" [" << e.where << "]\n";
    }
    return text.str();
}
