// Every plot of the shipped sheets, out as numbers and back: a batch run's
// export of a plot's result is the plot's Export Data byte for byte, and
// Export Data then Load Trace of that file draws the same points bit for bit
// with the same names and units, under the "C" locale and a comma-decimal one.
// The Report page and the sheets' texts copy their figures as data too.

#include "app/batch_run.h"
#include "app/command_line.h"
#include "chipdata/design_context.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_figures.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "synth/pll_report.h"
#include "tests/app/context_menus.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/comma_locale.h"
#include "views/drawing/sheet_geometry.h"
#include "views/plot/plot_data.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/schematic/result_views.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::string FileText(const QString& path) {
    auto bytes = ReadWholeFile(path.toStdString());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The comma-decimal locale of a desktop session in Germany, for Qt and the
// C library both; both are put back after.
class CommaDecimals {
public:
    CommaDecimals() : m_old(QLocale()) { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~CommaDecimals() { QLocale::setDefault(m_old); }
    bool ok() const { return m_c.ok(); }

private:
    QLocale m_old;
    CommaLocale m_c;
};

struct PlotDataOut : StudioFixture {
    // The golden design opened as File > Open opens it, computed whole: its
    // passes run and the spectrum analyser's traces all taken.
    CChildFrame* OpenComputed(const char* name) {
        StartProgram();
        return OpenCopy(name, QString::fromLatin1(name));
    }
    // The same in the running program, from a copy of that name.
    CChildFrame* OpenCopy(const char* name, const QString& as) {
        const QString design = dir.filePath(as);
        std::filesystem::copy_file(std::string(QEL_TEST_DATA_DIR) + "/golden/" + name, design.toStdString());
        CChildFrame* child = studio.Frame()->OpenDocumentFile(design);
        if (!child) return nullptr;
        WaitForSettled(*child);
        return child;
    }
    // Until the design's passes have run and its analyser's traces are all in.
    static void WaitForSettled(CChildFrame& child) {
        auto* analyser =
            dynamic_cast<ELOSpectrumAnalyser*>(child.Document()->Context().GetObject(kSlotSpectrumAnalyser));
        const bool settled = WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                // The worker posts its refresh after the last trace before it
                // goes idle: idle first, then nothing left to run.
                const bool tracesIn =
                    !analyser ||
                    (!analyser->SignalPending() && analyser->TracesDone() >= analyser->TraceTarget() &&
                     analyser->Worker().GetState() == SpecAnWorker::State::kIdle);
                return tracesIn && (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0);
            },
            60000);
        EXPECT_TRUE(settled) << "the design's passes did not end";
    }
    // Every plot on the design's sheets, in tab order.
    static std::vector<PlotDocContext*> Plots(CChildFrame& child) {
        std::vector<PlotDocContext*> plots;
        ScrollTab* strip = child.WorkbookView()->Strip();
        for (int i = 0; i < strip->TabCount(); ++i)
            if (auto* canvas = dynamic_cast<CNQView*>(strip->Tab(i)->view))
                for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
                    if (auto* plot = dynamic_cast<PlotDocContext*>(o); plot && plot->Plot())
                        plots.push_back(plot);
        return plots;
    }
    // The plot's command answered with `file` for its file question.
    static bool WithFile(const QString& file, const std::function<bool()>& command) {
        SetPlotFileChooser(
            [file](QWidget*, bool, const QString&, const QString&, const QString&) { return file; });
        const bool done = command();
        SetPlotFileChooser({});
        return done;
    }
    QTemporaryDir dir;
};

