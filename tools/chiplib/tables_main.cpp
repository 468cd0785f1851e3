// qel_chiptables: compiles the "design" sections of the chip sources into the
// source file that defines ShippedChipTables(), in library order.
//
//   qel_chiptables <library.yaml> <output.cpp>

#include "platform/file_io.h"
#include "tools/chiplib/chip_tables_yaml.h"
#include "tools/chiplib/chip_yaml.h"
#include "tools/common/tool_main.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the list, compiles each listed chip source into a ChipTables row in list order, and writes
// the generated text to outPath; returns 1 only when the file cannot be written, while source
// faults are thrown.
int Generate(const std::string& listPath, const std::string& outPath) {
    const YAML::Node list = YAML::LoadFile(listPath);
    const YAML::Node chips = list["chips"];
    // A missing chips key, or a mapping or scalar in its place, is refused before any chip file is
    // read.
    if (!chips || !chips.IsSequence())
        throw ChipSourceError(listPath + ": chips: expected a list of chip files");
    std::vector<ChipTables> rows;
    std::set<std::string> models;
    std::set<int> codes;
    for (const auto& c : chips) {
        // Entries are relative to the list's own folder: a list data/chips/library.yaml with the
        // entry a.yaml reads data/chips/a.yaml.
        const std::string path = (fs::path(listPath).parent_path() / c.Scalar()).string();
        ChipTables row = ReadChipTablesSourceFile(path);
        // Both the model and the type code must be unique across the whole list; the first repeat
        // of either stops the run.
        if (!models.insert(row.model).second || !codes.insert(row.typeCode).second)
            throw ChipSourceError(path + ": design.type_code: model or chip-type code given twice");
        rows.push_back(std::move(row));
    }
    const std::string text = ChipTablesSourceText(rows);
    std::error_code ec;
    // A folder that cannot be made is not reported here; the write that follows then fails and
    // says so.
    fs::create_directories(fs::path(outPath).parent_path(), ec);
    if (!WriteFileAtomic(outPath, std::vector<std::uint8_t>(text.begin(), text.end()))) {
        std::fprintf(stderr, "qel_chiptables: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return RunTool("qel_chiptables", [&] {
        // Exactly two arguments run the generator; anything else prints usage and exits with 2,
        // while thrown faults exit with 1 through RunTool.
        if (argc == 3) return Generate(argv[1], argv[2]);
        std::fprintf(stderr, "usage: qel_chiptables <library.yaml> <output.cpp>\n");
        return 2;
    });
}
