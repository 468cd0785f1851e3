// A design worked on with no window (this program links no Qt): opened from
// its file, wired and computed by the design document alone, edited as the
// parameter list edits it, and recomputed when the deferred calls run, as
// the program's event loop runs them after each user action.

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_document.h"
#include "design/design_figures.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "tests/common/design_fixture.h"
#include "tests/common/processor_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";
const std::string kGoldenAsk = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_ask_868_transmit_only.qel";

// The curve's value at f, interpolated on a logarithmic frequency axis; NaN
// outside the curve.
double ValueAt(NQResult* result, double f) {
    auto* real = dynamic_cast<NQRealResult*>(result);
    if (!real || !real->m_state || !real->GetRange()) return NAN;
    const NQRange& range = *real->GetRange();
    for (int i = 1; i < real->m_values.count && i < range.GetCount(); ++i) {
        const double f0 = range.ValueAt(i - 1), f1 = range.ValueAt(i);
        if (f < f0 || f > f1) continue;
        const double t = std::log(f / f0) / std::log(f1 / f0);
        return real->m_values[i - 1] + t * (real->m_values[i] - real->m_values[i - 1]);
    }
    return NAN;
}

std::vector<double> Values(NQResult* result) {
    auto* real = dynamic_cast<NQRealResult*>(result);
    if (!real) return {};
    return std::vector<double>(real->m_values.items, real->m_values.items + real->m_values.count);
}

struct HeadlessDesign : ::testing::Test {
    HeadlessDesign() : templates(&ShippedTemplates()), installed(&calls) {
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
    }
    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    // The kept transceiver design, read and opened as File > Open does.
    void OpenGolden(const std::string& path = kGolden) {
        auto bytes = ReadWholeFile(path);
        ASSERT_TRUE(bytes) << path;
        doc.LoadBytes(std::move(*bytes), path);
        doc.OpenDesign();
        ASSERT_TRUE(doc.IsDesignOpen());
    }
    RecordingMessageBox box;
    RecordingMessageLog log;
    DesignDocument doc;
};

} // namespace

TEST_F(HeadlessDesign, LoopBandwidthEditRecomputesThePhaseNoiseWithNoWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());

    NQResult* noise = doc.FindResultPath("FREQ_DOMAIN.OutputPhaseNoise", nullptr);
    NQResult* loopGain = doc.FindResultPath("FREQ_DOMAIN.LoopGain", nullptr);
    ASSERT_NE(noise, nullptr);
    ASSERT_NE(loopGain, nullptr);
    // Results asked for by name are filled by the pass that follows.
    calls.Flush();
    EXPECT_TRUE(box.Boxes().empty());
    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
    ELObject* filter = doc.Context().GetObject(kSlotLoopFilter);
    ASSERT_NE(filter, nullptr);
    ELDouble* bandwidth = filter->FindDouble("Loop Bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    const double before = bandwidth->Value();
    ASSERT_GT(before, 0);
    // The filter is synthesised for its bandwidth: the open-loop gain
    // crosses 0 dB there.
    EXPECT_NEAR(ValueAt(loopGain, before), 0.0, 0.5);
    const std::vector<double> noiseBefore = Values(noise);
    ASSERT_GT(noiseBefore.size(), 10u);
    ASSERT_EQ(noise->m_state, 1);

    // The user types half the bandwidth into the parameter list.
    const double after = before / 2;
    ASSERT_EQ(bandwidth->ApplyUserValue(after, false, true), 1);
    EXPECT_EQ(Values(noise), noiseBefore) << "nothing is recomputed inside the edit";
    EXPECT_EQ(doc.IsModified(), 1);
    EXPECT_GE(calls.Flush(), 1);

    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
    EXPECT_NEAR(ValueAt(loopGain, after), 0.0, 0.5);
    EXPECT_GT(ValueAt(loopGain, before), -20.0) << "a narrower loop has less gain at the old bandwidth";
    EXPECT_LT(ValueAt(loopGain, before), -3.0);
    // The phase noise is recomputed over the sweep that follows the loop.
    EXPECT_EQ(noise->m_state, 1);
    EXPECT_NE(Values(noise), noiseBefore) << "the phase noise was not recomputed";
    ASSERT_NE(noise->GetRange(), nullptr);
    EXPECT_EQ(noise->GetRange()->GetCount(), loopGain->GetRange()->GetCount());
}