TEST_F(PlotDataOut, ABatchExportIsThePlotsExportDataByteForByte) {
    CChildFrame* child = OpenComputed("lxq3683_fsk_transceiver.qel");
    ASSERT_NE(child, nullptr);
    const std::vector<PlotDocContext*> plots = Plots(*child);
    ASSERT_GE(plots.size(), 7u) << "the PLL, Tx Spec and Sync sheets' plots";

    // One batch run of the same file exports every plotted result.
    QStringList words{"qelstudio", "--batch", QString::fromStdString(child->Document()->PathName())};
    for (std::size_t i = 0; i < plots.size(); ++i)
        words << "--export"
              << QString::fromStdString(plots[i]->ResultPath()) + "=" +
                     dir.filePath(QStringLiteral("batch%1.csv").arg(i));
    const StudioCommandLine line = ParseCommandLine(words);
    ASSERT_EQ(line.request, StudioCommandLine::Request::kBatch) << line.refusal.toStdString();
    std::ostringstream out, err;
    ASSERT_EQ(RunBatch(line, out, err), kBatchAllWell) << err.str();

    for (std::size_t i = 0; i < plots.size(); ++i) {
        SCOPED_TRACE(plots[i]->ResultPath());
        const QString shown = dir.filePath(QStringLiteral("shown%1.csv").arg(i));
        ASSERT_TRUE(WithFile(shown, [&] { return plots[i]->Plot()->ExportData(); }));
        const std::string text = FileText(shown);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(FileText(dir.filePath(QStringLiteral("batch%1.csv").arg(i))), text);
    }
}

