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
#include "core/network/workbook_doc.h"
#include "core/parameters/string_source.h"
#include "core/parameters/templates.h"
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

// A value label of the block schematic that keeps its text.
class Label : public ELStringView {
public:
    void SetText(const char* text) override { m_text = text ? text : ""; }
    std::string GetText() override { return m_text; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return false; }
    void Redraw() override {}

private:
    std::string m_text;
};

class Schematic : public IBlockSchematic {
public:
    int GetPartBits() const override { return m_bits; }
    void ClearPartBits(int bits) override { m_bits &= ~bits; }
    ELStringView* LinkComponent(int, const char* name, int) override {
        auto& label = m_labels[name ? name : ""];
        if (!label) label = std::make_unique<Label>();
        return label.get();
    }
    void UpdateFromSettings(const DesignSettings&) override { m_bits = ~0; }

private:
    int m_bits = ~0;
    std::map<std::string, std::unique_ptr<Label>> m_labels;
};

class NoDialogs : public IDesignDialogs {
public:
    bool RunOptionsDialog(int&) override { return false; }
    bool RunFrequencyWizard(ChipConfig&) override { return false; }
};

// The new-design wizard's settings for the default design; null when the
// staged chip library has no LXQ3683.
std::unique_ptr<DesignSettings> DefaultDesignSettings() {
    EncChipLibManager manager;
    manager.SetLibraryName(InstallFolder() + "lib/Chip/Corvane.lib");
    ChipData chip;
    if (manager.OpenLibrary() != 1 || manager.LoadChip("LXQ3683", &chip) != 1) return nullptr;
    auto s = std::make_unique<DesignSettings>();
    s->chipData = chip.Clone();
    s->SetChip("LXQ3683");
    s->channelWidth = 100e3;
    s->channelSpacing = 100e3;
    s->firstChannelCentre = 868.05e6;
    s->lastChannelCentre = 868.05e6 + 19 * 100e3;
    s->lowerBandEdge = 868.0e6;
    s->upperBandEdge = 870.0e6;
    s->vcoDivider = 1;
    s->fractionalModulus = TruncateToInt32(chip.fracModulus.value);
    s->setupFrequency = 10e6; // PD target
    s->dataRate = 9600.0;
    s->SetModulation(ModulationName(MOD_FSK));
    s->modulationDepth = 100.0;
    s->deviation = 20e3;
    s->crystalFrequency = 10e6;
    s->flags |= DS_CRYSTAL_GIVEN;
    return s;
}

struct SynthDesign {
    SynthDesign() : m_templates(&m_manager) {
        m_manager.LoadFile(InstallFolder() + "res/templates.dat");
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
        context = std::make_unique<QELDesignContext>(&doc);
        context->SetSchematic(&schematic);
        context->SetDialogs(&dialogs);
        Add<ELOCrystalOsc>(kSlotCrystal);
        Add<ELO_PLL>(kSlotPLL);
        Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
        Add<ELO_LockDetect>(kSlotLockDetect);
        Add<ELO_VCO>(kSlotVCO);
        Add<ELOFrequency>(kSlotFrequency);
        Add<ELOFreqDomain>(kSlotFreqDomain);
        Add<PLLReport>(kSlotReport);
        for (int slot = 0; slot < kDesignSlotCount; ++slot)
            if (ELObject* object = context->GetObject(slot)) object->ConnectInputs();
        auto settings = DefaultDesignSettings();
        if (!settings) return;
        settings->flags |= DS_NEW_DESIGN;
        context->SetPendingSettings(std::move(settings));
        context->ApplyDesign(1);
        RecalcAll();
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
    Schematic schematic;
    NoDialogs dialogs;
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
