// The spectrum analyser with its simulation on: the recalculation, what each
// kind of edit redoes, the worker's refreshes, the pages and the text results.

#include "linksim/specan/spectrum_analyser.h"

#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "platform/deferred_calls.h"
#include "tests/linksim/specan/spectrum_analyser_support.h"
#include "tests/linksim/specan/trace_gate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits until the worker has accumulated every trace: a run of the worker
// ends when it reaches the target, so each ended run is the moment to look.
bool WaitForAllTraces(ELOSpectrumAnalyser& sa) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        // Counted before the look, so that a run ending in between is not missed.
        const int runs = sa.Worker().CompletedRuns();
        if (sa.TracesDone() >= sa.TraceTarget()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms || !sa.Worker().WaitForRuns(runs + 1, left))
            return sa.TracesDone() >= sa.TraceTarget();
    }
}

struct AnalyserOn : AnalyserDesign {
    explicit AnalyserOn(DesignSpec spec = Spec()) : AnalyserDesign(true, spec) {}

    bool WaitForAllTraces() { return ::WaitForAllTraces(sa); }
    // Waits until the worker's run has ended by itself, after its last trace
    // and the final refresh that follows it.
    bool WaitForRunEnd() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            if (sa.Worker().GetState() == SpecAnWorker::State::kIdle) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    NQRealResult& Spectrum() {
        auto* r =
            dynamic_cast<NQRealResult*>(sa.GetAliasedResult(ELOSpectrumAnalyser::kPageSpectrum, nullptr));
        EXPECT_NE(r, nullptr);
        return *r;
    }
};

// A message box that notes whether the worker's lock was free when shown:
// another thread reads the traces through it, which a lock held by the
// caller of the box would hold up for good.
class LockProbeBox : public IMessageBox {
public:
    explicit LockProbeBox(SpecAnWorker& worker) : m_worker(worker) {}
    int Show(const std::string& text, Buttons, int helpContext) override {
        texts.push_back(text);
        contexts.push_back(helpContext);
        auto read = std::async(std::launch::async, [this] { return m_worker.TracesDone(); });
        if (read.wait_for(5s) != std::future_status::ready) ++shownUnderLock;
        return IdOk;
    }
    std::vector<std::string> texts;
    std::vector<int> contexts;
    int shownUnderLock = 0;

private:
    SpecAnWorker& m_worker;
};

TEST(AnalyserRates, SamplesPerSymbolAndSymbolRateOfTheDesign) {
    AnalyserOn a;
    a.sa.m_rbw.SetValue(1000, false);
    a.sa.m_span.SetValue(20000, false);
    a.f.RecalcAll();
    EXPECT_EQ(a.sa.Simulation().GetSamplesPerSymbol(), 64);
    EXPECT_DOUBLE_EQ(a.sa.GetSymbolRate(), 9600);
    EXPECT_DOUBLE_EQ(a.sa.m_span.Value(), 20000); // 9600 · 1024 / 1.5 is far above

    // Four levels carry two bits a symbol (the analyser reads the settings
    // as they stand, whichever chip would carry them).
    a.f.context->GetSettings().modulationIndex = MOD_4FSK;
    a.sa.Recalculate(nullptr, 1);
    EXPECT_DOUBLE_EQ(a.sa.GetSymbolRate(), 4800);
    EXPECT_GT(a.sa.Simulation().GetCarrierPeriod().count, 0);
}

TEST(AnalyserRates, SpanTooHighForTheDataRateIsReducedWithOneMessageAfterUnlocking) {
    DesignSpec slow = AnalyserDesign::Spec();
    slow.dataRate = 1000;
    slow.deviation = 1000;
    AnalyserOn a(slow);
    LockProbeBox box(a.sa.Worker());
    a.f.doc.SetMessageBox(&box);
    a.sa.m_span.SetValue(3e6, false);
    a.f.RecalcAll();
    // 1000 · 1024 / 1.5 = 683 kHz: the next choice below is 500 kHz.
    EXPECT_DOUBLE_EQ(a.sa.m_span.Value(), 500e3);
    std::vector<std::string> spanBoxes;
    for (std::size_t i = 0; i < box.texts.size(); ++i)
        if (box.texts[i].rfind("Spectrum Analyser span", 0) == 0) {
            spanBoxes.push_back(box.texts[i]);
            // Its Help opens the Span row's section, which explains it.
            EXPECT_EQ(box.contexts[i], a.sa.m_span.GetHelpId());
        }
    ASSERT_EQ(spanBoxes.size(), 1u);
    EXPECT_NE(a.sa.m_span.GetHelpId(), 0);
    EXPECT_EQ(spanBoxes[0], "Spectrum Analyser span too high for data rate, reduced to " +
                                a.sa.m_span.NQStringSource::GetText());
    EXPECT_EQ(box.shownUnderLock, 0);
    a.f.doc.SetMessageBox(&a.f.box);
}

