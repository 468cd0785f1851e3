#pragma once
// What the new-design wizard asked of the user: the chip, the operating band
// and its channel plan, the crystal, the VCO configuration chosen for the
// chip, the data rate and modulation, the lock-detect kind, and a word of
// state flags. A design has one current record; "Design Properties" edits a
// pending copy; File > New builds a fresh record that the new document adopts.

#include "chipdata/chip_data.h"
#include "platform/archive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LibraryObject;

// DesignSettings flags.
constexpr std::int32_t DS_NEW_DESIGN = 0x1;
// An editing copy, or a lock-detect change under way.
constexpr std::int32_t DS_EDITING = 0x2;
constexpr std::int32_t DS_CHIP_FROM_TEMPLATE = 0x4;
// The band holds one channel.
constexpr std::int32_t DS_SINGLE_CHANNEL = 0x8;
constexpr std::int32_t DS_TRANSMITTER_ONLY = 0x10;
// A wizard-defaults model other than "default" was chosen.
constexpr std::int32_t DS_TEMPLATE_CHOSEN = 0x20;
// The chosen short-form match carries its VCO-data option bit.
constexpr std::int32_t DS_VCO_OPTION = 0x40;
constexpr std::int32_t DS_CRYSTAL_GIVEN = 0x80;
constexpr std::int32_t DS_FULL_RECALC = 0x10000000;
// Any of these: the design changed, and design objects take their design
// values from the record again when they recompute.
constexpr std::int32_t DS_DESIGN_CHANGED = DS_NEW_DESIGN | DS_EDITING | DS_FULL_RECALC;

// Chip-type codes: one per chip model of the family, in the family's order.
// Each chip source states its code (data/chips/<model>.yaml, design.type_code);
// the names here are for the code that tells the shipped models apart.
constexpr std::int32_t CHIP_TYPE_NONE = -1;
constexpr std::int32_t CHIP_LXQ3643 = 0;
constexpr std::int32_t CHIP_LXQ3647 = 1;
constexpr std::int32_t CHIP_LXQ3649 = 2;
constexpr std::int32_t CHIP_LXQ3592 = 3;
constexpr std::int32_t CHIP_LXQ3683 = 4;
constexpr std::int32_t CHIP_LXQ3683_1 = 5;
constexpr std::int32_t CHIP_LXQ3687 = 6;
constexpr std::int32_t CHIP_LXQ3686 = 7;

// The model name of a chip-type code (chipdata/chip_tables.h); empty for any other code.
const char* ChipModelName(int chipTypeCode);
// The code of a model name, compared exactly; any other name (and an empty
// one) is taken as LXQ3643, the family's base transmitter.
std::int32_t ChipTypeCodeOf(const std::string& name);
// A chip name that can stand as the "Chip" key of the programming hand-off and
// in the tool's file name: letters, digits, '-', '_' and '.', beginning with a
// letter or digit, at most 64 characters. A design file names a chip of the
// chip library (the settings' reader refuses any other), whose names are
// plain; the hand-off checks the name all the same.
bool IsPlainChipName(const std::string& name);

// The modulation table: the index is a design's modulation index.
constexpr int MOD_ASK = 0;
constexpr int MOD_OOK = 1;
constexpr int MOD_GOOK = 2;
constexpr int MOD_FSK = 3;
constexpr int MOD_GFSK = 4;
constexpr int MOD_RCFSK = 5;
constexpr int MOD_3FSK = 6;
constexpr int MOD_3GFSK = 7;
constexpr int MOD_3RCFSK = 8;
constexpr int MOD_4FSK = 9;
constexpr int MOD_4GFSK = 10;
constexpr int MOD_4RCFSK = 11;
constexpr int kModulationCount = 12;

// The name shown and written to files for a modulation index; empty outside
// the table.
const char* ModulationName(int index);
// 0 for the amplitude kinds (ASK, OOK, GOOK), 1 for the frequency kinds, -1
// outside the table.
int ModulationClass(int index);

// Lock-detect kinds.
constexpr std::int32_t LOCK_DETECT_NONE = 0;
constexpr std::int32_t LOCK_DETECT_ANALOGUE = 1;
constexpr std::int32_t LOCK_DETECT_OPEN_DRAIN = 2;
constexpr std::int32_t LOCK_DETECT_DIGITAL = 3;

// The result of a wizard that the user ended with Finish.
constexpr int WIZARD_FINISH = 12325;

// State shared by all pages of one wizard run. It owns at most one template
// object, which the driver deletes after the run.
struct WizardDetourState {
    WizardDetourState();
    ~WizardDetourState();
    WizardDetourState(const WizardDetourState&) = delete;
    WizardDetourState& operator=(const WizardDetourState&) = delete;

