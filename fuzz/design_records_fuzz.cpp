// The records of a design's objects as the design part of a document holds
// them. The first byte selects the record: 0 the design context's preferences,
// i + 1 the object whose record stands at position i of the design part
// (fuzz::DesignRecords()); the rest is the record. It is read into a design
// that File > New left, which then runs "Recalc All", validates the object's
// parameters, writes its programming keys and stores the record again. One
// input in 256 (fuzz::RunsSlowParts) also runs the transient simulation and
// the spectrum analyser.

#include "chipdata/simple_ini_file.h"
#include "core/exceptions.h"
#include "fuzz/design_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t which = data[0];
    const auto& records = fuzz::DesignRecords();
    if (which > records.size()) return 0;
    fuzz::Design design(fuzz::RunsSlowParts(data, size));
    ELObject* object = which == 0 ? nullptr : design.Object(records[which - 1]->slot);
    try {
        Archive in(fuzz::Bytes(data + 1, size - 1));
        if (object)
            object->Serialize(in);
        else
            design.context->SerializeOptions(in);
    } catch (const ArchiveException&) {
        return 0;
    }
    design.RecalcAll();
    Archive out;
    if (object) {
        std::string messages;
        object->ValidateParameters(messages);
        SimpleIniFile ini;
        object->WriteProgrammingKeys(ini);
        object->Serialize(out);
    } else {
        design.context->SerializeOptions(out);
    }
    return 0;
}