TEST(AnalyserLevels, TenDbmEirpAtThreeMetresPeaksAtTheFieldStrength) {
    AnalyserOn a;
    a.tx.m_paLevel.SetValue(10, false);
    a.tx.m_filterLoss.SetValue(0, false);
    a.tx.m_antennaGain.SetValue(0, false);
    a.sa.m_distance.SetValue(3, false);
    a.sa.m_rbw.SetValue(30e3, false);
    a.sa.m_span.SetValue(200e3, false);
    a.Choose(a.sa.m_configuration, ELOSpectrumAnalyser::kFieldStrength);
    a.Choose(a.sa.m_measurement, 4);
    NQRealResult& spectrum = a.Spectrum();
    a.f.RecalcAll();
    // An unmodulated carrier: no deviation.
    ELDouble* deviation = a.wiz.FindDouble("Actual Dev.");
    ASSERT_NE(deviation, nullptr);
    deviation->SetValue(0, false);
    // 10 dBm is no PA choice; the level is set as it stands, past the transmitter.
    a.tx.m_paLevel.SetValue(10, false);
    a.sa.Recalculate(nullptr, 1);
    ASSERT_TRUE(a.WaitForAllTraces());
    a.sa.ShowTraces();
    ASSERT_TRUE(spectrum.HasData());
    EXPECT_EQ(a.sa.GetDiagramName(), "SA_FieldStrength");
    EXPECT_EQ(a.sa.GetConfigDiagram()->m_text, "SA_FieldStrength");
    // E = sqrt(30 · 10 mW) / 3 m.
    const double peak = *std::max_element(spectrum.m_values.begin(), spectrum.m_values.end());
    EXPECT_NEAR(peak, std::sqrt(30 * 0.01) / 3, 0.1826 * 0.001);
    EXPECT_NEAR(0.1826, std::sqrt(30 * 0.01) / 3, 5e-5);
}

// What a user sees after an edit of the analyser, once the pass it asks for
// and the worker's run have ended.
enum class Seen {
    kTracesRestart,  // a new simulation: the traces accumulate again, the spectrum redraws as they come
    kTracesKept,     // the signal is as it was: the traces and the spectrum stay
    kMeasuredAgain,  // the traces are kept; the measurement and its text are redone
    kMaskRedrawn,    // the traces and the measurement are kept; only the limit line changes
    kNothingRefused, // the edit is refused: no pass, nothing changes
};

// What the spectrum page shows: the spectrum, its limit line and the text.
struct ShownPage {
    std::vector<double> spectrum;
    std::vector<double> mask;
    std::vector<std::string> text;
};

std::vector<double> Values(const NQRealResult& r) {
    return {r.m_values.begin(), r.m_values.end()};
}

// The passes the edits so far asked for, run as after the user's action.
void RunPasses() {
    if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
}

// Option ids of "Measurement".
constexpr int kRelativeBandwidth = 1;
constexpr int kAdjacentChannelPower = 5;

