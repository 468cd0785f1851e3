// Whole-file writes: a write killed at any moment leaves the old or the new
// file, and the next write of that file clears what the killed one left; two
// programs saving one file at once both succeed; a write-protected file stays
// as it is; a private file is never readable by another user on its way; and
// a file the program names itself is never written through a link.

#include "platform/file_io.h"
#include "platform/output_file.h"
#include "tests/common/temp_folder.h"
#include "tests/common/unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

void WriteText(const fs::path& path, const std::string& text) {
    ASSERT_TRUE(WriteFileAtomic(path, std::vector<std::uint8_t>(text.begin(), text.end())));
}

std::string ReadText(const fs::path& path) {
    const auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

} // namespace

TEST(WriteFileAtomic, AKilledWriteLeavesAWholeFileAndTheNextWriteClearsItsTemporary) {
    TempFolder folder(true);
    const fs::path design = folder.path / "design.qel";
    // Two designs of different sizes, so that a torn or mixed file shows.
    const std::vector<std::uint8_t> older = Pattern(96 * 1024, 1);
    const std::vector<std::uint8_t> newer = Pattern(160 * 1024, 2);
    ASSERT_TRUE(WriteFileAtomic(design, older));
    // The user's own files beside the design, and another design's leftover.
    WriteText(folder.path / "design.qel.backup", "mine");
    WriteText(folder.path / "design.qel.qelsave-notes", "mine too");
    WriteText(folder.path / "other.qel.qelsave-AbCd12", "another design's");

    // How long one write takes here, so that the kills fall inside writes.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WriteFileAtomic(design, i % 2 ? older : newer));
    const auto perWrite = std::max<std::int64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() /
            5,
        20);

    std::mt19937 random(39);
    std::uniform_int_distribution<std::int64_t> delay(0, 2 * perWrite);
    int kills = 0;
    int leftovers = 0;
    for (int round = 0; round < 300; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // One whole write first: a freshly forked process takes its first
            // page faults there, and a kill that fell before its temporary was
            // made would catch nothing.
            WriteFileAtomic(design, newer);
            const char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(2);
            for (unsigned i = 1;; ++i)
                WriteFileAtomic(design, i % 2 ? older : newer);
        }
        ::close(ready[1]);
        char go = 0;
        const bool started = ::read(ready[0], &go, 1) == 1;
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(started);
        ++kills;

        const auto bytes = ReadWholeFile(design);
        ASSERT_TRUE(bytes.has_value()) << "round " << round;
        ASSERT_TRUE(*bytes == older || *bytes == newer)
            << "round " << round << ": " << bytes->size() << " bytes";
        for (const std::string& name : folder.Names())
            if (name.rfind("design.qel.qelsave-", 0) == 0 && name.size() == 25) ++leftovers;
    }
    EXPECT_EQ(kills, 300);
    // The kills did catch writes in the middle.
    EXPECT_GT(leftovers, 0);

    ASSERT_TRUE(WriteFileAtomic(design, newer));
    EXPECT_EQ(folder.Names(),
              (std::set<std::string>{"design.qel", "design.qel.backup", "design.qel.qelsave-notes",
                                     "other.qel.qelsave-AbCd12"}));
    EXPECT_TRUE(ReadWholeFile(design) == newer);
}

