// The spectrum analyser's one trace count: typed into "Num Traces", with a
// measurement preset chosen or without, raised or lowered, the row, the
// "Average over N traces" line, the traces averaged and the undo step's name
// all say the same count; a lower count averages that many traces afresh,
// and a save keeps the count typed.

#include "app/design_document.h"
#include "app/design_undo.h"
#include "chipdata/design_context.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/parameter_edit.h"
#include "core/parameters/string_source.h"
#include "design/design_slots.h"
#include "design/study_run.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

// The kept design, opened without a window, its traces added as it settles.
struct CountedDesign {
    CountedDesign() : templates(&ShippedTemplates()), installed(&calls) {
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
    }
    void Open(const std::vector<BYTE>& bytes) {
        doc.LoadBytes(bytes, kGolden);
        doc.OpenDesign();
        sa = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser));
        ASSERT_NE(sa, nullptr);
        // The spectrum is computed once a page shows it.
        spectrum =
            dynamic_cast<NQRealResult*>(sa->GetAliasedResult(ELOSpectrumAnalyser::kPageSpectrum, nullptr));
        ASSERT_NE(spectrum, nullptr);
        ASSERT_EQ(SettleDesign(calls, doc), "");
    }
    // Typed into the row, as the parameter list commits it, and settled.
    void Type(ELVariable& row, const std::string& text) {
        const EditOutcome outcome = ApplyEdit(row, EditValue::Text(text));
        ASSERT_TRUE(outcome.Taken()) << row.GetName() << " " << text << ": " << outcome.Words();
        ASSERT_EQ(SettleDesign(calls, doc), "");
    }
    std::string AverageLine() const {
        for (const NQTextLine& line : sa->GetTextResults()->m_lines)
            if (line.text.rfind("Average over", 0) == 0) return line.text;
        return "(no average line)";
    }
    std::vector<double> Spectrum() const { return {spectrum->m_values.begin(), spectrum->m_values.end()}; }

    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    RecordingMessageLog log;
    QELStudioDoc doc;
    ELOSpectrumAnalyser* sa = nullptr;
    NQRealResult* spectrum = nullptr;
};

TEST(AnalyserTraceCount, TheRowTheTextTheTracesAveragedAndTheUndoStepSayOneCount) {
    struct Case {
        const char* preset; // "none", or a preset whose detector averages
        int from;           // the count before the edit
        int to;
    };
    const Case cases[] = {
        {"none", 16, 64},
        {"none", 64, 4},
        {"Occupied BW 99%", 32, 64},
        {"Occupied BW 99%", 32, 8},
    };
    auto golden = ReadWholeFile(kGolden);
    ASSERT_TRUE(golden);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + ": " + std::to_string(c.from) + " to " + std::to_string(c.to));
        CountedDesign t;
        ASSERT_NO_FATAL_FAILURE(t.Open(*golden));
        ASSERT_NO_FATAL_FAILURE(t.Type(t.sa->m_detector, "Sample"));
        if (std::string(c.preset) != "none") {
            ASSERT_NO_FATAL_FAILURE(t.Type(t.sa->m_presetTest, c.preset));
        }
        if (t.sa->m_numTraces.Value() != c.from) {
            ASSERT_NO_FATAL_FAILURE(t.Type(t.sa->m_numTraces, std::to_string(c.from)));
        }
        ASSERT_EQ(t.sa->m_numTraces.Value(), c.from);
        ASSERT_EQ(t.sa->TracesDone(), c.from);
        const std::vector<double> before = t.Spectrum();

        ASSERT_NO_FATAL_FAILURE(t.Type(t.sa->m_numTraces, std::to_string(c.to)));
        const std::string count = std::to_string(c.to);
        EXPECT_EQ(t.sa->m_numTraces.Value(), c.to) << "the row";
        EXPECT_EQ(t.sa->m_numTraces.NQStringSource::GetText(), count);
        EXPECT_EQ(t.AverageLine(), "Average over " + count + " traces");
        const SpecAnWorker::Traces traces = t.sa->Worker().GetTraces();
        ASSERT_NE(traces.sum, nullptr);
        EXPECT_EQ(traces.sum->traces, c.to) << "the traces averaged";
        EXPECT_EQ(traces.target, c.to);
        EXPECT_EQ(t.doc.Undo().UndoText(), "Undo Num Traces " + count);
        // Lower or higher, the spectrum is another average.
        EXPECT_NE(t.Spectrum(), before);

        // Stored and opened again, the design keeps the count typed.
        CountedDesign reopened;
        ASSERT_NO_FATAL_FAILURE(reopened.Open(t.doc.StoreBytes()));
        EXPECT_EQ(reopened.sa->m_numTraces.Value(), c.to);
        EXPECT_EQ(reopened.AverageLine(), "Average over " + count + " traces");
    }
}

} // namespace
