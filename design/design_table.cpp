#include "design/design_table.h"

#include "chipdata/chip_param.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/simple_ini_file.h"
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

#include <algorithm>
#include <utility>

namespace {

template <class T> ELObject* Make(QELDesignContext& context) {
    return new T(context);
}

constexpr InputRoute kSeen = InputRoute::kSeenOnly;
constexpr InputRoute kRelay = InputRoute::kThroughRelay;
constexpr EditListGroup kSettings = EditListGroup::kDesignSettings;
constexpr EditListGroup kSingle = EditListGroup::kSingleFrequency;
constexpr EditListGroup kTransient = EditListGroup::kTransient;
constexpr EditListGroup kSheets = EditListGroup::kWorksheets;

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

// The local oscillator of a transceiver's receiver for a channel at f, Hz;
// false for chips without a receiver.
bool ReceiverLO(int chipTypeCode, double f, double* lo) {
    switch (chipTypeCode) {
    case CHIP_LXQ3683:
    case CHIP_LXQ3683_1:
        *lo = f - 200e3;
        return true;
    case CHIP_LXQ3687:
        *lo = f - 100e3;
        return true;
    case CHIP_LXQ3686:
        *lo = f;
        return true;
    default:
        return false;
    }
}

// The GFSK modulator's INDEX_COUNTER code of an index counter.
int IndexCounterCode(int indexCounter) {
    switch (indexCounter) {
    case 32:
        return 1;
    case 64:
        return 2;
    case 128:
        return 3;
    default:
        return 0;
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
        {kSlotWizData, "WIZ_DATA", 0, {kSettings, 0}, Make<ELOWizData>, {}},
        // The channel's changes reach the link budget through the transmitter.
        {kSlotRadioLink,
         "RADIO_LINK",
         1,
         {kSheets, 3},
         Make<ELORadioLink>,
         {{kSlotWizData}, {kSlotTransmitter}, {kSlotReceiver}, {kSlotFrequency, -1, 1, kSeen}}},
        {kSlotCrystal, "CRYSTAL_OSC", 2, {kSettings, 1}, Make<ELOCrystalOsc>, {}},
        {kSlotPLL, "PLL_VCO", 3, {kSettings, 2}, Make<ELO_PLL>, {}},
        // The VCO's capacitance and gain (mask 2) and the PLL's gain and
        // frequencies (mask 5) re-synthesize the filter.
        {kSlotLoopFilter,
         "LF_CPP_3C",
         4,
         {kSettings, 4},
         Make<ELO_LoopFilterP3C>,
         {{kSlotVCO, 2, 1, kRelay}, {kSlotPLL, 5, 1, kRelay}}},
        {kSlotLockDetect, "LOCK_DETECT", 5, {kSettings, 5}, Make<ELO_LockDetect>, {}},
        {kSlotVCO, "VCO", 6, {kSettings, 3, kSlotPLL}, Make<ELO_VCO>, {{kSlotFrequency}}},
        {kSlotOutputMatching, "OUTPUT_MATCHING", 7, {kSettings, 6}, Make<ELO_OutputMatching>, {}, false},
        {kSlotTransmitter,
         "TRANSMITTER",
         8,
         {kSettings, 7},
         Make<ELOTransmitter>,
         {{kSlotWizData}, {kSlotFrequency}}},
        {kSlotReceiver, "RECEIVER", 9, {kSettings, 8}, Make<ELOReceiver>, {{kSlotWizData}}},
        {kSlotPacketFormat,
         "PACKET_FORMAT",
         10,
         {kSheets, 0},
         Make<ELOPacketFormat>,
         {{kSlotCrystal}, {kSlotFrequency}, {kSlotSync}}},
        {kSlotSync, "SYNC", 11, {kSheets, 1}, Make<ELOSync>, {}},
        {kSlotPowerCons,
         "POWER_CONS",
         12,
         {kSheets, 2},
         Make<ELOPowerCons>,
         {{kSlotTransmitter}, {kSlotReceiver}, {kSlotPacketFormat}}},
        {kSlotFreqDomain,
         "FREQ_DOMAIN",
         15,
         {kSingle, 2},
         Make<ELOFreqDomain>,
         {{kSlotVCO, -1, 2},
          {kSlotCrystal, -1, 2},
          {kSlotPLL, -1, 2},
          {kSlotLoopFilter, -1, 2},
          {kSlotFrequency, -1, 2}}},
        {kSlotTimeDomain,
         "TIME_DOMAIN",
         16,
         {kTransient, 0},
         Make<ELOTimeDomain>,
         {{kSlotVCO, -1, 2},
          {kSlotCrystal, -1, 2},
          {kSlotPLL, -17, 2},
          {kSlotLoopFilter, -1, 2},
          {kSlotLockDetect, -1, 2}}},
        {kSlotSpectrumAnalyser,
         "SPEC_ANALYSER",
         14,
         {kSingle, 1},
         Make<ELOSpectrumAnalyser>,
         {{kSlotFreqDomain}, {kSlotWizData}, {kSlotTransmitter}, {kSlotFrequency}}},
        {kSlotFrequency, "FREQUENCY", 13, {kSingle, 0}, Make<ELOFrequency>, {}, false},
        // The report sums up the analysis and the transient; the VCO, PLL and
        // channel it quotes change only with them.
        {kSlotReport,
         "Report",
         -1,
         {},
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

const char* DesignSlotTypeName(int slot) {
    const DesignObjectEntry* entry = FindDesignObjectEntry(slot);
    return entry ? entry->typeName : nullptr;
}

std::vector<const DesignObjectEntry*> DesignRecordOrder() {
    std::vector<const DesignObjectEntry*> order;
    for (const DesignObjectEntry& entry : DesignObjectTable())
        if (entry.record >= 0) order.push_back(&entry);
    std::sort(order.begin(), order.end(),
              [](const DesignObjectEntry* a, const DesignObjectEntry* b) { return a->record < b->record; });
    return order;
}

std::vector<EditListLine> DesignEditListOrder() {
    static const std::pair<EditListGroup, const char*> groups[] = {
        {EditListGroup::kDesignSettings, "Design Settings"},
        {EditListGroup::kSingleFrequency, "Single Frequency Simulations"},
        {EditListGroup::kTransient, "Transient Simulation"},
        {EditListGroup::kWorksheets, "Worksheets"},
    };
    std::vector<EditListLine> lines;
    for (const auto& [group, caption] : groups) {
        lines.push_back({caption, nullptr});
        std::vector<const DesignObjectEntry*> members;
        for (const DesignObjectEntry& entry : DesignObjectTable())
            if (entry.editList.group == group) members.push_back(&entry);
        std::sort(members.begin(), members.end(), [](const DesignObjectEntry* a, const DesignObjectEntry* b) {
            return a->editList.position < b->editList.position;
        });
        for (const DesignObjectEntry* entry : members)
            lines.push_back({nullptr, entry});
    }
    return lines;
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
    context.SerializeHead(ar);
    for (const DesignObjectEntry* entry : DesignRecordOrder())
        if (ELObject* object = context.GetObject(entry->slot)) object->Serialize(ar);
}

void WriteDesignProgrammingKeys(QELDesignContext& context, SimpleIniFile& ini) {
    const DesignSettings& s = context.GetSettings();
    const ChipConfig& c = context.GetChipConfig();

    ini.SetSection("Phy");
    ini.SetString("Chip", s.chipName.c_str());

    if (IChannelFrequencyDesign* channel = context.GetChannelFrequency()) {
        const double f = channel->GetFrequency();
        ini.SetSection("Tx");
        ini.SetDouble("Frequency", f / 1e6);
        ini.SetInt("INT", TruncateToInt32(channel->GetIntWord()));
        ini.SetInt("FRAC", TruncateToInt32(channel->GetFracWord()));
        double lo = 0.0;
        if (ReceiverLO(s.chipTypeCode, f, &lo)) {
            int intWord = 0;
            int fracWord = 0;
            channel->ComputeIntFrac(lo, &intWord, &fracWord);
            ini.SetSection("Rx");
            ini.SetDouble("LO_Frequency", lo / 1e6);
            ini.SetInt("LO_INT", intWord);
            ini.SetInt("LO_FRAC", fracWord);
        }
    }

    ini.SetSection("Phy");
    ini.SetString("Modulation", s.GetModulationName().c_str());
    const ELOWizData* wiz = context.GetWizData();
    auto deviationKeys = [&] {
        ini.SetInt("TX_FREQUENCY_DEVIATION", c.deviationWord);
        if (wiz) ini.SetDouble("Deviation_kHz", wiz->GetActualDeviation() / 1000);
    };
    switch (s.modulationIndex) {
    case MOD_GOOK:
        ini.SetInt("INDEX_COUNTER", c.indexCounter);
        ini.SetInt("DIVIDER_FACTOR", c.dividerFactor);
        break;
    case MOD_FSK:
    case MOD_3FSK:
    case MOD_4FSK:
        deviationKeys();
        break;
    case MOD_GFSK:
        if (s.chipTypeCode == CHIP_LXQ3687) {
            deviationKeys();
        } else {
            ini.SetInt("INDEX_COUNTER", IndexCounterCode(c.indexCounter));
            ini.SetInt("DIVIDER_FACTOR", c.dividerFactor);
            ini.SetInt("GFSK_MOD_CONTROL", c.gfskExponent);
        }
        break;
    case MOD_RCFSK:
    case MOD_3RCFSK:
    case MOD_4RCFSK:
        if (wiz) ini.SetDouble("Alpha", wiz->GetAlpha());
        deviationKeys();
        break;
    default: // ASK, OOK, 3GFSK, 4GFSK: the modulation's name says it all
        break;
    }

    for (int slot : {kSlotWizData, kSlotCrystal, kSlotPLL, kSlotVCO, kSlotTransmitter})
        if (ELObject* o = context.GetObject(slot)) o->WriteProgrammingKeys(ini);
    if (s.IsTransmitterOnly()) return;

    if (ELObject* receiver = context.GetObject(kSlotReceiver)) receiver->WriteProgrammingKeys(ini);
    ini.SetSection("Rx");
    ini.SetInt("BBOS_CLK_DIVIDE", c.bbosClockDivide);
    ini.SetInt("DEMOD_CLK_DIVIDE", c.demodClockDivide);
    ini.SetInt("CDR_CLOCK_DIVIDE", c.cdrClockDivide);
    ini.SetInt("SEQUENCER_CLOCK_DIVIDE", c.sequencerClockDivide);
    ini.ClearSection();
    if (ELObject* sync = context.GetObject(kSlotSync)) sync->WriteProgrammingKeys(ini);
}
