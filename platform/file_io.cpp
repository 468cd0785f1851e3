#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string SystemText(int code) {
    return std::error_code(code, std::generic_category()).message();
}

std::nullopt_t NotRead(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return std::nullopt;
}

std::string TooLargeText(std::size_t maxBytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    if (maxBytes >= kMiB && maxBytes % kMiB == 0)
        return "too large (over " + std::to_string(maxBytes / kMiB) + " MiB)";
    return "too large (over " + std::to_string(maxBytes) + " bytes)";
}

} // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const fs::path& path, std::size_t maxBytes,
                                                       std::string* reason) {
    // Looked at before it is opened: opening a pipe or a device could wait forever.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return NotRead(reason, errno == ENOENT ? "not found" : SystemText(errno));
    if (!S_ISREG(st.st_mode)) return NotRead(reason, "not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return NotRead(reason, TooLargeText(maxBytes));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return NotRead(reason, errno == ENOENT ? "not found" : SystemText(errno));
    // What was opened may have replaced what was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        const bool regular = S_ISREG(st.st_mode);
        ::close(fd);
        return NotRead(reason, regular ? TooLargeText(maxBytes) : "not a regular file");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return NotRead(reason, SystemText(code));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

namespace {

IAtomicWriteWatcher* g_atomicWriteWatcher = nullptr;

void Watch(IAtomicWriteWatcher::Step step, const fs::path& temporary) {
    if (g_atomicWriteWatcher) g_atomicWriteWatcher->OnStep(step, temporary);
}

constexpr std::size_t kTempSuffixLength = 6;
constexpr char kTempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// NAME_MAX of the common Linux file systems, where the folder does not say.
constexpr std::size_t kDefaultNameMax = 255;

bool IsTempSuffix(const std::string& s) {
    return s.size() == kTempSuffixLength && s.find_first_not_of(kTempAlphabet) == std::string::npos;
}

fs::path FolderOf(const fs::path& target) {
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

// The start of the names of the target's temporaries: the target's name and
// the infix, the name cut where the whole temporary's name would be longer
// than the folder takes (a name of 241 to 255 bytes is legal, its temporary
// would not be). A cut never splits a UTF-8 character.
std::string TempPrefix(const fs::path& target) {
    std::string stem = target.filename().string();
    const std::size_t added = std::strlen(kAtomicWriteInfix) + kTempSuffixLength;
    const long limit = ::pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
    if (stem.size() + added > nameMax) {
        std::size_t keep = nameMax > added ? nameMax - added : 0;
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
        stem.resize(keep);
    }
    return stem + kAtomicWriteInfix;
}

// Whether the open file is still the one the name leads to: a clean-up may
// have removed the name between its opening and its locking.
bool IsStillNamed(int fd, const fs::path& name) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

int Lock(int fd, int how) {
    int result;
    do {
        result = ::flock(fd, how);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Removes the temporary files of earlier writes of the target that were
// killed before their rename. A running write holds a lock on its file (the
// kernel drops it with the process), so only a dead write's file goes; and
// only a regular file of exactly the pattern, never a file of the user's.
void RemoveDeadTemporaries(const fs::path& target) {
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || !IsTempSuffix(name.substr(prefix.size())))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Lock(fd, LOCK_EX | LOCK_NB) == 0 &&
            IsStillNamed(fd, it->path()))
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

// Opens a new temporary file beside the target, created exclusively and
// locked; -1 (errno set) when none could be made. Another write's clean-up
// may lock and remove the file between its creation and its lock: the name
// is checked once the lock is held, and a file that lost it is given up.
int OpenTemporary(const fs::path& target, fs::path& tmp) {
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kTempAlphabet - 2);
    const std::string prefix = TempPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (std::size_t i = 0; i < kTempSuffixLength; ++i)
            name += kTempAlphabet[pick(random)];
        tmp = FolderOf(target) / name;
        // The owner's alone while it holds part of the design: another user
        // who opened it now could read on to the end.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return -1;
            continue;
        }
        if (Lock(fd, LOCK_EX) == 0 && IsStillNamed(fd, tmp)) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The process's file-creation mask, read without changing it (another
// thread may be making a file); set and put back where the system does not
// tell it.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

bool Fail(std::string* error, int code) {
    return Fail(error, std::error_code(code, std::generic_category()).message());
}

// "name (number)" of a user or a group, or the number alone where the
// system knows no name for it.
std::string UserText(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return std::string(found->pw_name) + " (" + std::to_string(uid) + ")";
    return std::to_string(uid);
}

std::string GroupText(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return std::string(found->gr_name) + " (" + std::to_string(gid) + ")";
    return std::to_string(gid);
}

// Whether a user belongs to a group, by the system's user and group lists;
// nothing where the user is not listed there.
std::optional<bool> IsMember(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (found->pw_gid == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return std::nullopt;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Gives the temporary the owners of the file it replaces, so that whoever
// could read the file still can and nobody else: the group (allowed when
// the saver is in it), and as root the owner too. A saver outside the group
// cannot hand the file to it; the bits of the group and of others then go,
// since on the saver's group they would open the file to other people.
// 0, or the errno of a failed look at the temporary; *mode is narrowed,
// *notice says what the saver should know.
int KeepReaders(int fd, const struct stat& old, const fs::path& path, mode_t* mode, std::string* notice) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return errno;
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return 0;
    // Root keeps both, where the file system lets it (not root squashed on NFS).
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
    // Any refusal (EPERM outside the group, a file system without groups)
    // leaves the temporary with a group the old readers may not be in.
    if (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        *mode &= 0700;
        *notice = path.string() + " was saved readable by you alone: you are not in its group " +
                  GroupText(old.st_gid) + ", so the access its group and other users had is not kept.";
        return 0;
    }
    if (old.st_uid != made.st_uid && IsMember(old.st_uid, old.st_gid) == false)
        *notice = path.string() + " now belongs to you: its owner until now, " + UserText(old.st_uid) +
                  ", is not in its group " + GroupText(old.st_gid) +
                  " and keeps only the access other users have.";
    return 0;
}

} // namespace

bool FollowLinksAsUser(const fs::path& path, uid_t uid, fs::path* resolved, std::string* error) {
    // The kernel's limit of links on one path.
    constexpr int kMaxLinks = 40;
    std::error_code ec;
    fs::path done = path.is_absolute() ? fs::path("/") : fs::current_path(ec);
    if (ec) return Fail(error, ec.value());
    // The names still to walk, the next one last.
    std::vector<fs::path> left;
    auto walkNext = [&left](const fs::path& names) {
        const fs::path relative = names.relative_path();
        const std::vector<fs::path> steps(relative.begin(), relative.end());
        left.insert(left.end(), steps.rbegin(), steps.rend());
    };
    walkNext(path);
    int links = 0;
    while (!left.empty()) {
        const fs::path step = left.back();
        left.pop_back();
        if (step.empty() || step == ".") continue;
        // What is walked holds no link: its parent is the folder above.
        if (step == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / step;
        struct stat link {};
        if (::lstat(next.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            done = next;
            continue;
        }
        if (++links > kMaxLinks) return Fail(error, ELOOP);
        struct stat folder {};
        if (::stat(done.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
            link.st_uid != uid && link.st_uid != folder.st_uid)
            return Fail(error, "it goes through the link " + next.string() + ", which " +
                                   UserText(link.st_uid) + " made in " + done.string() +
                                   ", a folder every user may write to; a link there is followed only "
                                   "when it is yours or the folder owner's");
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) return Fail(error, ec.value());
        if (target.is_absolute()) done = "/";
        walkNext(target);
    }
    *resolved = done;
    return true;
}

AtomicFileWrite::~AtomicFileWrite() {
    Abandon();
}

bool AtomicFileWrite::Begin(const fs::path& path, AtomicWriteTarget kind, std::string* error) {
    Abandon();
    m_path = path;
    m_target = path;
    m_old = {};
    if (kind == AtomicWriteTarget::kFollowLinks) {
        if (!FollowLinksAsUser(path, ::geteuid(), &m_target, error)) return false;
        m_existed = ::stat(m_target.c_str(), &m_old) == 0;
        // A rename would put a file where the device, pipe or folder stood.
        if (m_existed && !S_ISREG(m_old.st_mode)) return Fail(error, "it is not a regular file");
    } else {
        m_existed = ::lstat(m_target.c_str(), &m_old) == 0;
        if (m_existed && !S_ISREG(m_old.st_mode))
            return Fail(error, "its name is taken by a link or by something else that is not a regular file");
    }
    // The rename below needs only the folder's permission: a file the user
    // made read-only would be replaced without a word.
    if (m_existed && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return Fail(error, "Existing file " + path.string() + " is not writable");

    fs::path tmp;
    const int fd = OpenTemporary(m_target, tmp);
    if (fd < 0) return Fail(error, errno);
    m_fd = fd;
    m_temporary = tmp;
    Watch(IAtomicWriteWatcher::Step::kCreated, m_temporary);
    return true;
}

bool AtomicFileWrite::Write(const void* data, std::size_t size, std::string* error) {
    if (m_fd < 0) return Fail(error, EBADF);
    if (const int failure = WriteAllToDescriptor(m_fd, data, size)) {
        Abandon();
        return Fail(error, failure);
    }
    return true;
}

bool AtomicFileWrite::Commit(std::string* error, std::string* notice) {
    if (notice) notice->clear();
    if (m_fd < 0) return Fail(error, EBADF);
    // A sync a signal's handler interrupted is asked again.
    int synced;
    do {
        synced = ::fsync(m_fd);
    } while (synced != 0 && errno == EINTR);
    int failure = synced != 0 ? errno : 0;
    if (!failure) Watch(IAtomicWriteWatcher::Step::kSynced, m_temporary);
    // The file's own permission bits only once it is whole, as it is about
    // to take the file's place.
    mode_t mode = m_existed ? (m_old.st_mode & 0777) : (0666 & ~CurrentUmask());
    std::string told;
    if (!failure && m_existed) failure = KeepReaders(m_fd, m_old, m_path, &mode, &told);
    if (!failure && ::fchmod(m_fd, mode) != 0) failure = errno;
    if (!failure) Watch(IAtomicWriteWatcher::Step::kRenaming, m_temporary);
    // Renamed while still locked, so that no other write's clean-up takes the
    // temporary between its last byte and its rename. Once renamed, the
    // synced file is in place whatever the close answers.
    if (!failure && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) failure = errno;
    if (failure) {
        Abandon();
        return Fail(error, failure);
    }
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
    RemoveDeadTemporaries(m_target);
    if (notice) *notice = std::move(told);
    return true;
}

void AtomicFileWrite::Abandon() {
    if (m_fd < 0) return;
    ::unlink(m_temporary.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
}

bool WriteFileAtomic(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string* error,
                     AtomicWriteTarget kind, std::string* notice) {
    if (notice) notice->clear();
    AtomicFileWrite write;
    return write.Begin(path, kind, error) && write.Write(bytes.data(), bytes.size(), error) &&
           write.Commit(error, notice);
}

int WriteAllToDescriptor(int fd, const void* data, std::size_t size, const std::atomic<bool>* stop) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            if (stopped()) return EINTR;
            continue;
        }
        // A descriptor another program left non-blocking (a shared pipe)
        // takes the rest once it has room, as a blocking one would.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0) {
                if (errno != EINTR) return errno;
                if (stopped()) return EINTR;
            }
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void SetAtomicWriteWatcher(IAtomicWriteWatcher* watcher) {
    g_atomicWriteWatcher = watcher;
}

IAtomicWriteWatcher* GetAtomicWriteWatcher() {
    return g_atomicWriteWatcher;
}

std::optional<std::int64_t> FileWriteTimeSeconds(const fs::path& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

std::string InstallFolder() {
    if (const char* home = std::getenv("QELSTUDIO_HOME"); home && *home) {
        std::string s = home;
        if (s.back() != '/') s += '/';
        return s;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string s = exe.parent_path().parent_path().string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}
