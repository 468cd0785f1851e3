#include "views/plot/plot_data.h"

#include "core/network/result_trace.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_document.h"
#include "views/plot/plot_trace.h"

#include "core/ui/qt_message_box.h"
#include "platform/file_io.h"
#include "platform/output_file.h"
#include "res/command_rows.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

PlotFileChooser& Chooser() {
    static PlotFileChooser chooser;
    return chooser;
}

// The largest table Load Trace reads: a million rows of a few columns.
constexpr std::size_t kMaxTableBytes = 64u * 1024 * 1024;

// A refusal, with Help at the topic of the command refused.
void Tell(QWidget* parent, const std::string& text, unsigned command) {
    QtMessageBox(parent, nullptr).Show(text, IMessageBox::Ok, CommandHelpContext(command));
}

// Whether the traces make a table Load Trace reads back; told when not.
bool FitsATable(QWidget* parent, const std::vector<TraceData>& traces, const char* action, unsigned command) {
    const std::string overflow = TraceTableOverflow(traces);
    if (overflow.empty()) return true;
    Tell(parent, std::string("Cannot ") + action + " the data: the table has " + overflow, command);
    return false;
}

TraceData FromTrace(const PlotDocument& plot, const NQPlotTrace& t) {
    TraceData d;
    d.name = t.m_label;
    const RectPlotAxis& y = t.m_onY2 ? plot.m_y2 : plot.m_y;
    if (t.m_result) {
        d.unit = t.m_result->GetYUnit();
        d.xName = t.m_result->GetXLabel();
        d.xUnit = t.m_result->GetXUnit();
    } else {
        d.unit = y.m_unit;
        d.xName = plot.m_x.m_title;
        d.xUnit = plot.m_x.m_unit;
    }
    // Marks stand at x values of their own, not on the result's range.
    if (t.m_specialKind) {
        SpecialDisplayPoints(t.m_specialKind, t.m_values, d.x, d.y);
        return d;
    }
    const NQRange* range = t.Range();
    const int n = t.CommonCount();
    for (int i = 0; i < n && range; ++i) {
        d.x.push_back(range->ValueAt(i));
        d.y.push_back(t.m_values[i]);
    }
    return d;
}

} // namespace

std::vector<TraceData> PlotTraceData(const PlotDocument& plot) {
    std::vector<TraceData> out;
    const bool components = !plot.m_componentsAvailable || plot.m_showComponents;
    for (const auto& t : plot.Traces())
        if (t->m_index < PlotDocument::kSavedIndex && t->m_visible && t->m_hasData &&
            (t->m_index == 0 || components))
            // A mark with no point inside its numbers has nothing to give.
            if (TraceData d = FromTrace(plot, *t); !t->m_specialKind || !d.x.empty())
                out.push_back(std::move(d));
    if (plot.m_showSavedTraces)
        for (const auto& t : plot.Traces())
            if (t->m_index >= PlotDocument::kSavedIndex && t->m_visible && t->m_hasData) {
                TraceData d = FromTrace(plot, *t);
                if (t->m_index < PlotDocument::kLoadedIndex) d.name += " (saved)";
                out.push_back(std::move(d));
            }
    return out;
}

// A colour no curve of the plot is drawn in yet, so that a measured curve
// stands apart from the model's own; the palette again from `added` on when
// every colour is taken.
PlotColour PlotDocument::UnusedTraceColour(int added) const {
    for (PlotColour colour : kTraceColours)
        if (std::none_of(m_traces.begin(), m_traces.end(),
                         [&](const auto& t) { return t->m_colour == colour; }))
            return colour;
    return kTraceColours[(added + 3) % 10];
}

