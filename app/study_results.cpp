/*
 * Turns a finished or cancelled study's outcome into plottable results and a text summary. A sweep
 * gives one curve result per chosen figure, with a companion curve for each further value of the
 * second input. The curves are read from samples laid out with the first input outer and the
 * second inner. A tolerance run gives one histogram per figure, plus a companion histogram of the
 * samples that break a limit on it. StudyResults owns these child results and the summary, and
 * SetOutcome throws away and rebuilds them all each time.
 */
#include "app/study_results.h"

#include "core/network/result_display.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/sample_draws.h"
#include "design/design_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Number(double value, const std::string& unit) {
    std::string text;
    FormatEngineering(text, unit.c_str(), FE_SI_PREFIX, value, 4);
    return text;
}

// This is the count of second-input values, never below 1, so that a one-input sweep or an empty
// second range still gives one column in the i * n2 + j sample layout.
int SecondCount(const DesignStudy& study) {
    return study.inputs.size() > 1
               ? std::max<int>(1, static_cast<int>(StudyRangeValues(study.inputs[1].range).size()))
               : 1;
}

// share is a fraction; 0.9734 reads "97.34 %".
std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", 100.0 * share);
    return text;
}

} // namespace

// values and outside are matched by index, and a sample past the end of outside counts as inside.
// Left at 0, bins becomes ceil(sqrt(counted)) clamped to 5..50: 200 counted values give
// ceil(14.14) = 15 bins, and 10 values give 4, raised to 5. When nothing is counted, the histogram
// comes back with only total set.
StudyHistogram MakeStudyHistogram(const std::vector<std::optional<double>>& values,
                                  const std::vector<bool>& outside, int bins) {
    StudyHistogram h;
    h.total = static_cast<int>(values.size());
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    // A sample without a value counts towards the whole and falls in no bin.
    std::vector<double> all(values.size(), kNaN);
    // Every sample keeps its slot in both vectors; a slot stays NaN when the sample has no finite
    // value, or, in failing, when the sample meets the limits.
    std::vector<double> failing(values.size(), kNaN);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::optional<double>& v = values[i];
        if (!v || !std::isfinite(*v)) continue;
        ++h.counted;
        low = std::min(low, *v);
        high = std::max(high, *v);
        all[i] = *v;
        if (i < outside.size() && outside[i]) failing[i] = *v;
    }
    if (h.counted == 0) return h;
    if (bins <= 0) bins = std::clamp(static_cast<int>(std::ceil(std::sqrt(h.counted))), 5, 50);
    // All values alike: the bins span a narrow band around them.
    if (!(high > low)) {
        const double half = std::max(std::abs(low) * 1e-6, 1e-12);
        low -= half;
        high += half;
    }
    h.first = low;
    h.width = (high - low) / bins;
    h.percent = HistogramPercent(all, low, high, bins);
    h.outsidePercent = HistogramPercent(failing, low, high, bins);
    return h;
}

// Sample i * n2 + j holds first-input value i with second-input value j; with n1 = 3, n2 = 4 and j
// = 2, the curve reads samples 2, 6 and 10. A cancelled run stops the read at the last sample
// done, and points with no sample or no value stay NaN.
std::vector<double> StudySweepCurve(const StudyOutcome& outcome, int figure, int j) {
    const DesignStudy& study = outcome.study;
    // With no inputs the curve has a single point.
    const int n1 =
        study.inputs.empty() ? 1 : static_cast<int>(StudyRangeValues(study.inputs[0].range).size());
    const int n2 = SecondCount(study);
    std::vector<double> curve(static_cast<std::size_t>(std::max(n1, 0)), kNaN);
    for (int i = 0; i < n1; ++i) {
        const std::size_t at =
            static_cast<std::size_t>(i) * static_cast<std::size_t>(n2) + static_cast<std::size_t>(j);
        if (at >= outcome.samples.size()) break;
        const auto& figures = outcome.samples[at].figures;
        if (figure >= 0 && static_cast<std::size_t>(figure) < figures.size() && figures[figure])
            curve[static_cast<std::size_t>(i)] = *figures[figure];
    }
    return curve;
}