TEST_F(HeadlessDesign, ADesignAskingForAnEndlessTransientOpensWithinSecondsWithAWarning) {
    struct Case {
        const char* parameter;
        double stored;
        const char* warning;
    };
    const Case cases[] = {
        {"Stop Time", 1e245, "Stop Time limited to"},
        {"Max Timestep", 1e-300, "Max Timestep raised to"},
    };
    for (const Case& c : cases) {
        // The design as a received file may hold it: a value of the user's
        // that the list would never have taken.
        std::vector<BYTE> crafted;
        {
            auto bytes = ReadWholeFile(kGolden);
            ASSERT_TRUE(bytes) << kGolden;
            DesignDocument source;
            source.SetMessageBox(&box);
            source.LoadBytes(std::move(*bytes), kGolden);
            ELObject* transient = source.Context().GetObject(kSlotTimeDomain);
            ASSERT_NE(transient, nullptr);
            ELDouble* p = transient->FindDouble(c.parameter);
            ASSERT_NE(p, nullptr) << c.parameter;
            p->SetValue(c.stored, false);
            p->SetReferenceValue(c.stored);
            p->ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
            crafted = source.StoreBytes();
        }
        DesignDocument opened;
        opened.SetMessageBox(&box);
        opened.SetMessageWindow(&log);
        log.ClearLog();
        const double start = ProcessorSeconds();
        opened.LoadBytes(std::move(crafted), "crafted.qel");
        opened.OpenDesign();
        calls.Flush();
        const double took = ProcessorSeconds() - start;
        ASSERT_TRUE(opened.IsDesignOpen()) << c.parameter;
        // No progress dialog is installed here: the run has to end on its own.
        EXPECT_LT(took, 30.0) << c.parameter;
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        // A later pass that runs no transient (a sheet's result asked for)
        // clears the window and says the warning again.
        opened.GetRecalcManager()->Recalc(0);
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    }
}

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// A sync word the shortened length no longer holds: the box once, when the
// edit causes it, then one standing line in the message window after every
// pass while the word does not fit, whatever else the user edits.
TEST_F(HeadlessDesign, ASyncWordThatNoLongerFitsIsSaidOnceAndThenStands) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    calls.Flush();
    ASSERT_TRUE(box.Boxes().empty());
    ELObject* sync = doc.Context().GetObject(kSlotSync);
    ELObject* link = doc.Context().GetObject(kSlotRadioLink);
    ELObject* packet = doc.Context().GetObject(kSlotPacketFormat);
    ASSERT_TRUE(sync && link && packet);
    ELDouble* length = sync->FindDouble("Word Length");
    ASSERT_NE(length, nullptr);
    ASSERT_EQ(length->Value(), 16);
    // Fourteen bits: they fit in 16, not in 12.
    ELModel* word = sync->FindModel("Sync Word");
    ASSERT_NE(word, nullptr);
    ASSERT_EQ(word->ApplyUserText("0x2DD4", true), 1);
    calls.Flush();

    const std::string message = "Sync Word has more than 12 bits\nExtra bits ignored";
    // In the window a message's second line is indented under its first.
    const std::string logged = "SYNC: Sync Word has more than 12 bits\n\tExtra bits ignored";
    auto boxes = [&] {
        std::size_t n = 0;
        for (const auto& shown : box.Boxes())
            n += shown.text == message ? 1 : 0;
        return n;
    };
    auto edit = [&](ELObject* object, const char* name, double value) {
        ELDouble* p = object->FindDouble(name);
        ASSERT_NE(p, nullptr) << name;
        ASSERT_EQ(p->ApplyUserValue(value, false, true), 1) << name;
        calls.Flush();
    };
    edit(sync, "Word Length", 12);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_EQ(Occurrences(log.Text(), logged), 1u) << log.Text();
    // Three edits that leave the word as it is; the last recomputes the sync object itself.
    const struct {
        ELObject* object;
        const char* name;
        double value;
    } unrelated[] = {{link, "Fade Margin", 12}, {packet, "Payload Bits", 128}, {sync, "Errors Allowed", 1}};
    for (const auto& u : unrelated) {
        edit(u.object, u.name, u.value);
        EXPECT_EQ(boxes(), 1u) << u.name;
        EXPECT_EQ(Occurrences(log.Text(), logged), 1u) << u.name << "\n" << log.Text();
    }
    // The word fits again: the message goes.
    edit(sync, "Word Length", 16);
    EXPECT_EQ(Occurrences(log.Text(), "Sync Word has more than"), 0u) << log.Text();
    // And comes back, said again, when it no longer does.
    edit(sync, "Word Length", 12);
    EXPECT_EQ(boxes(), 2u);
    EXPECT_EQ(Occurrences(log.Text(), logged), 1u) << log.Text();
    EXPECT_EQ(box.Boxes().size(), 2u);
}

