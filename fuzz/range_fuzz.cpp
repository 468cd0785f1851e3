// A stored sweep range, linear or logarithmic (the first byte chooses), then
// described and walked as a plot walks it.

#include "core/exceptions.h"
#include "core/numbers/range.h"
#include "fuzz/fuzz_support.h"

#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no first byte to choose the kind, so it is skipped.
    if (size == 0) return 0;
    std::unique_ptr<NQSteppedRange> range;
    // The low bit of the first byte picks the kind: 0x03 gives a logarithmic range, 0x02 a linear
    // one.
    if (data[0] & 1)
        range = std::make_unique<NQLogarithmicRange>();
    else
        range = std::make_unique<NQLinearRange>();
    // A range that fails to read is not walked.
    try {
        Archive in(fuzz::Bytes(data + 1, size - 1));
        SerializeRange(in, *range);
    } catch (const ArchiveException&) {
        return 0;
    } catch (const XError&) {
        return 0;
    } catch (const XMemError&) {
        return 0;
    }
    std::ostringstream text;
    range->Describe(text);
    NQRangeIterator it;
    int walked = 0;
    // The walk stops after 5000 steps, so an iterator that never ends cannot hang the run.
    for (range->Begin(it); it.valid && walked < 5000; range->Next(it))
        ++walked;
    const int count = range->GetCount();
    // With a count of 3, indices 0, 2 and 1 are read, and the middle value is searched back.
    if (count > 0) {
        range->ValueAt(0);
        range->ValueAt(count - 1);
        range->IndexOf(range->ValueAt(count / 2));
    }
    Archive out;
    SerializeRange(out, *range);
    return 0;
}
