#pragma once
// Everything known about one radio chip: names and links, synthesizer counter
// and prescaler limits, reference and phase-detector limits, charge pump,
// phase-noise figure of merit, modulations and, for chips with an on-chip
// VCO, that VCO. Many values are only carried, so that a record stored again
// equals the record that was loaded.

#include "chipdata/chip_param.h"
#include "chipdata/vco_context.h"
#include "core/containers.h"
#include "platform/archive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PLLChipShortform;
struct PrescalerConfig;

// Chip flags.
constexpr std::int32_t CHIP_REFERENCE_DOUBLER = 0x40000;
// The R divider is fixed at the minimum-R value.
constexpr std::int32_t CHIP_FIXED_R = 0x100000;
// Bits of the chip flags that the short form takes over.
constexpr std::int32_t CHIP_SHORTFORM_FLAG_MASK = 0x7fffff;

// An owning pointer that copies what it owns when it is copied.
template <class T> class OwnedCopy : public std::unique_ptr<T> {
public:
    OwnedCopy() = default;
    OwnedCopy(std::unique_ptr<T> p) : std::unique_ptr<T>(std::move(p)) {}
    OwnedCopy(const OwnedCopy& o) : std::unique_ptr<T>(o ? std::make_unique<T>(*o) : nullptr) {}
    OwnedCopy(OwnedCopy&&) = default;
    OwnedCopy& operator=(const OwnedCopy& o) {
        if (this != &o) this->reset(o ? new T(*o) : nullptr);
        return *this;
    }
    OwnedCopy& operator=(OwnedCopy&&) = default;
    OwnedCopy& operator=(std::unique_ptr<T>&& p) {
        std::unique_ptr<T>::operator=(std::move(p));
        return *this;
    }
};

// The largest R when the chip gives no R counter width: no limit of its own.
// Any search over R up to this value must be bounded by the reference and
// phase-detector frequencies, never run to it.
constexpr double CHIP_UNLIMITED_R = 2147483647.0;

class ChipData {
public:
    ChipData();
    ~ChipData();
    ChipData& operator=(const ChipData&) = delete;

    // The only way a record is copied: every member and an own copy of the VCO.
    std::unique_ptr<ChipData> Clone() const;
    // Back to the defaults before a record is loaded into this object; keeps the
    // names, the short-form word and values and the modulation table.
    void Reset();

    void Serialize(Archive& ar);

    // Largest N and R divide values, clamped to what an int32 counter limit holds.
    double MaxNCounter() const;
    double MaxRCounter() const;

    // 2^bits x prescaler - 1 computed without overflow and clamped to the int32
    // range: the counter limit of an N counter of that width behind that prescaler.
    static double CounterLimit(double bits, double prescaler);

    // One prescaler row per prescaler, at most 10; returns the row count.
    int FillPrescalerRows(Vector<PrescalerConfig>& rows) const;
    // Fills the chip's short form for the chip lists and requirement matching.
    void MakeShortform(PLLChipShortform& out) const;

    // Texts and words.
    std::string schematicPartName;
    std::string chipName;
    std::string textA;
    std::string textB;
    std::string webPage;
    std::string textC;
    std::string textD;
    std::string textE;
    std::int32_t words1To5[5] = {0, 0, 0, 1, 1};
    std::int32_t word6 = 0;
    std::int32_t fractionalN = 0;
    // Bit mask of the lock-detect kinds the chip offers.
    std::int32_t lockDetectKinds = 0;
    std::int32_t words7To10[4] = {};
    std::int32_t shortformWord = 0;
    std::int32_t chipFlags = 0;
    // The first is the chip's description (the wizard's chip page shows it),
    // the second the chip's second web link.
    std::string shortformTexts[3];
    double shortformValues[4] = {};
    std::vector<std::string> extraTexts;
    std::string textF;
    std::int32_t word11 = 0;
    std::int32_t transceiver = 0;
    double maxDataRate = 0.0; // bit/s
    std::int32_t words12To13[2] = {4096, 4096};

    // Synthesizer limits; per prescaler where they are lists.
    ChipParam prescaler;
    ChipParam minNA;
    ChipParam nCounterBits;
    ChipParam minNB;
    ChipParam maxRFFrequency;     // Hz
    ChipParam minRFFrequency;     // Hz
    ChipParam prescalerFreqLimit; // Hz
    ChipParam value1;
    ChipParam icpScale;            // numerator of the charge-pump scale
    ChipParam icpResistanceOffset; // ohm
    ChipParam value2;
    ChipParam value3;
    ChipParam setResistance; // ohm
    ChipParam fractionalValue;
    ChipParam fracModulus;
    ChipParam values4To8[5];
    ChipParam maxN;
    ChipParam value9;
    ChipParam nModulus;
    ChipParam value10;
    ChipParam value11;
    ChipParam value12;
    ChipParam fixedChannels;
    ChipParam value13;
    ChipParam maxR;
    ChipParam rCounterBits;
    // Below 1 when a reference doubler is available.
    ChipParam minR;
    ChipParam maxRefFrequency; // Hz
    ChipParam values14To17[4];
    ChipParam maxPDFrequency; // Hz
    ChipParam icp;            // A
    ChipParam value18;
    ChipParam phaseNoiseFOM; // dBc/Hz
    ChipParam values19To26[8];

    Vector<double> list1;
    Vector<double> list2;
    Vector<double> list3;
    Vector<ModType> modTypes;
    OwnedCopy<VCOContext> vco;

private:
    ChipData(const ChipData&) = default;
};
