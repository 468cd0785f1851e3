/*
 * Writes an output by what its path names. Open picks the Kind: a descriptor the program holds, a
 * character device or FIFO opened in place, or a regular file replaced whole through
 * AtomicFileWrite. Write, Commit and Abandon branch on that Kind, and the first error kept in
 * m_error stops every later write. DescriptorStream puts a std::ostream over a held descriptor,
 * and its Buffer keeps the first failed write's errno for Finish.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string SystemText(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// The number after the prefix, when all that follows it is digits.
std::optional<int> NumberAfter(const std::string& text, const std::string& prefix) {
    // One to nine digits are taken, so the number cannot overflow an int; "/dev/fd/3" gives 3,
    // while "/dev/fd/" and "/dev/fd/3a" give nothing.
    if (text.size() <= prefix.size() || text.size() > prefix.size() + 9 ||
        text.compare(0, prefix.size(), prefix))
        return std::nullopt;
    int number = 0;
    for (std::size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// What a target that cannot take an output is, for the refusal.
std::string WhatItIs(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (S_ISBLK(st.st_mode)) return "it is a block device";
    return "it is not a file, a device or a pipe";
}

} // namespace

std::optional<int> HeldDescriptor(const fs::path& path) {
    // lexically_normal folds "." and doubled slashes, so "/dev//fd/./2" still names descriptor 2;
    // links are not followed here.
    const std::string text = path.lexically_normal().string();
    if (text == "/dev/stdin") return 0;
    if (text == "/dev/stdout") return 1;
    if (text == "/dev/stderr") return 2;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(::getpid()) + "/fd/"})
        if (const std::optional<int> fd = NumberAfter(text, prefix)) return fd;
    return std::nullopt;
}

std::unique_ptr<OutputFile> OutputFile::Open(const fs::path& path, std::string& error,
                                             const std::atomic<bool>* stop) {
    if (const std::optional<int> fd = HeldDescriptor(path)) {
        if (::fcntl(*fd, F_GETFL) < 0) {
            error = SystemText(errno);
            return nullptr;
        }
        std::unique_ptr<OutputFile> out(new OutputFile(Kind::kDescriptor));
        out->m_fd = *fd;
        out->m_stop = stop;
        return out;
    }
    // A link another user planted in a shared folder is not followed (a
    // device or a pipe is opened by the name, which the kernel resolves).
    fs::path resolved;
    if (!FollowLinksAsUser(path, ::geteuid(), &resolved, &error)) return nullptr;
    struct stat st {};
    // stat follows links, so a link to nothing reports ENOENT and counts as nothing there; any
    // other failure is the error.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        error = SystemText(errno);
        return nullptr;
    }
    // Nothing there yet, or a link to nothing: a new regular file.
    if (!exists || S_ISREG(st.st_mode)) {
        std::unique_ptr<OutputFile> out(new OutputFile(Kind::kReplaced));
        if (!out->m_file.Begin(path, AtomicWriteTarget::kFollowLinks, &error)) return nullptr;
        return out;
    }
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = WhatItIs(st);
        return nullptr;
    }
    int fd;
    // A FIFO without a reader waits in this open; a signal retries it unless the stop is set, and
    // then EINTR becomes the error.
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !(stop && stop->load(std::memory_order_relaxed)));
    if (fd < 0) {
        error = SystemText(errno);
        return nullptr;
    }
    // Opened without truncating: what was opened must still be the device
    // or the pipe that was looked at, not a file put there meanwhile.
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        error = "it was replaced while it was opened";
        return nullptr;
    }
    std::unique_ptr<OutputFile> out(new OutputFile(Kind::kInPlace));
    out->m_fd = fd;
    out->m_stop = stop;
    return out;
}

OutputFile::~OutputFile() {
    Abandon();
}

bool OutputFile::Write(std::string_view bytes) {
    // The first failure sticks: every later Write returns false without writing, and Commit sees
    // it.
    if (!m_error.empty()) return false;
    if (!m_open) {
        m_error = SystemText(EBADF);
        return false;
    }
    if (m_kind == Kind::kReplaced) return m_file.Write(bytes.data(), bytes.size(), &m_error);
    if (const int failure = WriteAllToDescriptor(m_fd, bytes.data(), bytes.size(), m_stop)) {
        m_error = SystemText(failure);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    if (!m_open) return m_error.empty();
    m_open = false;
    // After a failed write a regular file's temporary is removed, leaving the target as it was,
    // and an in-place descriptor is closed; a held descriptor stays open.
    if (!m_error.empty()) {
        if (m_kind == Kind::kReplaced) m_file.Abandon();
        if (m_kind == Kind::kInPlace) ::close(m_fd);
        return false;
    }
    switch (m_kind) {
    case Kind::kReplaced:
        return m_file.Commit(&m_error);
    case Kind::kInPlace:
        // A device may say only at the close that its bytes did not go out.
        if (::close(m_fd) != 0 && errno != EINTR) m_error = SystemText(errno);
        return m_error.empty();
    case Kind::kDescriptor:
        // A held descriptor is never closed; each Write has already sent its bytes.
        return true;
    }
    return false;
}

void OutputFile::Abandon() {
    if (!m_open) return;
    m_open = false;
    if (m_kind == Kind::kReplaced) m_file.Abandon();
    if (m_kind == Kind::kInPlace) ::close(m_fd);
}

bool WriteOutputFile(const fs::path& path, std::string_view bytes, std::string* error) {
    std::string why;
    std::unique_ptr<OutputFile> out = OutputFile::Open(path, why);
    if (out && out->Write(bytes) && out->Commit()) return true;
    if (error) *error = out ? out->Error() : why;
    return false;
}

// Keeps bytes in m_space and sends them with WriteAllToDescriptor. After the first failure Put
// writes nothing more, so every later overflow, xsputn or sync fails and the stream goes bad.
class DescriptorStream::Buffer : public std::streambuf {
public:
    Buffer(int fd, std::size_t size, const std::atomic<bool>* stop) : m_fd(fd), m_stop(stop), m_space(size) {
        Reset();
    }
    // The errno of the first write that failed; 0 for none, and for a write
    // cut by the stop.
    int Failure() const { return m_cut ? 0 : m_failure; }

protected:
    int_type overflow(int_type c) override {
        // With a zero-size buffer the put area is empty, so each character reaches here and goes
        // out at once through Put.
        if (!Drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        if (m_space.empty()) return Put(&ch, 1) ? c : traits_type::eof();
        *pptr() = ch;
        pbump(1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // A piece that does not fit drains the buffer first; one at least as large as the buffer
        // goes straight to Put. With 4096 bytes of space, a 5000-byte piece is not copied.
        if (n > epptr() - pptr()) {
            if (!Drain()) return 0;
            if (n >= static_cast<std::streamsize>(m_space.size()))
                return Put(s, static_cast<std::size_t>(n)) ? n : 0;
        }
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    void Reset() { setp(m_space.data(), m_space.data() + m_space.size()); }
    bool Put(const char* s, std::size_t n) {
        if (m_failure == 0) {
            m_failure = WriteAllToDescriptor(m_fd, s, n, m_stop);
            // A write ended by the stop is marked cut, so Failure reports 0 for it, while
            // m_failure still blocks every later write.
            m_cut = m_failure == EINTR;
        }
        return m_failure == 0;
    }
    bool Drain() {
        const auto kept = static_cast<std::size_t>(pptr() - pbase());
        Reset();
        // Reset comes before Put, so kept bytes are dropped even when their write fails; an empty
        // buffer returns the earlier writes' state.
        return kept == 0 ? m_failure == 0 : Put(m_space.data(), kept);
    }

    int m_fd;
    const std::atomic<bool>* m_stop;
    std::vector<char> m_space;
    int m_failure = 0;  // the errno of the first write that failed
    bool m_cut = false; // that write was cut by the stop
};

DescriptorStream::DescriptorStream(int fd, std::size_t bufferSize, const std::atomic<bool>* stop)
    : std::ostream(nullptr), m_buffer(std::make_unique<Buffer>(fd, bufferSize, stop)) {
    rdbuf(m_buffer.get());
}

DescriptorStream::~DescriptorStream() {
    // The destructor drains what is left but drops the result; only Finish reports a failure.
    m_buffer->pubsync();
}

bool DescriptorStream::Finish(std::string& reason) {
    flush();
    if (m_buffer->Failure() == 0) return true;
    reason = SystemText(m_buffer->Failure());
    return false;
}
