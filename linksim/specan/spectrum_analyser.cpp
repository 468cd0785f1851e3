#include "linksim/specan/spectrum_analyser.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "chipdata/wiz_data.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/range.h"
#include "core/parameters/edit_list_model.h"
#include "linksim/link_common.h"
#include "linksim/transmitter.h"
#include "platform/deferred_calls.h"
#include "platform/format.h"
#include "synth/freq_domain.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

constexpr double kNumTracesChoices[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
// Display bits of the pages' results.
constexpr int kFlagsData = kPlotXNoMultipliers | kPlotAutoscaleAlways | kPlotAutoscaleOnAttach;
// Eye diagrams: several sweeps of one symbol period over each other.
constexpr int kFlagsDataEye =
    kPlotYNoMultipliers | kPlotSegments | kPlotXRangeFromResult | kPlotAutoscaleOnAttach;
constexpr int kFlagsTxEye = kPlotSegments | kPlotXRangeFromResult | kPlotAutoscaleOnAttach;
constexpr int kFlagsLogFrequency =
    kPlotYNoMultipliers | kPlotXLogarithmic | kPlotXRangeFromResult | kPlotAutoscaleOnAttach;

// "Preset Test" shows its nickname in place of the model's name.
constexpr unsigned kPresetShowsNickname = ELM_ALT_TEXT;

} // namespace

double SpecAnFieldStrength(double dbm, double distance) {
    // The field of an isotropic radiator of P watts at d metres: sqrt(30 P)/d.
    return std::sqrt(std::pow(10.0, dbm * 0.1 - 3.0) * 30.0) / distance;
}

double SpecAnLevelFromFieldStrength(double fieldStrength, double distance) {
    return 10.0 * std::log10(distance * (fieldStrength * fieldStrength * distance) / 30.0 * 1000.0);
}

ELOSpectrumAnalyser::ELOSpectrumAnalyser(QELDesignContext& context) : ELObject(context, "SPEC_ANALYSER") {
    CNQWorkbookDoc* doc = GetWorkbook();
    IMessageBox* box = doc ? doc->GetMessageBox() : nullptr;

    m_measLibrary = std::make_unique<ELTemplateLibrary>(LibSpecAnMeas::kTypeName, box);
    if (m_measLibrary->GetFileName() != kMeasLibraryFile || !m_measLibrary->IsOpened())
        m_measLibrary->SetFile(kMeasLibraryFile);
    m_measModel = std::make_unique<LibSpecAnMeas>();
    m_measModel->BindTemplate(nullptr);
    m_maskLibrary = std::make_unique<LibrarySpecAnMask>(box);
    if (m_maskLibrary->GetFileName() != kMaskLibraryFile || !m_maskLibrary->IsOpened())
        m_maskLibrary->SetFile(kMaskLibraryFile);
    m_maskModel = std::make_unique<LibSpecAnMask>(LibSpecAnMask::kTypeName);
    m_maskModel->BindTemplate(nullptr);

    // The worker's refresh runs on this thread after the current action, as
    // the passes do, with or without windows; the queue outlives the analyser,
    // which withdraws what it left there when it goes.
    m_calls = GetDeferredCalls();
    m_sim = std::make_shared<SpecAnSimulation>();
    m_worker = std::make_unique<SpecAnWorker>([this, calls = m_calls] {
        if (calls) calls->PostFromAnyThread({this, 0}, [this] { ShowTraces(); });
    });

    AddChild(new NQResult(this, "Spectrum", kPageSpectrum, 0));
    AddChild(new NQResult(this, "WindowRes", kPageWindow, 0));
    AddChild(new NQResult(this, "Data", kPageData, 0));
    AddChild(new NQResult(this, "DataEye", kPageDataEye, 0));
    AddChild(new NQResult(this, "TxDataEye", kPageTxDataEye, 0));
    AddChild(new NQResult(this, "PLLResponse", kPagePLLResponse, 0));
    AddChild(new NQResult(this, "PLLNoise", kPagePLLNoise, 0));
    m_textResults = new NQFormattedTextResult("TextResults", this, kPageText);
    m_textResults->m_autoCompute = 0;
    AddChild(m_textResults);
    m_configDiagram = new NQStringResult(this, "ConfigDiag", kPageConfigDiagram, -1);
    AddChild(m_configDiagram);

    // What an edit changes: the whole simulation (rebuild), the measurement
    // on the present traces, or the mask.
    AddParameter(m_spectAnalyzer, "Spect. Analyzer", kSpectAnalyzer, kChangeRebuild);
    AddParameter(m_presetTest, "Preset Test", kPresetTest, kChangeRebuild);
    AddParameter(m_configuration, "Configuration", kConfiguration, kChangeRebuild);
    AddParameter(m_distance, "Distance", kDistance, kChangeRebuild);
    AddParameter(m_window, "Window", kWindow, kChangeRebuild);
    AddParameter(m_rbw, "RBW", kRBW, kChangeRebuild);
    AddParameter(m_span, "Span", kSpan, kChangeRebuild);
    AddParameter(m_detector, "Detector", kDetector, kChangeRebuild);
    AddParameter(m_numTraces, "Num Traces", kNumTraces, kChangeRebuild);
    AddParameter(m_videoFilter, "Video Filter", kVideoFilter, kChangeRebuild);
    AddParameter(m_measurement, "Measurement", kMeasurement, kChangeMeasurement);
    AddParameter(m_relLevel, "Rel. Level", kRelLevel, kChangeMeasurement);
    AddParameter(m_signalLevel, "Signal Level", kSignalLevel, kChangeMeasurement);
    AddParameter(m_containing, "containing", kContaining, kChangeMeasurement);
    AddParameter(m_channelSpc, "Channel Spc", kChannelSpc, kChangeMeasurement);
    AddParameter(m_channelWidth, "Channel Width", kChannelWidth, kChangeMeasurement);
    AddParameter(m_displayMask, "Display Mask", kDisplayMask, kChangeMask);
    SetTemplateVariableChangeFlag(1);

    SetChoiceLists();
}