    std::unique_ptr<LibraryObject> templateObject;

    // How the wizard moved last: 1 after Next, 0 after Back. Pages read it
    // when they load, to tell a forward arrival from a return.
    int direction = 0;
    // Forward: the page reached when the detour ends. Backward: the page whose
    // predecessor is reached when the detour is left at its start.
    int returnPageId = 0;
    // The shared rich-text page of the run; 0 when the run has none.
    int detourPageId = 0;
    // The detour list being walked (a page's own list) and the entry shown;
    // -1 before the first and after the last entry.
    const std::vector<std::string>* currentList = nullptr;
    int currentPosition = -1;
    // How many times the template page loaded another template in this run.
    // A page remembers the count it last saw: a forward arrival after a new
    // template takes that template's values again.
    int templateLoads = 0;
};

// The pages of the new-design wizard, in the order the driver asks for them.
enum class DesignWizardPage { Template, Frequency, DataRate, ChipSelection, Tutorial };

// How the driver wants one run laid out: the pages in order, and the rich-text
// pages to put at the head of the template page's own list.
struct DesignWizardLayout {
    std::vector<DesignWizardPage> pages;
    std::vector<std::string> templateRichTextPages;
};

class DesignSettings;

// Shows the wizard; the application implements it with its pages. Returns the
// sheet's result, WIZARD_FINISH when the user pressed Finish.
class IDesignWizardRunner {
public:
    virtual ~IDesignWizardRunner() = default;
    virtual int RunWizard(DesignSettings& settings, const DesignWizardLayout& layout,
                          WizardDetourState& state) = 0;
};

class DesignSettings {
public:
    DesignSettings();
    ~DesignSettings();
    DesignSettings(const DesignSettings&) = delete;
    DesignSettings& operator=(const DesignSettings&) = delete;

    // Every field copied, an own copy of the chip data, no template.
    std::unique_ptr<DesignSettings> Clone() const;

    // The version-1 record. Loading refuses a damaged record with an
    // ArchiveException and then leaves this record as it was; the crystal
    // frequency and the template are never stored.
    void Serialize(Archive& ar);

    // Stores the chip name and its chip-type code; the chip data is not touched.
    void SetChip(const char* name);
    // Takes the index of the first of the chip's modulation rows named so;
    // keeps the index when none is. Then the class follows the index.
    void SetModulation(const char* name);
    std::string GetModulationName() const;
    // Appends the chip's modulation names in table order, each index once.
    void ListModulations(std::vector<std::string>& list) const;
    // Bit i for each table index i the chip offers.
    int ModulationMask() const;

    // Runs the wizard on this record; true when the user pressed Finish. A new
    // design (DS_NEW_DESIGN) starts with the template page.
    bool RunDesignWizard(IDesignWizardRunner& runner);

    bool IsTransmitterOnly() const { return (flags & DS_TRANSMITTER_ONLY) != 0; }
    bool HasChangedDesign() const { return (flags & DS_DESIGN_CHANGED) != 0; }

    // The wizard-defaults model chosen on the first page; not stored.
    std::unique_ptr<LibraryObject> templateObject;
    std::int32_t flags = 0;
    std::string templateName;
    std::string chipName;
    std::int32_t chipTypeCode = CHIP_TYPE_NONE;
    // Null after loading a record that holds no chip data.
    std::unique_ptr<ChipData> chipData;
    double lowerBandEdge = 0.0;      // Hz
    double upperBandEdge = 0.0;      // Hz
    double channelWidth = 0.0;       // Hz
    double firstChannelCentre = 0.0; // Hz
    double lastChannelCentre = 0.0;  // Hz
    double channelSpacing = 0.0;     // Hz
    // Meaningful with DS_CRYSTAL_GIVEN; not stored.
    double crystalFrequency = 10e6; // Hz
    std::int32_t vcoDivider = 1;
    // 2 when the chosen match uses the divider option, else 0.
    std::int32_t dividerOption = 1;
    std::int32_t fractionalModulus = 1;
    // PD frequency found for the chosen match; reference and PD target when no
    // crystal is given.
    double setupFrequency = 0.0; // Hz
    double dataRate = 9600.0;    // bit/s
    std::int32_t modulationIndex = MOD_ASK;
    double modulationDepth = 0.0; // %
    double deviation = 0.0;       // Hz
    std::int32_t modulationClass = 0;
    std::int32_t lockDetectKind = LOCK_DETECT_NONE;
};
