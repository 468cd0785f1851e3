#pragma once
// The chips of the staged library, loaded once per test program, and the
// band each is planned on in the planner tests.

#include "chipdata/chip_config.h"
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/design_settings.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

inline const std::map<std::string, std::unique_ptr<ChipData>>& ShippedChips() {
    static const auto* chips = [] {
        auto* m = new std::map<std::string, std::unique_ptr<ChipData>>;
        EncChipLibManager manager;
        manager.SetLibraryName(InstallFolder() + "lib/Chip/Corvane.lib");
        if (manager.OpenLibrary() != 1) return m;
        for (const std::string& name : manager.Index()) {
            auto chip = std::make_unique<ChipData>();
            if (manager.LoadChip(name.c_str(), chip.get()) == 1) (*m)[name] = std::move(chip);
        }
        return m;
    }();
    return *chips;
}

// A shipped chip by model name; fails the test when the library lacks it.
inline const ChipData& ShippedChip(const std::string& name) {
    const auto& chips = ShippedChips();
    const auto it = chips.find(name);
    if (it == chips.end()) {
        ADD_FAILURE() << "staged library has no " << name;
        static const ChipData none;
        return none;
    }
    return *it->second;
}

// A band every shipped chip reaches: 868.0-870.0 MHz in 100 kHz channels with
// VCO divider 1, or 433.05-434.79 MHz in 25 kHz channels with divider 2 on
// the 315/433.92 MHz LXQ3643.
struct PlanBand {
    double firstCentre;
    double lastCentre;
    int vcoDivider;
};

inline PlanBand BandFor(const std::string& model) {
    if (model == "LXQ3643") return {433.0625e6, 433.0625e6 + 69 * 25e3, 2};
    return {868.05e6, 868.05e6 + 19 * 100e3, 1};
}

// A configuration set up for a chip, its band and a modulation, as the
// design context does.
inline void SetUpFor(ChipConfig& cc, const ChipData& chip, const std::string& model, int modulation) {
    cc.SetChip(&chip, ChipTypeCodeOf(model));
    const PlanBand b = BandFor(model);
    cc.SetBandAndModulation(b.firstCentre, b.lastCentre, b.vcoDivider, modulation);
}
