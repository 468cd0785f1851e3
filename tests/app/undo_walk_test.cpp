// Undo and redo over long seeded walks of edits on kept designs, with no
// window: typed values and choices through the parameter list's own edit
// path, typing it refuses (garbage, values beyond a row's limits, a name no
// entry has), the value keys (Home, Page Up, Page Down) on numbers and
// choices, the rows' icons and menus, Build, Design Properties, the
// Frequency Worksheet, Options, a new study set-up, channel edits, edits
// the objects refuse in whole or in part (a sweep whose start lies above its
// stop or that has no width, a channel outside the band) and bursts of Undo
// and Redo in the middle of the walk. Each step's file opens again, without
// a refusal, as the same file; undoing everything gives back every step's
// file on the way and the file opened; redoing everything gives back every
// step's file up to the last; and the parameter list shows what the same
// file opened afresh shows.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "chipdata/chip_config.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "core/parameters/context_menu.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_figures.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/common/design_fixture.h"
#include "tests/common/receiver_toggle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWalkSeeds = 20;
constexpr int kWalkSteps = 200;
// The kept designs walked, one after the other by seed.
const char* const kWalkedDesigns[] = {"lxq3683_fsk_transceiver", "template_433_ism_transceiver",
                                      "lxq3683_ask_868_transmit_only", "lxq3687_gfsk_433",
                                      "template_868_srd_transmitter"};
// The walks whose file is opened again at every step, on three designs and
// in three groups (see below) so that the groups take about as long; the
// others open their last file again. Seeds 3 (the ASK transmitter) and 7
// (the 433 MHz template) once reopened with another Duty Cycle row after a
// Design Properties step whose passes stopped at a data rate the worksheet
// had doubled past the chip's.
constexpr unsigned kSeedsReopenedAtEveryStep[] = {3, 7, 9};
const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

std::string WalkedDesign(unsigned seed) {
    return std::string(QEL_TEST_DATA_DIR) + "/golden/" +
           kWalkedDesigns[(seed - 1) % std::size(kWalkedDesigns)] + ".qel";
}

// What a shown row of the parameter list shows: caption, value, colours,
// the link icon and whether the value takes typing.
std::string RowLook(EdListRow& row) {
    std::ostringstream look;
    look << row.caption << " | " << row.textColour;
    for (EdListSubItem* cell = row.FirstCell(); cell; cell = cell->m_pNext) {
        if (ELStringSubItem* text = cell->AsTextCell())
            look << " | " << text->GetText() << " c" << text->GetTextColour() << " b" << text->GetBackColour()
                 << (text->IsEditable() ? " edit" : " fixed");
        else if (ELIconSubItem* icon = cell->AsIconCell())
            look << " | icon " << icon->iconIndex << '/' << icon->iconState;
    }
    return look.str();
}

std::vector<std::string> ListLook(const EdListModel& rows) {
    std::vector<std::string> out;
    for (EdListRow* row : rows.ShownRows())
        out.push_back(RowLook(*row));
    return out;
}

// A design with its parameter list, opened from bytes and settled.
struct OpenDesignWithList {
    OpenDesignWithList(std::vector<BYTE> bytes, IDesignWizardRunner* wizard,
                       const std::string& path = kGolden)
        : design(std::make_unique<QELStudioDoc>(&box)) {
        QELStudioDoc& doc = *design.doc;
        doc.SetWizardRunner(wizard);
        doc.LoadBytes(std::move(bytes), path);
        doc.SetMessageWindow(&log);
        doc.OpenDesign();
        // The Frequency Worksheet and Options, as the walk answers them.
        doc.Context().SetDialogs(&dialogs);
    }
    QELStudioDoc& Doc() { return *design.doc; }
    RecordingMessageBox box;
    RecordingMessageLog log;
    RecordingDesignDialogs dialogs;
    DesignWindows design;
};

struct UndoWalk : ::testing::Test {
    UndoWalk() : templates(&ShippedTemplates()), installed(&calls) {}

    std::vector<BYTE> Golden(const std::string& path = kGolden) {
        auto bytes = ReadWholeFile(path);
        return bytes ? *bytes : std::vector<BYTE>{};
    }

    // The parameters of the rows shown now, of one kind.
    template <typename T> std::vector<T*> Shown(EdListModel& rows) {
        std::vector<T*> out;
        for (EdListRow* row : rows.ShownRows())
            if (auto* p = dynamic_cast<T*>(row->variable)) out.push_back(p);
        return out;
    }

