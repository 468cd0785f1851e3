#pragma once
// Results: the named, computed outputs of a design object (curves over a
// range, pairs of curves, samples, texts, formatted text blocks). Each is a
// symbol below its owner, so plots find it by dotted name, and a data user of
// its owner, so it recomputes when the owner's outputs change and its own
// users (plot traces, text panes) follow.
//
// Threads: results belong to the user-interface thread, like the network they
// are part of; no worker thread reads or writes them. A calculation that runs
// on a worker (the spectrum analyser) works on its engine's own copies under
// its object's lock; the object samples what the worker made in its own
// recalculation, on the user-interface thread, and fills its results there.

#include "core/containers.h"
#include "core/network/data_flow.h"
#include "core/network/symbol.h"
#include "core/numbers/range.h"

#include <memory>
#include <string>
#include <vector>

class NQWorkbookDocObject;

// Result types answered by NQResult::GetResultType.
constexpr int kResultPlaceholder = 0;
constexpr int kResultReal = 1;
constexpr int kResultDualReal = 2;
constexpr int kResultSample = 3;
constexpr int kResultString = 4;
constexpr int kResultFormattedText = 5;
constexpr int kResultClockWaveform = 6; // known to plots; no result class makes it

// The display flags every result starts with; owners add the bits plots read.
constexpr int kResultDefaultDisplayFlags = 3;
// A primary whose plot trace takes a display option from it.
constexpr int kHasCompanionsWithDisplayOption = 3;

// The base of every object that owns results: the design objects, the PLL
// report and the interpolating table. Its results are its children whose
// IsResult is true; results it makes on demand behind a placeholder it keeps
// in a list of its own.
class NQResultsSource : public NQSymbol, public NQDataSource {
public:
    NQResultsSource(NQWorkbookDocObject* member, const char* name);
    // Deletes the results made on demand and the children while the source
    // is still whole: they unlink from it as they go.
    ~NQResultsSource() override;

    int GetKind() const override;
    int IsResultsSource() const override;
    // Derived classes supply their own recomputation.
    void Recalculate(NQRecalcManager* manager, int force) override;
    // Its full name ("RADIO_LINK"), which an error without a message id names.
    std::string GetFailureContext() const override;

    // The concrete result behind a placeholder: the one made earlier for the
    // same index and range when there is one, else a new one from
    // CreateResultOnDemand, kept here and queued for an automatic pass.
    NQResult* GetAliasedResult(int index, const NQRange* arg) override;
    int CreatedResultCount() const { return static_cast<int>(m_created.size()); }

protected:
    // Makes the concrete result for a placeholder's index, with a copy of the
    // range the caller passes (arg) or else the owner's default range. Null
    // when the index has no result.
    virtual NQResult* CreateResultOnDemand(int index, const NQRange* arg);

private:
    struct Created {
        NQResult* result;
        std::unique_ptr<NQRange> asked; // the range the caller asked for, or none
    };
    std::vector<Created> m_created;
};

class NQResult : public NQDataSource, public NQSymbol {
public:
    // The data source takes the owner's recalculation manager and the symbol
    // names itself below the owner (the owner enters it among its children).
    // A nonzero link mask makes the result a user of the owner with flag 1.
    NQResult(NQResultsSource* owner, const char* name, int index, int linkMask);
    ~NQResult() override;

    // Asks the owner to compute this result when it computes automatically.
    void Recalculate(NQRecalcManager* manager, int force) override;
    std::string GetFailureContext() const override;
    // The owner's pass failed: this result and its companions hold no data,
    // as before any pass filled them.
    void OnPassFailed(const std::string& failure) override;
    // Empties what the owner filled in; the labels and the range stay.
    virtual void DropData();

    virtual int GetResultType() const;
    virtual int HasData() const;
    virtual void SetAt(double value, int index);
    virtual NQRange* GetRange() const;
    virtual std::string GetXLabel() const;
    virtual std::string GetXUnit() const;
    virtual double GetXFirst() const;
    virtual double GetXSecond() const;
    virtual Vector<double>* GetValues(int which);
    virtual std::string GetYLabel() const;
    virtual std::string GetYUnit() const;
    virtual double GetYFirst() const;
    virtual double GetYSecond() const;
    virtual double GetYThird() const;
    virtual std::string GetExtraText() const;

    int GetKind() const override;
    int IsResult() const override;
    int IsAliasResult() const override;
    NQResult* AsResult() override;
    int GetResultIndex() const override;

    // Appends a companion (computed with this result, deleted with it).
    // hasCompanions is 1, or 3 when plots take a display option from here.
    void AddCompanion(NQResult* companion, int hasCompanions = 1);
    // Deletes the whole chain of companions, first to last.
    void DeleteCompanions();

