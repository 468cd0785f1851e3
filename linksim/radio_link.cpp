/*
 * Computes a radio link budget. The free functions give each propagation model's path loss as a
 * gain in dB, and the inverse: the distance at which a given loss is spent. ELORadioLink reads the
 * transmitter, receiver and channel inputs on each pass and caches the level, gains, effective
 * sensitivity, frequency and path loss. It then sets the link margin and the maximum range.
 * MarginAt, the margin curve and the "LinkCalc" text read those cached figures, so they follow the
 * last Recalculate. A link left out of the design sets kDisabled, which stops both the pass and
 * the curve.
 */
#include "linksim/radio_link.h"

#include "chipdata/design_context.h"
#include "chipdata/wiz_data.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/numbers/range.h"
#include "linksim/link_common.h"
#include "linksim/link_seams.h"
#include "platform/format.h"
#include "synth/channel_frequency.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {
// Written as !(x > 0) so that NaN fails as well as zero and negatives; infinities are rejected
// too, and the message names the parameter.
void RequirePositive(double x, const char* name) {
    if (!(x > 0) || !std::isfinite(x)) throw XRecalc(0, Format("\"%s\" must be greater than 0", name));
}
} // namespace

double FreeSpacePathLoss(double f, double d) {
    const double lambda = kSpeedOfLight / f;
    // Example: f = 300 MHz gives lambda = 1 m; at d = 100 m the ratio is 1/1256.6 and the result
    // about -62 dB. It turns positive below d = lambda/(4 pi).
    return 20 * std::log10(lambda / (4 * std::numbers::pi * d));
}

double TwoRayCrossover(double f, double ht, double hr) {
    const double lambda = kSpeedOfLight / f;
    // Example: at 300 MHz (lambda 1 m) with both antennas 2 m high, the crossover is 4 pi * 4,
    // about 50.3 m.
    return 4 * std::numbers::pi * ht * hr / lambda;
}

double TwoRayPathLoss(double f, double ht, double hr, double d) {
    if (d <= TwoRayCrossover(f, ht, hr)) return FreeSpacePathLoss(f, d);
    // Falls 40 dB per decade of distance. At 100 m with 2 m heights it gives 20 log10(4/10000),
    // about -68 dB, against -62 dB for free space at 300 MHz.
    return 20 * std::log10(ht * hr / (d * d));
}

double ExponentPathLoss(double f, double d, double n) {
    const double lambda = kSpeedOfLight / f;
    return 20 * std::log10(lambda / (4 * std::numbers::pi)) - 10 * n * std::log10(d);
}

double RangeAtPathLoss(int model, double f, double ht, double hr, double n, double allowed) {
    switch (model) {
    case kFreeSpace:
        // Solves 20 log10(lambda/(4 pi d)) = -allowed for d. Example: lambda 1 m and allowed 62 dB
        // give 0.0796 * 10^3.1, about 100 m.
        return kSpeedOfLight / f / (4 * std::numbers::pi) * std::pow(10.0, allowed / 20);
    case kTwoRay: {
        // The path loss falls steadily with the distance and the two laws
        // meet at the crossover: the free-space distance answers while it
        // lies within it.
        const double near = RangeAtPathLoss(kFreeSpace, f, ht, hr, n, allowed);
        if (near <= TwoRayCrossover(f, ht, hr)) return near;
        // Solves 20 log10(ht hr / d^2) = -allowed. With 2 m heights and allowed 68 dB this gives 2
        // * 10^1.7, about 100 m.
        return std::sqrt(ht * hr) * std::pow(10.0, allowed / 40);
    }
    case kPathLossExponent:
        return std::pow(10.0,
                        (allowed + 20 * std::log10(kSpeedOfLight / f / (4 * std::numbers::pi))) / (10 * n));
    default:
        // Recalculate keeps the previous maximum range when this NaN comes back.
        return std::numeric_limits<double>::quiet_NaN();
    }
}

