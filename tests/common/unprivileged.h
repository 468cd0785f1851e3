#pragma once
// Test support: a check run as a user for whom file permission bits hold.
// Root may write a read-only file and run a file with any execute bit, so a
// test of what the program refuses such a user would pass for the wrong
// reason. Run by root, the check runs in a child process that has given up
// root's rights for the "nobody" user's; the files it reaches must be open to
// that user (a folder it writes in belongs to it, see OpenToUnprivileged).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace unprivileged {

// The user and group of "nobody" on Debian and most Linux systems.
inline constexpr uid_t kUser = 65534;
inline constexpr gid_t kGroup = 65534;

// Hands a folder (and what the test made in it) to the user the check runs
// as, when that is another user than this process's.
inline void OpenToUnprivileged(const std::filesystem::path& folder) {
    if (::geteuid() != 0) return;
    std::error_code ec;
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 ec);
    if (::chown(folder.c_str(), kUser, kGroup) != 0) ADD_FAILURE() << "cannot give " << folder << " away";
}

// Runs `check` in a child process of the given user, primary group and
// further groups; `check` answers an empty text when it held and what went
// wrong otherwise. The answer, or "skip: <reason>" when the ids cannot be
// taken. Only root can take them.
inline std::string RunAs(uid_t user, gid_t primary, const std::vector<gid_t>& groups,
                         const std::function<std::string()>& check) {
    int channel[2];
    if (::pipe(channel) != 0) return "cannot make a pipe";
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(primary) != 0 || ::setuid(user) != 0)
            answer = "skip: root's rights cannot be given up here";
        else
            answer = check();
        const char* at = answer.data();
        std::size_t left = answer.size();
        while (left > 0) {
            const ssize_t n = ::write(channel[1], at, left);
            if (n <= 0) break;
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the check's process ended abnormally";
    return answer;
}

// Runs `check` as the "nobody" user when this process is root, else as it is.
inline std::string Run(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    return RunAs(kUser, kGroup, {}, check);
}

} // namespace unprivileged

// Runs the check as an unprivileged user and reports its answer as a test
// failure, or skips the test when no such user could be had.
#define EXPECT_HOLDS_UNPRIVILEGED(check)                                                                     \
    do {                                                                                                     \
        const std::string qelAnswer = unprivileged::Run(check);                                              \
        if (qelAnswer.rfind("skip: ", 0) == 0) GTEST_SKIP() << qelAnswer.substr(6);                          \
        EXPECT_EQ(qelAnswer, "");                                                                            \
    } while (0)
