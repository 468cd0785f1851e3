#pragma once
// The register-level plan of a design's reference path and modem clocks on
// its chip: reference (crystal) frequency and data rate, phase-detector (PD)
// frequency with its R divider and reference doubler, the divider factor and
// index counter that clock the GOOK and GFSK modulators, the receiver's clock
// divides and the deviation register words; and the planner that finds them
// from a wanted data rate or from a given reference frequency.
//
// Failures are results and texts, never exceptions: a failed planning sets the
// status text and plan valid 0; PD stepping writes its reason into the advice
// text.

#include "platform/archive.h"

#include <cstdint>
#include <string>

class ChipData;

// The reference frequency (planning from the data rate) or data rate
// (planning from the reference) of a plan that found nothing.
constexpr double PLAN_NOT_FOUND = 1e20;

// Planning modes.
constexpr std::int32_t PLAN_FROM_DATA_RATE = 1;
constexpr std::int32_t PLAN_FROM_REFERENCE = 2;

// ChipConfig chip flags.
constexpr std::int32_t CC_TRANSCEIVER = 0x1;
constexpr std::int32_t CC_REFERENCE_DOUBLER = 0x2;

// ChoosePDFrequency requests.
constexpr int PD_NEXT_LARGER = 1;
constexpr int PD_NEXT_SMALLER = 2;
constexpr int PD_NEAREST = 3;

// RoundDeviation modes (any other value rounds to the nearest).
constexpr int DEVIATION_ROUND_DOWN = -1;
constexpr int DEVIATION_ROUND_UP = 1;

class ChipConfig {
public:
    ChipConfig();
    ~ChipConfig();
    ChipConfig(const ChipConfig&) = delete;
    ChipConfig& operator=(const ChipConfig&) = delete;

    // Every chip-derived field 0 or empty, the VCO divider 1, no modulation (-1).
    void ResetDerived();

    // The stored part as a version-1 record. Loading refuses a damaged record
    // with an ArchiveException and then leaves this object as it was; a
    // record that loads resets the chip-derived part, which the owner sets
    // again with SetChip and SetBandAndModulation.
    void Serialize(Archive& ar);

    // Takes the chip's limits (the chip data stays the caller's) and the limits
    // of its model. A null chip leaves every chip value 0. Returns 1.
    int SetChip(const ChipData* chip, int chipTypeCode);
    // The band to reach, the VCO output divider and the modulation; the data
    // rate and demodulator clock limits come from the chip's row for it.
    void SetBandAndModulation(double firstCentre, double lastCentre, int vcoDivider, int modulationIndex);

    // Planning mode 1: keeps the data rate and finds the reference nearest to
    // the wanted one that the chip can use with it. 1 when a plan was found.
    int PlanFromDataRate(double dataRate, double wantedReference);
    // Planning mode 2: keeps the reference and finds the data rate nearest to
    // the wanted one. 1 when a plan was found.
    int PlanFromReference(double wantedDataRate, double reference);

    // Steps the PD frequency (PD_NEXT_LARGER, PD_NEXT_SMALLER) or moves it
    // nearest to target (PD_NEAREST). 1 when the request was handled, with or
    // without a change; 0 when nothing could be chosen or how is unknown.
    int ChoosePDFrequency(int how, double target);

    // The achievable deviation nearest to (mode 0), at most (-1) or at least
    // (1) the wanted one; keeps the register word (deviationWord or
    // gfskExponent).
    double RoundDeviation(double deviation, int mode);

    // The demodulator and CDR clock divides that bring the CDR clock within
    // tolerance of 32 x the data rate; stored when found.
    bool FindReceiverClockDivides(double dataRate, double reference);
    // The highest PD frequency the band can be reached with from reference
    // (directly or doubled); out gets it (0 when none); with commit the PD
    // frequency, R divider and doubler are stored when one is found.
    bool FindHighestPDFrequency(double* out, int commit, double reference);
    // The same from the reference frequency field with the integer-N reach
    // (maximum N + 1), always stored when found.
    bool PickHighestPDFrequency();
    // BBOS and sequencer clock divides from the reference frequency.
    void SetClockDivides();
    // Rewrites the register summary.
    void BuildSettingsText();

