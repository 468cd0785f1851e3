#include "design/design_table.h"

#include "chipdata/chip_param.h"
#include "chipdata/chip_tables.h"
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
#include <stdexcept>
#include <string>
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

// The table as a test extended it (ScopedDesignTableEntry); null for the program's own.
const std::vector<DesignObjectEntry>* g_extendedTable = nullptr;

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

// Throws std::logic_error naming every input of the design's objects that the
// wiring left empty: the table and the inputs an object declares disagree,
// which no file or edit can cause.
void CheckEveryInputWired(const QELDesignContext& context) {
    std::string unwired;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        const ELObject* object = context.GetObject(entry.slot);
        if (!object) continue;
        for (const DesignPort* input : object->GetInputs())
            if (!input->IsConnected()) unwired += (unwired.empty() ? "" : "; ") + input->NotWiredText();
    }
    if (!unwired.empty()) throw std::logic_error("Design wiring: " + unwired);
}

// The local oscillator of a transceiver's receiver for a channel at f, Hz;
// false for chips without a receiver.
bool ReceiverLO(int chipTypeCode, double f, double* lo) {
    const ChipTables* tables = FindChipTablesByCode(chipTypeCode);
    if (!tables || tables->receiver.tableCode == 0) return false;
    *lo = f + tables->receiver.loOffset;
    return true;
}

