// Which symbolic links a write follows. A program run as root writes through
// a link at a name it writes only when the link is its own user's or root's:
// a link another user left in the program's folder would otherwise make it
// empty, replace or append to any file on the machine. Such a link is refused
// unopened by both openers (the one that opens and the one that replaces a
// file whole), alike when it names nothing; reads and links in the folders
// above the name are followed as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/link_rule.h"
#include "settings/file_bytes.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

constexpr char kVictim[] = "root:x:0:0:root:/root:/bin/bash\n";
constexpr char kForeignText[] = "a symbolic link of another user";

class LinkRule : public ::testing::Test {
protected:
    void TearDown() override { platform::SetLinkRuleUser(std::nullopt); }

    // A link of another user at link: as root, handed to nobody; run as
    // anyone else (who cannot give a link away), the rule is told that the
    // program runs as another user, so the test's own links are another's.
    static void ForeignLink(const fs::path& target, const fs::path& link) {
        fs::create_symlink(target, link);
        if (::geteuid() == 0)
            ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        else
            platform::SetLinkRuleUser(::geteuid() + 1);
    }

    // Every way the programs write a name, each true when it wrote.
    struct Writer {
        const char* name;
        std::function<bool(const fs::path& file, std::string* why)> write;
    };
    static std::vector<Writer> Writers() {
        const auto open = [](int flags) {
            return [flags](const fs::path& f, std::string* why) {
                int err = 0;
                platform::FileHandle file = platform::OpenRegularFile(f, flags, &err);
                if (!file.IsOpen()) *why = platform::FileErrorText(err);
                return file.IsOpen() && ::write(file.Fd(), "w", 1) == 1;
            };
        };
        const auto stream = [](const char* mode) {
            return [mode](const fs::path& f, std::string* why) {
                int err = 0;
                std::FILE* file = platform::OpenRegularStream(f, mode, &err);
                if (!file) *why = platform::FileErrorText(err);
                return file && std::fputs("w", file) >= 0 && std::fclose(file) == 0;
            };
        };
        return {
            {"append (the day log, DbgMsg.txt)", open(O_WRONLY | O_CREAT | O_APPEND)},
            {"create or empty (a result marker)", open(O_WRONLY | O_CREAT | O_TRUNC)},
            {"in place (a second name's file)", open(O_RDWR)},
            {"stream wb (M_GDP.raw, the dumps, the tables)", stream("wb")},
            {"stream ab", stream("ab")},
            {"stream w+b", stream("w+b")},
            {"replace whole (the settings, results, captures, dumps)",
             [](const fs::path& f, std::string* why) { return platform::ReplaceFileWhole(f, "w", why); }},
        };
    }

    test::TempDir dir_;
};

TEST_F(LinkRule, FollowsOnlyTheProgramsOwnUsersLinksAndRoots) {
    platform::SetLinkRuleUser(1000);
    EXPECT_TRUE(platform::WriteFollowsLinkOf(1000));
    EXPECT_TRUE(platform::WriteFollowsLinkOf(0));
    EXPECT_FALSE(platform::WriteFollowsLinkOf(1001));
    EXPECT_FALSE(platform::WriteFollowsLinkOf(65534));
    platform::SetLinkRuleUser(std::nullopt);
    EXPECT_TRUE(platform::WriteFollowsLinkOf(::geteuid()));
    EXPECT_TRUE(platform::WriteFollowsLinkOf(0));
    EXPECT_EQ(platform::FileErrorText(platform::kForeignLink), kForeignText);
}

TEST_F(LinkRule, AnotherUsersLinkIsRefusedByEveryWriterAndItsTargetKept) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const fs::path victim = dir_.path() / "passwd";
        const fs::path link = dir_.path() / "MP_QXF00001_20240101_120000_PASS.log";
        WriteBytes(victim, kVictim);
        ::chmod(victim.c_str(), 0644);
        ForeignLink(victim, link);
        struct stat before {};
        ASSERT_EQ(::stat(victim.c_str(), &before), 0);

        std::string why;
        EXPECT_FALSE(w.write(link, &why));
        EXPECT_EQ(why, kForeignText);
        EXPECT_EQ(ReadBytes(victim), kVictim) << "the target untouched";
        struct stat after {};
        ASSERT_EQ(::stat(victim.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced by another file";
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays as it was";

        // Reads are not writes: the link is followed as before.
        EXPECT_EQ(platform::ReadFileBytes(link), std::optional<std::string>(kVictim));

        // Named nothing, it is refused alike: nothing made where it points.
        const fs::path dangling = dir_.path() / "Style.cs";
        ForeignLink(dir_.path() / "made-by-root", dangling);
        why.clear();
        EXPECT_FALSE(w.write(dangling, &why));
        EXPECT_EQ(why, kForeignText);
        EXPECT_FALSE(fs::exists(dir_.path() / "made-by-root"));
        fs::remove(dangling);
        fs::remove(link);
        platform::SetLinkRuleUser(std::nullopt);
    }
}

