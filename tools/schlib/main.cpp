// qel_schlib: builds a schematic symbol library from readable drawings, and
// dumps a library back to the readable form (which builds the same bytes).
//
//   qel_schlib build <output.lib> <drawing.yaml>...
//   qel_schlib dump <library.lib>

#include "platform/file_io.h"
#include "tools/common/tool_main.h"
#include "tools/schlib/sch_yaml.h"
#include "views/schematic/schematic_lib.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return RunTool("qel_schlib", [&]() -> int {
        const std::string verb = argc > 1 ? argv[1] : "";
        // build needs the output path, but the drawing files may be none, which gives a library
        // with no drawings.
        if (verb == "build" && argc >= 3) {
            const std::vector<std::string> sources(argv + 3, argv + argc);
            // Source faults throw from here, and RunTool turns them into exit code 1.
            const std::vector<std::uint8_t> bytes = BuildSchematicLibrary(sources);
            const std::filesystem::path out(argv[2]);
            std::error_code ec;
            // A folder that cannot be made is ignored here; the write below then fails and reports
            // it.
            if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
            if (!WriteFileAtomic(out, bytes)) {
                std::fprintf(stderr, "qel_schlib: cannot write %s\n", argv[2]);
                return 1;
            }
            return 0;
        }
        if (verb == "dump" && argc == 3) {
            NQSchematicLib lib(argv[2]);
            // A library that failed to open or is damaged is not dumped at all, so a partial dump
            // never reaches stdout.
            if (lib.openFailed || lib.damaged) {
                std::fprintf(stderr, "qel_schlib: %s cannot be read whole\n", argv[2]);
                return 1;
            }
            // The dump goes to stdout unchanged, so it can be redirected into a source file.
            std::fputs(DumpSchematicLibrary(lib).c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "usage: qel_schlib build <output.lib> <drawing.yaml>...\n"
                             "       qel_schlib dump <library.lib>\n");
        return 2;
    });
}
