#pragma once
// The simulated spectrum analyser ("SPEC_ANALYSER"): it looks at the designed
// transmitter over the chosen span with the chosen RBW, detector and trace
// count, in conducted power (dBm) or field strength (V/m) at a distance, and
// measures bandwidths, the peak and the adjacent-channel power. The first
// trace is computed in the recalculation; a worker thread adds the rest and
// asks, through the deferred calls, for a refresh of the spectrum about
// twice a second and once at the end (a design without a window adds them
// where it is settled instead). Nothing here waits for the worker's trace.
// Regulatory masks and measurement presets come from the two model-text
// libraries.
//
// Its pages are results found by dotted name ("SPEC_ANALYSER.Spectrum"):
// the spectrum with its mask and measurement markers, the analysis window's
// response, the data and its eye, the transmit eye, the PLL response and
// noise, the text results and the name of the configuration's diagram.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/wiz_data.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "linksim/specan/specan_library.h"
#include "linksim/specan/specan_preset_kinds.h"
#include "linksim/specan/specan_simulation.h"
#include "linksim/specan/specan_worker.h"
#include "linksim/transmitter.h"
#include "synth/freq_domain.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DeferredCalls;

// The one pair between a level in dBm (EIRP for the field) and the field
// strength in V/m it gives at a distance in metres, in free space.
double SpecAnFieldStrength(double dbm, double distance);
double SpecAnLevelFromFieldStrength(double fieldStrength, double distance);

class ELOSpectrumAnalyser : public ELObject {
public:
    enum Item : int {
        kWindow = 1,
        kRBW = 2,
        kSpan = 3,
        kDetector = 4,
        kNumTraces = 5,
        kVideoFilter = 6,
        kConfiguration = 7,
        kDistance = 8,
        kMeasurement = 9,
        kRelLevel = 10,
        kSignalLevel = 11,
        kContaining = 12,
        kSpectAnalyzer = 13,
        kChannelSpc = 14,
        kPresetTest = 15,
        kDisplayMask = 16,
        kChannelWidth = 17,
    };
    // Result options.
    enum Page : int {
        kPageSpectrum = 1,
        kPageWindow = 2,
        kPageData = 3,
        kPageDataEye = 4,
        kPagePLLResponse = 5,
        kPageTxDataEye = 6,
        kPagePLLNoise = 7,
        kPageText = 8,
        kPageMask = 9,
        kPageMeas = 10,
        kPageConfigDiagram = 11,
    };
    // Option ids of "Measurement".
    enum MeasurementId : int {
        kMeasNone = 0,
        kMeasRelativeBW = 1,
        kMeasAbsoluteBW = 2,
        kMeasOccupiedBW = 3,
        kMeasPeak = 4,
        kMeasACP = 5,
    };
    // Option ids of "Configuration" and "Detector".
    static constexpr int kConducted = 1;
    static constexpr int kFieldStrength = 2;
    static constexpr int kPeakDetector = 1;
    static constexpr int kSampleDetector = 2;
    // Change flags of the edits.
    static constexpr int kChangeRebuild = 0x10;
    static constexpr int kChangeMeasurement = 0x4;
    static constexpr int kChangeMask = 0x2;
    // Warning bit: "Channel Width" above "Channel Spc" for ACP.
    static constexpr int kWarnChannelWidth = 0x1;
    // Options word bit: FSK with a sinc pulse.
    static constexpr int kOptionSincPulse = 0x1000000;
    static constexpr const char* kMeasLibraryFile = "SpecAnMeas.ldr";
    static constexpr const char* kMaskLibraryFile = "SpecAnMask.ldr";

    explicit ELOSpectrumAnalyser(QELDesignContext& context);
    ~ELOSpectrumAnalyser() override;

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    int ReportWarnings() override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    int ComputeResult(NQResult* result, int arg) override;
    // The loop analysis or something it reads failed: no signal, no traces
    // and nothing shown until a pass reaches the analyser again, as in the
    // design opened afresh.
    void OnPassFailed(const std::string& failure) override;
    // The worker's refresh, on this thread: the spectrum and the text results
    // from the traces accumulated so far, and their users redrawn.
    void ShowTraces();

    // The spectrum from the accumulation, with the mask and the measurement
    // texts; the answer of the engine's GetSpectrum.
    int RefreshSpectrum(NQRealResult* spectrum);
    void ApplyMask(NQRealResult* mask, NQRange* range);
    // The text results and the preset's title (spectrum_analyser_text.cpp),
    // with the traces as they are now.
    void UpdateTextResults();
    std::string GetPresetTitle();
    // The presets and masks (spectrum_analyser_presets.cpp); the defaults
    // follow the preset's kind (specan_preset_kinds.h). A preset the user
    // chose just now (`chosen`) also sets "Num Traces"; a design read or
    // restored keeps the count it stored.
    void ApplyPreset(bool chosen = false);
    void ApplyPresetDefaults();
    void ConvertSignalLevel();
    void RebuildMaskList();
    void ReloadMask();
    // Greys the inputs of the measurements not chosen, naming the one each serves.
    void MarkMeasurementInputs();

