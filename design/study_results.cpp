#include "design/study_results.h"

#include "core/network/result_display.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/sample_draws.h"
#include "core/numbers/trace_table.h"
#include "design/design_figures.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Number(double value, const std::string& unit) {
    std::string text;
    FormatEngineering(text, unit.c_str(), FE_SI_PREFIX, value, 4);
    return text;
}

int SecondCount(const DesignStudy& study) {
    return study.inputs.size() > 1
               ? std::max<int>(1, static_cast<int>(StudyRangeValues(study.inputs[1].range).size()))
               : 1;
}

} // namespace

StudyHistogram MakeStudyHistogram(const std::vector<std::optional<double>>& values,
                                  const std::vector<bool>& outside, int bins) {
    StudyHistogram h;
    h.total = static_cast<int>(values.size());
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    // A sample without a value counts towards the whole and falls in no bin.
    std::vector<double> all(values.size(), kNaN);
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
    // All values alike: one bar, 2 % of the value wide (1 wide about 0), that
    // holds them all; bins narrower than the digits of an axis label would
    // all read alike.
    if (!(high > low)) {
        h.constant = true;
        const double half = low != 0 ? std::abs(low) / 100 : 0.5;
        low -= half;
        high += half;
        bins = 1;
    }
    h.first = low;
    h.width = (high - low) / bins;
    h.percent = HistogramPercent(all, low, high, bins);
    h.outsidePercent = HistogramPercent(failing, low, high, bins);
    return h;
}

std::vector<double> StudySweepCurve(const StudyOutcome& outcome, int figure, int j) {
    const DesignStudy& study = outcome.study;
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

std::string StudyShortName(const std::string& path) {
    const std::size_t dot = path.find('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

namespace {

// Whole numbers wide enough for a share's decimals held to a least yield's.
__extension__ typedef unsigned __int128 Wide;

Wide PowerOfTen(int exponent) {
    Wide power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// The most decimals a share is shown with: enough to part it from any
// least yield it differs from, which lies at least 1 / (total x 10^9)
// away from a share of at most 10^6 samples.
constexpr int kMostShareDecimals = 18;

// The share `inside` of `total` in percent, rounded half up to `decimals`
// and times 10^decimals: the digits of its text.
Wide ShareDigits(int inside, int total, int decimals) {
    if (total <= 0) return 0;
    const Wide scaled = static_cast<Wide>(inside) * 100 * PowerOfTen(decimals);
    const Wide quotient = scaled / static_cast<Wide>(total);
    return 2 * (scaled % static_cast<Wide>(total)) >= static_cast<Wide>(total) ? quotient + 1 : quotient;
}

std::string DigitsText(Wide digits, int decimals) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(digits % 10)));
        digits /= 10;
    } while (digits > 0);
    if (decimals <= 0) return text;
    if (text.size() <= static_cast<std::size_t>(decimals))
        text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
    text.insert(text.size() - static_cast<std::size_t>(decimals), 1, '.');
    return text;
}

// The share in percent, exact, with as many decimals (one at least) as it
// takes never to read 100 while a sample failed nor 0 while one passed,
// and, against a least yield, to fall on the same side of it as the share.
std::string ShareText(int inside, int total, const std::optional<LeastYield>& least) {
    const bool below = least && BelowLeastYield(inside, total, *least);
    int decimals = 1;
    for (; decimals < kMostShareDecimals; ++decimals) {
        const Wide digits = ShareDigits(inside, total, decimals);
        if (inside < total && digits >= 100 * PowerOfTen(decimals)) continue;
        if (inside > 0 && digits == 0) continue;
        if (least && (digits * PowerOfTen(least->decimals) <
                      static_cast<Wide>(least->digits) * PowerOfTen(decimals)) != below)
            continue;
        break;
    }
    return DigitsText(ShareDigits(inside, total, decimals), decimals);
}

// The decimals (one at least) a bound in percent is shown with so that the
// text never reads 100 while `notAll` nor 0 while `notNone`.
int DecimalsOfShare(double percent, bool notAll, bool notNone) {
    int decimals = 1;
    for (; decimals < 9; ++decimals) {
        const double shown = StrToDoubleC(Format("%.*f", decimals, percent).c_str(), nullptr);
        if (!(notAll && shown >= 100) && !(notNone && shown <= 0)) break;
    }
    return decimals;
}

// The verdict a line ends with against a least yield, if one is given.
std::string Verdict(const YieldEstimate& yield, const std::optional<LeastYield>& least) {
    if (!least) return {};
    return (BelowLeastYield(yield.inside, yield.total, *least) ? ", below --min-yield "
                                                               : ", at least --min-yield ") +
           least->Text() + " %";
}

// A sweep's outcome against its limits: its points are no draws, so the
// share has no interval.
std::string InsideLine(const YieldEstimate& yield, const std::optional<LeastYield>& least) {
    return "Inside every limit: " + std::to_string(yield.inside) + " of " + std::to_string(yield.total) +
           (yield.total == 1 ? " point (" : " points (") + ShareText(yield.inside, yield.total, least) +
           " %)" + Verdict(yield, least);
}

} // namespace