    // Copy the stored part (not the chip-derived one) to or from another object.
    void BackupSettings(ChipConfig& copy) const;
    void RestoreSettings(const ChipConfig& copy);

    // Largest fractional N: maximum N + (N modulus - 1) / N modulus.
    double MaxTotalN() const;
    bool IsTransceiver() const { return (chipFlags & CC_TRANSCEIVER) != 0; }
    bool HasReferenceDoubler() const { return (chipFlags & CC_REFERENCE_DOUBLER) != 0; }

    // The searches over R stop where no further R can give a usable or nearer
    // candidate, with the same answer as running every R up to the maximum.
    // Turning the bounds off runs every R; only the tests that compare the two
    // do that.
    void SetBoundedSearches(bool bounded) { m_bounded = bounded; }

    // Stored part.
    double referenceFrequency = 0.0; // Hz; PLAN_NOT_FOUND when no plan was found
    double dataRate = 0.0;           // bit/s; PLAN_NOT_FOUND when no plan was found
    double pdFrequency = 0.0;        // Hz
    std::int32_t rDivider = 0;
    std::int32_t referenceDoubler = 0;
    std::int32_t dividerFactor = 0; // DIVIDER_FACTOR
    std::int32_t indexCounter = 0;  // INDEX_COUNTER: 16, 32, 64 or 128
    std::int32_t bbosClockDivide = 0;
    std::int32_t demodClockDivide = 0;
    std::int32_t cdrClockDivide = 0;
    std::int32_t sequencerClockDivide = 0;
    std::int32_t planValid = 0;
    std::string statusText;
    std::string settingsText;
    std::string adviceText;
    std::int32_t planningMode = PLAN_FROM_DATA_RATE;

    // Chip-derived part.
    double firstChannelCentre = 0.0; // Hz
    double lastChannelCentre = 0.0;  // Hz
    std::int32_t vcoDivider = 1;
    std::int32_t modulationIndex = -1;
    std::int32_t modulationBit = 0;
    std::string chipName;
    std::int32_t chipTypeCode = 0;
    const ChipData* chipData = nullptr;
    std::int32_t chipFlags = 0;
    double maxReferenceFrequency = 0.0; // Hz
    double maxPDFrequency = 0.0;        // Hz
    std::int32_t maxR = 0;
    std::int32_t minN = 0;
    std::int32_t maxN = 0;
    std::int32_t nModulus = 0;
    std::int32_t linearDeviationDivisor = 0;
    std::int32_t gfskDeviationDivisor = 0;
    std::int32_t maxDeviationWord = 0;
    std::int32_t maxGfskExponent = 0;
    std::int32_t maxDividerFactor = 0;
    std::int32_t deviationWord = 0; // TX_FREQUENCY_DEVIATION
    std::int32_t gfskExponent = 0;  // GFSK_MOD_CONTROL
    double minDataRate = 0.0;       // bit/s
    double maxDataRate = 0.0;       // bit/s
    std::int32_t maxDemodClockDivide = 0;
    std::int32_t maxCdrClockDivide = 0;
    double askDemodClockLimit = 0.0; // Hz
    double fskDemodClockLimit = 0.0; // Hz
    double cdrClockTolerance = 0.0;  // relative
    double demodClockLimit = 0.0;    // Hz, for the current modulation

private:
    bool IsGookOrGfsk() const;
    bool HasChip() const;
    int RefuseWithoutChip();
    int PlanFromDataRateGeneral(double wanted);
    int PlanFromDataRate3687(double wanted);
    int PlanFromReferenceGeneral(double wanted, double reference);
    int PlanFromReference3687(double wanted, double reference);
    // Highest usable PD over R (and 2 x reference over R with the doubler);
    // reach is the N that must reach the last channel centre.
    bool HighestPD(double reference, double reach, double* pd, std::int32_t* r, std::int32_t* doubled) const;
    int ChoosePDByDividers(int how, double target);
    // Takes a chain of the GOOK and GFSK modulators: R, divider factor and
    // index counter, with the PD undoubled (reference / R).
    void TakeChain(std::int64_t r, std::int64_t factor, std::int32_t ic);

    bool m_bounded = true;
};
