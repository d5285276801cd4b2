#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "support/temp_dir.h"

namespace qx::platform {
namespace {

// One byte over a pipe: the processes tell each other where they are.
bool Send(int fd, char c) { return ::write(fd, &c, 1) == 1; }
char Receive(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '\0';
}
// Whether a byte is waiting, without waiting for one.
bool Waiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Another process that holds the mutex keeps this one out until it releases:
// its lock file cannot be locked meanwhile, and this process's take returns
// only after the other has said it lets go.
TEST(NamedMutex, ExcludesAnotherProcess) {
    test::TempDir dir;
    ::setenv("QX_LOCK_DIR", dir.path().c_str(), 1);
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        NamedMutex m("QXUSBAcess");
        std::string problem;
        bool ok = m.Take(problem);
        ok = ok && Send(fromChild[1], 'H');             // holding it
        ok = ok && Receive(toChild[0]) == 'G';          // until told to go
        ok = ok && Send(fromChild[1], 'R');             // said before the release
        m.Release();
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(Receive(fromChild[0]), 'H');
    const int fd = ::open(NamedMutex::LockFilePath("QXUSBAcess").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the other process's hold is on the lock file";
    ::close(fd);
    EXPECT_FALSE(Waiting(fromChild[0]));
    std::atomic<bool> taken = false;
    bool releaseSaidFirst = false;
    NamedMutex m("QXUSBAcess");
    std::thread taker([&] {
        const NamedMutexHold hold(m);
        releaseSaidFirst = Waiting(fromChild[0]);
        taken = hold.Held();
    });
    EXPECT_FALSE(taken) << "taken while the other process holds it";
    ASSERT_TRUE(Send(toChild[1], 'G'));
    taker.join();
    EXPECT_TRUE(releaseSaidFirst) << "the take returned before the other process let go";
    EXPECT_EQ(Receive(fromChild[0]), 'R');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process: status " << status;
    for (int f : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(f);
    ::unsetenv("QX_LOCK_DIR");
}

// The owner may take the mutex again, through the same or another object of
// the name; the file lock holds until the outermost release.
TEST(NamedMutex, OwnerTakesItAgainAndOtherProcessesWaitForTheLastRelease) {
    test::TempDir dir;
    ::setenv("QX_LOCK_DIR", dir.path().c_str(), 1);
    auto otherProcessCouldTake = [] {
        const int fd = ::open(NamedMutex::LockFilePath("QXMPAcess").c_str(), O_RDWR);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    };
    NamedMutex rescan("QXMPAcess");
    NamedMutex redraw("QXMPAcess");
    std::string problem;
    ASSERT_TRUE(rescan.Take(problem)) << problem;
    ASSERT_TRUE(redraw.Take(problem)) << problem;
    ASSERT_TRUE(redraw.Take(problem)) << problem;
    redraw.Release();
    redraw.Release();
    EXPECT_FALSE(otherProcessCouldTake());
    bool otherThreadGot = false;
    std::thread other([&] {
        const NamedMutexHold hold(redraw);
        otherThreadGot = hold.Held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherThreadGot) << "another thread still waits";
    rescan.Release();
    other.join();
    EXPECT_TRUE(otherThreadGot);
    EXPECT_TRUE(otherProcessCouldTake());
    ::unsetenv("QX_LOCK_DIR");
}

// A take whose lock file cannot be had takes nothing, not even the
// in-process part (another thread is not kept waiting), and says why; once
// the file can be had, the next take opens it and excludes other processes.
TEST(NamedMutex, ATakeWithoutItsLockFileIsRefusedAndTriedAgain) {
    test::TempDir dir;
    const std::string locks = dir.file("locks");
    ::setenv("QX_LOCK_DIR", locks.c_str(), 1);
    ASSERT_EQ(::mkdir(locks.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), (locks + "/DBGAcess.lock").c_str()), 0);
    NamedMutex m("DBGAcess");
    EXPECT_NE(m.Open().find("a symbolic link is in its place"), std::string::npos) << m.Open();
    std::string problem;
    EXPECT_FALSE(m.Take(problem));
    EXPECT_NE(problem.find(locks + "/DBGAcess.lock"), std::string::npos) << problem;
    bool otherThreadRefused = false;
    std::thread other([&] {
        NamedMutex again("DBGAcess");
        const NamedMutexHold hold(again);
        otherThreadRefused = !hold.Held() && !hold.Problem().empty();
    });
    other.join();
    EXPECT_TRUE(otherThreadRefused);
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere"))) << "the link was followed";

    ASSERT_EQ(::unlink((locks + "/DBGAcess.lock").c_str()), 0);
    ASSERT_TRUE(m.Take(problem)) << problem;
    const int fd = ::open(NamedMutex::LockFilePath("DBGAcess").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the take holds the file";
    m.Release();
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    EXPECT_EQ(m.Open(), "");
    ::unsetenv("QX_LOCK_DIR");
}

TEST(Clock, VirtualWaitsAdvanceTimeAndStopWhenCancelled) {
    VirtualClock vc;
    SetClock(&vc);
    const auto t0 = TickMs();
    EXPECT_TRUE(SleepMs(3000));
    EXPECT_EQ(TickMs() - t0, 3000u);
    CancelToken token;
    {
        CancelScope scope(token);
        token.Cancel();
        EXPECT_FALSE(SleepMs(3000));
        EXPECT_TRUE(CancelRequested());
    }
    EXPECT_FALSE(CancelRequested());
    EXPECT_EQ(TickMs() - t0, 3000u);
    SetClock(nullptr);
}

TEST(Clock, SystemWaitReturnsPromptlyOnCancel) {
    CancelToken token;
    CancelScope scope(token);
    SystemClock clock;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        token.Cancel();
    });
    const auto start = clock.NowMs();
    EXPECT_FALSE(clock.Wait(60'000));
    canceller.join();
    EXPECT_LT(clock.NowMs() - start, 5'000u);
}

}  // namespace
}  // namespace qx::platform
