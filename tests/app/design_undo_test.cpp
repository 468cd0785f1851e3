// Undo and redo of design edits on a kept design, with no window: each kind
// of edit taken back gives the file and the figures of before it, and done
// again those of after it; the modified mark follows the saved step.

#include "app/design_document.h"
#include "app/design_undo.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "core/network/results.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "core/parameters/string_source.h"
#include "design/design_slots.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "tests/common/design_fixture.h"
#include "tests/common/receiver_toggle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

std::vector<std::string> Captions(const EdListModel& rows) {
    std::vector<std::string> out;
    for (EdListRow* row : rows.ShownRows())
        out.push_back(row->GetText());
    return out;
}

std::vector<double> Values(NQResult* result) {
    auto* real = dynamic_cast<NQRealResult*>(result);
    if (!real) return {};
    return std::vector<double>(real->m_values.items, real->m_values.items + real->m_values.count);
}

struct DesignUndoTest : ::testing::Test {
    DesignUndoTest() : templates(&ShippedTemplates()), installed(&calls) {
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
    }
    void OpenGolden() {
        auto bytes = ReadWholeFile(kGolden);
        ASSERT_TRUE(bytes) << kGolden;
        doc.LoadBytes(std::move(*bytes), kGolden);
        doc.OpenDesign();
        noise = doc.FindResultPath("FREQ_DOMAIN.OutputPhaseNoise", nullptr);
        ASSERT_NE(noise, nullptr);
        calls.Flush();
        ASSERT_EQ(doc.IsModified(), 0);
    }
    // The kept design with its parameter list, whose Design Properties
    // turns the receiver off or on again.
    void OpenGoldenWithList() {
        doc.SetEditList(&rows);
        doc.SetWizardRunner(&wizard);
        OpenGolden();
    }
    ELDouble* Double(int slot, const char* name) {
        ELObject* object = doc.Context().GetObject(slot);
        return object ? object->FindDouble(name) : nullptr;
    }
    ELModel* Model(int slot, const char* name) {
        ELObject* object = doc.Context().GetObject(slot);
        return object ? object->FindModel(name) : nullptr;
    }
    // The key as the parameter list hands it to the value's source.
    void Key(ELDouble* p, int key) {
        if (key == kKeyPageUp || key == kKeyPageDown) doc.Undo().NoteStepKey();
        p->OnItemEvent(kItemValueText, kItemEventKey, key);
    }
    void Command(unsigned id) {
        ASSERT_EQ(doc.OnUndoCommand(id), 1);
        calls.Flush();
    }

    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    RecordingMessageLog log;
    QELStudioDoc doc;
    NQResult* noise = nullptr;
    EdListModel rows;
    ToggleReceiver wizard;
};

struct EditCase {
    const char* name;
    std::function<void(DesignUndoTest&)> edit;
    // The step's name in the menu, after "Undo "; empty: not checked.
    std::string step;
    // The steps the edit makes.
    int steps = 1;
};

} // namespace