    // One random action of the user; what it is, for the failure's trace.
    std::string Step(OpenDesignWithList& d, std::mt19937& rng) {
        QELStudioDoc& doc = d.Doc();
        EdListModel& rows = *d.design.rows;
        auto pick = [&](const auto& items) {
            return items[std::uniform_int_distribution<std::size_t>(0, std::size(items) - 1)(rng)];
        };
        auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
        // A burst of Undo and Redo goes on, one press a step.
        if (!burst.empty()) {
            const unsigned id = burst.front();
            burst.erase(burst.begin());
            doc.OnUndoCommand(id);
            return id == ID_EDIT_UNDO ? "Undo" : "Redo";
        }
        auto* start =
            dynamic_cast<ELDouble*>(FindDesignParameter(doc.Context(), "FREQ_DOMAIN.Start Frequency"));
        auto* stop =
            dynamic_cast<ELDouble*>(FindDesignParameter(doc.Context(), "FREQ_DOMAIN.Stop Frequency"));
        auto* channel =
            dynamic_cast<ELDouble*>(FindDesignParameter(doc.Context(), "FREQUENCY.Channel Frequency"));
        if (!start || !stop || !channel) return "no sweep or channel";
        // A refused sweep stops every pass at the analysis: half the time
        // the user takes a typed Start back to its calculated value at once.
        if (!(start->Value() < stop->Value()) && start->HasFlag(ELD_USER_VALUE) && chance(2)) {
            if (ELStringSubItem* cell = start->GetRow() ? start->GetRow()->GetTextCell() : nullptr) {
                cell->OnKey(kKeyHome);
                return "Home on Start Frequency";
            }
        }
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        if (kind < 36) {
            std::vector<ELDouble*> numbers = Shown<ELDouble>(rows);
            if (numbers.empty()) return "no number";
            ELDouble* p = pick(numbers);
            const double factors[] = {0.5, 0.8, 0.95, 1.05, 1.25, 2.0};
            const double x = p->Value() != 0 ? p->Value() * pick(factors) : 1.0;
            ApplyEdit(*p, EditValue::Number(x));
            return "type " + p->GetCaption();
        }
        if (kind < 48) {
            std::vector<ELModel*> choices = Shown<ELModel>(rows);
            if (choices.empty()) return "no choice";
            ELModel* p = pick(choices);
            std::vector<std::string> entries;
            p->GetChoices(entries);
            if (entries.empty()) return "no entries";
            const std::string entry = pick(entries);
            ApplyEdit(*p, EditValue::Text(entry));
            return "choose " + p->GetCaption() + " = " + entry;
        }
        if (kind < 61) {
            // The value keys, on a number or a choice, as the list hands them on.
            std::vector<ELVariable*> shown = Shown<ELVariable>(rows);
            if (shown.empty()) return "no row";
            ELVariable* p = pick(shown);
            const int keys[] = {kKeyHome, kKeyPageUp, kKeyPageDown};
            const int key = pick(keys);
            ELStringSubItem* cell = p->GetRow() ? p->GetRow()->GetTextCell() : nullptr;
            if (!cell) return "key on a hidden row";
            if (key == kKeyPageUp || key == kKeyPageDown) doc.Undo().NoteStepKey();
            cell->OnKey(key);
            return "key " + std::to_string(key) + " on " + p->RowName();
        }
        if (kind < 65) {
            // A click on a row's icon: a check box, an alternate, the link
            // state back to the program's value.
            std::vector<ELVariable*> clickable;
            for (ELVariable* p : Shown<ELVariable>(rows))
                if (ELIconSubItem* icon = p->GetRow()->GetIconCell(); icon && icon->IsActive())
                    clickable.push_back(p);
            if (clickable.empty()) return "no icon";
            ELVariable* p = pick(clickable);
            p->GetRow()->GetIconCell()->Activate();
            return "icon of " + p->RowName();
        }
        if (kind < 68) {
            // A command of a number's menu that changes its row.
            const unsigned commands[] = {ID_PARAM_USER_OVERRIDE, ID_PARAM_SET_UNUSED,
                                         ID_PARAM_OVERRIDE_LIBRARY, ID_PARAM_ENG_MULTIPLIERS};
            const unsigned id = pick(commands);
            std::vector<ELDouble*> offering;
            for (ELDouble* p : Shown<ELDouble>(rows)) {
                ContextMenu menu;
                p->GetContextMenu(menu);
                if (menu.Contains(static_cast<int>(id)) && menu.QueryState(static_cast<int>(id)).enabled)
                    offering.push_back(p);
            }
            if (offering.empty()) return "no menu offers " + std::to_string(id);
            ELDouble* p = pick(offering);
            ContextMenu menu;
            p->GetContextMenu(menu);
            menu.Run(static_cast<int>(id));
            return "menu " + std::to_string(id) + " of " + p->RowName();
        }
        if (kind < 73) {
            // Typing the row refuses, or reads as it can: garbage, nothing,
            // a number past any limit, a negative one, a name no entry has.
            std::vector<ELVariable*> shown = Shown<ELVariable>(rows);
            if (shown.empty()) return "no row";
            ELVariable* p = pick(shown);
            const char* const typed[] = {"abc", "",      "1e999",  "-1e30", "-7",
                                         "0",   "12 zz", "1e-300", "zzz",   "  "};
            const std::string text = pick(typed);
            ApplyEdit(*p, EditValue::Text(text));
            return "type \"" + text + "\" into " + p->RowName();
        }
        if (kind < 76) {
            doc.OnCommand(ID_BUILD_LOOP_FILTER);
            return "Build";
        }
        if (kind < 80) {
            doc.OnCommand(ID_DESIGN_PROPERTIES);
            return "Design Properties";
        }
        if (kind < 84) {
            // The worksheet's plan at another data rate, or cancelled.
            const double factors[] = {0.5, 2.0, 0.0};
            const double factor = pick(factors);
            d.dialogs.wizard = [factor](ChipConfig& plan) {
                if (factor == 0.0) return false;
                plan.dataRate *= factor;
                return true;
            };
            doc.OnCommand(ID_FREQUENCY_WORKSHEET);
            return factor == 0.0
                       ? "Frequency Worksheet cancelled"
                       : std::string("Frequency Worksheet, data rate times ") + (factor > 1 ? "2" : "0.5");
        }
        if (kind < 86) {
            // The one box Options shows: frequency pulling in ASK.
            d.dialogs.optionsConfirm = true;
            d.dialogs.optionsAnswer = doc.Context().GetOptions() ^ kOptionSimulatePullingInASK;
            doc.OnCommand(ID_OPTIONS);
            return "Options";
        }
        if (kind < 89) {
            StudyOutcome outcome;
            outcome.study.kind = DesignStudy::kSweep;
            StudyInput input;
            input.path = "RADIO_LINK.Req'd Range";
            input.range = {StudyRange::kLinear, 100, 500, std::uniform_int_distribution<int>(2, 9)(rng), {}};
            outcome.study.inputs.push_back(input);
            outcome.study.figures = {"RADIO_LINK.Link Margin"};
            doc.AdoptStudyOutcome(outcome);
            return "study of " + std::to_string(input.range.points) + " points";
        }
        if (kind < 92) {
            const double offsets[] = {-200e3, -100e3, 100e3, 200e3};
            ApplyEdit(*channel, EditValue::Number(channel->Value() + pick(offsets)));
            return "channel";
        }
        if (kind < 94) {
            // The analysis refuses a sweep whose start lies above its stop,
            // or one of no width; the values themselves are taken.
            const bool above = chance(2);
            ApplyEdit(*start, EditValue::Number(above ? stop->Value() * 2 : stop->Value()));
            return above ? "Start above Stop" : "a sweep of no width";
        }
        if (kind < 96) {
            // Far outside the band: refused or brought into the band.
            const double outside[] = {-50e6, 50e6};
            ApplyEdit(*channel, EditValue::Number(channel->Value() + pick(outside)));
            return "channel outside the band";
        }
        // Undo pressed a few times, then Redo some of them: the first press
        // now, the others at the next steps.
        const int undos = std::uniform_int_distribution<int>(1, 4)(rng);
        const int redos = std::uniform_int_distribution<int>(0, undos)(rng);
        burst.assign(static_cast<std::size_t>(undos - 1), ID_EDIT_UNDO);
        burst.insert(burst.end(), static_cast<std::size_t>(redos), ID_EDIT_REDO);
        doc.OnUndoCommand(ID_EDIT_UNDO);
        return "Undo";
    }

