#include "linksim/radio_link.h"

#include "chipdata/design_context.h"
#include "chipdata/wiz_data.h"
#include "core/exceptions.h"
#include "core/numbers/eng_numbers.h"
#include "linksim/link_common.h"
#include "linksim/link_seams.h"
#include "platform/format.h"
#include "synth/channel_frequency.h"

#include <cmath>
#include <numbers>

namespace {
const char* const kDiagramPath = "RADIO_LINK.LinkSchematic";

void RequirePositive(double x, const char* name) {
    if (!(x > 0) || !std::isfinite(x)) throw XRecalc(0, Format("\"%s\" must be greater than 0", name));
}
} // namespace

double FreeSpacePathLoss(double f, double d) {
    const double lambda = kSpeedOfLight / f;
    return 20 * std::log10(lambda / (4 * std::numbers::pi * d));
}

double TwoRayPathLoss(double ht, double hr, double d) {
    return 20 * std::log10(ht * hr / (d * d));
}

double ExponentPathLoss(double f, double d, double n) {
    const double lambda = kSpeedOfLight / f;
    return 20 * std::log10(lambda / (4 * std::numbers::pi)) - 10 * n * std::log10(d);
}

ELORadioLink::ELORadioLink(QELDesignContext& context)
    : ELObject(context, "RADIO_LINK"), m_linkSchematic(this, "LinkSchematic", kLinkSchematic),
      m_linkCalc("LinkCalc", this, kLinkCalc), m_linkComments("LinkComments", this, kLinkComments) {
    AddParameter(m_radioLink, "Radio Link", kRadioLink, 0, kNotStored);
    AddParameter(m_propModel, "Prop. Model", kPropModel, 1);
    AddParameter(m_txHeight, "Tx height", kTxHeight, 1);
    AddParameter(m_rxHeight, "Rx height", kRxHeight, 1);
    AddParameter(m_exponent, "Exponent", kExponent, 1);
    AddParameter(m_range, "Req'd Range", kRange, 1);
    AddParameter(m_fadeMargin, "Fade Margin", kFadeMargin, 1);
    AddParameter(m_linkMargin, "Link Margin", kLinkMargin, 1);
    SetTemplateVariableChangeFlag(1);
    AddChildReference(&m_linkSchematic);
    AddChildReference(&m_linkCalc);
    AddChildReference(&m_linkComments);
    m_linkSchematic.m_text = "Link01";
}

int ELORadioLink::OnUpdate(int itemId) {
    if (itemId == kPropModel) ShowHeightLabels();
    return ELObject::OnUpdate(itemId);
}

void ELORadioLink::ShowHeightLabels() {
    IResultDiagram* diagram = m_pDiagrams ? m_pDiagrams->FindResultDiagram(kDiagramPath) : nullptr;
    if (!diagram) return;
    const int id = m_propModel.GetSelectedId();
    if (id == kFreeSpace || id == kPathLossExponent || id == kTwoRay) {
        const int mode = id == kTwoRay ? 1 : 0;
        diagram->LinkComponent("TxAntHeight", mode);
        diagram->LinkComponent("RxAntHeight", mode);
    }
    diagram->Repaint();
}

void ELORadioLink::BindLabels() {
    IResultDiagram* diagram = m_pDiagrams ? m_pDiagrams->FindResultDiagram(kDiagramPath) : nullptr;
    if (!diagram) return;
    if (diagram == m_pBoundDiagram && diagram->GetReloadCount() == m_reloadCount) return;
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
    for (const auto& [name, source] : labels)
        if (ELStringView* view = diagram->LinkComponent(name, 1)) source->AttachView(view);
    m_pBoundDiagram = diagram;
    m_reloadCount = diagram->GetReloadCount();
    ShowHeightLabels();
}