namespace {

// The analyser of the opened design switched on, in the configuration
// given, with one trace: after the first pass nothing but an edit moves its
// spectrum.
struct OneTraceAnalyser {
    OneTraceAnalyser(DesignDocument& doc, DeferredCalls& calls) : doc(doc), calls(calls) {
        sa = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser));
        if (!sa) return;
        spectrum = dynamic_cast<NQRealResult*>(doc.FindResultPath("SPEC_ANALYSER.Spectrum", nullptr));
        Choose(sa->m_spectAnalyzer, 1);
        Edit(sa, "Num Traces", 1);
    }
    void Choose(ELModel& m, int id) {
        m.SelectId(id);
        sa->OnUpdate(m.GetItemId());
        calls.Flush();
    }
    // As the parameter list commits a value; the passes that follow run.
    ::testing::AssertionResult Edit(ELObject* object, const char* name, double value) {
        ELDouble* p = object ? object->FindDouble(name) : nullptr;
        if (!p) return ::testing::AssertionFailure() << "no " << name;
        if (p->ApplyUserValue(value, false, true) != 1)
            return ::testing::AssertionFailure() << name << " refused " << value;
        calls.Flush();
        return ::testing::AssertionSuccess();
    }
    // The next value up: the next choice where the parameter has choices.
    static double Above(ELDouble& p, double step) {
        double next = 0;
        return p.GetAdjacentChoice(&next, p.Value(), 1) ? next : p.Value() + step;
    }
    long Rebuilds() { return sa->RebuildCount(); }
    std::vector<double> Spectrum() {
        return spectrum ? std::vector<double>(spectrum->m_values.items,
                                              spectrum->m_values.items + spectrum->m_values.count)
                        : std::vector<double>();
    }

    DesignDocument& doc;
    DeferredCalls& calls;
    ELOSpectrumAnalyser* sa = nullptr;
    NQRealResult* spectrum = nullptr;
};

} // namespace

