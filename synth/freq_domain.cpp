/*
 * Computes the synthesizer loop's frequency-domain analysis over a logarithmic sweep and serves it
 * to the plots, the report and the samplers. Recalculate picks default sweep bounds from the loop
 * bandwidth and rebuilds the range through SetSweep, which drops the previous analysis before it
 * can throw. It then builds the loop product Z x Kpd x jKv/f, the denominators |1 - product /
 * N|^2, the noise contributions and the leakage spurs into local vectors. These are committed
 * together with m_count and a new m_analysisStamp, and WriteReportFigures then fills the report
 * from them. ComputeResult draws nothing while m_count is below 2 or differs from the range's
 * point count.
 */
#include "synth/freq_domain.h"

#include "chipdata/chip_config.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/curve_helpers.h"
#include "platform/archive.h"
#include "res/string_table.h"
#include "synth/channel_frequency.h"
#include "synth/loop_filter.h"
#include "synth/osc_phase_noise.h"
#include "synth/pll_report.h"
#include "synth/vco.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;
// Design-changed flags of the design settings that make every object read the design again.
constexpr int kDesignChangedFlags = 0x10000003;

// Indexed by the option number each result carries; CreateResultOnDemand names its results from
// the same entries.
const char* const kResultNames[ELOFreqDomain::kOptionCount] = {
    "LoopGain", "VCOToOutput", "RefToOutput", "OutputPhaseNoise", "ReferenceSpurs", "ModulationResponse",
};

// Each detail passed here starts with a blank, which DetailAfterMessage joins to the message text
// without adding ': '.
[[noreturn]] void BadSweep(const char* detail) {
    throw XRecalc(IDS_BAD_FREQ_DOMAIN_DATA, detail);
}

// The sweep the parameters ask for, checked before anything is sized from it.
// Returns the error text, or null when the sweep is usable.
const char* CheckSweep(double fmin, double fmax, double perDecade) {
    // Checks run in order and the first failure wins; a NaN Fmin fails the negated test. The span
    // test bounds the point count: 10 Hz to 1 MHz at 10 per decade is 5 x 10 = 50, compared with
    // kMaxSweepSpan.
    if (!std::isfinite(fmin) || !std::isfinite(fmax) || !(fmin > 0)) return " Fmin must be > 0";
    if (!(fmax > fmin)) return " Fmin must be < Fmax";
    if (!(perDecade >= 1) || !std::isfinite(perDecade)) return " Pts/Decade must be at least 1";
    if (std::log10(fmax / fmin) * perDecade > ELOFreqDomain::kMaxSweepSpan)
        return " Too many points, reduce points/decade or frequency range";
    return nullptr;
}

// The analysis range of a sweep, as opening a design builds it from the
// stored parameters: the first decade above 1 Hz for a sweep that is refused.
NQLogarithmicRange SweepRange(double fmin, double fmax, double perDecade) {
    // The fallback of 1 Hz to 10 Hz at 10 points per decade is the same range the constructor
    // starts with.
    if (CheckSweep(fmin, fmax, perDecade)) return NQLogarithmicRange(1.0, 10.0, 10);
    // Points per decade are truncated: 10.7 gives 10.
    return NQLogarithmicRange(fmin, fmax, static_cast<int>(perDecade));
}

double Degrees(std::complex<double> z) {
    return std::arg(z) * kDegPerRad;
}

double DbToPower(double db) {
    return std::pow(10.0, 0.1 * db);
}

// The small offset makes a zero power read -300 dB rather than minus infinity.
double PowerToDb(double x) {
    return 10 * std::log10(std::abs(x) + 1e-30);
}

// Exponent b of a power law x = a / f^b through (f1, x1) and (f2, x2); 0 when
// either value is 0 or the law is not finite.
double PowerLawExponent(double x1, double x2, double f1, double f2) {
    // Example: x1 = 1e-8 at 100 Hz and x2 = 1e-10 at 1 kHz give b = ln(100) / ln(10) = 2, a fall
    // of 20 dB per decade.
    if (x1 == 0.0 || x2 == 0.0) return 0.0;
    const double b = std::log(x1 / x2) / std::log(f2 / f1);
    return std::isfinite(b) ? b : 0.0;
}

} // namespace

// Integrates a density, optionally weighted by f^2, between lo and hi over the first n sweep
// points, joining the points by log-log segments, then adds the spur powers at the PD harmonics
// inside the band. The status is kBandOutside when fewer than two points exist or the band misses
// the sweep. Otherwise it carries kBandClippedBelow when lo was raised to the first point and
// kBandAboveSweep when hi lies past the last point, where the density is integrated only up to
// that point.
double IntegrateNoiseBand(const NQRange& range, const Vector<double>& density, int count,
                          const Vector<double>& spurs, double fpd, double lo, double hi, bool fmWeight,
                          int* status) {
    int bits = 0;
    const int n = std::min(count, density.count);
    if (n < 2 || !(hi >= range.ValueAt(0)) || !(lo <= range.ValueAt(n - 1))) {
        if (status) *status = kBandOutside;
        return 0.0;
    }
    const double start = range.ValueAt(0), stop = range.ValueAt(n - 1);
    if (start > lo) {
        bits = kBandClippedBelow;
        lo = start;
    }
    if (hi < start || hi > stop) bits |= kBandAboveSweep;
    // With fmWeight each density is multiplied by f^2, turning phase noise into frequency noise
    // for the residual FM.
    auto y = [&](int i) {
        const double f = range.ValueAt(i);
        return fmWeight ? density[i] * f * f : density[i];
    };
    double sum = 0.0;
    int i = 0;
    // i stops at the first point above lo. It is at least 1 because lo is no longer below the
    // first point here, and it reaches n only when lo equals the last point, which leaves only
    // spurs in the sum.
    while (i < n && range.ValueAt(i) <= lo)
        ++i;
    if (i > 0 && i < n) {
        double xa = lo;
        // The first segment starts at lo itself, with its value interpolated log-log between the
        // two points around it.
        double ya = InterpolateLogLog(range.ValueAt(i - 1), y(i - 1), range.ValueAt(i), y(i), lo);
        for (; i < n; ++i) {
            double xb = range.ValueAt(i), yb = y(i);
            // The segment that crosses hi is cut at hi and ends the loop.
            if (xb >= hi) {
                yb = InterpolateLogLog(xa, ya, xb, yb, hi);
                xb = hi;
                sum += IntegrateLogLogSegment(xa, ya, xb, yb);
                break;
            }
            sum += IntegrateLogLogSegment(xa, ya, xb, yb);
            xa = xb;
            ya = yb;
        }
    }
    // Only the computed harmonics, and none without a PD frequency.
    if (fpd > 0) {
        for (int k = 1; k <= spurs.count; ++k) {
            const double fk = k * fpd;
            // Example: fpd = 1 MHz and a band of 100 kHz to 2.5 MHz add harmonics 1 and 2, and the
            // loop stops at 3 MHz; harmonics beyond spurs.count are never added.
            if (fk > hi) break;
            if (fk >= lo) sum += fmWeight ? spurs[k - 1] * fk * fk : spurs[k - 1];
        }
    }
    if (status) *status = bits;
    return sum;
}

