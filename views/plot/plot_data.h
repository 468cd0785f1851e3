#pragma once
// A plot's curves as tables of numbers and back: what Copy Data and Export
// Data write (every curve the plot shows, saved and loaded ones included),
// and the curves Load Trace reads from a table, drawn over the plot as
// saved curves are. Loaded curves are not stored with the design.

#include "core/numbers/trace_table.h"

#include <QString>

#include <functional>
#include <vector>

class PlotDocument;
class QWidget;

// The curves the plot draws now, in drawing order of the legend: the live
// curves (named and with units as their results give them), then the saved
// and loaded ones while they are shown.
std::vector<TraceData> PlotTraceData(const PlotDocument& plot);

// Where the plot's commands ask for a file: `save` for a file to write,
// offering `suggestion` (a name, or a path in its folder; empty for none).
// The answer is the chosen path, or empty when the user cancelled. None set:
// Qt's own file dialog over the plot's sheet. Tests answer it themselves.
using PlotFileChooser = std::function<QString(QWidget* parent, bool save, const QString& title,
                                              const QString& filter, const QString& suggestion)>;
void SetPlotFileChooser(PlotFileChooser chooser);
QString ChoosePlotFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                       const QString& suggestion = {});