// In an FSK design the PA level, the filter loss and the antenna gain only
// set the level the spectrum is read out at: an edit of one keeps the
// traces and moves them by the step, in dB in conducted power, as a factor
// of 10^(step/20) in field strength (EIRP at the distance). Stepped back,
// the spectrum is the one of before.
TEST_F(HeadlessDesign, AnFskLevelEditMovesTheAnalysersTracesWithoutRebuildingThem) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    calls.Flush();
    OneTraceAnalyser a(doc, calls);
    ASSERT_NE(a.sa, nullptr);
    ASSERT_NE(a.spectrum, nullptr);
    ELObject* tx = doc.Context().GetObject(kSlotTransmitter);
    ASSERT_NE(tx, nullptr);
    const struct {
        const char* name;
        double sign;       // of the conducted level's change
        bool radiatedOnly; // enters the field strength only
    } cases[] = {{"PA Level", 1, false}, {"Filter Loss", -1, false}, {"Antenna Gain", 1, true}};
    for (int config : {ELOSpectrumAnalyser::kConducted, ELOSpectrumAnalyser::kFieldStrength}) {
        a.Choose(a.sa->m_configuration, config);
        const bool field = config == ELOSpectrumAnalyser::kFieldStrength;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (field ? " in field strength" : " in conducted power"));
            ELDouble* p = tx->FindDouble(c.name);
            ASSERT_NE(p, nullptr);
            const std::vector<double> before = a.Spectrum();
            ASSERT_GT(before.size(), 100u);
            const long rebuilds = a.Rebuilds();
            const double old = p->Value();
            const double next = OneTraceAnalyser::Above(*p, 2.0);
            const double shift = c.radiatedOnly && !field ? 0.0 : c.sign * (next - old);
            ASSERT_EQ(shift == 0.0, c.radiatedOnly && !field);
            ASSERT_TRUE(a.Edit(tx, c.name, next));
            EXPECT_EQ(a.Rebuilds(), rebuilds);
            const std::vector<double> after = a.Spectrum();
            ASSERT_EQ(after.size(), before.size());
            const double factor = std::pow(10.0, shift / 20.0);
            int wrong = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                const double expected = field ? before[i] * factor : before[i] + shift;
                const double tolerance = field ? 1e-9 * std::fabs(expected) : 1e-9;
                wrong += std::fabs(after[i] - expected) <= tolerance ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0) << "points not moved by " << shift << " dB, e.g. the peak "
                                << *std::max_element(before.begin(), before.end()) << " -> "
                                << *std::max_element(after.begin(), after.end());
            // And back.
            ASSERT_TRUE(a.Edit(tx, c.name, old));
            EXPECT_EQ(a.Rebuilds(), rebuilds);
            const std::vector<double> back = a.Spectrum();
            ASSERT_EQ(back.size(), before.size());
            wrong = 0;
            for (std::size_t i = 0; i < before.size(); ++i)
                wrong +=
                    std::fabs(back[i] - before[i]) <= (field ? 1e-9 * std::fabs(before[i]) : 1e-9) ? 0 : 1;
            EXPECT_EQ(wrong, 0) << "points not back where they were";
        }
    }
    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
}

