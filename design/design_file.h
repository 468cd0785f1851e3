#pragma once
// The frame of a design document file (.qel): a signature, the format's
// version and revision, a reserved word, the name of the chosen programming
// tool, then the design record. The frame is read whole and checked before
// the design record is touched, so a file of another kind or a newer format
// is refused with its name before anything of the design changes.

#include <cstddef>
#include <string>

class Archive;

// The signature that opens every design file; compared exactly (case-sensitive).
inline constexpr const char* kDesignFileSignature = "CVN QEL Design Studio";
inline constexpr unsigned kDesignFileVersion = 1;
inline constexpr unsigned kDesignFileRevision = 0;
// The largest file opened as a design: a design is a few kilobytes, and a
// larger file is read whole into memory before it is checked.
inline constexpr std::size_t kMaxDesignFileBytes = 256u * 1024 * 1024;
// The extension of design files, with its dot.
inline constexpr const char* kDesignFileExtension = ".qel";

// Writes the frame's head: signature, version, revision, reserved word 0 and
// the programming tool's name.
void StoreDesignFileHead(Archive& ar, const std::string& programmerName);

// Reads the frame's head and answers the programming tool's name. A wrong
// signature, a version above 1 or a revision above 0 (compared unsigned, so
// 0xFFFF is too new rather than negative) throws ArchiveException naming the
// archive's file. The reserved word is read and ignored.
std::string LoadDesignFileHead(Archive& ar);