TEST_F(LinkRule, EveryLinkOfAChainIsAsked) {
    if (::geteuid() != 0) GTEST_SKIP() << "a chain of one's own link and another's takes two owners: root only";
    const fs::path victim = dir_.path() / "shadow";
    WriteBytes(victim, kVictim);
    // The program's own link, naming another user's, naming the file.
    ForeignLink(victim, dir_.path() / "theirs");
    fs::create_symlink("theirs", dir_.path() / "QXSSD.log");
    std::string why;
    EXPECT_FALSE(platform::ReplaceFileWhole(dir_.path() / "QXSSD.log", "counters", &why));
    EXPECT_EQ(why, kForeignText);
    int err = 0;
    EXPECT_FALSE(platform::OpenRegularFile(dir_.path() / "QXSSD.log", O_WRONLY | O_APPEND, &err).IsOpen());
    EXPECT_EQ(err, platform::kForeignLink);
    EXPECT_EQ(ReadBytes(victim), kVictim);
}

TEST_F(LinkRule, TheProgramsOwnLinkIsFollowedByBothOpenersAlike) {
    const fs::path real = dir_.path() / "settings" / "QXMPTOOL.real";
    fs::create_directories(real.parent_path());
    WriteBytes(real, "[Setting]\r\nOld=1\r\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("settings/QXMPTOOL.real", dir_.path() / "QXMPTOOL.ini");

    ASSERT_TRUE(platform::ReplaceFileWhole(dir_.path() / "QXMPTOOL.ini", "[Setting]\r\nNew=1\r\n"));
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "QXMPTOOL.ini")) << "saved through the link, which stays";
    EXPECT_EQ(ReadBytes(real), "[Setting]\r\nNew=1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::FILE* f = platform::OpenRegularStream(dir_.path() / "QXMPTOOL.ini", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("Added=1\r\n", f);
    std::fclose(f);
    EXPECT_EQ(ReadBytes(real), "[Setting]\r\nNew=1\r\nAdded=1\r\n");

    // One that names nothing yet makes the file it names, in both openers.
    fs::create_symlink("settings/made-by-open", dir_.path() / "DbgMsg.txt");
    fs::create_symlink("settings/made-by-replace", dir_.path() / "Error.txt");
    int err = 0;
    EXPECT_TRUE(platform::OpenRegularFile(dir_.path() / "DbgMsg.txt", O_WRONLY | O_CREAT | O_APPEND, &err).IsOpen())
        << platform::FileErrorText(err);
    std::string why;
    EXPECT_TRUE(platform::ReplaceFileWhole(dir_.path() / "Error.txt", "detail", &why)) << why;
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "settings/made-by-open"));
    EXPECT_EQ(ReadBytes(dir_.path() / "settings/made-by-replace"), "detail");
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "Error.txt"));
}

TEST_F(LinkRule, AnotherUsersLinkAboveTheNameIsFollowedAsBefore) {
    const fs::path logs = dir_.path() / "real-log";
    fs::create_directory(logs);
    ForeignLink(logs, dir_.path() / "log");
    std::string why;
    EXPECT_TRUE(platform::ReplaceFileWhole(dir_.path() / "log" / "QXSSD.log", "counters", &why)) << why;
    EXPECT_TRUE(platform::OpenRegularFile(dir_.path() / "log" / "day.txt", O_WRONLY | O_CREAT | O_APPEND).IsOpen());
    EXPECT_EQ(ReadBytes(logs / "QXSSD.log"), "counters");
    EXPECT_TRUE(fs::exists(logs / "day.txt"));
}

}  // namespace
}  // namespace qx
