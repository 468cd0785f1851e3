#include "views/drawing/worksheet_fuzz_entry.h"

#include "views/drawing/draw_group.h"
#include "views/drawing/worksheet.h"

int FuzzWorksheetRecord(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> bytes(data, data + size);
    {
        CNQDoc sheet;
        Archive ar(bytes, "fuzz");
        try {
            sheet.Serialize(ar);
        } catch (const ArchiveException&) {
        }
    }
    {
        // A group record without its type code, as the group reader sees it.
        DrawGroupObject group;
        Archive ar(bytes, "fuzz");
        try {
            group.Serialize(ar);
        } catch (const ArchiveException&) {
        }
    }
    return 0;
}
