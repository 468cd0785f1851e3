#pragma once
// What the design objects know of each chip model beyond its library record:
// the chip-type code a design stores, the limits of its modulator and
// receiver registers, the transmitter's level steps and supply current, the
// sleep current, and the receiver's tables. The rows of the shipped chips are
// generated at build time from the same chip sources as the chip library
// (data/chips/*.yaml, by qel_chiptables); a test may add rows of its own.

#include <cstdint>
#include <string>
#include <vector>

// The limits of a model's deviation registers, modulator dividers and
// receiver clocks; all 0 where the model has no such register.
struct ChipRegisterLimits {
    std::int32_t linearDeviationDivisor = 0;
    std::int32_t gfskDeviationDivisor = 0;
    std::int32_t maxDeviationWord = 0;
    std::int32_t maxGfskExponent = 0;
    std::int32_t maxDividerFactor = 0;
    std::int32_t maxDemodClockDivide = 0;
    std::int32_t maxCdrClockDivide = 0;
    double askDemodClockLimit = 0.0; // Hz
    double fskDemodClockLimit = 0.0; // Hz
    double cdrClockTolerance = 0.0;
};

// One point of a curve: output level (dBm) against supply current (mA).
struct ChipCurvePoint {
    double x = 0.0;
    double y = 0.0;
};

// One receiver mode of a chip's table.
struct ChipRxMode {
    std::string name;
    int lnaMode = 0;
    int lnaGain = 0;
    int mixerLinearity = 0;
    double sensitivity = 0.0; // dBm
    double ip3 = 0.0;         // dBm
    double current = 0.0;     // A
};

// A demodulator the receiver offers, with the id a design stores.
struct ChipDemodulatorOption {
    std::string name;
    int id = 0;
};

// The demodulators offered for a set of modulations (modulation-table indices).
struct ChipDemodulatorChoice {
    std::vector<int> modulations;
    std::vector<ChipDemodulatorOption> options;
    int defaultId = -1;
};

// The receiver's data of a transceiver.
struct ChipReceiverTables {
    // The code a design's receiver stores for the table it loaded; 0 for a
    // chip without a receiver.
    int tableCode = 0;
    double fskSnr = 0.0;              // dB
    double fskBandwidthOffset = 0.0;  // Hz, frequency-error allowance added to the data rate
    double askSnr = 0.0;              // dB
    double ifFrequency = 0.0;         // Hz
    std::vector<double> ifBandwidths; // Hz, the "IF Bandwidth" choices
    bool showLNAGain = false;
    std::vector<ChipRxMode> modes;
    std::vector<ChipDemodulatorChoice> demodulators;
    // The local oscillator less the channel frequency, Hz.
    double loOffset = 0.0;
};

struct ChipTables {
    std::string model;
    // The chip-type code designs store; the shipped models count from 0 in library order.
    std::int32_t typeCode = -1;
    ChipRegisterLimits limits;
    // The transmitter's level choices: fine steps up to 12 dBm, or coarse ones up to 13 dBm.
    bool fineLevelSteps = false;
    // Supply current while transmitting, mA, over the output level, dBm.
    std::vector<ChipCurvePoint> txCurrent;
    // Supply current asleep, A.
    double sleepCurrent = 0.0;
    // GFSK is programmed by the deviation keys rather than by the index
    // counter and the divider factor.
    bool gfskByDeviation = false;
    ChipReceiverTables receiver;
};

// The rows of the shipped chips, in library order (generated).
const std::vector<ChipTables>& ShippedChipTables();

// The row of a model name or of a chip-type code; nullptr for none.
const ChipTables* FindChipTables(const std::string& model);
const ChipTables* FindChipTablesByCode(int typeCode);
// The row whose receiver stores the table code; nullptr for none.
const ChipTables* FindReceiverTables(int tableCode);
// Adds the row of a chip the shipped data does not have (a test's fixture
// chip). A row of a model or code already known is refused (false).
bool AddChipTables(const ChipTables& row);
