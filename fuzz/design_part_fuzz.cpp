// A design's part of the document file (SerializeDesignRecord: the
// preferences, the settings, the frequency plan and the record of every design
// object in the file's order) read into a design made from the design table,
// as a document is opened. A part that loads is recalculated with "Recalc All",
// writes its programming keys and is stored again. One input in 256
// (fuzz::RunsSlowParts) also runs the transient simulation and the spectrum
// analyser.

#include "chipdata/simple_ini_file.h"
#include "core/exceptions.h"
#include "fuzz/design_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Design design(fuzz::RunsSlowParts(data, size));
    try {
        Archive in(fuzz::Bytes(data, size));
        SerializeDesignRecord(*design.context, in);
    } catch (const ArchiveException&) {
        return 0;
    } catch (const XError&) {
        return 0;
    } catch (const XMemError&) {
        return 0;
    }
    design.RecalcAll();
    SimpleIniFile ini;
    WriteDesignProgrammingKeys(*design.context, ini);
    std::string text;
    ini.GetText(text);
    Archive out;
    SerializeDesignRecord(*design.context, out);
    return 0;
}
