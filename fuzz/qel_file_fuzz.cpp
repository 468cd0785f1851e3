// A design document file (.qel) as File > Open reads it: the head, then the
// whole design record into a fresh document with every design object. A file
// that opens is stored again and recalculated, as the opened design would be.

#include "app/design_document.h"
#include "core/exceptions.h"
#include "core/language/bad_syntax.h"
#include "fuzz/design_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScopedTemplateManager templates(&fuzz::InstalledTemplates());
    RecordingMessageBox box;
    RecordingMessageLog log;
    QELStudioDoc doc;
    doc.SetMessageBox(&box);
    doc.SetMessageWindow(&log);
    try {
        doc.LoadBytes(fuzz::Bytes(data, size), "fuzz.qel");
    } catch (const ArchiveException&) {
        return 0;
    } catch (const XError&) {
        return 0;
    } catch (const XMemError&) {
        return 0;
    }
    doc.StoreBytes();
    try {
        doc.RecalcAll();
    } catch (const XError&) {
    }
    return 0;
}
