// ldrscramble: turns a readable model-text library into the scrambled .ldr
// file the program reads, and back.
//
//   ldrscramble scramble <library.txt> <library.ldr>
//   ldrscramble unscramble <library.ldr> <library.txt>
//
// Scrambling first checks the library with the program's own indexer and
// interpreter, so that a library the program could not read never ships.

#include "core/language/expression_parser.h"
#include "core/parameters/library_keystream.h"
#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "platform/file_io.h"
#include "tools/common/tool_main.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exit code 2 marks a wrong command line, apart from 1 for a run that failed.
int Usage() {
    std::fprintf(stderr, "usage: ldrscramble scramble <library.txt> <library.ldr>\n"
                         "       ldrscramble unscramble <library.ldr> <library.txt>\n");
    return 2;
}

// Reports an unreadable file itself, so callers only turn false into exit code 1.
bool ReadText(const std::string& path, std::string& text) {
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        std::fprintf(stderr, "ldrscramble: cannot read %s\n", path.c_str());
        return false;
    }
    text.assign(bytes->begin(), bytes->end());
    return true;
}

bool WriteText(const std::string& path, const std::string& text) {
    if (WriteFileAtomic(path, std::vector<std::uint8_t>(text.begin(), text.end()))) return true;
    std::fprintf(stderr, "ldrscramble: cannot write %s\n", path.c_str());
    return false;
}

// Runs every model's program as a library model reading would: the start
// directive and the name, then the statements.
bool CheckModels(const std::string& path, const std::string& text, const ELTemplateLibrary& library) {
    // Every model is checked even after one fails, so a single run lists all bad models; only
    // BadSyntax is caught here, and other exceptions reach RunTool.
    bool ok = true;
    for (int i = 0; i < library.GetModelCount(); ++i) {
        const int start = library.GetStartOffset(i);
        // A model's text runs from its start offset up to its end offset in the library text, as
        // IndexText found them.
        const std::string model = text.substr(static_cast<std::size_t>(start),
                                              static_cast<std::size_t>(library.GetEndOffset(i) - start));
        std::istringstream in(model);
        try {
            ExpressionParser parser(in);
            std::string name;
            // The name that RunModelText reads is not used; the run only proves that the model
            // reads through without a syntax error.
            RunModelText(parser, name);
        } catch (const BadSyntax& e) {
            const long at = std::clamp(e.position, 0L, static_cast<long>(model.size()));
            const int line = library.GetModelLine(i) +
                             static_cast<int>(std::count(model.begin(), model.begin() + at, '\n'));
            std::fprintf(stderr, "%s:%d: model \"%s\": %s%s\n", path.c_str(), line,
                         library.GetModelNames()[static_cast<std::size_t>(i)].c_str(), e.message.c_str(),
                         e.detail.c_str());
            ok = false;
        }
    }
    return ok;
}

int Scramble(const std::string& source, const std::string& target) {
    std::string text;
    if (!ReadText(source, text)) return 1;
    // The size limit is checked before indexing, so an oversized library is refused without being
    // parsed.
    if (text.size() > LibTextFile::kMaxBytes) {
        std::fprintf(stderr, "ldrscramble: %s: %zu bytes; a library may hold at most %u\n", source.c_str(),
                     text.size(), static_cast<unsigned>(LibTextFile::kMaxBytes));
        return 1;
    }
    ELTemplateLibrary library("");
    std::string report;
    // IndexText finds the models and offsets that CheckModels then walks; its report is printed as
    // given.
    if (!library.IndexText(text, report)) {
        std::fprintf(stderr, "ldrscramble: %s: %s\n", source.c_str(), report.c_str());
        return 1;
    }
    if (!CheckModels(source, text, library)) return 1;
    // The keystream is applied in place only after every check has passed, so nothing is written
    // for a library that fails.
    ApplyLibraryKeystream(text.data(), text.size());
    return WriteText(target, text) ? 0 : 1;
}

int Unscramble(const std::string& source, const std::string& target) {
    std::string text;
    if (!ReadText(source, text)) return 1;
    // The same keystream call that scrambles is applied again to undo it; the restored text is
    // written without any checks.
    ApplyLibraryKeystream(text.data(), text.size());
    return WriteText(target, text) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return RunTool("ldrscramble", [&] {
        if (argc != 4) return Usage();
        const std::string mode = argv[1];
        if (mode == "scramble") return Scramble(argv[2], argv[3]);
        if (mode == "unscramble") return Unscramble(argv[2], argv[3]);
        return Usage();
    });
}
