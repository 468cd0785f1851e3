/*
 * Designs and simulates a passive third-order charge-pump loop filter: R1 in series with C2 and R2
 * to C3, both from the pump node across C1, with the VCO's input capacitance added to C3.
 * Recalculate selects a Specify mode; SynthesizeZeroPole turns the bandwidth and phase margin into
 * a zero and a pole (or the other way round), and SynthesizeComponents sizes the parts, or
 * AnalyseParts derives the loop figures from typed parts. UpdateCoefficients turns the parts into
 * the rational impedance and noise coefficients that Impedance, ImpedanceSweep and NoiseDensity
 * read. For the transient, AssignStateIndices reserves three node voltages, InitializeStates
 * settles them and calls PrepareModes for the network's decay modes, and the step methods advance
 * the nodes and write the results into the shared IntegrationContext.
 */
#include "synth/loop_filter.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "core/exceptions.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/range.h"
#include "core/parameters/library_model.h"
#include "platform/archive.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"
#include "synth/cubic_polynomial.h"
#include "synth/integration_context.h"
#include "synth/polynomial_roots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

// Version written with the record block that holds the parts.
constexpr WORD kPartsRecordVersion = 1;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// Search limits: the decade walk down stops below this frequency and the
// refinement after so many steps; either is a failed search.
constexpr double kLowestSearchFrequency = 1e-6; // Hz
// The upward decade walk fails once the upper frequency passes this.
constexpr double kHighestSearchFrequency = 1e9; // Hz
constexpr int kMaxRefinementSteps = 200;
// Refinement ends when the bracket's gains differ by no more than this, dB.
constexpr double kBracketGain = 0.5;
// A pair of the closed loop's poles has settled once its envelope has
// fallen by e^-kSettledEnvelope.
constexpr double kSettledEnvelope = 20.0;

bool PositiveFinite(double x) {
    return std::isfinite(x) && x > 0.0;
}

// Phase in degrees, folded into (-180, 180].
double PhaseDegrees(std::complex<double> z) {
    // std::arg lies in [-pi, pi]; only exactly -180 degrees is moved, to 180.
    double a = std::arg(z) * kDegPerRad;
    if (a <= -180.0) a += 360.0;
    return a;
}

// Entered: editable and not linkable; Calculated: read-only; Linkable: editable and flagged
// linkable.
enum class ParamMode { kEntered, kCalculated, kLinkable };

// why: the reason a calculated value is no input, naming the Specify mode.
void ApplyMode(ELDouble& p, ParamMode mode, const std::function<std::string()>& why) {
    // ModifyFlags clears ELD_LINKABLE and then sets it again only for kLinkable.
    p.SetEditable(mode != ParamMode::kCalculated);
    p.SetNotInputReason(why);
    p.ModifyFlags(ELD_LINKABLE, mode == ParamMode::kLinkable ? ELD_LINKABLE : 0u);
    p.UpdateIcon();
}

[[noreturn]] void ThrowPolesTooClose() {
    throw XRecalc(IDS_LOOP_FILTER_ERROR, "Poles too close to realise circuit");
}

} // namespace

// ---------------------------------------------------------------- ELO_LoopFilter

ELO_LoopFilter::ELO_LoopFilter(QELDesignContext& context) : ELObject(context, "LF_CPP_3C") {
    // A new "Specify" mode (flag 2) changes which values are computed.
    AddParameter(m_specify, "Specify", kSpecify, 2);
    AddParameter(m_loopBandwidth, "Loop Bandwidth", kLoopBandwidth, 1);
    AddParameter(m_phaseMargin, "Phase Margin", kPhaseMargin, 1);
    AddParameter(m_pole, "Pole Loc.", kPole, 1);
    AddParameter(m_lastPole, "Last Pole", kLastPole, 1);
    AddParameter(m_zero, "Zero Loc.", kZero, 1);
}

// The base filter has no noisy parts; ELO_LoopFilterP3C overrides this with its resistors' noise.
double ELO_LoopFilter::NoiseDensity(double) const {
    return 0.0;
}

void ELO_LoopFilter::ConfigureParameters() {
    m_specify.ModifyFlags(0, ELM_LINKABLE);
    m_specify.UpdateIcon();
    UpdateParameterModes(0);
}

void ELO_LoopFilter::UpdateParameterModes(int redraw) {
    using enum ParamMode;
    const auto why = CalculatedReason();
    // Zero/pole mode computes the bandwidth and margin from the entered zero and poles; parts mode
    // computes all five from the parts; the bandwidth mode computes the zero and pole and leaves
    // bandwidth, margin and last pole linkable.
    switch (Mode()) {
    case kModeZeroPole:
        ApplyMode(m_loopBandwidth, kCalculated, why);
        ApplyMode(m_phaseMargin, kCalculated, why);
        ApplyMode(m_zero, kEntered, why);
        ApplyMode(m_pole, kEntered, why);
        ApplyMode(m_lastPole, kEntered, why);
        break;
    case kModeParts:
        for (ELDouble* p : {&m_loopBandwidth, &m_phaseMargin, &m_zero, &m_pole, &m_lastPole})
            ApplyMode(*p, kCalculated, why);
        break;
    default:
        ApplyMode(m_loopBandwidth, kLinkable, why);
        ApplyMode(m_phaseMargin, kLinkable, why);
        ApplyMode(m_zero, kCalculated, why);
        ApplyMode(m_pole, kCalculated, why);
        ApplyMode(m_lastPole, kLinkable, why);
        break;
    }
    // The derived filter sets the modes of its own parts for the same Specify choice.
    ApplySpecifyMode();
    (void)redraw; // the edit list repaints its rows from the parameters' views
}

std::function<std::string()> ELO_LoopFilter::CalculatedReason() const {
    // The lambda reads Specify's text each time it is called, so the reason follows later mode
    // changes; it captures this and must not outlive the object.
    return [this] { return "calculated while Specify is " + m_specify.NQStringSource::GetText(); };
}