    // The presses of a burst of Undo and Redo still to come.
    std::vector<unsigned> burst;
    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    ToggleReceiver wizard;
};

// The file of each step, by the stack's index: what undo and redo give back.
struct Walked {
    std::vector<std::vector<BYTE>> files;
    std::vector<DesignUndoState> states;
    std::vector<std::string> steps;
    // The walk stopped at a file that did not come back (reported).
    bool stopped = false;
};

// Which records of two states differ, by object and parameter.
std::string StateDifference(const DesignUndoState& a, const DesignUndoState& b) {
    std::string out;
    if (a.head != b.head) out += " head;";
    if (a.study != b.study) out += " study;";
    for (std::size_t i = 0; i < a.objects.size() && i < b.objects.size(); ++i) {
        // By their records: the states may be of two documents.
        if (a.objects[i].record == b.objects[i].record && a.objects[i].parameters == b.objects[i].parameters)
            continue;
        ELObject* object = a.objects[i].object;
        out += std::string(" ") + object->GetName() + ":";
        if (a.objects[i].record != b.objects[i].record) out += " record";
        for (std::size_t p : ChangedParameters(a.objects[i], b.objects[i]))
            out += " " + object->GetParameterRows()[p].parameter->RowName();
        out += ";";
    }
    return out;
}

