#pragma once
// Stand-ins for what a design meets outside the model, for running a design
// without a window (benchmarks, fuzz targets, tests): a value label that
// keeps its text, a block schematic that shows every value, dialogs that are
// cancelled, and the settings the new-design wizard leaves for a band.

#include "chipdata/chip_data.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_seams.h"
#include "chipdata/design_settings.h"
#include "core/parameters/string_source.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A value label of the block schematic: keeps the text its parameter shows.
class KeptTextLabel : public ELStringView {
public:
    void SetText(const char* text) override { m_text = text ? text : ""; }
    std::string GetText() override { return m_text; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return false; }
    void Redraw() override {}

private:
    std::string m_text;
};

// A block schematic whose parts were all fetched again and which has a label
// for every component, so that every value of a design is shown.
class EveryValueSchematic : public IBlockSchematic {
public:
    int GetPartBits() const override { return m_bits; }
    void ClearPartBits(int bits) override { m_bits &= ~bits; }
    ELStringView* LinkComponent(int, const char* name, int) override {
        auto& label = m_labels[name ? name : ""];
        if (!label) label = std::make_unique<KeptTextLabel>();
        return label.get();
    }
    void UpdateFromSettings(const DesignSettings&) override { m_bits = ~0; }

private:
    int m_bits = ~0;
    std::map<std::string, std::unique_ptr<KeptTextLabel>> m_labels;
};

// The options dialog and the frequency worksheet, both cancelled.
class CancelledDesignDialogs : public IDesignDialogs {
public:
    bool RunOptionsDialog(int&) override { return false; }
    bool RunFrequencyWizard(ChipConfig&) override { return false; }
};

// What the new-design wizard is asked for. The defaults are the shared test
// design: 868 MHz FSK, 20 channels of 100 kHz, 9600 bit/s, 20 kHz
// deviation, a given 10 MHz crystal and a 1 MHz phase-detector target.
struct WizardChoice {
    double firstCentre = 868.05e6; // Hz, centre of the first channel
    double lastCentre = 868.05e6 + 19 * 100e3;
    double spacing = 100e3; // Hz, channel width and spacing
    int vcoDivider = 1;
    int modulation = MOD_FSK;
    double dataRate = 9600.0;       // bit/s
    double deviation = 20e3;        // Hz
    double modulationDepth = 100.0; // %
    double crystal = 10e6;          // Hz, given (DS_CRYSTAL_GIVEN); 0 for none
    double setupFrequency = 1e6;    // Hz, phase-detector target
    int lockDetectKind = LOCK_DETECT_NONE;
    std::int32_t extraFlags = 0;
};

// A fresh settings record for a chip, as the wizard leaves it for a choice:
// band edges half a channel outside the outer channels.
inline std::unique_ptr<DesignSettings> WizardDesignSettings(const ChipData& chip, const std::string& model,
                                                            const WizardChoice& choice = {}) {
    auto s = std::make_unique<DesignSettings>();
    s->chipData = chip.Clone();
    s->SetChip(model.c_str());
    s->channelWidth = choice.spacing;
    s->channelSpacing = choice.spacing;
    s->firstChannelCentre = choice.firstCentre;
    s->lastChannelCentre = choice.lastCentre;
    s->lowerBandEdge = choice.firstCentre - choice.spacing / 2;
    s->upperBandEdge = choice.lastCentre + choice.spacing / 2;
    s->vcoDivider = choice.vcoDivider;
    s->fractionalModulus = TruncateToInt32(chip.fracModulus.value);
    s->setupFrequency = choice.setupFrequency;
    s->dataRate = choice.dataRate;
    s->SetModulation(ModulationName(choice.modulation));
    s->modulationDepth = choice.modulationDepth;
    s->deviation = choice.deviation;
    s->lockDetectKind = choice.lockDetectKind;
    if (choice.crystal > 0) {
        s->crystalFrequency = choice.crystal;
        s->flags |= DS_CRYSTAL_GIVEN;
    }
    s->flags |= choice.extraFlags;
    return s;
}