TEST(AnalyserEdits, EachKindOfEditRedoesWhatItChanges) {
    struct Case {
        const char* edit;
        std::function<void(AnalyserOn&)> before; // the user's set-up, before the traces accumulate
        std::function<int(AnalyserOn&)> apply;   // the edit; answers whether the analyser took it
        Seen seen;
    };
    auto take = [](AnalyserOn& a, ELDouble& p, double value) {
        a.Edit(p, value);
        return 1;
    };
    auto measure = [](int id) { return [id](AnalyserOn& a) { a.Choose(a.sa.m_measurement, id); }; };
    const Case cases[] = {
        {"RBW", nullptr, [&](AnalyserOn& a) { return take(a, a.sa.m_rbw, 3000); }, Seen::kTracesRestart},
        {"Distance", nullptr, [&](AnalyserOn& a) { return take(a, a.sa.m_distance, 10); }, Seen::kTracesKept},
        {"Spect. Analyzer off and on again", nullptr,
         [](AnalyserOn& a) {
             a.Choose(a.sa.m_spectAnalyzer, 0);
             RunPasses();
             EXPECT_NE(a.sa.GetTextResults()->m_displayFlags & kPlotHidden, 0)
                 << "switched off, the text shows";
             a.Choose(a.sa.m_spectAnalyzer, 1);
             return 1;
         },
         Seen::kTracesKept},
        // A variable a template adds beside the analyser's own parameters (the
        // shipped one adds none) is simulated anew where it changes the signal.
        {"a template variable", nullptr,
         [](AnalyserOn& a) { return a.sa.OnUpdate(kFirstTemplateVariableId); }, Seen::kTracesKept},
        {"Rel. Level", measure(kRelativeBandwidth),
         [](AnalyserOn& a) {
             const double at20dB = a.sa.Simulation().Engine().GetMeasResult(0);
             a.Edit(a.sa.m_relLevel, -6);
             RunPasses();
             // Nearer the peak the spectrum is narrower.
             EXPECT_LT(a.sa.Simulation().Engine().GetMeasResult(0), at20dB);
             return 1;
         },
         Seen::kMeasuredAgain},
        {"Channel Width",
         [](AnalyserOn& a) {
             a.Choose(a.sa.m_measurement, kAdjacentChannelPower);
             // Both neighbours of the 100 kHz channel in view.
             a.Edit(a.sa.m_span, 500e3);
         },
         [&](AnalyserOn& a) { return take(a, a.sa.m_channelWidth, 50e3); }, Seen::kMeasuredAgain},
        {"Display Mask", measure(kRelativeBandwidth),
         [](AnalyserOn& a) {
             EXPECT_TRUE(a.sa.m_displayMask.SelectText("Carrier -20/-40 dBc", false));
             return a.sa.OnUpdate(ELOSpectrumAnalyser::kDisplayMask);
         },
         Seen::kMaskRedrawn},
        // No row, a row past the analyser's last, one below its template variables.
        {"ids the analyser does not own", nullptr,
         [](AnalyserOn& a) { return a.sa.OnUpdate(0) + a.sa.OnUpdate(18) + a.sa.OnUpdate(0x10000); },
         Seen::kNothingRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // The queue outlives the analyser's worker, which posts its refreshes to it.
        DeferredCalls calls;
        ScopedDeferredCalls installed(&calls);
        AnalyserOn a;
        a.sa.m_numTraces.SetValue(8, false);
        NQRealResult& spectrum = a.Spectrum();
        if (c.before) c.before(a);
        calls.Flush();
        a.f.RecalcAll();
        ASSERT_TRUE(a.WaitForAllTraces());
        ASSERT_TRUE(a.WaitForRunEnd());
        // The worker's last refresh runs.
        calls.Flush();
        auto shown = [&] {
            NQRealResult* mask = a.sa.GetMaskResult();
            return ShownPage{Values(spectrum), mask ? Values(*mask) : std::vector<double>{},
                             AnalyserDesign::Lines(*a.sa.GetTextResults())};
        };
        const ShownPage before = shown();
        ASSERT_FALSE(before.spectrum.empty());
        const int runs = a.sa.Worker().CompletedRuns();
        a.f.doc.SetModifiedFlag(0);

        const int taken = c.apply(a);
        // The pass the edit asked for runs after it.
        calls.Flush();
        if (c.seen == Seen::kNothingRefused) {
            EXPECT_EQ(taken, 0);
            EXPECT_EQ(a.f.doc.IsModified(), 0) << "a refused edit changed the design";
        } else {
            EXPECT_EQ(taken, 1);
            // The pass lets the worker run once more, from the traces it finds.
            ASSERT_TRUE(a.sa.Worker().WaitForRuns(runs + 1, 60s));
        }
        const bool refreshed = calls.IsWaiting({&a.sa, 0});
        calls.Flush();
        const ShownPage after = shown();
        EXPECT_EQ(a.sa.TracesDone(), 8);
        switch (c.seen) {
        case Seen::kTracesRestart:
            EXPECT_TRUE(refreshed) << "no trace was computed again";
            break;
        case Seen::kTracesKept:
            EXPECT_FALSE(refreshed) << "the traces were computed again";
            EXPECT_EQ(after.spectrum, before.spectrum);
            break;
        case Seen::kMeasuredAgain:
            EXPECT_FALSE(refreshed) << "the traces were computed again";
            EXPECT_EQ(after.spectrum, before.spectrum);
            EXPECT_NE(after.text, before.text) << "the measurement was not redone";
            EXPECT_EQ(after.mask, before.mask);
            break;
        case Seen::kMaskRedrawn:
            EXPECT_FALSE(refreshed) << "the traces were computed again";
            EXPECT_EQ(after.spectrum, before.spectrum);
            EXPECT_EQ(after.text, before.text);
            EXPECT_FALSE(after.mask.empty());
            EXPECT_NE(after.mask, before.mask) << "the limit line was not drawn";
            break;
        case Seen::kNothingRefused:
            EXPECT_FALSE(refreshed);
            EXPECT_EQ(after.spectrum, before.spectrum);
            EXPECT_EQ(after.text, before.text);
            EXPECT_EQ(after.mask, before.mask);
            break;
        }
    }
}

// A channel's power as the shown spectrum holds it: the power of the points
// in (lo, hi], each point standing for one step of the sweep, over the
// noise bandwidth each point measured, dBm.
double IntegratedPower(const NQRealResult& spectrum, double noiseBandwidth, double lo, double hi) {
    const NQRange& range = *spectrum.GetRange();
    const double step = (range.GetStop() - range.GetStart()) / (range.GetCount() - 1);
    double mw = 0;
    for (int k = 0; k < range.GetCount(); ++k)
        if (range.ValueAt(k) > lo && range.ValueAt(k) <= hi) mw += std::pow(10.0, 0.1 * spectrum.m_values[k]);
    return 10 * std::log10(mw * step / noiseBandwidth);
}

TEST(AnalyserMeasurement, AdjacentChannelPowerIsTheChannelsPowerOverTheRadiatedCarrier) {
    AnalyserOn a;
    a.sa.m_rbw.SetValue(300, false);
    a.sa.m_span.SetValue(50e3, false);
    a.sa.m_numTraces.SetValue(4, false);
    a.Choose(a.sa.m_measurement, kAdjacentChannelPower);
    // Channels of 10 kHz every 10 kHz: the 9600 bit/s FSK spills into both neighbours.
    const double spacing = 10e3, width = 10e3;
    a.sa.m_channelSpc.SetUserValue(spacing);
    a.sa.m_channelWidth.SetUserValue(width);
    NQRealResult& spectrum = a.Spectrum();
    auto measure = [&] {
        a.sa.Recalculate(nullptr, 1);
        ASSERT_TRUE(a.WaitForAllTraces());
        a.sa.ShowTraces();
    };
    a.f.RecalcAll();
    // Set as they stand, past the transmitter's own choices.
    a.tx.m_paLevel.SetValue(10, false);
    a.tx.m_filterLoss.SetValue(2, false);
    measure();
    // 10 dBm less 2 dB of filter, conducted and radiated alike for FSK.
    const double carrier = a.tx.GetRadiatedLevel();
    ASSERT_DOUBLE_EQ(carrier, 8.0);
    const double nbw = a.sa.Simulation().Engine().GetNoiseBandwidth();

    const SpecAnMeasurement& m = a.sa.GetMeasurement();
    ASSERT_TRUE(m.valid);
    ASSERT_TRUE(m.lowerDbc && m.upperDbc);
    const double lower = IntegratedPower(spectrum, nbw, -spacing - width / 2, -spacing + width / 2);
    const double main = IntegratedPower(spectrum, nbw, -width / 2, width / 2);
    const double upper = IntegratedPower(spectrum, nbw, spacing - width / 2, spacing + width / 2);
    EXPECT_NEAR(m.results[0], lower, 0.1);
    EXPECT_NEAR(m.results[1], main, 0.1);
    EXPECT_NEAR(m.results[2], upper, 0.1);
    EXPECT_NEAR(*m.lowerDbc, lower - carrier, 0.1);
    EXPECT_NEAR(*m.upperDbc, upper - carrier, 0.1);
    EXPECT_DOUBLE_EQ(*m.lowerDbc, m.results[0] - carrier);
    EXPECT_DOUBLE_EQ(*m.upperDbc, m.results[2] - carrier);
    // The neighbours hold a part of the carrier, less than its own channel.
    EXPECT_LT(*m.lowerDbc, m.results[1] - carrier);
    EXPECT_LT(*m.upperDbc, m.results[1] - carrier);
    const std::vector<std::string> lines = AnalyserDesign::Lines(*a.sa.GetTextResults());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.rfind("ACP: ", 0) == 0 && line.find("dBc") != std::string::npos;
                           }),
              lines.end());

    // An unmodulated carrier: its own channel holds all of its power, within
    // the window's noise bandwidth against its table value.
    ELDouble* deviation = a.wiz.FindDouble("Actual Dev.");
    ASSERT_NE(deviation, nullptr);
    deviation->SetValue(0, false);
    measure();
    ASSERT_TRUE(a.sa.GetMeasurement().valid);
    EXPECT_NEAR(a.sa.GetMeasurement().results[1], carrier, 0.3);
    EXPECT_LT(*a.sa.GetMeasurement().lowerDbc, -40);
    EXPECT_LT(*a.sa.GetMeasurement().upperDbc, -40);

    // Field strength has no conducted carrier to relate to: the engine refuses, and no dBc.
    a.Choose(a.sa.m_configuration, ELOSpectrumAnalyser::kFieldStrength);
    measure();
    EXPECT_FALSE(a.sa.GetMeasurement().valid);
    EXPECT_FALSE(a.sa.GetMeasurement().lowerDbc);
    EXPECT_FALSE(a.sa.GetMeasurement().upperDbc);
}

