// Every command the user can run, on a saved design in the program's window:
// a command marked as changing the design (res/command_rows.cpp) changes
// it as one undo step named by the command, which marks the design, which
// undo takes back to the saved file, and which the next edit's step does
// not carry; every other command leaves the saved file as it was. The
// dialogs answer as a user who changes something: Design Properties turns
// the receiver off, the frequency worksheet doubles the data rate, Options
// flips one option bit, Properties turns smart exponents over and a study
// is set up afresh.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/study_dialog.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "core/parameters/context_menu.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/parameter_edit.h"
#include "core/ui/parameter_dialogs.h"
#include "design/design_figures.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/receiver_toggle.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

// Options flips its first bit; the worksheet doubles the data rate.
class ChangingDialogs : public IDesignDialogs {
public:
    bool RunOptionsDialog(int& word) override {
        word ^= kOptionSimulatePullingInASK;
        return true;
    }
    bool RunFrequencyWizard(ChipConfig& config) override {
        config.dataRate *= 2;
        return true;
    }
};

// The modal windows the commands open: a study's set-up is made afresh and
// run, a parameter's Properties turn smart exponents over, the progress of a
// study is left to run; any other is cancelled.
class ModalAnswers {
public:
    ModalAnswers() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Answer(); });
        m_poll.start(10);
    }

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_busy || !modal) return;
        m_busy = true;
        if (auto* study = qobject_cast<StudyDialog*>(modal)) {
            study->SetStudy(FreshStudy(study->windowTitle().contains("Tolerance")));
            study->accept();
        } else if (auto* sheet = qobject_cast<ELDoublePropertySheet*>(modal)) {
            sheet->EditPage()->SmartExponentsBox()->click();
            sheet->accept();
        } else if (dynamic_cast<ProgressDialog*>(modal)) {
            // The study runs.
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        m_busy = false;
    }
    static DesignStudy FreshStudy(bool tolerance) {
        DesignStudy study;
        study.figures = {"RADIO_LINK.Link Margin"};
        if (tolerance) {
            study.kind = DesignStudy::kTolerance;
            study.samples = 3;
            study.partTolerances = true;
            return study;
        }
        study.kind = DesignStudy::kSweep;
        StudyInput input;
        input.path = "RADIO_LINK.Req'd Range";
        input.range = {StudyRange::kLinear, 120, 480, 3, {}};
        study.inputs.push_back(input);
        return study;
    }
    QTimer m_poll;
    bool m_busy = false;
};

// The menu text of a command without its mnemonic and dots: the name of its
// change.
std::string ChangeName(const CommandRow& row) {
    std::string name;
    for (const char* c = row.text; *c; ++c)
        if (*c != '&') name += *c;
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

struct DesignCommands : StudioFixture {
    void SetUp() override {
        StartProgram();
        frame = studio.Frame();
        frame->SetFileChooser([](bool, const QString&) { return QString(); });
        path = dir.filePath(QStringLiteral("link.qel"));
        auto bytes = ReadWholeFile(kGolden);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(kGolden), path));
        child = frame->OpenDocumentFile(path);
        ASSERT_NE(child, nullptr);
        doc = child->Document();
        doc->SetWizardRunner(&receiver);
        ASSERT_TRUE(Settled());
        saved = doc->StoreBytes();
        ASSERT_EQ(saved, *bytes) << "the kept design opens and saves as its file";
    }
    // The design's passes and its undo step have run.
    bool Settled() {
        return WaitUntil(
            [this] {
                return !doc->Undo().IsSettling() && !doc->IsCalculating() &&
                       (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0);
            },
            60000);
    }
    // A parameter of the list (its row unfolded or not) whose menu offers
    // the command, enabled.
    ELDouble* ParameterOffering(unsigned id) {
        std::vector<EdListRow*> rows;
        child->Design()->rows->ListedRows(rows);
        for (EdListRow* row : rows) {
            auto* p = dynamic_cast<ELDouble*>(row->variable);
            if (!p) continue;
            ContextMenu menu;
            p->GetContextMenu(menu);
            if (menu.Contains(static_cast<int>(id)) && menu.QueryState(static_cast<int>(id)).enabled)
                return p;
        }
        return nullptr;
    }
    // What a command needs that the kept design lacks is made and saved
    // first: User Override needs a value the user typed over a linked one.
    void Prepare(const CommandRow& row) {
        if (row.id != ID_PARAM_USER_OVERRIDE || ParameterOffering(row.id)) return;
        auto* bandwidth =
            dynamic_cast<ELDouble*>(FindDesignParameter(doc->Context(), "LF_CPP_3C.Loop Bandwidth"));
        ASSERT_NE(bandwidth, nullptr);
        ASSERT_TRUE(ApplyEdit(*bandwidth, EditValue::Number(bandwidth->Value() * 1.5)).Taken());
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(child->Save(false));
        saved = doc->StoreBytes();
    }
    // Runs a command as the user does: from the parameter list's menu of a
    // parameter that offers it, or else along the window's command route.
    // Empty when it ran; else why it could not.
    std::string Run(const CommandRow& row) {
        // Each window of the design that becomes active takes its dialogs.
        doc->Context().SetDialogs(&dialogs);
        if (row.pane == CommandPane::NumericParameter) {
            ELDouble* p = ParameterOffering(row.id);
            ran = p;
            if (!p) return "no parameter of the list offers it";
            ContextMenu menu;
            p->GetContextMenu(menu);
            menu.Run(static_cast<int>(row.id));
            return {};
        }
        frame->UpdateCommands();
        CommandState state;
        if (!frame->CommandStateOf(row.id, state)) return "nothing on the route answers it";
        if (!state.enabled) return "greyed";
        frame->RouteCommand(row.id);
        return {};
    }

    QTemporaryDir dir;
    QString path;
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;
    QELStudioDoc* doc = nullptr;
    ToggleReceiver receiver;
    ChangingDialogs dialogs;
    std::vector<BYTE> saved;
    // The parameter whose menu ran the last command.
    ELDouble* ran = nullptr;
};

} // namespace

