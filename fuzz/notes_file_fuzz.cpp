// The notes file a user loads into the workbook ("Load Notes"): read whole
// (CNQWorkbookDoc::LoadNotesFile), shown on the "Notes" page, painted and its
// links clicked, then removed again.

#include "fuzz/fuzz_support.h"
#include "fuzz/gui_support.h"
#include "fuzz/workbook_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = fuzz::Home() / "notes.rtf";
    fuzz::WriteFile(path, data, size);
    fuzz::ShownWorkbook workbook;
    if (workbook.doc.LoadNotesFile(path.string())) {
        workbook.doc.ShowNotes();
        workbook.UsePage(workbook.doc.GetNotesPage());
    }
    workbook.doc.OnRemoveNotes();
    return 0;
}
