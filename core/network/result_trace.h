#pragma once
// A result's curves as tables of numbers: the result and the companions a
// plot draws with it, each named as its plot trace is, its x from the
// result's range.

#include "core/containers.h"
#include "core/numbers/trace_table.h"

#include <vector>

class NQResult;

// The points of a result drawn as a special display (its kind the result's
// display parameter), each with its own x, as the plot draws them: kind 1, a
// level line held as (x, level arriving, level leaving) triples, its
// corners; kind 2, two measurement marks held as (xl - d, level, xl, bar,
// xr, level, xr + d), the two marked points; kind 3, full-height lines held
// as x values, each line's x with no level (NaN). A point whose x is not a
// number is left out; another kind has no points.
void SpecialDisplayPoints(int kind, const Vector<double>& values, std::vector<double>& x,
                          std::vector<double>& y);

// The traces of the result and its companions that hold data, in the order
// a plot adds them; empty when the result holds none.
std::vector<TraceData> ResultTraces(NQResult& result);
