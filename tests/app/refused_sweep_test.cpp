// A pass that ends in an error shows the same thing in the window, after
// undo and redo, and in its file opened afresh: a sweep the frequency-domain
// analysis refuses leaves the loop's plots without curves, the analyser
// without a trace, and the Report naming the error where the analysis's
// figures stood, at the design's own carrier. What the pass did compute
// (the transient) shows as computed.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_figures.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_data.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kGoldenName[] = "lxq3683_fsk_transceiver.qel";

// What the design shows: every curve of its sheets with its x range, the
// analyser's text, and the Report's lines after its dated title.
struct Look {
    std::vector<std::string> curves;
    std::vector<std::string> analyserText;
    std::vector<std::string> report;
};

std::string Numbers(const std::vector<double>& values) {
    std::ostringstream out;
    out.precision(17);
    for (double v : values)
        out << ' ' << v;
    return out.str();
}

struct RefusedSweep : StudioFixture {
    // Until the design's passes have run and its analyser's traces are all in.
    static void WaitForSettled(CChildFrame& child) {
        auto* analyser =
            dynamic_cast<ELOSpectrumAnalyser*>(child.Document()->Context().GetObject(kSlotSpectrumAnalyser));
        const bool settled = QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                const bool tracesIn =
                    !analyser || (!analyser->SignalPending() &&
                                  analyser->Worker().GetState() != SpecAnWorker::State::kRunning &&
                                  !analyser->Worker().RunPending());
                return tracesIn && (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0);
            },
            60000);
        EXPECT_TRUE(settled) << "the design's passes did not end";
    }
    CChildFrame* Open(const QString& path) {
        CChildFrame* child = studio.Frame()->OpenDocumentFile(path);
        if (child) WaitForSettled(*child);
        return child;
    }
    static Look LookOf(CChildFrame& child) {
        Look look;
        ScrollTab* strip = child.WorkbookView()->Strip();
        for (int i = 0; i < strip->TabCount(); ++i) {
            auto* canvas = dynamic_cast<CNQView*>(strip->Tab(i)->view);
            if (!canvas) continue;
            for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext) {
                auto* plot = dynamic_cast<PlotDocContext*>(o);
                if (!plot || !plot->Plot()) continue;
                for (const TraceData& d : PlotTraceData(*plot->Plot())) {
                    // The analyser's traces are taken at offsets that run on
                    // from the worker's earlier traces: a spectrum measured
                    // again is another draw of the same signal. Its points
                    // and their number stand for it.
                    const bool drawn = plot->ResultPath() == "SPEC_ANALYSER.Spectrum" && d.name == "Spectrum";
                    look.curves.push_back(
                        plot->ResultPath() + " | " + d.name + " | x" + Numbers(d.x) + " | y" +
                        (drawn ? " " + std::to_string(d.y.size()) + " values" : Numbers(d.y)));
                }
                if (PlotTraceData(*plot->Plot()).empty())
                    look.curves.push_back(plot->ResultPath() + " | none");
            }
        }
        QELStudioDoc& doc = *child.Document();
        if (auto* sa = dynamic_cast<ELOSpectrumAnalyser*>(doc.Context().GetObject(kSlotSpectrumAnalyser)))
            for (const NQTextLine& line : sa->GetTextResults()->m_lines)
                look.analyserText.push_back(line.text);
        if (NQRichEditDoc* page = doc.GetReportPage()) {
            // The line that dates the report names the file, too.
            for (const QString& line : page->Document()->toPlainText().split(QLatin1Char('\n')))
                if (!line.contains(QStringLiteral(" analysed at ")))
                    look.report.push_back(line.toStdString());
        }
        return look;
    }
    // The design's bytes opened in a second window, settled, looked at and closed.
    Look Reopened(CChildFrame& live, const QString& name) {
        const QString path = dir.filePath(name);
        const std::vector<BYTE> bytes = live.Document()->StoreBytes();
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CChildFrame* child = Open(path);
        if (!child) {
            ADD_FAILURE() << "the stored bytes did not open";
            return {};
        }
        Look look = LookOf(*child);
        CloseDesign(child);
        return look;
    }
    QTemporaryDir dir;
};

// The lines two lists differ in, each cut to its start.
std::string Differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string out;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
        if (x != y)
            out += "\n  " + std::to_string(i) + ": " + x.substr(0, 160) + "\n  vs " + y.substr(0, 160);
    }
    return out;
}