ELORadioLink::ELORadioLink(QELDesignContext& context)
    : ELObject(context, "RADIO_LINK"), m_linkSchematic(this, "LinkSchematic", kLinkSchematic),
      m_linkCalc("LinkCalc", this, kLinkCalc), m_linkComments("LinkComments", this, kLinkComments),
      m_marginPlaceholder(this, "MarginVsDistance", kMarginPlot, 0) {
    // The "Radio Link" heading and "Max Range" are added as kNotStored; Recalculate sets the
    // maximum range.
    AddParameter(m_radioLink, "Radio Link", kRadioLink, 0, kNotStored);
    AddParameter(m_propModel, "Prop. Model", kPropModel, 1);
    AddParameter(m_txHeight, "Tx height", kTxHeight, 1);
    AddParameter(m_rxHeight, "Rx height", kRxHeight, 1);
    AddParameter(m_exponent, "Exponent", kExponent, 1);
    AddParameter(m_range, "Req'd Range", kRange, 1);
    AddParameter(m_fadeMargin, "Fade Margin", kFadeMargin, 1);
    AddParameter(m_linkMargin, "Link Margin", kLinkMargin, 1);
    AddParameter(m_maxRange, "Max Range", kMaxRange, 0, kNotStored);
    SetTemplateVariableChangeFlag(1);
    AddChildReference(&m_linkSchematic);
    AddChildReference(&m_linkCalc);
    AddChildReference(&m_linkComments);
    AddChildReference(&m_marginPlaceholder);
    m_linkSchematic.m_text = "Link01";
    // The heights and distance bind the parameters themselves, so the diagram shows their current
    // values; Recalculate writes the other labels' texts. Every label starts left alone until
    // ShowLabels sets its mode.
    const std::pair<const char*, NQStringSource*> labels[] = {{"Tx Data", &m_txDataLabel},
                                                              {"TxFilter", &m_txFilterLabel},
                                                              {"TxAntGain", &m_txAntGainLabel},
                                                              {"RxFilter", &m_rxFilterLabel},
                                                              {"RxAntGain", &m_rxAntGainLabel},
                                                              {"Receiver Mode", &m_rxModeLabel},
                                                              {"Receiver Sensitivity", &m_rxSensitivityLabel},
                                                              {"TxAntHeight", &m_txHeight},
                                                              {"RxAntHeight", &m_rxHeight},
                                                              {"Distance", &m_range}};
    for (const auto& [name, text] : labels)
        AddLabel(m_linkSchematic, name, text, kLabelLeftAlone);
}

int ELORadioLink::OnUpdate(int itemId) {
    if (itemId == kPropModel) ShowLabels();
    return ELObject::OnUpdate(itemId);
}

void ELORadioLink::ShowLabels() {
    const int model = m_propModel.GetSelectedId();
    const bool knownModel = model == kFreeSpace || model == kPathLossExponent || model == kTwoRay;
    SetLabelModes([&](const ELLabelRow& row) {
        // A link that is off (a transmitter-only design) leaves its drawing alone.
        if (IsDisabled()) return kLabelLeftAlone;
        // Only the two-ray model uses the antenna heights; an unknown model keeps what is shown.
        if (row.text == &m_txHeight || row.text == &m_rxHeight) {
            // An unknown model keeps a height label's mode, except that a label still left alone
            // becomes shown.
            if (!knownModel) return row.mode == kLabelLeftAlone ? kLabelShown : row.mode;
            return model == kTwoRay ? kLabelShown : kLabelHidden;
        }
        return kLabelShown;
    });
}

void ELORadioLink::Recalculate(NQRecalcManager*, int) {
    if (DesignChanged()) {
        const bool txOnly = IsLeftOutOfDesign();
        // The disabled bit is recomputed only when the design changed, and the other bits of
        // m_flags are kept. The "Radio Link" row hides for a link left out of the design.
        m_flags = txOnly ? (m_flags | kDisabled) : (m_flags & ~kDisabled);
        m_radioLink.ShowRow(!txOnly);
    }
    ShowLabels();
    m_exponent.SetIgnoredBecause(m_propModel.GetSelectedId() == kPathLossExponent
                                     ? ""
                                     : "Used only when Propagation Model is \"Path Loss Exponent\".");
    for (ELDouble* height : {&m_txHeight, &m_rxHeight})
        height->SetIgnoredBecause(
            m_propModel.GetSelectedId() == kTwoRay ? "" : "Used only when Propagation Model is \"Two Ray\".");
    // A disabled link stops after the labels and ignored marks, leaving the cached figures, margin
    // and maximum range of the last enabled pass.
    if (IsDisabled()) return;

    ITransmitterLink& tx = m_transmitter.Get();
    IReceiverLink& rx = m_receiver.Get();
    m_txLevel = tx.GetRadiatedLevel();
    m_txAntGain = tx.GetAntennaGain();
    m_rxAntGain = rx.GetAntennaGain();
    // The receiver's filter loss is folded into the sensitivity here; the margin, the curve and
    // the report all use the sum.
    m_sensitivity = rx.GetSensitivity() + rx.GetFilterLoss();

    m_frequency = m_channel.Get().GetFrequency();
    const double d = m_range.Value();
    const int model = m_propModel.GetSelectedId();
    // Each known model checks the inputs its law divides by or takes the logarithm of. A failure
    // throws before the path loss, margin and maximum range change.
    switch (model) {
    case kFreeSpace:
    case kPathLossExponent:
        RequirePositive(m_frequency, "Frequency");
        RequirePositive(d, "Req'd Range");
        break;
    case kTwoRay:
        RequirePositive(m_frequency, "Frequency");
        RequirePositive(m_txHeight.Value(), "Tx height");
        RequirePositive(m_rxHeight.Value(), "Rx height");
        RequirePositive(d, "Req'd Range");
        break;
    default:
        break; // an unknown model keeps the previous path loss
    }
    // An unknown model leaves m_pathLoss from the previous pass, or 0 on the first.
    if (model == kFreeSpace || model == kTwoRay || model == kPathLossExponent) m_pathLoss = PathLossAt(d);
    // Example: a 10 dBm level, 0 dB gains, -62 dB path loss, 10 dB fade margin and -100 dBm
    // sensitivity give 10 - 62 - 10 + 100 = 38 dB.
    m_linkMargin.SetValue(
        m_txAntGain + m_txLevel + m_pathLoss + m_rxAntGain - m_fadeMargin.Value() - m_sensitivity, true);
    // The path loss the budget can spend with the fade margin kept.
    const double allowed = m_txAntGain + m_txLevel + m_rxAntGain - m_fadeMargin.Value() - m_sensitivity;
    const double maxRange = RangeAtPathLoss(model, m_frequency, m_txHeight.Value(), m_rxHeight.Value(),
                                            m_exponent.Value(), allowed);
    if (std::isfinite(maxRange)) m_maxRange.SetValue(maxRange, true);

    m_txDataLabel.SetText(m_wizData.Get().GetDataRateText().c_str());
    const TransmitterLinkTexts txTexts = tx.GetLinkTexts();
    const ReceiverLinkTexts rxTexts = rx.GetLinkTexts();
    m_txFilterLabel.SetText(txTexts.filterLoss.c_str());
    m_txAntGainLabel.SetText(txTexts.antennaGain.c_str());
    m_rxFilterLabel.SetText(rxTexts.filterLoss.c_str());
    m_rxAntGainLabel.SetText(rxTexts.antennaGain.c_str());
    m_rxModeLabel.SetText(rxTexts.rxMode.c_str());
    m_rxSensitivityLabel.SetText(rxTexts.sensitivity.c_str());
}

