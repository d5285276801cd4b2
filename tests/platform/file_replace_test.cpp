// Replacing a file whole: the old file is kept exactly on every failure, a
// name that is not a regular file is refused without being opened, and no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_replace.h"
#include "settings/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::ChildOutcome;
using test::ReadBytes;
using test::WriteBytes;

// Everything in the folder, so a left temporary file shows.
std::string Listing(const fs::path& folder) {
    std::string names;
    for (const auto& e : fs::directory_iterator(folder)) names += e.path().filename().string() + " ";
    return names;
}

constexpr char kOld[] = "[Setting]\r\nProductModel=OLD\r\n[TestItems]\r\nEnRWTest=1\r\n";
const std::string kNew = "[Setting]\r\nProductModel=NEW\r\n" + std::string(3000, ';') + "\r\n[TestItems]\r\n";

TEST(FileReplace, ReplacesWholeOrLeavesTheOldFileExactly) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> before;   // what stands at the name
        long long sizeLimit;                                // -1: none
        ChildOutcome result;
        std::function<void(const fs::path& file)> check;
    };
    const auto holdsOld = [](const fs::path& f) { EXPECT_EQ(ReadBytes(f), kOld); };
    const auto holdsNew = [](const fs::path& f) { EXPECT_EQ(ReadBytes(f), kNew); };
    const auto oldFile = [](const fs::path& f) { WriteBytes(f, kOld); };
    const Case cases[] = {
        {"no file yet", [](const fs::path&) {}, -1, ChildOutcome::True, holdsNew},
        {"an old file", oldFile, -1, ChildOutcome::True, holdsNew},
        {"a shorter new text", [](const fs::path& f) { WriteBytes(f, kNew + kNew); }, -1, ChildOutcome::True, holdsNew},
        {"a full disk before the end", oldFile, 2048, ChildOutcome::False, holdsOld},
        {"a full disk at the first byte", oldFile, 0, ChildOutcome::False, holdsOld},
        {"room for exactly the new text", oldFile, static_cast<long long>(kNew.size()), ChildOutcome::True, holdsNew},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, -1, ChildOutcome::False,
         [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f)); }},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, -1, ChildOutcome::False,
         [](const fs::path& f) { EXPECT_TRUE(fs::is_directory(f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.path() / "QXMPTOOL.ini";
        c.before(file);
        const std::string before = Listing(dir.path());
        // In a child: a writer that opened the FIFO would block, and the size
        // limit must not reach the test program itself.
        EXPECT_EQ(test::RunInChild(c.sizeLimit, [&] { return platform::ReplaceFileWhole(file, kNew); }), c.result);
        c.check(file);
        EXPECT_EQ(Listing(dir.path()), c.result == ChildOutcome::True && before.empty() ? "QXMPTOOL.ini " : before)
            << "nothing left beside it";
    }
}

TEST(FileReplace, KeepsPermissionsAndLinksAndSaysWhy) {
    test::TempDir dir;
    const fs::path real = dir.path() / "real.ini", link = dir.path() / "QXMPTOOL.ini";
    WriteBytes(real, kOld);
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    ASSERT_TRUE(platform::ReplaceFileWhole(link, kNew));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays, the file it names is replaced";
    EXPECT_EQ(ReadBytes(real), kNew);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::string why;
    EXPECT_FALSE(platform::ReplaceFileWhole(dir.path() / "no-folder" / "x.ini", kNew, &why));
    EXPECT_NE(why.find("create"), std::string::npos) << why;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    EXPECT_FALSE(platform::ReplaceFileWhole(dir.path() / "fifo", kNew, &why));
    EXPECT_EQ(why, "not a regular file");
}


// What a rename over the file would lose: a read-only file's lock, a folder
// the station may not create files in, another owner, a second name. In each
// case the file is replaced (or refused) as a whole, and after a failure
// (here a file size limit smaller than the new text) it holds its old bytes.
TEST(FileReplace, KeepsWhatARenameWouldLose) {
    struct Case {
        const char* name;
        // Sets up dir/QXMPTOOL.ini (old content already there) for the user.
        std::function<void(const fs::path& dir, const fs::path& file)> before;
        bool asUser;   // run as another user than root (see other_user.h)
        bool replaced;
        mode_t mode;   // the file's mode afterwards
    };
    const Case cases[] = {
        {"a read-only file in a writable folder",
         [](const fs::path& dir, const fs::path& file) {
             test::GiveToUser(dir);
             test::GiveToUser(file);
             ::chmod(file.c_str(), 0444);
         },
         true, false, 0444},
        {"a writable file in a folder no file can be created in",
         [](const fs::path& dir, const fs::path& file) {
             test::GiveToUser(file);
             ::chmod(file.c_str(), 0640);
             // Root's folder that nobody may write; as another user, the
             // user's own folder without its write bit.
             ::chmod(dir.c_str(), test::OtherUser().dropsRoot ? 0755 : 0555);
         },
         true, true, 0640},
        {"a file with a second name",
         [](const fs::path& dir, const fs::path& file) {
             test::GiveToUser(dir);
             test::GiveToUser(file);
             fs::create_hard_link(file, dir / "second.ini");
         },
         true, true, 0644},
    };
    for (const Case& c : cases) {
        for (const long long limit : {-1LL, 2048LL}) {
            SCOPED_TRACE(std::string(c.name) + (limit < 0 ? "" : ", past the size limit"));
            test::TempDir dir;
            const fs::path file = dir.path() / "QXMPTOOL.ini";
            WriteBytes(file, kOld);
            ::chmod(file.c_str(), 0644);
            c.before(dir.path(), file);
            struct stat before {};
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            const std::string listing = Listing(dir.path());
            std::string why;
            const bool expect = c.replaced && limit < 0;
            const auto outcome = test::RunAsUser(limit, [&] { return platform::ReplaceFileWhole(file, kNew, &why); });
            EXPECT_EQ(outcome, expect ? ChildOutcome::True : ChildOutcome::False);
            EXPECT_EQ(ReadBytes(file), expect ? kNew : std::string(kOld)) << "whole, new or old";
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(Listing(dir.path()), listing) << "nothing left beside it";
            if (fs::exists(dir.path() / "second.ini")) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "the same file under both names";
                EXPECT_EQ(ReadBytes(dir.path() / "second.ini"), ReadBytes(file));
            }
            ::chmod(dir.path().c_str(), 0755);
        }
    }
}

TEST(FileReplace, KeepsAnotherUsersOwnership) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user's";
    for (const long long limit : {-1LL, 2048LL}) {
        SCOPED_TRACE(limit);
        test::TempDir dir;
        const fs::path file = dir.path() / "QXMPTOOL.ini";
        WriteBytes(file, kOld);
        ::chmod(file.c_str(), 0640);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_EQ(test::RunInChild(limit, [&] { return platform::ReplaceFileWhole(file, kNew); }),
                  limit < 0 ? ChildOutcome::True : ChildOutcome::False);
        EXPECT_EQ(ReadBytes(file), limit < 0 ? kNew : std::string(kOld));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST(FileReplace, ARefusedFileSaysWhy) {
    test::TempDir dir;
    const fs::path file = dir.path() / "QXSSD.log";
    WriteBytes(file, kOld);
    test::GiveToUser(dir.path());
    test::GiveToUser(file);
    ::chmod(file.c_str(), 0444);
    const auto outcome = test::RunAsUser(-1, [&] {
        std::string why;
        return !platform::ReplaceFileWhole(file, kNew, &why) && why == "open: Permission denied";
    });
    EXPECT_EQ(outcome, ChildOutcome::True);
}

}  // namespace
}  // namespace qx
