// Frequency planning as the frequency wizard runs it: for one chip, every
// modulation it offers planned from the data rate and from the reference
// (9600 bit/s, 26 MHz). Should stay well under 1 ms per chip. The second
// benchmark plans the same with the chip's R counter left unlimited, where
// only the bounds on the searches over R keep the planner fast.

#include "chipdata/chip_config.h"
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/design_settings.h"
#include "platform/file_io.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

const char* const kModels[] = {"LXQ3643", "LXQ3647",   "LXQ3649", "LXQ3592",
                               "LXQ3683", "LXQ3683-1", "LXQ3687", "LXQ3686"};

// The staged library's chips: below the installation folder, or below the
// build tree's stage/ when the benchmark runs from the build tree.
const std::map<std::string, std::unique_ptr<ChipData>>& Chips() {
    static const auto* chips = [] {
        auto* m = new std::map<std::string, std::unique_ptr<ChipData>>;
        for (const char* below : {"lib/Chip/Corvane.lib", "stage/lib/Chip/Corvane.lib"}) {
            const std::string path = InstallFolder() + below;
            if (!fs::exists(path)) continue;
            EncChipLibManager manager;
            manager.SetLibraryName(path);
            if (manager.OpenLibrary() != 1) break;
            for (const std::string& name : manager.Index()) {
                auto chip = std::make_unique<ChipData>();
                if (manager.LoadChip(name.c_str(), chip.get()) == 1) (*m)[name] = std::move(chip);
            }
            break;
        }
        return m;
    }();
    return *chips;
}

int PlanChip(const ChipData& chip, const std::string& model) {
    const bool band433 = model == "LXQ3643";
    const double first = band433 ? 433.0625e6 : 868.05e6;
    const double last = band433 ? 434.7875e6 : 869.95e6;
    std::set<int> modulations;
    for (const ModType& m : chip.modTypes)
        modulations.insert(m.modulationIndex);
    int valid = 0;
    for (int modulation : modulations) {
        ChipConfig c;
        c.SetChip(&chip, ChipTypeCodeOf(model));
        c.SetBandAndModulation(first, last, band433 ? 2 : 1, modulation);
        valid += c.PlanFromDataRate(9600, 26e6);
        valid += c.PlanFromReference(9600, 26e6);
    }
    return valid;
}

void BM_PlanChip(benchmark::State& state, bool unlimitedR) {
    const std::string model = kModels[state.range(0)];
    const auto& chips = Chips();
    const auto it = chips.find(model);
    if (it == chips.end()) {
        state.SkipWithError("staged chip library not found");
        return;
    }
    std::unique_ptr<ChipData> chip = it->second->Clone();
    if (unlimitedR) {
        chip->maxR.flags |= CP_UNDEFINED;
        chip->rCounterBits.flags |= CP_NOT_GIVEN;
    }
    state.SetLabel(model);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlanChip(*chip, model));
}

void BM_PlanShippedChip(benchmark::State& state) {
    BM_PlanChip(state, false);
}
BENCHMARK(BM_PlanShippedChip)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_PlanChipWithUnlimitedR(benchmark::State& state) {
    BM_PlanChip(state, true);
}
BENCHMARK(BM_PlanChipWithUnlimitedR)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

} // namespace
