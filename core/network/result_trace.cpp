#include "core/network/result_trace.h"

#include "core/network/results.h"
#include "core/numbers/range.h"

#include <algorithm>

namespace {

void AddTrace(NQResult& r, std::vector<TraceData>& out) {
    if (!r.HasData() || r.GetResultType() == kResultClockWaveform) return;
    const NQRange* range = r.GetRange();
    const Vector<double>* values = r.GetValues(0);
    if (!range || !values) return;
    TraceData t;
    t.name = r.m_secondLabel.empty() ? std::string(r.GetName()) : r.m_secondLabel;
    t.unit = r.GetYUnit();
    t.xName = r.GetXLabel();
    t.xUnit = r.GetXUnit();
    const int n = std::min(range->GetCount(), values->count);
    for (int i = 0; i < n; ++i) {
        t.x.push_back(range->ValueAt(i));
        t.y.push_back((*values)[i]);
    }
    out.push_back(std::move(t));
}

} // namespace

std::vector<TraceData> ResultTraces(NQResult& result) {
    std::vector<TraceData> traces;
    AddTrace(result, traces);
    if (traces.empty()) return traces;
    for (NQResult* c = result.m_pNextCompanion; c; c = c->m_pNextCompanion)
        AddTrace(*c, traces);
    return traces;
}
