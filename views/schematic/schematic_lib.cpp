#include "views/schematic/schematic_lib.h"

#include "platform/file_io.h"
#include "platform/view_interfaces.h"

#include <memory>

namespace {
constexpr unsigned kMessageMissingFile = 208;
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
        // Without it the block schematic and the worksheet drawings come up
        // empty, with no hint why.
        openFailed = 1;
        Report(kMessageMissingFile);
        return;
    }
    Archive ar(*bytes, path);
    try {
        Serialize(ar);
    } catch (const ArchiveException&) {
        // The drawings read whole before the damage stay; start-up goes on.
        damaged = 1;
        Report(kMessageCorruptFile);
    }
}

void NQSchematicLib::Report(unsigned stringId) const {
    ShowNumberedMessage(m_messages, stringId, path.c_str());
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
