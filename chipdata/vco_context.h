#pragma once
// A chip's voltage-controlled oscillator: how its frequency follows the tuning
// voltage, its tuning bands, output divider, external inductor and phase noise.

#include "chipdata/chip_param.h"
#include "core/containers.h"
#include "platform/archive.h"

#include <cstdint>
#include <string>

class VCOShortform;

// Tuning laws: how the VCO frequency follows the tuning voltage.
constexpr std::int32_t VCO_LAW_CONSTANT_KV = 0;
constexpr std::int32_t VCO_LAW_END_POINTS = 1;
constexpr std::int32_t VCO_LAW_TABLE = 2;
constexpr std::int32_t VCO_LAW_KV_OVER_RANGE = 3;
constexpr std::int32_t VCO_LAW_MULTIBAND = 4;

// Inductor mode: the low byte says how an external tank inductor is chosen;
// this bit says that the band list holds two sets of bands.
constexpr std::int32_t VCO_INDUCTOR_KIND_MASK = 0xff;
constexpr std::int32_t VCO_INDUCTOR_TWO_BAND_SETS = 0x100;

// Phase noise meaning "none" or "undefined", dBc/Hz.
constexpr double PHASE_NOISE_NONE = -300.0;

// Single-sideband phase noise of the free-running VCO.
class VCOPhaseNoiseModel {
public:
    enum Kind { None = 0, FloorAndCorner = 1, LevelAtOffset = 2, Leeson = 3, Table = 4 };

    VCOPhaseNoiseModel();

    // dBc/Hz at the offset (Hz) from the carrier. Throws XRecalc (message 225)
    // when the data cannot give a value (see DataError).
    double PhaseNoiseAt(double offset) const;

    // The reason the model's data cannot give a phase noise, or empty when it can.
    std::string DataError() const;

    void Serialize(Archive& ar);

    // Not stored: when nonzero the phase-noise object keeps the kind fixed.
    std::int32_t locked = 0;
    std::int32_t kind = None;
    ChipParam floor;          // dBc/Hz
    ChipParam corner;         // Hz
    ChipParam flickerCorner;  // Hz, 0 = none
    ChipParam level;          // dBc/Hz at levelOffset
    ChipParam levelOffset;    // Hz
    ChipParam resonatorPower; // dBm
    ChipParam loadedQ;
    ChipParam noiseFigure;      // dB
    ChipParam carrierFrequency; // Hz
    // Kind 4: rows of an offset and one level per column key, or (offset,
    // level) pairs when there are no column keys.
    Vector<double> table;
    double adjustment = 0.0; // dB subtracted from every formula result
    Vector<double> columnKeys;

private:
    // Level minus floor at the level's offset, less the flicker noise there, dB.
    double LevelExcessOverFloor() const;
    double TableLevelAt(double offset) const;
};

class VCOContext {
public:
    struct VCOTuningBand {
        void Serialize(Archive& ar);

        std::string name;
        // (voltage, frequency) pairs, voltages rising.
        Vector<double> table;
        double lowerLimit = 0.0; // Hz
        double upperLimit = 0.0; // Hz
    };

    VCOContext();

    // recordName names the record in the archive's errors: the chip's own
    // "VCO record", or the copy a VCO design object keeps inside its record.
    void Serialize(Archive& ar, const char* recordName = "VCO record");

    int FindBandByName(const char* name) const;
    int FindBestBand(double fLow, double fHigh) const;
    int BandCoversRange(double fLow, double fHigh, int band);
    void ApplyBandOption(int option);

    double MinFrequency() const;
    double MaxFrequency() const;
    double MinVoltage() const;
    double MaxVoltage() const;

    // Fills the VCO's short form for the chip lists and requirement matching.
    void MakeShortform(VCOShortform& out) const;

    // Whether the band reaches the frequency through its limits or its table.
    bool BandCovers(int band, double f) const;
    // Tuning-voltage headroom of the band for the range; -1 when the band's
    // table cannot place both ends.
    double VoltageMargin(int band, double fLow, double fHigh) const;

    std::string name;
    std::string description;
    std::int32_t setting = 1;
    std::int32_t tuningLaw = VCO_LAW_CONSTANT_KV;
    std::string thirdText;
    // The low 13 bits go into the short form's flags.
    std::int32_t vcoFlags = 0;
    std::string shortformTexts[3];
    double shortformValues[6] = {};
    std::string shortformText;
    std::int32_t shortformCount = 0;
    double spareValue = 0.0;
    std::int32_t inductorMode = 0;
    double internalInductance = 1e-9; // H
    double minExtInductance = 0.0;    // H
    double maxExtInductance = 1e-6;   // H
    std::int32_t bandOption = 0;
    double bandValues[3] = {};
    std::int32_t spareCount = 0;
    ChipParam sensitivity;      // Hz/V
    ChipParam nominalFrequency; // Hz
    ChipParam V1;               // V
    ChipParam V2;               // V
    ChipParam F1;               // Hz at V1
    ChipParam F2;               // Hz at V2
    ChipParam inputCapacitance; // F
    // Law 2: (voltage, frequency) pairs, voltages rising.
    Vector<double> tuningTable;
    VCOPhaseNoiseModel phaseNoise;
    // Law 4: rows of six values.
    Vector<double> multibandTable;
    ChipParam lowerFreqLimit; // Hz
    ChipParam upperFreqLimit; // Hz
    ChipParam outputDivider;
    ChipParam nominalExtInductance; // H
    Vector<VCOTuningBand> bands;
    ChipParam furtherValues[5];

    // Not stored: the divider found by the last BandCoversRange.
    double chosenDivider = 0.0;
};