TEST_F(PlotDataOut, EveryPlotReadsBackItsOwnExportBitForBitUnderEitherLocale) {
    CChildFrame* child = OpenComputed("lxq3683_fsk_transceiver.qel");
    ASSERT_NE(child, nullptr);
    const std::vector<PlotDocContext*> plots = Plots(*child);
    ASSERT_GE(plots.size(), 7u);

    // Each round loads the plot's curves over it once more: the second round's
    // table holds the first round's loaded curves too.
    for (const bool comma : {false, true}) {
        std::optional<CommaDecimals> locale;
        if (comma) {
            locale.emplace();
            if (!locale->ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        }
        for (std::size_t i = 0; i < plots.size(); ++i) {
            PlotDocument& plot = *plots[i]->Plot();
            SCOPED_TRACE(plots[i]->ResultPath() + (comma ? " under a comma locale" : ""));
            const std::vector<TraceData> before = PlotTraceData(plot);
            ASSERT_FALSE(before.empty()) << "the computed design's plot shows no curve";
            const QString file = dir.filePath(QStringLiteral("plot%1_%2.csv").arg(i).arg(comma));
            ASSERT_TRUE(WithFile(file, [&] { return plot.ExportData(); }));
            EXPECT_EQ(FileText(file).find_first_of(";"), std::string::npos);
            ASSERT_TRUE(WithFile(file, [&] { return plot.LoadTrace(); }));
            // The loaded curves come last, named after the file; a saved curve
            // the design kept hidden is shown with them.
            const std::vector<TraceData> after = PlotTraceData(plot);
            ASSERT_GE(after.size(), 2 * before.size());
            const std::string stem = QFileInfo(file).completeBaseName().toStdString();
            for (std::size_t t = 0; t < before.size(); ++t) {
                const TraceData& was = before[t];
                const TraceData& read = after[after.size() - before.size() + t];
                SCOPED_TRACE(was.name);
                EXPECT_EQ(read.name, before.size() == 1 ? stem : stem + ": " + was.name);
                EXPECT_EQ(read.unit, was.unit);
                EXPECT_EQ(read.xUnit, was.xUnit);
                EXPECT_TRUE(SameBits(read.x, was.x));
                EXPECT_TRUE(SameBits(read.y, was.y));
            }
        }
    }
}

// Export Data of the spectrum with a measurement's marks or a mask: each
// curve goes out over x values of its own (a mark's points where it stands,
// with their level; a full-height line's x with no level), and Load Trace
// brings back the same curves.
TEST_F(PlotDataOut, MarksAndMasksGoOutAtTheirOwnXAndReadBackAsTheyWent) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> rows; // typed into the analyser's rows, in order
        const char* curve;                                     // the marks' curve
        std::function<void(ELOSpectrumAnalyser&, const TraceData& spectrum, const TraceData& marks)> check;
    };
    const Case cases[] = {
        {"adjacent channel power",
         {{"Preset Test", "Adjacent Channel Power"}},
         "Meas",
         [](ELOSpectrumAnalyser& sa, const TraceData&, const TraceData& marks) {
             // The six channel edges, lines the height of the plot.
             const double c = sa.m_channelSpc.Value(), w = sa.m_channelWidth.Value();
             EXPECT_EQ(marks.x,
                       (std::vector<double>{-c - w / 2, -c + w / 2, -w / 2, w / 2, c - w / 2, c + w / 2}));
             for (double y : marks.y)
                 EXPECT_TRUE(std::isnan(y)) << y;
         }},
        {"bandwidth at a level",
         {{"Measurement", "Bandwidth at Rel. Level"}},
         "Meas",
         [](ELOSpectrumAnalyser& sa, const TraceData& spectrum, const TraceData& marks) {
             // The two edges of the measured bandwidth, at the level it is measured at.
             ASSERT_TRUE(sa.GetMeasurement().valid);
             ASSERT_EQ(marks.x.size(), 2u);
             EXPECT_EQ(marks.x[1] - marks.x[0], sa.GetMeasurement().results[0]);
             EXPECT_LT(marks.x[0], 0);
             EXPECT_GT(marks.x[1], 0);
             const double level =
                 *std::max_element(spectrum.y.begin(), spectrum.y.end()) + sa.m_relLevel.Value();
             EXPECT_EQ(marks.y, (std::vector<double>{level, level}));
         }},
        {"mask",
         {{"Display Mask", "FCC 15.247 PSD"}},
         "Mask",
         [](ELOSpectrumAnalyser&, const TraceData& spectrum, const TraceData& marks) {
             // 8 dBm across the whole span.
             ASSERT_GE(marks.x.size(), 2u);
             EXPECT_EQ(marks.x.front(), spectrum.x.front());
             EXPECT_EQ(marks.x.back(), spectrum.x.back());
             EXPECT_TRUE(std::is_sorted(marks.x.begin(), marks.x.end()));
             for (double y : marks.y)
                 EXPECT_EQ(y, 8);
         }},
    };
    StartProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChildFrame* child = OpenCopy("lxq3683_fsk_transceiver.qel",
                                      QStringLiteral("marks %1.qel").arg(QString::fromLatin1(c.name)));
        ASSERT_NE(child, nullptr);
        auto* sa =
            dynamic_cast<ELOSpectrumAnalyser*>(child->Document()->Context().GetObject(kSlotSpectrumAnalyser));
        ASSERT_NE(sa, nullptr);
        for (const auto& [row, text] : c.rows) {
            ELVariable* parameter =
                FindDesignParameter(child->Document()->Context(), std::string("SPEC_ANALYSER.") + row);
            ASSERT_NE(parameter, nullptr) << row;
            ASSERT_TRUE(ApplyEdit(*parameter, EditValue::Text(text)).Taken()) << row;
            WaitForSettled(*child);
        }
        PlotDocContext* shown = nullptr;
        for (PlotDocContext* p : Plots(*child))
            if (p->ResultPath() == "SPEC_ANALYSER.Spectrum") shown = p;
        ASSERT_NE(shown, nullptr) << "no spectrum plot";
        PlotDocument& plot = *shown->Plot();
        const std::vector<TraceData> before = PlotTraceData(plot);
        ASSERT_FALSE(before.empty());

        const QString file = dir.filePath(QStringLiteral("marks %1.csv").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(WithFile(file, [&] { return plot.ExportData(); }));
        const std::string table = FileText(file);
        std::vector<TraceData> read;
        TraceTableError error;
        ASSERT_TRUE(ParseTraceTable(table, read, error)) << error.reason;
        ASSERT_EQ(read.size(), before.size()) << table;
        const auto marks =
            std::find_if(read.begin(), read.end(), [&](const TraceData& t) { return t.name == c.curve; });
        ASSERT_NE(marks, read.end()) << table;
        ASSERT_EQ(marks->x.size(), marks->y.size());
        c.check(*sa, read.front(), *marks);

        // Loaded over the plot, the same curves come back bit for bit.
        ASSERT_TRUE(WithFile(file, [&] { return plot.LoadTrace(); }));
        const std::vector<TraceData> after = PlotTraceData(plot);
        ASSERT_EQ(after.size(), 2 * before.size());
        for (std::size_t t = 0; t < before.size(); ++t) {
            SCOPED_TRACE(before[t].name);
            EXPECT_TRUE(SameBits(after[before.size() + t].x, before[t].x));
            EXPECT_TRUE(SameBits(after[before.size() + t].y, before[t].y));
        }
        child->parentWidget()->close();
        QApplication::processEvents();
    }
}

