#pragma once
// The names and numbers by which the program finds things in the schematic
// drawings: drawing names, terminal ids that join the block diagram, and the
// link names under which design objects declare the labels of their parameters.
// The library drawings must carry every one of them.

#include <array>

namespace schematic_names {

// Drawings of the symbol library.
inline constexpr std::array<const char*, 14> kSymbolDrawings = {
    "CPP_3C",       "AnLockDetect",   "AnLockDetectOD", "DigLockDetect",   "CrystalOsc",
    "QELTxAntenna", "QELTxRxAntenna", "Link01",         "PacketFormat",    "PC_TxRx",
    "PC_RxTxRx",    "PC_Tx",          "SA_CondPower",   "SA_FieldStrength"};
inline constexpr const char* kFirstChipPart = "LXQ3643";
// The block diagram's parts besides the chip, and the drawings of the
// worksheet schematic views.
inline constexpr const char* kLoopFilterDrawing = "CPP_3C";
inline constexpr const char* kCrystalDrawing = "CrystalOsc";
inline constexpr const char* kTxAntennaDrawing = "QELTxAntenna";     // transmitter-only design
inline constexpr const char* kTxRxAntennaDrawing = "QELTxRxAntenna"; // transceiver
// Lock-detect drawings by lock-detect kind 1 analogue, 2 open-drain, 3 digital.
inline constexpr std::array<const char*, 3> kLockDetectDrawings = {"AnLockDetect", "AnLockDetectOD",
                                                                   "DigLockDetect"};

// Terminals: the chip part's feedback input (placement reference), crystal,
// loop-filter output, lock-detect output and antenna; a part's input and the
// loop filter's output.
inline constexpr int kChipFeedback = 1;
inline constexpr int kChipCrystal = 2;
inline constexpr int kChipLoopFilter = 11;
inline constexpr int kChipLockDetect = 15;
inline constexpr int kChipAntenna = 20;
inline constexpr std::array<int, 5> kChipTerminals = {kChipFeedback, kChipCrystal, kChipLoopFilter,
                                                      kChipLockDetect, kChipAntenna};
inline constexpr int kPartInput = 1;
inline constexpr int kLoopFilterOutput = 11;

// Found bits of the block diagram's parts.
inline constexpr int kFoundChip = 1;
inline constexpr int kFoundLoopFilter = 2;
inline constexpr int kFoundLockDetect = 4;
inline constexpr int kFoundCrystal = 8;
inline constexpr int kFoundAntenna = 32;

// Link names, by drawing.
inline constexpr const char* kExternalInductor = "Lext"; // chip parts with an external-inductor VCO
inline constexpr std::array<const char*, 5> kLoopFilterLinks = {"R1", "R2", "C1", "C2", "C3"};
inline constexpr std::array<const char*, 3> kOpenDrainLockDetectLinks = {"R20", "R21", "C20"};
inline constexpr std::array<const char*, 1> kCrystalLinks = {"Crystal"};
inline constexpr std::array<const char*, 4> kAntennaLinks = {"L31", "L32", "C31", "C32"};
inline constexpr std::array<const char*, 6> kSecondMatchingLinks = {"L33", "L34", "C33", "C34", "C35", "C36"};
inline constexpr std::array<const char*, 4> kPacketFormatLinks = {"Preamble", "Sync Word", "Payload", "CRC"};
// The shunt capacitors' grounds (C35 is in series), named after them, which
// go with a part left out.
inline constexpr std::array<const char*, 5> kShuntGroundLinks = {"C31 ground", "C32 ground", "C33 ground",
                                                                 "C34 ground", "C36 ground"};
// The timing diagrams by duty-cycle model ("Tx and Rx", "Rx, Tx and Rx",
// "Tx only"): each carries the labels its model binds, and no other.
inline constexpr std::array<const char*, 3> kPowerTxRxLinks = {"Idle / Rx", "Sleep Time", "Tx"};
inline constexpr std::array<const char*, 4> kPowerRxTxRxLinks = {"Idle / Rx", "RxA", "Sleep Time", "Tx"};
inline constexpr std::array<const char*, 2> kPowerTxLinks = {"Sleep Time", "Tx"};
inline constexpr std::array<const char*, 10> kRadioLinkLinks = {"Tx Data",
                                                                "TxFilter",
                                                                "RxFilter",
                                                                "TxAntGain",
                                                                "RxAntGain",
                                                                "Receiver Mode",
                                                                "Receiver Sensitivity",
                                                                "TxAntHeight",
                                                                "RxAntHeight",
                                                                "Distance"};

} // namespace schematic_names
