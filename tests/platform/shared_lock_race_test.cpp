// Two users whose programs start at the same moment on a PC where the lock
// folder, or the lock file in it, is not there yet: both processes wait on
// one pipe and its close releases them together. Whoever makes the folder or
// the file, and whatever the umask, each gets a usable lock and both get the
// same file: only the lock itself may decide who waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/shared_lock_file.h"
#include "support/hang_limit.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace qx::platform {
namespace {

// What one user's process got: its lock file's inode, or why it got none.
struct RaceSide {
    bool open = false;
    ino_t inode = 0;
    std::string problem;
};

// The process of one user: it becomes the user, takes the umask, says it is
// ready and waits for the pipe's close; then it opens the lock and writes
// what it got to `result` ("Y<inode>" or "N<why>").
[[noreturn]] void RaceAsUser(uid_t uid, gid_t gid, mode_t mask, int ready, int go, int result,
                             const std::string& locks) {
    ::alarm(test::HangSeconds(60));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(2);
    ::umask(mask);
    char c = 'r';
    if (::write(ready, &c, 1) != 1) ::_exit(2);
    while (::read(go, &c, 1) > 0) {
    }
    std::string problem;
    const FileHandle lock = OpenSharedLockFile(locks, "QXUSBAcess", problem);
    struct stat st {};
    std::string said = lock.IsOpen() && ::fstat(lock.Fd(), &st) == 0 ? "Y" + std::to_string(st.st_ino) : "N" + problem;
    const bool told = ::write(result, said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(told ? 0 : 2);
}

// Both users' processes, released together; what each got.
std::array<RaceSide, 2> RaceTwoUsers(const std::array<uid_t, 2>& uids, gid_t gid, mode_t mask,
                                     const std::string& locks) {
    int ready[2], go[2];
    std::array<RaceSide, 2> sides;
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return sides;
    std::array<int[2], 2> results{};
    std::array<pid_t, 2> pids{};
    for (std::size_t i = 0; i < 2; ++i) {
        if (::pipe(results[i]) != 0) return sides;
        pids[i] = ::fork();
        if (pids[i] == 0) {
            ::close(go[1]);
            ::close(results[i][0]);
            RaceAsUser(uids[i], gid, mask, ready[1], go[0], results[i][1], locks);
        }
        ::close(results[i][1]);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    for (int n = 0; n < 2 && ::read(ready[0], &c, 1) == 1; ++n) {
    }
    ::close(go[1]);   // both wait on it: released at once
    for (std::size_t i = 0; i < 2; ++i) {
        std::string said;
        char buffer[512];
        for (ssize_t got; (got = ::read(results[i][0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(got));
        ::close(results[i][0]);
        int status = 0;
        ::waitpid(pids[i], &status, 0);
        sides[i].open = !said.empty() && said[0] == 'Y';
        if (sides[i].open) sides[i].inode = static_cast<ino_t>(std::stoull(said.substr(1)));
        else sides[i].problem = said.empty() ? "no answer, status " + std::to_string(status) : said.substr(1);
    }
    ::close(ready[0]);
    return sides;
}

mode_t ModeAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a folder, each followed by a blank, sorted.
std::string Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::string all;
    for (const std::string& n : names) all += n + " ";
    return all;
}

TEST(SharedLockRace, TwoUsersStartingTogetherBothGetTheOneLock) {
    const test::TestUser user = test::OtherUser();
    if (!user.dropsRoot) GTEST_SKIP() << "needs root, to run processes of two users";
    // Two accounts besides root: root would pass every permission check.
    const std::array<uid_t, 2> uids{user.uid, user.uid - 1};
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0711);
    // Where both users may make the folder, as in /tmp.
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ::chmod(tmp.c_str(), 01777);
    const std::string locks = tmp + "/qx-locks";
    constexpr int kTries = 100;
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const bool folderThere : {false, true}) {
            SCOPED_TRACE(std::string(folderThere ? "the file" : "the folder") + " made together, umask 0" +
                         std::to_string(mask == 022 ? 22 : 77));
            int refused = 0;
            std::string firstProblem;
            for (int t = 0; t < kTries; ++t) {
                std::filesystem::remove_all(locks);
                if (folderThere) {
                    ASSERT_EQ(::mkdir(locks.c_str(), 0700), 0);
                    ::chmod(locks.c_str(), 01777);
                }
                const auto sides = RaceTwoUsers(uids, user.gid, mask, locks);
                for (const RaceSide& side : sides) {
                    if (side.open) continue;
                    ++refused;
                    if (firstProblem.empty()) firstProblem = side.problem;
                }
                if (sides[0].open && sides[1].open) {
                    ASSERT_EQ(sides[0].inode, sides[1].inode) << "the two users got different lock files";
                }
                ASSERT_EQ(ModeAt(locks), 01777u);
                ASSERT_EQ(ModeAt(locks + "/QXUSBAcess.lock"), 0644u);
                ASSERT_EQ(Names(tmp), "qx-locks ") << "a folder made on the way was left";
                ASSERT_EQ(Names(locks), "QXUSBAcess.lock ") << "a file made on the way was left";
            }
            EXPECT_EQ(refused, 0) << "of " << 2 * kTries << " starts; the first: " << firstProblem;
        }
    }
}

}  // namespace
}  // namespace qx::platform
