#include "chipdata/design_settings.h"

#include "chipdata/chip_tables.h"
#include "core/parameters/library_model.h"
#include "platform/format.h"

#include <algorithm>

namespace {

const char* const kModulationNames[kModulationCount] = {"ASK",  "OOK",   "GOOK",   "FSK",  "GFSK",  "RCFSK",
                                                        "3FSK", "3GFSK", "3RCFSK", "4FSK", "4GFSK", "4RCFSK"};

// The rich-text page a new design's template page shows first.
constexpr const char* kWizardIntroPage = "wp.rtf";

// The wizard's own slack: a channel up to 1 Hz wider than the band still
// makes one channel, whose centre may stand that much past an edge.
constexpr double kBandEdgeSlack = 1.0; // Hz

// The chip a record names is one the program knows now (the shipped chips,
// and any a test added), under the code the wizard gives it; a record as
// constructed names none, with the code of none. Any other name or code is
// a damaged record: the objects would design on tables of another chip.
void CheckChip(Archive& ar, const std::string& name, std::int32_t code, std::size_t nameByte,
               std::size_t codeByte) {
    if (name.empty() && code == CHIP_TYPE_NONE) return;
    const ChipTables* tables = FindChipTables(name);
    if (!tables)
        ar.ThrowCorruptAt("chip \"" + PrintableText(name) + "\" is not in the chip library", nameByte);
    if (code != tables->typeCode)
        ar.ThrowCorruptAt(
            Format("\"chip-type code\" %d is not that of chip %s (%d)", code, name.c_str(), tables->typeCode),
            codeByte);
}

// The VCO divider the wizard chooses for a chip is one of the chip VCO's
// output dividers, or 1 (no VCO, or the divider bypassed): another would
// divide the VCO by what the chip cannot. A record without chip data has
// none to compare with.
void CheckVCODivider(const Archive& ar, std::int32_t divider, const ChipData* chip, std::size_t byte) {
    if (divider == 1 || !chip) return;
    if (chip->vco) {
        const ChipParam& dividers = chip->vco->outputDivider;
        if (dividers.Has(CP_LIST)) {
            for (double d : dividers.list)
                if (TruncateToInt32(d) == divider) return;
        } else if (!dividers.Has(CP_UNDEFINED) && TruncateToInt32(dividers.value) == divider) {
            return;
        }
    }
    ar.ThrowCorruptAt(Format("\"VCO divider\" %d is none of the chip VCO's output dividers", divider), byte);
}

// The channels the wizard plans lie within the band edges, the last not
// below the first.
void CheckChannels(Archive& ar, const DesignSettings& s, std::size_t firstByte, std::size_t lastByte) {
    if (s.lastChannelCentre < s.firstChannelCentre)
        ar.ThrowCorruptAt(Format("\"last channel centre\" %.10g Hz is below the first (%.10g Hz)",
                                 s.lastChannelCentre, s.firstChannelCentre),
                          lastByte);
    const auto outside = [&](double f) {
        return f < s.lowerBandEdge - kBandEdgeSlack || f > s.upperBandEdge + kBandEdgeSlack;
    };
    const auto where = [&](const char* field, double f) {
        return Format("\"%s\" %.10g Hz lies outside the band edges (%.10g to %.10g Hz)", field, f,
                      s.lowerBandEdge, s.upperBandEdge);
    };
    if (outside(s.firstChannelCentre))
        ar.ThrowCorruptAt(where("first channel centre", s.firstChannelCentre), firstByte);
    if (outside(s.lastChannelCentre))
        ar.ThrowCorruptAt(where("last channel centre", s.lastChannelCentre), lastByte);
}

} // namespace

const char* ChipModelName(int chipTypeCode) {
    const ChipTables* tables = FindChipTablesByCode(chipTypeCode);
    return tables ? tables->model.c_str() : "";
}

std::int32_t ChipTypeCodeOf(const std::string& name) {
    const ChipTables* tables = FindChipTables(name);
    return tables ? tables->typeCode : CHIP_LXQ3643;
}

bool IsPlainChipName(const std::string& name) {
    constexpr std::size_t kMaxLength = 64;
    auto alnum = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (name.empty() || name.size() > kMaxLength || !alnum(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return alnum(c) || c == '-' || c == '_' || c == '.'; });
}

