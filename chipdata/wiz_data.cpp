#include "chipdata/wiz_data.h"

#include "chipdata/chip_shortform.h"
#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/edit_list_model.h"

#include <cmath>

namespace {

constexpr int kReadOnlyFrequencyPrecision = 0x2000073; // automatic digits, 3 to 7
constexpr int kDepthPrecision = 0x4000001;             // one fixed decimal
constexpr int kDeviationPrecision = 0x2000043;         // automatic digits, 3 to 4

// The bands that the "Frequency Band" options name, by option id. A design
// belongs to a band when its band edges both lie inside it; 1 Hz of slack
// takes edges typed with decimals (433.05M) that binary cannot hold exactly.
struct NamedBand {
    int optionId;
    double low; // Hz
    double high;
};
constexpr NamedBand kNamedBands[] = {
    {1, 310e6, 320e6},       // 315 MHz: the remote-control channels of Japan (312-315.25) and the US
    {2, 433.05e6, 434.79e6}, // 433 MHz: the ISM band of ITU Region 1
    {4, 863e6, 870e6},       // 868 MHz: the European SRD860 band
    {8, 902e6, 928e6},       // 915 MHz: the ISM band of ITU Region 2
};
constexpr double kBandEdgeSlack = 1.0; // Hz

// The option id of the band holding lower..upper; 0 when none does.
int BandOptionFor(double lower, double upper) {
    for (const NamedBand& b : kNamedBands)
        if (lower >= b.low - kBandEdgeSlack && upper <= b.high + kBandEdgeSlack) return b.optionId;
    return 0;
}

void Configure(ELDouble& p, bool editable, int precision) {
    p.SetEditable(editable);
    p.ModifyFlags(ELD_LINKABLE, 0);
    // A new word shows at once: a value the design never sets again (the
    // depth of an FSK design) would keep the text of the old word.
    if (precision && precision != p.GetPrecisionWord()) {
        p.SetPrecisionWord(precision);
        p.RefreshViews();
    }
}

} // namespace

ELOWizData::ELOWizData(QELDesignContext& context) : ELObject(context, "WIZ_DATA") {
    AddParameter(m_chip, "QEL Chip", kChip, 0);
    AddParameter(m_frequency, "Frequency", kFrequency, 0);
    AddParameter(m_minFreq, "Min Freq", kMinFreq, 1);
    AddParameter(m_maxFreq, "Max Freq", kMaxFreq, 1);
    AddParameter(m_channelSpacing, "Channel Spc", kChannelSpacing, 1);
    // The data rate changes only through the frequency worksheet.
    AddParameter(m_dataRate, "Data Rate", kDataRate, 0);
    // Modulation, depth and deviation are the design's: the context takes
    // their edits (OnUpdate).
    AddParameter(m_modulation, "Modulation", kModulation, 0);
    AddParameter(m_desiredDepth, "Desired Depth", kDesiredDepth, 0);
    AddParameter(m_desiredDeviation, "Desired Dev.", kDesiredDeviation, 0);
    AddParameter(m_actualDepth, "Actual Depth", kActualDepth, 1);
    AddParameter(m_actualDeviation, "Actual Dev.", kActualDeviation, 1);
    AddParameter(m_modulationIndex, "Modulation Index", kModulationIndex, 0);
    AddParameter(m_bt, "BT", kBT, 1);
    AddParameter(m_alpha, "alpha", kAlpha, 1);
    AddParameter(m_basebandCoding, "Baseband Coding", kBasebandCoding, 1);
}

void ELOWizData::ConfigureParameters() {
    // The settings the design wizard sets.
    const char* const bySettings = "set by Design Properties";
    m_chip.SetEditable(false);
    m_chip.SetNotInputReason(bySettings);
    m_chip.ModifyFlags(0, ELM_LINK_ICON);
    m_chip.UpdateIcon();
    m_frequency.SetEditable(false);
    m_frequency.SetNotInputReason(bySettings);
    for (ELDouble* p : {&m_minFreq, &m_maxFreq, &m_channelSpacing, &m_dataRate}) {
        p->SetNotInputReason(bySettings);
        Configure(*p, false, kReadOnlyFrequencyPrecision);
        p->SetIconFlags(p->GetIconFlags() | ELD_ICON_LINK);
        p->UpdateIcon();
    }
    m_alpha.SetChoices(2, kAlphaChoices);
    m_modulation.SetEditable(true);
    Configure(m_actualDepth, false, kDepthPrecision);
    Configure(m_desiredDepth, true, kDepthPrecision);
    Configure(m_actualDeviation, false, kDeviationPrecision);
    Configure(m_desiredDeviation, true, kDeviationPrecision);
    m_bt.ShowRow(false);
    Configure(m_alpha, true, 0);
    Configure(m_modulationIndex, false, 0);
    for (ELDouble* p : {&m_actualDepth, &m_desiredDepth, &m_actualDeviation, &m_desiredDeviation, &m_alpha,
                        &m_modulationIndex})
        p->UpdateIcon();
    m_modulation.UpdateIcon();
}