ELOSpectrumAnalyser::~ELOSpectrumAnalyser() {
    // A trace that still runs holds what it reads and ends on its own; from
    // here on the worker posts nothing.
    m_worker->Shutdown();
    // A refresh still queued must not run.
    if (m_calls) m_calls->Withdraw(this);
}

void ELOSpectrumAnalyser::SetChoiceLists() {
    m_rbw.SetChoices(static_cast<int>(std::size(kRBWChoices)), kRBWChoices);
    m_span.SetChoices(static_cast<int>(std::size(kSpanChoices)), kSpanChoices);
    m_numTraces.SetChoices(static_cast<int>(std::size(kNumTracesChoices)), kNumTracesChoices);
    m_presetTest.ModifyFlags(0, ELM_LIST | ELM_NONE);
    m_presetTest.SetOptionList(&m_measLibrary->GetModelNames(), false);
}

void ELOSpectrumAnalyser::ConfigureParameters() {
    // The lists are built afresh, as for a new analyser; a design read keeps
    // the preset and the mask it stored, and the user's mark on them, where
    // the lists still hold them.
    const KeptChoice preset(m_presetTest);
    const KeptChoice mask(m_displayMask);
    SetChoiceLists();
    preset.Restore(m_presetTest);
    m_presetTest.SetEditable(true);
    m_presetTest.ModifyFlags(0, kPresetShowsNickname);
    for (ELDouble* p : {&m_channelSpc, &m_channelWidth}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
    // The analysis always uses the Gaussian window; its choice is kept in
    // the record but not offered.
    m_window.ShowRow(false);
    RebuildMaskList();
    mask.Restore(m_displayMask);
    ReloadMask();
    // The preset decides which rows are editable and linkable. A stored
    // design applies it after reading; a new one must start in the same
    // state, or its first save differs from every later one.
    ApplyPreset();
}

int ELOSpectrumAnalyser::OnUpdate(int itemId) {
    switch (itemId) {
    case kConfiguration:
        ConvertSignalLevel();
        break;
    case kPresetTest:
        ApplyPreset(true);
        break;
    case kDisplayMask:
        ReloadMask();
        break;
    default:
        break;
    }
    return ELObject::OnUpdate(itemId);
}

int ELOSpectrumAnalyser::ReportWarnings() {
    const int standing = ELObject::ReportWarnings();
    if (m_warnings & kWarnChannelWidth) {
        ReportWarning(MessageId{231});
        if (NQRecalcManager* m = GetRecalcManager())
            if (m->m_pMessageWindow) m->m_pMessageWindow->AutoShow();
    }
    return standing | (m_warnings != 0 ? 1 : 0);
}

double ELOSpectrumAnalyser::CarrierFrequency() const {
    return m_channel.Get().GetFrequency();
}

// ------------------------------------------------------------ recalculation

void ELOSpectrumAnalyser::Recalculate(NQRecalcManager* manager, int force) {
    m_passFailed = false;
    const int changeFlags = force ? -1 : m_changeFlags;
    m_warnings = 0;
    MarkMeasurementInputs();
    if (!IsOn()) {
        // The worker is left to finish its run; nothing is shown.
        m_textResults->m_displayFlags |= kPlotHidden;
        UpdateTextResults();
        return;
    }
    m_textResults->m_displayFlags &= ~kPlotHidden;
    if (!m_traceWithoutWorker) m_worker->Start();
    // The stop waits for no trace, only for the worker's lock, which is held
    // for moments: a wait past its time-out is an internal fault.
    if (!m_worker->Stop()) ShowMessage("Internal Error 031");

    std::string spanMessage;
    {
        // Whatever happens below, the worker is let go.
        struct ResumeWorker {
            SpecAnWorker& worker;
            ~ResumeWorker() { worker.Resume(); }
        } resume{*m_worker};
        Rebuild(manager, changeFlags, spanMessage);
    }
    // A message box runs an event loop, which may deliver a queued refresh:
    // shown once the rebuild is done.
    if (!spanMessage.empty()) ShowMessage(spanMessage, kSpan);
}

bool ELOSpectrumAnalyser::SettleTraces() {
    if (!IsOn() || m_signalPending) return true;
    return m_worker->TraceHere();
}

SpecAnWorker::Run ELOSpectrumAnalyser::RunOf(const TraceSourceWrap& wrap,
                                             std::shared_ptr<const SpecAnTracePlan> plan,
                                             std::shared_ptr<const SpecAnTraceSum> traces) {
    SpecAnWorker::Run run;
    if (plan) run.source = wrap ? wrap(std::move(plan)) : std::move(plan);
    run.traces = std::move(traces);
    return run;
}

void ELOSpectrumAnalyser::Rebuild(NQRecalcManager* manager, int changeFlags, std::string& spanMessage) {
    const double pc = m_transmitter.Get().GetConductedCarrierLevel();
    PlaceMaskCarrier(manager, pc);
    ApplyMeasurement(manager);
    ApplyDisplayReference(pc);
    // Only the mask or only the measurement changed: the traces stay.
    if (changeFlags == kChangeMask || changeFlags == kChangeMeasurement) {
        FollowNumTraces();
        return;
    }
    const SpecAnSignalSpec spec = DescribeSignal(spanMessage);
    // The level, the filter loss and the antenna gain enter an FSK signal
    // only as the display reference above: the traces stay while neither the
    // signal nor the loop's response and noise changed. A forced pass starts
    // them afresh.
    const std::uint64_t loopStamp = m_loop.Get().AnalysisStamp();
    if (changeFlags != -1 && m_builtSpec && *m_builtSpec == spec && m_builtLoopStamp == loopStamp) {
        FollowNumTraces();
        return;
    }
    // A new signal supersedes one the worker has not built yet.
    m_worker->DropPendingJob();
    m_signalPending = false;
    ++m_signalNumber;
    ++m_rebuilds;
    if (std::exchange(m_buildOnWorker, false) && !m_traceWithoutWorker)
        RebuildSignalOnWorker(spec);
    else
        RebuildSignal(spec);
    m_builtSpec = spec;
    m_builtLoopStamp = loopStamp;
}

void ELOSpectrumAnalyser::RebuildSignalOnWorker(const SpecAnSignalSpec& spec) {
    // The worker builds in a simulation of its own, which nothing else
    // touches until its news is taken here.
    auto next = std::make_shared<SpecAnSimulation>();
    std::string error;
    if (!next->Prepare(spec, ClosedLoopSampler(), PhaseNoiseSampler(), error)) FailRebuild(error);
    // The target stands; the traces follow the signal on the worker.
    m_worker->SetTarget(NumTracesTarget());
    m_worker->SetRun({});
    m_signalPending = true;
    auto built = std::make_shared<BuiltSignal>();
    built->number = m_signalNumber;
    built->simulation = next;
    m_worker->SetPendingJob(
        [built, spec, wrap = m_wrapSource] {
            SpecAnSimulation& sim = *built->simulation;
            try {
                sim.Build(spec);
            } catch (...) {
                // Left to a pass of its own, which reports it.
                sim.Clear();
                built->failed = true;
                return SpecAnWorker::Run{};
            }
            return RunOf(wrap, sim.Plan(), sim.FirstTrace());
        },
        [this, built, calls = m_calls] {
            {
                std::lock_guard<std::mutex> lock(m_builtLock);
                m_built = *built;
            }
            if (calls) calls->PostFromAnyThread({this, 1}, [this] { OnSignalBuilt(); });
        });
}

void ELOSpectrumAnalyser::OnSignalBuilt() {
    std::optional<BuiltSignal> built;
    {
        std::lock_guard<std::mutex> lock(m_builtLock);
        built = std::exchange(m_built, std::nullopt);
    }
    if (!built || built->number != m_signalNumber || !m_signalPending) return;
    m_signalPending = false;
    // The built simulation takes over what the passes since set on the
    // shown one: the display and the measurement.
    built->simulation->Engine().TakeShownSettings(m_sim->Engine());
    m_sim = built->simulation;
    const bool failed = built->failed;
    NQRecalcManager* manager = GetRecalcManager();
    if (failed) {
        m_builtSpec.reset();
        if (manager) {
            m_changeFlags |= kChangeRebuild;
            manager->RequestPass(this, PassRequest::kNewResult);
        }
        return;
    }
    // What a pass does once the node has recomputed: its users take the
    // change. The flags of an edit whose pass is still to come stay.
    struct Restore {
        ELOSpectrumAnalyser& node;
        int flags;
        int mask;
        ~Restore() {
            node.m_changeFlags = flags;
            node.m_changeMask = mask;
        }
    } restore{*this, std::exchange(m_changeFlags, kChangeRebuild), std::exchange(m_changeMask, 0)};
    UpdateChangeMask();
    NotifyUsers(kNotifyChanged, manager);
}

void ELOSpectrumAnalyser::FollowNumTraces() {
    // Without a signal there is nothing to accumulate.
    if (!m_builtSpec) return;
    const int target = NumTracesTarget();
    m_worker->SetTarget(target);
    // Fewer traces than are in: the spectrum shows as many as the row says,
    // so they accumulate afresh (a signal still being built starts at one).
    if (!m_signalPending && m_worker->TracesDone() > target) RestartTraces();
}

void ELOSpectrumAnalyser::RestartTraces() {
    m_worker->SetRun(RunOf(m_wrapSource, m_sim->Plan(), m_sim->TraceAgain()));
}

void ELOSpectrumAnalyser::DropSignal() {
    m_builtSpec.reset();
    m_sim->Clear();
    m_signalPending = false;
    m_worker->SetRun({});
    m_worker->SetTarget(0);
}

void ELOSpectrumAnalyser::FailRebuild(const std::string& text) {
    // No stale spectrum and no traces for the worker after a failure, nor a
    // signal of an earlier pass still to come from it.
    DropSignal();
    throw XRecalc(0, text);
}

void ELOSpectrumAnalyser::OnPassFailed(const std::string& failure) {
    // A trace the worker still finishes, or its refresh, shows nothing.
    m_passFailed = true;
    m_worker->Stop();
    DropSignal();
    m_worker->Resume();
    // Which inputs the chosen measurement reads follows the choice, not the pass.
    MarkMeasurementInputs();
    ELObject::OnPassFailed(failure);
}

void ELOSpectrumAnalyser::PlaceMaskCarrier(NQRecalcManager* manager, double pc) {
    if (m_noMask) return;
    std::string text;
    if (!m_maskModel->IsDistanceCompatible(text, m_distance.Value())) {
        ReportWarning(MessageId{226}, text.c_str());
        NQRecalcManager* m = manager ? manager : GetRecalcManager();
        if (m && m->m_pMessageWindow) m->m_pMessageWindow->AutoShow();
    }
    m_maskModel->SetCarrier(CarrierFrequency(), pc);
}

void ELOSpectrumAnalyser::ApplyMeasurement(NQRecalcManager* manager) {
    FFTSpectrumAnalyser& engine = m_sim->Engine();
    switch (m_measurement.GetSelectedId()) {
    case kMeasNone:
        engine.SetMeasurement(FFTSpectrumAnalyser::kMeasNone, 0, 0, 0);
        break;
    case kMeasRelativeBW:
        engine.SetMeasurement(FFTSpectrumAnalyser::kMeasRelativeBandwidth, m_relLevel.Value(), 0, 0);
        break;
    case kMeasAbsoluteBW:
        engine.SetMeasurement(FFTSpectrumAnalyser::kMeasAbsoluteBandwidth, m_signalLevel.Value(), 0, 0);
        break;
    case kMeasOccupiedBW:
        engine.SetMeasurement(FFTSpectrumAnalyser::kMeasOccupiedBandwidth, m_containing.Value(), 0, 0);
        break;
    case kMeasPeak:
        engine.SetMeasurement(FFTSpectrumAnalyser::kMeasPeak, 0, 0, 0);
        break;
    case kMeasACP: {
        const double spacing = GetContext().GetSettings().channelSpacing;
        for (ELDouble* p : {&m_channelSpc, &m_channelWidth})
            if (p->HasFlag(ELD_LINKABLE) && !p->HasFlag(ELD_USER_VALUE)) p->SetCalculatedValue(spacing);
        if (m_channelSpc.Value() < m_channelWidth.Value()) {
            m_warnings |= kWarnChannelWidth;
            if (NQRecalcManager* m = manager ? manager : GetRecalcManager()) m->AddBusySource(this);
        }
        engine.SetMeasurement(FFTSpectrumAnalyser::kMeasAdjacentChannel, 0, m_channelSpc.Value(),
                              m_channelWidth.Value());
        break;
    }
    default:
        break;
    }
}

void ELOSpectrumAnalyser::ApplyDisplayReference(double pc) {
    FFTSpectrumAnalyser& engine = m_sim->Engine();
    switch (m_configuration.GetSelectedId()) {
    case kConducted:
        engine.SetAxis("Conducted Power", "dBm");
        engine.SetDisplay(FFTSpectrumAnalyser::kDisplayDb, pc);
        m_diagramName = "SA_CondPower";
        break;
    case kFieldStrength: {
        const double d = m_distance.Value();
        if (!(d > 0) || !std::isfinite(d))
            FailRebuild("Distance must be greater than 0 m for field strength");
        const double eirp = pc + m_transmitter.Get().GetAntennaGain();
        engine.SetAxis("Field Strength", "V/m");
        engine.SetDisplay(FFTSpectrumAnalyser::kDisplayLinear, SpecAnFieldStrength(eirp, d));
        m_diagramName = "SA_FieldStrength";
        break;
    }
    default:
        break;
    }
    m_configDiagram->m_text = m_diagramName;
}

SpecAnSignalSpec ELOSpectrumAnalyser::DescribeSignal(std::string& spanMessage) {
    const DesignSettings& settings = GetContext().GetSettings();
    m_modulation = settings.modulationIndex;
    const int bits = (m_modulation == MOD_4FSK || m_modulation == MOD_4RCFSK) ? 2 : 1;
    const double Rs = settings.dataRate / bits;
    if (!(Rs > 0) || !std::isfinite(Rs)) FailRebuild("The data rate must be greater than 0 bit/s");
    m_symbolRate = Rs;
    const double widest = Rs * 1024 / 1.5;
    if (widest < m_span.Value()) {
        double reduced = 0;
        if (!m_span.GetAdjacentChoice(&reduced, widest, -1)) reduced = m_span.GetMinChoice();
        m_span.SetValue(reduced, true);
        spanMessage = Format("Spectrum Analyser span too high for data rate, reduced to %s",
                             m_span.NQStringSource::GetText().c_str());
    }

    SpecAnSignalSpec spec;
    spec.modulation = m_modulation;
    spec.symbolRate = Rs;
    spec.bitsPerSymbol = bits;
    spec.rbw = m_rbw.Value();
    spec.span = m_span.Value();
    spec.detector = m_detector.GetSelectedId() == kSampleDetector ? FFTSpectrumAnalyser::kDetectorAverage
                                                                  : FFTSpectrumAnalyser::kDetectorMaxHold;
    ELOTransmitter& tx = m_transmitter.Get();
    const ELOWizData& wiz = m_wizData.Get();
    spec.coded = wiz.GetCodingFactor() == 2;
    const int options = GetContext().GetOptions();
    if (options & kOptionSimulatePullingInASK) spec.simulationFlags |= ModSim::kAskPulling;
    if (tx.SendsAlternatingPattern()) spec.simulationFlags |= ModSim::kAlternatingBits;
    spec.sincPulse = (options & kOptionSincPulse) != 0;
    // The depth and the pulling follow the PA level; only the amplitude
    // kinds simulate them, and only what is simulated may ask for a rebuild.
    const bool ask = m_modulation == MOD_ASK || m_modulation == MOD_OOK || m_modulation == MOD_GOOK;
    if (m_modulation == MOD_ASK) spec.depth = tx.GetActualDepth() / 100.0;
    if (ask) spec.askPulling = tx.GetAskPulling();
    spec.bt = wiz.GetBT();
    spec.alpha = wiz.GetAlpha();
    spec.deviation = wiz.GetActualDeviation();
    return spec;
}

int ELOSpectrumAnalyser::NumTracesTarget() const {
    const double target = m_numTraces.Value();
    return target >= 1 && target <= 1e6 ? static_cast<int>(target) : 1;
}

SpecAnSimulation::ResponseSampler ELOSpectrumAnalyser::ClosedLoopSampler() {
    ELOFreqDomain* loop = &m_loop.Get();
    return [loop](std::complex<float>* out, int count, double df) {
        loop->SampleClosedLoopResponse(out, count, df);
    };
}

SpecAnSimulation::NoiseSampler ELOSpectrumAnalyser::PhaseNoiseSampler() {
    ELOFreqDomain* loop = &m_loop.Get();
    return [loop](float* out, int count, double df) { loop->SamplePhaseNoise(out, count, df); };
}

void ELOSpectrumAnalyser::RebuildSignal(const SpecAnSignalSpec& spec) {
    std::string error;
    if (!m_sim->Rebuild(spec, ClosedLoopSampler(), PhaseNoiseSampler(), error)) FailRebuild(error);
    m_worker->SetTarget(NumTracesTarget());
    // A signal without a period gives no run: nothing to trace.
    m_worker->SetRun(RunOf(m_wrapSource, m_sim->Plan(), m_sim->FirstTrace()));
}

// ---------------------------------------------------------------- pages

NQResult* ELOSpectrumAnalyser::CreateResultOnDemand(int index, const NQRange* arg) {
    static const char* const kNames[] = {
        nullptr,    "Spectrum", "Window", "Data", "Data Eye Diagram", "PLL Response", "Tx Data Eye Diagram",
        "PLL Noise"};
    if (index < kPageSpectrum || index > kPagePLLNoise) return nullptr;
    auto* result = new NQRealResult(index, kNames[index], this, -1);
    result->SetRange(arg ? arg->Clone() : new NQLinearRange(-100000, 100000, 200));
    if (index == kPagePLLResponse || index == kPagePLLNoise) result->m_displayFlags |= kPlotXLogarithmic;
    if (index == kPageSpectrum) {
        auto* meas = new NQRealResult(kPageMeas, "Meas", this, 0);
        auto* mask = new NQRealResult(kPageMask, "Mask", this, 0);
        meas->m_autoCompute = 0;
        mask->m_autoCompute = 0;
        result->AddCompanion(meas, kHasCompanionsWithDisplayOption);
        result->AddCompanion(mask, kHasCompanionsWithDisplayOption);
        m_spectrum = result;
        m_mask = mask;
    }
    return result;
}

int ELOSpectrumAnalyser::ComputeResult(NQResult* base, int) {
    if (!IsOn() || m_passFailed) return 0;
    if (base == m_configDiagram) {
        m_configDiagram->m_text = m_diagramName;
        return 1;
    }
    // The worker is building the signal: nothing to show yet.
    if (m_signalPending) return 0;
    auto* r = dynamic_cast<NQRealResult*>(base);
    if (!r) return 0;
    const SpecAnSimulation& sim = *m_sim;
    const int sps = sim.GetSamplesPerSymbol();
    const double dt = sim.GetSampleInterval();
    switch (r->m_index) {
    case kPageSpectrum:
        return RefreshSpectrum(r);
    case kPageWindow:
        m_sim->Engine().ComputeWindowResponse(r);
        return 1;
    case kPageData:
    case kPageDataEye: {
        const Vector<float>& data = sim.GetDataSamples();
        if (data.count == 0) return 0;
        const int count = data.count;
        r->m_values.dimension(count);
        for (int i = 0; i < count; ++i)
            r->m_values[i] = data[i];
        if (r->m_index == kPageData) {
            r->SetRange(new NQLinearRange(0, (count - 1) * dt, count));
            r->m_displayFlags |= kFlagsData;
        } else {
            r->SetRange(new NQLinearRange(0, (2 * sps - 1) * dt, 2 * sps));
            r->m_displayFlags |= kFlagsDataEye;
            r->m_plotParameter = sps;
            r->m_xFirst = 0;
            r->m_xSecond = 2 * sps * dt;
        }
        r->m_xLabel = "Time";
        r->m_yLabel = "Amp";
        r->m_xUnit = "s";
        return 1;
    }
    case kPageTxDataEye: {
        const Vector<float>& dev = sim.GetDeviationSamples();
        if (m_modulation <= MOD_GOOK || dev.count == 0) return 0;
        const int count = dev.count;
        const int n = count / 2;
        const double scale = sim.GetDeviationScale();
        r->SetRange(new NQLinearRange(0, (2 * sps - 1) * dt, 2 * sps));
        r->m_values.dimension(n);
        for (int i = 0; i < n; ++i)
            r->m_values[i] = dev[count / 4 + i] * scale;
        r->m_displayFlags |= kFlagsTxEye;
        r->m_plotParameter = sps;
        r->m_xFirst = 0;
        r->m_xSecond = 2 * sps * dt;
        r->m_xLabel = "Time";
        r->m_yLabel = "Deviation";
        r->m_xUnit = "s";
        r->m_yUnit = "Hz";
        return 1;
    }
    case kPagePLLResponse: {
        // Element 0 is 0 Hz, which a logarithmic axis cannot show.
        const Vector<std::complex<float>>& h = sim.GetClosedLoopResponse();
        const int count = h.count - 1;
        if (count < 2) return 0;
        const double df = sim.GetResponseStep();
        r->SetRange(new NQLinearRange(df, count * df, count));
        r->m_values.dimension(count);
        for (int i = 0; i < count; ++i)
            r->m_values[i] = 10.0 * std::log10(std::norm(h[i + 1]));
        r->m_displayFlags |= kFlagsLogFrequency;
        r->m_xFirst = 10.0;
        r->m_xSecond = 1e6;
        r->m_xLabel = "Frequency";
        r->m_yLabel = "Gain";
        r->m_xUnit = "Hz";
        r->m_yUnit = "dB";
        return 1;
    }
    case kPagePLLNoise: {
        const Vector<float>& profile = sim.GetNoiseProfile();
        const int count = profile.count;
        if (count < 2) return 0;
        const double spacing = sim.GetBinSpacing();
        r->SetRange(new NQLinearRange(spacing, count * spacing, count));
        r->m_values.dimension(count);
        for (int i = 0; i < count; ++i)
            r->m_values[i] = 10.0 * std::log10(profile[i]);
        r->m_displayFlags |= kFlagsLogFrequency;
        r->m_xFirst = 10.0;
        r->m_xSecond = 1e6;
        r->m_xLabel = "Frequency";
        r->m_yLabel = "Phase Noise";
        r->m_xUnit = "Hz";
        r->m_yUnit = "dBc/Hz";
        return 1;
    }
    default:
        return 0;
    }
}

int ELOSpectrumAnalyser::RefreshSpectrum(NQRealResult* spectrum) {
    // The accumulation as it is now; the worker's next trace makes a new one.
    const SpecAnWorker::Traces traces = m_worker->GetTraces();
    FFTSpectrumAnalyser& engine = m_sim->Engine();
    const int state = engine.GetSpectrum(spectrum, traces.sum ? *traces.sum : SpecAnTraceSum());
    if (spectrum == m_spectrum) ApplyMask(m_mask, spectrum->GetRange());
    SpecAnMeasurement m;
    for (int i = 0; i < 3; ++i)
        m.results[i] = engine.GetMeasResult(i);
    m.valid = engine.IsMeasValid();
    m.message = engine.GetMeasMessage();
    if (m.valid && m_measurement.GetSelectedId() == kMeasACP &&
        m_configuration.GetSelectedId() == kConducted) {
        const double carrier = m_transmitter.Get().GetRadiatedLevel();
        m.lowerDbc = m.results[0] - carrier;
        m.upperDbc = m.results[2] - carrier;
    }
    m_meas = std::move(m);
    WriteTextResults(traces);
    return state;
}

void ELOSpectrumAnalyser::ShowTraces() {
    // Nothing is asked for without a spectrum page, or while switched off,
    // or before the worker's signal is shown.
    if (!m_spectrum || !IsOn() || m_signalPending || m_passFailed) return;
    m_spectrum->m_state = RefreshSpectrum(m_spectrum);
    NQRecalcManager* manager = GetRecalcManager();
    for (NQResult* r : {static_cast<NQResult*>(m_spectrum), static_cast<NQResult*>(m_textResults)})
        for (NQDataLink* link = r->m_outputLinks.head; link; link = link->m_pNextInSource)
            link->m_pUser->Recalculate(manager, 1);
}

void ELOSpectrumAnalyser::ApplyMask(NQRealResult* mask, NQRange* range) {
    if (!mask) return;
    if (m_displayMask.NQStringSource::GetText() == "none") {
        mask->m_values.dimension(0);
        mask->m_state = 0;
        return;
    }
    switch (m_maskModel->GetMaskType()) {
    case 1:
        m_maskModel->BuildAbsoluteLine(range, mask);
        break;
    case 3:
        m_maskModel->BuildBandEdgeLine(range, mask);
        break;
    case 4:
        m_maskModel->BuildRelativeLine(range, mask);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- record

void ELOSpectrumAnalyser::SerializeTrailingFields(Archive& ar, WORD) {
    // The level's unit, the preset and the mask follow the parameters as
    // they now are, after a save as after an open (the trace count stays
    // as stored); a snapshot the undo stack takes after every action only
    // looks.
    if (ar.IsStoring() && ar.IsSnapshot()) return;
    ConvertSignalLevel();
    ApplyPreset();
    ReloadMask();
}
