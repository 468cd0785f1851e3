/*
 * Models the reference crystal as a design object: its frequency is not edited by hand but copied
 * from the chip configuration's reference frequency after each design change, shown on the
 * schematic's crystal label, and written to the programming file.
 */
#include "synth/crystal_osc.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "chipdata/simple_ini_file.h"

ELOCrystalOsc::ELOCrystalOsc(QELDesignContext& context) : ELObject(context, "CRYSTAL_OSC") {
    AddParameter(m_frequency, "Frequency", kFrequency, 1);
    AddParameter(m_stability, "Stability", kStability, 1);
    AddParameter(m_startupTime, "Startup Time", kStartupTime, 1);
    SetTemplateVariableChangeFlag(1);
    AddLabel(kSchematicCrystalPart, "Crystal", &m_frequency);
}

void ELOCrystalOsc::ConfigureParameters() {
    m_frequency.SetEditable(false);
    m_frequency.SetNotInputReason("set by the frequency plan; the Frequency Wizard changes it");
    m_frequency.ModifyFlags(ELD_LINKABLE, 0);
    m_frequency.SetPrecisionWord(0x2000073); // automatic digits, 3 to 7
    m_frequency.SetIconFlags(m_frequency.GetIconFlags() | ELD_ICON_LINK);
    m_frequency.UpdateIcon();
}

int ELOCrystalOsc::OnItemEvent(int itemId, int kind, int) {
    // Only a link click on the frequency row is handled: it opens the frequency worksheet and
    // returns 1, and anything else returns 0.
    if (itemId != kFrequency || kind != kItemEventLinkClick) return 0;
    PostCommand(ID_FREQUENCY_WORKSHEET);
    return 1;
}

void ELOCrystalOsc::Recalculate(NQRecalcManager*, int) {
    if (!DesignChanged()) return;
    GetContext().CheckPlan();
    m_frequency.SetValue(GetContext().GetChipConfig().referenceFrequency, true);
}

void ELOCrystalOsc::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("PLL");
    // Hz to MHz: a 26e6 Hz crystal is written as 26.
    ini.SetDouble("CrystalFreq", m_frequency.Value() / 1e6);
    ini.ClearSection();
}
