#pragma once
// A study of a design: a sweep moves one or two inputs over a range and
// reads the figures at every point; a tolerance run draws the inputs (and
// the loop filter's parts and the chip's spreads) at random, N samples from
// a seed, and counts the share of samples inside every limit.
//
// The study has a text form, one statement a line ("#" starts a comment),
// that the design file keeps and that a batch run reads:
//
//   kind tolerance
//   seed 42
//   samples 10000
//   parts at tolerance
//   capacitors at 10 % normal
//   input PLL_VCO.Charge Pump Current = normal 5 %
//   input RADIO_LINK.Req'd Range = linear 10 1000 21
//   input LF_CPP_3C.Phase Margin = list 45 50 55
//   chip vco gain = uniform 10 %
//   chip crystal = normal 10 ppm
//   figure RADIO_LINK.Link Margin
//   limit Report.Phase Margin >= 45
//
// (The parts' lines, "resistors at 1 % uniform" and "capacitors at 5 %
// uniform", are written only where they differ from those defaults.) Only a
// line that starts with "#" is a comment, as figure names may hold any sign.
//
// An input names its parameter "OBJECT.Parameter" as a batch run's --set
// does; its range (linear FROM TO POINTS, log FROM TO POINTS, list V...) and
// its spread (uniform or normal, AMOUNT with "%" for a share of the nominal
// value) may stand together, the range first; a list keeps only its values.
// Numbers are read as a script's numbers are (ReadScriptNumber): a bare
// number in the unit itself (Hz, s, m, A; Hz/V, A and ppm for the chip's
// amounts), engineering letters and the unit allowed ("20k", "30kHz",
// "100us"), so an input's are read once its parameter's unit is known
// (ResolveStudyInput); a blank separates a range's or a list's values, and
// an amount, last on its line, may hold one ("normal 2 kHz"). A number is
// written back as it was read: a text that is not the shortest one of its
// value is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A sweep's values.
struct StudyRange {
    enum Scale : int { kLinear, kLog, kList } scale = kLinear;
    double from = 0, to = 0;
    int points = 11;
    std::vector<double> values; // kList
    // The numbers as written, where that is not the shortest text of the
    // value ("20k", "30kHz", "1e-4"): written back so, and read in the
    // parameter's unit when the study is set up (ResolveStudyInput); until
    // then a value written with a letter or a unit is NaN. Empty: the
    // value's shortest text; valueTexts is empty or holds one per value.
    std::string fromText{}, toText{};
    std::vector<std::string> valueTexts{};
    // Ranges written alike are equal, whatever their texts read as.
    bool operator==(const StudyRange& o) const;
};

// A tolerance's spread.
struct StudySpread {
    enum Shape : int { kNone, kUniform, kNormal } shape = kNone;
    bool percent = true; // amount in % of the nominal value, else in the parameter's unit
    double amount = 0;   // uniform: +/- half width; normal: one sigma
    // The amount as written ("5 MHz/V", "0.2 mA", "2 kHz"), where that is
    // not its value's shortest text: written back as it was read. A chip's
    // is read at once in the chip's own unit; an input's once its
    // parameter's unit is known (NaN until then).
    std::string text{};
    bool operator==(const StudySpread& o) const;
};

// One input a study moves: the parameter by "OBJECT.Parameter" as a batch
// run's --set names it (object type name, parameter name or caption).
struct StudyInput {
    std::string path;
    StudyRange range;
    StudySpread spread;
    bool operator==(const StudyInput&) const = default;
};

// "OBJECT.Figure OP VALUE", OP one of < <= > >=; the value in the figure's
// unit, with its prefixes and the unit itself allowed ("1m" for a time is
// 1 ms, "10 dB"), as --check reads it.
struct StudyLimit {
    std::string figure;
    std::string op;
    // The bound in the figure's unit: read from a plain number at once, from
    // any other text once the figure is known (ResolveStudyLimit).
    double value = 0;
    // The value as written when it is not a plain number ("1m", "10 dB");
    // empty when value holds it.
    std::string text{};
    // Limits written alike are equal, whatever their text resolved to.
    bool operator==(const StudyLimit& o) const {
        return figure == o.figure && op == o.op && text == o.text && (!text.empty() || value == o.value);
    }
};

