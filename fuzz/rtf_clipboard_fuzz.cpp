// Text a page copied to the clipboard (its own rich-text format: the
// selection's HTML and its links' targets) pasted into a writable page; the
// bytes may come from any program that claims the format.

#include "fuzz/gui_support.h"
#include "views/richtext/rich_page_fuzz_entry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzRichPagePaste(data, size);
}
