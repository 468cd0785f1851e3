#pragma once
// The slots of a design's objects in the design context. The numbers are
// the context's indices only: the order of the records in the document file
// and of the rows in the edit list is the design table's
// (design/design_table.h).

enum DesignSlot : int {
    kSlotWizData,
    kSlotRadioLink,
    kSlotCrystal,
    kSlotPLL,
    kSlotLoopFilter,
    kSlotLockDetect,
    kSlotVCO,
    kSlotOutputMatching,
    kSlotTransmitter,
    kSlotReceiver,
    kSlotPacketFormat,
    kSlotSync,
    kSlotPowerCons,
    kSlotFrequency,
    kSlotSpectrumAnalyser,
    kSlotFreqDomain,
    kSlotTimeDomain,
    kSlotReport,
    kDesignSlotCount
};
