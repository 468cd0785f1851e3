/*
 * Makes a document's design objects from one fixed table and runs the whole-design operations over
 * them. CreateDesignObjects walks the table in construction order and places each object in its
 * context slot. ConnectDesign, SerializeDesignRecord and WriteDesignProgrammingKeys use the
 * context's own method when its type has one, chosen at compile time. Otherwise they walk the
 * slots themselves.
 */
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
#include "linksim/sync.h"
#include "linksim/transmitter.h"
#include "platform/archive.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/freq_domain.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/vco.h"

namespace {

template <class T> ELObject* Make(QELDesignContext& context) {
    return new T(context);
}

} // namespace

const std::vector<DesignObjectEntry>& DesignObjectTable() {
    // Built once, on the first call, as a function-local static; the entries keep construction
    // order, so the slots fill out of numeric order.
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
        {kSlotFrequency, Make<ELOFrequency>},
    };
    return table;
}

void CreateDesignObjects(CNQWorkbookDoc& document, QELDesignContext& context) {
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        // Each object is made, added to the document, put in its slot, bound to its template and
        // refreshed before the next entry is made.
        ELObject* object = entry.make(context);
        document.AddChild(object);
        context.SetObject(entry.slot, object);
        object->AttachTemplate();
        object->Refresh(0);
    }
}

namespace {

// The design context wires, stores and keys the design as a whole; until it
// does, the document does the same over the objects it has.
template <class Context> void ConnectDesignOf(Context& context) {
    // The requires test is settled at compile time; the other branch is discarded, so it only has
    // to compile for a context without ConnectObjects.
    if constexpr (requires { context.ConnectObjects(); }) {
        context.ConnectObjects();
    } else {
        // Empty slots are skipped; each present object is registered as a user before its inputs
        // are connected.
        for (int slot = 0; slot < kDesignSlotCount; ++slot)
            if (ELObject* object = context.GetObject(slot)) {
                context.AddUser(object);
                object->ConnectInputs();
            }
    }
}

template <class Context> void SerializeDesignOf(Context& context, Archive& ar) {
    if constexpr (requires { context.Serialize(ar); }) {
        context.Serialize(ar);
    } else {
        // One sequence serves both reading and writing, so the order of options, settings, chip
        // configuration and objects is the file's layout.
        context.SerializeOptions(ar);
        DesignSettings& settings = context.GetSettings();
        settings.Serialize(ar);
        context.GetChipConfig().Serialize(ar);
        // When loading, the chip configuration is set again from the settings just read: chip,
        // then band and modulation.
        if (ar.IsLoading()) {
            context.GetChipConfig().SetChip(settings.chipData.get(), settings.chipTypeCode);
            context.GetChipConfig().SetBandAndModulation(settings.firstChannelCentre,
                                                         settings.lastChannelCentre, settings.vcoDivider,
                                                         settings.modulationIndex);
        }
        // Only slots below kSlotReport are part of the record.
        for (int slot = 0; slot < kSlotReport; ++slot)
            if (ELObject* object = context.GetObject(slot)) object->Serialize(ar);
    }
}

template <class Context> void WriteKeysOf(Context& context, SimpleIniFile& ini) {
    if constexpr (requires { context.WriteProgrammingKeys(ini); }) {
        context.WriteProgrammingKeys(ini);
    } else {
        for (int slot : {kSlotWizData, kSlotCrystal, kSlotPLL, kSlotVCO, kSlotTransmitter})
            if (ELObject* object = context.GetObject(slot)) object->WriteProgrammingKeys(ini);
        // Receiver and sync keys are written only when the design is not transmitter-only; the
        // other five slots are always tried.
        if (!context.GetSettings().IsTransmitterOnly())
            for (int slot : {kSlotReceiver, kSlotSync})
                if (ELObject* object = context.GetObject(slot)) object->WriteProgrammingKeys(ini);
    }
}

} // namespace

void ConnectDesign(QELDesignContext& context) {
    ConnectDesignOf(context);
}

void SerializeDesignRecord(QELDesignContext& context, Archive& ar) {
    SerializeDesignOf(context, ar);
}

void WriteDesignProgrammingKeys(QELDesignContext& context, SimpleIniFile& ini) {
    WriteKeysOf(context, ini);
}