int ELO_LoopFilter::OnUpdate(int itemId) {
    // Edits from Loop Bandwidth to Last Pole are refused (0) while the phase margin is above
    // kMaxPhaseMargin; the check relies on those item ids lying next to each other.
    if (itemId == kSpecify)
        UpdateParameterModes(1);
    else if (itemId >= kLoopBandwidth && itemId <= kLastPole && m_phaseMargin.Value() > kMaxPhaseMargin)
        return 0;
    return ELObject::OnUpdate(itemId);
}

void ELO_LoopFilter::Recalculate(NQRecalcManager* manager, int force) {
    int mask = m_changeMask;
    int flags = m_changeFlags;
    // A forced pass sets every bit, so both synthesis steps run.
    if (force) mask = flags = -1;

    // In the bandwidth mode a linkable Specify is reselected and a user choice loses its accepted
    // flag; in other modes a Specify that the user did not choose returns to the bandwidth mode.
    if (Mode() == kModeBandwidth) {
        if (m_specify.HasFlag(ELM_LINKABLE)) {
            if (m_specify.HasFlag(ELM_USER_CHOICE)) m_specify.ModifyFlags(ELM_USER_ACCEPTED, 0);
            m_specify.SelectId(kModeBandwidth);
            m_specify.UpdateIcon();
        }
    } else if (!m_specify.HasFlag(ELM_USER_CHOICE)) {
        m_specify.SetCalculatedId(kModeBandwidth);
        UpdateParameterModes(0);
    }

    // Defaults apply only where the user entered nothing: the design's bandwidth, 45 degrees, and
    // a last pole ten times the bandwidth (10 kHz gives 100 kHz).
    if (Mode() == kModeBandwidth) {
        if (!m_loopBandwidth.HasFlag(ELD_USER_VALUE))
            m_loopBandwidth.SetCalculatedValue(GetContext().DefaultLoopBandwidth());
        if (!m_phaseMargin.HasFlag(ELD_USER_VALUE)) m_phaseMargin.SetCalculatedValue(45.0);
        if (m_hasLastPole && !m_lastPole.HasFlag(ELD_USER_VALUE))
            m_lastPole.SetCalculatedValue(10.0 * m_loopBandwidth.Value());
    }

    // Bits 0 and 1 redo the zero and pole and then the parts; bit 2, or flag bit 3, redoes the
    // parts alone.
    if (mask & 0x3) {
        SynthesizeZeroPole(manager);
        SynthesizeComponents(manager);
    } else if ((mask & 0x4) || (flags & 0x8)) {
        SynthesizeComponents(manager);
    }
}

std::complex<double> ELO_LoopFilter::LoopGainFactor(double f) const {
    return GetContext().LoopGainFactor(f, m_pll.Get(), m_vco.Get());
}

void ELO_LoopFilter::SynthesizeZeroPole(NQRecalcManager*) {
    const int mode = Mode();
    if (mode == kModeParts) return;
    const double fc = m_loopBandwidth.Value();
    const std::complex<double> g = LoopGainFactor(fc);
    // Multiplying by j adds 90 degrees, so d is the phase the rest of the loop contributes at fc,
    // with the gain's sign folded in.
    const double d = PhaseDegrees(static_cast<double>(GainSign()) * g * std::complex<double>(0.0, 1.0));
    // The last pole's lag at fc in degrees; a last pole at 10 fc costs atan(0.1), about 5.7
    // degrees.
    const double p3 = m_hasLastPole ? std::atan(fc / m_lastPole.Value()) * kDegPerRad : 0.0;

    if (mode == kModeBandwidth) {
        // The zero and pole are set at fc/t and fc*t, so fc is their geometric mean and their lead
        // atan(t) - atan(1/t) equals 2*(45 + lead/2) - 90, exactly the lead needed. Example: a 45
        // degree lead gives t = tan(67.5) = 2.414, and fc = 10 kHz gives a zero at 4.14 kHz and a
        // pole at 24.1 kHz.
        const double t = std::tan((45.0 + (m_phaseMargin.Value() - d + p3) / 2) / kDegPerRad);
        // A non-positive t means the lead needed cannot come from one zero and pole placed this
        // way.
        if (t > 0) {
            m_zero.SetValue(fc / t, true);
            m_pole.SetValue(fc * t, true);
            return;
        }
        // Only when a last pole exists is its lag named as the reason the lead is out of reach.
        if (m_hasLastPole) {
            throw XRecalc(IDS_LOOP_FILTER_ERROR, std::string(" Frequency of '") + m_lastPole.GetName() +
                                                     "' is too low, unable to synthesise loop filter");
        }
        throw XRecalc(IDS_INTERNAL_ERROR, " Loop Filter - 001");
    }

    const double fz = m_zero.Value();
    const double fp = m_pole.Value();
    // The negated comparisons also reject NaN values.
    if (!(fp > fz) || (m_hasLastPole && !(m_lastPole.Value() > fz)))
        throw XRecalc(IDS_LOOP_FILTER_ERROR, " Zero Frequency must be less than pole frequencies");
    // Same phase sum as above, solved for the margin: lead of the zero minus lag of the pole and
    // last pole, plus d.
    const double pm = (std::atan(fc / fz) - std::atan(fc / fp)) * kDegPerRad - p3 + d;
    m_phaseMargin.SetValue(pm, true);
}

