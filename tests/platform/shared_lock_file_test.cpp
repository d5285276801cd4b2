// The lock files every user shares: made so that each user can take them
// whatever the umask, and nothing another user left at their names taken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shared_lock_file.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace qx::platform {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A temporary folder every user may pass through, holding the lock folder.
class SharedLocks : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir_.path().c_str(), 0711); }
    void TearDown() override { ::umask(savedMask_); }
    std::string Locks() const { return dir_.file("locks"); }
    std::string Lock() const { return Locks() + "/QXUSBAcess.lock"; }
    bool TakeAsOtherUser() {
        const std::string locks = Locks();
        return test::RunAsUser(-1, [locks] {
                   std::string problem;
                   FileHandle f = OpenSharedLockFile(locks, "QXUSBAcess", problem);
                   return f.IsOpen() && ::flock(f.Fd(), LOCK_EX | LOCK_NB) == 0;
               }) == test::ChildOutcome::True;
    }

    test::TempDir dir_;
    mode_t savedMask_ = ::umask(022);
};

TEST_F(SharedLocks, TheFolderAndTheFileAreEveryUsersWhateverTheUmask) {
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove_all(Locks());
        ::umask(mask);
        std::string problem;
        FileHandle f = OpenSharedLockFile(Locks(), "QXUSBAcess", problem);
        ::umask(022);
        ASSERT_TRUE(f.IsOpen()) << problem;
        EXPECT_EQ(ModeOf(Locks()), 01777u);
        EXPECT_EQ(ModeOf(Lock()), 0644u);
        EXPECT_TRUE(TakeAsOtherUser()) << "the other user takes what this one made";
    }
}