// The default design of the new-design wizard, whole: its transmitter's
// 9600 bit/s FSK with 20 kHz deviation through its own loop and phase noise.
struct WholeDesign {
    WholeDesign() {
        CreateDesignObjects(f.doc, *f.context);
        ConnectDesign(*f.context);
        WizardChoice choice;
        choice.firstCentre = 868.05e6;
        choice.lastCentre = 868.55e6;
        // The transient has no part in the spectrum.
        if (ELModel* transient = f.context->GetObject(kSlotTimeDomain)->FindModel("Transient Sim."))
            transient->SelectId(0);
        f.NewDesign(WizardDesignSettings(ShippedChip("LXQ3683"), "LXQ3683", choice));
        sa = dynamic_cast<ELOSpectrumAnalyser*>(f.context->GetObject(kSlotSpectrumAnalyser));
        // The spectrum is measured when its page is shown.
        if (sa) sa->GetAliasedResult(ELOSpectrumAnalyser::kPageSpectrum, nullptr);
    }
    // The measurement after every trace of a run at the span.
    void MeasureAt(double span) {
        sa->m_span.SetValue(span, false);
        sa->Recalculate(nullptr, 1);
        ASSERT_TRUE(WaitForAllTraces(*sa)) << sa->TracesDone() << " of " << sa->TraceTarget() << " traces";
        sa->ShowTraces();
    }
    DesignFixture f;
    ELOSpectrumAnalyser* sa = nullptr;
};