    NQDataSource* m_pOwner;
    int m_displayFlags = kResultDefaultDisplayFlags;
    int m_state = 0; // the owner's last answer; 0 = no valid data
    int m_index;
    int m_autoCompute = 0;
    std::string m_label;
    std::string m_secondLabel;
    NQResult* m_pNextCompanion = nullptr; // chain head on a primary, next link on a companion
    NQResult* m_pPrimary = nullptr;
    int m_hasCompanions = 0;
    int m_companion = 0;
    // Plots draw this result against their second Y axis (a phase beside a gain).
    int m_y2Axis = 0;
};

// One vector of values over a range.
class NQRealResult : public NQResult {
public:
    NQRealResult(int index, const char* name, NQResultsSource* owner, int linkMask);

    void DropData() override;
    int GetResultType() const override;
    int HasData() const override;
    void SetAt(double value, int index) override;
    NQRange* GetRange() const override;
    std::string GetXLabel() const override;
    std::string GetXUnit() const override;
    double GetXFirst() const override;
    double GetXSecond() const override;
    Vector<double>* GetValues(int which) override;
    std::string GetYLabel() const override;
    std::string GetYUnit() const override;
    double GetYFirst() const override;
    double GetYSecond() const override;
    double GetYThird() const override;
    int IsAliasResult() const override;

    // Takes ownership of the range; null uses the primary's range.
    void SetRange(NQRange* range) { m_range.reset(range); }
    // Values at every point of the given range, linear between this result's
    // points; out holds one element per point. 0 when this result has no range.
    int ResampleOnto(Vector<double>& out, NQRange& range);

    std::unique_ptr<NQRange> m_range;
    Vector<double> m_values;
    std::string m_xLabel;
    std::string m_yLabel;
    std::string m_xUnit;
    std::string m_yUnit;
    double m_xFirst = 0;
    double m_xSecond = 0;
    double m_yFirst = 0;
    double m_ySecond = 0;
    double m_yThird = 0;
    int m_plotParameter = 0;
};

// Two vectors of values over one range: the VCO-to-output transfer.
class NQDualRealResult : public NQResult {
public:
    explicit NQDualRealResult(NQResultsSource* owner);

    void DropData() override;
    int GetResultType() const override;
    int HasData() const override;
    NQRange* GetRange() const override;
    std::string GetXLabel() const override;
    Vector<double>* GetValues(int which) override;
    std::string GetYLabel() const override;
    int IsAliasResult() const override;
    virtual std::string GetSecondLabel() const;

    void SetRange(NQRange* range) { m_range.reset(range); }

    std::unique_ptr<NQRange> m_range;
    Vector<double> m_values;
    Vector<double> m_secondValues;
    std::string m_xLabel;
    std::string m_yLabel;
    std::string m_text1;
    std::string m_text2;
    std::string m_secondCurveLabel;
};

// A real result plus samples collected one by one.
class NQSampleResult : public NQRealResult {
public:
    NQSampleResult(int index, const char* name, NQResultsSource* owner);

    int GetResultType() const override;
    int HasData() const override;
    void SetAt(double value, int index) override;

    // The owner sizes the samples beforehand and resets the count.
    void Add(double value);

    Vector<double> m_samples;
    int m_sampleCount = 0;
};

// One text, set and read directly by its owner and its users (the name of the
// sub-schematic a schematic pane shows).
class NQStringResult : public NQResult {
public:
    NQStringResult(NQResultsSource* owner, const char* name, int index = 0, int linkMask = -1);

    void DropData() override;
    int GetResultType() const override;
    int HasData() const override;
    int IsAliasResult() const override;

    std::string m_text;
};

// A font as the model describes it; the views make the real font from it.
struct NQFontInfo {
    std::string face;
    int height = 0; // drawing units
    int weight = 0; // 400 normal, 700 bold
};

struct NQTextLine {
    std::string text; // tabs separate the columns the text pane aligns
    const NQFontInfo* font = nullptr;
    int height = 0; // drawing units
    int gap = 0;    // space left after the line
};

// Lines of text in three fonts (an error analysis).
class NQFormattedTextResult : public NQResult {
public:
    static constexpr int kLineHeight = 40;
    static constexpr int kLineGap = 5;

    NQFormattedTextResult(const char* name, NQResultsSource* owner, int index);

    void DropData() override;
    int GetResultType() const override;
    int HasData() const override;
    int IsAliasResult() const override;

    // Ignored when the index is not a line; spacing adds 40 x spacing units
    // (truncated) to the gap after the line.
    void SetBoldLine(int index, const char* text, double spacing);
    void SetLine(int index, const char* text, double spacing);

    Vector<NQTextLine> m_lines;
    NQFontInfo m_titleFont{"Arial", 50, 700};
    NQFontInfo m_boldFont{"Arial", 40, 700};
    NQFontInfo m_normalFont{"Arial", 40, 400};

private:
    void PutLine(int index, const char* text, double spacing, const NQFontInfo* font);
};