TEST(WriteFileAtomic, ARunningWritesTemporaryIsLeftAlone) {
    TempFolder folder;
    const fs::path design = folder.path / "design.qel";
    const fs::path live = folder.path / "design.qel.qelsave-Live01";
    WriteText(live, "being written");
    // A write in progress holds its temporary locked.
    const int fd = ::open(live.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    WriteText(design, "design");
    EXPECT_TRUE(fs::exists(live));
    ::close(fd);
    WriteText(design, "design");
    EXPECT_FALSE(fs::exists(live));
}

TEST(WriteFileAtomic, KeepsTheLinkAndThePermissionsOfTheFile) {
    TempFolder folder;
    const fs::path real = folder.path / "real.qel";
    const fs::path link = folder.path / "link.qel";
    WriteText(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.qel", link);
    WriteText(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(ReadWholeFile(real) == (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

namespace {

// A link of a test's own in the system's temporary folder, removed with it.
struct TemporaryFolderLink {
    explicit TemporaryFolderLink(const fs::path& target) {
        std::string pattern = "/tmp/qel_link_XXXXXX";
        // A free name: made as a file, then taken by the link.
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) ::close(fd);
        path = pattern;
        fs::remove(path);
        fs::create_symlink(target, path);
    }
    ~TemporaryFolderLink() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    TemporaryFolderLink(const TemporaryFolderLink&) = delete;
    TemporaryFolderLink& operator=(const TemporaryFolderLink&) = delete;
    fs::path path;
};

uid_t LinkOwner(const fs::path& link) {
    struct stat st {};
    return ::lstat(link.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

} // namespace

// A save follows links as the kernel's protected_symlinks would, whatever
// the system's own setting: a link in a sticky folder every user may write
// to (the system's temporary folder) only for its owner or the folder's,
// dangling or not, since another user may have planted it there; a link in
// any other folder for everyone.
TEST(FollowLinksAsUser, ALinkInASharedStickyFolderIsFollowedOnlyForItsOwnerOrTheFolders) {
    struct stat shared {};
    ASSERT_EQ(::stat("/tmp", &shared), 0);
    ASSERT_TRUE((shared.st_mode & S_ISVTX) && (shared.st_mode & S_IWOTH))
        << "/tmp is no sticky shared folder";
    TempFolder folder;
    const fs::path target = fs::canonical(folder.path) / "target.qel";
    WriteText(target, "old");
    const fs::path missing = fs::canonical(folder.path) / "missing.qel";
    TemporaryFolderLink link(target);
    TemporaryFolderLink dangling(missing);
    const fs::path ordinary = folder.path / "link.qel";
    fs::create_symlink(target, ordinary);
    // Root's links in /tmp are the folder owner's, followed for anyone: as
    // root the test gives its links in /tmp to another user.
    if (::geteuid() == 0) {
        for (const fs::path& made : {link.path, dangling.path})
            ASSERT_EQ(::lchown(made.c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
    }
    const uid_t owner = LinkOwner(link.path);
    ASSERT_NE(owner, shared.st_uid);
    // Another user: neither the link's owner nor the folder's.
    const uid_t other = owner + 1 == shared.st_uid ? owner + 2 : owner + 1;

    const struct {
        const char* what;
        fs::path path;
        uid_t user;
        fs::path followed; // empty: refused
    } cases[] = {
        {"a link in /tmp, for another user", link.path, other, {}},
        {"a link in /tmp, for its owner", link.path, owner, target},
        {"a dangling link in /tmp, for another user", dangling.path, other, {}},
        {"a dangling link in /tmp, for its owner", dangling.path, owner, missing},
        {"a link in an ordinary folder, for another user", ordinary, other, target},
        {"a link in an ordinary folder, for its owner", ordinary, ::geteuid(), target},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path resolved;
        std::string why;
        const bool followed = FollowLinksAsUser(c.path, c.user, &resolved, &why);
        EXPECT_EQ(followed, !c.followed.empty()) << why;
        if (followed) {
            EXPECT_EQ(resolved, c.followed);
        } else {
            EXPECT_NE(why.find("it goes through the link " + c.path.string()), std::string::npos) << why;
            EXPECT_NE(why.find("a folder every user may write to"), std::string::npos) << why;
        }
    }
    EXPECT_EQ(ReadText(target), "old");
}

// As root, a save through a link another user planted in /tmp leaves the
// file the link names as it was, and says why; so does any output named so.
TEST(FollowLinksAsUser, ASaveThroughAnotherUsersLinkInTmpIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user in /tmp can only be made as root";
    TempFolder folder;
    const fs::path target = fs::canonical(folder.path) / "victim.qel";
    WriteText(target, "old");
    TemporaryFolderLink link(target);
    ASSERT_EQ(::lchown(link.path.c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
    std::string why;
    EXPECT_FALSE(WriteFileAtomic(link.path, {'n', 'e', 'w'}, &why));
    EXPECT_NE(why.find("it goes through the link " + link.path.string()), std::string::npos) << why;
    std::string error;
    EXPECT_EQ(OutputFile::Open(link.path, error), nullptr);
    EXPECT_EQ(error, why);
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_TRUE(fs::is_symlink(link.path));
    EXPECT_EQ(folder.Names(), std::set<std::string>{"victim.qel"});
}

TEST(WriteFileAtomic, AFailedWriteSaysWhyAndLeavesNothing) {
    TempFolder folder;
    // A folder stands where the file should go.
    fs::create_directories(folder.path / "blocked.txt");
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(folder.path / "blocked.txt", {'x'}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(folder.Names(), std::set<std::string>{"blocked.txt"});
}

TEST(WriteFileAtomic, AFileTheUserMayNotWriteIsRefusedAndKept) {
    TempFolder folder;
    const fs::path design = folder.path / "design.qel";
    WriteText(design, "protected");
    fs::permissions(design, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder is the user's: only the file's own bits stand in the way.
    unprivileged::OpenToUnprivileged(folder.path);
    EXPECT_HOLDS_UNPRIVILEGED([&]() -> std::string {
        std::string error;
        if (WriteFileAtomic(design, {'n', 'e', 'w'}, &error)) return "the write-protected file was replaced";
        if (error != "Existing file " + design.string() + " is not writable") return "refused with: " + error;
        if (ReadText(design) != "protected") return "the file now holds " + ReadText(design);
        if (folder.Names() != std::set<std::string>{"design.qel"}) return "the write left a file behind";
        return {};
    });
}

TEST(WriteFileAtomic, NamesUpToTheLongestTheFolderTakesAreSaved) {
    TempFolder folder;
    // 255 bytes in two-byte characters after one letter: the temporary's
    // stem is cut at 240 bytes, inside a character, so back to 239.
    std::string accented = "x";
    while (accented.size() < 251)
        accented += "\xC3\xA9";
    const std::string names[] = {std::string(236, 'a') + ".qel", std::string(244, 'b') + ".qel",
                                 std::string(251, 'c') + ".qel", accented + ".qel"};
    // What a write of the accented name killed before its rename left.
    const std::string dead = accented.substr(0, 239) + kAtomicWriteInfix + "Dead01";
    WriteText(folder.path / dead, "half a design");
    std::set<std::string> expected;
    for (const std::string& name : names) {
        const fs::path design = folder.path / name;
        for (std::uint8_t version : {1, 2}) {
            std::string error;
            EXPECT_TRUE(WriteFileAtomic(design, Pattern(100 * version, version), &error))
                << name.size() << " bytes: " << error;
        }
        EXPECT_TRUE(ReadWholeFile(design) == Pattern(200, 2)) << name.size() << " bytes";
        expected.insert(name);
    }
    EXPECT_EQ(folder.Names(), expected);
}

TEST(WriteFileAtomic, TwoProgramsSavingOneFileAtOnceBothSucceed) {
    TempFolder folder(true);
    const fs::path design = folder.path / "design.qel";
    const std::vector<std::uint8_t> versions[] = {Pattern(8 * 1024, 1), Pattern(12 * 1024, 2)};
    constexpr int kSaves = 2000;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            ::close(go[1]);
            char start = 0;
            if (::read(go[0], &start, 1) != 0) ::_exit(255);
            int failures = 0;
            for (int i = 0; i < kSaves; ++i)
                if (!WriteFileAtomic(design, versions[w])) ++failures;
            ::_exit(std::min(failures, 254));
        }
    }
    // Both start on the pipe's end, so that their saves overlap.
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves out of " << kSaves;
    }
    const auto bytes = ReadWholeFile(design);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(*bytes == versions[0] || *bytes == versions[1]);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"design.qel"});
}

TEST(WriteFileAtomic, AFileTheProgramNamesIsNeverWrittenThroughALink) {
    TempFolder outside;
    TempFolder folder;
    WriteText(outside.path / "bashrc", "the user's own");
    fs::create_symlink(outside.path / "bashrc", folder.path / "design.txt");
    fs::create_symlink("../" + outside.path.filename().string() + "/new.txt", folder.path / "dangling.txt");
    fs::create_directories(folder.path / "folder.txt");
    const std::set<std::string> before = folder.Names();
    for (const char* name : {"design.txt", "dangling.txt", "folder.txt"}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomic(folder.path / name, {'x'}, &error, AtomicWriteTarget::kRegularFileOnly))
            << name;
        EXPECT_EQ(error, "its name is taken by a link or by something else that is not a regular file");
    }
    EXPECT_EQ(ReadText(outside.path / "bashrc"), "the user's own");
    EXPECT_EQ(outside.Names(), std::set<std::string>{"bashrc"});
    EXPECT_EQ(folder.Names(), before);
    EXPECT_TRUE(fs::is_symlink(folder.path / "design.txt"));
    // A regular file there is replaced, and keeps its permission bits.
    const fs::path plain = folder.path / "plain.txt";
    WriteText(plain, "old");
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomic(plain, {'n', 'e', 'w'}, nullptr, AtomicWriteTarget::kRegularFileOnly));
    EXPECT_EQ(ReadText(plain), "new");
    EXPECT_EQ(fs::status(plain).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

namespace {

// The temporary's permission bits at each step of a write.
class ModeWatcher : public IAtomicWriteWatcher {
public:
    void OnStep(Step step, const fs::path& temporary) override {
        struct stat st {};
        modes.push_back(::stat(temporary.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1);
        sizes.push_back(::stat(temporary.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1);
        steps.push_back(step);
    }
    std::vector<Step> steps;
    std::vector<int> modes;
    std::vector<long> sizes;
};

// Sets the process's file-creation mask for as long as it is in scope.
struct UmaskScope {
    explicit UmaskScope(mode_t mask) : previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST(WriteFileAtomic, TheTemporaryIsTheOwnersAloneUntilItIsWhole) {
    using Step = IAtomicWriteWatcher::Step;
    struct Case {
        const char* what;
        int existingMode; // -1: a new file
        mode_t umask;
        int finalMode;
    };
    const Case cases[] = {
        {"a private design", 0600, 022, 0600},
        {"a design others may read", 0644, 022, 0644},
        {"a design the group may write", 0664, 077, 0664},
        {"a new design", -1, 022, 0644},
        {"a new design under a private mask", -1, 077, 0600},
        {"a new design under a group mask", -1, 002, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path design = folder.path / "design.qel";
        if (c.existingMode >= 0) {
            WriteText(design, "old");
            ASSERT_EQ(::chmod(design.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        const std::vector<std::uint8_t> bytes = Pattern(64 * 1024, 3);
        ModeWatcher watcher;
        {
            const UmaskScope mask(c.umask);
            const ScopedAtomicWriteWatcher watching(&watcher);
            ASSERT_TRUE(WriteFileAtomic(design, bytes));
        }
        ASSERT_EQ(watcher.steps, (std::vector<Step>{Step::kCreated, Step::kSynced, Step::kRenaming}));
        // Made and filled readable by its owner alone; its own bits only once it is whole.
        EXPECT_EQ(watcher.modes, (std::vector<int>{0600, 0600, c.finalMode}));
        EXPECT_EQ(watcher.sizes[1], static_cast<long>(bytes.size()));
        EXPECT_EQ(static_cast<int>(fs::status(design).permissions() & fs::perms::all), c.finalMode);
        EXPECT_TRUE(ReadWholeFile(design) == bytes);
    }
}

TEST(WriteFileAtomic, ASecondUserNeverOpensATemporaryOfAPrivateDesign) {
    // Another user is a process of another user id: only root can become one here.
    if (::geteuid() != 0) GTEST_SKIP() << "no second user: the test runs as a user who cannot act as another";
    TempFolder folder;
    // A folder others may list, holding a design only its owner may read.
    fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const fs::path design = folder.path / "design.qel";
    WriteText(design, "private");
    ASSERT_EQ(::chmod(design.c_str(), 0600), 0);

    // The owner saves 500 times once the second user is polling; the end of
    // its "done" pipe tells the poller that the saving is over.
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        ::close(go[1]);
        ::close(done[0]);
        char start = 0;
        if (::read(go[0], &start, 1) != 1) ::_exit(2);
        int saves = 0;
        for (int i = 0; i < 500; ++i)
            saves += WriteFileAtomic(design, Pattern(48 * 1024, static_cast<std::uint8_t>(i))) ? 1 : 0;
        ::_exit(saves == 500 ? 0 : 1);
    }
    ::close(go[0]);
    ::close(done[1]);
    const auto poll = [&]() -> std::string {
        const char start = 1;
        if (::write(go[1], &start, 1) != 1) return "the saving could not be started";
        long seen = 0, opened = 0;
        for (pollfd p{done[0], POLLIN, 0}; ::poll(&p, 1, 0) == 0; p.revents = 0) {
            DIR* dir = ::opendir(folder.path.c_str());
            if (!dir) return "the folder cannot be listed";
            while (const dirent* entry = ::readdir(dir)) {
                if (!std::strstr(entry->d_name, kAtomicWriteInfix)) continue;
                ++seen;
                const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
                if (fd >= 0) {
                    ++opened;
                    ::close(fd);
                }
            }
            ::closedir(dir);
        }
        // The polls met the temporaries, and never got one open.
        if (seen == 0) return "no temporary was seen";
        if (opened > 0) return std::to_string(opened) + " of " + std::to_string(seen) + " temporaries opened";
        return {};
    };
    const std::string answer = unprivileged::Run(poll);
    // A saver never started ends at the closed pipe.
    ::close(go[1]);
    ::close(done[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer.substr(6);
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not every save succeeded";
    EXPECT_EQ(static_cast<int>(fs::status(design).permissions() & fs::perms::all), 0600);
}

TEST(WriteFileAtomic, ASaveKeepsWhoMayReadTheFileOrSaysWhatChanged) {
    // Users of their own are processes of other ids: only root can make them.
    if (::geteuid() != 0) GTEST_SKIP() << "no other users: the test runs as a user who cannot act as another";
    // Numeric ids no user list names: the saver, whose own group its
    // neighbour shares, two members of a team group, and a stranger.
    constexpr gid_t kSaversGroup = 47100, kTeam = 47000, kForeign = 47002, kStrangers = 47005;
    struct User {
        const char* name;
        uid_t uid;
        gid_t primary;
        std::vector<gid_t> groups;
    };
    const User saver{"the saver", 47101, kSaversGroup, {kSaversGroup, kTeam}};
    const User owner{"the other member", 47102, kTeam, {kTeam}};
    const std::vector<User> readers = {saver,
                                       owner,
                                       {"the saver's neighbour", 47103, kSaversGroup, {kSaversGroup}},
                                       {"a team member", 47104, kTeam, {kTeam}},
                                       {"a stranger", 47105, kStrangers, {kStrangers}}};
    struct Row {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool groupKept;
    };
    const Row rows[] = {
        {"a file of the saver's second group at 0640", saver.uid, kTeam, 0640, true},
        {"another member's team file at 0660", owner.uid, kTeam, 0660, true},
        {"a 0666 file of a group the saver is not in", owner.uid, kForeign, 0666, false},
    };
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    const fs::path design = folder.path / "team design.qel";
    const auto whoReads = [&] {
        std::set<std::string> names;
        for (const User& u : readers) {
            const std::string answer = unprivileged::RunAs(u.uid, u.primary, u.groups, [&]() -> std::string {
                const int fd = ::open(design.c_str(), O_RDONLY);
                if (fd < 0) return "no";
                ::close(fd);
                return {};
            });
            if (answer.empty()) names.insert(u.name);
        }
        return names;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(design);
        WriteText(design, "before");
        ASSERT_EQ(::chown(design.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(::chmod(design.c_str(), row.mode), 0);
        const std::set<std::string> before = whoReads();

        std::string notice;
        const std::string answer =
            unprivileged::RunAs(saver.uid, saver.primary, saver.groups, [&]() -> std::string {
                std::string error;
                if (!WriteFileAtomic(design, Pattern(4096, 3), &error, AtomicWriteTarget::kFollowLinks,
                                     &notice))
                    return "the save failed: " + error;
                // The notice travels back as the answer's tail.
                return notice.empty() ? std::string() : "notice: " + notice;
            });
        if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer.substr(6);
        ASSERT_TRUE(answer.empty() || answer.rfind("notice: ", 0) == 0) << answer;
        notice = answer.empty() ? std::string() : answer.substr(8);
        EXPECT_EQ(ReadWholeFile(design), Pattern(4096, 3));

        struct stat after {};
        ASSERT_EQ(::stat(design.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, saver.uid);
        if (row.groupKept) {
            EXPECT_EQ(after.st_gid, row.group);
            EXPECT_EQ(after.st_mode & 0777, row.mode);
            EXPECT_EQ(whoReads(), before);
            // The old owner is a member, by the group list the process
            // carried; no user list names it, so nothing is said.
            EXPECT_EQ(notice, "");
        } else {
            // The group's and others' bits are not handed to the saver's group.
            EXPECT_EQ(after.st_gid, kSaversGroup);
            EXPECT_EQ(after.st_mode & 0777, 0600u);
            EXPECT_EQ(whoReads(), std::set<std::string>{saver.name});
            EXPECT_EQ(notice.rfind(design.string() +
                                       " was saved readable by you alone: you are not in its group " +
                                       std::to_string(kForeign),
                                   0),
                      0u)
                << notice;
        }
    }

    // Root keeps the owner as well as the group.
    ASSERT_EQ(::chown(design.c_str(), owner.uid, kForeign), 0);
    ASSERT_EQ(::chmod(design.c_str(), 0640), 0);
    std::string notice = "unset";
    ASSERT_TRUE(WriteFileAtomic(design, Pattern(100, 4), nullptr, AtomicWriteTarget::kFollowLinks, &notice));
    struct stat kept {};
    ASSERT_EQ(::stat(design.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_uid, owner.uid);
    EXPECT_EQ(kept.st_gid, kForeign);
    EXPECT_EQ(kept.st_mode & 0777, 0640u);
    EXPECT_EQ(notice, "");
}

TEST(ReadWholeFile, AFileThatCannotBeReadSaysWhy) {
    TempFolder folder;
    // A 300 MB file that takes no disk: its size alone refuses it.
    const fs::path large = folder.path / "large.qel";
    {
        const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 300'000'000), 0);
        ::close(fd);
    }
    const fs::path small = folder.path / "small.qel";
    WriteText(small, "design");
    struct Case {
        const char* what;
        fs::path path;
        std::string reason;
    };
    const Case cases[] = {
        {"a missing file", folder.path / "missing.qel", "not found"},
        {"a name with U+FFFD whose file is not there", folder.path / "caf\xEF\xBF\xBD.qel", "not found"},
        {"a folder", folder.path, "not a regular file"},
        {"a 300 MB file", large, "too large (over 256 MiB)"},
        {"a path longer than the system takes", folder.path / std::string(5000, 'a'), "File name too long"},
        {"a file under a file", small / "inner.qel", "Not a directory"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(ReadWholeFile(c.path, 256u * 1024 * 1024, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
    std::string reason = "unset";
    EXPECT_EQ(ReadText(small), "design");
    EXPECT_TRUE(ReadWholeFile(small, 6, &reason));
    EXPECT_FALSE(ReadWholeFile(small, 5, &reason));
    EXPECT_EQ(reason, "too large (over 5 bytes)");
}
