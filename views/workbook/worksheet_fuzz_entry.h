#pragma once
// The entry a fuzzer wraps: reads arbitrary bytes as a worksheet record and as
// a group record. Damaged input must end in ArchiveException, never a crash.

#include <cstddef>
#include <cstdint>

int FuzzWorksheetRecord(const std::uint8_t* data, std::size_t size);
