// A whole-file read holds the file once, at its size, not in a buffer grown
// by doubling; and a file whose size the system gives wrong (one that grew
// or was cut since, like the kernel's own files) is still read to its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_bytes.h"
#include "settings/file_bytes.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// The bytes read through an open file, and whether the read went through.
struct Read {
    bool ok = false;
    std::string bytes;
};

Read ReadThroughFd(const fs::path& path, off_t offsetFirst = 0) {
    Read read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read;
    ::lseek(fd, offsetFirst, SEEK_SET);
    int err = 0;
    read.ok = platform::ReadWholeFd(fd, read.bytes, err);
    ::close(fd);
    return read;
}

std::string ReadByStream(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileBytes, AFileIsReadWholeFromItsStartAtItsOwnSize) {
    test::TempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537},
                                   std::size_t{(1 << 20) + 1}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        test::WriteBytes(dir.file("f.bin"), bytes);
        const Read read = ReadThroughFd(dir.file("f.bin"), static_cast<off_t>(size / 2));
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.bytes, bytes);
        // Held once: a buffer doubled past a megabyte would have room for two.
        EXPECT_LE(read.bytes.capacity(), size + 64 * 1024);
        EXPECT_EQ(platform::ReadFileBytes(dir.file("f.bin")), bytes);
    }
}

TEST(FileBytes, AFileLargerOrSmallerThanItsSizeSaysIsReadToItsEnd) {
    // Size 0, bytes behind it: what a file that grew since looks like.
    const Read status = ReadThroughFd("/proc/self/status");
    ASSERT_TRUE(status.ok);
    EXPECT_NE(status.bytes.find("VmSize:"), std::string::npos);
    EXPECT_EQ(status.bytes.back(), '\n');
    // Larger than its bytes: what a file cut since looks like.
    const fs::path online = "/sys/devices/system/cpu/online";
    struct stat st {};
    if (::stat(online.c_str(), &st) != 0) GTEST_SKIP() << online << " is not there";
    const Read read = ReadThroughFd(online);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, ReadByStream(online));
    EXPECT_LT(read.bytes.size(), static_cast<std::size_t>(st.st_size));
}

}  // namespace
}  // namespace qx