// A measurement loaded over the link margin plot, both files chosen from the
// plot's menu: Export Data offers the design's name in its folder, as Export
// Report does, and the curve read back is named after its file, not after the
// model's curve it was exported from, in the legend the plot then shows.
TEST_F(PlotDataOut, DataGoesOutUnderTheDesignsNameAndComesBackUnderTheFiles) {
    CChildFrame* child = OpenComputed("lxq3683_fsk_transceiver.qel");
    ASSERT_NE(child, nullptr);
    PlotDocContext* margin = nullptr;
    for (PlotDocContext* p : Plots(*child))
        if (p->ResultPath() == "RADIO_LINK.MarginVsDistance") margin = p;
    ASSERT_NE(margin, nullptr) << "no link margin plot";
    ScrollTab* strip = child->WorkbookView()->Strip();
    for (int i = 0; i < strip->TabCount(); ++i)
        if (auto* view = dynamic_cast<CNQView*>(strip->Tab(i)->view);
            view && view->Sheet() == margin->Sheet())
            strip->ShowTabs({strip->Tab(i)->name}, true);
    QApplication::processEvents();
    auto* canvas = qobject_cast<CNQView*>(child->WorkbookView()->CurrentView());
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->Sheet(), margin->Sheet());
    const QPoint at = canvas->Mapping().ToDevice(NormalizeRect(margin->rect)).center();
    PlotDocument& plot = *margin->Plot();
    ASSERT_EQ(PlotTraceData(plot).size(), 1u);

    QString offered;
    QString answer = dir.filePath(QStringLiteral("margin.csv"));
    SetPlotFileChooser([&](QWidget*, bool, const QString&, const QString&, const QString& suggestion) {
        offered = suggestion;
        return answer;
    });
    struct ChooserReset {
        ~ChooserReset() { SetPlotFileChooser({}); }
    } reset;
    ASSERT_TRUE(ChooseFromContextMenu(canvas->viewport(), at, QStringLiteral("Export Data...")));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(answer); }, 5000));
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("lxq3683_fsk_transceiver.csv")));

    // The same table, measured on the bench, under a name of its own.
    answer = dir.filePath(QStringLiteral("range test 12.csv"));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("margin.csv")), answer));
    ASSERT_TRUE(ChooseFromContextMenu(canvas->viewport(), at, QStringLiteral("Load Trace")));
    ASSERT_TRUE(WaitUntil([&] { return PlotTraceData(plot).size() == 2; }, 5000));
    const std::vector<TraceData> shown = PlotTraceData(plot);
    EXPECT_NE(shown[0].name, "range test 12");
    EXPECT_EQ(shown[1].name, "range test 12");
    EXPECT_NE(plot.m_legend & PlotDocument::kLegendShownBit, 0);
}

