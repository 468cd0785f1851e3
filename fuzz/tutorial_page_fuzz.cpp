// A tutorial's pages as the workbook shows them in tutorial mode: the
// workbook's start puts the "Tutorial" page first and loads the first file;
// the page buttons step to the next file and back. The input is the first
// page; the second page is the input with its first half dropped, so that a
// step loads another page.

#include "fuzz/fuzz_support.h"
#include "fuzz/gui_support.h"
#include "fuzz/workbook_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = fuzz::Home() / "res";
    fuzz::WriteFile(folder / "tutorial1.rtf", data, size);
    fuzz::WriteFile(folder / "tutorial2.rtf", data + size / 2, size - size / 2);
    fuzz::ShownWorkbook workbook;
    workbook.doc.SetTutorialFiles({"tutorial1.rtf", "tutorial2.rtf", "missing.rtf"}, folder.string() + "/");
    workbook.doc.RegisterEditListView(nullptr);
    workbook.doc.DeferredInit();
    workbook.UsePage(workbook.doc.GetTutorialPage());
    workbook.doc.NextTutorialPage();
    workbook.UsePage(workbook.doc.GetTutorialPage());
    workbook.doc.NextTutorialPage(); // a missing file: the page stays
    workbook.doc.PreviousTutorialPage();
    workbook.doc.FirstTutorialPage();
    return 0;
}
