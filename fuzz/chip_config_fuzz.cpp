// A design's chip configuration record (ChipConfig: the frequency plan) as a
// design document stores it, read into a design that File > New left. As the
// document does after loading, the chip-derived part is set again from the
// design's settings, the register summary rewritten and every object reads
// the plan in "Recalc All"; then the frequency worksheet's steps run on it
// and it is stored again. One input in 256 (fuzz::RunsSlowParts) also runs
// the transient simulation and the spectrum analyser.

#include "chipdata/chip_config.h"
#include "core/exceptions.h"
#include "fuzz/design_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Design design(fuzz::RunsSlowParts(data, size));
    ChipConfig& config = design.context->GetChipConfig();
    try {
        Archive in(fuzz::Bytes(data, size));
        config.Serialize(in);
    } catch (const ArchiveException&) {
        return 0;
    }
    const DesignSettings& s = design.context->GetSettings();
    config.SetChip(s.chipData.get(), s.chipTypeCode);
    config.SetBandAndModulation(s.firstChannelCentre, s.lastChannelCentre, s.vcoDivider, s.modulationIndex);
    config.BuildSettingsText();
    design.RecalcAll();

    ChipConfig backup;
    config.BackupSettings(backup);
    config.ChoosePDFrequency(PD_NEXT_LARGER, config.pdFrequency);
    config.ChoosePDFrequency(PD_NEXT_SMALLER, config.pdFrequency);
    config.RoundDeviation(s.deviation, DEVIATION_ROUND_UP);
    config.FindReceiverClockDivides(config.dataRate, config.referenceFrequency);
    config.SetClockDivides();
    config.BuildSettingsText();
    config.RestoreSettings(backup);

    Archive out;
    config.Serialize(out);
    return 0;
}
