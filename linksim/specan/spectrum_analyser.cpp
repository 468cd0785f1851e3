#include "linksim/specan/spectrum_analyser.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "chipdata/wiz_data.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/range.h"
#include "core/parameters/edit_list_model.h"
#include "linksim/edit_list_rows.h"
#include "linksim/transmitter.h"
#include "platform/format.h"
#include "synth/freq_domain.h"

#include <cmath>
#include <iterator>
#include <mutex>

namespace {

constexpr double kRBWChoices[] = {100, 300, 1000, 3000, 10000, 30000, 100000, 120000, 300000};
constexpr double kSpanChoices[] = {1000, 3000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000, 3000000};
constexpr double kNumTracesChoices[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
// Widest span and RBW a preset's defaults fall back to.
constexpr double kMaxSpan = 3e6;
constexpr double kMaxRBW = 300e3;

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

// Measurement ids of "Measurement".
constexpr int kMeasNone = 0;
constexpr int kMeasRelativeBW = 1;
constexpr int kMeasAbsoluteBW = 2;
constexpr int kMeasOccupiedBW = 3;
constexpr int kMeasPeak = 4;
constexpr int kMeasACP = 5;

// A message format with one "%s", filled without handing the format to printf.
std::string FillMessage(const std::string& format, const std::string& text) {
    const auto at = format.find("%s");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + text + format.substr(at + 2);
}

std::string Eng(const char* unit, int flags, double x, int digits) {
    std::string out;
    FormatEngineering(out, unit, flags, x, digits);
    return out;
}

// The text a choice parameter shows: its second text when it shows one.
std::string DisplayText(ELModel& model) {
    std::string text;
    if (model.GetShortText(text)) return text;
    return model.NQStringSource::GetText();
}

bool InTvBand(double f) {
    return (f >= 47e6 && f <= 74e6) || (f >= 87.5e6 && f <= 118e6) || (f >= 174e6 && f <= 230e6) ||
           (f >= 470e6 && f <= 862e6);
}

} // namespace

ELOSpectrumAnalyser::ELOSpectrumAnalyser(QELDesignContext& context) : ELObject(context, "SPEC_ANALYSER") {
    CNQWorkbookDoc* doc = GetWorkbook();
    if (doc) m_postIndex = doc->RegisterPostTarget(this);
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

    // The worker posts through the document, which serialises the post with
    // a change of the view.
    m_worker = std::make_unique<SpecAnWorker>(m_sim, [doc, index = m_postIndex] {
        if (doc) doc->PostToView(WM_APP_POSTED_CALL, static_cast<std::uintptr_t>(index), 1);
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
    // The engine must outlive the trace that may still run: join first.
    m_worker->Shutdown();
    // A refresh still queued must find no target. (The design context may
    // be gone already; the document outlives its objects.)
    if (m_pDocument) m_pDocument->UnregisterPostTarget(this);
}

void ELOSpectrumAnalyser::SetChoiceLists() {
    m_rbw.SetChoices(static_cast<int>(std::size(kRBWChoices)), kRBWChoices);
    m_span.SetChoices(static_cast<int>(std::size(kSpanChoices)), kSpanChoices);
    m_numTraces.SetChoices(static_cast<int>(std::size(kNumTracesChoices)), kNumTracesChoices);
    m_presetTest.ModifyFlags(0, ELM_LIST | ELM_NONE);
    m_presetTest.SetOptionList(&m_measLibrary->GetModelNames(), false);
}

void ELOSpectrumAnalyser::ConfigureParameters() {
    SetChoiceLists();
    m_presetTest.SetEditable(true);
    m_presetTest.ModifyFlags(0, kPresetShowsNickname);
    for (ELDouble* p : {&m_channelSpc, &m_channelWidth}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
    // The analysis always uses the Gaussian window; its choice is kept in
    // the record but not offered.
    ShowParameterRow(m_window, false);
    RebuildMaskList();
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
        ApplyPreset();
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
    if (m_warnings & kWarnChannelWidth) {
        ReportWarning(MessageId{231});
        if (NQRecalcManager* m = GetRecalcManager())
            if (m->m_pMessageWindow) m->m_pMessageWindow->AutoShow();
    }
    return m_warnings != 0;
}

int ELOSpectrumAnalyser::TracesDone() {
    std::lock_guard<std::mutex> lock(m_worker->Mutex());
    return m_worker->TracesDone();
}

int ELOSpectrumAnalyser::TraceTarget() {
    std::lock_guard<std::mutex> lock(m_worker->Mutex());
    return m_worker->TraceTarget();
}

double ELOSpectrumAnalyser::CarrierFrequency() const {
    return m_channel.Get().GetFrequency();
}

// ------------------------------------------------------------ recalculation

void ELOSpectrumAnalyser::Recalculate(NQRecalcManager* manager, int force) {
    const int changeFlags = force ? -1 : m_changeFlags;
    m_warnings = 0;
    if (!IsOn()) {
        // The worker is left to finish its run; nothing is shown.
        m_textResults->m_displayFlags |= kPlotHidden;
        UpdateTextResults();
        return;
    }
    m_textResults->m_displayFlags &= ~kPlotHidden;
    m_worker->Start();
    if (!m_worker->Stop()) ShowMessage("Internal Error 031");

    std::string spanMessage;
    {
        // Whatever happens below, the worker is let go once the lock is free.
        struct ResumeWorker {
            SpecAnWorker& worker;
            ~ResumeWorker() { worker.Resume(); }
        } resume{*m_worker};
        std::unique_lock<std::mutex> lock(m_worker->Mutex());
        RebuildUnderLock(manager, changeFlags, spanMessage);
    }
    // A message box runs an event loop, which may deliver a queued refresh
    // that takes the lock: only ever shown with the lock free.
    if (!spanMessage.empty()) ShowMessage(spanMessage);
}

void ELOSpectrumAnalyser::RebuildUnderLock(NQRecalcManager* manager, int changeFlags,
                                           std::string& spanMessage) {
    FFTSpectrumAnalyser& engine = m_sim.Engine();
    auto fail = [&](const std::string& text) {
        // No stale spectrum and no traces for the worker after a failure.
        m_sim.Clear();
        m_worker->SetTracesDone(0);
        m_worker->SetTraceTarget(0);
        throw XRecalc(0, text);
    };

    ELOTransmitter& tx = m_transmitter.Get();
    const double fc = CarrierFrequency();
    const double pc = tx.GetConductedCarrierLevel();

    if (!m_noMask) {
        std::string text;
        if (!m_maskModel->IsDistanceCompatible(text, m_distance.Value())) {
            ReportWarning(MessageId{226}, text.c_str());
            NQRecalcManager* m = manager ? manager : GetRecalcManager();
            if (m && m->m_pMessageWindow) m->m_pMessageWindow->AutoShow();
        }
        m_maskModel->SetCarrier(fc, pc);
    }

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

    switch (m_configuration.GetSelectedId()) {
    case kConducted:
        engine.SetAxis("Conducted Power", "dBm");
        engine.SetDisplay(FFTSpectrumAnalyser::kDisplayDb, pc);
        m_diagramName = "SA_CondPower";
        break;
    case kFieldStrength: {
        const double d = m_distance.Value();
        if (!(d > 0) || !std::isfinite(d)) fail("Distance must be greater than 0 m for field strength");
        const double eirp = pc + tx.GetAntennaGain();
        const double watts = std::pow(10.0, eirp * 0.1 - 3.0);
        engine.SetAxis("Field Strength", "V/m");
        engine.SetDisplay(FFTSpectrumAnalyser::kDisplayLinear, std::sqrt(30.0 * watts) / d);
        m_diagramName = "SA_FieldStrength";
        break;
    }
    default:
        break;
    }
    m_configDiagram->m_text = m_diagramName;

    // Only the mask or only the measurement changed: the traces stay.
    if (changeFlags == kChangeMask || changeFlags == kChangeMeasurement) return;

    const DesignSettings& settings = GetContext().GetSettings();
    m_modulation = settings.modulationIndex;
    const int bits = (m_modulation == MOD_4FSK || m_modulation == MOD_4RCFSK) ? 2 : 1;
    const double Rs = settings.dataRate / bits;
    if (!(Rs > 0) || !std::isfinite(Rs)) fail("The data rate must be greater than 0 bit/s");
    m_symbolRate = Rs;
    const double widest = Rs * 1024 / 1.5;
    if (widest < m_span.Value()) {
        double reduced = 0;
        if (!m_span.GetAdjacentChoice(&reduced, widest, -1)) reduced = m_span.GetMinChoice();
        m_span.SetValue(reduced, true);
        spanMessage = Format("Spectrum Analyser span too high for data rate,  reduced to %s",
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
    const double target = m_numTraces.Value();
    const int traceTarget = target >= 1 && target <= 1e6 ? static_cast<int>(target) : 1;

    const ELOWizData& wiz = m_wizData.Get();
    spec.coded = wiz.GetCodingFactor() == 2;
    const int options = GetContext().GetOptions();
    if (options & kOptionSimulatePullingInASK) spec.simulationFlags |= ModSim::kAskPulling;
    if (tx.SendsAlternatingPattern()) spec.simulationFlags |= ModSim::kAlternatingBits;
    spec.sincPulse = (options & kOptionSincPulse) != 0;
    spec.depth = tx.GetActualDepth() / 100.0;
    spec.askPulling = tx.GetAskPulling();
    spec.bt = wiz.GetBT();
    spec.alpha = wiz.GetAlpha();
    spec.deviation = wiz.GetActualDeviation();

    ELOFreqDomain* loop = &m_loop.Get();
    const SpecAnSimulation::ResponseSampler response = [loop](std::complex<float>* out, int count,
                                                              double df) {
        loop->SampleClosedLoopResponse(out, count, df);
    };
    const SpecAnSimulation::NoiseSampler noise = [loop](float* out, int count, double df) {
        loop->SamplePhaseNoise(out, count, df);
    };
    std::string error;
    if (!m_sim.Rebuild(spec, response, noise, error)) fail(error);
    m_worker->SetTraceTarget(traceTarget);
    // Only a trace that was accumulated counts.
    m_worker->SetTracesDone(engine.GetTracesAccumulated());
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
    if (!IsOn()) return 0;
    if (base == m_configDiagram) {
        m_configDiagram->m_text = m_diagramName;
        return 1;
    }
    auto* r = dynamic_cast<NQRealResult*>(base);
    if (!r) return 0;
    const int sps = m_sim.GetSamplesPerSymbol();
    const double dt = m_sim.GetSampleInterval();
    switch (r->m_index) {
    case kPageSpectrum:
        return RefreshSpectrum(r);
    case kPageWindow: {
        std::lock_guard<std::mutex> lock(m_worker->Mutex());
        m_sim.Engine().ComputeWindowResponse(r);
        return 1;
    }
    case kPageData:
    case kPageDataEye: {
        const Vector<float>& data = m_sim.GetDataSamples();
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
        const Vector<float>& dev = m_sim.GetDeviationSamples();
        if (m_modulation <= MOD_GOOK || dev.count == 0) return 0;
        const int count = dev.count;
        const int n = count / 2;
        const double scale = m_sim.GetDeviationScale();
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
        const Vector<std::complex<float>>& h = m_sim.GetClosedLoopResponse();
        const int count = h.count - 1;
        if (count < 2) return 0;
        const double df = m_sim.GetResponseStep();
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
        const Vector<float>& profile = m_sim.GetNoiseProfile();
        const int count = profile.count;
        if (count < 2) return 0;
        const double spacing = m_sim.GetBinSpacing();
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
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(m_worker->Mutex());
        FFTSpectrumAnalyser& engine = m_sim.Engine();
        state = engine.GetSpectrum(spectrum);
        if (spectrum == m_spectrum) ApplyMask(m_mask, spectrum->GetRange());
        for (int i = 0; i < 3; ++i)
            m_measResults[i] = engine.GetMeasResult(i);
        m_measValid = engine.IsMeasValid() ? 1 : 0;
        m_measMessage = engine.GetMeasMessage();
    }
    UpdateTextResults();
    return state;
}

void ELOSpectrumAnalyser::OnPostedCall(std::intptr_t arg) {
    // Nothing is asked for without a spectrum page, or while switched off.
    if (arg != 1 || !m_spectrum || !IsOn()) return;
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

// ---------------------------------------------------------------- texts

std::string ELOSpectrumAnalyser::GetPresetTitle() {
    const int t = m_presetType;
    if ((t >= 1 && t <= 7) || (t >= 9 && t <= 12) || t == 20 || t == 21) return DisplayText(m_presetTest);
    return {};
}

void ELOSpectrumAnalyser::UpdateTextResults() {
    NQFormattedTextResult& text = *m_textResults;
    text.m_lines.dimension(12);
    for (NQTextLine& line : text.m_lines)
        line = NQTextLine{};
    if (!IsOn()) return;
    int n = 0;
    const std::string title = GetPresetTitle();
    if (!title.empty()) text.SetBoldLine(n++, title.c_str(), 0.3);
    text.SetLine(n++, Format("Centre Frequency: %s", GetContext().GetChannelFrequencyText().c_str()).c_str(),
                 0);
    text.SetLine(n++,
                 Format("RBW = %s    Span = %s", m_rbw.NQStringSource::GetText().c_str(),
                        m_span.NQStringSource::GetText().c_str())
                     .c_str(),
                 0);
    const int detector = m_detector.GetSelectedId();
    int done = 0, target = 0;
    {
        std::lock_guard<std::mutex> lock(m_worker->Mutex());
        done = m_worker->TracesDone();
        target = m_worker->TraceTarget();
    }
    if (detector == kPeakDetector || detector == kSampleDetector) {
        text.SetLine(n++, detector == kPeakDetector ? "Detector: Peak" : "Detector: Sample", 0);
        const char* all = detector == kPeakDetector ? "Max Hold over %d traces" : "Average over %d traces";
        const char* part =
            detector == kPeakDetector ? "Max Hold over %d of %d traces" : "Average over %d of %d traces";
        const std::string line = done >= target ? Format(all, target) : Format(part, done, target);
        text.SetLine(n++, line.c_str(), 0);
    }

    if (!(m_presetFlags & 1)) {
        const double value = m_measResults[0];
        const int config = m_configuration.GetSelectedId();
        switch (m_measurement.GetSelectedId()) {
        case kMeasRelativeBW:
        case kMeasAbsoluteBW:
        case kMeasOccupiedBW: {
            const int id = m_measurement.GetSelectedId();
            ELDouble& p = id == kMeasRelativeBW   ? m_relLevel
                          : id == kMeasAbsoluteBW ? m_signalLevel
                                                  : m_containing;
            const std::string name = p.NQStringSource::GetText();
            if (name.empty()) break;
            const std::string line =
                m_measValid ? Format("%s Bandwidth = %s", name.c_str(), Eng("Hz", 1, value, 3).c_str())
                            : FillMessage(m_measMessage, name + " Bandwidth");
            text.SetLine(n++, line.c_str(), 0);
            break;
        }
        case kMeasPeak: {
            std::string line;
            if (m_measValid)
                line =
                    Format("Peak Value: %s ", config == kFieldStrength ? Eng("V/m", 1, value, 3).c_str()
                                                                       : Eng("dBm", 0x20, value, 2).c_str());
            else
                line = FillMessage(m_measMessage, "Peak");
            text.SetLine(n++, line.c_str(), 0);
            break;
        }
        case kMeasACP: {
            if (!m_measValid) {
                text.SetLine(n++, FillMessage(m_measMessage, "ACP").c_str(), 0);
                break;
            }
            const double lower = m_measResults[0];
            const double upper = m_measResults[2];
            text.SetLine(n++,
                         Format("ACP: %s Below,  %s Above", Eng("dBm", 0, lower, 3).c_str(),
                                Eng("dBm", 0, upper, 3).c_str())
                             .c_str(),
                         0);
            if (config == kConducted) {
                const double L = m_transmitter.Get().GetRadiatedLevel();
                text.SetLine(n++,
                             Format("ACP: %s Below,  %s Above", Eng("dBc", 0, lower - L, 3).c_str(),
                                    Eng("dBc", 0, upper - L, 3).c_str())
                                 .c_str(),
                             0);
            }
            break;
        }
        default:
            break;
        }
    }
    if (m_presetType != 0) AddPresetText(n);
}

void ELOSpectrumAnalyser::AddPresetText(int& n) {
    NQFormattedTextResult& text = *m_textResults;
    const std::string name = m_presetTest.NQStringSource::GetText();
    const std::string value = Eng("Hz", 1, m_measResults[0], 3);
    const bool valid = m_measValid != 0;
    auto line = [&](const std::string& s) { text.SetLine(n++, s.c_str(), 0); };
    switch (m_presetType) {
    case 1:
        line(name);
        line(valid ? Format("Modulation Bandwidth = %s", value.c_str())
                   : std::string("Modulation Bandwidth: Measurement Error"));
        break;
    case 2:
    case 20:
    case 21:
        line(name);
        line(valid ? Format("Occupied Bandwidth = %s", value.c_str())
                   : std::string("Occupied Bandwidth: Measurement Error"));
        break;
    case 3:
        line(name);
        line(valid ? Format("ACP: %s Below,  %s Above", Eng("dBm", 0, m_measResults[0], 3).c_str(),
                            Eng("dBm", 0, m_measResults[2], 3).c_str())
                   : std::string("Adjacent Channel Power: Meas Error"));
        break;
    case 4:
        line(valid ? Format("FCC 15.231  -20dB BW = %s", value.c_str())
                   : std::string("-20dB Bandwidth: Measurement Error"));
        break;
    case 5:
        line(valid ? Format("FCC 15.247  -20dB BW = %s", value.c_str())
                   : std::string("-20dB Bandwidth: Measurement Error"));
        break;
    case 6:
        line(valid ? Format("FCC 15.247  -6dB BW = %s", value.c_str())
                   : std::string("-6dB Bandwidth: Measurement Error"));
        break;
    case 7:
        if (valid) {
            const bool field = m_configuration.GetSelectedId() == kFieldStrength;
            line(Format("Peak PSD in 3kHz: %s ", field ? Eng("V/m", 1, m_measResults[0], 3).c_str()
                                                       : Eng("dBm", 0, m_measResults[0], 3).c_str()));
        } else {
            line("Peak PSD: Measurement Error");
        }
        break;
    case 9:
        line(valid ? Format("FCC 15.249  -20dB BW = %s", value.c_str())
                   : std::string("-20dB Bandwidth: Measurement Error"));
        break;
    case 10:
    case 11:
    case 12:
        line(name);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- presets

void ELOSpectrumAnalyser::Lock(ELDouble& p, bool locked) {
    p.SetEditable(!locked);
    if (locked) p.ModifyFlags(ELD_LINKABLE, 0);
    p.UpdateIcon();
}

void ELOSpectrumAnalyser::ApplyPreset() {
    const std::string text = m_presetTest.NQStringSource::GetText();
    if (text == "none") {
        for (ELModel* m : {&m_configuration, &m_detector, &m_measurement, &m_displayMask})
            m->SetEditable(true);
        for (ELDouble* p :
             {&m_distance, &m_rbw, &m_span, &m_numTraces, &m_relLevel, &m_signalLevel, &m_containing}) {
            p->SetEditable(true);
            p->ModifyFlags(ELD_LINKABLE, 0);
            p->UpdateIcon();
        }
        for (ELDouble* p : {&m_channelSpc, &m_channelWidth}) {
            p->SetEditable(true);
            p->ModifyFlags(0, ELD_LINKABLE);
            p->UpdateIcon();
        }
        // The nickname belonged to the preset.
        m_presetTest.SetAltText("");
        m_presetFlags = 0;
        m_presetType = 0;
    } else {
        LibSpecAnMeas& preset = *m_measModel;
        if (!m_measLibrary->LoadModel(&preset, text.c_str())) return;
        double v = 0;
        std::string s;
        m_presetTest.SetAltText(preset.GetString("Nickname", s) ? s.c_str() : "");

        if (preset.GetDouble("Configuration", &v)) {
            const int id = ModelTextToInt32(v);
            if ((id == kConducted || id == kFieldStrength) && id != m_configuration.GetSelectedId()) {
                // As the user's choice would: the level follows the unit and
                // the mask list the configuration, before the mask is chosen.
                m_configuration.SelectId(id);
                ConvertSignalLevel();
            }
        }
        m_configuration.SetEditable(false);
        if (preset.GetDouble("Distance", &v)) m_distance.SetValue(v, true);
        Lock(m_distance, true);
        if (preset.GetDouble("RBW", &v) && m_rbw.IsAllowedValue(v)) m_rbw.SetValue(v, true);
        Lock(m_rbw, true);
        if (preset.GetDouble("Span", &v) && m_span.IsAllowedValue(v)) m_span.SetValue(v, true);
        Lock(m_span, true);
        if (preset.GetDouble("Detector", &v)) {
            const int id = ModelTextToInt32(v);
            if (id == kPeakDetector || id == kSampleDetector) m_detector.SelectId(id);
        }
        m_detector.SetEditable(false);
        if (preset.GetDouble("NumTraces", &v)) m_numTraces.SetNearestChoice(v, true);
        if (preset.GetDouble("Measurement", &v)) {
            const int id = ModelTextToInt32(v);
            if (id >= 0 && id <= 5) m_measurement.SelectId(id);
        }
        m_measurement.SetEditable(false);
        const std::pair<ELDouble*, const char*> levels[] = {{&m_relLevel, "RelativeLevel"},
                                                            {&m_signalLevel, "AbsoluteLevel"},
                                                            {&m_containing, "PercentBW"},
                                                            {&m_channelSpc, "ChannelSpacing"}};
        for (const auto& [p, name] : levels) {
            if (preset.GetDouble(name, &v)) p->SetValue(v, true);
            Lock(*p, true);
        }
        if (preset.GetDouble("ChannelWidth", &v))
            m_channelWidth.SetValue(v, true);
        else
            m_channelWidth.SetValue(m_channelSpc.Value(), true);
        Lock(m_channelWidth, true);
        if (preset.GetString("Mask", s) && !s.empty())
            m_displayMask.SelectText(s.c_str(), true);
        else
            m_displayMask.SelectNone(true);
        m_displayMask.SetEditable(false);
        ReloadMask();
        m_presetFlags = preset.GetDouble("Flags", &v) ? ModelTextToInt32(v) : 0;
        m_presetType = preset.GetDouble("Type", &v) ? ModelTextToInt32(v) : 0;
        if (m_presetType != 0) ApplyPresetDefaults();
    }
    if (EdListModel* list = GetEditList()) list->UpdateLayout();
}

double ELOSpectrumAnalyser::FindSpanChoice(double x) const {
    for (double c : kSpanChoices)
        if (!(c < x)) return c;
    return kMaxSpan;
}

double ELOSpectrumAnalyser::FindRBWChoice(double x) const {
    for (double c : kRBWChoices)
        if (!(c < x)) return c;
    return kMaxRBW;
}

void ELOSpectrumAnalyser::SetSpanForBandwidth(double x) {
    m_span.SetValue(FindSpanChoice(x), true);
}

void ELOSpectrumAnalyser::ApplyPresetDefaults() {
    const double B = GetContext().OccupiedBandwidth();
    const double f = CarrierFrequency();
    const double W = f > 900e6 ? 0.005 * f : 0.0025 * f;
    switch (m_presetType) {
    case 1:
        SetSpanForBandwidth(2 * B);
        m_signalLevel.SetValue(InTvBand(f) ? -54.0 : -36.0, true);
        break;
    case 2:
    case 7:
        SetSpanForBandwidth(2 * B);
        break;
    case 3: {
        const double s = GetContext().GetSettings().channelSpacing;
        SetSpanForBandwidth(3 * s);
        m_channelSpc.SetValue(s, true);
        m_channelWidth.SetValue(s, true);
        break;
    }
    case 4: {
        const double r = FindRBWChoice(0.01 * W);
        m_rbw.SetValue(r, true);
        SetSpanForBandwidth(2 * B + 4 * r);
        break;
    }
    case 5:
    case 6:
    case 9: {
        const double r = FindRBWChoice(0.01 * B);
        m_rbw.SetValue(r, true);
        SetSpanForBandwidth(2 * B + 4 * r);
        break;
    }
    case 10:
    case 11:
        SetSpanForBandwidth(2 * W);
        break;
    default:
        break;
    }
}

void ELOSpectrumAnalyser::ConvertSignalLevel() {
    const double v = m_signalLevel.Value();
    const double d = m_distance.Value();
    const int config = m_configuration.GetSelectedId();
    if (config == kConducted && m_signalLevel.GetUnit() == "V/m") {
        m_signalLevel.SetUnits("dBm", false);
        m_signalLevel.ModifyFlags(ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 0);
        m_signalLevel.SetValue(10.0 * std::log10(d * (v * v * d) / 30.0 * 1000.0), true);
    } else if (config == kFieldStrength && m_signalLevel.GetUnit() == "dBm") {
        m_signalLevel.SetUnits("V/m", false);
        m_signalLevel.ModifyFlags(0, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS);
        m_signalLevel.SetValue(std::sqrt(std::pow(10.0, v * 0.1 - 3.0) * 30.0) / d, true);
    } else {
        return;
    }
    RebuildMaskList();
}

void ELOSpectrumAnalyser::RebuildMaskList() {
    m_displayMask.ModifyFlags(0, ELM_LIST | ELM_NONE);
    const int config = m_configuration.GetSelectedId();
    const int bit = config == kConducted       ? LibSpecAnMask::kOptionConducted
                    : config == kFieldStrength ? LibSpecAnMask::kOptionFieldStrength
                                               : 0;
    std::vector<std::string> masks;
    m_maskLibrary->ListMasks(bit, masks);
    m_displayMask.SetOptionList(&masks, true);
    m_displayMask.SelectNone(true);
    m_displayMask.SetEditable(!masks.empty());
}

void ELOSpectrumAnalyser::ReloadMask() {
    const std::string text = m_displayMask.NQStringSource::GetText();
    m_noMask = text == "none" ? 1 : 0;
    if (m_noMask) return;
    if (!m_maskLibrary->LoadModel(m_maskModel.get(), text.c_str())) ShowMessage("Mask Syntax Error");
}

// ---------------------------------------------------------------- record

void ELOSpectrumAnalyser::SerializeTrailingFields(Archive&, WORD) {
    // The level's unit, the preset and the mask follow the parameters as
    // they now are, after a save as after an open.
    ConvertSignalLevel();
    ApplyPreset();
    ReloadMask();
}
