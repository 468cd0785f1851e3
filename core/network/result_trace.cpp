/*
 * Turns a result and its chain of companions into plot traces of x and y points. ResultTraces adds
 * the result's own trace first and follows m_pNextCompanion only when that one gave a trace.
 * AddTrace pairs range values with data values, or, for a real result flagged kPlotSpecialDisplay,
 * lets SpecialDisplayPoints take the x values from the data itself.
 */
#include "core/network/result_trace.h"

#include "core/network/results.h"
#include "core/numbers/range.h"

#include "core/network/result_display.h"

#include <algorithm>
#include <cmath>
#include <limits>

void SpecialDisplayPoints(int kind, const Vector<double>& values, std::vector<double>& x,
                          std::vector<double>& y) {
    auto point = [&](double px, double py) {
        // A point whose x is not finite is dropped with its y.
        if (!std::isfinite(px)) return;
        x.push_back(px);
        y.push_back(py);
    };
    const Vector<double>& v = values;
    switch (kind) {
    case 1: {
        // The first triple only leaves its level, the last only arrives at
        // its own; between, a step where the level changes.
        const int triples = v.count / 3;
        // Values (0,1,1, 2,1,3, 4,3,3) give (0,1), (2,1), (2,3), (4,3); a trailing partial triple
        // is ignored.
        for (int k = 0; k < triples; ++k) {
            const double xk = v[3 * k], in = v[3 * k + 1], out = v[3 * k + 2];
            if (k > 0) point(xk, in);
            if (k == 0 || (k != triples - 1 && !(out == in))) point(xk, out);
        }
        break;
    }
    case 2:
        // Fewer than six values give no points; only v[1], v[2], v[4] and v[5] are read.
        if (v.count < 6) break;
        point(v[2], v[1]);
        point(v[4], v[5]);
        break;
    case 3:
        // Each x of a pair gets a NaN y; an odd last value is left out.
        for (int k = 0; k + 1 < v.count; k += 2) {
            point(v[k], std::numeric_limits<double>::quiet_NaN());
            point(v[k + 1], std::numeric_limits<double>::quiet_NaN());
        }
        break;
    default:
        break;
    }
}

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
    const auto* real = dynamic_cast<const NQRealResult*>(&r);
    if (real && (r.m_displayFlags & kPlotSpecialDisplay)) {
        // Marks stand at x values of their own, not on the result's range.
        SpecialDisplayPoints(real->m_plotParameter, *values, t.x, t.y);
        if (!t.x.empty()) out.push_back(std::move(t));
        return;
    }
    // Range or data values beyond the shorter of the two are dropped.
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
    // Companions are skipped when the result itself gives no trace.
    if (traces.empty()) return traces;
    for (NQResult* c = result.m_pNextCompanion; c; c = c->m_pNextCompanion)
        AddTrace(*c, traces);
    return traces;
}
