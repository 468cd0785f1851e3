#pragma once
// Test support for outputs written to what their names stand for: a reader
// at the far end of a FIFO or a pipe, and a character device of a test's
// own.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// Reads a FIFO or a pipe to its end in a child process, which copies what it
// reads into a file: the test's own process may be busy writing the other
// end, and a child that only reads and writes is safe to fork from a
// program with threads.
class ForkedReader {
public:
    // The FIFO at `fifo`, which the child opens (and waits there for a writer).
    ForkedReader(const std::filesystem::path& fifo, const std::filesystem::path& copy)
        : m_fifo(fifo), m_copy(copy) {
        Start(-1, -1, OpenCopy());
    }
    // The same, copied as it comes into a descriptor of the test's (a pipe).
    ForkedReader(const std::filesystem::path& fifo, int copy) : m_fifo(fifo) { Start(-1, -1, copy); }
    // The pipe's read end; the test keeps its write end, which the child closes.
    ForkedReader(int readEnd, int writeEnd, const std::filesystem::path& copy) : m_copy(copy) {
        Start(readEnd, writeEnd, OpenCopy());
        ::close(readEnd);
    }
    ~ForkedReader() { Finish(); }

    // What the child read, once the writer closed its end (a FIFO that was
    // never opened for writing is opened and closed here, so that the child
    // ends).
    std::string Finish() {
        if (m_child > 0) {
            if (!m_fifo.empty()) {
                const int nudge = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (nudge >= 0) ::close(nudge);
            }
            int status = 0;
            ::waitpid(m_child, &status, 0);
            m_child = -1;
        }
        if (m_copy.empty()) return {};
        std::ifstream in(m_copy, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    int OpenCopy() const { return ::open(m_copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
    void Start(int readEnd, int writeEnd, int copy) {
        ASSERT_GE(copy, 0);
        m_child = ::fork();
        ASSERT_GE(m_child, 0);
        if (m_child == 0) {
            if (writeEnd >= 0) ::close(writeEnd);
            const int in = readEnd >= 0 ? readEnd : ::open(m_fifo.c_str(), O_RDONLY);
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                if (::write(copy, buffer, static_cast<std::size_t>(n)) != n) ::_exit(1);
            }
            ::_exit(0);
        }
        if (!m_copy.empty()) ::close(copy);
    }

    std::filesystem::path m_fifo;
    std::filesystem::path m_copy;
    pid_t m_child = -1;
};

// A null device (major 1, minor 3, as /dev/null) at the path; false where
// the test may not make devices (not root, or a container without the
// right).
inline bool MakeNullDevice(const std::filesystem::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

inline bool IsCharacterDevice(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

inline bool IsFifo(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Two outputs that fail every write: a full device, and a pipe whose reader
// has gone, with SIGPIPE ignored while the object lives (so that the write
// says "Broken pipe" rather than end the test).
struct BrokenOutputs {
    BrokenOutputs() {
        int ends[2] = {-1, -1};
        if (::pipe(ends) == 0) ::close(ends[0]);
        closedPipe = ends[1];
        previous = std::signal(SIGPIPE, SIG_IGN);
    }
    ~BrokenOutputs() {
        std::signal(SIGPIPE, previous);
        ::close(closedPipe);
        ::close(full);
    }
    BrokenOutputs(const BrokenOutputs&) = delete;
    BrokenOutputs& operator=(const BrokenOutputs&) = delete;
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    int closedPipe = -1;
    void (*previous)(int) = SIG_DFL;
};
