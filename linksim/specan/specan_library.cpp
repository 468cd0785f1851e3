/*
 * Turns a spectrum-analyser mask model into a limit line. Validate checks the type and data read
 * by name and stores the type and option bits that each line builder checks; the builders write
 * (offset, level arriving, level leaving) triples into a result's value vector, sized first by
 * counting the points that fall in the range. SetCarrier must come before the band-edge and
 * relative lines, which use the carrier frequency and level. ListMasks reloads one mask object per
 * library model to filter by option bits.
 */
#include "linksim/specan/specan_library.h"

#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>

namespace {

// A triple that would not fit is dropped, so a miscounted size shortens the line instead of
// writing past the vector.
void PutTriple(Vector<double>& values, int& at, double x, double arriving, double leaving) {
    if (at + 3 > values.count) return;
    values[at++] = x;
    values[at++] = arriving;
    values[at++] = leaving;
}

// Slots left unwritten stay 0.
void ZeroValues(Vector<double>& values, int count) {
    values.dimension(count);
    std::fill(values.begin(), values.end(), 0.0);
}

} // namespace

// A missing or unreadable number reads as 0.
double LibSpecAnMask::Number(const char* name) const {
    double v = 0;
    return GetDouble(name, &v) ? v : 0.0;
}

// Empty with no "data" child of double kind or when it is undefined; a scalar gives one element.
std::vector<double> LibSpecAnMask::GetData() const {
    std::vector<double> out;
    NQSymbol* child = FindChild("data");
    if (!child || child->GetKind() != kSymbolKindLibDouble) return out;
    auto* v = static_cast<LibDouble*>(child);
    if (v->GetFlags() & LibVariable::kUndefined) return out;
    if (v->GetFlags() & LibVariable::kList)
        out.assign(v->GetList().begin(), v->GetList().end());
    else
        out.push_back(v->GetNumber());
    return out;
}

std::string LibSpecAnMask::GetModelName() const {
    std::string name;
    if (GetString("_model", name) && !name.empty()) return name;
    return GetName();
}

// Type 1 needs one pair and type 2 no data. Type 3 checks f1 < f2 in each complete group of four;
// a trailing partial group is not checked and Interpolate ignores it. Type 4 needs 0 ≤ s < v, the
// width BuildRelativeLine divides by.
void LibSpecAnMask::Validate(std::string& errors) {
    const int type = ModelTextToInt32(Number("type"));
    if (type < 1 || type > 4) {
        m_type = 0;
        errors += Format("Bad Type in Mask: \"%s\"\n", GetModelName().c_str());
        return;
    }
    // The data must fit the type, or the line builders would read numbers
    // that are not there or divide by a zero width.
    const std::vector<double> data = GetData();
    bool fits = true;
    if (type == 1) {
        fits = data.size() >= 2;
    } else if (type == 3) {
        fits = data.size() >= 4;
        for (std::size_t i = 0; fits && i + 4 <= data.size(); i += 4)
            fits = data[i] < data[i + 1];
    } else if (type == 4) {
        fits = data.size() >= 5 && data[0] >= 0 && data[0] < data[2];
    }
    if (!fits) {
        m_type = 0;
        errors += Format("Bad Data in Mask: \"%s\"\n", GetModelName().c_str());
        return;
    }
    m_type = type;
    m_optionBits = ModelTextToInt32(Number("options"));
}

bool LibSpecAnMask::IsDistanceCompatible(std::string& text, double distance) const {
    const double own = Number("distance");
    // Only field-strength masks are tied to a distance; a match within 0.01 m passes and leaves
    // text untouched.
    if (!(m_optionBits & kOptionFieldStrength) || std::fabs(distance - own) < 0.01) return true;
    text = Format("Mask \"%s\" specified for Field Strength at Distance %6.1fm", GetName(), own);
    return false;
}