// One limit, "OBJECT.Figure OP VALUE": the operator is the one nearest the
// end (a figure's name may hold any sign, the value none). False, with why,
// when the text is no limit. The grammar of --check's lines, a study's
// "limit" statements and the study dialog's rows.
// written, when given, gets the value as written.
bool ReadStudyLimit(std::string_view text, StudyLimit& limit, std::string& why,
                    std::string* written = nullptr);
// The limit's value read in the figure's unit (a limit given as text);
// false, with why, when the text is no value in that unit.
bool ResolveStudyLimit(StudyLimit& limit, const std::string& unit, std::string& why);

// The spreads of the chip from one board to the next, applied on top of
// the design's own values: the VCO's tuning gain and the charge pump's
// current as a share of their value or an amount, each board's crystal
// error in ppm (or % of the Stability rating). An amount may carry its unit, read as an engineering
// number (chip vco gain = normal 5 MHz/V, chip charge pump current =
// normal 0.2 mA, chip crystal = normal 10 ppm); a bare number is in Hz/V,
// A and ppm.
inline constexpr const char* kChipSpreadUnits[] = {"Hz/V", "A", "ppm"};
struct StudyChipSpreads {
    StudySpread vcoGain;
    StudySpread chargePumpCurrent;
    StudySpread crystal;
    bool operator==(const StudyChipSpreads&) const = default;
};

// The tolerance of one kind of the loop filter's parts, in % of each part's
// value: drawn uniformly over the band, or normally with the tolerance as
// three standard deviations. Independent of the series the values are
// chosen from: a 1 % resistor may carry an E24 value.
struct StudyPartTolerance {
    StudySpread::Shape shape = StudySpread::kUniform;
    double percent = 0;
    bool operator==(const StudyPartTolerance&) const = default;
};
inline constexpr StudyPartTolerance kResistorTolerance{StudySpread::kUniform, 1};
inline constexpr StudyPartTolerance kCapacitorTolerance{StudySpread::kUniform, 5};

struct DesignStudy {
    enum Kind : int { kSweep, kTolerance } kind = kSweep;
    std::vector<StudyInput> inputs;   // a sweep: one or two (ranges); a tolerance: any (spreads)
    std::vector<std::string> figures; // "OBJECT.Figure" as CollectDesignFigures names them
    std::vector<StudyLimit> limits;
    std::uint64_t seed = 1;
    int samples = 1000;
    bool partTolerances = false; // the loop filter's parts spread at their kind's tolerance
    StudyPartTolerance resistors = kResistorTolerance;
    StudyPartTolerance capacitors = kCapacitorTolerance;
    StudyChipSpreads chip;
    bool operator==(const DesignStudy&) const = default;
};

// The pieces of a study as its text writes them, for the words that name
// them: a spread ("normal 5 %", "uniform 2 kHz"), a part kind's tolerance
// ("1 % uniform"), an input ("RADIO_LINK.Req'd Range = list 100 1000"),
// the chip's spreads ("vco gain = normal 5 %", one for each that spreads)
// and a limit ("LF_CPP_3C.Phase Margin >= 43").
std::string StudySpreadText(const StudySpread& spread);
std::string StudyPartToleranceText(const StudyPartTolerance& tolerance);
std::string StudyInputText(const StudyInput& input);
std::vector<std::string> StudyChipSpreadTexts(const StudyChipSpreads& chip);
std::string StudyLimitText(const StudyLimit& limit);

// The study as text (the design file's record body and a --sweep set-up
// file), and back. The reader refuses what it cannot take whole, saying why
// with the line ("line 3: ..."), and text that is not UTF-8 ("not UTF-8
// text"); a byte-order mark at the start is passed over.
std::string WriteDesignStudy(const DesignStudy& study);
std::optional<DesignStudy> ReadDesignStudy(std::string_view text, std::string& why);

// Why the study cannot run as it stands (a sweep without inputs or with more
// than two, an input of a sweep without values or of a tolerance run without
// a spread, too many points); empty when it can.
std::string StudyProblem(const DesignStudy& study);

// The input's numbers written with a letter or a unit read in its
// parameter's unit, as a script's are (ReadScriptNumber); false, with why,
// when one does not read or a log range or an amount is out of bounds.
bool ResolveStudyInput(StudyInput& input, const std::string& unit, std::string& why);

