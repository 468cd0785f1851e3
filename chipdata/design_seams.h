#pragma once
// What the design context needs of the views and of the design objects,
// which live above it: the views that show the design, the two dialogs it
// runs, and the few operations of the PLL, VCO, channel-frequency and crystal
// objects it calls. The context finds each among the objects it holds by these types;
// the objects that read one another see their neighbours through them too.

#include <string>

class ChipConfig;
class DesignSettings;
class ELObject;

// Parts of the block schematic, as a declared label names its drawing
// (ELObject::AddLabel); a part is fetched again from the schematic library
// when the design changes, and its labels are bound anew.
constexpr int kSchematicChipPart = 0x1; // carries the external VCO inductor
constexpr int kSchematicLoopFilterPart = 0x2;
constexpr int kSchematicLockDetectPart = 0x4;
constexpr int kSchematicCrystalPart = 0x8;
constexpr int kSchematicAntennaPart = 0x20; // the antenna matching network

// How a view shows the component of a declared label.
constexpr int kLabelLeftAlone = -1; // not bound: the drawing keeps its own text and looks
constexpr int kLabelHidden = 0;     // the component is not drawn
constexpr int kLabelShown = 1;
constexpr int kLabelShownWithValue = 9;     // and its value label and reference shown
constexpr int kLabelShownWithoutValue = 11; // its reference shown, its value label not

// The views that show a design: the design document's block schematic and
// the drawings its worksheets show for string results. A design without
// windows has none.
class IDesignViews {
public:
    virtual ~IDesignViews() = default;
    // Chooses the block schematic's parts again from the settings, fetches
    // the ones that changed, lays them out and repaints.
    virtual void UpdateFromSettings(const DesignSettings& settings) = 0;
    // The object changed the mode of a label it declared, or the drawing one
    // of its results names: the views that show them follow.
    virtual void OnLabelsChanged(const ELObject& object) = 0;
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
    // "Icp": the charge-pump current, A.
    virtual double ChargePumpCurrent() const = 0;
    // The charge pump's leakage current, A.
    virtual double LeakageCurrent() const = 0;
    // "Phase Noise FOM": the chip's in-band noise normalised to 1 Hz of PD
    // frequency, dBc/Hz; -300 for a chip that states none.
    virtual double PhaseNoiseFOM() const = 0;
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