double ELO_LoopFilter::SearchLoopBandwidth(NQRecalcManager* manager, double* phaseMargin) {
    // The open-loop gain L(f): the filter's impedance times the rest of the loop.
    auto gain = [&](double f) {
        const std::complex<double> l = Impedance(f) * LoopGainFactor(f);
        return l;
    };
    // 10 log10 |L|^2 equals 20 log10 |L|; the 1e-12 keeps the log finite at zero gain, with a
    // floor of -120 dB.
    auto db = [](std::complex<double> l) { return 10 * std::log10(std::norm(l) + 1e-12); };

    bool failed = false;
    // Starts at 100 Hz and steps down a decade at a time until the gain is at least 0 dB, so flo
    // always ends above unity gain unless the search failed.
    double flo = 100.0;
    std::complex<double> l = gain(flo);
    if (std::abs(l) == 0.0) throw XRecalc(IDS_ZERO_LOOP_GAIN, "");
    double glo = db(l);
    while (!failed && glo < 0) {
        flo /= 10;
        if (flo < kLowestSearchFrequency) {
            failed = true;
            break;
        }
        l = gain(flo);
        if (std::abs(l) == 0.0) throw XRecalc(IDS_ZERO_LOOP_GAIN, "");
        glo = db(l);
    }
    failed = failed || std::isnan(glo);

    // Then steps up from one decade above flo until the gain drops to 0 dB or below, moving flo
    // along; the crossing lies between flo and fhi.
    double fhi = 10 * flo;
    double ghi = failed ? 0.0 : db(gain(fhi));
    while (!failed && ghi > 0) {
        flo = fhi;
        glo = ghi;
        fhi *= 10;
        if (fhi > kHighestSearchFrequency) {
            failed = true;
            break;
        }
        ghi = db(gain(fhi));
    }
    failed = failed || std::isnan(ghi);

    double fc = 1.0;
    if (!failed) {
        double a = std::log10(flo), ga = glo;
        double b = std::log10(fhi), gb = ghi;
        // Which end each of the last two steps replaced: -1 lower, +1 upper, 0 none.
        int last = ga < -gb ? -1 : 1;
        int previous = 0;
        int steps = 0;
        while (ga - gb > kBracketGain) {
            if (++steps > kMaxRefinementSteps) {
                failed = true;
                break;
            }
            double x;
            // When the same end was replaced twice running, the bracket is bisected so a one-sided
            // false position cannot stall. Otherwise the linear crossing estimate in log frequency
            // is taken from the end nearer 0 dB and pushed 20% further, so the new point tends to
            // land past the crossing and replace the other end.
            if (last == previous)
                x = (a + b) / 2;
            else if (ga < 1 && ga < -gb)
                x = a + 1.2 * ga * (b - a) / (ga - gb);
            else if (gb > -1)
                x = b + 1.2 * gb * (b - a) / (ga - gb);
            else
                x = (a + b) / 2;
            const double g = db(gain(std::pow(10.0, x)));
            if (std::isnan(g)) {
                failed = true;
                break;
            }
            previous = last;
            // A positive gain replaces the lower end, so ga stays above 0 dB and gb at or below
            // it.
            if (g > 0) {
                a = x;
                ga = g;
                last = -1;
            } else {
                b = x;
                gb = g;
                last = 1;
            }
        }
        // Interpolates the dB values linearly in log frequency. Example: a = 4 (10 kHz), ga = 0.3,
        // b = 4.1, gb = -0.1 give x = 4 + 0.3 * 0.1 / 0.4 = 4.075, about 11.9 kHz.
        if (!failed) fc = std::pow(10.0, (b * ga - a * gb) / (ga - gb));
    }

    // On failure a warning is counted and reported, to the message window when there is one and
    // otherwise recorded, and 1 Hz is returned with phaseMargin left unchanged.
    if (failed || !PositiveFinite(fc)) {
        if (manager) {
            manager->CountWarning();
            if (IMessageLog* window = manager->m_pMessageWindow) {
                manager->ReportMessage(MessageId{IDS_INTERNAL_WARNING}, ": LBW failed to converge",
                                       PassMessage::kWarning, GetName());
                window->AutoShow();
            } else {
                manager->RecordMessage(
                    {PassMessage::kWarning, MessageNumberOf(IDS_INTERNAL_WARNING), GetName(),
                     std::string(LoadString(IDS_INTERNAL_WARNING)) + ": LBW failed to converge"});
            }
        }
        return 1.0;
    }
    // The margin is the phase of L at fc plus 180; a phase of -135 degrees gives 45.
    if (phaseMargin) *phaseMargin = PhaseDegrees(gain(fc)) + 180.0;
    return fc;
}

void ELO_LoopFilter::OnBuild() {
    // Building turns the filter into typed parts: Specify becomes a user choice of parts mode, and
    // the broadcast lets ELO_LoopFilterP3C round its parts to E-series values.
    if (Mode() == kModeParts) return;
    m_specify.SelectId(kModeParts);
    // A user choice, accepted when the choice is linkable.
    m_specify.ModifyFlags(0, ELM_USER_CHOICE | (m_specify.HasFlag(ELM_LINKABLE) ? ELM_USER_ACCEPTED : 0u));
    m_specify.UpdateIcon();
    UpdateParameterModes(1);
    Broadcast(kBroadcastDesignObjects, 0);
    MarkChanged(4);
}

void ELO_LoopFilter::ApplyDesignTemplate(const LibraryObject& designTemplate) {
    double value = 0.0;
    // Only the loop bandwidth is taken from a template; a template without "loopBW" changes
    // nothing.
    if (designTemplate.GetDouble("loopBW", &value)) SetVariableValue(value, &m_loopBandwidth);
}

void ELO_LoopFilter::GetDesign(LoopFilterDesign& out) const {
    out.loopBandwidth = m_loopBandwidth.Value();
    // GetSelectedId is not const, hence the cast.
    out.mode = const_cast<ELModel&>(m_specify).GetSelectedId();
    out.phaseMargin = m_phaseMargin.Value();
    out.zero = m_zero.Value();
    out.pole = m_pole.Value();
    // Without a last pole, out.lastPole keeps whatever it held before.
    if (m_hasLastPole) out.lastPole = m_lastPole.Value();
    out.hasLastPole = m_hasLastPole;
}

// The flag is stored before the parameters; a load overwrites the 1 that ELO_LoopFilterP3C sets in
// its constructor.
void ELO_LoopFilter::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_hasLastPole;
    else
        ar >> m_hasLastPole;
}

// ---------------------------------------------------------------- ELO_LoopFilterP3C

