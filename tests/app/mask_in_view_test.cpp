// A limit mask stays in view: the spectrum plot's Y axis, scaled to the
// curves it shows, takes the mask's levels too, so that a spectrum averaged
// below the limit still shows the limit above it.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "tests/app/studio_fixture.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_data.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

struct MaskInView : StudioFixture {
    static void WaitForTraces(ELOSpectrumAnalyser& sa) {
        const bool settled = QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                const bool tracesIn = !sa.SignalPending() && sa.TracesDone() >= sa.TraceTarget() &&
                                      sa.Worker().GetState() == SpecAnWorker::State::kIdle;
                return tracesIn && (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0);
            },
            60000);
        EXPECT_TRUE(settled) << "the analyser's traces did not come in";
    }
    static PlotDocument* SpectrumPlot(CChildFrame& child) {
        ScrollTab* strip = child.WorkbookView()->Strip();
        for (int i = 0; i < strip->TabCount(); ++i)
            if (auto* canvas = dynamic_cast<CNQView*>(strip->Tab(i)->view))
                for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
                    if (auto* plot = dynamic_cast<PlotDocContext*>(o);
                        plot && plot->Plot() && plot->ResultPath().find("Spectrum") != std::string::npos)
                        return plot->Plot();
        return nullptr;
    }
    QTemporaryDir dir;
};

TEST_F(MaskInView, TheSpectrumPlotsAxisHoldsTheMasksLevel) {
    StartProgram();
    const QString copy = dir.filePath("mask.qel");
    std::filesystem::copy_file(std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel",
                               copy.toStdString());
    CChildFrame* child = studio.Frame()->OpenDocumentFile(copy);
    ASSERT_NE(child, nullptr);
    auto* sa =
        dynamic_cast<ELOSpectrumAnalyser*>(child->Document()->Context().GetObject(kSlotSpectrumAnalyser));
    ASSERT_NE(sa, nullptr);
    WaitForTraces(*sa);
    PlotDocument* plot = SpectrumPlot(*child);
    ASSERT_NE(plot, nullptr);
    // The FCC 15.247 PSD limit: +8 dBm over the whole span, with the peak
    // detector and then with the sample detector, whose average lies lower.
    constexpr double kLimit = 8;
    for (const char* detector : {"Peak", "Sample"}) {
        SCOPED_TRACE(detector);
        for (const auto& [row, text] :
             {std::pair<ELVariable*, const char*>{&sa->m_displayMask, "FCC 15.247 PSD"},
              {&sa->m_detector, detector}}) {
            const EditOutcome outcome = ApplyEdit(*row, EditValue::Text(text));
            ASSERT_TRUE(outcome.Taken()) << text << ": " << outcome.Words();
            WaitForTraces(*sa);
        }
        const std::vector<TraceData> curves = PlotTraceData(*plot);
        const auto mask =
            std::find_if(curves.begin(), curves.end(), [](const TraceData& d) { return d.name == "Mask"; });
        ASSERT_NE(mask, curves.end());
        EXPECT_EQ(*std::max_element(mask->y.begin(), mask->y.end()), kLimit);
        EXPECT_LE(plot->m_y.m_start, kLimit);
        EXPECT_GE(plot->m_y.m_stop, kLimit);
    }
    // Averaged, the spectrum alone stays below an axis that ends at +5 dBm:
    // only the mask keeps +8 dBm in view.
    const std::vector<TraceData> curves = PlotTraceData(*plot);
    ASSERT_FALSE(curves.empty());
    EXPECT_LT(*std::max_element(curves.front().y.begin(), curves.front().y.end()), 5);
}

} // namespace