// The receiver's clocks, divided down from the reference.
void WriteReceiverClockKeys(QELDesignContext& context, SimpleIniFile& ini) {
    const ChipConfig& c = context.GetChipConfig();
    ini.SetSection("Rx");
    ini.SetInt("BBOS_CLK_DIVIDE", c.bbosClockDivide);
    ini.SetInt("DEMOD_CLK_DIVIDE", c.demodClockDivide);
    ini.SetInt("CDR_CLOCK_DIVIDE", c.cdrClockDivide);
    ini.SetInt("SEQUENCER_CLOCK_DIVIDE", c.sequencerClockDivide);
    ini.ClearSection();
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
    if (g_extendedTable) return *g_extendedTable;
    // The synthesizer analyses see their inputs' changes with flag 2 (the
    // report tells the analysis's from the transient's by 2 and 4). The
    // transient's link from the PLL keeps the mask -17 (all but 0x10) the
    // design has always had, but nothing marks the PLL with 0x10 (its edits
    // mark 1), so the link passes every change the PLL makes. The output
    // matching, the channel frequency and the report read nothing of the
    // design's settings.
    static const std::vector<DesignObjectEntry> table = {
        {.slot = kSlotWizData,
         .typeName = "WIZ_DATA",
         .record = {0},
         .handOff = {0},
         .editList = {kSettings, 0},
         .make = Make<ELOWizData>},
        // The channel's changes reach the link budget through the transmitter.
        {.slot = kSlotRadioLink,
         .typeName = "RADIO_LINK",
         .record = {1},
         .editList = {kSheets, 3},
         .make = Make<ELORadioLink>,
         .inputs = {{kSlotWizData}, {kSlotTransmitter}, {kSlotReceiver}, {kSlotFrequency, -1, 1, kSeen}}},
        {.slot = kSlotCrystal,
         .typeName = "CRYSTAL_OSC",
         .record = {2},
         .handOff = {1},
         .editList = {kSettings, 1},
         .make = Make<ELOCrystalOsc>},
        {.slot = kSlotPLL,
         .typeName = "PLL_VCO",
         .record = {3},
         .handOff = {2},
         .editList = {kSettings, 2},
         .make = Make<ELO_PLL>},
        // The VCO's changes of mask 2 (capacitance and gain) and the PLL's of
        // mask 5 (gain and frequencies) reach the filter through the
        // design-changed relay, with flag 8 as the design's own changes: the
        // filter computes its components again for the loop they make.
        {.slot = kSlotLoopFilter,
         .typeName = "LF_CPP_3C",
         .record = {4},
         .editList = {kSettings, 4},
         .make = Make<ELO_LoopFilterP3C>,
         .inputs = {{kSlotVCO, 2, 1, kRelay}, {kSlotPLL, 5, 1, kRelay}}},
        {.slot = kSlotLockDetect,
         .typeName = "LOCK_DETECT",
         .record = {5},
         .editList = {kSettings, 5},
         .make = Make<ELO_LockDetect>},
        {.slot = kSlotVCO,
         .typeName = "VCO",
         .record = {6},
         .handOff = {3},
         .editList = {kSettings, 3, kSlotPLL},
         .make = Make<ELO_VCO>,
         .inputs = {{kSlotFrequency}}},
        {.slot = kSlotOutputMatching,
         .typeName = "OUTPUT_MATCHING",
         .record = {7},
         .editList = {kSettings, 6},
         .make = Make<ELO_OutputMatching>,
         .readsDesign = false},
        {.slot = kSlotTransmitter,
         .typeName = "TRANSMITTER",
         .record = {8},
         .handOff = {4},
         .editList = {kSettings, 7},
         .make = Make<ELOTransmitter>,
         .inputs = {{kSlotWizData}, {kSlotFrequency}}},
        // The receiver's clock dividers follow its keys in its section.
        {.slot = kSlotReceiver,
         .typeName = "RECEIVER",
         .record = {9},
         .handOff = {5, WriteReceiverClockKeys},
         .editList = {kSettings, 8},
         .make = Make<ELOReceiver>,
         .inputs = {{kSlotWizData}}},
        {.slot = kSlotPacketFormat,
         .typeName = "PACKET_FORMAT",
         .record = {10},
         .editList = {kSheets, 0},
         .make = Make<ELOPacketFormat>,
         .inputs = {{kSlotCrystal}, {kSlotFrequency}, {kSlotSync}}},
        {.slot = kSlotSync,
         .typeName = "SYNC",
         .record = {11},
         .handOff = {6},
         .editList = {kSheets, 1},
         .make = Make<ELOSync>},
        {.slot = kSlotPowerCons,
         .typeName = "POWER_CONS",
         .record = {12},
         .editList = {kSheets, 2},
         .make = Make<ELOPowerCons>,
         .inputs = {{kSlotTransmitter}, {kSlotReceiver}, {kSlotPacketFormat}}},
        {.slot = kSlotFreqDomain,
         .typeName = "FREQ_DOMAIN",
         .record = {15},
         .editList = {kSingle, 2},
         .make = Make<ELOFreqDomain>,
         .inputs = {{kSlotVCO, -1, 2},
                    {kSlotCrystal, -1, 2},
                    {kSlotPLL, -1, 2},
                    {kSlotLoopFilter, -1, 2},
                    {kSlotFrequency, -1, 2}}},
        {.slot = kSlotTimeDomain,
         .typeName = "TIME_DOMAIN",
         .record = {16},
         .editList = {kTransient, 0},
         .make = Make<ELOTimeDomain>,
         .inputs = {{kSlotVCO, -1, 2},
                    {kSlotCrystal, -1, 2},
                    {kSlotPLL, -17, 2},
                    {kSlotLoopFilter, -1, 2},
                    {kSlotLockDetect, -1, 2}}},
        {.slot = kSlotSpectrumAnalyser,
         .typeName = "SPEC_ANALYSER",
         .record = {14},
         .editList = {kSingle, 1},
         .make = Make<ELOSpectrumAnalyser>,
         .inputs = {{kSlotFreqDomain}, {kSlotWizData}, {kSlotTransmitter}, {kSlotFrequency}}},
        {.slot = kSlotFrequency,
         .typeName = "FREQUENCY",
         .record = {13},
         .editList = {kSingle, 0},
         .make = Make<ELOFrequency>,
         .readsDesign = false},
        // The report sums up the analysis (flag 2), the transient (flag 4) and
        // every row of the parameter list, so it follows every object whose
        // rows it prints. It is computed, never stored.
        {.slot = kSlotReport,
         .typeName = "Report",
         .make = Make<PLLReport>,
         .inputs = {{kSlotFreqDomain, -1, 2},
                    {kSlotTimeDomain, -1, 4},
                    {kSlotWizData},
                    {kSlotRadioLink},
                    {kSlotCrystal},
                    {kSlotPLL},
                    {kSlotLoopFilter},
                    {kSlotLockDetect},
                    {kSlotVCO},
                    {kSlotOutputMatching},
                    {kSlotTransmitter},
                    {kSlotReceiver},
                    {kSlotPacketFormat},
                    {kSlotSync},
                    {kSlotPowerCons},
                    {kSlotSpectrumAnalyser},
                    {kSlotFrequency}},
         .readsDesign = false,
         .hasTemplate = false},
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
        if (entry.record.position >= 0) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const DesignObjectEntry* a, const DesignObjectEntry* b) {
        return a->record.position < b->record.position;
    });
    return order;
}