TEST_F(DesignUndoTest, EachKindOfEditUndoesToTheFileAndFiguresOfBeforeAndRedoesToAfter) {
    const EditCase cases[] = {
        {"typed value",
         [](DesignUndoTest& t) {
             ASSERT_EQ(t.Double(kSlotLoopFilter, "Loop Bandwidth")->ApplyUserValue(30e3, true, true), 1);
         },
         "Loop Bandwidth 30.0kHz"},
        // A short value is named with one blank before it, not its field's padding.
        {"short value",
         [](DesignUndoTest& t) {
             ASSERT_EQ(t.Double(kSlotPowerCons, "Sleep Current")->ApplyUserValue(100e-9, true, true), 1);
         },
         "Sleep Current 100nA"},
        {"choice",
         [](DesignUndoTest& t) {
             ASSERT_EQ(
                 t.Model(kSlotSpectrumAnalyser, "Preset Test")->ApplyUserText("Carrier Relative Mask", true),
                 1);
         },
         "Preset Test Carrier Relative Mask"},
        {"user value then Home",
         [](DesignUndoTest& t) {
             ELDouble* p = t.Double(kSlotLoopFilter, "Phase Margin");
             ASSERT_NE(p, nullptr);
             ASSERT_EQ(p->ApplyUserValue(p->Value() + 5, true, true), 1);
             t.calls.Flush();
             t.Key(p, kKeyHome);
         },
         "", 2},
        {"Page Up", [](DesignUndoTest& t) { t.Key(t.Double(kSlotLoopFilter, "Loop Bandwidth"), kKeyPageUp); },
         ""},
        {"Build", [](DesignUndoTest& t) { ASSERT_EQ(t.doc.OnCommand(ID_BUILD_LOOP_FILTER), 1); }, "Build"},
        {"Properties",
         [](DesignUndoTest& t) {
             t.doc.ApplyParameterProperties(*t.Double(kSlotLoopFilter, "Phase Margin"),
                                            [](ELDouble& p) { p.SetIncrement(2.5f); });
         },
         "Properties of Phase Margin"},
        {"Frequency Worksheet",
         [](DesignUndoTest& t) {
             ChipConfig& plan = t.doc.Context().GetChipConfig();
             plan.dataRate = t.doc.Context().GetSettings().dataRate * 2;
             t.doc.ApplyFrequencyPlan(plan);
         },
         "Frequency Worksheet"},
        {"Options",
         [](DesignUndoTest& t) {
             ASSERT_TRUE(t.doc.SetOptions(t.doc.Context().GetOptions() ^ kOptionSimulatePullingInASK));
         },
         "Options"},
        // The analysis refuses the sweep; the value is taken all the same,
        // and what the design holds then comes back whole.
        {"Start above Stop",
         [](DesignUndoTest& t) {
             ELDouble* stop = t.Double(kSlotFreqDomain, "Fmax");
             ASSERT_TRUE(
                 ApplyEdit(*t.Double(kSlotFreqDomain, "Fmin"), EditValue::Number(stop->Value() * 2)).Taken());
         },
         ""},
    };
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> before = doc.StoreBytes();
        const std::vector<double> figuresBefore = Values(noise);
        ASSERT_FALSE(figuresBefore.empty());
        const int steps = doc.Undo().Stack().index();

        ASSERT_NO_FATAL_FAILURE(c.edit(*this));
        calls.Flush();
        const std::vector<BYTE> after = doc.StoreBytes();
        const std::vector<double> figuresAfter = Values(noise);
        ASSERT_NE(after, before) << "the edit changed nothing the file holds";
        ASSERT_EQ(doc.Undo().Stack().index(), steps + c.steps);
        if (!c.step.empty()) {
            EXPECT_EQ(doc.Undo().UndoText(), "Undo " + c.step);
        }
        ASSERT_TRUE(doc.Undo().CanUndo());

        for (int i = 0; i < c.steps; ++i)
            Command(ID_EDIT_UNDO);
        EXPECT_TRUE(doc.StoreBytes() == before) << "undo did not give the file of before the edit";
        EXPECT_EQ(Values(noise), figuresBefore);
        EXPECT_EQ(doc.IsModified(), 0);

        for (int i = 0; i < c.steps; ++i)
            Command(ID_EDIT_REDO);
        EXPECT_TRUE(doc.StoreBytes() == after) << "redo did not give the file of after the edit";
        EXPECT_EQ(Values(noise), figuresAfter);
        EXPECT_EQ(doc.IsModified(), 1);

        // Back to the kept design for the next case.
        for (int i = 0; i < c.steps; ++i)
            Command(ID_EDIT_UNDO);
        ASSERT_TRUE(doc.StoreBytes() == before);
    }
}