// The split is at the first dot only, so "A.B.C" gives "B.C", and a path with no dot comes back
// whole.
std::string StudyShortName(const std::string& path) {
    const std::size_t dot = path.find('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// The first line is the headline, which FillSummary sets in bold. After it come the limits and
// yield (tolerance runs only), the setup notes, the count of missing values for each figure, and
// the error and warning counts.
std::vector<std::string> StudySummaryLines(const StudyOutcome& outcome) {
    const DesignStudy& study = outcome.study;
    std::vector<std::string> lines;
    const int done = static_cast<int>(outcome.samples.size());
    // A run cut short keeps the samples done up to the first one not done.
    const std::string count = outcome.cancelled ? "cut at sample " + std::to_string(done) + " of " +
                                                      std::to_string(std::max(outcome.total, done))
                                                : std::to_string(done);
    if (study.kind == DesignStudy::kSweep) {
        std::string inputs;
        for (const StudyInput& input : study.inputs)
            inputs += (inputs.empty() ? "" : " and ") + input.path;
        // When cancelled, count already reads "cut at sample ...", so no unit word follows it.
        lines.push_back("Sweep of " + inputs + ": " + count + (outcome.cancelled ? "" : " points"));
    } else {
        lines.push_back("Tolerance run: " + count + (outcome.cancelled ? "" : " samples") + ", seed " +
                        std::to_string(study.seed));
        if (!study.limits.empty()) {
            const YieldEstimate& y = outcome.yield;
            lines.push_back("Yield " + Percent(y.share) + " (" + std::to_string(y.inside) + " of " +
                            std::to_string(y.total) + "), 99 % interval " + Percent(y.low) + " to " +
                            Percent(y.high));
        }
        for (const StudyLimit& limit : study.limits) {
            // The limit in its figure's unit, as the figure's plot gives it.
            std::string unit;
            // When several figures match the limit's name, the last match gives the unit; the loop
            // stops at the shorter of the two lists.
            for (std::size_t f = 0; f < study.figures.size() && f < outcome.figureUnits.size(); ++f)
                if (SameDesignName(study.figures[f], limit.figure)) unit = outcome.figureUnits[f];
            lines.push_back("Limit: " + limit.figure + " " + limit.op + " " + Number(limit.value, unit));
        }
    }
    for (const std::string& note : outcome.setupNotes)
        lines.push_back(note);
    for (std::size_t f = 0; f < study.figures.size(); ++f) {
        int missing = 0;
        for (const StudySample& sample : outcome.samples)
            if (f >= sample.figures.size() || !sample.figures[f]) ++missing;
        if (missing > 0)
            lines.push_back(study.figures[f] + ": no value in " + std::to_string(missing) + " of " +
                            std::to_string(done));
    }
    if (outcome.messageCounts.empty()) {
        lines.push_back("No sample raised an error or warning.");
    } else {
        lines.push_back("Errors and warnings (samples that raised each):");
        for (const auto& [text, count] : outcome.messageCounts)
            lines.push_back(std::to_string(count) + " x  " + text);
    }
    return lines;
}

// ---- the results source ----

StudyResults::StudyResults(NQWorkbookDocObject* member) : NQResultsSource(member, kName) {}

StudyResults::~StudyResults() {
    DeleteResults();
}

// Each result leaves the child list before it is deleted, so the source never points at a freed
// result.
void StudyResults::DeleteResults() {
    for (NQResult* r : m_figures) {
        RemoveChild(r);
        delete r;
    }
    m_figures.clear();
    if (m_summary) {
        RemoveChild(m_summary);
        delete m_summary;
        m_summary = nullptr;
    }
}

// The summary is made on every call. Without an outcome, a given study adds a two-line note on how
// to run it, and a null study leaves the summary empty.
void StudyResults::SetOutcome(std::optional<StudyOutcome> outcome, const DesignStudy* study) {
    DeleteResults();
    m_outcome = std::move(outcome);
    m_summary = new NQFormattedTextResult("Summary", this, 0);
    AddChild(m_summary);
    if (!m_outcome) {
        std::vector<std::string> lines;
        if (study) {
            const bool sweep = study->kind == DesignStudy::kSweep;
            lines.emplace_back(sweep ? "A sweep is set up for this design."
                                     : "A tolerance run is set up for this design.");
            lines.emplace_back(sweep ? "Tools > Sweep... runs it and plots its figures."
                                     : "Tools > Tolerance... runs it and plots its figures.");
        }
        FillSummary(lines);
        return;
    }
    if (m_outcome->study.kind == DesignStudy::kSweep)
        MakeSweepResults();
    else
        MakeToleranceResults();
    FillSummary(StudySummaryLines(*m_outcome));
}

int StudyResults::SummaryLineCount() const {
    return m_summary ? m_summary->m_lines.count : 0;
}

std::string StudyResults::SummaryLine(int line) const {
    return line >= 0 && line < SummaryLineCount() ? m_summary->m_lines[line].text : std::string();
}

// m_state follows HasData, so an empty summary stays marked as having nothing to show.
void StudyResults::FillSummary(const std::vector<std::string>& lines) {
    m_summary->m_lines.dimension(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0)
            m_summary->SetBoldLine(0, lines[0].c_str(), 0.5);
        else
            m_summary->SetLine(static_cast<int>(i), lines[i].c_str(), 0);
    }
    m_summary->m_state = m_summary->HasData() ? 1 : 0;
}

// Each figure gets a primary result named FigureN. The x range type follows the first input's
// scale: listed values give a sorted point range, logarithmic gives a log range (and a log x
// axis), and anything else gives a linear range from the first to the last value.
void StudyResults::MakeSweepResults() {
    const StudyOutcome& o = *m_outcome;
    const DesignStudy& study = o.study;
    if (study.inputs.empty()) return;
    const StudyInput& first = study.inputs[0];
    const std::vector<double> xs = StudyRangeValues(first.range);
    if (xs.empty()) return;
    const std::vector<double> seconds =
        study.inputs.size() > 1 ? StudyRangeValues(study.inputs[1].range) : std::vector<double>{};
    const int n2 = SecondCount(study);
    for (std::size_t f = 0; f < study.figures.size(); ++f) {
        const std::string unit = f < o.figureUnits.size() ? o.figureUnits[f] : std::string();
        const std::string name = "Figure" + std::to_string(f + 1);
        auto make = [&](int j, const std::string& resultName) {
            auto* r = new NQRealResult(static_cast<int>(f), resultName.c_str(), this, j == 0 ? -1 : 0);
            r->m_autoCompute = 0;
            if (first.range.scale == StudyRange::kList) {
                std::vector<double> sorted = xs;
                std::sort(sorted.begin(), sorted.end());
                Vector<double> points(static_cast<int>(sorted.size()));
                for (std::size_t i = 0; i < sorted.size(); ++i)
                    points[static_cast<int>(i)] = sorted[i];
                auto* range = new NQVectorRange;
                range->AssignPoints(points);
                r->SetRange(range);
            } else if (first.range.scale == StudyRange::kLog) {
                auto* range = new NQLogarithmicRange;
                range->Init(xs.front(), xs.back(), static_cast<int>(xs.size()), 0);
                r->SetRange(range);
                r->m_displayFlags |= kPlotXLogarithmic;
            } else {
                r->SetRange(new NQLinearRange(xs.front(), xs.back(), static_cast<int>(xs.size())));
            }
            std::vector<double> curve = StudySweepCurve(o, static_cast<int>(f), j);
            // The curve is reordered to match the sorted range: for listed xs {10, 1, 5}, order
            // becomes {1, 2, 0}, and the curve's values at 1, 5 and 10 follow in that order. The
            // stable sort keeps repeated values in listed order.
            if (first.range.scale == StudyRange::kList) {
                // The listed values may come in any order; the range holds them sorted.
                std::vector<std::size_t> order(xs.size());
                for (std::size_t i = 0; i < order.size(); ++i)
                    order[i] = i;
                std::stable_sort(order.begin(), order.end(),
                                 [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
                std::vector<double> sorted(curve.size());
                for (std::size_t i = 0; i < order.size(); ++i)
                    sorted[i] = curve[order[i]];
                curve = std::move(sorted);
            }
            r->m_values.dimension(static_cast<int>(curve.size()));
            for (std::size_t i = 0; i < curve.size(); ++i)
                r->m_values[static_cast<int>(i)] = curve[i];
            r->m_xFirst = xs.front();
            r->m_xSecond = xs.back();
            r->m_xLabel = StudyShortName(first.path);
            // The x unit comes from m_inputUnits, which is not filled here.
            r->m_xUnit = m_inputUnits.empty() ? std::string() : m_inputUnits.front();
            r->m_yLabel = StudyShortName(study.figures[f]);
            r->m_yUnit = unit;
            r->m_label = StudyShortName(study.figures[f]);
            // The curve's name in the legend and the tables of Copy Data and
            // Export Data: the figure, or in a family the second input's value.
            r->m_secondLabel = seconds.empty() ? StudyShortName(study.figures[f])
                                               : StudyShortName(study.inputs[1].path) + " = " +
                                                     Number(seconds[static_cast<std::size_t>(j)], "");
            r->m_displayFlags |= kPlotAutoscaleOnAttach | kPlotAutoscaleAlways | kPlotLegendShown;
            r->m_state = 1;
            return r;
        };
        NQResult* primary = make(0, name);
        AddChild(primary);
        // Companions take j from 1 to n2 - 1 and are named FigureN_2, FigureN_3 and so on.
        for (int j = 1; j < n2; ++j)
            primary->AddCompanion(make(j, name + "_" + std::to_string(j + 1)));
        m_figures.push_back(primary);
    }
}

// Per figure, this builds a histogram of all samples as a sample result. When a limit names the
// figure, a companion histogram of the failing samples is added, and both share the same bins from
// one MakeStudyHistogram call.
void StudyResults::MakeToleranceResults() {
    const StudyOutcome& o = *m_outcome;
    const DesignStudy& study = o.study;
    constexpr int kHistogramFlags = kPlotSampleResult | kPlotYNoMultipliers | kPlotBars | kPlotNoLines |
                                    kPlotAutoscaleOnAttach | kPlotLegendShown;
    for (std::size_t f = 0; f < study.figures.size(); ++f) {
        const std::string unit = f < o.figureUnits.size() ? o.figureUnits[f] : std::string();
        std::vector<std::optional<double>> values;
        std::vector<bool> outside;
        std::string limitText;
        // Every limit on the figure is joined into the label, comma-separated.
        for (const StudyLimit& limit : study.limits)
            if (SameDesignName(limit.figure, study.figures[f]))
                limitText += (limitText.empty() ? "" : ", ") + limit.op + " " + Number(limit.value, unit);
        for (const StudySample& sample : o.samples) {
            const std::optional<double> v = f < sample.figures.size() ? sample.figures[f] : std::nullopt;
            values.push_back(v);
            bool fails = false;
            // A sample fails if any limit on this figure does not hold; StudyLimitHolds also
            // decides the case of a missing value.
            for (const StudyLimit& limit : study.limits)
                if (SameDesignName(limit.figure, study.figures[f]) && !StudyLimitHolds(limit, v))
                    fails = true;
            outside.push_back(fails);
        }
        const StudyHistogram h = MakeStudyHistogram(values, outside);
        const std::string name = "Figure" + std::to_string(f + 1);
        auto fill = [&](NQRealResult* r, const std::vector<double>& percent) {
            r->m_autoCompute = 0;
            const int bins = static_cast<int>(percent.size());
            // The range runs over bin centres: with first = 0, width = 2 and 5 bins, the points
            // run from 1 to 9.
            r->SetRange(new NQLinearRange(h.first + h.width / 2, h.first + h.width * (bins - 0.5), bins));
            r->m_values.dimension(bins);
            for (int i = 0; i < bins; ++i)
                r->m_values[i] = percent[static_cast<std::size_t>(i)];
            // Staircase and point markers are cleared before the bar flags are set, whatever the
            // result type set by default.
            r->m_displayFlags = (r->m_displayFlags & ~(kPlotStaircase | kPlotPointMarkers)) | kHistogramFlags;
            r->m_xLabel = StudyShortName(study.figures[f]);
            r->m_xUnit = unit;
            r->m_yLabel = "Percentage";
            r->m_yUnit = "%";
            // With no counted values, percent is empty, so the result has no bins and stays marked
            // as having no data.
            r->m_state = bins > 0 ? 1 : 0;
        };
        auto* all = new NQSampleResult(static_cast<int>(f), name.c_str(), this);
        all->m_label =
            StudyShortName(study.figures[f]) + (limitText.empty() ? "" : " (limit " + limitText + ")");
        all->m_secondLabel = "All samples";
        // Storage is sized to the counted values; the count starts at 0 and grows with each Add,
        // taking the same finite values the histogram counted.
        all->m_samples.dimension(h.counted);
        all->m_sampleCount = 0;
        for (const std::optional<double>& v : values)
            if (v && std::isfinite(*v)) all->Add(*v);
        fill(all, h.percent);
        AddChild(all);
        if (!limitText.empty()) {
            auto* out = new NQRealResult(static_cast<int>(f), (name + "_Outside").c_str(), this, 0);
            fill(out, h.outsidePercent);
            out->m_secondLabel = "Outside the limit";
            all->AddCompanion(out);
        }
        m_figures.push_back(all);
    }
}

void StudyResults::Recalculate(NQRecalcManager*, int) {
    // The results hold what the last run handed over; a pass only shows them.
    m_changeMask = 1;
}

// Nothing is computed here: a result reports success only when it already holds data from
// SetOutcome.
int StudyResults::ComputeResult(NQResult* result, int) {
    return result && result->HasData() ? 1 : 0;
}
