// The report's "Summary of Settings" is read from the parameters: a design
// without a window (a batch run's) sums its settings up in the lines the
// parameter list of the same design shows in a window, row for row, as it
// opens and after each choice of every choice row (by which the objects show
// and hide rows: the preset's measurement, the duty cycle, the PA's levels,
// the lock detector, the propagation model...). So
// the text report, the PDF and the Report page hold the same lines.

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "core/parameters/template_links.h"
#include "design/design_slots.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kGoldens[] = {
    "template_default.qel",
    "template_433_ism_transceiver.qel",
    "template_868_srd_transmitter.qel",
    "lxq3683_fsk_transceiver.qel",
    "lxq3683_ask_868_transmit_only.qel",
    "lxq3687_gfsk_433.qel",
    "analyser_preset_and_mask.qel",
    "built_loop_filter.qel",
};

// One kept design opened twice on this thread: alone, as a batch run opens
// it, and with its parameter list's rows, bold at the top level, as a
// window shows them.
struct DesignTwice {
    explicit DesignTwice(const std::string& name) : templates(&ShippedTemplates()), installed(&calls) {
        const auto bytes = ReadWholeFile(std::string(QEL_TEST_DATA_DIR) + "/golden/" + name);
        EXPECT_TRUE(bytes) << name;
        if (!bytes) return;
        rows.SetDefaultRowStyle(EdListRow::kStyleBoldTopLevel);
        windowed.SetEditList(&rows);
        for (DesignDocument* doc : {&alone, static_cast<DesignDocument*>(&windowed)}) {
            doc->SetMessageBox(&box);
            doc->SetMessageWindow(&log);
            doc->LoadBytes(*bytes, name);
            doc->OpenDesign();
            SettleDesign(calls, *doc);
        }
    }
    ~DesignTwice() {
        rows.ReleaseHandler();
        rows.Clear();
        windowed.SetEditList(nullptr);
    }
    std::vector<std::string> ListedRows() const {
        std::vector<std::string> lines;
        rows.CollectText(lines);
        return lines;
    }
    // The choice typed into the same row of both; whether both took it.
    bool Choose(int slot, const std::string& name, const std::string& choice) {
        bool taken = true;
        for (DesignDocument* doc : {&alone, static_cast<DesignDocument*>(&windowed)}) {
            ELModel* model = doc->Context().GetObject(slot)->FindModel(name.c_str());
            taken = model && ApplyEdit(*model, EditValue::Text(choice)).Taken() && taken;
            SettleDesign(calls, *doc);
        }
        return taken;
    }

    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    RecordingMessageLog log;
    DesignDocument alone;
    QELStudioDoc windowed;
    EdListModel rows;
};

// The choices a template's links show (those of the blocks inside
// included): the objects show and hide rows by them.
void AddChoices(const ELTemplateBlockLink& block, std::vector<std::string>& names) {
    const auto& links = block.GetLinks();
    for (int i = 0; i < links.GetCount(); ++i) {
        const ELVariable* v = links[i].variable;
        if (v && v->GetKind() == kSymbolKindELModel &&
            std::find(names.begin(), names.end(), v->GetName()) == names.end())
            names.push_back(v->GetName());
        for (int j = 0; j < links[i].blocks.count; ++j)
            AddChoices(links[i].blocks[j], names);
    }
}

std::vector<std::string> Choices(ELObject& object) {
    std::vector<std::string> names;
    if (object.GetTemplateLink()) AddChoices(*object.GetTemplateLink(), names);
    return names;
}

} // namespace

TEST(SettingsSummary, EveryKeptDesignSumsUpTheRowsItsListShows) {
    for (const char* name : kGoldens) {
        SCOPED_TRACE(name);
        DesignTwice design(name);
        const std::vector<std::string> rows = design.ListedRows();
        EXPECT_GT(rows.size(), 50u);
        EXPECT_EQ(design.alone.SettingsSummary(), rows);
        EXPECT_EQ(design.windowed.SettingsSummary(), rows);
    }
}

TEST(SettingsSummary, EachChoiceShowsTheSameRowsWithOrWithoutAList) {
    for (const char* name : {"lxq3683_fsk_transceiver.qel", "lxq3683_ask_868_transmit_only.qel"}) {
        DesignTwice design(name);
        int taken = 0;
        for (int slot = 0; slot < kDesignSlotCount; ++slot) {
            ELObject* object = design.alone.Context().GetObject(slot);
            if (!object) continue;
            for (const std::string& parameter : Choices(*object)) {
                std::vector<std::string> choices;
                object->FindModel(parameter.c_str())->GetChoices(choices);
                const std::string before = object->FindModel(parameter.c_str())->NQStringSource::GetText();
                for (const std::string& choice : choices) {
                    SCOPED_TRACE(std::string(name) + ": " + object->GetName() + "." + parameter + " = " +
                                 choice);
                    if (!design.Choose(slot, parameter, choice)) continue;
                    ++taken;
                    EXPECT_EQ(design.alone.SettingsSummary(), design.ListedRows());
                }
                design.Choose(slot, parameter, before);
            }
        }
        EXPECT_GT(taken, 20) << name;
    }
}
