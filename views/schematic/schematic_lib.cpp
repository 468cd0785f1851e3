#include "views/schematic/schematic_lib.h"

#include "chipdata/design_settings.h"
#include "core/network/workbook_doc.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"
#include "views/schematic/block_schematic.h"

#include <memory>

namespace {
constexpr unsigned kMessageCorruptFile = 209;
SchematicLibraries* g_libraries = nullptr;

const NQSubSchematic* FindIn(const NQSchematicLib* lib, const std::string& name) {
    return lib ? lib->Find(name.c_str()) : nullptr;
}
} // namespace

SchematicLibraries* GetSchematicLibraries() {
    return g_libraries;
}

void SetSchematicLibraries(SchematicLibraries* libraries) {
    g_libraries = libraries;
}

const NQSubSchematic* FindSymbolDrawing(const std::string& name) {
    return g_libraries ? FindIn(g_libraries->symbols, name) : nullptr;
}

const NQSubSchematic* FindChipDrawing(const std::string& name) {
    return g_libraries ? FindIn(g_libraries->chips, name) : nullptr;
}

NQSchematicLib::NQSchematicLib(std::string p, IMessageBox* messages)
    : path(std::move(p)), m_messages(messages) {
    Load();
}

void NQSchematicLib::Load() {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) {
        openFailed = 1;
        return;
    }
    Archive ar(*bytes, path);
    try {
        Serialize(ar);
    } catch (const ArchiveException&) {
        // The drawings read whole before the damage stay; start-up goes on.
        damaged = 1;
        if (m_messages)
            m_messages->Show(Format(LoadString(kMessageCorruptFile), path.c_str()), IMessageBox::Ok,
                             HelpContextOfMessage(kMessageCorruptFile));
    }
}

bool NQSchematicLib::Save() {
    Archive ar;
    Serialize(ar);
    if (WriteFileAtomic(path, ar.Bytes())) return true;
    if (m_messages) m_messages->Show("Unable to save SchematicLib", IMessageBox::Ok, 0);
    return false;
}

void NQSchematicLib::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(entries.GetCount());
        for (NQSubSchematic* s = entries.First(); s; s = entries.Next(s))
            s->Serialize(ar);
        return;
    }
    DWORD n = 0;
    ar >> n;
    // Each drawing takes at least its code, an empty name and a count.
    ar.CheckAvailable(n, 2 + 1 + 4);
    for (DWORD i = 0; i < n; ++i) {
        std::int16_t code = 0;
        ar >> code; // always 55; not checked
        auto drawing = std::make_unique<NQSubSchematic>();
        drawing->Serialize(ar);
        if (!entries.Insert(drawing.get())) drawing.release(); // a second of a name is dropped
    }
}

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