TEST_F(DesignCommands, EachCommandThatChangesTheDesignIsOneNamedStepAndNoOtherChangesIt) {
    ModalAnswers answers;
    // Not walked: Close and Exit end the design, Undo and Redo move along
    // the steps the walk checks, and the Window list's entries only
    // activate windows.
    const std::set<unsigned> notWalked = {ID_FILE_CLOSE, ID_APP_EXIT, ID_EDIT_UNDO, ID_EDIT_REDO};
    std::set<unsigned> changed;
    for (const CommandRow& row : CommandTable()) {
        if (notWalked.count(row.id) || row.menu == MenuPlace::Unreached || row.count > 1) continue;
        const bool marked = (row.flags & kChangesDesign) != 0;
        SCOPED_TRACE(std::string(row.text) + " (" + std::to_string(row.id) + ")");
        ASSERT_NO_FATAL_FAILURE(Prepare(row));
        ASSERT_EQ(doc->StoreBytes(), saved);
        const int steps = doc->Undo().Stack().index();
        const std::string why = Run(row);
        ASSERT_TRUE(Settled());
        if (!why.empty()) {
            EXPECT_FALSE(marked) << "a command that changes the design is not walked: " << why;
            continue;
        }
        const std::vector<BYTE> after = doc->StoreBytes();
        if (!marked) {
            EXPECT_TRUE(after == saved) << "changed the design but is not marked as changing it";
            EXPECT_EQ(doc->Undo().Stack().index(), steps);
            EXPECT_EQ(doc->IsModified(), 0);
            // A check mark turned over goes back (the toolbar, Auto Recalc, task mode).
            if (row.flags & kCheckable) {
                Run(row);
                ASSERT_TRUE(Settled());
            }
            if (after != saved) break;
            continue;
        }
        changed.insert(row.id);
        EXPECT_TRUE(after != saved) << "the command's stand-in changed nothing";
        EXPECT_EQ(doc->IsModified(), 1) << "the design is not marked modified";
        EXPECT_EQ(doc->Undo().Stack().index(), steps + 1) << "not one step";
        EXPECT_EQ(doc->Undo().Stack().count(), steps + 1);
        // A parameter's own commands are edits of it, named by it as a
        // typed value's step is; its Properties name it too.
        const std::string step = doc->Undo().UndoText();
        if (row.id == ID_PARAM_PROPERTIES) {
            EXPECT_EQ(step, "Undo " + DesignDocument::ParameterPropertiesChange(*ran));
        } else if (row.pane == CommandPane::NumericParameter) {
            EXPECT_EQ(step.rfind("Undo " + ran->GetCaption(), 0), 0u) << step;
        } else {
            EXPECT_EQ(step, "Undo " + ChangeName(row));
        }

        // The next edit is a step of its own: undoing it keeps the command's change.
        auto* channel =
            dynamic_cast<ELDouble*>(FindDesignParameter(doc->Context(), "FREQUENCY.Channel Frequency"));
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(ApplyEdit(*channel, EditValue::Number(channel->Value() + 100e3)).Taken());
        ASSERT_TRUE(Settled());
        ASSERT_EQ(doc->Undo().Stack().index(), steps + 2);
        doc->OnUndoCommand(ID_EDIT_UNDO);
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(doc->StoreBytes() == after) << "the next edit's step carried the command's change";

        doc->OnUndoCommand(ID_EDIT_UNDO);
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(doc->StoreBytes() == saved) << "undo did not give back the saved file";
        EXPECT_EQ(doc->IsModified(), 0);
        if (doc->StoreBytes() != saved) break;
    }
    // Every marked command was walked.
    for (const CommandRow& row : CommandTable()) {
        if (row.flags & kChangesDesign) {
            EXPECT_TRUE(changed.count(row.id)) << row.text << " was not walked";
        }
    }
}
