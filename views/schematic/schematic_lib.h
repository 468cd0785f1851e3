#pragma once
// A schematic symbol library: the named drawings of one library file, held
// in memory as a hash table. The program reads "schdat.lib" (the block
// diagram's parts and the worksheet drawings) and "schChipDat.lib" (one
// drawing per chip) at start-up; lookups hand out the library's own drawings,
// which callers only copy.

#include "views/schematic/sub_schematic.h"

#include "core/containers.h"
#include "platform/service_scope.h"

#include <string>

class IMessageBox;

class NQSchematicLib {
public:
    static constexpr int kBuckets = 15;
    static constexpr const char* kSymbolLibraryFile = "schdat.lib";
    static constexpr const char* kChipLibraryFile = "schChipDat.lib";

    // Reads the whole file, once. A missing file leaves the library empty; a
    // damaged one keeps the drawings read whole before the damage. Either is
    // said once in the message box (when one is given), naming the file.
    explicit NQSchematicLib(std::string path, IMessageBox* messages = nullptr);
    NQSchematicLib(const NQSchematicLib&) = delete;
    NQSchematicLib& operator=(const NQSchematicLib&) = delete;
    // Deletes the drawings; writes nothing.
    virtual ~NQSchematicLib() = default;

    // Writes the library through a temporary file renamed over the old one;
    // answers false (after "Unable to save SchematicLib") when that failed.
    bool Save();
    // Both directions of the file: uint32 count, then each drawing's record.
    // Loading throws ArchiveException at damage, keeping what was read whole.
    void Serialize(Archive& ar);

    NQSubSchematic* Find(const char* name) const { return entries.Find(name); }
    int GetCount() const { return entries.GetCount(); }

    std::string path;
    std::int32_t modified = 0;
    std::int32_t openFailed = 0;
    std::int32_t damaged = 0;
    HashTable<NQSubSchematic> entries{kBuckets};

private:
    void Load();
    void Report(unsigned stringId) const;

    IMessageBox* m_messages;
};

// The two libraries read at start-up, which the block diagram and the
// worksheet schematic views copy their drawings from: "schdat.lib" (symbols)
// and "schChipDat.lib" (one drawing per chip). Either may be missing.
struct SchematicLibraries {
    const NQSchematicLib* symbols = nullptr;
    const NQSchematicLib* chips = nullptr;
};
SchematicLibraries* GetSchematicLibraries();
void SetSchematicLibraries(SchematicLibraries* libraries);
using ScopedSchematicLibraries =
    ServiceScope<SchematicLibraries, &GetSchematicLibraries, &SetSchematicLibraries>;
// The drawing of that name in the symbol or the chip library; null when the
// library or the name is missing.
const NQSubSchematic* FindSymbolDrawing(const std::string& name);
const NQSubSchematic* FindChipDrawing(const std::string& name);