// The power beyond the span counts: the 99 % bandwidth is given only at a
// span where what lies beyond could not change its shown digits.
TEST(AnalyserMeasurement, TheOccupiedBandwidthWaitsForASpanThatHoldsItsPower) {
    WholeDesign d;
    ASSERT_NE(d.sa, nullptr);
    d.sa->m_measurement.SelectId(ELOSpectrumAnalyser::kMeasOccupiedBW);
    d.sa->OnUpdate(ELOSpectrumAnalyser::kMeasurement);
    ASSERT_DOUBLE_EQ(d.sa->m_containing.Value(), 99);
    // The average of enough traces, so that the skirts, not one data
    // pattern or one draw of the phase noise, set the figure.
    d.sa->m_detector.SelectId(ELOSpectrumAnalyser::kSampleDetector);
    d.sa->m_numTraces.SetValue(64, false);
    auto text = [&d] {
        const std::vector<std::string> lines = AnalyserDesign::Lines(*d.sa->GetTextResults());
        for (const std::string& line : lines)
            if (line.find("99.0% Bandwidth") != std::string::npos) return line;
        std::string all = "(no line in:";
        for (const std::string& line : lines)
            all += " | " + line;
        return all + ")";
    };
    // The default span: the skirts are still high at its edges.
    ASSERT_NO_FATAL_FAILURE(d.MeasureAt(100e3));
    EXPECT_EQ(text(), "Increase Span to measure 99.0% Bandwidth");
    EXPECT_FALSE(d.sa->GetMeasurement().valid);
    // Wide spans measure it, and agree. Which trace offsets and draws of the
    // phase noise a run takes depends on when the worker is stopped, which
    // moves the figure by up to about 4 % from run to run whatever the span:
    // twice a span that measures it gives the same figure within that spread.
    ASSERT_NO_FATAL_FAILURE(d.MeasureAt(1e6));
    ASSERT_TRUE(d.sa->GetMeasurement().valid) << text();
    const double measured = d.sa->GetMeasurement().results[0];
    EXPECT_EQ(text().rfind("99.0% Bandwidth = ", 0), 0u) << text();
    ASSERT_NO_FATAL_FAILURE(d.MeasureAt(2e6));
    ASSERT_TRUE(d.sa->GetMeasurement().valid) << text();
    EXPECT_NEAR(measured / d.sa->GetMeasurement().results[0], 1.0, 0.05);
}

TEST(AnalyserText, LinesOfPeakDetectorAndRelativeBandwidth) {
    AnalyserOn a;
    a.Choose(a.sa.m_measurement, 1);
    a.sa.m_numTraces.SetValue(4, false);
    a.Spectrum();
    a.f.RecalcAll();
    ASSERT_TRUE(a.WaitForAllTraces());
    a.sa.ShowTraces();
    const std::vector<std::string> lines = AnalyserDesign::Lines(*a.sa.GetTextResults());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Centre Frequency: " + a.carrier.frequency.NQStringSource::GetText());
    EXPECT_EQ(lines[1], "RBW = " + a.sa.m_rbw.NQStringSource::GetText() +
                            "    Span = " + a.sa.m_span.NQStringSource::GetText());
    EXPECT_EQ(lines[2], "Detector: Peak");
    EXPECT_EQ(lines[3], "Max Hold over 4 traces");
    const std::string prefix = a.sa.m_relLevel.NQStringSource::GetText() + " Bandwidth = ";
    EXPECT_EQ(lines[4].substr(0, prefix.size()), prefix);
    EXPECT_EQ(lines[4].substr(lines[4].size() - 2), "Hz");
    for (int i = 5; i < 12; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], "");
}