TEST_F(DesignUndoTest, TenPageUpStepsOfOneRowAreOneStep) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    ELDouble* bandwidth = Double(kSlotLoopFilter, "Loop Bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    const double first = bandwidth->Value();
    const std::vector<BYTE> before = doc.StoreBytes();
    for (int i = 0; i < 10; ++i) {
        Key(bandwidth, kKeyPageUp);
        calls.Flush();
    }
    ASSERT_GT(bandwidth->Value(), first);
    EXPECT_EQ(doc.Undo().Stack().count(), 1);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(bandwidth->Value(), first);
    EXPECT_TRUE(doc.StoreBytes() == before);
    EXPECT_FALSE(doc.Undo().CanUndo());

    // A typed value of the same row is a step of its own, and so is the
    // next Page Up after it.
    ASSERT_EQ(bandwidth->ApplyUserValue(first * 2, true, true), 1);
    calls.Flush();
    Key(bandwidth, kKeyPageUp);
    calls.Flush();
    EXPECT_EQ(doc.Undo().Stack().count(), 2);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(bandwidth->Value(), first * 2);
}

// A Page Up or Page Down that changes nothing (a calculated row's, a list
// row's past its end) leaves no mark: a value typed next on the row stepped
// before is a step of its own, taken back alone.
TEST_F(DesignUndoTest, AStepKeyThatChangesNothingLeavesTheNextEditAStepOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    ELDouble* bandwidth = Double(kSlotLoopFilter, "Loop Bandwidth");
    ELDouble* calculated = Double(kSlotLoopFilter, "C1");
    ELDouble* level = Double(kSlotTransmitter, "PA Level");
    ASSERT_TRUE(bandwidth && calculated && level);
    ASSERT_GE(level->GetChoiceValues().count, 2);
    // The level at its highest entry, where Page Up has nowhere to go.
    const auto& choices = level->GetChoiceValues();
    ASSERT_EQ(level->ApplyUserValue(*std::max_element(choices.begin(), choices.end()), true, true), 1);
    calls.Flush();
    struct Case {
        const char* what;
        ELDouble* row;
        int key;
    };
    for (const Case& c :
         {Case{"calculated row", calculated, kKeyPageDown}, Case{"list's end", level, kKeyPageUp}}) {
        SCOPED_TRACE(c.what);
        const int steps = doc.Undo().Stack().index();
        Key(bandwidth, kKeyPageDown);
        calls.Flush();
        ASSERT_EQ(doc.Undo().Stack().index(), steps + 1);
        const double stepped = bandwidth->Value();
        const double unchanged = c.row->Value();
        Key(c.row, c.key);
        calls.Flush();
        ASSERT_EQ(c.row->Value(), unchanged);
        ASSERT_EQ(doc.Undo().Stack().index(), steps + 1);
        ASSERT_EQ(bandwidth->ApplyUserValue(stepped * 2, true, true), 1);
        calls.Flush();
        EXPECT_EQ(doc.Undo().Stack().index(), steps + 2);
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(bandwidth->Value(), stepped);
        // The typed value again on top: the next case's step is a step of its own.
        Command(ID_EDIT_REDO);
    }
}