int PlotDocument::AddLoadedTraces(const std::vector<TraceData>& traces, const std::string& file) {
    int next = kLoadedIndex;
    for (const auto& t : m_traces)
        next = std::max(next, t->m_index + 1);
    int added = 0;
    for (const TraceData& d : traces) {
        const std::size_t n = std::min(d.x.size(), d.y.size());
        if (n == 0) continue;
        auto t = std::make_unique<NQPlotTrace>();
        t->m_host = this;
        t->m_index = next++;
        // Named after the file, not after the curves it may have been
        // exported from: a measurement beside the model's own curve.
        t->m_name = t->m_label = traces.size() == 1 ? file : file + ": " + d.name;
        t->m_hasData = 1;
        t->m_visible = 1;
        t->m_traceFlags = kTraceNotSaved;
        t->m_colour = UnusedTraceColour(added);
        // A curve in the second axis's unit (a loop's phase beside its gain)
        // is drawn against that axis.
        t->m_onY2 =
            m_marker.m_secondTrace && !d.unit.empty() && d.unit != m_y.m_unit && d.unit == m_y2.m_unit;
        Vector<double> x;
        x.dimension(static_cast<int>(n));
        t->m_values.dimension(static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            x[static_cast<int>(i)] = d.x[i];
            t->m_values[static_cast<int>(i)] = d.y[i];
        }
        auto range = std::make_unique<NQVectorRange>();
        range->AssignPoints(x);
        t->SetRange(range.release());
        m_traces.push_back(std::move(t));
        ++added;
    }
    if (added) {
        m_savedTracesExist = 1;
        m_showSavedTraces = 1;
        int named = 0;
        for (const auto& t : m_traces) {
            if (t->m_index >= kSavedIndex) t->m_shown = 1;
            named += t->m_index < kSavedIndex || t->m_visible ? 1 : 0;
        }
        // The legend names the loaded curves: a row for up to three curves,
        // a column beside the plot for more.
        m_legend = (named < 4 ? kLegendRow : kLegendColumn) | kLegendShownBit;
        m_layoutNeeded = 1;
        Refresh();
    }
    return added;
}

void SetPlotFileChooser(PlotFileChooser chooser) {
    Chooser() = std::move(chooser);
}

QString ChoosePlotFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                       const QString& suggestion) {
    if (Chooser()) return Chooser()(parent, save, title, filter, suggestion);
    QFileDialog dialog(parent, title, suggestion, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension takes the first one the filter offers.
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (save && star >= 0)
        dialog.setDefaultSuffix(
            filter.mid(star + 2).section(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), 0, 0));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool PlotDocument::CopyData() const {
    const std::vector<TraceData> traces = PlotTraceData(*this);
    if (traces.empty() || !FitsATable(DialogParent(), traces, "copy", ID_PLOT_COPY_DATA)) return false;
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(FormatTraceTable(traces, '\t')));
    QApplication::clipboard()->setMimeData(data.release());
    return true;
}

bool PlotDocument::ExportData() const {
    const std::vector<TraceData> traces = PlotTraceData(*this);
    QWidget* parent = DialogParent();
    if (traces.empty() || !FitsATable(parent, traces, "export", ID_PLOT_EXPORT_DATA)) return false;
    // The design's name, as Export Report offers it.
    const CNQDoc* sheet = HomeSheet();
    const std::string stem = sheet && sheet->GetWorkbook() ? sheet->GetWorkbook()->OutputFileStem() : "";
    const QString path = ChoosePlotFile(
        parent, true, QStringLiteral("Export Data"), QStringLiteral("CSV files (*.csv);;All files (*)"),
        stem.empty() ? QString() : QString::fromStdString(stem) + QStringLiteral(".csv"));
    if (path.isEmpty()) return false;
    const std::string text = FormatTraceTable(traces, ',');
    std::string why;
    if (WriteOutputFile(path.toStdString(), text, &why)) return true;
    Tell(parent, "Cannot write the file " + path.toStdString() + ": " + why, ID_PLOT_EXPORT_DATA);
    return false;
}

bool PlotDocument::LoadTrace() {
    QWidget* parent = DialogParent();
    const QString path =
        ChoosePlotFile(parent, false, QStringLiteral("Load Trace"),
                       QStringLiteral("CSV files (*.csv);;Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) return false;
    const std::string file = path.toStdString();
    std::string why;
    auto bytes = ReadWholeFile(file, kMaxTableBytes, &why);
    std::vector<TraceData> traces;
    TraceTableError error;
    if (!bytes) {
        error.reason = why;
    } else if (ParseTraceTable(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                               traces, error)) {
        AddLoadedTraces(traces, QFileInfo(path).completeBaseName().toStdString());
        return true;
    }
    Tell(parent,
         "Cannot load " + file + (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) +
             ": " + error.reason,
         ID_PLOT_LOAD_TRACE);
    return false;
}
