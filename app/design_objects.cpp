#include "app/design_objects.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/wiz_data.h"
#include "core/network/workbook_doc.h"
#include "linksim/output_matching.h"
#include "linksim/packet_format.h"
#include "linksim/power_cons.h"
#include "linksim/radio_link.h"
#include "linksim/receiver.h"
#include "linksim/specan/spectrum_analyser.h"
#include "linksim/sync.h"
#include "linksim/transmitter.h"
#include "platform/archive.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/freq_domain.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/time_domain.h"
#include "synth/vco.h"

namespace {

template <class T> ELObject* Make(QELDesignContext& context) {
    return new T(context);
}

} // namespace

const std::vector<DesignObjectEntry>& DesignObjectTable() {
    static const std::vector<DesignObjectEntry> table = {
        {kSlotWizData, Make<ELOWizData>},
        {kSlotRadioLink, Make<ELORadioLink>},
        {kSlotCrystal, Make<ELOCrystalOsc>},
        {kSlotPLL, Make<ELO_PLL>},
        {kSlotLoopFilter, Make<ELO_LoopFilterP3C>},
        {kSlotLockDetect, Make<ELO_LockDetect>},
        {kSlotVCO, Make<ELO_VCO>},
        {kSlotOutputMatching, Make<ELO_OutputMatching>},
        {kSlotTransmitter, Make<ELOTransmitter>},
        {kSlotReceiver, Make<ELOReceiver>},
        {kSlotPacketFormat, Make<ELOPacketFormat>},
        {kSlotSync, Make<ELOSync>},
        {kSlotPowerCons, Make<ELOPowerCons>},
        {kSlotFreqDomain, Make<ELOFreqDomain>},
        {kSlotTimeDomain, Make<ELOTimeDomain>},
        {kSlotSpectrumAnalyser, Make<ELOSpectrumAnalyser>},
        {kSlotFrequency, Make<ELOFrequency>},
        {kSlotReport, Make<PLLReport>},
    };
    return table;
}

void CreateDesignObjects(CNQWorkbookDoc& document, QELDesignContext& context) {
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        ELObject* object = entry.make(context);
        document.AddChild(object);
        context.SetObject(entry.slot, object);
        // The report has no parameters of its own and so no template.
        if (entry.slot == kSlotReport) continue;
        object->AttachTemplate();
        object->Refresh(0);
    }
}

void ConnectDesign(QELDesignContext& context) {
    context.ConnectObjects();
}

void SerializeDesignRecord(QELDesignContext& context, Archive& ar) {
    context.Serialize(ar);
}

void WriteDesignProgrammingKeys(QELDesignContext& context, SimpleIniFile& ini) {
    context.WriteProgrammingKeys(ini);
}