// A spectrum that lies wholly below the level: -16 dBm behind a 30 dB filter
// loss never reaches -36 dBm, whatever the span. The text says so and what
// to change, on a line each; with the level below the peak it measures.
TEST(AnalyserText, ALevelAboveThePeakNamesTheLevelAndThePower) {
    AnalyserOn a;
    a.Choose(a.sa.m_measurement, ELOSpectrumAnalyser::kMeasAbsoluteBW);
    a.sa.m_signalLevel.SetValue(-36, false);
    a.Edit(a.tx.m_paLevel, -16);
    a.Edit(a.tx.m_filterLoss, 30);
    a.sa.m_span.SetValue(200e3, false);
    a.sa.m_numTraces.SetValue(4, false);
    a.Spectrum();
    auto lines = [&a] {
        a.f.RecalcAll();
        EXPECT_TRUE(a.WaitForAllTraces());
        a.sa.ShowTraces();
        return AnalyserDesign::Lines(*a.sa.GetTextResults());
    };
    std::vector<std::string> shown = lines();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[4], "-36.0dBm Bandwidth: level above the peak");
    EXPECT_EQ(shown[5], "Lower Signal Level or raise the power");
    EXPECT_EQ(shown[6], "");
    // 20 dB more power puts the peak above the level.
    a.Edit(a.tx.m_filterLoss, 10);
    shown = lines();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[4].rfind("-36.0dBm Bandwidth = ", 0), 0u) << shown[4];
    EXPECT_EQ(shown[5], "");
}

TEST(AnalyserText, SampleDetectorCountsTracesStillMissing) {
    AnalyserOn a;
    a.Choose(a.sa.m_detector, ELOSpectrumAnalyser::kSampleDetector);
    a.sa.m_numTraces.SetValue(1024, false);
    a.Spectrum();
    a.f.RecalcAll();
    // A trace still being computed when the worker is stopped is added: the
    // run ends with it.
    a.sa.Worker().Stop();
    ASSERT_TRUE(a.WaitForRunEnd());
    a.sa.UpdateTextResults();
    const std::vector<std::string> lines = AnalyserDesign::Lines(*a.sa.GetTextResults());
    EXPECT_EQ(lines[2], "Detector: Sample");
    const int done = a.sa.TracesDone();
    ASSERT_LT(done, 1024);
    EXPECT_EQ(lines[3], "Average over " + std::to_string(done) + " of 1024 traces");
}

// Left to the worker, the signal a pass describes is built there, not in the
// pass: the pass only prepares it (one rebuild counted), the pages stay
// empty until the worker's news is taken from the deferred calls, and then
// hold the signal a pass builds itself, with its traces following. The
// next pass builds in the pass again. A set-up the trace engine refuses
// fails the pass that prepares it, as any pass's does, and leaves nothing
// for the worker.
TEST(AnalyserWorkerBuild, TheWorkerBuildsTheSignalAPassBuildsAndARefusedOneFailsThePass) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    AnalyserOn a;
    NQRealResult& spectrum = a.Spectrum();
    a.f.RecalcAll();
    ASSERT_TRUE(a.WaitForAllTraces());
    calls.Flush();
    auto period = [&a] {
        const Vector<std::complex<float>>& p = a.sa.Simulation().GetCarrierPeriod();
        return std::vector<std::complex<float>>(p.begin(), p.end());
    };
    const std::vector<std::complex<float>> inThePass = period();
    ASSERT_FALSE(inThePass.empty());
    const long rebuilds = a.sa.RebuildCount();

    a.sa.BuildNextSignalOnWorker();
    a.f.RecalcAll();
    EXPECT_EQ(a.sa.RebuildCount(), rebuilds + 1);
    ASSERT_TRUE(a.sa.SignalPending());
    a.sa.ShowTraces();
    EXPECT_FALSE(spectrum.HasData());
    // The news comes through the deferred calls, once the worker has built.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (a.sa.SignalPending() && std::chrono::steady_clock::now() < end) {
        calls.Flush();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(a.sa.SignalPending());
    ASSERT_TRUE(a.WaitForAllTraces());
    EXPECT_EQ(period(), inThePass);
    ASSERT_TRUE(a.WaitForRunEnd());
    calls.Flush();
    EXPECT_TRUE(spectrum.HasData());
    // The next pass builds in the pass.
    a.f.RecalcAll();
    EXPECT_EQ(a.sa.RebuildCount(), rebuilds + 2);
    EXPECT_FALSE(a.sa.SignalPending());

    a.sa.BuildNextSignalOnWorker();
    a.sa.m_rbw.SetValue(-1, false);
    a.f.log.ClearLog();
    a.f.RecalcAll();
    EXPECT_NE(a.f.log.Text().find("Error"), std::string::npos) << a.f.log.Text();
    EXPECT_FALSE(a.sa.SignalPending());
    EXPECT_FALSE(a.sa.Worker().JobPending());
    EXPECT_EQ(a.sa.TracesDone(), 0);
    EXPECT_EQ(a.sa.TraceTarget(), 0);
}