void ExpectSame(const Look& live, const Look& reopened) {
    EXPECT_EQ(Differences(live.curves, reopened.curves), "");
    EXPECT_EQ(Differences(live.analyserText, reopened.analyserText), "");
    EXPECT_EQ(Differences(live.report, reopened.report), "");
}

// What the refused pass computed shows; what it did not shows as not computed.
void ExpectRefused(const Look& look, const Look& computed, const std::string& error) {
    for (const std::string& curve : look.curves) {
        const bool loop = curve.rfind("FREQ_DOMAIN.", 0) == 0 || curve.rfind("SPEC_ANALYSER.", 0) == 0;
        EXPECT_EQ(curve.find(" | none") != std::string::npos, loop) << curve.substr(0, 80);
    }
    EXPECT_EQ(look.analyserText, std::vector<std::string>{});
    auto has = [&look](const std::string& text) {
        return std::any_of(look.report.begin(), look.report.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Error 204: Bad Data in Freq Domain " + error));
    EXPECT_FALSE(has("Phase Noise Table"));
    EXPECT_FALSE(has("Brick Wall Phase Jitter"));
    EXPECT_TRUE(has("Lock Time to")) << "the transient ran before the analysis";
    // The carrier the design has, as when the analysis ran.
    const auto carrier = [](const Look& l) {
        for (const std::string& line : l.report)
            if (line.find("Analysis at Carrier frequency of") != std::string::npos) return line;
        return std::string("(no carrier line)");
    };
    EXPECT_EQ(carrier(look), carrier(computed));
}

TEST_F(RefusedSweep, ShowsTheSameLiveAfterUndoAndRedoAndReopened) {
    struct Case {
        const char* what;
        const char* row;
        const char* typed;
        const char* error;   // after "Error 204: Bad Data in Freq Domain "
        const char* summary; // the row's line in the Report's summary
    };
    const Case cases[] = {
        {"Start above Stop", "FREQ_DOMAIN.Start Frequency", "20 MHz", "Fmin must be < Fmax",
         "Start Frequency\t20.0MHz"},
        {"Start equal to Stop", "FREQ_DOMAIN.Start Frequency", "10 MHz", "Fmin must be < Fmax",
         "Start Frequency\t10.0MHz"},
        // The row takes no Points per Decade below 1; 100 a decade over five
        // decades is more than the analysis takes.
        {"Too many points", "FREQ_DOMAIN.Points per Decade", "100",
         "Too many points, reduce points/decade or frequency range", "Points per Decade\t100"},
    };
    StartProgram();
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString copy = dir.filePath(QStringLiteral("live%1.qel").arg(++opened));
        std::filesystem::copy_file(std::string(QEL_TEST_DATA_DIR) + "/golden/" + kGoldenName,
                                   copy.toStdString());
        CChildFrame* child = Open(copy);
        ASSERT_NE(child, nullptr);
        QELStudioDoc& doc = *child->Document();
        const Look before = LookOf(*child);

        auto* row = dynamic_cast<ELDouble*>(FindDesignParameter(doc.Context(), c.row));
        ASSERT_NE(row, nullptr);
        const EditOutcome outcome = ApplyEdit(*row, EditValue::Text(c.typed));
        ASSERT_TRUE(outcome.Taken()) << outcome.Words();
        WaitForSettled(*child);
        const Look refused = LookOf(*child);
        {
            SCOPED_TRACE("typed");
            ExpectRefused(refused, before, c.error);
            EXPECT_NE(std::find_if(refused.report.begin(), refused.report.end(),
                                   [&](const std::string& line) { return line.rfind(c.summary, 0) == 0; }),
                      refused.report.end())
                << "the summary shows the row as typed";
            ExpectSame(refused, Reopened(*child, QStringLiteral("typed%1.qel").arg(opened)));
        }
        // Undo gives back the design before the edit, redo the refused one.
        struct Step {
            const char* name;
            unsigned command;
            const Look& expected;
        };
        for (const Step& step :
             {Step{"undone", ID_EDIT_UNDO, before}, Step{"redone", ID_EDIT_REDO, refused}}) {
            SCOPED_TRACE(step.name);
            ASSERT_EQ(doc.OnUndoCommand(step.command), 1);
            WaitForSettled(*child);
            const Look look = LookOf(*child);
            EXPECT_EQ(Differences(look.curves, step.expected.curves), "");
            EXPECT_EQ(Differences(look.report, step.expected.report), "");
            ExpectSame(
                look, Reopened(*child, QStringLiteral("%1%2.qel").arg(QLatin1String(step.name)).arg(opened)));
        }
        ASSERT_TRUE(child->CloseDesign());
    }
}

} // namespace