ELO_LoopFilterP3C::ELO_LoopFilterP3C(QELDesignContext& context) : ELO_LoopFilter(context) {
    // The parts follow the loop's values in the record, under their own version.
    AddRecordBlock(kPartsRecordVersion);
    AddParameter(m_c1, "C1", kC1, 4);
    AddParameter(m_c2, "C2", kC2, 4);
    AddParameter(m_c3, "C3", kC3, 4);
    AddParameter(m_r1, "R1", kR1, 4);
    AddParameter(m_r2, "R2", kR2, 4);
    SetTemplateVariableChangeFlag(1);
    // Set before any load, so a P3C filter has a last pole unless the archive says otherwise.
    m_hasLastPole = 1;
    for (const auto& [name, part] : {std::pair<const char*, ELDouble*>{"R1", &m_r1},
                                     {"R2", &m_r2},
                                     {"C1", &m_c1},
                                     {"C2", &m_c2},
                                     {"C3", &m_c3}})
        AddLabel(kSchematicLoopFilterPart, name, part);
}

// Counted in parallel with C3: m_c3Total is C3 plus this value.
double ELO_LoopFilterP3C::VcoInputCapacitance() const {
    return m_vco.Get().InputCapacitance();
}

void ELO_LoopFilterP3C::ApplySpecifyMode() {
    const bool parts = Mode() == kModeParts;
    const auto why = CalculatedReason();
    // In parts mode the parts are entered; otherwise they are computed, except R2, which stays
    // linkable so the user can fix it.
    for (ELDouble* p : {&m_c1, &m_c2, &m_c3, &m_r1})
        ApplyMode(*p, parts ? ParamMode::kEntered : ParamMode::kCalculated, why);
    ApplyMode(m_r2, parts ? ParamMode::kEntered : ParamMode::kLinkable, why);
}

void ELO_LoopFilterP3C::OnBroadcast(int code, int arg) {
    ELO_LoopFilter::OnBroadcast(code, arg);
    if (code != kBroadcastDesignObjects) return;
    // Rounds the present values to the design's resistor and capacitor series.
    const int rs = GetContext().GetResistorSeries();
    const int cs = GetContext().GetCapacitorSeries();
    for (ELDouble* p : {&m_r1, &m_r2})
        p->SetValue(RoundToESeries(rs, p->Value()), true);
    for (ELDouble* p : {&m_c1, &m_c2, &m_c3})
        p->SetValue(RoundToESeries(cs, p->Value()), true);
}

// Z(f) = (a0 + j a1/f) / (1 + b2 f^2 + j b1 f) is Z(s) = (1 + s R1 C2) / (s Ct (1 + s B + s^2 A))
// with s = j 2 pi f, where b1 = 2 pi B and b2 = -(2 pi)^2 A. C1 and C3 are used as totals that
// include the VCO's input capacitance.
void ELO_LoopFilterP3C::UpdateCoefficients() {
    const double c1 = m_c1Total, c2 = m_c2.Value(), c3 = m_c3Total;
    const double r1 = m_r1.Value(), r2 = m_r2.Value();
    const double ct = c1 + c2 + c3;
    m_a0 = r1 * c2 / ct;
    m_a1 = -1.0 / (kTwoPi * ct);
    m_b1 = kTwoPi * (r1 * c2 * (c1 + c3) + r2 * c3 * (c1 + c2)) / ct;
    m_b2 = -kTwoPi * kTwoPi * r1 * r2 * c1 * c2 * c3 / ct;
    // Thermal noise 4kTR of each resistor, scaled by the square of its divider to the output; a
    // resistor with ELD_CHECKED set adds none.
    m_n1 = m_r1.HasFlag(ELD_CHECKED) ? 0.0 : kFourKT * r1 * (c2 / ct) * (c2 / ct);
    m_n2 = m_r2.HasFlag(ELD_CHECKED) ? 0.0 : kFourKT * r2 * ((c1 + c2) / ct) * ((c1 + c2) / ct);
    // R2's noise is shaped by 1 + m_s f^2 in NoiseDensity.
    const double s = kTwoPi * r1 * c1 * c2 / (c1 + c2);
    m_s = s * s;
    // Only R1's copy is refreshed here; m_r2Copy is set only in InitializeStates.
    m_r1Copy = r1;
}

std::complex<double> ELO_LoopFilterP3C::Impedance(double f) const {
    return std::complex<double>(m_a0, m_a1 / f) / std::complex<double>(1 + m_b2 * f * f, m_b1 * f);
}

void ELO_LoopFilterP3C::ImpedanceSweep(const NQRange& range, Vector<std::complex<double>>& out) const {
    NQRangeIterator it;
    // Indices outside out's count are skipped and leave those entries unchanged.
    for (range.Begin(it); it.valid; range.Next(it))
        if (it.index >= 0 && it.index < out.count) out[it.index] = Impedance(it.value);
}

double ELO_LoopFilterP3C::NoiseDensity(double f) const {
    // The two noise densities over |denominator|^2, the denominator of Impedance.
    return (m_n1 + m_n2 * (1 + m_s * f * f)) / std::norm(std::complex<double>(1 + m_b2 * f * f, m_b1 * f));
}

