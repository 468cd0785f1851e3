// The transient simulation of the default design (LXQ3683, 868.05 to
// 869.95 MHz in 100 kHz channels, PD frequency 1 MHz) as a recalculation
// runs it: the channel change from the first to the last channel and a
// power-on to the middle of the band, each with its calculated Stop Time.
// The channel change should take under 20 ms; each reports the time per
// integration step ("per_step", at most 25 ns), the last one on a long run
// where the set-up of a run no longer counts, and the factor computations
// of one recalculation ("factors": the steps whose exponentials were
// computed; "short_steps": those taken on from a kept step by a series).
// Each labels itself with a hash of the run's waveforms, lock times and
// step count, so that a change meant to keep the numbers can show that it
// kept every bit of them.

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "chipdata/design_stand_ins.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/templates.h"
#include "design/design_table.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/time_domain.h"
#include "synth/vco.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file of the staged installation: below the installation folder, or
// below the build tree's stage/ when the benchmark runs from the build tree.
std::string Staged(const std::string& below) {
    for (const std::string& root : {InstallFolder(), InstallFolder() + "stage/"})
        if (fs::exists(root + below)) return root + below;
    return {};
}

// The design, built as a new design is: templates, chip, settings, and the
// objects the transient reads with the neighbours they read.
class Design {
public:
    Design() {
        m_templates.LoadFile(Staged("res/templates.dat"));
        m_scope = std::make_unique<ScopedTemplateManager>(&m_templates);
        EncChipLibManager library;
        library.SetLibraryName(Staged("lib/Chip/Corvane.lib"));
        if (library.OpenLibrary() != 1 || library.LoadChip("LXQ3683", &m_chip) != 1) return;
        m_doc.SetMessageBox(&m_box);
        m_doc.SetMessageWindow(&m_log);
        m_context = std::make_unique<QELDesignContext>(&m_doc);
        Add<ELOCrystalOsc>(kSlotCrystal);
        Add<ELO_PLL>(kSlotPLL);
        Add<ELO_VCO>(kSlotVCO);
        Add<ELOFrequency>(kSlotFrequency);
        filter = &Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
        Add<ELO_LockDetect>(kSlotLockDetect);
        transient = &Add<ELOTimeDomain>(kSlotTimeDomain);
        ConnectDesignInputs(*m_context, kSlotTimeDomain);

        auto s = WizardDesignSettings(m_chip, "LXQ3683");
        s->flags |= DS_NEW_DESIGN;
        m_context->SetPendingSettings(std::move(s));
        m_context->ApplyDesign(1);
        m_context->GetSettings().flags |= DS_FULL_RECALC;
        m_doc.GetRecalcManager()->Recalc(1);
        m_context->GetSettings().flags &= ~(DS_NEW_DESIGN | DS_EDITING | DS_FULL_RECALC);
    }
    ~Design() {
        m_context.reset();
        m_doc.ReleaseChildren();
    }

    // One run of the transient as a recalculation starts it; false on failure.
    bool Run() {
        try {
            transient->Recalculate(nullptr, 1);
        } catch (...) {
            return false;
        }
        return transient->LastRun().time.count > 0;
    }

    ELOTimeDomain* transient = nullptr;
    ELO_LoopFilterP3C* filter = nullptr;

private:
    template <class T> T& Add(int slot) {
        auto* object = new T(*m_context);
        m_doc.AddChild(object);
        object->AttachTemplate();
        object->Refresh(0);
        m_context->SetObject(slot, object);
        BindDesignNeighbours(*m_context, slot);
        m_context->AddUser(object);
        return *object;
    }

    ELObjTemplateManager m_templates;
    std::unique_ptr<ScopedTemplateManager> m_scope;
    ChipData m_chip;
    CNQWorkbookDoc m_doc;
    RecordingMessageBox m_box;
    RecordingMessageLog m_log;
    std::unique_ptr<QELDesignContext> m_context;
};

// FNV-1a over the bytes of the values, in order.
class Hash {
public:
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            m_value = (m_value ^ bytes[i]) * 0x100000001b3ULL;
    }
    void Add(const Vector<double>& v) {
        Add(&v.count, sizeof v.count);
        Add(v.items, sizeof(double) * static_cast<std::size_t>(v.count));
    }
    std::string Text() const {
        char text[32];
        std::snprintf(text, sizeof text, "hash=%016llx", static_cast<unsigned long long>(m_value));
        return text;
    }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

// The hash of the last run: its six waveforms, the lock times it found and
// handed over, and its step count.
std::string RunHash(const TransientResult& run) {
    Hash h;
    for (const Vector<double>* v : {&run.time, &run.vcoFrequency, &run.pdOutput, &run.nodeVoltage,
                                    &run.phaseError, &run.lockDetectOutput})
        h.Add(*v);
    h.Add(run.lockTimes, sizeof run.lockTimes);
    h.Add(run.standing, sizeof run.standing);
    const std::int32_t steps = run.record.stepCount;
    h.Add(&steps, sizeof steps);
    return h.Text();
}

// stopTime 0: the calculated Stop Time.
void RunTransient(benchmark::State& state, int kind, double stopTime) {
    Design design;
    if (!design.transient) {
        state.SkipWithError("the staged chip library or templates did not load");
        return;
    }
    design.transient->m_lockTime.SelectId(kind);
    if (stopTime > 0) {
        design.transient->m_stopTime.SetValue(stopTime, false);
        design.transient->m_stopTime.ModifyFlags(0, ELD_USER_VALUE);
    }
    if (!design.Run()) {
        state.SkipWithError("the transient run failed");
        return;
    }
    double steps = 0;
    std::int64_t factors = 0, shortSteps = 0;
    for (auto _ : state) {
        const std::int64_t factorsBefore = design.filter->FactorsComputed();
        const std::int64_t shortBefore = design.filter->ShortSteps();
        design.Run();
        steps += design.transient->LastRun().record.stepCount;
        factors = design.filter->FactorsComputed() - factorsBefore;
        shortSteps = design.filter->ShortSteps() - shortBefore;
    }
    state.SetLabel(RunHash(design.transient->LastRun()));
    state.counters["steps"] = design.transient->LastRun().record.stepCount;
    // Of the last recalculation (one run, or two where the first went on
    // past the Stop Time to find the one its lock times need).
    state.counters["factors"] = static_cast<double>(factors);
    state.counters["short_steps"] = static_cast<double>(shortSteps);
    state.counters["per_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TransientChannelChange(benchmark::State& state) {
    RunTransient(state, ELOTimeDomain::kChannelChange, 0.0);
}
BENCHMARK(BM_TransientChannelChange)->Unit(benchmark::kMillisecond);

void BM_TransientPowerOn(benchmark::State& state) {
    RunTransient(state, ELOTimeDomain::kPowerOn, 0.0);
}
BENCHMARK(BM_TransientPowerOn)->Unit(benchmark::kMillisecond);

// The same channel change run on for 10 ms (10000 reference cycles): the
// cost of a step without the set-up of a run.
void BM_TransientChannelChangeLong(benchmark::State& state) {
    RunTransient(state, ELOTimeDomain::kChannelChange, 10e-3);
}
BENCHMARK(BM_TransientChannelChangeLong)->Unit(benchmark::kMillisecond);

} // namespace