    // A design without a window: no worker thread is started, and the traces
    // after the first are added by SettleTraces on the thread that settles
    // the design, so that what it computes does not depend on when a worker
    // runs.
    void TraceWithoutWorker() { m_traceWithoutWorker = true; }
    // The traces still missing, added on this thread (their refresh posted
    // as the worker's is); false when the trace engine refused one before
    // the target, so that the traces did not come. Nothing to add (switched
    // off, no signal, all in) is true at once.
    bool SettleTraces();
    // Test seam: every run's trace source goes through wrap before the
    // traces after the first are taken from it.
    using TraceSourceWrap =
        std::function<std::shared_ptr<const ISpecAnTraceSource>(std::shared_ptr<const ISpecAnTraceSource>)>;
    void WrapTraceSource(TraceSourceWrap wrap) { m_wrapSource = std::move(wrap); }

    // ---- state read by views and tests ----
    SpecAnWorker& Worker() { return *m_worker; }
    SpecAnSimulation& Simulation() { return *m_sim; }
    // Rebuilds of the signal begun since construction, refused ones included.
    long RebuildCount() const { return m_rebuilds; }
    // The next recalculation rebuilds the signal whatever changed, as a
    // forced one does.
    void ForgetBuiltSignal() { m_builtSpec.reset(); }
    // A design opening into a window shows its parameter list while its
    // first signal is built: the next pass that builds a signal describes
    // it, refuses a set-up the trace engine cannot take and samples the loop
    // as ever, and leaves the building to the trace worker, whose traces
    // follow it. Until the worker's signal is shown the pages stay empty;
    // then the users recompute as that pass would have had them, writing
    // nothing to the message window. A design without a window builds in
    // its pass.
    void BuildNextSignalOnWorker() { m_buildOnWorker = true; }
    // True from such a pass until its signal is shown.
    bool SignalPending() const { return m_signalPending; }
    // Traces done and target.
    int TracesDone() const { return m_worker->TracesDone(); }
    int TraceTarget() const { return m_worker->TraceTarget(); }
    NQRealResult* GetSpectrumResult() const { return m_spectrum; }
    NQRealResult* GetMaskResult() const { return m_mask; }
    NQFormattedTextResult* GetTextResults() const { return m_textResults; }
    NQStringResult* GetConfigDiagram() const { return m_configDiagram; }
    const std::string& GetDiagramName() const { return m_diagramName; }
    int GetWarnings() const { return m_warnings; }
    int GetPresetType() const { return m_presetType; }
    int GetPresetFlags() const { return m_presetFlags; }
    // The measurement of the last refresh.
    const SpecAnMeasurement& GetMeasurement() const { return m_meas; }
    double GetSymbolRate() const { return m_symbolRate; }
    LibSpecAnMask& GetMaskModel() { return *m_maskModel; }
    ELTemplateLibrary& GetMeasLibrary() { return *m_measLibrary; }
    LibrarySpecAnMask& GetMaskLibrary() { return *m_maskLibrary; }