void ELO_LoopFilterP3C::SynthesizeComponents(NQRecalcManager* manager) {
    if (Mode() == kModeParts) {
        AnalyseParts(manager);
        return;
    }
    const double fc = m_loopBandwidth.Value();
    const double fz = m_zero.Value();
    const double fp = m_pole.Value();
    const double f3 = m_lastPole.Value();
    const double k = std::abs(LoopGainFactor(fc));
    if (k == 0.0 || !std::isfinite(k)) throw XRecalc(IDS_ZERO_LOOP_GAIN, "");

    // The total capacitance that makes |L(fc)| = 1: |L| = k/(2 pi fc Ct) * |1 + j fc/fz| / (|1 + j
    // fc/fp| * |1 + j fc/f3|), solved for Ct.
    const double ct = (k / (kTwoPi * fc)) * (fp * f3 / fz) *
                      std::sqrt((fz * fz + fc * fc) / ((fc * fc + fp * fp) * (f3 * f3 + fc * fc)));
    // t2 is the zero's time constant R1 C2; u and v are the sum and product of the two poles' time
    // constants.
    const double t2 = 1.0 / (kTwoPi * fz);
    const double u = (1.0 / fp + 1.0 / f3) / kTwoPi;
    const double v = 1.0 / (kTwoPi * kTwoPi * fp * f3);

    // Pole = last pole makes 4V - U^2 vanish: no cubic for R2 and a singular
    // calculated value. Refuse before anything is set.
    const double a3 = 4 * v - u * u;
    if (!(std::fabs(a3) > 1e-12 * u * u) || !PositiveFinite(ct)) ThrowPolesTooClose();

    // R2: the user's value is kept while it lies above the smallest R2 that
    // realises the poles; otherwise the design's own choice.
    CubicPolynomial r2Cubic(a3, 4 * u * u * u - 2 * t2 * u * u + 12 * t2 * v - 18 * u * v,
                            12 * t2 * t2 * v + 27 * v * v - t2 * t2 * u * u - 18 * t2 * u * v,
                            4 * t2 * t2 * t2 * v);
    double x = 0.0;
    // A minimum R2 is known only when the cubic prepares and has a positive root x; the minimum is
    // x / ct.
    const bool minimumKnown = r2Cubic.Prepare() != 0 && r2Cubic.PositiveRoot(x);
    enum class R2Choice { kAcceptUser, kMinimum, kCalculated } choice;
    double r2 = 0.0;
    // A user R2 above the minimum is kept; a smaller one is raised to the minimum.
    if (minimumKnown && m_r2.HasFlag(ELD_USER_VALUE)) {
        const double r = x / ct;
        if (r < m_r2.GetReferenceValue()) {
            choice = R2Choice::kAcceptUser;
            r2 = m_r2.GetReferenceValue();
        } else {
            choice = R2Choice::kMinimum;
            r2 = r;
        }
    } else {
        // Without a user value or without a minimum, R2 comes from this closed form in t2, u and
        // v.
        const double p = t2 * t2 / v;
        const double j = std::fabs(p - t2 * u / v + 1);
        const double l = (j + std::sqrt(j)) / p;
        const double m = 1 - l - l / std::sqrt(j);
        choice = R2Choice::kCalculated;
        r2 = v / (m * (1 - m - l) * t2 * ct);
    }
    if (!PositiveFinite(r2)) ThrowPolesTooClose();

    // The share y of Ct that C3' takes: the largest root in (0, 1) of the ratio cubic.
    const double q = r2 * ct;
    // Its roots are the shares y with q^2 y^3 - q (t2 + q) y^2 + q u y - v = 0. With one real
    // root, Root(0) is used; with three, the largest root in (0, 1), and y is replaced whenever it
    // lies outside.
    CubicPolynomial ratio(q * q, -q * (t2 + q), q * u, -v);
    const int roots = ratio.Prepare();
    if (roots == 0) ThrowPolesTooClose();
    double y = ratio.Root(0);
    auto inside = [](double r) { return r > 0 && r < 1; };
    if (roots == 3) {
        for (int i = 1; i < 3; ++i) {
            const double r = ratio.Root(i);
            if (!inside(y) || (inside(r) && r > y)) y = r;
        }
    }
    if (!inside(y)) ThrowPolesTooClose();

    const double c3Total = y * ct;
    // C1 follows from the poles' product, C2 is the remainder of Ct, and R1 places the zero at t2.
    const double c1 = ct * v / (y * q * t2);
    const double c2 = ct - c1 - c3Total;
    const double r1 = t2 / c2;
    if (!PositiveFinite(c1) || !PositiveFinite(c2) || !PositiveFinite(r1) || !PositiveFinite(c3Total))
        ThrowPolesTooClose();

    // R2 is stored only after every part has checked out, so a throw above leaves R2 as it was.
    switch (choice) {
    case R2Choice::kAcceptUser:
        m_r2.AcceptUserValue();
        break;
    case R2Choice::kMinimum:
        m_r2.SetValue(r2, true);
        break;
    case R2Choice::kCalculated:
        m_r2.SetCalculatedValue(r2);
        // A calculated value reaches a parameter that is not linkable (typed
        // parts loaded into modes 1 or 2) only through its own value.
        if (!m_r2.HasFlag(ELD_LINKABLE)) m_r2.SetValue(r2, true);
        break;
    }

    const double cvco = VcoInputCapacitance();
    const double c3 = c3Total - cvco;
    // A negative C3 means the VCO's input capacitance already exceeds the C3 total needed; C3 is
    // set to its minimum and the total to the VCO's capacitance before the throw, and the other
    // parts keep their old values.
    if (c3 < 0) {
        m_c3.SetValue(kMinimumC3, true);
        m_c3Total = cvco;
        throw XRecalc(IDS_C3_NEGATIVE, "");
    }
    m_c3Total = c3Total;
    m_c1Total = c1;
    m_c3.SetValue(c3, true);
    m_c1.SetValue(c1, true);
    m_c2.SetValue(c2, true);
    m_r1.SetValue(r1, true);
    UpdateCoefficients();
}

void ELO_LoopFilterP3C::AnalyseParts(NQRecalcManager* manager) {
    // Every part must be positive and finite before any coefficient is derived.
    for (ELDouble* p : {&m_c1, &m_c2, &m_c3, &m_r1, &m_r2}) {
        if (!PositiveFinite(p->Value()))
            throw XRecalc(IDS_LOOP_FILTER_ERROR,
                          std::string(" Value of '") + p->GetName() + "' must be above 0");
    }
    m_c3Total = m_c3.Value() + VcoInputCapacitance();
    m_c1Total = m_c1.Value();
    UpdateCoefficients();
    const double zero = 1.0 / (kTwoPi * m_r1.Value() * m_c2.Value());
    // The pole frequencies are the roots of b2 f^2 + b1 f - 1 = 0, real while d >= 0; since b2 <
    // 0, the first is the smaller of the two.
    const double d = m_b1 * m_b1 + 4 * m_b2;
    if (d < 0) throw XRecalc(IDS_INTERNAL_ERROR, ": P3C disc < 0");
    const double pole = (std::sqrt(d) - m_b1) / (2 * m_b2);
    const double lastPole = (-std::sqrt(d) - m_b1) / (2 * m_b2);
    m_zero.SetValue(zero, true);
    m_pole.SetValue(pole, true);
    m_lastPole.SetValue(lastPole, true);
    // If the search fails, the margin passed in keeps its old value.
    double pm = m_phaseMargin.Value();
    const double fc = SearchLoopBandwidth(manager, &pm);
    m_loopBandwidth.SetValue(fc, true);
    m_phaseMargin.SetValue(pm, true);
    UpdateCoefficients();
}