// The file a design saves is the file it saves once opened again: what a
// design holds after any edit, refused parts included, is what opens.
::testing::AssertionResult OpensAsItSaves(UndoWalk& t, const std::vector<BYTE>& bytes,
                                          const DesignUndoState& state) {
    DesignDocument again;
    try {
        again.LoadBytes(bytes, kGolden);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "opened again, it is refused: " << e.what();
    }
    again.OpenDesign();
    SettleDesign(t.calls, again);
    const std::vector<BYTE> reopened = again.StoreBytes();
    if (reopened == bytes) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < bytes.size() && i < reopened.size() && bytes[i] == reopened[i])
        ++i;
    return ::testing::AssertionFailure() << "opened again, it saves other bytes from byte " << i << " ("
                                         << StateDifference(again.CaptureState(), state) << ")";
}

// Random actions until the stack holds `steps` steps (many actions change
// nothing the file holds and make none), or `actions` were taken. With
// reopen, each step's file is opened again and must save as itself.
Walked Walk(UndoWalk& t, OpenDesignWithList& d, unsigned seed, int steps, int actions, bool reopen = false) {
    std::mt19937 rng(seed);
    t.burst.clear();
    Walked w;
    w.files.push_back(d.Doc().StoreBytes());
    w.states.push_back(d.Doc().CaptureState());
    w.steps.push_back("opened");
    for (int i = 0; i < actions && d.Doc().Undo().Stack().index() < steps; ++i) {
        const int before = d.Doc().Undo().Stack().index();
        const std::string step = t.Step(d, rng);
        SettleDesign(t.calls, d.Doc());
        const int index = d.Doc().Undo().Stack().index();
        if (step == "Undo" || step == "Redo") {
            // An Undo or Redo in the walk gives back the file of the step it
            // reaches; the steps after it stay for Redo.
            const bool same = d.Doc().StoreBytes() == w.files[index];
            EXPECT_TRUE(same) << "after action " << i << ", " << step << " to step " << index << " ("
                              << w.steps[index] << ") did not give back its file:"
                              << StateDifference(d.Doc().CaptureState(), w.states[index]);
            if (!same) {
                w.stopped = true;
                break;
            }
        } else {
            // A new step drops those after it, as the stack does.
            const std::size_t kept =
                index != before ? index + 1 : std::max<std::size_t>(w.files.size(), index + 1);
            w.files.resize(kept);
            w.states.resize(kept);
            w.steps.resize(kept);
            w.files[index] = d.Doc().StoreBytes();
            w.states[index] = d.Doc().CaptureState();
            // An action that made no step (refused, or joined to the step
            // before) leaves the step its name.
            if (index != before || w.steps[index].empty()) w.steps[index] = step;
        }
        if (reopen) {
            const ::testing::AssertionResult same = OpensAsItSaves(t, w.files[index], w.states[index]);
            EXPECT_TRUE(same) << "after action " << i << " (" << step << ")";
            if (!same) {
                w.stopped = true;
                break;
            }
        }
    }
    return w;
}

} // namespace