void ELORadioLink::Recalculate(NQRecalcManager*, int) {
    QELDesignContext& c = GetContext();
    if (DesignChanged()) {
        const bool txOnly = c.GetSettings().IsTransmitterOnly();
        m_flags = txOnly ? (m_flags | kDisabled) : (m_flags & ~kDisabled);
        ShowObjectRow(m_radioLink, !txOnly);
    }
    if (IsDisabled()) return;
    BindLabels();

    ITransmitterLink& tx = m_transmitter.Get();
    IReceiverLink& rx = m_receiver.Get();
    m_txLevel = tx.GetRadiatedLevel();
    m_txAntGain = tx.GetAntennaGain();
    m_rxAntGain = rx.GetAntennaGain();
    m_sensitivity = rx.GetSensitivity() + rx.GetFilterLoss();

    const double f = m_channel.Get().GetFrequency();
    const double d = m_range.Value();
    switch (m_propModel.GetSelectedId()) {
    case kFreeSpace:
        RequirePositive(f, "Frequency");
        RequirePositive(d, "Req'd Range");
        m_pathLoss = FreeSpacePathLoss(f, d);
        break;
    case kTwoRay:
        RequirePositive(m_txHeight.Value(), "Tx height");
        RequirePositive(m_rxHeight.Value(), "Rx height");
        RequirePositive(d, "Req'd Range");
        m_pathLoss = TwoRayPathLoss(m_txHeight.Value(), m_rxHeight.Value(), d);
        break;
    case kPathLossExponent:
        RequirePositive(f, "Frequency");
        RequirePositive(d, "Req'd Range");
        m_pathLoss = ExponentPathLoss(f, d, m_exponent.Value());
        break;
    default:
        break; // an unknown model keeps the previous path loss
    }
    m_linkMargin.SetValue(
        m_txAntGain + m_txLevel + m_pathLoss + m_rxAntGain - m_fadeMargin.Value() - m_sensitivity, true);

    m_txDataLabel.SetText(m_wizData.Get().GetDataRateText().c_str());
    m_txFilterLabel.SetText(tx.GetParameterText(2).c_str());
    m_txAntGainLabel.SetText(tx.GetParameterText(1).c_str());
    m_rxFilterLabel.SetText(rx.GetParameterText(4).c_str());
    m_rxAntGainLabel.SetText(rx.GetParameterText(1).c_str());
    m_rxModeLabel.SetText(rx.GetParameterText(2).c_str());
    m_rxSensitivityLabel.SetText(rx.GetParameterText(3).c_str());
}

int ELORadioLink::ComputeResult(NQResult* result, int) {
    switch (result->m_index) {
    case kLinkSchematic:
        m_linkSchematic.m_text = "Link01";
        return 1;
    case kLinkCalc:
        return WriteLinkBudget();
    case kLinkComments:
        return 1;
    default:
        return 0;
    }
}

int ELORadioLink::WriteLinkBudget() {
    NQFormattedTextResult& t = m_linkCalc;
    t.m_lines.dimension(12);
    auto number = [](double x, const char* unit) {
        std::string s;
        FormatEngineering(s, unit, FE_KEEP_DIGITS, x, 1);
        return s;
    };
    t.SetBoldLine(0, "Link Budget", 0);
    t.SetLine(1, Format("Average Tx Power\t%s", number(m_txLevel, "dBm").c_str()).c_str(), 0);
    t.SetLine(2, Format("Tx Antenna Gain\t%s", m_txAntGainLabel.GetText().c_str()).c_str(), 0);
    t.SetLine(3, Format("Path Loss\t%s", number(m_pathLoss, "dB").c_str()).c_str(), 0);
    t.SetLine(4, Format("Rx Antenna Gain\t%s", m_rxAntGainLabel.GetText().c_str()).c_str(), 0);
    t.SetLine(5, Format("Rx Sensitivity\t%s", number(m_sensitivity, "dBm").c_str()).c_str(), 0);
    t.SetLine(6, Format("Fade margin\t%s", m_fadeMargin.NQStringSource::GetText().c_str()).c_str(), 0);
    t.SetBoldLine(7, Format("Link margin\t%s", m_linkMargin.NQStringSource::GetText().c_str()).c_str(), 0);
    return 1;
}

void ELORadioLink::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_flags;
    else
        ar >> m_flags;
}
