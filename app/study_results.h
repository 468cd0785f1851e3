#pragma once
// The results of a design's last sweep or tolerance run, as the "Study" sheet
// shows them: a results source named "STUDY" below the document, with one
// plot result per figure ("STUDY.Figure1", ...) and a summary text
// ("STUDY.Summary"). A sweep's result is the figure against the first input,
// one companion curve per value of the second; a tolerance run's is a
// histogram in percent of the samples, with the samples outside the figure's
// limits as a companion. The results are filled once, from the outcome the
// run hands back on the user-interface thread; the plots read them as they
// read any design object's results.

#include "core/network/results.h"
#include "design/design_study.h"

#include <optional>
#include <string>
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
};
// bins 0: the square root of the number of values, from 5 to 50 bins.
StudyHistogram MakeStudyHistogram(const std::vector<std::optional<double>>& values,
                                  const std::vector<bool>& outside, int bins = 0);

// The values of figure f at each value of the first input, for the second
// input's value j (0 without a second input); a figure not computed is NaN.
std::vector<double> StudySweepCurve(const StudyOutcome& outcome, int figure, int j);

// The summary's lines: what ran, the yield with its interval, the samples
// without a value per figure, and every message counted.
std::vector<std::string> StudySummaryLines(const StudyOutcome& outcome);

// The short name of a study's input or figure for titles and axes: the
// part after "OBJECT.".
std::string StudyShortName(const std::string& path);

class StudyResults : public NQResultsSource {
public:
    static constexpr const char* kName = "STUDY";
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
    // The summary's line as the sheet shows it (empty beyond the last).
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