TEST(AnalyserErrors, NoDistanceOrNoDataRateFailsThePassWithoutAStaleSpectrum) {
    AnalyserOn a;
    NQRealResult& spectrum = a.Spectrum();
    a.f.RecalcAll();
    ASSERT_TRUE(a.WaitForAllTraces());
    a.sa.ShowTraces();
    ASSERT_TRUE(spectrum.HasData());

    a.Choose(a.sa.m_configuration, ELOSpectrumAnalyser::kFieldStrength);
    a.sa.m_distance.SetValue(0, false);
    EXPECT_THROW(a.sa.Recalculate(nullptr, 1), XRecalc);
    EXPECT_EQ(a.sa.TracesDone(), 0);
    a.sa.ShowTraces();
    EXPECT_FALSE(spectrum.HasData());

    a.sa.m_distance.SetValue(3, false);
    a.f.context->GetSettings().dataRate = 0;
    EXPECT_THROW(a.sa.Recalculate(nullptr, 1), XRecalc);
    a.f.context->GetSettings().dataRate = 9600;
    a.sa.Recalculate(nullptr, 1);
    ASSERT_TRUE(a.WaitForAllTraces());
    a.sa.ShowTraces();
    EXPECT_TRUE(spectrum.HasData());
}

TEST(AnalyserPages, PllPagesStartOneStepAboveZeroAndEyesFoldTwoSymbols) {
    AnalyserOn a;
    for (int page : {ELOSpectrumAnalyser::kPagePLLResponse, ELOSpectrumAnalyser::kPagePLLNoise,
                     ELOSpectrumAnalyser::kPageDataEye, ELOSpectrumAnalyser::kPageTxDataEye})
        a.sa.GetAliasedResult(page, nullptr);
    a.f.RecalcAll();
    const SpecAnSimulation& sim = a.sa.Simulation();
    auto* response =
        dynamic_cast<NQRealResult*>(a.sa.GetAliasedResult(ELOSpectrumAnalyser::kPagePLLResponse, nullptr));
    ASSERT_TRUE(response && response->HasData());
    EXPECT_DOUBLE_EQ(response->GetRange()->GetStart(), sim.GetSymbolRate() / 1024);
    EXPECT_EQ(response->m_values.count, sim.Simulator().GetN() / 2);
    EXPECT_EQ(response->m_displayFlags & 0x200025, 0x200025);
    auto* noise =
        dynamic_cast<NQRealResult*>(a.sa.GetAliasedResult(ELOSpectrumAnalyser::kPagePLLNoise, nullptr));
    ASSERT_NE(noise, nullptr);
    auto* eye =
        dynamic_cast<NQRealResult*>(a.sa.GetAliasedResult(ELOSpectrumAnalyser::kPageTxDataEye, nullptr));
    ASSERT_TRUE(eye && eye->HasData());
    const int sps = sim.GetSamplesPerSymbol();
    EXPECT_EQ(eye->m_plotParameter, sps);
    EXPECT_EQ(eye->GetRange()->GetCount(), 2 * sps);
    EXPECT_EQ(eye->m_values.count, sim.Simulator().GetN() / 2);
    EXPECT_DOUBLE_EQ(eye->m_xSecond, 2 * sps * sim.GetSampleInterval());
}

TEST(AnalyserRefresh, TheWorkersRefreshRunsFromTheDeferredCallsWithoutAWindow) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    AnalyserOn a;
    NQRealResult& spectrum = a.Spectrum();
    a.sa.m_numTraces.SetValue(64, false);
    a.f.RecalcAll();
    ASSERT_TRUE(a.WaitForAllTraces());
    // A stop between the last trace and its refresh would skip the refresh.
    ASSERT_TRUE(a.WaitForRunEnd());
    a.sa.Worker().Stop();
    // However often the worker asked, one refresh waits.
    EXPECT_TRUE(calls.IsWaiting({&a.sa, 0}));
    EXPECT_GE(calls.Flush(), 1);
    EXPECT_FALSE(calls.IsWaiting({&a.sa, 0}));
    EXPECT_TRUE(spectrum.HasData());
    EXPECT_EQ(AnalyserDesign::Lines(*a.sa.GetTextResults())[3], "Max Hold over 64 traces");
}

// How long a call on this thread took.
template <class Call> std::chrono::milliseconds Took(Call&& call) {
    const auto t0 = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
}

// Waits until the source has finished n traces.
bool WaitForFinished(const GatedTraces& source, int n) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (source.finished.load() < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    return source.finished.load() >= n;
}

