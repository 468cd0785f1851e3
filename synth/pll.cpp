/*
 * Keeps a PLL's design values: design frequency, R counter, reference doubler, phase detector
 * frequency, charge-pump current, the chip's phase noise figure, and leakage. It loads them from
 * the design context's chip configuration and chip data. Recalculate reloads the chip data when
 * the design changed, or only the configuration when forced. It then keeps the design frequency
 * inside the channel span and, unless the user chose one, sets the current to the largest choice.
 * ApplyChipData scales the chip's base currents by its set resistance. The serializers store those
 * base currents so a reloaded design keeps the same basis. WriteProgrammingKeys writes the
 * divider, doubler and current index to an ini section.
 */
#include "synth/pll.h"

#include "chipdata/chip_param_conversion.h"
#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kAutoDigits3To7 = 0x2000073;

} // namespace

ELO_PLL::ELO_PLL(QELDesignContext& context) : ELObject(context, "PLL_VCO") {
    AddParameter(m_designFreq, "Design Freq", kDesignFreq, 1);
    AddParameter(m_rCounter, "R Counter", kRCounter, 0);
    AddParameter(m_refDoubler, "Ref Doubler", kRefDoubler, 0);
    AddParameter(m_pdFreq, "PD Freq", kPDFreq, 1);
    AddParameter(m_icp, "Icp", kIcp, 1);
    AddParameter(m_phaseNoiseFOM, "Phase Noise FOM", kPhaseNoiseFOM, 0);
    // Leakage and the unnamed choice are stored with the design but have no row.
    AddUnlistedParameter(m_leakage);
    AddUnlistedParameter(m_unnamedChoice);
    AddParameter(m_band, "Band", kBand, 1);
    AddParameter(m_vcoAdjust, "VCO Adjust", kVCOAdjust, 1);
    SetTemplateVariableChangeFlag(1);
}

double ELO_PLL::PhaseDetectorGain() {
    // The charge-pump current divided by 2π. Example: 5e-3 gives about 7.96e-4.
    return ChargePumpCurrent() / (2 * std::numbers::pi);
}

void ELO_PLL::ApplyChipConfig(const ChipConfig& config) {
    m_pdFreq.SetValue(config.pdFrequency, true);
    m_rCounter.SetValue(config.rDivider, true);
    m_refDoubler.SelectId(config.referenceDoubler ? kDoublerOn : kDoublerOff);
}

void ELO_PLL::ApplyChipData() {
    QELDesignContext& context = GetContext();
    const DesignSettings& s = context.GetSettings();
    ApplyChipConfig(context.GetChipConfig());
    const ChipData* chip = s.chipData.get();
    // Without chip data only the configuration is applied, and the current keeps its present
    // values.
    if (!chip) return;
    LoadChipParam(m_phaseNoiseFOM, chip->phaseNoiseFOM);
    // The chip's figure, shown for the noise analysis: loading it opens the
    // cell for editing, but the object takes no edit of it.
    m_phaseNoiseFOM.SetEditable(false);
    m_setResistance = chip->setResistance.value;
    // A current the user chose stays chosen while the chip still offers it
    // (a design read again, the design's settings edited on the same chip).
    const bool userCurrent = m_icp.HasFlag(ELD_USER_VALUE) && m_icp.HasFlag(ELD_CHOICES);
    const double chosen = m_icp.Value();
    const double chosenReference = m_icp.GetReferenceValue();
    LoadChipParam(m_icp, chip->icp);
    const Vector<double>& choices = m_icp.GetChoiceValues();
    // The chip's unscaled currents become the base that later scaling starts from: the whole
    // choice list, or the single value when there is no list.
    if (m_icp.HasFlag(ELD_CHOICES) && choices.count > 0) {
        m_baseCurrents = choices;
    } else {
        m_baseCurrents.dimension(1);
        m_baseCurrents[0] = m_icp.Value();
    }
    // The set resistance fixes the charge-pump current: I = scale x base / (offset + Rset).
    const double sum = chip->icpResistanceOffset.value + m_setResistance;
    // Example: a scale of 10, an offset of 2 and a set resistance of 3 give k = 2, so a base of
    // 0.5 becomes 1.0.
    const double k = chip->icpScale.value / sum;
    // A sum that is at most 0 or NaN, or a k that is not finite, stops the recalculation.
    if (!std::isfinite(k) || !(sum > 0.0)) {
        throw XRecalc(0, "Charge-pump scale resistance of the chip is not above 0 ohms");
    }
    ChipParam scaled;
    scaled.AssignFromELDouble(m_icp);
    // Only as many list entries as there are base currents are scaled.
    if (scaled.Has(CP_LIST)) {
        for (int i = 0; i < scaled.list.count && i < m_baseCurrents.count; ++i)
            scaled.list[i] = k * m_baseCurrents[i];
    } else {
        scaled.value = k * m_baseCurrents[0];
    }
    scaled.flags |= CP_FIXED;
    LoadChipParam(m_icp, scaled);
    // A new design starts at the largest scaled current.
    if ((s.flags & DS_NEW_DESIGN) && m_icp.HasFlag(ELD_CHOICES)) m_icp.SetValue(m_icp.GetMaxChoice(), true);
    // The user's earlier current is restored only if it still exactly equals one of the new scaled
    // choices. It is restored after the new-design default, so it takes precedence over that
    // default.
    if (userCurrent && m_icp.HasFlag(ELD_CHOICES) && m_icp.NearestChoice(chosen) == chosen) {
        m_icp.SetReferenceValue(chosenReference);
        m_icp.SetValue(chosen, true);
    }
}