// Reserves three consecutive state slots: node1 is the pump node across C1, node2 is C2's top (via
// R1), and node3 is C3 and the output (via R2).
void ELO_LoopFilterP3C::AssignStateIndices(int* next) {
    m_node1 = *next;
    m_node2 = *next + 1;
    m_node3 = *next + 2;
    *next += 3;
}

// Every node starts at v: a settled loop has no current through R1 or R2.
double ELO_LoopFilterP3C::InitializeStates(IntegrationContext&, double* state, double v) {
    state[m_node1] = state[m_node2] = state[m_node3] = v;
    m_r1Copy = m_r1.Value();
    m_r2Copy = m_r2.Value();
    // The parts may have changed since the last run: the modes are taken again.
    m_longest = StepFactors{};
    PrepareModes();
    return v;
}

void ELO_LoopFilterP3C::PrepareModes() {
    const double c[3] = {m_c1Total, m_c2.Value(), m_c3Total};
    const double g1 = 1 / m_r1Copy, g2 = 1 / m_r2Copy;
    const double ct = c[0] + c[1] + c[2];
    m_invCt = 1 / ct;
    // The rates at which C2 and C3 relax through R1 and R2 while the pump node is held;
    // SaturatedStep uses them.
    m_settle2 = g1 / c[1];
    m_settle3 = g2 / c[2];
    // S = C^-1/2 G C^-1/2, symmetric; its rates are 0 (equal node voltages)
    // and the two roots of mu^2 - trace mu + product, whose product is the
    // sum of S's principal 2 x 2 minors.
    const double s00 = (g1 + g2) / c[0], s11 = g1 / c[1], s22 = g2 / c[2];
    const double s01 = -g1 / std::sqrt(c[0] * c[1]), s02 = -g2 / std::sqrt(c[0] * c[2]);
    const double trace = s00 + s11 + s22;
    // fast and slow are the two non-zero rates; slow is taken as product/fast to avoid the
    // cancellation of the minus root. Example: all C = 1 and G = 1 give trace 4 and product 3,
    // hence rates 3 and 1.
    const double product = g1 * g2 * ct / (c[0] * c[1] * c[2]);
    const double fast = (trace + std::sqrt(std::max(0.0, trace * trace - 4 * product))) / 2;
    const double slow = product / fast;
    using Vec = std::array<double, 3>;
    auto cross = [](const Vec& a, const Vec& b) {
        return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto unit = [&dot](Vec a) {
        const double n = std::sqrt(dot(a, a));
        for (double& x : a)
            x /= n;
        return a;
    };
    // The equal-voltage mode in the C^1/2 coordinates where S is symmetric, normalised.
    const Vec q0 = {std::sqrt(c[0] / ct), std::sqrt(c[1] / ct), std::sqrt(c[2] / ct)};
    // The fast mode: S - fast I has rank 2, and the cross product of two of
    // its rows (the largest of the three) is the mode. Equal rates leave any
    // pair of directions across q0: then the largest cross of q0 with an axis.
    const Vec rows[3] = {{s00 - fast, s01, s02}, {s01, s11 - fast, 0.0}, {s02, 0.0, s22 - fast}};
    Vec q1{};
    double best = 0.0;
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        const Vec x = cross(rows[a], rows[b]);
        if (const double n = dot(x, x); n > best) best = n, q1 = x;
    }
    const double scale = dot(rows[0], rows[0]) + dot(rows[1], rows[1]) + dot(rows[2], rows[2]);
    // A cross product that is tiny next to the rows' size means the two rates coincide, and any
    // direction across q0 will do.
    if (!(best > 1e-24 * scale * scale)) {
        best = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            Vec e{};
            e[axis] = 1.0;
            const Vec x = cross(q0, e);
            if (const double n = dot(x, x); n > best) best = n, q1 = x;
        }
    }
    // Exactly across the equal-voltage mode, then the third mode across both.
    const double along = dot(q1, q0);
    for (int i = 0; i < 3; ++i)
        q1[i] -= along * q0[i];
    q1 = unit(q1);
    const Vec q2 = unit(cross(q0, q1));
    m_modeRate[0] = fast;
    m_modeRate[1] = slow;
    m_g1 = g1, m_g2 = g2;
    m_invC1 = 1 / c[0], m_invC2 = 1 / c[1], m_invC3 = 1 / c[2];
    // Twice each node's diagonal rate is the absolute row sum of C^-1 G and bounds every mode's
    // rate; m_shortReach is the step at which that bound times dt reaches kShortExponent.
    m_rowSum = std::max({2 * (g1 + g2) / c[0], 2 * g1 / c[1], 2 * g2 / c[2]});
    m_shortReach = kShortExponent / m_rowSum;
    for (int m = 0; m < 2; ++m) {
        const Vec& q = m == 0 ? q1 : q2;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m_projector[m][i][j] = std::sqrt(c[j] / c[i]) * q[i] * q[j];
        for (int i = 0; i < 3; ++i) {
            // modeIn turns voltages into the mode's amplitude and modeOut turns the amplitude back
            // into voltages.
            m_modeIn[m][i] = q[i] * std::sqrt(c[i]);
            m_modeOut[m][i] = q[i] / std::sqrt(c[i]);
        }
        // How fast pump current drives the mode's amplitude, since the pump feeds node1 only.
        m_pumpShare[m] = m_modeIn[m][0] / c[0];
        // How the mode's amplitude and the pump current enter the step mean of node3, weighted by
        // phi2.
        m_meanRate[m] = -m_modeRate[m] * m_modeOut[m][2];
        m_meanPumpRate[m] = m_modeOut[m][2] * m_pumpShare[m];
    }
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 3; ++i) {
            // pumpColumn is node i's voltage per unit of pump charge in the mode; tuningRow is
            // node3's share of each node's voltage in the mode.
            m_pumpColumn[m][i] = m_projector[m][i][0] / c[0];
            m_tuningRow[m][i] = m_projector[m][2][i];
        }
}