// The Report page's Copy Data: its phase-noise table as a table of traces
// over the offset, then its figures at full precision.
TEST_F(PlotDataOut, TheReportCopiesItsPhaseNoiseTableAndFiguresAsData) {
    CChildFrame* child = OpenComputed("lxq3683_fsk_transceiver.qel");
    ASSERT_NE(child, nullptr);
    auto* report = dynamic_cast<PLLReport*>(child->Document()->Context().GetObject(kSlotReport));
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->m_tableValid);
    NQRichEditView* page = nullptr;
    ScrollTab* strip = child->WorkbookView()->Strip();
    for (int i = 0; i < strip->TabCount(); ++i)
        if (strip->Tab(i)->name == QStringLiteral("Report"))
            page = dynamic_cast<NQRichEditView*>(strip->Tab(i)->view);
    ASSERT_NE(page, nullptr);
    QGuiApplication::clipboard()->clear();
    ASSERT_EQ(page->OnCommand(ID_PLOT_COPY_DATA), 1);
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    const std::size_t gap = text.find("\n\n");
    ASSERT_NE(gap, std::string::npos) << text;

    std::vector<TraceData> table;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(text.substr(0, gap + 1), table, error)) << error.reason;
    ASSERT_GE(table.size(), 2u) << "the total and at least one source";
    EXPECT_EQ(table[0].name, "Total");
    for (const TraceData& t : table) {
        EXPECT_EQ(t.unit, "dBc/Hz");
        EXPECT_EQ(t.xName, "Offset");
        EXPECT_EQ(t.xUnit, "Hz");
    }
    std::size_t rows = 0;
    while (rows < static_cast<std::size_t>(report->m_table.count) &&
           report->m_table[static_cast<int>(rows)].offset > 0)
        ++rows;
    ASSERT_EQ(table[0].x.size(), rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const PhaseNoiseEntry& row = report->m_table[static_cast<int>(r)];
        EXPECT_EQ(table[0].x[r], row.offset);
        EXPECT_EQ(table[0].y[r], row.total);
        // The total is the power sum of the sources.
        double sum = 0;
        for (std::size_t t = 1; t < table.size(); ++t)
            if (table[t].y[r] != 0) sum += std::pow(10.0, table[t].y[r] / 10);
        EXPECT_NEAR(10 * std::log10(sum), table[0].y[r], 1e-9) << "at " << row.offset << " Hz";
    }

    // Each figure the Report has: its label, the value that reads back to the
    // same double, and its unit.
    std::istringstream figures(text.substr(gap + 2));
    std::string line;
    ASSERT_TRUE(std::getline(figures, line));
    EXPECT_EQ(line, "Figure\tValue\tUnit");
    int checked = 0;
    for (const DesignFigure& f : CollectDesignFigures(child->Document()->Context())) {
        if (f.object != "Report" || !f.value) continue;
        ASSERT_TRUE(std::getline(figures, line));
        const std::size_t a = line.find('\t'), b = line.rfind('\t');
        ASSERT_NE(a, b) << line;
        EXPECT_EQ(line.substr(0, a), f.name);
        EXPECT_EQ(std::strtod(line.c_str() + a + 1, nullptr), *f.value) << line;
        EXPECT_EQ(line.substr(b + 1), f.unit);
        ++checked;
    }
    EXPECT_GT(checked, 2);
    EXPECT_FALSE(std::getline(figures, line)) << "no more than the figures: " << line;
}

// The texts on the sheets copy their lines, a row each, the parts they set
// out at tab stops as cells.
TEST_F(PlotDataOut, EachSheetTextCopiesItsLinesAsTabSeparatedRows) {
    CChildFrame* child = OpenComputed("lxq3683_fsk_transceiver.qel");
    ASSERT_NE(child, nullptr);
    std::map<std::string, std::string> copied;
    ScrollTab* strip = child->WorkbookView()->Strip();
    for (int i = 0; i < strip->TabCount(); ++i)
        if (auto* canvas = dynamic_cast<CNQView*>(strip->Tab(i)->view))
            for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
                if (auto* text = dynamic_cast<PlotFormattedText*>(o))
                    copied[text->resultPath] = text->CopyDataText();
    ASSERT_GE(copied.size(), 5u);
    for (const auto& [path, text] : copied) {
        SCOPED_TRACE(path);
        // A text with no lines (comments not written) copies nothing.
        if (text.empty()) continue;
        EXPECT_EQ(text.back(), '\n');
        std::istringstream rows(text);
        for (std::string row; std::getline(rows, row);) {
            EXPECT_FALSE(row.empty());
            EXPECT_EQ(row.find("\t\t"), std::string::npos) << row;
            EXPECT_NE(row.front(), ' ') << row;
            EXPECT_NE(row.back(), ' ') << row;
        }
    }
    for (const char* path : {"RADIO_LINK.LinkCalc", "PACKET_FORMAT.ErrorAnalysis", "SYNC.ProbResults"})
        EXPECT_FALSE(copied[path].empty()) << path;
    const std::string& power = copied["POWER_CONS.Results"];
    EXPECT_EQ(power.rfind("Current Consumption\nPeriod\tTime\tCurrent\tEnergy\n", 0), 0u) << power;
    EXPECT_NE(power.find("\nAverage Current = "), std::string::npos) << power;
}

} // namespace
