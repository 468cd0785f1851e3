#pragma once
// A plot's curves as tables of numbers and back: what Copy Data and Export
// Data write (every curve the plot shows, saved and loaded ones included),
// and the curves Load Trace reads from a table, drawn over the plot as
// saved curves are. Loaded curves are not stored with the design.

#include "core/numbers/trace_table.h"

#include <vector>

class PlotDocument;

// The curves the plot draws now, in drawing order of the legend: the live
// curves (named and with units as their results give them), then the saved
// and loaded ones while they are shown.
std::vector<TraceData> PlotTraceData(const PlotDocument& plot);
