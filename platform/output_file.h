#pragma once
// Outputs the user names (a table, a report, a picture): written by what
// the name stands for, so that a device stays a device and a file is whole
// or untouched.
//
// What a path names is found by stat on the path as given, the system
// following every link (those of /proc/self/fd too), never by reading a
// link's text:
//   - a descriptor the program holds ("/dev/stdin", "/dev/stdout",
//     "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N"): written to that
//     descriptor, whatever it is (a pipe, a terminal, a file the shell
//     opened, perhaps for appending);
//   - a character device or a FIFO: opened and written in place, never
//     renamed over (a FIFO without a reader waits for one, as a shell
//     redirection does);
//   - a regular file, a link to one, or nothing yet: written to a temporary
//     beside the file and renamed over it once whole (AtomicFileWrite);
//   - anything else (a folder, a socket, a block device): refused, saying
//     what it is.
// Whatever it names, a path through a link that another user put in a
// sticky folder every user may write to is refused (FollowLinksAsUser).

#include "platform/file_io.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// The descriptor the path names, when it names one of the program's own
// ("/dev/stdout" is 1); nothing for any other path.
std::optional<int> HeldDescriptor(const std::filesystem::path& path);

// One output, opened for bytes that come piece by piece (rows as they
// finish) or all at once. Commit ends it: a regular file takes its new
// bytes whole; a device, a FIFO or a descriptor has had them as they came.
// A run cut short commits what it has, which is then whole as far as it
// goes. Abandon, or the end of the object without a Commit, leaves a
// regular file as it was.
class OutputFile {
public:
    enum class Kind {
        kDescriptor, // one the program holds: written, never closed
        kInPlace,    // a character device or a FIFO, opened for this output
        kReplaced,   // a regular file, written whole by a rename
    };

    // The output opened, or nothing with the reason in `error` ("it is a
    // folder", or the system's own text, "Permission denied"). Once `stop`
    // is set, an opening or a write that waits (a FIFO without a reader, a
    // full pipe) and is interrupted by a signal's handler ends with EINTR
    // ("Interrupted system call") instead of waiting on.
    static std::unique_ptr<OutputFile> Open(const std::filesystem::path& path, std::string& error,
                                            const std::atomic<bool>* stop = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Kind GetKind() const { return m_kind; }
    // False once any write failed, with the system's reason in Error(); the
    // bytes after a failure are not written.
    bool Write(std::string_view bytes);
    bool Commit();
    void Abandon();
    const std::string& Error() const { return m_error; }

private:
    explicit OutputFile(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_fd = -1; // kDescriptor, kInPlace
    const std::atomic<bool>* m_stop = nullptr;
    AtomicFileWrite m_file;
    bool m_open = true;
    std::string m_error;
};

// The bytes written to the output whole (Open, Write, Commit); false with
// the reason in *error.
bool WriteOutputFile(const std::filesystem::path& path, std::string_view bytes, std::string* error);

// An output stream on a descriptor the program holds (standard output or
// error) that keeps the first write error, so that a full disk or a closed
// pipe is said at the end instead of passing unseen.
class DescriptorStream : public std::ostream {
public:
    // bufferSize 0 writes each piece at once (standard error, whose lines
    // mix with those other code writes there). Once `stop` is set, a write
    // that waits and is interrupted by a signal's handler is cut there, and
    // nothing more is written.
    DescriptorStream(int fd, std::size_t bufferSize, const std::atomic<bool>* stop = nullptr);
    ~DescriptorStream() override;
    // Writes what is kept; false, with the system's reason, once any write
    // failed (a write cut by the stop is no failure).
    bool Finish(std::string& reason);

private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
};
