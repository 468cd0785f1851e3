#pragma once
// A result's curves as tables of numbers: the result and the companions a
// plot draws with it, each named as its plot trace is, its x from the
// result's range.

#include "core/numbers/trace_table.h"

#include <vector>

class NQResult;

// The traces of the result and its companions that hold data, in the order
// a plot adds them; empty when the result holds none.
std::vector<TraceData> ResultTraces(NQResult& result);