// Example: fpd = 20 MHz, modulus 65536 (even but not a multiple of 3, so c = 2) and divider 2 give
// 20e6 / (65536 x 2 x 2) = 76.3 Hz; a modulus of 6 gives c = 6. A non-positive modulus or divider
// gives 0.
double FractionalSpurOffset(double fpd, int modulus, double vcoDivider) {
    if (modulus <= 0 || !(vcoDivider > 0)) return 0.0;
    int c = 1;
    if (modulus % 2 == 0) c *= 2;
    if (modulus % 3 == 0) c *= 3;
    return fpd / (modulus * vcoDivider * c);
}

double ELOFreqDomain::IntegratePhaseNoise(double lo, double hi, int* status) const {
    return IntegrateNoiseBand(m_range, m_total, m_count, m_spurPower, m_fpd, lo, hi, false, status);
}

double ELOFreqDomain::IntegrateResidualFM(double lo, double hi, int* status) const {
    // Residual FM is the square root of twice the f^2-weighted integral.
    return std::sqrt(2 *
                     IntegrateNoiseBand(m_range, m_total, m_count, m_spurPower, m_fpd, lo, hi, true, status));
}

double ELOFreqDomain::IntegrateCarrierRecoveryError(int order, double bandwidth, double damping,
                                                    double cutoff, int* status) const {
    if (status) *status = 0;
    const int n = std::min(m_count, m_total.count);
    // The band runs from a quarter of the recovery bandwidth to 1.25 times the cutoff. It sets the
    // status and bounds the spurs, while the weighted density below is summed over the whole
    // sweep, with the weight doing the limiting.
    const double lo = bandwidth / 4, hi = 1.25 * cutoff;
    if (n < 2 || !(hi >= m_range.ValueAt(0)) || !(lo <= m_range.ValueAt(n - 1))) {
        if (status) *status = kBandOutside;
        return 0.0;
    }
    int bits = 0;
    const double start = m_range.ValueAt(0), stop = m_range.ValueAt(n - 1);
    const double low = start > lo ? start : lo;
    if (start > lo) bits = kBandClippedBelow;
    if (hi < start || hi > stop) bits |= kBandAboveSweep;

    // Natural frequency of a second-order loop of noise bandwidth B and
    // damping z; the loop leaves the phase noise through its error transfer
    // f^4 / (f^4 + f^2 fn^2 (4 z^2 - 2) + fn^4), and a low-pass of the given
    // order limits it above the cutoff.
    const double z2 = damping * damping;
    // Example: damping 0.7071 gives z2 = 0.5, sqrt(2) + 1 = 2.414 and fn = B / 1.554, so B = 1 kHz
    // gives fn = 643.6 Hz; at f = fn the error transfer is 1 / (4 z2) = 0.5.
    const double fn = bandwidth / std::sqrt(std::sqrt(4 * z2 * z2 + 1) + 2 * z2);
    const double fn2 = fn * fn;
    auto weight = [&](double fHz) {
        const double f2 = fHz * fHz;
        const double e = f2 * f2 / (f2 * f2 + f2 * fn2 * (4 * z2 - 2) + fn2 * fn2);
        // The low-pass factor is 1 / (1 + (f / cutoff)^(2 order)), one half at the cutoff for any
        // order.
        const double w = e / (1 + std::pow(f2 / (cutoff * cutoff), order));
        // A weight that overflows or is NaN counts as 0 rather than spoiling the sum.
        return std::isfinite(w) ? w : 0.0;
    };
    double sum = 0.0;
    double xa = start, ya = weight(start) * m_total[0];
    for (int i = 1; i < n; ++i) {
        const double xb = m_range.ValueAt(i), yb = weight(xb) * m_total[i];
        sum += IntegrateLogLogSegment(xa, ya, xb, yb);
        xa = xb;
        ya = yb;
    }
    if (m_fpd > 0) {
        for (int k = 1; k <= m_spurPower.count; ++k) {
            const double fk = k * m_fpd;
            if (fk > hi) break;
            if (fk >= low) sum += weight(fk) * m_spurPower[k - 1];
        }
    }
    if (status) *status = bits;
    // As with residual FM, the rms error is sqrt(2 x sum), in radians until the caller scales it.
    return std::sqrt(2 * sum);
}

ELOFreqDomain::ELOFreqDomain(QELDesignContext& context)
    : ELObject(context, "FREQ_DOMAIN"), m_report(*this), m_range(1.0, 10.0, 10) {
    // An edit of the sweep runs a full pass (OnUpdate): the flags only say it is taken.
    AddParameter(m_fmin, "Fmin", kFmin, 1);
    AddParameter(m_fmax, "Fmax", kFmax, 1);
    AddParameter(m_pointsPerDecade, "Pts/Decade", kPointsPerDecade, 1);
    // One result child per option, named from kResultNames and numbered by the option.
    for (int option = 0; option < kOptionCount; ++option)
        AddChild(new NQResult(this, kResultNames[option], option, 0));
}

