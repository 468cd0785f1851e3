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

struct DesignFigure {
    std::string object;  // the object's type name ("RADIO_LINK", "Report")
    std::string name;    // its name in the program
    std::string caption; // the caption its row shows; empty when it has none or the same
    std::string unit;
    // None where the design has no such figure now (a lock time not reached,
    // an unused parameter, a battery that is never drawn on).
    std::optional<double> value;
};

std::vector<DesignFigure> CollectDesignFigures(const QELDesignContext& context);

// The figure named "OBJECT.Figure": the object by its type name, the figure
// by its name or caption, both without regard to letter case; null when the
// design has no such figure.
const DesignFigure* FindDesignFigure(const std::vector<DesignFigure>& figures, const std::string& path);

// The parameter named "OBJECT.Parameter" as a batch run's --set and a study
// name it: the object by its type name, the parameter by its name or the
// caption its row shows (the last that matches); null when there is none.
ELVariable* FindDesignParameter(const QELDesignContext& context, const std::string& path);

// Whether two names are the same to a user typing them: letter case and
// blanks aside. An empty name is no name.
bool SameDesignName(const std::string& a, const std::string& b);
