// A full recalculation of the synthesizer objects of the default design
// (LXQ3683, 868-870 MHz, FSK 9600 bit/s, 10 MHz PD, 30 kHz loop): crystal,
// PLL, loop filter, lock detect, VCO, channel frequency, the frequency-domain
// analysis with its noise, spurs and the report's figures.
// No transient simulation. Every parameter edit runs one, so it must stay
// well below a frame (target: under 5 ms).

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "chipdata/design_settings.h"
#include "chipdata/design_stand_ins.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/string_source.h"
#include "core/parameters/templates.h"
#include "design/design_table.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/freq_domain.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/vco.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// The new-design wizard's settings for the default design; null when the
// staged chip library has no LXQ3683.
std::unique_ptr<DesignSettings> DefaultDesignSettings() {
    EncChipLibManager manager;
    manager.SetLibraryName(InstallFolder() + "lib/Chip/Corvane.lib");
    ChipData chip;
    if (manager.OpenLibrary() != 1 || manager.LoadChip("LXQ3683", &chip) != 1) return nullptr;
    WizardChoice choice;
    choice.setupFrequency = 10e6;
    return WizardDesignSettings(chip, "LXQ3683", choice);
}

struct SynthDesign {
    SynthDesign() : m_templates(&m_manager) {
        m_manager.LoadFile(InstallFolder() + "res/templates.dat");
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
        context = std::make_unique<QELDesignContext>(&doc);
        context->SetViews(&views);
        context->SetDialogs(&dialogs);
        Add<ELOCrystalOsc>(kSlotCrystal);
        Add<ELO_PLL>(kSlotPLL);
        Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
        Add<ELO_LockDetect>(kSlotLockDetect);
        Add<ELO_VCO>(kSlotVCO);
        Add<ELOFrequency>(kSlotFrequency);
        Add<ELOFreqDomain>(kSlotFreqDomain);
        Add<PLLReport>(kSlotReport);
        for (int slot : {kSlotFreqDomain, kSlotReport})
            ConnectDesignInputs(*context, slot);
        auto settings = DefaultDesignSettings();
        if (!settings) return;
        settings->flags |= DS_NEW_DESIGN;
        context->SetPendingSettings(std::move(settings));
        context->ApplyDesign(1);
        RecalcAll();
        views.BindAll(context->GetObjects());
    }
    ~SynthDesign() {
        context.reset();
        doc.ReleaseChildren();
    }
    template <class T> void Add(int slot) {
        auto* object = new T(*context);
        doc.AddChild(object);
        object->AttachTemplate();
        object->Refresh(0);
        context->SetObject(slot, object);
        BindDesignNeighbours(*context, slot);
        context->AddUser(object);
    }
    void RecalcAll() {
        context->GetSettings().flags |= DS_FULL_RECALC;
        doc.GetRecalcManager()->Recalc(1);
        context->GetSettings().flags &= ~(DS_NEW_DESIGN | DS_EDITING | DS_FULL_RECALC);
    }

    CNQWorkbookDoc doc;
    RecordingMessageBox box;
    RecordingMessageLog log;
    KeptLabelViews views;
    CancelledDesignDialogs dialogs;
    std::unique_ptr<QELDesignContext> context;

private:
    ELObjTemplateManager m_manager;
    ScopedTemplateManager m_templates;
};

void BM_SynthesizerFullRecalc(benchmark::State& st) {
    if (!std::getenv("QELSTUDIO_HOME")) ::setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
    SynthDesign design;
    auto* analysis = dynamic_cast<ELOFreqDomain*>(design.context->GetObject(kSlotFreqDomain));
    auto* report = dynamic_cast<PLLReport*>(design.context->GetObject(kSlotReport));
    if (!analysis || analysis->PointCount() < 2 || !report || !report->m_tableValid) {
        st.SkipWithError("the default design did not analyse: is the installation staged?");
        return;
    }
    for (auto _ : st) {
        report->m_tableValid = 0;
        design.RecalcAll();
        benchmark::DoNotOptimize(report->m_jitter.value);
    }
    // Each pass must have run the analysis again.
    if (!report->m_tableValid) st.SkipWithError("the pass did not reach the analysis");
    st.counters["points"] = analysis->PointCount();
}
BENCHMARK(BM_SynthesizerFullRecalc)->Unit(benchmark::kMillisecond);

} // namespace
