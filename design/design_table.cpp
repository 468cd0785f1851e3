#include "design/design_table.h"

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

constexpr InputRoute kSeen = InputRoute::kSeenOnly;
constexpr InputRoute kRelay = InputRoute::kThroughRelay;

void Link(NQDataSource& source, NQDataUser& user, int mask, int flag) {
    source.AddUser(&user, mask, flag);
}

bool TakesRelay(const DesignObjectEntry& entry) {
    for (const DesignInputEntry& input : entry.inputs)
        if (input.route == InputRoute::kThroughRelay) return true;
    return false;
}

void ConnectInputs(QELDesignContext& context, const DesignObjectEntry& entry) {
    ELObject* user = context.GetObject(entry.slot);
    if (!user) return;
    if (TakesRelay(entry)) Link(context.GetDesignChangedSource(), *user, -1, 8);
    for (const DesignInputEntry& input : entry.inputs) {
        ELObject* source = context.GetObject(input.slot);
        if (!source) continue;
        if (input.route == InputRoute::kLinked)
            user->ConnectInput(*source, input.mask, input.flag);
        else
            user->BindInput(*source);
    }
}

} // namespace

const std::vector<DesignObjectEntry>& DesignObjectTable() {
    // The synthesizer analyses see their inputs' changes with flag 2 (the
    // report tells the analysis's from the transient's by 2 and 4); the
    // transient ignores the PLL's design-frequency bit (0x10), which moves no
    // part of the loop it simulates. The output matching, the channel
    // frequency and the report read nothing of the design's settings.
    static const std::vector<DesignObjectEntry> table = {
        {kSlotWizData, "WIZ_DATA", Make<ELOWizData>, {}},
        // The channel's changes reach the link budget through the transmitter.
        {kSlotRadioLink,
         "RADIO_LINK",
         Make<ELORadioLink>,
         {{kSlotWizData}, {kSlotTransmitter}, {kSlotReceiver}, {kSlotFrequency, -1, 1, kSeen}}},
        {kSlotCrystal, "CRYSTAL_OSC", Make<ELOCrystalOsc>, {}},
        {kSlotPLL, "PLL_VCO", Make<ELO_PLL>, {}},
        // The VCO's capacitance and gain (mask 2) and the PLL's gain and
        // frequencies (mask 5) re-synthesize the filter.
        {kSlotLoopFilter,
         "LF_CPP_3C",
         Make<ELO_LoopFilterP3C>,
         {{kSlotVCO, 2, 1, kRelay}, {kSlotPLL, 5, 1, kRelay}}},
        {kSlotLockDetect, "LOCK_DETECT", Make<ELO_LockDetect>, {}},
        {kSlotVCO, "VCO", Make<ELO_VCO>, {{kSlotFrequency}}},
        {kSlotOutputMatching, "OUTPUT_MATCHING", Make<ELO_OutputMatching>, {}, false},
        {kSlotTransmitter, "TRANSMITTER", Make<ELOTransmitter>, {{kSlotWizData}, {kSlotFrequency}}},
        {kSlotReceiver, "RECEIVER", Make<ELOReceiver>, {{kSlotWizData}}},
        {kSlotPacketFormat,
         "PACKET_FORMAT",
         Make<ELOPacketFormat>,
         {{kSlotCrystal}, {kSlotFrequency}, {kSlotSync}}},
        {kSlotSync, "SYNC", Make<ELOSync>, {}},
        {kSlotPowerCons,
         "POWER_CONS",
         Make<ELOPowerCons>,
         {{kSlotTransmitter}, {kSlotReceiver}, {kSlotPacketFormat}}},
        {kSlotFreqDomain,
         "FREQ_DOMAIN",
         Make<ELOFreqDomain>,
         {{kSlotVCO, -1, 2},
          {kSlotCrystal, -1, 2},
          {kSlotPLL, -1, 2},
          {kSlotLoopFilter, -1, 2},
          {kSlotFrequency, -1, 2}}},
        {kSlotTimeDomain,
         "TIME_DOMAIN",
         Make<ELOTimeDomain>,
         {{kSlotVCO, -1, 2},
          {kSlotCrystal, -1, 2},
          {kSlotPLL, -17, 2},
          {kSlotLoopFilter, -1, 2},
          {kSlotLockDetect, -1, 2}}},
        {kSlotSpectrumAnalyser,
         "SPEC_ANALYSER",
         Make<ELOSpectrumAnalyser>,
         {{kSlotFreqDomain}, {kSlotWizData}, {kSlotTransmitter}, {kSlotFrequency}}},
        {kSlotFrequency, "FREQUENCY", Make<ELOFrequency>, {}, false},
        // The report sums up the analysis and the transient; the VCO, PLL and
        // channel it quotes change only with them.
        {kSlotReport,
         "Report",
         Make<PLLReport>,
         {{kSlotFreqDomain, -1, 2},
          {kSlotTimeDomain, -1, 4},
          {kSlotVCO, -1, 1, kSeen},
          {kSlotPLL, -1, 1, kSeen},
          {kSlotFrequency, -1, 1, kSeen}},
         false},
    };
    return table;
}

const DesignObjectEntry* FindDesignObjectEntry(int slot) {
    for (const DesignObjectEntry& entry : DesignObjectTable())
        if (entry.slot == slot) return &entry;
    return nullptr;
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
    // The objects see their neighbours from the start (a design read from a
    // file computes before its worksheets exist); the data links follow with
    // ConnectDesign.
    for (const DesignObjectEntry& entry : DesignObjectTable())
        for (const DesignInputEntry& input : entry.inputs)
            if (ELObject* source = context.GetObject(input.slot))
                context.GetObject(entry.slot)->BindInput(*source);
}

void ConnectDesign(QELDesignContext& context) {
    // Each object's inputs and then the design's link to it: a source meets
    // its users, and a user its sources, in the table's order.
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        ConnectInputs(context, entry);
        ELObject* user = context.GetObject(entry.slot);
        if (user && entry.readsDesign) Link(context, *user, -1, 1);
    }
    NQDataSource& relay = context.GetDesignChangedSource();
    for (const DesignObjectEntry& entry : DesignObjectTable())
        for (const DesignInputEntry& input : entry.inputs)
            if (ELObject* source = context.GetObject(input.slot);
                source && input.route == InputRoute::kThroughRelay)
                Link(*source, relay, input.mask, 1);
    Link(context, relay, -1, 1);
}

void ConnectDesignInputs(QELDesignContext& context, int slot) {
    if (const DesignObjectEntry* entry = FindDesignObjectEntry(slot)) ConnectInputs(context, *entry);
}

void BindDesignNeighbours(QELDesignContext& context, int slot) {
    ELObject* object = context.GetObject(slot);
    if (!object) return;
    for (int other = 0; other < kDesignSlotCount; ++other) {
        ELObject* neighbour = context.GetObject(other);
        if (!neighbour || other == slot) continue;
        object->BindInput(*neighbour);
        neighbour->BindInput(*object);
    }
}

void SerializeDesignRecord(QELDesignContext& context, Archive& ar) {
    context.Serialize(ar);
}

void WriteDesignProgrammingKeys(QELDesignContext& context, SimpleIniFile& ini) {
    context.WriteProgrammingKeys(ini);
}
