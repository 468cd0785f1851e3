#pragma once
// Whole-file reads and crash-safe writes for the model's data files.

#include "platform/service_scope.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// Reads the whole file. Returns nothing when it cannot be opened or read,
// with the reason in *reason when given: "not found", "not a regular file",
// "too large (over 256 MiB)" or the system's own text ("Permission denied",
// "File name too long"). maxBytes guards against reading an absurdly large
// file into memory.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::size_t maxBytes = 256u * 1024 * 1024,
                                                       std::string* reason = nullptr);

// What a whole-file write may replace at its path.
enum class AtomicWriteTarget {
    // A file the user chose (a design, a data file), saved as an editor
    // saves it: through a symbolic link to the file it names (a link the
    // kernel would not follow for the user refused, FollowLinksAsUser), and
    // refused when the user may not write that file, whatever the folder
    // allows.
    // Only a regular file is replaced: a folder, a device, a pipe or a
    // socket at the path (after its links) is refused ("it is not a regular
    // file"), as renaming over it would put a file in its place.
    kFollowLinks,
    // A file the program names itself beside another (the programming
    // hand-off): only a regular file at the path itself is replaced. A link,
    // a folder or anything else standing there is refused, so a received
    // folder can never make the write land outside it.
    kRegularFileOnly,
};

// Writes to a temporary file beside the target and renames it over the
// target, so that a failed or interrupted write leaves the old file whole.
// The temporary file is named "<target name>.qelsave-" and six letters or
// digits (the name cut short, at a character's end, where the whole would
// exceed the folder's longest name); a write killed before its rename leaves
// it behind, and the next write of the same target removes every such file
// that no running write holds. The temporary is readable by its owner alone
// until its bytes are written and synced; then it takes the permission bits
// of an existing target, or those of a new file (0666 less the umask). A
// target the user may not write is refused with "Existing file <path> is not
// writable". Returns false (and leaves the target untouched) on any failure,
// with the reason in *error when given.
//
// Who may read an existing file is kept by its group: the temporary takes
// the file's group (root keeps its owner too) before its bits. A saver who
// is not in that group cannot give it; the file then keeps only its owner's
// bits (the saver's now), since the group's and others' bits would open it
// to the saver's own group. That, and a file taken from an owner who is not
// in its group, is told in *notice (empty otherwise) for the saving user.
bool WriteFileAtomic(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error = nullptr, AtomicWriteTarget target = AtomicWriteTarget::kFollowLinks,
                     std::string* notice = nullptr);
// The infix of those temporary files.
inline constexpr const char* kAtomicWriteInfix = ".qelsave-";

// The path with its symbolic links followed (the folders' and the name's),
// as the kernel follows them for the user `uid` under fs.protected_symlinks,
// whether that protection is on or not: a link in a sticky folder that every
// user may write to (the system's temporary folder) is followed only when it
// belongs to that user or to the folder's owner, since anyone else may have
// put it there to turn the user's save onto a file of the user's own that
// the link names. Every other link is followed. A name not there yet ends
// the path as it is. False with the reason in *error (a refused link, a
// loop of links).
bool FollowLinksAsUser(const std::filesystem::path& path, uid_t uid, std::filesystem::path* resolved,
                       std::string* error);

// The same write made piece by piece, for bytes that come while they are
// made (a table written as its rows finish): Begin makes the temporary
// beside the target, Write adds to it, Commit syncs it and renames it over
// the target (with the permission bits, group and notice of WriteFileAtomic),
// and Abandon, or the end of the object without a Commit, removes it and
// leaves the target as it was. Each returns false with the system's reason
// in *error once anything fails; the target is then untouched.
class AtomicFileWrite {
public:
    AtomicFileWrite() = default;
    ~AtomicFileWrite();
    AtomicFileWrite(const AtomicFileWrite&) = delete;
    AtomicFileWrite& operator=(const AtomicFileWrite&) = delete;

    bool Begin(const std::filesystem::path& path, AtomicWriteTarget target, std::string* error);
    bool Write(const void* data, std::size_t size, std::string* error);
    bool Commit(std::string* error, std::string* notice = nullptr);
    void Abandon();

private:
    std::filesystem::path m_path;      // as given, for the messages
    std::filesystem::path m_target;    // its links followed: what the rename replaces
    std::filesystem::path m_temporary; // empty when no write is open
    int m_fd = -1;
    bool m_existed = false;
    struct stat m_old {}; // the file replaced, when it existed
};

// The steps of a whole-file write, for whoever watches them (a test): the
// temporary made (readable by its owner alone), its bytes written and
// synced, and its rename over the target about to happen (the temporary
// then has the target's permission bits).
class IAtomicWriteWatcher {
public:
    enum class Step { kCreated, kSynced, kRenaming };
    virtual ~IAtomicWriteWatcher() = default;
    virtual void OnStep(Step step, const std::filesystem::path& temporary) = 0;
};
void SetAtomicWriteWatcher(IAtomicWriteWatcher* watcher);
IAtomicWriteWatcher* GetAtomicWriteWatcher();
using ScopedAtomicWriteWatcher =
    ServiceScope<IAtomicWriteWatcher, &GetAtomicWriteWatcher, &SetAtomicWriteWatcher>;

// Writes all the bytes to the descriptor, whatever pieces the system takes
// at a time; 0, or the errno of the write that failed. A wait the system
// interrupts (a signal's handler ran) goes on, unless `stop` is set by
// then: the write then ends with EINTR, so that a stop reaches a write
// that waits without end (a pipe or a FIFO no one reads).
int WriteAllToDescriptor(int fd, const void* data, std::size_t size, const std::atomic<bool>* stop = nullptr);

// Last-write time of a file in whole seconds since the epoch; nothing when missing.
std::optional<std::int64_t> FileWriteTimeSeconds(const std::filesystem::path& path);

// The installation folder: QELSTUDIO_HOME when set, else the folder above the
// folder of the running executable (bin/..). Ends with '/'.
std::string InstallFolder();