// What the simulated signal is made of rebuilds it, once per edit; "Num
// Traces" only moves the worker's target.
TEST_F(HeadlessDesign, AnEditOfTheAnalysersSignalRebuildsItOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    calls.Flush();
    OneTraceAnalyser a(doc, calls);
    ASSERT_NE(a.sa, nullptr);
    ELObject* wiz = doc.Context().GetObject(kSlotWizData);
    ELObject* filter = doc.Context().GetObject(kSlotLoopFilter);
    ASSERT_TRUE(wiz && filter);
    // A new data rate comes from the frequency worksheet, which ends in Recalc All.
    auto value = [&](ELObject* object, const char* name, double factor) {
        return [&a, object, name, factor] {
            ELDouble* p = object->FindDouble(name);
            if (!p) return ::testing::AssertionFailure() << "no " << name;
            return a.Edit(object, name, factor != 0 ? p->Value() * factor : OneTraceAnalyser::Above(*p, 0));
        };
    };
    const struct {
        const char* name;
        std::function<::testing::AssertionResult()> edit;
    } cases[] = {{"Desired Dev.", value(wiz, "Desired Dev.", 2.0)},
                 {"Data Rate",
                  [&] {
                      // A slower rate keeps the span.
                      doc.Context().GetChipConfig().dataRate = doc.Context().GetSettings().dataRate / 2;
                      doc.ApplyFrequencyPlan(doc.Context().GetChipConfig());
                      calls.Flush();
                      return ::testing::AssertionSuccess();
                  }},
                 {"RBW", value(a.sa, "RBW", 0)},
                 {"Span", value(a.sa, "Span", 0)},
                 {"Loop Bandwidth", value(filter, "Loop Bandwidth", 0.5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double span = a.sa->m_span.Value();
        const double rate = a.sa->GetSymbolRate();
        const long rebuilds = a.Rebuilds();
        ASSERT_TRUE(c.edit());
        EXPECT_EQ(a.Rebuilds(), rebuilds + 1);
        if (std::string(c.name) != "Span") {
            EXPECT_EQ(a.sa->m_span.Value(), span);
        }
        if (std::string(c.name) == "Data Rate") {
            EXPECT_EQ(a.sa->GetSymbolRate(), rate / 2);
        }
    }

    const long rebuilds = a.Rebuilds();
    for (int traces : {4, 16, 2}) {
        ASSERT_TRUE(a.Edit(a.sa, "Num Traces", traces));
        EXPECT_EQ(a.sa->TraceTarget(), traces);
    }
    EXPECT_EQ(a.Rebuilds(), rebuilds);
    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
}

// In an ASK design the PA level sets the depth and the pulling, which are
// part of the signal.
TEST_F(HeadlessDesign, AnAskLevelEditRebuildsTheAnalysersSignalOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden(kGoldenAsk));
    calls.Flush();
    OneTraceAnalyser a(doc, calls);
    ASSERT_NE(a.sa, nullptr);
    ELObject* tx = doc.Context().GetObject(kSlotTransmitter);
    ASSERT_NE(tx, nullptr);
    ELDouble* level = tx->FindDouble("PA Level");
    ASSERT_NE(level, nullptr);
    const long rebuilds = a.Rebuilds();
    ASSERT_TRUE(a.Edit(tx, "PA Level", OneTraceAnalyser::Above(*level, 2.0)));
    EXPECT_EQ(a.Rebuilds(), rebuilds + 1);
    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
}

// A modulation chosen on the list is a change of the design's settings: the
// receiver offers that modulation's demodulators (also while a transmit-only
// design leaves it out), and the file saved then opens to the same records.
TEST_F(HeadlessDesign, AModulationChosenOnTheListIsWhatTheSavedFileOpensTo) {
    for (const std::string& path : {kGolden, kGoldenAsk}) {
        DesignDocument design;
        design.SetMessageBox(&box);
        design.SetMessageWindow(&log);
        auto bytes = ReadWholeFile(path);
        ASSERT_TRUE(bytes) << path;
        design.LoadBytes(std::move(*bytes), path);
        design.OpenDesign();
        calls.Flush();
        auto* modulation =
            dynamic_cast<ELModel*>(FindDesignParameter(design.Context(), "WIZ_DATA.Modulation"));
        ASSERT_NE(modulation, nullptr);
        std::vector<std::string> entries;
        modulation->GetChoices(entries);
        ASSERT_GE(entries.size(), 3u);
        for (const std::string& entry : entries) {
            SCOPED_TRACE(path + ": " + entry);
            ASSERT_TRUE(ApplyEdit(*modulation, EditValue::Text(entry)).Taken());
            calls.Flush();
            const std::vector<BYTE> saved = design.StoreBytes();
            DesignDocument reopened;
            reopened.SetMessageBox(&box);
            reopened.SetMessageWindow(&log);
            reopened.LoadBytes(saved, path);
            reopened.OpenDesign();
            calls.Flush();
            EXPECT_EQ(reopened.StoreBytes(), saved);
            auto* shown =
                dynamic_cast<ELModel*>(FindDesignParameter(design.Context(), "RECEIVER.Demodulator"));
            auto* opened =
                dynamic_cast<ELModel*>(FindDesignParameter(reopened.Context(), "RECEIVER.Demodulator"));
            ASSERT_TRUE(shown && opened);
            EXPECT_EQ(shown->NQStringSource::GetText(), opened->NQStringSource::GetText());
        }
    }
}
