#pragma once
// What a design asks of a chip's synthesizer: the band to cover, integer- or
// fractional-N, single channel, and a fixed reference when the design has its
// crystal. Built afresh by the wizard pages whenever they list or match chips;
// never stored.

#include <cstdint>

// The reference (crystal) frequency is fixed.
constexpr std::int32_t PLLREQ_FIXED_REFERENCE = 0x2;
// The design is single-channel.
constexpr std::int32_t PLLREQ_SINGLE_CHANNEL = 0x4;
// Set on construction; carries no meaning.
constexpr std::int32_t PLLREQ_DEFAULT = 0x10;
// The band is divided by the divider before matching.
constexpr std::int32_t PLLREQ_DIVIDE_BAND = 0x400;

// Design-settings flags the requirement is filled from.
constexpr std::int32_t PLLREQ_SETTINGS_SINGLE_CHANNEL = 0x8;
constexpr std::int32_t PLLREQ_SETTINGS_CRYSTAL_GIVEN = 0x80;

class PLLContext {
public:
    PLLContext() = default;
    virtual ~PLLContext() = default;

    // Fills the requirement from a design's settings as every wizard page does:
    // the channel range, single channel, fractional-N wanted; the crystal only
    // for the chip-selection list (forChipList).
    void FillFromSettings(std::int32_t settingsFlags, double firstChannel, double lastChannel, double crystal,
                          bool forChipList);

    std::int32_t flags = PLLREQ_DEFAULT;
    double upperFrequency = 130e6; // Hz, the last channel centre
    double lowerFrequency = 100e6; // Hz, the first channel centre
    std::int32_t divider = 2;      // used only with PLLREQ_DIVIDE_BAND
    // 1 asks for a fractional-N chip, anything else for an integer-N chip.
    std::int32_t fractionalRequired = 0;
    double referenceFrequency = 10e6; // Hz, used only with PLLREQ_FIXED_REFERENCE
};
