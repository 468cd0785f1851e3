#pragma once
// What the design context needs of the views and of the design objects,
// which live above it: the block schematic, the two dialogs it runs, and the
// few operations of the PLL, VCO, channel-frequency and crystal objects it
// calls. The context finds each among the objects it holds by these types;
// the objects that read one another see their neighbours through them too.

#include <string>

class ChipConfig;
class DesignSettings;
class ELStringView;

// Part bits of the block schematic: set when a part was fetched again from
// the schematic library, cleared by the object that binds its labels again.
constexpr int kSchematicChipPart = 0x1; // carries the external VCO inductor
constexpr int kSchematicLoopFilterPart = 0x2;
constexpr int kSchematicLockDetectPart = 0x4;
constexpr int kSchematicCrystalPart = 0x8;
constexpr int kSchematicAntennaPart = 0x20; // the antenna matching network

// The design's block schematic (the design document's; absent for a design without one).
class IBlockSchematic {
public:
    virtual ~IBlockSchematic() = default;
    virtual int GetPartBits() const = 0;
    virtual void ClearPartBits(int bits) = 0;
    // The value label of the part's first component linked under name (mode 1
    // shows it, 0 hides it; 9 shows the component with its value text, 11
    // without); null when the part has no such component.
    virtual ELStringView* LinkComponent(int partBit, const char* name, int mode) = 0;
    // Chooses the parts again from the settings, fetches, lays out and repaints.
    virtual void UpdateFromSettings(const DesignSettings& settings) = 0;
};

// The modal dialogs the design context runs.
class IDesignDialogs {
public:
    virtual ~IDesignDialogs() = default;
    // "Set Preferences" on the options word; true when confirmed (word edited in place).
    virtual bool RunOptionsDialog(int& optionsWord) = 0;
    // The frequency worksheet over the configuration; true on OK.
    virtual bool RunFrequencyWizard(ChipConfig& config) = 0;
};

// The PLL object as the context and the loop filter see it.
class IPLLDesign {
public:
    virtual ~IPLLDesign() = default;
    // Charge-pump current / 2 pi, A/rad.
    virtual double PhaseDetectorGain() = 0;
    // Takes PD frequency, R divider and reference doubler from the plan.
    virtual void ApplyChipConfig(const ChipConfig& config) = 0;
    // "Design Freq": the frequency the loop is designed at, Hz.
    virtual double DesignFrequency() const = 0;
    // "PD Freq": the phase-detector frequency, Hz.
    virtual double PDFrequency() const = 0;
};

// The VCO object as the loop filter sees it.
class IVCODesign {
public:
    virtual ~IVCODesign() = default;
    // Tuning sensitivity at the frequency f (the PLL's design frequency for
    // the loop), Hz/V.
    virtual double SensitivityAt(double f) = 0;
    // Capacitance of the tuning input, in parallel with the filter's last capacitor, F.
    virtual double InputCapacitance() { return 0.0; }
};

// The channel-frequency object as the context and its readers see it.
class IChannelFrequencyDesign {
public:
    virtual ~IChannelFrequencyDesign() = default;
    // "Frequency": the channel the simulations are made at, Hz.
    virtual double GetFrequency() const = 0;
    // "INT" and "FRAC": the synthesizer words of "Frequency" as they stand.
    virtual double GetIntWord() const = 0;
    virtual double GetFracWord() const = 0;
    // The synthesizer words of a frequency; false when the step is not usable.
    virtual bool ComputeIntFrac(double f, int* intOut, int* fracOut) = 0;
    // The text of "Frequency" as shown.
    virtual std::string GetFrequencyText() = 0;
};

// The reference crystal as the context sees it.
class ICrystalDesign {
public:
    virtual ~ICrystalDesign() = default;
    // "Frequency", Hz.
    virtual double GetFrequency() const = 0;
    // Sets "Frequency" as the frequency plan gives it, and shows it.
    virtual void SetFrequency(double hz) = 0;
};