// Roots of the closed loop's characteristic polynomial built from the parts and the loop factor k.
// Returns 0 for an unusable part or k, or when no pole pair rings.
double ELO_LoopFilterP3C::ClosedLoopSettlingSpan(double k) const {
    const double c1 = m_c1Total, c2 = m_c2.Value(), c3 = m_c3Total;
    const double r1 = m_r1.Value(), r2 = m_r2.Value();
    for (double x : {c1, c2, c3, r1, r2, k})
        if (!PositiveFinite(x)) return 0.0;
    const std::vector<std::complex<double>> poles = PolynomialRoots(
        {k, k * r1 * c2, c1 + c2 + c3, r1 * c2 * (c1 + c3) + r2 * c3 * (c1 + c2), r1 * r2 * c1 * c2 * c3});
    double span = 0.0;
    for (const std::complex<double>& p : poles) {
        // A pair whose imaginary part is rounding around a real pole does not ring.
        const double omega = std::abs(p.imag());
        if (!(omega > 1e-6 * std::abs(p))) continue;
        // Near critical damping the period grows without bound while the
        // envelope falls ever faster: the span is where either has settled.
        const double sigma = -p.real();
        const double period = kTwoPi / omega;
        // Example: sigma = 1e4 and omega = 2 pi 1e3 give a period of 1 ms and 20/sigma = 2 ms, so
        // the pair adds 1 ms.
        span = std::max(span, sigma > 0 ? std::min(period, kSettledEnvelope / sigma) : period);
    }
    return span;
}

double ELO_LoopFilterP3C::OutputVoltage(const double* state) const {
    return state[m_node3];
}

namespace {
// e^z - 1, phi1(z) = (e^z - 1) / z and phi2(z) = (e^z - 1 - z) / z^2 for
// z <= 0: near 0 by their series (to z^6, which leaves below 1e-18 there),
// where the differences would cancel; elsewhere from exp, whose rounding
// near 1 the subtraction keeps absolute (a few 1e-16 of the result).
inline void PhiFunctions(double z, double* em1, double* phi1, double* phi2) {
    // Below |z| = 0.01 the series is used; the exp form would lose digits to cancellation there.
    if (std::abs(z) < 1e-2) {
        *phi1 =
            1 + z * (1.0 / 2 + z * (1.0 / 6 + z * (1.0 / 24 + z * (1.0 / 120 + z * (1.0 / 720 + z / 5040)))));
        *phi2 =
            1.0 / 2 +
            z * (1.0 / 6 + z * (1.0 / 24 + z * (1.0 / 120 + z * (1.0 / 720 + z * (1.0 / 5040 + z / 40320)))));
        *em1 = z * *phi1;
        return;
    }
    *em1 = std::exp(z) - 1;
    const double inverse = 1 / z;
    *phi1 = *em1 * inverse;
    *phi2 = (*em1 - z) * inverse * inverse;
}
} // namespace

const ELO_LoopFilterP3C::StepFactors& ELO_LoopFilterP3C::ComputeFactors(double dt) {
    if (!(dt > 0) || !std::isfinite(dt)) [[unlikely]]
        TimestepFailure();
    StepFactors& k = m_longest;
    ++m_factorsComputed;
    double em1[2], phi1[2], phi2[2], z[2];
    for (int m = 0; m < 2; ++m) {
        z[m] = -m_modeRate[m] * dt;
        PhiFunctions(z[m], &em1[m], &phi1[m], &phi2[m]);
    }
    const double(&p)[2][3][3] = m_projector;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            k.phi[i][j] = (i == j ? 1.0 : 0.0) + em1[0] * p[0][i][j] + em1[1] * p[1][i][j];
        // Node i's voltage change per amp of constant pump current over dt.
        k.gamma[i] = dt * (m_invCt + phi1[0] * m_pumpColumn[0][i] + phi1[1] * m_pumpColumn[1][i]);
        // phi1 - 1 = z phi2, without the cancellation.
        k.rho[i] =
            (i == 2 ? 1.0 : 0.0) + z[0] * phi2[0] * m_tuningRow[0][i] + z[1] * phi2[1] * m_tuningRow[1][i];
    }
    // The equal-voltage mode rises linearly, so its mean over the step is half its rise.
    k.gammaMean = dt * (0.5 * m_invCt + phi2[0] * m_pumpColumn[0][2] + phi2[1] * m_pumpColumn[1][2]);
    k.dt = dt;
    return k;
}

// Exact step of the linear RC network under the record's constant pump current, computed without
// cached factors. The state is written even when CheckVoltage refuses the pump node's voltage and
// returns 0.
int ELO_LoopFilterP3C::OneOffStep(IntegrationContext& record, double* state, const double* oldState,
                                  int node1, int node2, int node3) {
    const double dt = record.dt;
    if (!(dt > 0) || !std::isfinite(dt)) [[unlikely]]
        TimestepFailure();
    ++m_factorsComputed;
    const double v1 = oldState[node1], v2 = oldState[node2], v3 = oldState[node3];
    const double i = record.pumpCurrent;
    // The equal-voltage mode's share, then each decaying mode's.
    const double charge = dt * m_invCt * i;
    double w1 = charge, w2 = charge, w3 = charge, mean = 0.5 * charge;
    for (int m = 0; m < 2; ++m) {
        double em1 = 0.0, phi1 = 0.0, phi2 = 0.0;
        PhiFunctions(-m_modeRate[m] * dt, &em1, &phi1, &phi2);
        // a is the mode's amplitude at the start; b is its change, decay em1 * a plus the pump's
        // drive over the step.
        const double a = m_modeIn[m][0] * v1 + m_modeIn[m][1] * v2 + m_modeIn[m][2] * v3;
        const double b = em1 * a + dt * phi1 * m_pumpShare[m] * i;
        w1 += m_modeOut[m][0] * b;
        w2 += m_modeOut[m][1] * b;
        w3 += m_modeOut[m][2] * b;
        mean += dt * phi2 * (m_meanRate[m] * a + m_meanPumpRate[m] * i);
    }
    // The old voltages are added last, so every w holds the change until here.
    w1 += v1, w2 += v2, w3 += v3;
    state[node1] = w1;
    state[node2] = w2;
    state[node3] = w3;
    record.outputVoltage = w3;
    // The mean of node3 over the step, which the VCO integrates for its phase.
    record.meanOutputVoltage = v3 + mean;
    return record.CheckVoltage(w1);
}