// The seeds in groups that run side by side.
constexpr unsigned kSeedsPerGroup = 4;
struct UndoWalkSeeds : UndoWalk, ::testing::WithParamInterface<unsigned> {};

TEST_P(UndoWalkSeeds, UndoAndRedoOfEverythingGiveBackEveryStepsFile) {
    const unsigned first = GetParam() * kSeedsPerGroup + 1;
    for (unsigned seed = first; seed < first + kSeedsPerGroup; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string path = WalkedDesign(seed);
        SCOPED_TRACE(path);
        OpenDesignWithList d(Golden(path), &wizard, path);
        SettleDesign(calls, d.Doc());
        const bool everyStep =
            std::ranges::find(kSeedsReopenedAtEveryStep, seed) != std::end(kSeedsReopenedAtEveryStep);
        const Walked w = Walk(*this, d, seed, kWalkSteps, 4 * kWalkSteps, everyStep);
        QELStudioDoc& doc = d.Doc();
        if (w.stopped) continue;
        EXPECT_EQ(w.files.size(), kWalkSteps + 1u) << "the walk ran out of actions";
        if (!everyStep) {
            EXPECT_TRUE(OpensAsItSaves(*this, w.files.back(), w.states.back())) << "the walk's last file";
        }
        bool same = true;
        while (same && doc.Undo().CanUndo()) {
            const int from = doc.Undo().Stack().index();
            doc.OnUndoCommand(ID_EDIT_UNDO);
            SettleDesign(calls, doc);
            const int at = doc.Undo().Stack().index();
            same = doc.StoreBytes() == w.files[at];
            EXPECT_TRUE(same) << "undo of step " << from << " (" << w.steps[from]
                              << ") did not give back its file:"
                              << StateDifference(doc.CaptureState(), w.states[at]);
        }
        if (!same) continue;
        EXPECT_EQ(doc.Undo().Stack().index(), 0);
        EXPECT_EQ(doc.IsModified(), 0);
        while (same && doc.Undo().CanRedo()) {
            doc.OnUndoCommand(ID_EDIT_REDO);
            SettleDesign(calls, doc);
            const int at = doc.Undo().Stack().index();
            same = doc.StoreBytes() == w.files[at];
            EXPECT_TRUE(same) << "redo of step " << at << " (" << w.steps[at]
                              << ") did not give back its file:"
                              << StateDifference(doc.CaptureState(), w.states[at]);
        }
        EXPECT_EQ(doc.Undo().Stack().index() + 1, static_cast<int>(w.files.size()));
    }
}

// One suite per group: each runs as a test process of its own.
static_assert(kWalkSeeds == 5 * kSeedsPerGroup);
INSTANTIATE_TEST_SUITE_P(Seeds1To4, UndoWalkSeeds, ::testing::Values(0u));
INSTANTIATE_TEST_SUITE_P(Seeds5To8, UndoWalkSeeds, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Seeds9To12, UndoWalkSeeds, ::testing::Values(2u));
INSTANTIATE_TEST_SUITE_P(Seeds13To16, UndoWalkSeeds, ::testing::Values(3u));
INSTANTIATE_TEST_SUITE_P(Seeds17To20, UndoWalkSeeds, ::testing::Values(4u));

TEST_F(UndoWalk, AfterEachUndoAndRedoTheListShowsWhatTheFileOpenedAfreshShows) {
    OpenDesignWithList d(Golden(), &wizard);
    SettleDesign(calls, d.Doc());
    const Walked w = Walk(*this, d, 7, 60, 60);
    QELStudioDoc& doc = d.Doc();
    auto compare = [&](const char* what) {
        const int at = doc.Undo().Stack().index();
        OpenDesignWithList fresh(doc.StoreBytes(), &wizard);
        SettleDesign(calls, fresh.Doc());
        EXPECT_EQ(ListLook(*d.design.rows), ListLook(*fresh.design.rows))
            << what << " to step " << at << " (" << w.steps[at] << ")";
    };
    while (doc.Undo().CanUndo()) {
        doc.OnUndoCommand(ID_EDIT_UNDO);
        SettleDesign(calls, doc);
        compare("undo");
    }
    while (doc.Undo().CanRedo()) {
        doc.OnUndoCommand(ID_EDIT_REDO);
        SettleDesign(calls, doc);
        compare("redo");
    }
}