TEST_F(DesignUndoTest, TheModifiedMarkFollowsTheSavedStep) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    ELDouble* bandwidth = Double(kSlotLoopFilter, "Loop Bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    const double first = bandwidth->Value();
    ASSERT_EQ(bandwidth->ApplyUserValue(first * 1.5, true, true), 1);
    calls.Flush();
    EXPECT_TRUE(doc.NeedsSaving());
    // Saved: the design as it stands is the file's.
    const std::vector<BYTE> saved = doc.StoreBytes();
    doc.SetModifiedFlag(0);
    ASSERT_EQ(bandwidth->ApplyUserValue(first * 2, true, true), 1);
    calls.Flush();
    EXPECT_TRUE(doc.NeedsSaving());

    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(doc.StoreBytes() == saved);
    EXPECT_FALSE(doc.NeedsSaving()) << "back at the saved step, Close would ask to save";
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(bandwidth->Value(), first);
    EXPECT_TRUE(doc.NeedsSaving()) << "before the saved step, Close must ask to save";
    Command(ID_EDIT_REDO);
    EXPECT_FALSE(doc.NeedsSaving());
    Command(ID_EDIT_REDO);
    EXPECT_TRUE(doc.NeedsSaving());

    // An edit that gives the value it had changes nothing the file holds.
    Command(ID_EDIT_UNDO);
    ASSERT_FALSE(doc.NeedsSaving());
    const int steps = doc.Undo().Stack().count();
    ASSERT_EQ(bandwidth->ApplyUserValue(bandwidth->Value(), true, true), 1);
    calls.Flush();
    EXPECT_EQ(doc.Undo().Stack().count(), steps);
    EXPECT_FALSE(doc.NeedsSaving());
}

TEST_F(DesignUndoTest, UndoWaitsForThePassOfTheEdit) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    ELDouble* bandwidth = Double(kSlotLoopFilter, "Loop Bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    ASSERT_EQ(bandwidth->ApplyUserValue(30e3, true, true), 1);
    // The pass of the edit has not run yet: nothing to undo, greyed.
    CommandState state;
    ASSERT_EQ(doc.OnUpdateUndoCommand(ID_EDIT_UNDO, state), 1);
    EXPECT_EQ(state.enabled, 0);
    calls.Flush();
    ASSERT_EQ(doc.OnUpdateUndoCommand(ID_EDIT_UNDO, state), 1);
    EXPECT_EQ(state.enabled, 1);
    EXPECT_EQ(state.prompt, "Undo Loop Bandwidth 30.0kHz");
    EXPECT_EQ(state.text, "&Undo Loop Bandwidth 30.0kHz");
    CommandState redo;
    ASSERT_EQ(doc.OnUpdateUndoCommand(ID_EDIT_REDO, redo), 1);
    EXPECT_EQ(redo.enabled, 0);
    EXPECT_EQ(redo.prompt, "") << "without a step, the command's own prompt";
}

// Design Properties, transceiver to transmit-only: one step, after whose
// undo the parameter list shows the rows it showed before.
TEST_F(DesignUndoTest, DesignPropertiesIsOneStepAndItsUndoGivesBackTheRows) {
    ASSERT_NO_FATAL_FAILURE(OpenGoldenWithList());
    ASSERT_FALSE(doc.Context().GetSettings().IsTransmitterOnly());
    const std::vector<BYTE> before = doc.StoreBytes();
    const std::vector<std::string> rowsBefore = Captions(rows);
    const std::vector<double> figuresBefore = Values(noise);

    ASSERT_EQ(doc.OnCommand(ID_DESIGN_PROPERTIES), 1);
    calls.Flush();
    ASSERT_TRUE(doc.Context().GetSettings().IsTransmitterOnly());
    const std::vector<BYTE> after = doc.StoreBytes();
    const std::vector<std::string> rowsAfter = Captions(rows);
    ASSERT_NE(after, before);
    ASSERT_NE(rowsAfter, rowsBefore) << "a transmit-only design shows no receiver rows";
    EXPECT_EQ(doc.Undo().Stack().index(), 1);
    EXPECT_EQ(doc.Undo().UndoText(), "Undo Design Properties");

    Command(ID_EDIT_UNDO);
    EXPECT_FALSE(doc.Context().GetSettings().IsTransmitterOnly());
    EXPECT_TRUE(doc.StoreBytes() == before) << "undo did not give the file of before Design Properties";
    EXPECT_EQ(Captions(rows), rowsBefore);
    EXPECT_EQ(Values(noise), figuresBefore);
    EXPECT_EQ(doc.IsModified(), 0);

    Command(ID_EDIT_REDO);
    EXPECT_TRUE(doc.Context().GetSettings().IsTransmitterOnly());
    EXPECT_TRUE(doc.StoreBytes() == after) << "redo did not give the file of after Design Properties";
    EXPECT_EQ(Captions(rows), rowsAfter);
}

