// templatec: builds res/templates.dat from its readable sources, and prints a
// templates.dat back as source for review.
//
//   templatec compile <templates.dat> <source.yaml>...
//   templatec dump <templates.dat> [<source.yaml>]

#include "tools/templatec/template_source.h"

#include "platform/file_io.h"
#include "tools/common/tool_main.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Exit code 2 marks a malformed command line, kept apart from 1, which marks a file that cannot be
// read or written or a source with a mistake.
int Usage() {
    std::fprintf(stderr, "usage: templatec compile <templates.dat> <source.yaml>...\n"
                         "       templatec dump <templates.dat> [<source.yaml>]\n");
    return 2;
}

// Reads every source into one manager in argument order, so later files' templates follow earlier
// ones. The first unreadable file stops the run before anything is written, and a
// TemplateSourceError thrown by ReadTemplateSource is caught in main, so a bad source also leaves
// the target untouched.
int Compile(const std::string& target, const std::vector<std::string>& sources) {
    ELObjTemplateManager templates;
    for (const std::string& source : sources) {
        auto bytes = ReadWholeFile(source);
        if (!bytes) {
            std::fprintf(stderr, "templatec: cannot read %s\n", source.c_str());
            return 1;
        }
        ReadTemplateSource(std::string(bytes->begin(), bytes->end()), source, templates);
    }
    // The same Serialize call that loads from a filled Archive in Dump stores here into an empty
    // one.
    Archive ar;
    templates.Serialize(ar);
    if (!WriteFileAtomic(target, ar.Bytes())) {
        std::fprintf(stderr, "templatec: cannot write %s\n", target.c_str());
        return 1;
    }
    return 0;
}

int Dump(const std::string& file, const char* target) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) {
        std::fprintf(stderr, "templatec: cannot read %s\n", file.c_str());
        return 1;
    }
    ELObjTemplateManager templates;
    Archive ar(std::move(*bytes), file);
    templates.Serialize(ar);
    // Trailing bytes only warn; the templates read before them are still printed.
    if (!ar.AtEnd())
        std::fprintf(stderr, "templatec: %s: %zu bytes after the last template ignored\n", file.c_str(),
                     ar.BytesLeft());
    // The header starts with '#', a YAML comment, so the printed text can still be read back as
    // source.
    const std::string text =
        "# Printed from " + file + " by templatec dump.\n" + WriteTemplateSource(templates);
    if (!target) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!WriteFileAtomic(target, std::vector<std::uint8_t>(text.begin(), text.end()))) {
        std::fprintf(stderr, "templatec: cannot write %s\n", target);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return RunTool("templatec", [&] {
        // Fewer than three arguments means the mode or the file is missing.
        if (argc < 3) return Usage();
        const std::string mode = argv[1];
        try {
            // compile needs at least one source (argc >= 4); dump takes at most one optional
            // output file. Any other combination falls through to Usage.
            if (mode == "compile" && argc >= 4)
                return Compile(argv[2], std::vector<std::string>(argv + 3, argv + argc));
            if (mode == "dump" && argc <= 4) return Dump(argv[2], argc == 4 ? argv[3] : nullptr);
        } catch (const TemplateSourceError& e) {
            // The message names the file and line already.
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return Usage();
    });
}