const char* ModulationName(int index) {
    if (index < 0 || index >= kModulationCount) return "";
    return kModulationNames[index];
}

int ModulationClass(int index) {
    if (index < 0 || index >= kModulationCount) return -1;
    return index <= MOD_GOOK ? 0 : 1;
}

WizardDetourState::WizardDetourState() = default;
WizardDetourState::~WizardDetourState() = default;

DesignSettings::DesignSettings() : chipData(std::make_unique<ChipData>()) {}

DesignSettings::~DesignSettings() = default;

std::unique_ptr<DesignSettings> DesignSettings::Clone() const {
    auto c = std::make_unique<DesignSettings>();
    c->flags = flags;
    c->templateName = templateName;
    c->chipName = chipName;
    c->chipTypeCode = chipTypeCode;
    c->chipData = chipData ? chipData->Clone() : nullptr;
    c->lowerBandEdge = lowerBandEdge;
    c->upperBandEdge = upperBandEdge;
    c->channelWidth = channelWidth;
    c->firstChannelCentre = firstChannelCentre;
    c->lastChannelCentre = lastChannelCentre;
    c->channelSpacing = channelSpacing;
    c->crystalFrequency = crystalFrequency;
    c->vcoDivider = vcoDivider;
    c->dividerOption = dividerOption;
    c->fractionalModulus = fractionalModulus;
    c->setupFrequency = setupFrequency;
    c->dataRate = dataRate;
    c->modulationIndex = modulationIndex;
    c->modulationDepth = modulationDepth;
    c->deviation = deviation;
    c->modulationClass = modulationClass;
    c->lockDetectKind = lockDetectKind;
    return c;
}

void DesignSettings::Serialize(Archive& ar) {
    Archive::RecordScope scope(ar, "design settings record");
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(1) << flags << templateName << chipName << chipTypeCode;
        ar << lowerBandEdge << upperBandEdge << channelWidth << firstChannelCentre << lastChannelCentre
           << channelSpacing;
        ar << vcoDivider << dividerOption << fractionalModulus;
        ar << setupFrequency << dataRate << modulationIndex << modulationDepth << deviation;
        ar << modulationClass << lockDetectKind;
        const std::int32_t hasChipData = chipData ? 1 : 0;
        ar << hasChipData;
        if (chipData) chipData->Serialize(ar);
        return;
    }

    // Read into a scratch record, so that a refused load changes nothing here.
    // Every frequency, rate and depth is computed with: one that is no
    // finite number is damage, refused with its name. So is a whole number
    // that selects a kind the program does not know: the objects would
    // compute with a modulation or a detector no table row describes; and a
    // chip or a channel plan the wizard could not have made.
    DesignSettings in;
    WORD version = 0;
    ar >> version >> in.flags >> in.templateName;
    const std::size_t chipByte = ar.Position();
    ar >> in.chipName;
    const std::size_t codeByte = ar.Position();
    ar >> in.chipTypeCode;
    CheckChip(ar, in.chipName, in.chipTypeCode, chipByte, codeByte);
    // Frequencies, a rate and a depth: none below 0.
    constexpr QuantitySign kNotNegative = QuantitySign::kNotNegative;
    ReadQuantity(ar, in.lowerBandEdge, "lower band edge", kNotNegative);
    ReadQuantity(ar, in.upperBandEdge, "upper band edge", kNotNegative);
    ReadQuantity(ar, in.channelWidth, "channel width", kNotNegative);
    const std::size_t firstByte = ar.Position();
    ReadQuantity(ar, in.firstChannelCentre, "first channel centre", kNotNegative);
    const std::size_t lastByte = ar.Position();
    ReadQuantity(ar, in.lastChannelCentre, "last channel centre", kNotNegative);
    CheckChannels(ar, in, firstByte, lastByte);
    ReadQuantity(ar, in.channelSpacing, "channel spacing", kNotNegative);
    const std::size_t dividerByte = ar.Position();
    ar >> in.vcoDivider;
    // 2 for a plan with the divider in the loop, 0 for one without, 1 as a
    // record starts before the wizard chooses.
    ar.ReadKind(in.dividerOption, "divider option", 0, 2);
    ar >> in.fractionalModulus;
    ReadQuantity(ar, in.setupFrequency, "set-up frequency", kNotNegative);
    ReadQuantity(ar, in.dataRate, "data rate", QuantitySign::kTypedNotNegative);
    ar.ReadKind(in.modulationIndex, "modulation index", 0, kModulationCount - 1);
    ReadQuantity(ar, in.modulationDepth, "modulation depth", QuantitySign::kTypedNotNegative);
    ReadQuantity(ar, in.deviation, "deviation", QuantitySign::kTypedNotNegative);
    ar.ReadKind(in.modulationClass, "modulation class", 0, 1);
    ar.ReadKind(in.lockDetectKind, "lock-detect kind", LOCK_DETECT_NONE, LOCK_DETECT_DIGITAL);
    std::int32_t hasChipData = 0;
    ar >> hasChipData;
    std::unique_ptr<ChipData> chip;
    if (hasChipData == 1) {
        // An existing record is reset and loaded over, so that what an older
        // chip record does not hold keeps what the reset keeps.
        chip = chipData ? chipData->Clone() : std::make_unique<ChipData>();
        chip->Reset();
        chip->Serialize(ar);
    } else if (hasChipData != 0) {
        ar.ThrowCorrupt("design settings: chip-data marker is neither 0 nor 1");
    }
    CheckVCODivider(ar, in.vcoDivider, chip.get(), dividerByte);

    flags = in.flags;
    templateName = std::move(in.templateName);
    chipName = std::move(in.chipName);
    chipTypeCode = in.chipTypeCode;
    chipData = std::move(chip);
    lowerBandEdge = in.lowerBandEdge;
    upperBandEdge = in.upperBandEdge;
    channelWidth = in.channelWidth;
    firstChannelCentre = in.firstChannelCentre;
    lastChannelCentre = in.lastChannelCentre;
    channelSpacing = in.channelSpacing;
    vcoDivider = in.vcoDivider;
    dividerOption = in.dividerOption;
    fractionalModulus = in.fractionalModulus;
    setupFrequency = in.setupFrequency;
    dataRate = in.dataRate;
    modulationIndex = in.modulationIndex;
    modulationDepth = in.modulationDepth;
    deviation = in.deviation;
    modulationClass = in.modulationClass;
    lockDetectKind = in.lockDetectKind;
}

