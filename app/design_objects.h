#pragma once
// The design objects of a design document, and the operations that reach all
// of them through the design context: wiring, the design record and the
// programming keys.

#include <vector>

class Archive;
class CNQWorkbookDoc;
class ELObject;
class QELDesignContext;
class SimpleIniFile;

// One design object of a document: its context slot and how it is made.
struct DesignObjectEntry {
    int slot;
    ELObject* (*make)(QELDesignContext& context);
};

// The objects in construction order (which differs from the slot order the
// file keeps).
const std::vector<DesignObjectEntry>& DesignObjectTable();

// Makes every object of the table: a child of the document's symbol, bound to
// its object template and placed in its slot.
void CreateDesignObjects(CNQWorkbookDoc& document, QELDesignContext& context);

// Links the objects into the data-flow graph (once, after the worksheets exist).
void ConnectDesign(QELDesignContext& context);
// The design record of the document file, in both directions.
void SerializeDesignRecord(QELDesignContext& context, Archive& ar);
// The design's keys of the programming hand-off.
void WriteDesignProgrammingKeys(QELDesignContext& context, SimpleIniFile& ini);
