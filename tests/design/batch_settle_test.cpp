// A design without a window, as batch runs and study samples open it: its
// spectrum analyser starts no worker, the settle adds its traces on the
// settling thread and so waits for no other, an analyser that cannot run
// settles at once, and a batch run whose analyser's traces do not come says
// so and exits 2.

#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "design/design_batch.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A trace source that refuses every trace.
class RefusedTraces : public ISpecAnTraceSource {
public:
    int GetPeriodLength() const override { return 1000; }
    std::shared_ptr<const SpecAnTraceSum> AddTrace(const SpecAnTraceSum&, int,
                                                   SpecAnTraceScratch&) const override {
        return nullptr;
    }
};

// The kept FSK design opened without a window and settled; `before` runs
// on it before its opening pass.
struct Settled : OpenedDesign {
    explicit Settled(const std::function<void(DesignDocument&)>& before = {})
        : OpenedDesign(GoldenBytes("lxq3683_fsk_transceiver.qel"), {}, before) {}
    ELOSpectrumAnalyser& Analyser() {
        auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser));
        EXPECT_NE(analyser, nullptr);
        return *analyser;
    }
    // A batch run with one --set, which settles the design twice.
    int Batch(std::string& errors) {
        std::ostringstream out, err;
        StreamMessageBox streamBox(err);
        BatchRequest request;
        request.sets.push_back("RADIO_LINK.Req'd Range=250m");
        const int code = RunBatchOnDesign(doc, calls, log, streamBox, request, nullptr, out, err);
        errors = err.str();
        return code;
    }
};

TEST(BatchSettle, TheAnalysersTracesAreAddedOnTheSettlingThread) {
    Settled design;
    ELOSpectrumAnalyser& analyser = design.Analyser();
    EXPECT_GT(analyser.TraceTarget(), 1);
    EXPECT_EQ(analyser.TracesDone(), analyser.TraceTarget());
    EXPECT_FALSE(analyser.Worker().HasThread());
    EXPECT_EQ(design.calls.WaitingCount(), 0u);
    // A new signal: its first trace in the pass, the rest in the settle.
    ELVariable* rbw = FindDesignParameter(design.doc.Context(), "SPEC_ANALYSER.RBW");
    ASSERT_NE(rbw, nullptr);
    ASSERT_TRUE(ApplyEdit(*rbw, EditValue::Text("3k")).Taken());
    design.calls.Flush();
    EXPECT_EQ(analyser.TracesDone(), 1);
    EXPECT_EQ(SettleDesign(design.calls, design.doc), "");
    EXPECT_EQ(analyser.TracesDone(), analyser.TraceTarget());
    EXPECT_FALSE(analyser.Worker().HasThread());
}

// A modulation the analyser has no simulation of leaves it no signal to
// trace: nothing is pending, so every settle of the run returns at once
// (it used to wait two minutes each for traces that never came), and the
// run goes on.
TEST(BatchSettle, ADesignWhoseAnalyserCannotRunSettlesAtOnce) {
    Settled design([](DesignDocument& doc) { doc.Context().GetSettings().modulationIndex = MOD_3FSK; });
    ELOSpectrumAnalyser& analyser = design.Analyser();
    EXPECT_FALSE(analyser.Worker().RunPending());
    std::string errors;
    EXPECT_EQ(design.Batch(errors), kBatchAllWell) << errors;
    EXPECT_EQ(errors.find("spectrum analyser"), std::string::npos) << errors;
    EXPECT_EQ(analyser.TracesDone(), 0);
    EXPECT_FALSE(analyser.Worker().HasThread());
}

TEST(BatchSettle, ABatchRunWhoseAnalysersTracesDoNotComeSaysSoAndExitsTwo) {
    Settled design([](DesignDocument& doc) {
        auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser));
        ASSERT_NE(analyser, nullptr);
        analyser->WrapTraceSource(
            [](std::shared_ptr<const ISpecAnTraceSource>) { return std::make_shared<RefusedTraces>(); });
    });
    ELOSpectrumAnalyser& analyser = design.Analyser();
    std::string errors;
    EXPECT_EQ(design.Batch(errors), kBatchError);
    EXPECT_NE(errors.find("The spectrum analyser's traces did not come: 1 of " +
                          std::to_string(analyser.TraceTarget()) + " traces"),
              std::string::npos)
        << errors;
}

} // namespace