WORD DesignPartVersion() {
    WORD version = 1;
    for (const DesignObjectEntry& entry : DesignObjectTable())
        if (entry.record.position >= 0) version = std::max(version, entry.record.since);
    return version;
}

std::vector<const DesignObjectEntry*> DesignHandOffOrder() {
    std::vector<const DesignObjectEntry*> order;
    for (const DesignObjectEntry& entry : DesignObjectTable())
        if (entry.handOff.position >= 0) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const DesignObjectEntry* a, const DesignObjectEntry* b) {
        return a->handOff.position < b->handOff.position;
    });
    return order;
}

ScopedDesignTableEntry::ScopedDesignTableEntry(DesignObjectEntry entry)
    : m_table(DesignObjectTable()), m_previous(g_extendedTable) {
    m_table.push_back(std::move(entry));
    g_extendedTable = &m_table;
}

ScopedDesignTableEntry::~ScopedDesignTableEntry() {
    g_extendedTable = m_previous;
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
        if (!entry.hasTemplate) continue;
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
    CheckEveryInputWired(context);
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

WORD DesignFormatVersion() {
    return std::max(DesignPartVersion(), kDesignStudySince);
}

WORD SerializeDesignRecord(QELDesignContext& context, Archive& ar, WORD storeVersion,
                           const std::function<void(Archive&)>& study) {
    // Every file holds the records of version 1: one that says less was
    // written with 1 all the same (the version is read without a check).
    const WORD version =
        std::max<WORD>(context.SerializeHead(ar, storeVersion != 0 ? storeVersion : DesignPartVersion()), 1);
    bool studyDone = version < kDesignStudySince;
    auto serializeStudy = [&] {
        studyDone = true;
        // A file that ends with its objects (one whose version word says more
        // than it holds) has no study.
        if (!ar.IsStoring() && ar.AtEnd()) return;
        if (study) {
            study(ar);
        } else if (ar.IsStoring()) {
            ar << std::string();
        } else {
            std::string passedOver;
            ar >> passedOver;
        }
    };
    for (const DesignObjectEntry* entry : DesignRecordOrder()) {
        // The file was written before the object joined the design.
        if (entry->record.since > version) continue;
        if (!studyDone && entry->record.since > kDesignStudySince) serializeStudy();
        if (ELObject* object = context.GetObject(entry->slot)) object->Serialize(ar);
    }
    if (!studyDone) serializeStudy();
    return version;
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
        if (const ChipTables* tables = FindChipTablesByCode(s.chipTypeCode);
            tables && tables->gfskByDeviation) {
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

    for (const DesignObjectEntry* entry : DesignHandOffOrder()) {
        if (IsReceivePathObject(entry->typeName) && s.IsTransmitterOnly()) continue;
        if (ELObject* object = context.GetObject(entry->slot)) object->WriteProgrammingKeys(ini);
        if (entry->handOff.designKeys) entry->handOff.designKeys(context, ini);
    }
}