// The rate of node3 where its slope is zero, e^((mu1 - mu0) t) = -(mu1 c1)/(mu0 c0); false when
// that ratio is not positive or the rates are equal.
bool ELO_LoopFilterP3C::RateAtItsTurn(const double* from, int node1, int node2, int node3, double i,
                                      double* rate) const {
    const double c0 = TuningRateShare(from, node1, node2, node3, i, 0);
    const double c1 = TuningRateShare(from, node1, node2, node3, i, 1);
    const double mu0 = m_modeRate[0], mu1 = m_modeRate[1];
    const double ratio = -(mu1 * c1) / (mu0 * c0);
    if (!(ratio > 0) || !(mu0 != mu1)) return false;
    const double t = std::log(ratio) / (mu1 - mu0);
    *rate = i * m_invCt + c0 * std::exp(-mu0 * t) + c1 * std::exp(-mu1 * t);
    return true;
}

int ELO_LoopFilterP3C::TuningTurns(const double* from, int node1, int node2, int node3, double i, double h,
                                   double turns[2]) const {
    const double drift = i * m_invCt;
    const double c0 = TuningRateShare(from, node1, node2, node3, i, 0);
    const double c1 = TuningRateShare(from, node1, node2, node3, i, 1);
    const double mu0 = m_modeRate[0], mu1 = m_modeRate[1];
    auto voltage = [&](double t) {
        // The integral of the rate drift + c0 e^(-mu0 t) + c1 e^(-mu1 t), written with expm1 for
        // accuracy near t = 0.
        return from[node3] + drift * t - c0 / mu0 * std::expm1(-mu0 * t) - c1 / mu1 * std::expm1(-mu1 * t);
    };
    if (!(mu0 != mu1) || c0 == 0) return 0; // one mode's rate alone never turns
    // Where the two exponentials' terms of the rate (drift 0) or of its
    // slope cancel: e^((mu1 - mu0) t) = -c1 / c0, or -(mu1 c1) / (mu0 c0).
    auto cancel = [&](double ratio) { return ratio > 0 ? std::log(ratio) / (mu1 - mu0) : -1.0; };
    if (drift == 0) {
        const double t = cancel(-c1 / c0);
        if (!(t > 0 && t < h)) return 0;
        turns[0] = voltage(t);
        return 1;
    }
    // With the pump on the rate turns at most once; on each side of that it
    // is monotone and crosses 0 at most once, where Newton's method, kept
    // inside the bracket, finds it to 1e-9 of the step (v3 there moves with
    // the square of the time's error).
    double ends[3] = {0.0, h, h};
    int stretches = 1;
    // Splits (0, h) where the rate's slope is zero, so the rate is monotone on each stretch.
    if (const double t = cancel(-(mu1 * c1) / (mu0 * c0)); t > 0 && t < h) ends[1] = t, stretches = 2;
    auto rate = [&](double t, double* slope) {
        const double e0 = c0 * std::exp(-mu0 * t), e1 = c1 * std::exp(-mu1 * t);
        *slope = -mu0 * e0 - mu1 * e1;
        return drift + e0 + e1;
    };
    int found = 0;
    double slope = 0.0;
    double a = 0.0, rateA = rate(0.0, &slope);
    for (int s = 0; s < stretches; ++s) {
        const double b = ends[s + 1];
        const double rateB = rate(b, &slope);
        // Only a strict sign change counts; a rate that touches 0 at a stretch end adds no turn.
        if ((rateA < 0 && rateB > 0) || (rateA > 0 && rateB < 0)) {
            double low = a, high = b, rateLow = rateA;
            // Starts Newton from the secant estimate across the stretch.
            double t = a + (b - a) * rateA / (rateA - rateB);
            const double close = 1e-9 * h;
            for (int k = 0; k < 60 && high - low > close; ++k) {
                const double r = rate(t, &slope);
                if (r == 0) break;
                // Keeps the bracket around the sign change so a fallback bisection stays inside
                // it.
                if ((r < 0) == (rateLow < 0))
                    low = t, rateLow = r;
                else
                    high = t;
                double next = slope != 0 ? t - r / slope : 0.5 * (low + high);
                if (!(next > low && next < high)) next = 0.5 * (low + high);
                const bool done = std::abs(next - t) <= close;
                t = next;
                if (done) break;
            }
            // At most one turn per stretch, so at most two in all.
            turns[found++] = voltage(t);
        }
        a = b;
        rateA = rateB;
    }
    return found;
}

// The pump node is held at the boundary voltage; node2 and node3 relax toward it independently and
// exactly at their own rates. Example: settle3 * dt = 1 moves node3 63% of its gap, and its mean
// lies 63% of the old gap from vb. The step is always accepted.
int ELO_LoopFilterP3C::SaturatedStep(IntegrationContext& record, double* state, double v2Old, double v3Old,
                                     int node1, int node2, int node3) const {
    const double dt = record.dt;
    if (!(dt > 0) || !std::isfinite(dt)) TimestepFailure();
    const double vb = record.boundaryVoltage;
    const double z3 = -m_settle3 * dt;
    double em3 = 0.0, phi1 = 0.0, phi2 = 0.0;
    PhiFunctions(z3, &em3, &phi1, &phi2);
    state[node1] = vb;
    state[node2] = vb + (v2Old - vb) * std::exp(-m_settle2 * dt);
    state[node3] = vb + (v3Old - vb) * (1.0 + em3);
    record.outputVoltage = state[node3];
    record.meanOutputVoltage = vb + (v3Old - vb) * phi1;
    return 1;
}

void ELO_LoopFilterP3C::TimestepFailure() {
    throw XRecalc(IDS_INTERNAL_ERROR, ": P3C BE Timestep");
}
