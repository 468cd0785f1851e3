// qel_chiplib: builds the enciphered chip library from the readable chip
// sources, and dumps a library back to the readable form for review.
//
//   qel_chiplib build <library.yaml> <output.lib>
//   qel_chiplib dump <library.lib>

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_shortform.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "tools/chiplib/chip_yaml.h"
#include "tools/common/tool_main.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Stands in for a dialog in a console tool: each message goes to stderr and the answer is always
// IdOk, whatever buttons are passed, so the library manager never waits for a user.
class ConsoleMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, Buttons, int) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        ++shown;
        return IdOk;
    }
    int shown = 0;
};

// Exit code 2 marks a wrong command line; 1 marks a failed build or dump.
int Usage() {
    std::fprintf(stderr, "usage: qel_chiplib build <library.yaml> <output.lib>\n"
                         "       qel_chiplib dump <library.lib>\n");
    return 2;
}

int Build(const std::string& listPath, const std::string& outPath) {
    try {
        const std::vector<std::uint8_t> bytes = BuildLibraryFromSources(listPath);
        std::error_code ec;
        // A folder that cannot be made is not reported here; the failed write below reports it
        // instead.
        std::filesystem::create_directories(std::filesystem::path(outPath).parent_path(), ec);
        if (!WriteFileAtomic(outPath, bytes)) {
            std::fprintf(stderr, "qel_chiplib: cannot write %s\n", outPath.c_str());
            return 1;
        }
        return 0;
    } catch (const ChipSourceError& e) {
        std::fprintf(stderr, "qel_chiplib: %s\n", e.what());
    } catch (const LibException&) {
        std::fprintf(stderr, "qel_chiplib: a chip record is too long for the library\n");
    }
    return 1;
}

// One comment line per chip with what the new-design wizard matches on.
std::string ShortformSummary(const ChipData& chip) {
    PLLChipShortform sf;
    chip.MakeShortform(sf);
    // Frequencies are printed in MHz, so a 2.45e9 Hz limit prints as 2450.
    std::string text =
        Format("# short form: flags 0x%x, RF %.6g-%.6g MHz, max ref %.6g MHz, max PD %.6g MHz, R %d-%d",
               static_cast<unsigned>(sf.flags), sf.minRFFrequency / 1e6, sf.maxRFFrequency / 1e6,
               sf.maxRefFrequency / 1e6, sf.maxPDFrequency / 1e6, sf.minR, sf.maxR);
    for (const PrescalerConfig& p : sf.prescalers)
        text += Format("; P %d N %d-%d", p.prescaler, p.MinN(), p.maxN);
    if (sf.vco) {
        text +=
            Format("; VCO %.6g-%.6g MHz, dividers", sf.vco->minFrequency / 1e6, sf.vco->maxFrequency / 1e6);
        for (int d : sf.vco->dividers)
            text += Format(" %d", d);
    }
    return text + "\n";
}

int Dump(const std::string& libPath) {
    ConsoleMessageBox box;
    EncChipLibManager manager(&box);
    // A path with a '.' is opened as given.
    manager.SetLibraryName(std::filesystem::absolute(libPath).string());
    if (!manager.OpenLibrary()) return 1;
    const std::vector<std::string> index = manager.Index();
    std::printf("# %s: %zu chips\n", manager.LibraryPath().c_str(), index.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        ChipData chip;
        // The first chip that fails to load ends the dump with exit code 1; chips already printed
        // stay on stdout.
        if (!manager.LoadChip(index[i].c_str(), &chip)) return 1;
        // Each chip starts with "---" and its summary is a YAML comment, so the whole output reads
        // as a stream of chip sources in index order.
        std::printf("---\n# index position %zu\n%s%s", i, ShortformSummary(chip).c_str(),
                    DumpChipSource(chip).c_str());
    }
    return 0;
}

} // namespace

// Any argument count or command word other than the two forms shown in Usage prints the usage
// text.
int main(int argc, char** argv) {
    return RunTool("qel_chiplib", [&] {
        if (argc == 4 && std::string(argv[1]) == "build") return Build(argv[2], argv[3]);
        if (argc == 3 && std::string(argv[1]) == "dump") return Dump(argv[2]);
        return Usage();
    });
}
