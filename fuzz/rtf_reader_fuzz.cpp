// An RTF page (report, tutorial or wizard page) read into a document.

#include "fuzz/gui_support.h"
#include "views/richtext/rtf_reader.h"

#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTextDocument document;
    RtfReader reader;
    // The reader gets the raw bytes at their exact size, with no terminator added.
    reader.Read(std::string_view(reinterpret_cast<const char*>(data), size), &document);
    document.toPlainText();
    // For each index from 0 to the number of link targets less one, the index is made into a
    // reference and read back.
    for (int i = 0; i < reader.LinkTargets().size(); ++i)
        RtfReader::LinkIndex(RtfReader::LinkReference(i));
    return 0;
}
