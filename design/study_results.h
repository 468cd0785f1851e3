#pragma once
// What came of a design's last sweep or tolerance run, in words and as
// results. The words are one description of the outcome, which the "Study"
// sheet (and the PDF that prints it) shows and a batch run writes on its
// error stream: what ran (its kind and size, its inputs or spreads and its
// limits as written, what its set-up said once), then what came of it
// (where it was cut, the yield, the samples without a value per figure,
// every message counted).
//
// The results are a results source named "STUDY" below the document, with
// one plot result per figure ("STUDY.Figure1", ...) and a summary text
// ("STUDY.Summary"). A sweep's result is the figure against the first input,
// one companion curve per value of the second; a tolerance run's is a
// histogram in percent of the samples, with the samples outside the figure's
// limits as a companion. The results are filled once, from the outcome the
// run hands back on the user-interface thread; the plots read them as they
// read any design object's results.

#include "core/network/results.h"
#include "design/design_study.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NQFormattedTextResult;

// A histogram of a figure's values in percent of all samples: bins of equal
// width from first (the lower edge of the first bin); outside counts the
// values of samples that failed one of the figure's own limits. A sample
// without a value counts in the total but in no bin.
struct StudyHistogram {
    double first = 0;
    double width = 0;
    std::vector<double> percent;
    std::vector<double> outsidePercent;
    int counted = 0; // samples with a value
    int total = 0;
    // Every value the same: one bin, 2 % of the value wide, centred on it.
    bool constant = false;
};
// bins 0: the square root of the number of values, from 5 to 50 bins.
StudyHistogram MakeStudyHistogram(const std::vector<std::optional<double>>& values,
                                  const std::vector<bool>& outside, int bins = 0);

// The values of figure f at each value of the first input, for the second
// input's value j (0 without a second input); a figure not computed is NaN.
std::vector<double> StudySweepCurve(const StudyOutcome& outcome, int figure, int j);

// What ran, known once the run is set up: "Tolerance run of 1000 samples,
// seed 42" or "Sweep of 21 points", then a line per input or spread as its
// statement writes it ("Spread: chip vco gain = normal 5 %", "Input:
// RADIO_LINK.Req'd Range = list 100 1000"), per limit in its figure's unit
// and per note of the set-up.
std::vector<std::string> StudySetUpLines(const StudyOutcome& outcome);
// The least yield --min-yield asks for: a percentage from 0 to 100 written
// as a decimal of at most 9 decimals, kept as its digits (the percentage
// times 10^decimals), so that a share is held to it exactly: 58 of 200
// samples are 29 %, not below it.
struct LeastYield {
    std::int64_t digits = 0;
    int decimals = 0;
    // The percentage without the zeros that end its decimals ("96.5", "29").
    std::string Text() const;
};
// The percentage as --min-yield takes it: a decimal number ("95", "96.5",
// ".5"; blanks around it and a '+' allowed) from 0 to 100 with at most 9
// decimals; nothing for any other text.
std::optional<LeastYield> ReadLeastYield(std::string_view text);
// Whether `inside` of `total` is a share below the least yield, compared in
// whole numbers: inside x 10^decimals x 100 < digits x total.
bool BelowLeastYield(int inside, int total, const LeastYield& least);

// What came of it: "Cut at sample K of N" for a run cut short ("No sample
// was done" after it when it was cut before its first), the outcome of a
// study with limits held to the least yield when one is given (a tolerance
// run's YieldLine; a sweep's points are no draws, so it gives the share of
// them inside every limit without an interval: "Inside every limit: 1 of 3
// points (33.3 %)"), "FIGURE: no value in M of K" per figure that missed
// values, and "M of K samples: MESSAGE" per message the samples raised ("No
// sample raised an error or warning." when none did).
std::vector<std::string> StudyResultLines(const StudyOutcome& outcome,
                                          const std::optional<LeastYield>& least = std::nullopt);
// The whole description: the set-up's lines, then the result's.
std::vector<std::string> StudySummaryLines(const StudyOutcome& outcome);

// The yield as the description gives it: the share in percent, the samples
// counted and the 99 % interval, each number with as many decimals as it
// takes never to read 100 % while below it (a sample failed, a bound below
// 100 %) nor 0 % while above it (one at least); with a least yield, the
// verdict, and the share to as many decimals as it takes to fall on the
// same side of it as the share counted (1935 of 2006 against 96.5 reads
// 96.46).
std::string YieldLine(const YieldEstimate& yield, const std::optional<LeastYield>& least = std::nullopt);

// The short name of a study's input or figure for titles and axes: the
// part after "OBJECT.".
std::string StudyShortName(const std::string& path);

class StudyResults : public NQResultsSource {
public:
    static constexpr const char* kName = "STUDY";
    // The most characters a line of the summary holds on the sheet, whose
    // text is as wide as its two columns of plots; a longer line goes on
    // below it.
    static constexpr std::size_t kSummaryColumns = 100;
    explicit StudyResults(NQWorkbookDocObject* member);
    ~StudyResults() override;

    // Replaces the results with those of the outcome (none: only a summary
    // saying that the study has not run).
    void SetOutcome(std::optional<StudyOutcome> outcome, const DesignStudy* study);
    const std::optional<StudyOutcome>& Outcome() const { return m_outcome; }
    // The units of the study's inputs, for a sweep's x axis; set before SetOutcome.
    void SetInputUnits(std::vector<std::string> units) { m_inputUnits = std::move(units); }
    // The figures' results in the study's order.
    const std::vector<NQResult*>& FigureResults() const { return m_figures; }
    int SummaryLineCount() const;
    // The summary's line as the sheet shows it, a long line of the
    // description on several (empty beyond the last).
    std::string SummaryLine(int line) const;

    void Recalculate(NQRecalcManager* manager, int force) override;
    int ComputeResult(NQResult* result, int arg) override;

private:
    void DeleteResults();
    void MakeSweepResults();
    void MakeToleranceResults();
    void FillSummary(const std::vector<std::string>& lines);

    std::optional<StudyOutcome> m_outcome;
    std::vector<std::string> m_inputUnits;
    std::vector<NQResult*> m_figures;
    NQFormattedTextResult* m_summary = nullptr;
};
