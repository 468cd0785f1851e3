#include "views/schematic/schematic_lib_fuzz_entry.h"

#include "chipdata/design_settings.h"
#include "core/network/workbook_doc.h"
#include "views/schematic/block_schematic.h"
#include "views/schematic/schematic_lib.h"

int FuzzSchematicLibrary(const std::uint8_t* data, std::size_t size) {
    Archive ar(std::vector<BYTE>(data, data + size), "fuzz");
    NQSchematicLib lib("", nullptr);
    try {
        lib.Serialize(ar);
    } catch (const ArchiveException&) {
        // What was read whole before the damage is used like a good library.
    }
    // What the block diagram and the worksheet views do with a drawing: copy
    // it, join it at its terminals, move it, bind and hide its labels.
    for (NQSubSchematic* s = lib.entries.First(); s; s = lib.entries.Next(s)) {
        NQSubSchematic part;
        part.CopyObjectsFrom(*s);
        POINT p;
        if (part.FindTerminal(1, p))
            part.Offset(POINT{static_cast<std::int32_t>(-std::int64_t{p.x} / 2),
                              static_cast<std::int32_t>(-std::int64_t{p.y} / 2)});
        for (DrawObject* o = part.objects.head; o; o = o->m_pNext)
            if (o->GetTypeCode() == kSchematicComponent) {
                const std::string name = static_cast<SchematicComponent*>(o)->GetLinkName();
                if (ELStringView* label = part.LinkComponent(name.c_str(), 9)) label->SetText("1k");
                part.LinkComponent(name.c_str(), 0);
            }
        part.OnNotify(101, 0);
        part.RecalcBounds();
    }
    // The block diagram laid out from the library as the installed symbol
    // and chip library: with each of the first drawings as the chip, each
    // lock detector and both antennas.
    {
        SchematicLibraries libraries{&lib, &lib};
        ScopedSchematicLibraries scope(&libraries);
        CNQWorkbookDoc workbook;
        QELSchematic block(&workbook);
        DesignSettings settings;
        int chips = 0;
        for (NQSubSchematic* s = lib.entries.First(); s && chips < 4; s = lib.entries.Next(s), ++chips) {
            settings.chipName = s->name;
            for (const std::int32_t lockDetect :
                 {LOCK_DETECT_NONE, LOCK_DETECT_ANALOGUE, LOCK_DETECT_OPEN_DRAIN, LOCK_DETECT_DIGITAL}) {
                settings.lockDetectKind = lockDetect;
                settings.flags ^= DS_TRANSMITTER_ONLY;
                block.UpdateFromSettings(settings);
            }
        }
    }
    // What was read stores again.
    Archive out;
    lib.Serialize(out);
    return 0;
}
