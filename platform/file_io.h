#pragma once
// Whole-file reads and crash-safe writes for the model's data files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads the whole file. Returns nothing when it cannot be opened or read.
// maxBytes guards against reading an absurdly large file into memory.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::size_t maxBytes = 256u * 1024 * 1024);

// Writes to a temporary file beside the target and renames it over the
// target, so that a failed or interrupted write leaves the old file whole.
// The temporary file is named "<target name>.qelsave-" and six letters or
// digits (the name cut short, at a character's end, where the whole would
// exceed the folder's longest name); a write killed before its rename leaves
// it behind, and the next write of the same target removes every such file
// that no running write holds. A target that is a symbolic link is written
// where the link points; an existing target keeps its permission bits.
// Returns false (and leaves the target untouched) on any failure, with the
// reason in *error when given.
bool WriteFileAtomic(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error = nullptr);
// The infix of those temporary files.
inline constexpr const char* kAtomicWriteInfix = ".qelsave-";

// Last-write time of a file in whole seconds since the epoch; nothing when missing.
std::optional<std::int64_t> FileWriteTimeSeconds(const std::filesystem::path& path);

// The installation folder: QELSTUDIO_HOME when set, else the folder above the
// folder of the running executable (bin/..). Ends with '/'.
std::string InstallFolder();