// The first segment with f1 ≤ f ≤ f2 and f2 > f1 gives the linear level from L1 to L2. Exactly at
// f2 with a following segment, the mode combines L2 with the next segment's start level: (100,
// 200, 10, 20), (200, 300, 30, 40) at f = 200 give 25 mean, 30 larger, 20 smaller or first end.
bool LibSpecAnMask::Interpolate(int mode, double f, double* out) const {
    const std::vector<double> data = GetData();
    const std::size_t segments = data.size() / 4;
    for (std::size_t i = 0; i < segments; ++i) {
        const double f1 = data[4 * i];
        const double f2 = data[4 * i + 1];
        const double L1 = data[4 * i + 2];
        const double L2 = data[4 * i + 3];
        if (!(f1 <= f && f <= f2) || !(f2 > f1)) continue;
        const double t = (f - f1) / (f2 - f1);
        double level = (1 - t) * L1 + t * L2;
        if (f == f2 && i + 1 < segments) {
            const double next = data[4 * (i + 1) + 2];
            switch (mode) {
            case kJointMean:
                level = (L2 + next) / 2;
                break;
            case kJointLarger:
                level = std::max(L2, next);
                break;
            case kJointSmaller:
                level = std::min(L2, next);
                break;
            default:
                level = L2;
                break;
            }
        }
        if (out) *out = level;
        return true;
    }
    return false;
}

NQRange* LibSpecAnMask::BeginLine(NQRange* range, NQRealResult* maskResult) const {
    if (!maskResult) return nullptr;
    if (!range) range = maskResult->GetRange();
    if (!range) return nullptr;
    // The trace is shown and marked for special display, with plot parameter 1 for every mask
    // line.
    maskResult->m_displayFlags &= ~kPlotTraceHidden;
    maskResult->m_displayFlags |= kPlotSpecialDisplay;
    maskResult->m_plotParameter = 1;
    return range;
}

// Offsets below lo are skipped, a start triple at lo takes the first inside level, each inside
// offset adds a step, and the line closes at hi. Pairs (0, −30), (100, −40), (200, −50) over [50,
// 150] give (50, 0, −40), (100, −40, −40), (150, −40, 0).
void LibSpecAnMask::BuildAbsoluteLine(NQRange* range, NQRealResult* maskResult) const {
    range = BeginLine(range, maskResult);
    if (!range) return;
    const std::vector<double> data = GetData();
    const int n = static_cast<int>(data.size() / 2);
    const double lo = range->GetStart();
    const double hi = range->GetStop();
    // No line for another type, no pairs, a range starting at or past the last offset, or one
    // ending at or before the first.
    if (m_type != 1 || n < 1 || lo >= data[2 * (n - 1)] || hi <= data[0]) {
        maskResult->m_state = 0;
        return;
    }
    int inside = 0;
    for (int j = 0; j < n; ++j)
        if (lo <= data[2 * j] && data[2 * j] <= hi) ++inside;
    Vector<double>& values = maskResult->m_values;
    // One triple per inside offset plus the start and end triples.
    ZeroValues(values, 3 * inside + 6);
    int at = 0;
    bool started = false;
    bool closed = false;
    double leaving = 0;
    for (int j = 0; j < n && !closed; ++j) {
        const double x = data[2 * j];
        const double level = data[2 * j + 1];
        if (x < lo) continue;
        if (x > hi) {
            if (started) {
                PutTriple(values, at, hi, leaving, 0);
                closed = true;
            }
            break;
        }
        // The level of the first pair inside the range also holds from lo.
        if (!started) {
            PutTriple(values, at, lo, 0, level);
            leaving = level;
            started = true;
        }
        PutTriple(values, at, x, leaving, level);
        leaving = level;
    }
    if (started && !closed) PutTriple(values, at, hi, leaving, 0);
    maskResult->m_state = 1;
}

