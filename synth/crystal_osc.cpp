#include "synth/crystal_osc.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "chipdata/simple_ini_file.h"

namespace {
constexpr WORD kRecordVersion = 1;
}

ELOCrystalOsc::ELOCrystalOsc(QELDesignContext& context) : ELObject(context, "CRYSTAL_OSC") {
    AddParameter(m_frequency, "Frequency", kFrequency);
    AddParameter(m_stability, "Stability", kStability);
    AddParameter(m_startupTime, "Startup Time", kStartupTime);
}

ELOCrystalOsc::~ELOCrystalOsc() {
    DetachReferenceChildren();
}

void ELOCrystalOsc::ConfigureParameters() {
    m_frequency.SetEditable(false);
    m_frequency.ModifyFlags(ELD_LINKABLE, 0);
    m_frequency.SetPrecisionWord(0x2000073); // automatic digits, 3 to 7
    m_frequency.SetIconFlags(m_frequency.GetIconFlags() | ELD_ICON_LINK);
    m_frequency.UpdateIcon();
}

int ELOCrystalOsc::OnUpdate(int itemId) {
    if ((itemId >= kFrequency && itemId <= kStartupTime) || itemId >= kFirstTemplateVariableId) {
        MarkChanged(1);
        return 1;
    }
    return 0;
}

int ELOCrystalOsc::OnItemEvent(int itemId, int kind, int) {
    if (itemId != kFrequency || kind != kItemLinkClick) return 0;
    PostCommand(ID_FREQUENCY_WORKSHEET);
    return 1;
}

void ELOCrystalOsc::Recalculate(NQRecalcManager*, int) {
    if (!DesignChanged()) return;
    GetContext().CheckPlan();
    m_frequency.SetValue(GetContext().GetChipConfig().referenceFrequency, true);
    BindSchematicLabels(kSchematicCrystalPart, {{"Crystal", &m_frequency}});
}

void ELOCrystalOsc::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion;
    } else {
        WORD version = 0;
        ar >> version;
    }
    m_frequency.Serialize(ar);
    m_stability.Serialize(ar);
    m_startupTime.Serialize(ar);
}

void ELOCrystalOsc::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("PLL");
    ini.SetDouble("CrystalFreq", m_frequency.Value() / 1e6);
    ini.ClearSection();
}
