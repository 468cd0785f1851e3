// helpcontexts: writes the list of help contexts the program can ask for,
// which the help staging checks the topics against.
//
//   helpcontexts <templates.dat> <list file>

#include "app/help_inventory.h"
#include "core/parameters/templates.h"
#include "platform/file_io.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: helpcontexts <templates.dat> <list file>\n");
        return 2;
    }
    try {
        ELObjTemplateManager templates;
        if (templates.LoadFile(argv[1]) != 1) {
            std::fprintf(stderr, "helpcontexts: cannot read the templates %s\n", argv[1]);
            return 1;
        }
        const std::string list = "# The help contexts the program can ask for (made by helpcontexts).\n" +
                                 FormatHelpContexts(ReachableHelpContexts(templates));
        if (!WriteFileAtomic(argv[2], std::vector<std::uint8_t>(list.begin(), list.end()))) {
            std::fprintf(stderr, "helpcontexts: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "helpcontexts: %s\n", e.what());
        return 1;
    }
}