std::string LeastYield::Text() const {
    std::string text = DigitsText(static_cast<Wide>(digits), decimals);
    if (decimals > 0) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

std::optional<LeastYield> ReadLeastYield(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.front() == '+') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digitsOnly = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if ((whole.empty() && part.empty()) || !digitsOnly(whole) || !digitsOnly(part) || part.size() > 9)
        return std::nullopt;
    LeastYield least;
    least.decimals = static_cast<int>(part.size());
    // Beyond 100 at its fourth digit, whatever its zeros in front.
    const std::string_view number = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    if (number.size() > 3) return std::nullopt;
    for (const char c : std::string(number) + std::string(part))
        least.digits = least.digits * 10 + (c - '0');
    if (static_cast<Wide>(least.digits) > 100 * PowerOfTen(least.decimals)) return std::nullopt;
    return least;
}

bool BelowLeastYield(int inside, int total, const LeastYield& least) {
    return static_cast<Wide>(inside) * PowerOfTen(least.decimals) * 100 <
           static_cast<Wide>(least.digits) * static_cast<Wide>(total);
}

std::string YieldLine(const YieldEstimate& yield, const std::optional<LeastYield>& least) {
    // Each bound as it lies: one below 100 % never reads 100, one above 0 %
    // never 0 (an all-pass run's lower bound of 99.969 % reads 99.97).
    auto decimals = [](double bound) {
        const bool belowAll = bound < 1;
        const bool aboveNone = bound > 0;
        return DecimalsOfShare(100 * bound, belowAll, aboveNone);
    };
    const int bounds = std::max(decimals(yield.low), decimals(yield.high));
    return "Yield " + ShareText(yield.inside, yield.total, least) +
           Format(" %% (%d of %d samples inside every limit; 99 %% interval %.*f to %.*f %%)", yield.inside,
                  yield.total, bounds, 100 * yield.low, bounds, 100 * yield.high) +
           Verdict(yield, least);
}

std::vector<std::string> StudySetUpLines(const StudyOutcome& outcome) {
    const DesignStudy& study = outcome.study;
    const int total = outcome.total > 0 ? outcome.total : StudySampleCount(study);
    std::vector<std::string> lines;
    if (study.kind == DesignStudy::kSweep) {
        lines.push_back("Sweep of " + std::to_string(total) + (total == 1 ? " point" : " points"));
        // An input as it was written, as a message quotes it: a long list is cut.
        for (const StudyInput& input : study.inputs)
            lines.push_back("Input: " + EchoedText(StudyInputText(input)));
    } else {
        lines.push_back("Tolerance run of " + std::to_string(total) +
                        (total == 1 ? " sample, seed " : " samples, seed ") + std::to_string(study.seed));
        for (const StudyInput& input : study.inputs)
            lines.push_back("Spread: " + EchoedText(StudyInputText(input)));
        if (study.partTolerances)
            lines.push_back("Spread: parts at tolerance (resistors at " +
                            StudyPartToleranceText(study.resistors) + ", capacitors at " +
                            StudyPartToleranceText(study.capacitors) + ")");
        for (const std::string& chip : StudyChipSpreadTexts(study.chip))
            lines.push_back("Spread: chip " + chip);
    }
    for (const StudyLimit& limit : study.limits) {
        // The limit in its figure's unit, as the figure's plot gives it.
        std::string unit;
        for (std::size_t f = 0; f < study.figures.size() && f < outcome.figureUnits.size(); ++f)
            if (SameDesignName(study.figures[f], limit.figure)) unit = outcome.figureUnits[f];
        lines.push_back("Limit: " + limit.figure + " " + limit.op + " " + Number(limit.value, unit));
    }
    for (const std::string& note : outcome.setupNotes)
        lines.push_back(note);
    return lines;
}

