#pragma once
// The make-up of a design, in one table: which design objects a document
// holds, how each is made, which neighbours it reads and how their changes
// reach it. The document makes its objects, wires them and reaches all of
// them (the design record, the programming keys) through this table; the
// objects themselves only declare the inputs they read
// (chipdata/design_inputs.h).

#include "design/design_slots.h"
#include "platform/archive.h"

#include <functional>
#include <initializer_list>
#include <vector>

class CNQWorkbookDoc;
class ELObject;
class QELDesignContext;
class SimpleIniFile;

// How the changes of a neighbour reach the object that reads it.
enum class InputRoute {
    // A data link from the neighbour to the reader, with the entry's mask and flag.
    kLinked,
    // None of its own: they reach the reader through another of its inputs.
    kSeenOnly,
    // Through the design-changed relay, which passes the changes of the
    // entry's mask on to the reader with flag 8, as it passes every change
    // of the design's settings.
    kThroughRelay,
};

// One neighbour an object reads: the slot of the source, and the change
// mask and flag of the data link (as NQDataSource::AddUser takes them).
struct DesignInputEntry {
    int slot;
    int mask = -1;
    int flag = 1;
    InputRoute route = InputRoute::kLinked;
};

// The groups of the edit list, in the order the list shows them.
enum class EditListGroup {
    kDesignSettings,
    kSingleFrequency,
    kTransient,
    kWorksheets,
    // Not in the edit list.
    kNone,
};

// Where an object's rows go in the edit list.
struct EditListPlace {
    EditListGroup group = EditListGroup::kNone;
    // Its order within the group.
    int position = 0;
    // A slot whose object's first row the rows go under (as the VCO's go
    // under the PLL's); -1 for the top of the group.
    int underSlot = -1;
};

// Where an object's record stands in the design part of the document file.
struct DesignRecordPlace {
    // Its position among the records (from 0, without gaps); -1 for an
    // object with no record.
    int position = -1;
    // The design part's version from which files hold the record. A file of
    // an earlier version has no record of the object, which then keeps what
    // it was made with; a new object appends its record with the next version.
    WORD since = 1;
};

// Where an object's keys stand in the programming hand-off.
struct HandOffPlace {
    // Its position among the objects' keys (from 0); -1 for an object that
    // hands off nothing.
    int position = -1;
    // Keys of the design that follow the object's own (the receiver's clock
    // dividers after the receiver's keys), also while its slot is empty; null
    // for none.
    void (*designKeys)(QELDesignContext& context, SimpleIniFile& ini) = nullptr;
};

// One design object of a document.
struct DesignObjectEntry {
    // Its slot in the design context.
    int slot;
    // Its type name: the name of its object template and of its symbol, the
    // name the object gives itself.
    const char* typeName;
    DesignRecordPlace record = {};
    HandOffPlace handOff = {};
    EditListPlace editList = {};
    ELObject* (*make)(QELDesignContext& context);
    // The neighbours it reads, in the order their links are made.
    std::vector<DesignInputEntry> inputs = {};
    // Whether it reads the design's settings and plan: the context is then
    // one of its sources, so that a full pass and "Design Properties" reach it.
    bool readsDesign = true;
    // Whether its parameters are bound to an object template of the
    // installation's templates.dat; the report has no parameters.
    bool hasTemplate = true;
};

// The objects in construction order (which differs from the slot order the
// file keeps). Wiring follows the same order, so that each source meets its
// users in this order.
const std::vector<DesignObjectEntry>& DesignObjectTable();
// The entry of a slot; null for a slot no object fills.
const DesignObjectEntry* FindDesignObjectEntry(int slot);
// The type name of a slot's object; null for a slot no object fills.
const char* DesignSlotTypeName(int slot);
// The entries with a record, in the file's order.
std::vector<const DesignObjectEntry*> DesignRecordOrder();
// The version the design part is stored with: the newest from which a
// record of the table is stored.
WORD DesignPartVersion();
// The design part's version from which a file holds the study record: after
// the records of the objects of that version and earlier, before those of
// any object a later version adds (an empty text for a design without a
// study). A design without a study is stored with DesignPartVersion() as
// before, so its bytes stay those of earlier versions; one with a study with
// this version at least.
inline constexpr WORD kDesignStudySince = 2;
// The newest version of the design part this program reads: the next one is
// a later program's.
WORD DesignFormatVersion();
// The entries with keys, in the hand-off's order.
std::vector<const DesignObjectEntry*> DesignHandOffOrder();

// For tests: while it lives, the table ends in one more entry, an object as
// a later program would add it, so that a test can open the files of this
// program as that program would. Scopes nest; each ends the entry it added.
class ScopedDesignTableEntry {
public:
    explicit ScopedDesignTableEntry(DesignObjectEntry entry);
    ~ScopedDesignTableEntry();
    ScopedDesignTableEntry(const ScopedDesignTableEntry&) = delete;
    ScopedDesignTableEntry& operator=(const ScopedDesignTableEntry&) = delete;

private:
    std::vector<DesignObjectEntry> m_table;
    const std::vector<DesignObjectEntry>* m_previous;
};

// One line of the edit list: a group's caption, or an object's rows.
struct EditListLine {
    // The group's caption; null for an object's rows.
    const char* caption = nullptr;
    const DesignObjectEntry* entry = nullptr;
};
// The edit list's lines in the order it shows them: each group's caption,
// then its objects' rows by their position.
std::vector<EditListLine> DesignEditListOrder();

// Makes every object of the table: a child of the document's symbol, bound to
// its object template and placed in its slot; hands each its inputs (with no
// data links yet).
void CreateDesignObjects(CNQWorkbookDoc& document, QELDesignContext& context);

// Links the objects into the data-flow graph (once, after the worksheets
// exist): every object's inputs as the table gives them, then the design's
// own links (the context to the objects that read the design, the relay of
// design changes to the loop filter). Slots left empty are left out; then
// every input the objects declare must have been wired, or it throws
// std::logic_error naming each one left empty (a table that disagrees with
// an object's inputs, or an object whose neighbour's slot is empty).
void ConnectDesign(QELDesignContext& context);
// Wires the inputs of one object as the table gives them (the object in the
// slot, reading the objects now in the context's slots); for a design built
// piece by piece, as the tests build it.
void ConnectDesignInputs(QELDesignContext& context, int slot);
// Hands the object in the slot and every other object of the context to
// each other's inputs and outputs, by type alone and with no data links: for
// a design built piece by piece (benchmarks) whose objects must see their
// neighbours but keep the links they make themselves.
void BindDesignNeighbours(QELDesignContext& context, int slot);

// The design part of the document file, in both directions: the context's
// head (preferences, settings, chip configuration), then the objects'
// records in the table's record order (an empty slot stores nothing). Each
// record names its object in any error it throws. Loading reads the records
// the file's version holds: a file of an earlier version, written before an
// object joined the table, leaves that object as it was made. The version is
// not checked: a later program's file reads as far as this table knows it.
// Storing writes the given version (0: DesignPartVersion()); both ways
// answer the version of the record. From kDesignStudySince on, `study`
// stores or loads the study record in its place; without it an empty one is
// stored and a loaded one passed over.
WORD SerializeDesignRecord(QELDesignContext& context, Archive& ar, WORD storeVersion = 0,
                           const std::function<void(Archive&)>& study = {});
// The design's keys of the programming hand-off: chip, channel and local
// oscillator words, modulation, then the objects' own keys in the table's
// hand-off order; the receive path (IsReceivePathObject) only for a design
// that is not transmitter-only.
void WriteDesignProgrammingKeys(QELDesignContext& context, SimpleIniFile& ini);