// The worker holds a trace (its source lets three pass, then waits at a
// gate the test opens): an edit's pass, a refresh of the spectrum and the
// text results each go on without it and show no box. Fewer traces than are
// in, the pass starts them afresh; a forced pass simulates the signal anew.
// Let go, the held trace belongs to traces replaced meanwhile and is
// dropped: the new signal's own traces make up its count.
TEST(AnalyserWorker, NothingWaitsForATraceTheWorkerHoldsAndItIsDroppedOnceReplaced) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    AnalyserOn a;
    NQRealResult& spectrum = a.Spectrum();
    a.sa.m_numTraces.SetValue(16, false);
    auto held = std::make_shared<Gate>();
    held->Close();
    // The first run's traces wait at the gate from the fourth on; a later
    // run's do not.
    std::vector<std::shared_ptr<GatedTraces>> sources;
    a.sa.WrapTraceSource([&](std::shared_ptr<const ISpecAnTraceSource> traces) {
        sources.push_back(sources.empty()
                              ? std::make_shared<GatedTraces>(std::move(traces), held, 3)
                              : std::make_shared<GatedTraces>(std::move(traces), std::make_shared<Gate>()));
        return sources.back();
    });
    a.f.RecalcAll();
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_TRUE(held->WaitForHeld(60s));
    ASSERT_EQ(a.sa.TracesDone(), 4);
    calls.Flush();
    const std::size_t boxes = a.f.box.Boxes().size();

    // Two traces, fewer than are in: they accumulate afresh from the first.
    a.Edit(a.sa.m_numTraces, 2);
    EXPECT_LT(Took([&] { calls.Flush(); }), 50ms) << "the edit's pass";
    EXPECT_LT(Took([&] { a.sa.ShowTraces(); }), 50ms);
    EXPECT_LT(Took([&] { a.sa.UpdateTextResults(); }), 50ms);
    EXPECT_EQ(AnalyserDesign::Lines(*a.sa.GetTextResults())[3], "Max Hold over 1 of 2 traces");
    EXPECT_TRUE(spectrum.HasData());
    // A forced pass: a new signal, its first trace computed in the pass.
    a.sa.Recalculate(nullptr, 1);
    EXPECT_EQ(a.f.box.Boxes().size(), boxes) << a.f.box.Boxes().back().text;
    EXPECT_EQ(sources[0]->finished.load(), 3) << "the held trace ended before the gate opened";

    held->Open();
    ASSERT_TRUE(WaitForFinished(*sources[0], 4));
    ASSERT_TRUE(a.WaitForAllTraces());
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(a.sa.TracesDone(), 2);
    EXPECT_EQ(sources[1]->finished.load(), 0);
    EXPECT_EQ(sources[2]->finished.load(), 1) << "the held trace was counted";
    EXPECT_EQ(a.f.box.Boxes().size(), boxes);
}

// Closing the design while the worker holds a trace: the analyser goes at
// once, the trace ends on its own once let go, and no refresh of the gone
// analyser is left behind.
TEST(AnalyserLifetime, DestroyingTheAnalyserWaitsForNoTraceAndLeavesNoRefreshBehind) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    auto a = std::make_unique<AnalyserOn>();
    a->Spectrum();
    a->sa.m_numTraces.SetValue(1024, false);
    auto held = std::make_shared<Gate>();
    held->Close();
    std::shared_ptr<GatedTraces> source;
    a->sa.WrapTraceSource([&](std::shared_ptr<const ISpecAnTraceSource> traces) {
        source = std::make_shared<GatedTraces>(std::move(traces), held);
        return source;
    });
    a->f.RecalcAll();
    ASSERT_TRUE(held->WaitForHeld(60s));
    ELOSpectrumAnalyser* sa = &a->sa;
    a->f.context->SetObject(kSlotSpectrumAnalyser, nullptr);
    a->f.doc.RemoveChild(sa);
    EXPECT_LT(Took([&] { delete sa; }), 50ms);
    EXPECT_EQ(source->finished.load(), 0) << "the held trace ended before the gate opened";
    held->Open();
    ASSERT_TRUE(WaitForFinished(*source, 1));
    // A refresh still queued for the analyser is gone with it, and none came after.
    EXPECT_FALSE(calls.IsWaiting({sa, 0}));
    calls.Flush();
}

} // namespace

namespace {

TEST(AnalyserWarnings, MaskDistanceAndChannelWidthWarnAtTheEndOfThePass) {
    AnalyserOn a;
    a.Choose(a.sa.m_configuration, ELOSpectrumAnalyser::kFieldStrength);
    ASSERT_TRUE(a.sa.m_displayMask.SelectText("FCC 15.231(b)", false));
    a.sa.OnUpdate(ELOSpectrumAnalyser::kDisplayMask);
    a.sa.m_distance.SetValue(10, false);
    a.Choose(a.sa.m_measurement, 5);
    a.sa.m_channelWidth.SetUserValue(200e3); // the design's spacing is 100 kHz
    a.f.log.ClearLog();
    a.f.RecalcAll();
    const std::string log = a.f.log.Text();
    EXPECT_NE(log.find("Warning 205: Incompatible distance specified for mask"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning 209: Channel Width set greater than Channel Spacing for ACP calculation"),
              std::string::npos)
        << log;
    EXPECT_DOUBLE_EQ(a.sa.m_channelSpc.Value(), 100e3);
    EXPECT_EQ(a.sa.GetWarnings(), ELOSpectrumAnalyser::kWarnChannelWidth);
}

} // namespace

namespace {

TEST(AnalyserRefresh, WithoutASpectrumPageARefreshDoesNothing) {
    AnalyserOn a;
    ASSERT_TRUE(a.WaitForAllTraces());
    a.sa.ShowTraces();
    EXPECT_EQ(a.sa.GetSpectrumResult(), nullptr);
    EXPECT_EQ(a.sa.GetTextResults()->m_lines.count, 0);
}

} // namespace