std::vector<std::string> StudyResultLines(const StudyOutcome& outcome,
                                          const std::optional<LeastYield>& least) {
    const DesignStudy& study = outcome.study;
    const int done = outcome.completed;
    const std::string of = " of " + std::to_string(done);
    std::vector<std::string> lines;
    // A run cut short keeps the samples done up to the first one not done.
    if (outcome.cancelled)
        lines.push_back("Cut at sample " + std::to_string(done) + " of " +
                        std::to_string(std::max(outcome.total, done)));
    // None done: no share to give, nor messages to count.
    if (outcome.cancelled && done == 0) {
        lines.emplace_back("No sample was done");
        return lines;
    }
    if (!study.limits.empty())
        lines.push_back(study.kind == DesignStudy::kTolerance ? YieldLine(outcome.yield, least)
                                                              : InsideLine(outcome.yield, least));
    for (std::size_t f = 0; f < study.figures.size() && f < outcome.figuresMissing.size(); ++f)
        if (outcome.figuresMissing[f] > 0)
            lines.push_back(study.figures[f] + ": no value in " + std::to_string(outcome.figuresMissing[f]) +
                            of);
    if (outcome.messageCounts.empty()) lines.emplace_back("No sample raised an error or warning.");
    for (const auto& [text, count] : outcome.messageCounts)
        lines.push_back(std::to_string(count) + of + " samples: " + text);
    return lines;
}

std::vector<std::string> StudySummaryLines(const StudyOutcome& outcome) {
    std::vector<std::string> lines = StudySetUpLines(outcome);
    for (std::string& line : StudyResultLines(outcome))
        lines.push_back(std::move(line));
    return lines;
}

// ---- the results source ----

StudyResults::StudyResults(NQWorkbookDocObject* member) : NQResultsSource(member, kName) {}

StudyResults::~StudyResults() {
    DeleteResults();
}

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

void StudyResults::FillSummary(const std::vector<std::string>& lines) {
    // A line longer than the sheet's column of plots goes on, at a blank,
    // on the lines below it, so that a note is read whole on the sheet and
    // on the printed page.
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        std::string_view rest = line;
        while (rest.size() > kSummaryColumns) {
            std::size_t cut = rest.rfind(' ', kSummaryColumns);
            if (cut == std::string_view::npos || cut == 0) cut = kSummaryColumns;
            shown.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(std::min(rest.size(), cut + (rest[cut] == ' ' ? 1 : 0)));
        }
        shown.emplace_back(rest);
    }
    m_summary->m_lines.dimension(static_cast<int>(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i == 0)
            m_summary->SetBoldLine(0, shown[0].c_str(), 0.5);
        else
            m_summary->SetLine(static_cast<int>(i), shown[i].c_str(), 0);
    }
    m_summary->m_state = m_summary->HasData() ? 1 : 0;
}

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
        for (int j = 1; j < n2; ++j)
            primary->AddCompanion(make(j, name + "_" + std::to_string(j + 1)));
        m_figures.push_back(primary);
    }
}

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
        for (const StudyLimit& limit : study.limits)
            if (SameDesignName(limit.figure, study.figures[f]))
                limitText += (limitText.empty() ? "" : ", ") + limit.op + " " + Number(limit.value, unit);
        for (const StudySample& sample : o.samples) {
            const std::optional<double> v = f < sample.figures.size() ? sample.figures[f] : std::nullopt;
            values.push_back(v);
            bool fails = false;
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
            // A bar stands between one point and the next: the points are
            // the bins' edges, the last one closing the last bin.
            r->SetRange(new NQLinearRange(h.first, h.first + h.width * bins, bins + 1));
            r->m_values.dimension(bins + 1);
            for (int i = 0; i < bins; ++i)
                r->m_values[i] = percent[static_cast<std::size_t>(i)];
            r->m_values[bins] = 0;
            r->m_displayFlags = (r->m_displayFlags & ~(kPlotStaircase | kPlotPointMarkers)) | kHistogramFlags;
            if (h.constant) {
                // The one bar in the middle fifth of the axis, whose labels
                // then differ.
                r->m_displayFlags |= kPlotXRangeFromResult;
                r->m_xFirst = h.first - 2 * h.width;
                r->m_xSecond = h.first + 3 * h.width;
            }
            r->m_xLabel = StudyShortName(study.figures[f]);
            r->m_xUnit = unit;
            r->m_yLabel = "Percentage";
            r->m_yUnit = "%";
            r->m_state = bins > 0 ? 1 : 0;
        };
        auto* all = new NQSampleResult(static_cast<int>(f), name.c_str(), this);
        all->m_label =
            StudyShortName(study.figures[f]) + (limitText.empty() ? "" : " (limit " + limitText + ")");
        // The legend names the one value all the samples had.
        all->m_secondLabel =
            h.constant ? "All samples at " + Number(h.first + h.width / 2, unit) : std::string("All samples");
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

int StudyResults::ComputeResult(NQResult* result, int) {
    return result && result->HasData() ? 1 : 0;
}