double ELORadioLink::PathLossAt(double d) const {
    switch (const_cast<ELModel&>(m_propModel).GetSelectedId()) {
    case kFreeSpace:
        return FreeSpacePathLoss(m_frequency, d);
    case kTwoRay:
        return TwoRayPathLoss(m_frequency, m_txHeight.Value(), m_rxHeight.Value(), d);
    case kPathLossExponent:
        return ExponentPathLoss(m_frequency, d, m_exponent.Value());
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// The same sum as the link margin in Recalculate, with the path loss taken at d; the inputs are
// those cached by the last pass.
double ELORadioLink::MarginAt(double d) const {
    return m_txAntGain + m_txLevel + PathLossAt(d) + m_rxAntGain - m_fadeMargin.Value() - m_sensitivity;
}

NQResult* ELORadioLink::CreateResultOnDemand(int index, const NQRange*) {
    // Only the margin curve is made on demand. Its first range, 1 m to 1000 m, is replaced by
    // FillMarginCurve.
    if (index != kMarginPlot) return nullptr;
    auto* r = new NQRealResult(kMarginPlot, "MarginVsDistance", this, -1);
    r->SetRange(new NQLogarithmicRange(1, 1000, kMarginPointsPerDecade));
    r->m_xLabel = "Distance";
    r->m_xUnit = "m";
    r->m_yLabel = "Link Margin";
    r->m_yUnit = "dB";
    r->m_label = "Link Margin";
    r->m_displayFlags |= kPlotYNoMultipliers | kPlotAutoscaleOnAttach;
    return r;
}

int ELORadioLink::FillMarginCurve(NQRealResult& result) const {
    // A disabled link or an unknown model (NaN path loss) gives no curve.
    if (IsDisabled() || !std::isfinite(PathLossAt(m_range.Value()))) return 0;
    // Four decades that end at least twice as far as the farther of the
    // required and the maximum range, so that the curve's crossing of 0 dB
    // lies inside.
    const double farthest = std::max(m_range.Value(), m_maxRange.Value());
    // Example: a required 100 m and a maximum of 7958 m give log10(15916), about 4.2, rounded up
    // to 5, so the curve runs from 10 m to 100 km.
    const double top = std::ceil(std::log10(2 * farthest));
    auto* range =
        new NQLogarithmicRange(std::pow(10.0, top - 4), std::pow(10.0, top), kMarginPointsPerDecade);
    result.SetRange(range);
    const int n = range->GetCount();
    result.m_state = 1;
    result.m_values.dimension(n);
    for (int i = 0; i < n; ++i)
        result.m_values[i] = MarginAt(range->ValueAt(i));
    return 1;
}

int ELORadioLink::ComputeResult(NQResult* result, int) {
    switch (result->m_index) {
    // The schematic keeps its diagram name and the comments result writes nothing; both report
    // success.
    case kLinkSchematic:
        m_linkSchematic.m_text = "Link01";
        return 1;
    case kLinkCalc:
        return WriteLinkBudget();
    case kLinkComments:
        return 1;
    case kMarginPlot:
        return FillMarginCurve(static_cast<NQRealResult&>(*result));
    default:
        return 0;
    }
}

void ELORadioLink::SerializeLeadingFields(Archive& ar, WORD) {
    // Only the flags are kept ahead of the parameters, stored and read in the same place whatever
    // the version.
    if (ar.IsStoring())
        ar << m_flags;
    else
        ar >> m_flags;
}