int ELOWizData::OnUpdate(int itemId) {
    CNQWorkbookDoc* doc = GetWorkbook();
    switch (itemId) {
    case kModulation:
        if (doc) doc->SetModifiedFlag(1);
        GetContext().SetModulation(m_modulation.NQStringSource::GetText().c_str());
        return 1;
    case kDesiredDepth:
        if (doc) doc->SetModifiedFlag(1);
        GetContext().SetModulationDepth(m_desiredDepth.Value());
        return 1;
    case kDesiredDeviation:
        if (doc) doc->SetModifiedFlag(1);
        GetContext().SetDeviation(m_desiredDeviation.Value());
        return 1;
    default:
        return ELObject::OnUpdate(itemId);
    }
}

int ELOWizData::OnItemEvent(int itemId, int kind, int key) {
    switch (itemId) {
    case kMinFreq:
    case kMaxFreq:
    case kChannelSpacing:
        if (kind != kItemEventLinkClick) return 0;
        PostCommand(ID_DESIGN_PROPERTIES);
        return 1;
    case kDataRate:
        if (kind != kItemEventLinkClick) return 0;
        PostCommand(ID_FREQUENCY_WORKSHEET);
        return 1;
    case kDesiredDeviation: {
        if (kind != kItemEventKey || (key != kKeyPageUp && key != kKeyPageDown)) return 0;
        const int mode = key == kKeyPageUp ? DEVIATION_ROUND_UP : DEVIATION_ROUND_DOWN;
        m_desiredDeviation.SetValue(GetContext().RoundDeviation(m_desiredDeviation.Value(), mode), true);
        OnUpdate(kDesiredDeviation);
        return 1;
    }
    case kChip: {
        if (kind != kItemEventLinkClick) return 0;
        const ChipData* chip = GetContext().GetSettings().chipData.get();
        IWebPageOpener* opener = GetWebPageOpener();
        if (chip && !chip->webPage.empty() && opener) opener->OpenWebPage(chip->webPage);
        return 1;
    }
    default:
        return 0;
    }
}

void ELOWizData::Recalculate(NQRecalcManager*, int) {
    QELDesignContext& context = GetContext();
    const DesignSettings& s = context.GetSettings();
    ChipConfig& config = context.GetChipConfig();
    // Values are set for the views only: telling this object would request
    // another full pass inside the one running.
    if (DesignChanged()) {
        m_chip.SelectText(s.chipName.c_str(), true);
        const int band = BandOptionFor(s.lowerBandEdge, s.upperBandEdge);
        if (band == 0 || !m_frequency.SelectId(band)) m_frequency.ShowNoOption(true);
        m_minFreq.SetValue(s.firstChannelCentre, true);
        m_maxFreq.SetValue(s.lastChannelCentre, true);
        m_channelSpacing.SetValue(s.channelSpacing, true);
        m_dataRate.SetValue(config.dataRate, true);
        m_modulation.LoadOptions(static_cast<unsigned>(s.ModulationMask()));
        m_modulation.SelectText(s.GetModulationName().c_str(), true);
        OnItemNotify(kModulation, 1, 0);
        m_desiredDepth.SetValue(s.modulationDepth, true);
        m_desiredDeviation.SetValue(s.deviation, true);
    }
    // The inputs the modulation ignores say which modulation makes them count.
    const int m = s.modulationIndex;
    const bool fsk = m >= MOD_FSK && m <= MOD_4RCFSK;
    const bool raisedCosine = m == MOD_RCFSK || m == MOD_3RCFSK || m == MOD_4RCFSK;
    m_desiredDepth.SetIgnoredBecause(m == MOD_ASK ? "" : "Used only when Modulation is ASK.");
    m_desiredDeviation.SetIgnoredBecause(fsk ? "" : "Used only when Modulation is an FSK kind.");
    m_alpha.SetIgnoredBecause(raisedCosine ? ""
                                           : "Used only when Modulation is a raised-cosine kind "
                                             "(RCFSK, 3RCFSK or 4RCFSK).");
    int k = 0;
    if (s.modulationIndex >= MOD_FSK && s.modulationIndex <= MOD_RCFSK)
        k = 2;
    else if (s.modulationIndex >= MOD_4FSK && s.modulationIndex <= MOD_4RCFSK)
        k = 4;
    if (k == 0) return;
    context.CheckPlan();
    m_actualDeviation.SetValue(config.RoundDeviation(m_desiredDeviation.Value(), 0), true);
    const double rate = m_dataRate.Value();
    // A data rate that is no number of bits per second gives no index.
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    m_modulationIndex.SetValue(m_actualDeviation.Value() * k / rate, true);
}

void ELOWizData::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("Phy");
    ini.SetDouble("BaudRate", m_dataRate.Value() * GetCodingFactor());
    ini.ClearSection();
}

int ELOWizData::GetCodingFactor() const {
    return const_cast<ELModel&>(m_basebandCoding).GetSelectedId() == kCodingDoublesRate ? 2 : 1;
}

std::string ELOWizData::GetModulationName(QELDesignContext& context) {
    return context.GetSettings().GetModulationName();
}
