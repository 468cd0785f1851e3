// A design's settings record (DesignSettings, with the chip data it holds) as
// a design document stores it. A record that loads is stored again, copied and
// asked for its modulations, then made the settings of a design with every
// design object: the chip configuration is planned from it and every object
// reads it in "Recalc All". One input in 256 (fuzz::RunsSlowParts) also runs
// the transient simulation and the spectrum analyser.

#include "core/exceptions.h"
#include "fuzz/design_support.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto settings = std::make_unique<DesignSettings>();
    try {
        Archive in(fuzz::Bytes(data, size));
        settings->Serialize(in);
    } catch (const ArchiveException&) {
        return 0;
    } catch (const XError&) {
        return 0;
    } catch (const XMemError&) {
        return 0;
    }
    Archive out;
    settings->Serialize(out);
    std::unique_ptr<DesignSettings> copy = settings->Clone();
    std::vector<std::string> modulations;
    copy->ListModulations(modulations);
    copy->ModulationMask();
    copy->GetModulationName();
    for (const std::string& name : modulations)
        copy->SetModulation(name.c_str());

    fuzz::Design design(fuzz::RunsSlowParts(data, size));
    design.Apply(std::move(settings), 0);
    return 0;
}
