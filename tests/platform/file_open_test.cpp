// The one opener of files by name: only a regular file is opened, whatever
// else stands at the name (a FIFO with nobody at its other end, a device, a
// folder) is refused at once and named so; a name with nothing behind it is
// told apart from a file that is there but cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_bytes.h"
#include "platform/file_open.h"
#include "settings/file_bytes.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using platform::FileRead;
using test::ChildOutcome;

TEST(FileOpen, RefusesAnythingButARegularFileWithoutWaiting) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }},
        {"a device behind a link", [](const fs::path& f) { fs::create_symlink("/dev/null", f); }},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path name = dir.path() / "DbgMsg.txt";
        c.make(name);
        // In a child: an opener that waited on the FIFO would hang there.
        const auto outcome = test::RunInChild(-1, [&] {
            for (const int flags : {O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR}) {
                int err = 0;
                if (platform::OpenRegularFile(name, flags, &err).IsOpen() || err != platform::kNotRegularFile)
                    return false;
            }
            for (const char* mode : {"rb", "wb", "ab", "w+b"}) {
                int err = 0;
                if (platform::OpenRegularStream(name, mode, &err) || err != platform::kNotRegularFile) return false;
            }
            const FileRead read = platform::ReadRegularFile(name);
            return read.status == FileRead::Status::Unreadable && read.Reason() == "not a regular file";
        });
        EXPECT_EQ(outcome, ChildOutcome::True);
    }
}

TEST(FileOpen, AMissingFileIsNotAnUnreadableOne) {
    test::TempDir dir;
    test::GiveToUser(dir.path());
    const fs::path missing = dir.path() / "QXMPTOOL.ini";
    const fs::path locked = dir.path() / "locked.ini";
    const fs::path dangling = dir.path() / "dangling.ini";
    test::WriteBytes(locked, "[Setting]\r\n");
    test::GiveToUser(locked);
    ::chmod(locked.c_str(), 0);
    fs::create_symlink(dir.path() / "gone.ini", dangling);

    EXPECT_EQ(platform::ReadRegularFile(missing).status, FileRead::Status::Missing);
    const FileRead link = platform::ReadRegularFile(dangling);
    EXPECT_EQ(link.status, FileRead::Status::Unreadable) << "a name that is there, naming nothing";
    // As another user than root, so mode 000 really stops the read.
    EXPECT_EQ(test::RunAsUser(-1, [&] {
                  const FileRead read = platform::ReadRegularFile(locked);
                  return read.status == FileRead::Status::Unreadable && read.Reason() == "Permission denied" &&
                         read.bytes.empty();
              }),
              ChildOutcome::True);

    ::chmod(locked.c_str(), 0644);
    const FileRead read = platform::ReadRegularFile(locked);
    EXPECT_TRUE(read.IsRead());
    EXPECT_EQ(read.bytes, "[Setting]\r\n");
}

}  // namespace
}  // namespace qx