void ELO_PLL::ConfigureParameters() {
    m_pdFreq.SetEditable(false);
    m_pdFreq.SetNotInputReason("set by the frequency plan; the Frequency Wizard changes it");
    m_pdFreq.ModifyFlags(ELD_LINKABLE, 0);
    m_pdFreq.SetPrecisionWord(kAutoDigits3To7);
    m_pdFreq.SetIconFlags(m_pdFreq.GetIconFlags() | ELD_ICON_LINK);
    m_rCounter.SetIconFlags(m_rCounter.GetIconFlags() | ELD_ICON_LINK);
    m_rCounter.SetEditable(false);
    m_rCounter.SetNotInputReason("set by the frequency plan; the Frequency Wizard changes it");
    m_rCounter.ModifyFlags(ELD_LINKABLE, 0);
    m_refDoubler.ModifyFlags(0, ELM_LINK_ICON);
    m_refDoubler.SetEditable(false);
    m_designFreq.SetEditable(true);
    m_designFreq.SetPrecisionWord(kAutoDigits3To7);
    m_designFreq.ModifyFlags(0, ELD_LINKABLE);
    m_icp.SetEditable(true);
    m_icp.ModifyFlags(0, ELD_LINKABLE);
    m_leakage.SetEditable(true);
    m_leakage.ModifyFlags(ELD_LINKABLE, 0);
    m_phaseNoiseFOM.SetEditable(false);
    m_phaseNoiseFOM.SetNotInputReason("the chip's figure");
    m_phaseNoiseFOM.ModifyFlags(ELD_LINKABLE, 0);
    // The icons are refreshed last, after every flag change above.
    for (ELDouble* p : {&m_pdFreq, &m_rCounter, &m_designFreq, &m_icp, &m_leakage, &m_phaseNoiseFOM})
        p->UpdateIcon();
    m_refDoubler.UpdateIcon();
}

int ELO_PLL::OnItemEvent(int itemId, int kind, int) {
    // Only link clicks on item ids from kRCounter to kPDFreq open the frequency worksheet; every
    // other event is left unhandled.
    if (itemId < kRCounter || itemId > kPDFreq || kind != kItemEventLinkClick) return 0;
    PostCommand(ID_FREQUENCY_WORKSHEET);
    return 1;
}

void ELO_PLL::Recalculate(NQRecalcManager*, int force) {
    QELDesignContext& context = GetContext();
    // A changed design reloads the full chip data. A forced run reapplies only the chip
    // configuration. Otherwise neither is reloaded.
    if (DesignChanged()) {
        context.CheckPlan();
        ApplyChipData();
    } else if (force) {
        context.CheckPlan();
        ApplyChipConfig(context.GetChipConfig());
    }
    const double first = context.GetSettings().firstChannelCentre;
    const double last = context.GetSettings().lastChannelCentre;
    const bool user = m_designFreq.HasFlag(ELD_USER_VALUE);
    const double f = m_designFreq.Value();
    // Example: a span of 2.40 to 2.48 GHz with a user value of 2.5 GHz replaces the value with the
    // default channel frequency.
    if (!user || f < first || f > last) m_designFreq.SetCalculatedValue(context.DefaultChannelFrequency());
    if (!m_icp.HasFlag(ELD_USER_VALUE) && m_icp.HasFlag(ELD_CHOICES))
        m_icp.SetCalculatedValue(m_icp.GetMaxChoice());
}

void ELO_PLL::SerializeLeadingFields(Archive& ar, WORD) {
    // Read in the same order as written: the constant, then the set resistance.
    if (ar.IsStoring())
        ar << m_constant << m_setResistance;
    else
        ar >> m_constant >> m_setResistance;
}

void ELO_PLL::SerializeTrailingFields(Archive& ar, WORD) {
    m_baseCurrents.Serialize(ar);
}

void ELO_PLL::CheckStoredParameter(const Archive& ar, const ELParameterRow& row, std::size_t recordByte) {
    // No row edits the leakage: a design holds the current it was made with,
    // of a size a chip's currents have (the spurs take its magnitude).
    if (row.parameter == &m_leakage)
        CheckQuantityAt(ar, m_leakage.Value(), "leakage current", QuantitySign::kAny,
                        m_leakage.StoredValueByte(recordByte));
}

void ELO_PLL::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("PLL");
    // The counter value is truncated to a 32-bit integer for the key.
    ini.SetInt("RefDivider", TruncateToInt32(m_rCounter.Value()));
    ini.SetInt("RefDoubler", m_refDoubler.GetSelectedId() == kDoublerOn ? 1 : 0);
    ini.SetInt("IcpIndex", m_icp.GetChoiceIndex());
    // The prescaler key is left out for the CHIP_LXQ3687 chip type.
    if (GetContext().GetSettings().chipTypeCode != CHIP_LXQ3687) ini.SetInt("Prescaler", kPrescaler);
    ini.ClearSection();
}
