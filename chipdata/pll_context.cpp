/*
 * Resets the requirement to its defaults and refills it from a design's settings, so nothing from
 * an earlier fill survives.
 */
#include "chipdata/pll_context.h"

void PLLContext::FillFromSettings(std::int32_t settingsFlags, double firstChannel, double lastChannel,
                                  double crystal, bool forChipList) {
    *this = PLLContext();
    lowerFrequency = firstChannel;
    upperFrequency = lastChannel;
    if (settingsFlags & PLLREQ_SETTINGS_SINGLE_CHANNEL) flags |= PLLREQ_SINGLE_CHANNEL;
    // Every filled requirement asks for a fractional-N chip.
    fractionalRequired = 1;
    if (forChipList) {
        if (settingsFlags & PLLREQ_SETTINGS_CRYSTAL_GIVEN) {
            flags |= PLLREQ_FIXED_REFERENCE;
            referenceFrequency = crystal;
        } else {
            flags &= ~PLLREQ_FIXED_REFERENCE;
        }
    }
}