TEST_F(SharedLocks, TheFirstUsersLockKeepsTheOtherOut) {
    std::string problem;
    FileHandle mine = OpenSharedLockFile(Locks(), "QXUSBAcess", problem);
    ASSERT_TRUE(mine.IsOpen()) << problem;
    ASSERT_EQ(::flock(mine.Fd(), LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(TakeAsOtherUser());
    ::flock(mine.Fd(), LOCK_UN);
    EXPECT_TRUE(TakeAsOtherUser());
}

// A folder or file this user made with a narrower mode (an older program,
// another umask: the sticky bit stays) is opened to every user again; a
// private folder of the user's own, named by QX_LOCK_DIR, keeps its mode.
TEST_F(SharedLocks, ItsOwnNarrowFolderAndFileAreWidened) {
    for (const mode_t made : {01755u, 01700u}) {
        std::filesystem::remove_all(Locks());
        ASSERT_EQ(::mkdir(Locks().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(Locks().c_str(), made), 0);
        std::ofstream(Lock()) << "";
        ::chmod(Lock().c_str(), 0600);
        std::string problem;
        EXPECT_TRUE(OpenSharedLockFile(Locks(), "QXUSBAcess", problem).IsOpen()) << problem;
        EXPECT_EQ(ModeOf(Locks()), 01777u) << std::oct << made;
        EXPECT_EQ(ModeOf(Lock()), 0644u);
    }
    std::filesystem::remove_all(Locks());
    ASSERT_EQ(::mkdir(Locks().c_str(), 0700), 0);
    std::string problem;
    EXPECT_TRUE(OpenSharedLockFile(Locks(), "QXUSBAcess", problem).IsOpen()) << problem;
    EXPECT_EQ(ModeOf(Locks()), 0700u) << "a private folder was opened to every user";
}

// What stands at a lock's name in a folder anyone may write is never
// followed or taken, and the refusal says why.
TEST_F(SharedLocks, WhatOthersLeaveAtTheNameIsRefused) {
    const std::string target = dir_.file("victim");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        const char* says;
    };
    const Case cases[] = {
        {"a link", [&](const std::string& at) { (void)::symlink(target.c_str(), at.c_str()); }, "symbolic link"},
        {"a dangling link", [&](const std::string& at) { (void)::symlink("/nowhere/at/all", at.c_str()); },
         "symbolic link"},
        {"a FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0666); }, "not a regular file"},
        {"a folder", [](const std::string& at) { ::mkdir(at.c_str(), 0777); }, "not a regular file"},
        {"a hard link", [&](const std::string& at) { (void)::link(target.c_str(), at.c_str()); }, "hard links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Locks());
        std::filesystem::remove(target);
        std::ofstream(target) << "keep";
        ::chmod(target.c_str(), 0600);
        ASSERT_EQ(::mkdir(Locks().c_str(), 01777), 0);
        c.plant(Lock());
        std::string problem;
        EXPECT_FALSE(OpenSharedLockFile(Locks(), "QXUSBAcess", problem).IsOpen());
        EXPECT_NE(problem.find(Lock()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_EQ(ModeOf(target), 0600u) << "the file the name leads to keeps its mode";
    }
}

TEST_F(SharedLocks, ALinkOrFileInPlaceOfTheFolderIsRefused) {
    ASSERT_EQ(::mkdir(dir_.file("elsewhere").c_str(), 0700), 0);
    for (bool link : {true, false}) {
        std::filesystem::remove_all(Locks());
        if (link) ASSERT_EQ(::symlink(dir_.file("elsewhere").c_str(), Locks().c_str()), 0);
        else std::ofstream(Locks()) << "";
        std::string problem;
        EXPECT_FALSE(OpenSharedLockFile(Locks(), "QXUSBAcess", problem).IsOpen());
        EXPECT_NE(problem.find("a link or a file is in its place"), std::string::npos) << problem;
        EXPECT_FALSE(std::filesystem::exists(dir_.file("elsewhere") + "/QXUSBAcess.lock"));
    }
}

// A folder that users besides its owner may write in but that is not
// sticky lets any of them rename another's lock file away and put one of
// their own in its place: refused with why, whoever owns it (root as well),
// for its owner as for the others, and nothing is made in it.
TEST_F(SharedLocks, AFolderOthersMayWriteInButNotStickyIsRefused) {
    const bool twoUsers = test::OtherUser().dropsRoot;
    for (const mode_t mode : {mode_t{0777}, mode_t{0775}, mode_t{0757}}) {
        SCOPED_TRACE(std::to_string(mode >> 6) + std::to_string((mode >> 3) & 7) + std::to_string(mode & 7));
        std::filesystem::remove_all(Locks());
        ASSERT_EQ(::mkdir(Locks().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(Locks().c_str(), mode), 0);
        std::string problem;
        EXPECT_FALSE(OpenSharedLockFile(Locks(), "QXUSBAcess", problem).IsOpen());
        EXPECT_NE(problem.find(Locks() + " may be written by other users but is not sticky"), std::string::npos)
            << problem;
        if (twoUsers) {   // the folder is root's, the program another user's
            const std::string locks = Locks();
            EXPECT_EQ(test::RunAsUser(-1,
                                      [&] {
                                          std::string why;
                                          return !OpenSharedLockFile(locks, "QXUSBAcess", why).IsOpen() &&
                                                 why.find("is not sticky") != std::string::npos;
                                      }),
                      test::ChildOutcome::True);
        }
        EXPECT_FALSE(std::filesystem::exists(Lock()));
        EXPECT_EQ(ModeOf(Locks()), mode) << "the folder was changed";
    }
}

// Another user's lock file that this user cannot read (a planted one, or one
// an older program left 0600): told, not silently passed over. And another
// user's folder that is not shared: refused.
TEST_F(SharedLocks, AnotherUsersUnreadableFileOrPrivateFolderIsTold) {
    if (!test::OtherUser().dropsRoot) GTEST_SKIP() << "needs root, to act as another user";
    ASSERT_EQ(::mkdir(Locks().c_str(), 01777), 0);
    ::chmod(Locks().c_str(), 01777);
    std::ofstream(Lock()) << "";
    ::chmod(Lock().c_str(), 0600);
    const std::string locks = Locks(), lock = Lock();
    EXPECT_EQ(test::RunAsUser(-1,
                              [&] {
                                  std::string problem;
                                  const bool open = OpenSharedLockFile(locks, "QXUSBAcess", problem).IsOpen();
                                  return !open && problem.find(lock) != std::string::npos &&
                                         problem.find("Permission denied") != std::string::npos;
                              }),
              test::ChildOutcome::True);

    std::filesystem::remove_all(Locks());
    ASSERT_EQ(::mkdir(Locks().c_str(), 0777), 0);
    ::chmod(Locks().c_str(), 0777);
    test::GiveToUser(Locks());
    std::string problem;
    EXPECT_FALSE(OpenSharedLockFile(Locks(), "QXUSBAcess", problem).IsOpen());
    EXPECT_NE(problem.find("is not shared"), std::string::npos) << problem;
}

}  // namespace
}  // namespace qx::platform