void ELOFreqDomain::ConfigureParameters() {
    for (ELDouble* p : {&m_fmin, &m_fmax, &m_pointsPerDecade}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
    m_fmin.SetStepMode(ELD_STEP_MULTIPLY);
    m_fmax.SetStepMode(ELD_STEP_MULTIPLY);
}

int ELOFreqDomain::OnUpdate(int itemId) {
    const ELParameterRow* row = FindParameterRow(itemId);
    // An unknown row, a row with no change flag or a value Validate refuses leaves the design
    // untouched and returns 0.
    if (!row || row->changeFlag == 0 || !Validate(itemId)) return 0;
    // A new sweep changes every result over it: a full pass, after the edit
    // as every pass runs.
    if (CNQWorkbookDoc* doc = GetWorkbook()) {
        // Without a workbook the edit is still reported as taken, but no pass is requested.
        doc->RequestRecalcAll();
        doc->SetModifiedFlag(1);
    }
    return 1;
}

void ELOFreqDomain::GetAnalysisRange(NQLogarithmicRange& out) const {
    out = m_range;
}

std::complex<double> ELOFreqDomain::ClosedLoopGain(int i) const {
    const std::complex<double> g = OpenLoopGain(i);
    // The closed-loop gain g / (1 + g) from OpenLoopGain at point i; for a large |g| it approaches
    // 1.
    return g / (1.0 + g);
}

void ELOFreqDomain::SetSweep() {
    const double fmin = m_fmin.Value();
    const double fmax = m_fmax.Value();
    const double perDecade = m_pointsPerDecade.Value();
    // A refused sweep, too, leaves the range the design's file gives when it
    // is opened again: what is saved and computed now is what opens. The
    // analysis of the old range goes with it, so that nothing reads the old
    // points over the new range; the pass that completes fills it again.
    m_range = SweepRange(fmin, fmax, perDecade);
    DropAnalysis();
    if (const char* error = CheckSweep(fmin, fmax, perDecade)) BadSweep(error);
    // A sweep can pass CheckSweep and still give fewer than two points, which the end fits and the
    // interpolation here need.
    if (m_range.GetCount() < 2) BadSweep(" Too few points, increase points/decade or frequency range");
}

void ELOFreqDomain::DropAnalysis() {
    // The stamp moves only when an analysis existed, so dropping an empty one twice announces no
    // change.
    if (m_count != 0) ++m_analysisStamp;
    m_count = 0;
    for (Vector<double>* v : {&m_d, &m_noiseVco, &m_noiseRef, &m_noiseChip, &m_noiseLoopFilter, &m_total})
        v->dimension(0);
    m_loopProduct.dimension(0);
    m_vcoTerm.dimension(0);
    m_spurPower.dimension(0);
    // The end-fit coefficients are cleared along with the arrays, and ClearReportFigures marks the
    // report's figures invalid in the modes it owns.
    m_a0 = m_b0 = m_a1 = m_b1 = m_bh = 0.0;
    m_ch = {};
    ClearReportFigures();
}

void ELOFreqDomain::OnPassFailed(const std::string& failure) {
    // The analysis or something it reads failed: what it holds belongs to
    // an earlier design, which a file opened afresh never had.
    DropAnalysis();
    ELObject::OnPassFailed(failure);
}

NQRange* ELOFreqDomain::NewResultRange() const {
    const double fmin = m_fmin.Value();
    const double fmax = m_fmax.Value();
    const double perDecade = m_pointsPerDecade.Value();
    // A result gets a newly allocated range from the parameters when they form a usable sweep, and
    // otherwise a clone of the current range.
    if (CheckSweep(fmin, fmax, perDecade)) return m_range.Clone();
    return new NQLogarithmicRange(fmin, fmax, static_cast<int>(perDecade));
}

void ELOFreqDomain::Recalculate(NQRecalcManager*, int force) {
    const DesignSettings& settings = GetContext().GetSettings();
    // Skipped when nothing in this object changed, no design-changed flag is set in the settings
    // and the pass is not forced.
    if (m_changeMask == 0 && (settings.flags & kDesignChangedFlags) == 0 && !force) return;

    // Defaults from the loop bandwidth: two decades either side, on decade bounds.
    ELO_LoopFilter& filter = m_filter.Get();
    LoopFilterDesign design;
    filter.GetDesign(design);
    const double bandwidth = design.loopBandwidth;
    if (!m_fmin.HasFlag(ELD_USER_VALUE))
        m_fmin.SetCalculatedValue(std::pow(10.0, std::floor(std::log10(std::abs(bandwidth / 50) + 0.01))));
    if (!m_fmax.HasFlag(ELD_USER_VALUE))
        m_fmax.SetCalculatedValue(std::pow(10.0, std::ceil(std::log10(std::abs(bandwidth * 50) + 0.01))));
    if (!m_pointsPerDecade.HasFlag(ELD_USER_VALUE)) m_pointsPerDecade.SetCalculatedValue(10);

    // SetSweep may throw XRecalc; by then the old analysis has already been dropped.
    SetSweep();
    const int n = m_range.GetCount();

    // The loop's gains at the design frequency.
    const ChipConfig& config = GetContext().GetChipConfig();
    ELO_VCO& vcoObject = m_vco.Get();
    IPLLDesign& pllObject = m_pll.Get();
    const double kpd = pllObject.PhaseDetectorGain();
    const double kv = vcoObject.SensitivityAt(pllObject.DesignFrequency());
    const double frequency = m_channel.Get().GetFrequency();
    const double fpd = config.pdFrequency;
    // N is the channel frequency over the PD frequency, and 0 without a PD frequency; that, like
    // any non-finite gain, stops the pass as a zero loop gain.
    const double divider = fpd > 0 ? frequency / fpd : 0.0;
    if (!(divider > 0) || !std::isfinite(divider) || !std::isfinite(kv) || !std::isfinite(kpd))
        throw XRecalc(IDS_ZERO_LOOP_GAIN, "");

    // Build into fresh vectors so that a failure leaves the last analysis whole.
    Vector<std::complex<double>> z(n);
    filter.ImpedanceSweep(m_range, z);
    Vector<std::complex<double>> vcoTerm(n);
    Vector<std::complex<double>> product(n);
    Vector<double> d(n);
    for (int i = 0; i < n; ++i) {
        const double f = m_range.ValueAt(i);
        // The VCO term jKv/f, the loop product Z x Kpd x jKv/f, and the denominator d = |1 -
        // product / N|^2 that divides every noise contribution below.
        vcoTerm[i] = std::complex<double>(0.0, kv / f);
        product[i] = z[i] * (kpd * vcoTerm[i]);
        d[i] = std::norm(1.0 - product[i] / divider);
    }

    // Noise sources and their parts at the output.
    Vector<double> vcoSource(n);
    // With the VCO's no-phase-noise option the source sweep is not filled, and the VCO term
    // becomes a floor of 1e-30 over d.
    const bool noVcoNoise = (vcoObject.m_optionFlags & ELO_VCO::kOptionNoPhaseNoise) != 0;
    if (!noVcoNoise) vcoObject.GetPhaseNoise().PhaseNoiseSweep(m_range, vcoSource);
    // The chip floor is PhaseNoiseFOM in dB turned into power and scaled by the PD frequency: -210
    // dB at 20 MHz gives 1e-21 x 2e7 = 2e-14, about -137 dBc/Hz, before the |product|^2 / d
    // shaping.
    const double chipFloor = DbToPower(pllObject.PhaseNoiseFOM()) * fpd;
    // The design has no reference-noise input: that contribution is not
    // modelled (0 in every point, and its trace stays without data), rather
    // than an invented floor.
    Vector<double> outVco(n), outRef(n), outChip(n), outLf(n), total(n);
    for (int i = 0; i < n; ++i) {
        const double fHz = m_range.ValueAt(i);
        const double p2 = std::norm(product[i]);
        outVco[i] = (noVcoNoise ? 1e-30 : DbToPower(vcoSource[i])) / d[i];
        outRef[i] = 0.0;
        outChip[i] = p2 * chipFloor / d[i];
        const double v2 = filter.NoiseDensity(fHz);
        // Loop-filter voltage noise reaches the output through the VCO's Kv/f, halved and divided
        // by d.
        outLf[i] = 0.5 * v2 * (kv / fHz) * (kv / fHz) / d[i];
        // The reference term, which is 0, is left out of the total.
        total[i] = outVco[i] + outChip[i] + outLf[i];
    }

    // Leakage spurs at the harmonics of the PD frequency: the leakage current
    // through the filter's transimpedance, integrated by the VCO.
    Vector<double> spurs(kSpurCount);
    // The filter and PLL leakage currents add by magnitude, whatever their signs.
    const double leakage = std::abs(filter.LeakageCurrent()) + std::abs(pllObject.LeakageCurrent());
    for (int k = 1; k <= kSpurCount; ++k) {
        const double fk = k * fpd;
        const double z = fk > 0 ? std::abs(filter.Impedance(fk)) : 0.0;
        // A spur's amplitude is the leakage current times |Z| at harmonic k x fpd times Kv over
        // that frequency, and its square is the power; without a PD frequency every spur is 0.
        const double a = fk > 0 ? leakage * z * kv / fk : 0.0;
        spurs[k - 1] = std::isfinite(a) ? a * a : 0.0;
    }

    // Power laws beyond the ends of the sweep.
    const double f0 = m_range.ValueAt(0), f1 = m_range.ValueAt(1);
    const double fe = m_range.ValueAt(n - 1), fe1 = m_range.ValueAt(n - 2);
    // The low end is fitted through the first two points as a / f^b, with a chosen so the law
    // passes through total[0]; a zero at either point clears both coefficients, so the
    // extrapolation gives 0.
    m_b0 = PowerLawExponent(total[0], total[1], f0, f1);
    m_a0 = total[0] * std::pow(f0, m_b0);
    if (total[0] == 0.0 || total[1] == 0.0) m_a0 = m_b0 = 0.0;
    // The high end is fitted the same way through the last two points.
    m_b1 = PowerLawExponent(total[n - 2], total[n - 1], fe1, fe);
    m_a1 = total[n - 1] * std::pow(fe, m_b1);
    if (total[n - 2] == 0.0 || total[n - 1] == 0.0) m_a1 = m_b1 = 0.0;
    {
        const std::complex<double> ge = -product[n - 1] / divider;
        const std::complex<double> ge1 = -product[n - 2] / divider;
        // The high-end law takes its exponent from |G / (1 + G)| at the last two points, with G =
        // -product / N; m_ch makes m_ch / fe^bh equal G itself at the last point, close to the
        // closed-loop value wherever |G| is small.
        const double he = std::abs(ge / (1.0 + ge)), he1 = std::abs(ge1 / (1.0 + ge1));
        m_bh = PowerLawExponent(he1, he, fe1, fe);
        m_ch = he1 == 0.0 || he == 0.0 ? std::complex<double>() : std::pow(fe, m_bh) * ge;
    }

    m_noiseVco = outVco;
    m_noiseRef = outRef;
    m_noiseChip = outChip;
    m_noiseLoopFilter = outLf;
    m_total = total;
    m_spurPower = spurs;
    m_chipFloor = chipFloor;
    m_leakage = leakage;
    m_kv = kv;
    m_kpd = kpd;
    m_icp = kpd * 2 * std::numbers::pi;
    m_fpd = fpd;
    m_n = divider;
    m_vcoTerm = vcoTerm;
    m_loopProduct = product;
    m_d = d;
    // m_count is set together with the arrays, and the new stamp tells readers that a fresh
    // analysis stands.
    m_count = n;
    ++m_analysisStamp;

    WriteReportFigures(frequency);
}

void ELOFreqDomain::ClearReportFigures() {
    PLLReport* report = m_report.Get();
    // Without a report nothing is cleared, and only modes 0 and 1 have their figures cleared; mode
    // 2 keeps them.
    if (!report || (report->m_mode != 0 && report->m_mode != 1)) return;
    report->m_tableValid = 0;
    for (ReportFigure* figure :
         {&report->m_residualFM, &report->m_fmSNR, &report->m_jitter, &report->m_carrierRecovery,
          &report->m_channelPower[0], &report->m_channelPower[1]})
        figure->valid = 0;
    report->m_spursValid = 0;
    report->m_fractionalSpurValid = 0;
}

void ELOFreqDomain::WriteReportFigures(double frequency) {
    PLLReport* report = m_report.Get();
    if (!report) return;
    const int mode = report->m_mode;
    // keep selects the modes whose validity flags this method sets.
    const bool keep = mode == 0 || mode == 1;
    ClearReportFigures();
    report->m_designFrequency = frequency;

    // The table, row by row while the offsets are set.
    if (report->m_tableEnabled && report->m_table.count > 0) {
        int row = 0;
        // Rows are computed up to the first one without a positive offset; the table counts as
        // valid only when every row has one.
        for (; row < report->m_table.count && report->m_table[row].offset > 0; ++row) {
            PhaseNoiseAtOffset(report->m_table[row]);
            // In mode 2 each row's total also goes through StoreFigure with that row's sample.
            if (mode == 2 && row < report->m_tableSamples.count) {
                ReportFigure sample{0, 0.0, report->m_tableSamples[row]};
                report->StoreFigure(sample, report->m_table[row].total);
            }
        }
        if (keep && row == report->m_table.count) report->m_tableValid = 1;
    }

    // Each detail brings its separator from the warning's title.
    const char* const kOutsideSweep = ": channel not within limits of frequency domain analysis";
    int status = 0;
    if (report->m_residualFMEnabled) {
        const double lower = report->m_residualFMLower, upper = report->m_residualFMUpper;
        if (!(upper > lower)) {
            ReportWarning(MessageId{218}, ": stop frequency must be greater than start frequency");
        } else {
            const double fm = IntegrateResidualFM(lower, upper, &status);
            // A clipped or overrunning band gives a warning and no figure; a figure is stored only
            // when the status is 0.
            if (status & (kBandClippedBelow | kBandAboveSweep)) {
                ReportWarning(MessageId{218}, kOutsideSweep);
            } else if (status == 0) {
                // With the FM signal-to-noise ratio enabled it is 20 log10(0.7071 x peak / fm),
                // where 0.7071 is the rms of a unit sine: a 5 kHz peak over 50 Hz of residual FM
                // gives about 37.0 dB.
                report->StoreFigure(report->m_residualFM, fm);
                // FM signal-to-noise ratio of a tone at the peak deviation.
                if (report->m_fmSNREnabled && fm > 0 && report->m_peakDeviation > 0)
                    report->StoreFigure(report->m_fmSNR,
                                        20 * std::log10(0.7071 * report->m_peakDeviation / fm));
            }
        }
    }

    // Phase errors default to degrees. In seconds one radian is 1 / (2 pi f), which is 183.4 ps at
    // 868 MHz and 0 at a zero frequency; the remaining unit multiplies by 100.
    double unit = kDegPerRad;
    if (report->m_phaseErrorUnit == PLLReport::kSeconds)
        unit = frequency > 0 ? 1 / (2 * std::numbers::pi * frequency) : 0.0;
    else if (report->m_phaseErrorUnit == PLLReport::kFactor100)
        unit = 100;

    if (report->m_jitterEnabled) {
        // Jitter is sqrt(2 x integrated phase noise) in the chosen unit.
        const double power = IntegratePhaseNoise(report->m_jitterLower, report->m_jitterUpper, &status);
        if (status & (kBandClippedBelow | kBandAboveSweep))
            ReportWarning(MessageId{219}, kOutsideSweep);
        else if (status == 0)
            report->StoreFigure(report->m_jitter, std::sqrt(2 * power) * unit);
    }
    if (report->m_carrierRecoveryEnabled) {
        const double error = IntegrateCarrierRecoveryError(
            report->m_carrierRecoveryOrder, report->m_carrierRecoveryBandwidth,
            report->m_carrierRecoveryDamping, report->m_carrierRecoveryCutoff, &status);
        if (status & (kBandClippedBelow | kBandAboveSweep))
            ReportWarning(MessageId{220}, kOutsideSweep);
        else if (status == 0)
            report->StoreFigure(report->m_carrierRecovery, error * unit);
    }
    for (int ch = 0; ch < 2; ++ch) {
        if (!report->m_channelEnabled[ch]) continue;
        const double centre = report->m_channelCentre[ch], half = report->m_channelBandwidth[ch] / 2;
        char detail[80];
        // Example: a centre of 25 kHz with a 20 kHz width integrates 15 kHz to 35 kHz; a 60 kHz
        // width would reach below 0 Hz and gives the overlap warning instead.
        if (!(centre - half > 0)) {
            std::snprintf(detail, sizeof detail, ": channel %d overlaps carrier", ch + 1);
            ReportWarning(MessageId{221}, detail);
            continue;
        }
        const double power = IntegratePhaseNoise(centre - half, centre + half, &status);
        if (status & (kBandClippedBelow | kBandAboveSweep)) {
            std::snprintf(detail, sizeof detail,
                          ": channel %d not within limits of frequency domain analysis", ch + 1);
            ReportWarning(MessageId{221}, detail);
        } else if (status == 0) {
            // The 1e-60 keeps the dB value finite for a zero power.
            report->StoreFigure(report->m_channelPower[ch], 10 * std::log10(std::abs(power) + 1e-60));
        }
    }

    // Spur figures are written only in modes 0 and 1.
    if (!keep) return;
    if (report->m_spursEnabled) {
        for (int k = 0; k < 3; ++k)
            report->m_spurLevel[k] = 10 * std::log10(SpurPower(k + 1) + 1e-30);
        report->m_spursValid = 1;
        // Without a leakage current the model has no spur to give (its
        // -300 dBc stays the figure, below any limit).
        report->m_spursFromLeakage = m_leakage > 0 ? 1 : 0;
    }
    if (report->m_fractionalSpurEnabled) {
        // A fractional spur is reported only when the channel's FRAC word, truncated to an
        // integer, is positive; its offset comes from FractionalSpurOffset, and otherwise the flag
        // stays cleared.
        if (TruncateToInt32(m_channel.Get().GetFracWord()) > 0) {
            report->m_fractionalSpurOffset = FractionalSpurOffset(
                m_fpd, GetContext().GetSettings().fractionalModulus, GetContext().GetChipConfig().vcoDivider);
            report->m_fractionalSpurValid = 1;
        }
    }
}

// Recomputes the noise at one offset with the live filter, VCO and PLL objects but with the gains,
// N and PD frequency saved by the last commit. It needs a committed analysis (m_count of at least
// 2) and a positive offset; otherwise every column stays 0.
void ELOFreqDomain::PhaseNoiseAtOffset(PhaseNoiseEntry& row) const {
    row.total = row.vco = row.reference = row.chip = row.loopFilter = 0.0;
    const double fHz = row.offset;
    if (!(fHz > 0) || m_count < 2) return;
    const ELO_LoopFilter& filter = m_filter.Get();
    ELO_VCO& vcoObject = m_vco.Get();
    IPLLDesign& pllObject = m_pll.Get();
    const std::complex<double> z = filter.Impedance(fHz);
    const std::complex<double> p = z * (m_kpd * std::complex<double>(0.0, m_kv / fHz));
    const double d = std::norm(1.0 - p / m_n);
    const double p2 = std::norm(p);
    double sum = 0.0;
    if ((vcoObject.m_optionFlags & ELO_VCO::kOptionNoPhaseNoise) == 0) {
        const double db = vcoObject.GetPhaseNoise().PhaseNoiseAt(fHz);
        // -300 from the VCO model means no data at this offset, and the column then stays 0.
        if (db != -300.0) {
            const double x = DbToPower(db) / d;
            row.vco = PowerToDb(x);
            sum += x;
        }
    }
    // No reference-noise input: its column stays 0 ("--"), not modelled.
    if (pllObject.PhaseNoiseFOM() != -300.0) {
        const double x = p2 * DbToPower(pllObject.PhaseNoiseFOM()) * m_fpd / d;
        row.chip = PowerToDb(x);
        sum += x;
    }
    const double v2 = filter.NoiseDensity(fHz);
    if (v2 != 0.0) {
        const double x = 0.5 * v2 * (m_kv / fHz) * (m_kv / fHz) / d;
        row.loopFilter = PowerToDb(x);
        sum += x;
    }
    // With no contribution at all the total stays 0 rather than -300 dB.
    row.total = sum == 0.0 ? 0.0 : PowerToDb(sum);
}

namespace {

// The sweep's interval around each of a block of rising frequencies, its end
// points taken once per interval passed rather than once per sample: the
// same values, so the same samples, for a fraction of the powers (a block
// has tens of thousands of samples, the sweep a few hundred points).
struct SweepWalk {
    // The walk only moves forward, so callers must ask for rising frequencies, and j never passes
    // n - 2, the last interval. With fewer than two points, first and last are 0 and the callers
    // never walk.
    SweepWalk(const NQLogarithmicRange& range, int n)
        : m_range(range), m_n(n), first(n >= 2 ? range.ValueAt(0) : 0.0),
          last(n >= 2 ? range.ValueAt(n - 1) : 0.0), fa(first), fb(n >= 2 ? range.ValueAt(1) : 0.0) {}
    // The interval [fa, fb] of index j that holds fHz (first < fHz <= last).
    void MoveTo(double fHz) {
        // Example: points 10, 100 and 1000 with fHz = 500 move j to 1 with fa = 100 and fb = 1000,
        // so Fraction gives 400 / 900 = 0.444.
        while (j + 2 < m_n && fb < fHz) {
            ++j;
            fa = fb;
            fb = m_range.ValueAt(j + 1);
        }
    }
    // Interpolation is linear in frequency between the two points, not logarithmic.
    double Fraction(double fHz) const { return (fHz - fa) / (fb - fa); }

    const NQLogarithmicRange& m_range;
    const int m_n;
    const double first, last;
    int j = 0;
    double fa, fb;
};

} // namespace

// Fills count samples at df, 2 df and so on. Below the first sweep point the gain rises linearly
// from 1 at 0 Hz to the first closed-loop gain, above the last it follows m_ch / f^bh, and inside
// it interpolates the closed-loop gains. Without a committed analysis every sample is 1.
void ELOFreqDomain::SampleClosedLoopResponse(std::complex<float>* buffer, int count, double df) const {
    if (!buffer) return;
    const int n = m_count;
    SweepWalk sweep(m_range, n);
    // The gains at the interval's ends, like its points, once per interval.
    int gainsAt = -1;
    std::complex<double> ga, gb;
    for (int s = 0; s < count; ++s) {
        const double fHz = (s + 1) * df;
        std::complex<double> h = 1.0;
        if (n >= 2) {
            if (fHz <= sweep.first) {
                h = 1.0 + (fHz / sweep.first) * (ClosedLoopGain(0) - 1.0);
            } else if (fHz > sweep.last) {
                h = m_ch / std::pow(fHz, m_bh);
            } else {
                sweep.MoveTo(fHz);
                const int j = sweep.j;
                if (gainsAt != j) {
                    // Moving to the next interval reuses the previous upper gain as the new lower
                    // one, so each gain is computed about once.
                    ga = gainsAt == j - 1 ? gb : ClosedLoopGain(j);
                    gb = ClosedLoopGain(j + 1);
                    gainsAt = j;
                }
                h = ga + sweep.Fraction(fHz) * (gb - ga);
            }
        }
        buffer[s] = std::complex<float>(static_cast<float>(h.real()), static_cast<float>(h.imag()));
    }
}

// Walks the total phase noise the same way: the power laws a0 / f^b0 and a1 / f^b1 beyond the
// ends, linear interpolation inside, and 0 without an analysis or at a non-positive frequency.
void ELOFreqDomain::SamplePhaseNoise(float* buffer, int count, double df) const {
    if (!buffer) return;
    const int n = m_count;
    SweepWalk sweep(m_range, n);
    for (int s = 0; s < count; ++s) {
        const double fHz = (s + 1) * df;
        double x = 0.0;
        if (n >= 2 && fHz > 0) {
            if (fHz <= sweep.first) {
                x = m_a0 / std::pow(fHz, m_b0);
            } else if (fHz > sweep.last) {
                x = m_a1 / std::pow(fHz, m_b1);
            } else {
                sweep.MoveTo(fHz);
                const int j = sweep.j;
                x = m_total[j] + sweep.Fraction(fHz) * (m_total[j + 1] - m_total[j]);
            }
        }
        buffer[s] = static_cast<float>(x);
    }
}

NQResult* ELOFreqDomain::CreateResultOnDemand(int index, const NQRange* arg) {
    if (index == kVCOToOutput) {
        auto* dual = new NQDualRealResult(this);
        dual->SetRange(arg ? arg->Clone() : NewResultRange());
        return dual;
    }
    if (index == kOutputPhaseNoise) {
        auto* result = new NQRealResult(index, kResultNames[index], this, -1);
        result->SetRange(arg ? arg->Clone() : NewResultRange());
        result->m_secondLabel = "Total";
        result->m_displayFlags |= kPlotYNoMultipliers | kPlotLegendShown | kPlotYRangeFromResult;
        result->m_yFirst = -160;
        result->m_ySecond = -60;
        // The chain reads Prescaler, Loop Filter, Chip, Ref, VCO.
        static const char* const kParts[] = {"Prescaler", "Loop Filter", "Chip", "Ref", "VCO"};
        for (int i = 0; i < 5; ++i) {
            // Companion i takes the index kNoisePrescaler - i, which FillPhaseNoise matches
            // against the noise indices.
            auto* part = new NQRealResult(kNoisePrescaler - i, kParts[i], this, 0);
            part->m_label = kParts[i];
            result->AddCompanion(part, 3);
        }
        return result;
    }
    if (index == kReferenceSpurs) {
        auto* result = new NQRealResult(index, kResultNames[index], this, -1);
        // A placeholder linear range of 2 kSpurCount + 1 points; FillSpurs replaces it with
        // offsets in steps of the PD frequency and refuses any range that is not linear.
        result->SetRange(arg ? arg->Clone() : new NQLinearRange(-10, 10, 2 * kSpurCount + 1));
        result->m_displayFlags |= kPlotYNoMultipliers | kPlotYRangeFromResult;
        result->m_yFirst = -100;
        result->m_ySecond = 0;
        return result;
    }
    // Loop gain, reference-to-output and modulation response share an amplitude result with a
    // phase companion on the second axis; any other index gives null.
    if (index != kLoopGain && index != kRefToOutput && index != kModulationResponse) return nullptr;
    auto* result = new NQRealResult(index, kResultNames[index], this, -1);
    result->SetRange(arg ? arg->Clone() : NewResultRange());
    result->m_secondLabel = "Amplitude";
    result->m_displayFlags |= kPlotLegendShown;
    auto* phase = new NQRealResult(index, kResultNames[index], this, 0);
    phase->m_secondLabel = "Phase";
    phase->m_y2Axis = 1;
    result->AddCompanion(phase);
    return result;
}

int ELOFreqDomain::ComputeResult(NQResult* base, int) {
    auto* result = dynamic_cast<NQRealResult*>(base);
    if (!result) return 0;
    const int option = result->m_index;
    // Nothing to draw before a completed analysis.
    if (m_count < 2 || m_range.GetCount() != m_count) return 0;
    if (option == kOutputPhaseNoise) return FillPhaseNoise(*result);
    if (option == kReferenceSpurs) return FillSpurs(*result);
    if (option != kLoopGain && option != kRefToOutput && option != kModulationResponse) return 0;
    auto* phase = dynamic_cast<NQRealResult*>(result->m_pNextCompanion);

    const std::string channel = m_channel.Get().GetFrequencyText();

    const int n = m_count;
    result->SetRange(m_range.Clone());
    result->m_values.dimension(n);
    Vector<double> degrees(n);
    for (int i = 0; i < n; ++i) {
        const std::complex<double> p = m_loopProduct[i];
        switch (option) {
        case kLoopGain:
            // Open-loop gain in dB is 20 log10 |p / N| written as two terms, so |p / N| = 10 gives
            // 20 dB; its phase is that of -p.
            result->m_values[i] =
                20 * std::log10(std::abs(1 / m_n) + 1e-200) + 10 * std::log10(std::norm(p) + 1e-200);
            degrees[i] = Degrees(-p);
            break;
        case kRefToOutput: {
            const std::complex<double> h = ClosedLoopGain(i);
            result->m_values[i] = 10 * std::log10(std::norm(h) + 1e-200);
            degrees[i] = Degrees(h);
            break;
        }
        default:
            // Modulation response is -10 log10 d = -20 log10 |1 - p / N|, and its phase is left
            // wrapped.
            result->m_values[i] = -10 * std::log10(m_d[i] + 1e-20);
            degrees[i] = -Degrees(1.0 + OpenLoopGain(i));
            break;
        }
    }
    // Loop and closed-loop phases are unwrapped so that the trace does not jump by 360 degrees.
    if (option != kModulationResponse) UnwrapPhaseDegrees(degrees);

    result->m_xLabel = "Frequency";
    result->m_xUnit = "Hz";
    result->m_yUnit = "dB";
    if (option == kLoopGain) {
        result->m_label = "Open Loop Gain at " + channel;
        result->m_yLabel = "Gain";
    } else if (option == kRefToOutput) {
        result->m_label = "Closed Loop Gain at " + channel;
        result->m_yLabel = "Gain";
    } else {
        result->m_label = "FM Response at " + channel;
        result->m_yLabel = "Modulation Response";
    }
    result->m_displayFlags |= kPlotTitleFromResult | kPlotYNoMultipliers;
    if (option != kModulationResponse)
        result->m_displayFlags |= kPlotY2NoMultipliers | kPlotAutoscaleOnAttach;

    if (phase) {
        phase->SetRange(m_range.Clone());
        phase->m_values = degrees;
        phase->m_label = result->m_label;
        phase->m_xLabel = "Frequency";
        phase->m_xUnit = "Hz";
        phase->m_yLabel = "Phase";
        phase->m_yUnit = "deg";
        phase->m_y2Axis = 1;
        phase->m_companion = 1;
        phase->m_state = 1;
        if (option == kModulationResponse) {
            phase->m_displayFlags |= kPlotAutoscaleOnAttach;
        } else {
            // Their phase axis is fixed from -180 to 0 degrees, while the modulation response
            // phase autoscales.
            phase->m_displayFlags |= kPlotAutoscaleOnAttach | kPlotYRangeFromResult;
            phase->m_yFirst = -180;
            phase->m_ySecond = 0;
        }
    }
    return 1;
}

std::string ELOFreqDomain::FrequencyText() const {
    return m_channel.Get().GetFrequencyText();
}

int ELOFreqDomain::FillPhaseNoise(NQRealResult& result) const {
    const int n = m_count;
    result.SetRange(m_range.Clone());
    result.m_values.dimension(n);
    for (int i = 0; i < n; ++i)
        result.m_values[i] = PowerToDb(m_total[i]);
    result.m_label = "Phase Noise at " + FrequencyText();
    result.m_displayFlags |= kPlotTitleFromResult | kPlotYNoMultipliers | kPlotAutoscaleOnAttach;
    result.m_xLabel = "Frequency";
    result.m_xUnit = "Hz";
    result.m_yLabel = "Phase Noise";
    result.m_yUnit = "dBc/Hz";
    // Each companion is filled from the noise array matching its index; an index with no array
    // gets PowerToDb(0), which is -300 dB, at every point.
    for (NQResult* c = result.m_pNextCompanion; c; c = c->m_pNextCompanion) {
        auto* part = dynamic_cast<NQRealResult*>(c);
        if (!part) continue;
        const Vector<double>* source = nullptr;
        switch (part->m_index) {
        case kNoiseVCO:
            source = &m_noiseVco;
            break;
        case kNoiseRef:
            source = &m_noiseRef;
            break;
        case kNoiseChip:
            source = &m_noiseChip;
            break;
        case kNoiseLoopFilter:
            source = &m_noiseLoopFilter;
            break;
        default:
            break;
        }
        part->SetRange(m_range.Clone());
        part->m_values.dimension(n);
        for (int i = 0; i < n; ++i)
            part->m_values[i] = PowerToDb(source ? (*source)[i] : 0.0);
        part->m_xLabel = "Frequency";
        part->m_xUnit = "Hz";
        part->m_yLabel = "Phase Noise";
        part->m_yUnit = "dBc/Hz";
        part->m_companion = 1;
        // No prescaler model and no reference-noise input: their traces stay
        // without data (not drawn, no column in the plot's exported data).
        part->m_state = part->m_index == kNoisePrescaler || part->m_index == kNoiseRef ? 0 : 1;
    }
    return 1;
}

int ELOFreqDomain::FillSpurs(NQRealResult& result) const {
    // Only a result made with a linear range, as CreateResultOnDemand gives it, is filled.
    if (!dynamic_cast<NQLinearRange*>(result.m_range.get())) return 0;
    result.SetRange(new NQLinearRange(-kSpurCount * m_fpd, kSpurCount * m_fpd, 2 * kSpurCount + 1));
    result.m_values.dimension(2 * kSpurCount + 1);
    // The centre point stands for the carrier at 0 dB; harmonic k is placed symmetrically at
    // kSpurCount - k and kSpurCount + k.
    result.m_values[kSpurCount] = 0.0;
    for (int k = 1; k <= kSpurCount; ++k) {
        const double db = PowerToDb(m_spurPower[k - 1]);
        result.m_values[kSpurCount - k] = db;
        result.m_values[kSpurCount + k] = db;
    }
    result.m_label = "Leakage Spurs at " + FrequencyText();
    // Spurs are lines at their offsets: stems without connecting lines.
    result.m_displayFlags |= kPlotTitleFromResult | kPlotYNoMultipliers;
    // The second assignment clears the staircase and marker styles and sets stems without lines,
    // keeping the flags set just before it.
    result.m_displayFlags =
        (result.m_displayFlags & ~(kPlotStaircase | kPlotPointMarkers)) | kPlotStems | kPlotNoLines;
    result.m_xLabel = "Offset Frequency";
    result.m_xUnit = "Hz";
    result.m_yLabel = "Spur Level";
    result.m_yUnit = "dBc";
    return 1;
}

void ELOFreqDomain::SerializeTrailingFields(Archive& ar, WORD) {
    const double fmin = m_fmin.Value();
    const double fmax = m_fmax.Value();
    const double perDecade = m_pointsPerDecade.Value();
    // Storing writes the range rebuilt from the parameters, so the file holds the same range that
    // loading will rebuild.
    if (ar.IsStoring()) {
        // The range the parameters give, as loading rebuilds it: also when a
        // pass stopped before the sweep was taken.
        NQLogarithmicRange range = SweepRange(fmin, fmax, perDecade);
        SerializeRange(ar, range);
        return;
    }
    // The stored range is read only to move past it in the archive and is then replaced; m_count =
    // 0 leaves every result empty until the next pass commits.
    SerializeRange(ar, m_range);
    // A stored range may claim any point count: rebuild it from the
    // parameters, and drop the analysis, which belongs to the old design.
    m_range = SweepRange(fmin, fmax, perDecade);
    m_count = 0;
}
