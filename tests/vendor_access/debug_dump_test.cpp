// Raw dumps: written only while dumps are on, replacing an earlier file.
// One that cannot be written whole is no failure of the step that wrote it,
// but the writer says so, with why, for the program to tell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/link_rule.h"
#include "qxlib/base/debug_dump.h"
#include "qxlib/base/switches.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

std::vector<char> FileChars(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class DebugDumpTest : public ::testing::Test {
protected:
    void TearDown() override {
        DumpDebugFile = false;
        platform::SetLinkRuleUser(std::nullopt);
    }
    TempDir dir_{true};
};

TEST_F(DebugDumpTest, NothingWhileDumpsAreOff) {
    DumpDebugFile = false;
    const char data[] = "abc";
    std::string why = "untouched";
    EXPECT_TRUE(WriteDebugDump("off.raw", data, 3, &why)) << "nothing asked, nothing lost";
    EXPECT_EQ(why, "untouched");
    EXPECT_FALSE(fs::exists(dir_.path() / "off.raw"));
}

TEST_F(DebugDumpTest, WritesTheBytesAndReplacesAnEarlierDump) {
    DumpDebugFile = true;
    const char first[] = "first dump, longer";
    const char second[] = {'\0', 'x', '\xFF'};
    EXPECT_TRUE(WriteDebugDump("InfoPage.raw", first, sizeof first - 1));
    EXPECT_TRUE(WriteDebugDump("InfoPage.raw", second, sizeof second));
    EXPECT_EQ(FileChars(dir_.path() / "InfoPage.raw"), std::vector<char>(second, second + 3));
}

TEST_F(DebugDumpTest, FileThatCannotBeMadeIsSkipped) {
    DumpDebugFile = true;
    const char data[] = "abc";
    std::string why;
    EXPECT_FALSE(WriteDebugDump("no_such_folder/x.raw", data, 3, &why));
    EXPECT_EQ(why, "open: No such file or directory");
    EXPECT_FALSE(fs::exists(dir_.path() / "no_such_folder"));
}

// Every way a dump's name can refuse it: told with the reason the other
// result files give, and whatever stood at the name is left as it was.
TEST_F(DebugDumpTest, ADumpThatCannotBeWrittenSaysWhy) {
    const fs::path victim = dir_.path() / "victim";
    struct Case {
        const char* name;
        std::function<void(const fs::path& at)> block;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "not a regular file"},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, "not a regular file"},
        {"a link to a device", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }, "not a regular file"},
        {"another user's link",
         [&](const fs::path& at) {
             fs::create_symlink(victim, at);
             // As root the link is handed to nobody; anyone else is told the
             // program runs as another user, so the test's own link is not its.
             if (::geteuid() == 0)
                 ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
             else
                 platform::SetLinkRuleUser(::geteuid() + 1);
         },
         "a symbolic link of another user"},
    };
    const char data[] = "dump";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(victim, std::ios::binary) << "kept";
        const fs::path at = dir_.path() / "M_GDP.raw";
        c.block(at);
        std::string why;
        EXPECT_FALSE(WriteDumpFile("M_GDP.raw", data, 4, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(FileChars(victim), (std::vector<char>{'k', 'e', 'p', 't'})) << "nothing written through";
        platform::SetLinkRuleUser(std::nullopt);
        fs::remove(at);
    }
}

// A disk that takes part of the dump (here the file size limit): a file cut
// short is no dump.
TEST_F(DebugDumpTest, ADumpCutShortIsNotWritten) {
    const std::vector<char> data(4096, 'd');
    const ChildOutcome outcome = RunInChild(100, [&] {
        std::string why;
        return !WriteDumpFile("11_WCM.raw", data.data(), data.size(), &why) && why == "write: File too large";
    });
    EXPECT_EQ(outcome, ChildOutcome::True);
    EXPECT_EQ(fs::file_size(dir_.path() / "11_WCM.raw"), 100u);
}

}  // namespace
}  // namespace qx::test