// The values a sweep input steps through.
std::vector<double> StudyRangeValues(const StudyRange& range);
// How many they are, counted before the ends written with a letter or a
// unit are read: a range's points, a list's values (none for a log range
// whose ends, read, do not both lie above 0).
int StudyRangeCount(const StudyRange& range);
// The points a sweep runs: the product of its inputs' value counts (1 for none).
int StudySweepPoints(const DesignStudy& study);
// The samples a run of the study computes: a sweep's points or a tolerance
// run's boards.
int StudySampleCount(const DesignStudy& study);

// Whether a figure's value meets the limit; a figure not computed (a lock
// time not reached, a sample whose pass ended in an error) meets none.
bool StudyLimitHolds(const StudyLimit& limit, std::optional<double> value);

struct StudySample {
    std::vector<double> inputs;                 // the values the inputs had
    std::vector<std::optional<double>> figures; // none: not computed / not reached (fails any limit)
    std::vector<std::string> messages;          // errors and warnings the pass raised
    // The number of the sample's first error (Error 201: 201; a refused
    // draw: its refusal's, core/parameters/parameter_edit.h, or
    // kChipDrawRefused); 0 for none.
    // A sample with one has no figures.
    unsigned messageId = 0;
    // A draw of its inputs was one the row cannot take (beyond a limit).
    bool refusedDraw = false;
};

// The share of samples inside every limit and its 99 % interval.
struct YieldEstimate {
    int inside = 0, total = 0;
    double share = 0, low = 0, high = 0;
};

struct StudyOutcome {
    DesignStudy study;   // as it ran: with the limits' figures among its figures
    std::string refusal; // why it did not run (then no samples); empty when it ran
    // The columns of the samples' inputs: the study's inputs by their paths;
    // in a tolerance run then the loop filter's parts that spread
    // ("LF_CPP_3C.R1") and what the chip's spreads gave each board ("VCO
    // gain", "charge pump current": what the board ran with, an input's draw
    // and the chip's spread together; "transmitter crystal" and, with a
    // receiver, "receiver crystal": the boards' signed errors); and each
    // column's unit (Hz/V, A, ppm for the chip's).
    std::vector<std::string> inputNames;
    std::vector<std::string> inputUnits;
    std::vector<std::string> figureUnits;
    std::vector<StudySample> samples; // a sweep: row-major over input 1 then input 2
    // What the set-up found worth saying once: an input the design's present
    // mode ignores, a listed value the row takes as another.
    std::vector<std::string> setupNotes;
    // The samples the run was to compute; a run cut short (cancelled, or
    // stopped) keeps fewer: those done up to the first one not done.
    int total = 0;
    // The samples done in order from the first (the rows 1..K of its table),
    // whether the outcome keeps them or not.
    int completed = 0;
    bool cancelled = false;
    YieldEstimate yield; // a tolerance run with limits
    // Per figure, the samples done that have no value of it.
    std::vector<int> figuresMissing;
    // Messages counted: text -> how many samples raised it; the refused
    // draws under kRefusedDrawWords.
    std::vector<std::pair<std::string, int>> messageCounts;
};

// How the samples whose draw a row refused are counted among the messages.
inline constexpr const char* kRefusedDrawWords = "a draw the row cannot take";
// The message number of a board whose chip draw (VCO gain, charge-pump
// current) is at or below zero: no loop works with it, so the board is
// refused, with no figures, as a draw a row refuses is.
inline constexpr unsigned kChipDrawRefused = 406;

// The yield of the samples against the study's limits (limits on figures the
// study does not read are looked up by name among its figures; a limit whose
// figure the study does not read fails every sample).
YieldEstimate StudyYield(const DesignStudy& study, const std::vector<StudySample>& samples);
// The same, counted one sample at a time as they come.
class StudyYieldCount {
public:
    explicit StudyYieldCount(const DesignStudy& study);
    void Add(const StudySample& sample);
    YieldEstimate Estimate() const;

private:
    std::vector<StudyLimit> m_limits;
    std::vector<int> m_column; // each limit's figure among the study's, -1 for none
    int m_inside = 0, m_total = 0;
};