    ELModel m_spectAnalyzer;
    ELModel m_presetTest;
    ELModel m_window;
    ELDouble m_rbw;
    ELDouble m_span;
    ELModel m_detector;
    ELDouble m_numTraces;
    ELModel m_videoFilter;
    ELModel m_configuration;
    ELDouble m_distance;
    ELModel m_measurement;
    ELDouble m_relLevel;
    ELDouble m_signalLevel;
    ELDouble m_containing;
    ELDouble m_channelSpc;
    ELDouble m_channelWidth;
    ELModel m_displayMask;

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;
    // Nothing of its own is stored; after the parameters the level's unit,
    // the preset and the mask are applied again.
    void SerializeTrailingFields(Archive& ar, WORD version) override;

private:
    // The modulation and the transmitter it simulates, the loop whose
    // response and noise shape its carrier, and the channel it sits at.
    DesignInput<ELOFreqDomain> m_loop{*this, "Frequency Domain"};
    DesignInput<ELOWizData> m_wizData{*this, "Wizard Data"};
    DesignInput<ELOTransmitter> m_transmitter{*this, "Transmitter"};
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};

    void SetChoiceLists();
    bool IsOn() { return m_spectAnalyzer.GetSelectedId() != 0; }
    // The steps of the recalculation after the worker's stop; the span
    // message to show once they are done is returned in spanMessage.
    void Rebuild(NQRecalcManager* manager, int changeFlags, std::string& spanMessage);
    // The steps, in their order: the mask's carrier at the conducted level
    // pc (dBm), the measurement, the display reference (pc, or the field of
    // the EIRP at the distance), then the signal as the design describes it
    // (the span reduced to what the data rate allows) and its simulation.
    void PlaceMaskCarrier(NQRecalcManager* manager, double pc);
    void ApplyMeasurement(NQRecalcManager* manager);
    void ApplyDisplayReference(double pc);
    SpecAnSignalSpec DescribeSignal(std::string& spanMessage);
    // The loop's closed-loop response and phase noise, sampled where the design lives.
    SpecAnSimulation::ResponseSampler ClosedLoopSampler();
    SpecAnSimulation::NoiseSampler PhaseNoiseSampler();
    void RebuildSignal(const SpecAnSignalSpec& spec);
    // The signal prepared here and built by the worker, in a simulation of
    // its own that replaces this one's when its news is taken.
    void RebuildSignalOnWorker(const SpecAnSignalSpec& spec);
    // The worker's news of the signal it built.
    void OnSignalBuilt();
    // "Num Traces" as the worker's target; set on the paths that keep the
    // traces, where a count below the traces in starts them afresh.
    int NumTracesTarget() const;
    void FollowNumTraces();
    // The signal's traces from its first, at offset 0, again.
    void RestartTraces();
    // The run of a plan: its source as the seam gives it, and its traces.
    static SpecAnWorker::Run RunOf(const TraceSourceWrap& wrap, std::shared_ptr<const SpecAnTracePlan> plan,
                                   std::shared_ptr<const SpecAnTraceSum> traces);
    void WriteTextResults(const SpecAnWorker::Traces& traces);
    // Leaves no spectrum and no traces behind and throws the reason.
    [[noreturn]] void FailRebuild(const std::string& text);
    // No built signal, no traces for the worker, no signal still to come.
    void DropSignal();
    // The presets and masks (spectrum_analyser_presets.cpp).
    double FindSpanChoice(double x) const;
    double FindRBWChoice(double x) const;
    void SetSpanForBandwidth(double x);
    double CarrierFrequency() const;
    // Makes a parameter read-only or editable and (un)linkable, icon refreshed.
    static void Lock(ELDouble& p, bool locked);

    // The "RBW" and "Span" choices, Hz.
    static constexpr double kRBWChoices[] = {100, 300, 1000, 3000, 10000, 30000, 100000, 120000, 300000};
    static constexpr double kSpanChoices[] = {1000,   3000,   10000,  20000,   50000,
                                              100000, 200000, 500000, 1000000, 3000000};

    // The simulation of the signal shown; replaced, never changed, by one
    // the worker built.
    std::shared_ptr<SpecAnSimulation> m_sim;
    long m_rebuilds = 0;
    // What the present traces were built from: the signal and the loop
    // analysis it was sampled from; none before the first rebuild or after a
    // failed one.
    std::optional<SpecAnSignalSpec> m_builtSpec;
    std::uint64_t m_builtLoopStamp = 0;
    bool m_buildOnWorker = false;
    bool m_traceWithoutWorker = false;
    TraceSourceWrap m_wrapSource;
    // A signal left to the worker and not yet shown, and the number of the
    // last signal asked for, so that news of an older one is let pass.
    bool m_signalPending = false;
    unsigned m_signalNumber = 0;
    // The last pass failed before the analyser: nothing is shown.
    bool m_passFailed = false;
    // What the worker built, from its thread to this one.
    struct BuiltSignal {
        unsigned number = 0;
        std::shared_ptr<SpecAnSimulation> simulation;
        bool failed = false;
    };
    std::mutex m_builtLock;
    std::optional<BuiltSignal> m_built; // guarded by m_builtLock
    std::unique_ptr<SpecAnWorker> m_worker;
    std::unique_ptr<ELTemplateLibrary> m_measLibrary;
    std::unique_ptr<LibSpecAnMeas> m_measModel;
    std::unique_ptr<LibrarySpecAnMask> m_maskLibrary;
    std::unique_ptr<LibSpecAnMask> m_maskModel;

    int m_warnings = 0;
    int m_noMask = 1;
    int m_presetFlags = 0;
    int m_presetType = 0;
    double m_symbolRate = 0;
    int m_modulation = 0;
    SpecAnMeasurement m_meas;
    std::string m_diagramName;
    // Where the worker's refreshes are posted; null when no queue was installed.
    DeferredCalls* m_calls = nullptr;

    NQRealResult* m_spectrum = nullptr;
    NQRealResult* m_mask = nullptr;
    NQFormattedTextResult* m_textResults = nullptr;
    NQStringResult* m_configDiagram = nullptr;
};
