// welpack: the welcome pages' container.
//
//   welpack pack <wel.dat> <page.rtf>...   pages in the order given
//   welpack dump <wel.dat> [folder]        lists the pages; with a folder,
//                                          writes them as page<N>.rtf
//
// Packing takes only RTF pages and reads the written file back through the
// program's own container reader, so a file the program cannot open never ships.

#include "core/parameters/welcome_file.h"
#include "platform/file_io.h"
#include "tools/common/tool_main.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Exit code 2 marks a malformed command line; 1 marks a failed read, check or write.
int Usage() {
    std::fprintf(stderr, "usage: welpack pack <wel.dat> <page.rtf>...\n"
                         "       welpack dump <wel.dat> [folder]\n");
    return 2;
}

// Takes every byte left in the archive as text; the empty check avoids a Read of zero bytes.
std::string PageText(Archive& page) {
    std::string text(page.BytesLeft(), '\0');
    if (!text.empty()) page.Read(text.data(), text.size());
    return text;
}

// Every source is read and checked before anything is written, and pages keep the order given. The
// written file is then reopened with JzFile and compared page by page, so a nonzero exit also
// signals a container that does not read back.
int Pack(const std::string& target, const std::vector<std::string>& sources) {
    std::vector<std::string> pages;
    for (const std::string& source : sources) {
        auto bytes = ReadWholeFile(source);
        if (!bytes) {
            std::fprintf(stderr, "welpack: cannot read %s\n", source.c_str());
            return 1;
        }
        std::string text(bytes->begin(), bytes->end());
        // rfind starting at position 0 only tests the prefix: the page must begin with "{\rtf".
        if (text.rfind("{\\rtf", 0) != 0) {
            std::fprintf(stderr, "welpack: %s is not RTF\n", source.c_str());
            return 1;
        }
        pages.push_back(std::move(text));
    }
    if (!WriteFileAtomic(target, BuildWelcomeFile(pages))) {
        std::fprintf(stderr, "welpack: cannot write %s\n", target.c_str());
        return 1;
    }
    JzFile check(target);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Archive* page = check.GetPage(static_cast<unsigned>(i));
        if (!page || PageText(*page) != pages[i]) {
            // Page numbers in this message count from 0, in the order the sources were given.
            std::fprintf(stderr, "welpack: %s: page %zu does not read back\n", target.c_str(), i);
            return 1;
        }
    }
    return 0;
}

// Stops at the first page that cannot be fetched. With a folder, page i is written as page<i>.rtf,
// starting at page0.rtf.
int Dump(const std::string& source, const char* folder) {
    JzFile file(source);
    if (!file.IsValid()) {
        std::fprintf(stderr, "welpack: %s is not a welcome-page file\n", source.c_str());
        return 1;
    }
    std::printf("%s: %d pages\n", source.c_str(), file.PageCount());
    for (int i = 0; i < file.PageCount(); ++i) {
        Archive* page = file.GetPage(static_cast<unsigned>(i));
        if (!page) {
            std::fprintf(stderr, "welpack: %s: page %d is missing\n", source.c_str(), i);
            return 1;
        }
        const std::string text = PageText(*page);
        std::printf("page %d: %zu bytes\n", i, text.size());
        if (folder) {
            const std::filesystem::path out =
                std::filesystem::path(folder) / ("page" + std::to_string(i) + ".rtf");
            if (!WriteFileAtomic(out, std::vector<std::uint8_t>(text.begin(), text.end()))) {
                std::fprintf(stderr, "welpack: cannot write %s\n", out.string().c_str());
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return RunTool("welpack", [&] {
        if (argc < 3) return Usage();
        const std::string mode = argv[1];
        // pack has no upper argument limit, and with exactly three arguments it builds a container
        // with no pages.
        if (mode == "pack") return Pack(argv[2], std::vector<std::string>(argv + 3, argv + argc));
        if (mode == "dump" && argc <= 4) return Dump(argv[2], argc == 4 ? argv[3] : nullptr);
        return Usage();
    });
}