// L0 is the type-3 level at the carrier frequency, joined by the low two option bits; outside a
// band of width W around offset 0 the limit is E. W is 0.5 % of fc from 900 MHz up, else 0.25 %:
// fc = 868 MHz gives W = 2.17 MHz, edges at ±1.085 MHz, and "level" = −20 gives E = 0.1·L0.
void LibSpecAnMask::BuildBandEdgeLine(NQRange* range, NQRealResult* maskResult) const {
    range = BeginLine(range, maskResult);
    if (!range) return;
    const double fc = m_carrierFrequency;
    double L0 = 0;
    if (m_type != 3 || !Interpolate(m_optionBits & kJointModeBits, fc, &L0)) {
        maskResult->m_state = 0;
        return;
    }
    // Outside the band the limit is "level" dB below (an amplitude ratio).
    const double E = std::pow(10.0, 0.05 * Number("level")) * L0;
    const double W = fc >= 900e6 ? 0.005 * fc : 0.0025 * fc;
    const double lo = range->GetStart();
    const double hi = range->GetStop();
    const double left = -W / 2;
    const double right = W / 2;
    const bool leftInside = lo <= left && left <= hi;
    const bool rightInside = lo <= right && right <= hi;
    Vector<double>& values = maskResult->m_values;
    ZeroValues(values, 3 * (2 + (leftInside ? 1 : 0) + (rightInside ? 1 : 0)));
    int at = 0;
    // The start triple leaves at E when lo lies outside the band or on an edge, else at L0; the
    // end triple arrives at hi by the same rule.
    PutTriple(values, at, lo, 0, (lo <= left || lo >= right) ? E : L0);
    if (leftInside) PutTriple(values, at, left, E, L0);
    if (rightInside) PutTriple(values, at, right, L0, E);
    if (right <= hi || left >= hi)
        PutTriple(values, at, hi, E, 0);
    else
        PutTriple(values, at, hi, L0, 0);
    maskResult->m_state = 1;
}

// Levels follow the carrier level B: B within ±s, a ramp from e = B + u at s to c = B + w at v,
// and g = max(B + w, A) beyond, mirrored below zero. s = 10 kHz, u = −20, v = 50 kHz, w = −40, A =
// −60, B = 0 give e = −20, c = −40, g = −40.
void LibSpecAnMask::BuildRelativeLine(NQRange* range, NQRealResult* maskResult) const {
    range = BeginLine(range, maskResult);
    if (!range) return;
    const std::vector<double> data = GetData();
    if (m_type != 4 || data.size() < 5 || !(data[0] >= 0 && data[0] < data[2])) {
        maskResult->m_state = 0;
        return;
    }
    const double s = data[0];
    const double u = data[1];
    const double v = data[2];
    const double w = data[3];
    const double A = data[4];
    const double B = m_carrierLevel;
    const double e = u + B;
    const double c = w + B;
    const double g = std::max(w, A - B) + B;
    auto limit = [&](double x) {
        const double a = std::fabs(x);
        if (a < s) return B;
        // a = s gives e and a = v gives c; v > s from the check above keeps the divisor positive.
        if (a <= v) return ((a - s) * c - (a - v) * e) / (v - s);
        return g;
    };
    const double lo = range->GetStart();
    const double hi = range->GetStop();
    struct Break {
        double x, arriving, leaving;
    };
    // The four jumps from left to right; one lying exactly on lo or hi is neither counted nor
    // drawn.
    const Break breaks[4] = {{-v, g, c}, {-s, e, B}, {s, B, e}, {v, c, g}};
    int inside = 0;
    for (const Break& b : breaks)
        if (lo < b.x && b.x < hi) ++inside;
    Vector<double>& values = maskResult->m_values;
    ZeroValues(values, 3 * inside + 6);
    int at = 0;
    PutTriple(values, at, lo, 0, limit(lo));
    for (const Break& b : breaks)
        if (lo < b.x && b.x < hi) PutTriple(values, at, b.x, b.arriving, b.leaving);
    // Unlike the others, the end triple leaves at limit(hi) instead of 0.
    PutTriple(values, at, hi, limit(hi), limit(hi));
    maskResult->m_state = 1;
}

void LibrarySpecAnMask::ListMasks(int bits, std::vector<std::string>& out) {
    // One mask object, bound to the library's own template when there is one, is reloaded for each
    // name; names that fail to load are skipped.
    LibSpecAnMask mask(GetTypeName().c_str());
    mask.BindTemplate(GetOwnModel() ? GetOwnModel()->GetTemplate() : nullptr);
    for (const std::string& name : GetModelNames()) {
        if (!LoadModel(&mask, name.c_str())) continue;
        if ((mask.GetOptionBits() & bits) == bits) out.push_back(name);
    }
}
