#pragma once
// The scalar figures of a design by the names the program shows: every
// numeric parameter of every object (by its name and by its caption), and
// the figures an object computes beside its rows (the PLL report's lock
// times, jitter, ACP and spurs; the power budget's average current and
// battery life). A script's limits and checks read them by these names.

#include <optional>
#include <string>
#include <vector>

class ELVariable;
class QELDesignContext;

// Why a figure has no value.
enum class FigureGap : int {
    kNone,            // it has one
    kOff,             // off in this design (an unused value, a figure the report does not compute,
                      // a calculated row of the receive path a transmitter-only design leaves out)
    kLockNotReached,  // the transient run did not reach or confirm lock
    kNoFrequencyStep, // a channel change from a frequency to itself: nothing to lock
    kNotComputed,     // computed by nothing yet (a battery never drawn on, a band too narrow)
    kNotFinite,       // computed as no finite number (a margin of -inf dB at the far end of the doubles)
};
// "not computed: off in this design", "not computed: lock not reached or not confirmed",
// "not computed: no frequency step", "not computed: not finite", ...
std::string FigureGapWords(FigureGap gap);

struct DesignFigure {
    std::string object;  // the object's type name ("RADIO_LINK", "Report")
    std::string name;    // its name in the program
    std::string caption; // the caption its row shows; empty when it has none or the same
    std::string unit;
    // The figure's value, or none with the reason in gap.
    std::optional<double> value;
    FigureGap gap = FigureGap::kNone;
    // A parameter the user may set now (an input of a study); false for the
    // figures the design computes.
    bool input = false;
};

std::vector<DesignFigure> CollectDesignFigures(const QELDesignContext& context);

// The figure named "OBJECT.Figure": the object by its type name, the figure
// by its name or caption, both without regard to letter case; null when the
// design has no such figure.
const DesignFigure* FindDesignFigure(const std::vector<DesignFigure>& figures, const std::string& path);

// The Report's numbers as Copy Data puts them on the clipboard: its
// phase-noise table as a table of traces over the offset (the total and each
// source that is present, in dBc/Hz), then after an empty line one
// "Figure<TAB>Value<TAB>Unit" row for each figure it has; numbers as the
// tables of a plot's data write them. Empty when the design has no report.
std::string FormatReportData(const QELDesignContext& context);

// The parameter named "OBJECT.Parameter" as a batch run's --set and a study
// name it: the object by its type name, the parameter by its name or the
// caption its row shows. Null, with why, when the design has none or the
// name fits more than one ("LF_CPP_3C.R names more than one parameter: ...").
ELVariable* ResolveDesignParameter(const QELDesignContext& context, const std::string& path,
                                   std::string& why);
// The same without the reason.
ELVariable* FindDesignParameter(const QELDesignContext& context, const std::string& path);
// What the design holds near a parameter name it has not, as a refusal
// adds it: "; nearest: RADIO_LINK.Req'd Range (Required Range)" (the
// parameters of the object whose name or caption is nearest), "; the
// design has no object RADIO (nearest: RADIO_LINK)", or empty.
std::string NearestDesignParameters(const QELDesignContext& context, const std::string& path);

// Whether two names are the same to a user typing them: letter case and
// blanks aside. An empty name is no name.
bool SameDesignName(const std::string& a, const std::string& b);