TEST_F(DesignUndoTest, ANewStudySetUpIsAStepAndTheSameSetUpAgainIsNone) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    const std::vector<BYTE> before = doc.StoreBytes();
    StudyOutcome outcome;
    outcome.study.kind = DesignStudy::kSweep;
    StudyInput input;
    input.path = "RADIO_LINK.Req'd Range";
    input.range = {StudyRange::kLinear, 100, 500, 5, {}};
    outcome.study.inputs.push_back(input);
    outcome.study.figures = {"RADIO_LINK.Link Margin"};

    doc.AdoptStudyOutcome(outcome);
    calls.Flush();
    const std::vector<BYTE> withStudy = doc.StoreBytes();
    ASSERT_NE(withStudy, before);
    EXPECT_EQ(doc.IsModified(), 1) << "Close would not ask to save the new study";
    EXPECT_EQ(doc.Undo().UndoText(), "Undo Sweep");

    // The same set-up run again changes nothing.
    doc.AdoptStudyOutcome(outcome);
    calls.Flush();
    EXPECT_EQ(doc.Undo().Stack().index(), 1);

    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(doc.StoreBytes() == before);
    EXPECT_FALSE(doc.Study().has_value());
    EXPECT_EQ(doc.IsModified(), 0);
    Command(ID_EDIT_REDO);
    EXPECT_TRUE(doc.StoreBytes() == withStudy);
    ASSERT_TRUE(doc.Study().has_value());
    EXPECT_TRUE(*doc.Study() == outcome.study);
}

// The analyser's mask is the design's: Design Properties and its undo keep
// the chosen mask, and the entry a restored row shows is its choice.
TEST_F(DesignUndoTest, TheDisplayMaskSurvivesDesignPropertiesAndAnUndoneChoiceCanBeTakenAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenGoldenWithList());
    ELModel* mask = Model(kSlotSpectrumAnalyser, "Display Mask");
    ASSERT_NE(mask, nullptr);
    std::vector<std::string> entries;
    mask->GetChoices(entries);
    ASSERT_GE(entries.size(), 2u);
    const std::string first = mask->NQStringSource::GetText();
    const auto other =
        std::find_if(entries.begin(), entries.end(), [&](const std::string& e) { return e != first; });
    ASSERT_NE(other, entries.end());
    const std::string chosen = *other;

    ASSERT_TRUE(ApplyEdit(*mask, EditValue::Text(chosen)).Taken());
    calls.Flush();
    ASSERT_EQ(mask->NQStringSource::GetText(), chosen);
    ASSERT_EQ(doc.OnCommand(ID_DESIGN_PROPERTIES), 1);
    calls.Flush();
    EXPECT_EQ(mask->NQStringSource::GetText(), chosen) << "Design Properties";
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(mask->NQStringSource::GetText(), chosen) << "undo of Design Properties";
    Command(ID_EDIT_REDO);
    EXPECT_EQ(mask->NQStringSource::GetText(), chosen) << "redo of Design Properties";
    Command(ID_EDIT_UNDO);

    // Undo the mask's choice: the row shows the first entry again, and the
    // entry chosen before can be taken again, a step of its own.
    const std::vector<BYTE> withChoice = doc.StoreBytes();
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(mask->NQStringSource::GetText(), first);
    EXPECT_EQ(doc.Undo().Stack().index(), 0);
    ASSERT_TRUE(ApplyEdit(*mask, EditValue::Text(chosen)).Taken());
    calls.Flush();
    EXPECT_EQ(mask->NQStringSource::GetText(), chosen);
    EXPECT_EQ(doc.Undo().Stack().index(), 1);
    EXPECT_TRUE(doc.StoreBytes() == withChoice);
}