void DesignSettings::SetChip(const char* name) {
    chipName = name ? name : "";
    chipTypeCode = ChipTypeCodeOf(chipName);
}

void DesignSettings::SetModulation(const char* name) {
    if (chipData && name) {
        for (const ModType& m : chipData->modTypes) {
            if (m.name == name) {
                modulationIndex = m.modulationIndex;
                break;
            }
        }
    }
    const int c = ModulationClass(modulationIndex);
    if (c >= 0) modulationClass = c;
}

std::string DesignSettings::GetModulationName() const {
    return ModulationName(modulationIndex);
}

void DesignSettings::ListModulations(std::vector<std::string>& list) const {
    if (!chipData) return;
    for (int i = 0; i < kModulationCount; ++i) {
        for (const ModType& m : chipData->modTypes) {
            if (m.modulationIndex == i) {
                list.push_back(m.name);
                break;
            }
        }
    }
}

int DesignSettings::ModulationMask() const {
    int mask = 0;
    if (!chipData) return mask;
    for (const ModType& m : chipData->modTypes)
        if (m.modulationIndex >= 0 && m.modulationIndex < kModulationCount) mask |= 1 << m.modulationIndex;
    return mask;
}

bool DesignSettings::RunDesignWizard(IDesignWizardRunner& runner) {
    WizardDetourState state;
    DesignWizardLayout layout;
    // An existing design keeps its template: the template page is left out.
    if (flags & DS_NEW_DESIGN) {
        layout.pages.push_back(DesignWizardPage::Template);
        layout.templateRichTextPages.push_back(kWizardIntroPage);
    }
    layout.pages.insert(layout.pages.end(), {DesignWizardPage::Frequency, DesignWizardPage::DataRate,
                                             DesignWizardPage::ChipSelection, DesignWizardPage::Tutorial});
    const int result = runner.RunWizard(*this, layout, state);
    state.templateObject.reset();
    return result == WIZARD_FINISH;
}
