#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/volume_usage.h"

namespace qx {
namespace {

struct Mounted {
    std::string point;
    dev_t device;
    std::uint64_t totalBytes;
};

// The mounts of this process whose file systems have a size, by the table
// and statvfs alone: the device number the table gives a mount point is the
// one stat gives it.
std::vector<Mounted> SizedMounts() {
    std::vector<Mounted> mounts;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        fields >> id >> parent >> numbers >> root >> point;
        unsigned major = 0, minor = 0;
        char colon = 0;
        std::istringstream(numbers) >> major >> colon >> minor;
        struct stat st{};
        struct statvfs fs{};
        if (point.find('\\') != std::string::npos || ::stat(point.c_str(), &st) != 0 ||
            st.st_dev != makedev(major, minor) || ::statvfs(point.c_str(), &fs) != 0 || fs.f_blocks == 0)
            continue;
        mounts.push_back({point, st.st_dev, std::uint64_t{fs.f_blocks} * (fs.f_frsize ? fs.f_frsize : fs.f_bsize)});
    }
    return mounts;
}

// The used-space query reads the file system the mount table names for the
// device number: every mounted file system with a size gets its size and a
// free count within it; a number nothing is mounted from gets none.
TEST(VolumeUsageTest, AMountedFileSystemHasItsSizeAndAnUnmountedNodeNone) {
    const std::vector<Mounted> mounts = SizedMounts();
    ASSERT_FALSE(mounts.empty()) << "no mounted file system with a size (not even /)";
    for (const Mounted& m : mounts) {
        SCOPED_TRACE(m.point);
        const auto usage = platform::linux_udev::MountedUsage(m.device);
        ASSERT_TRUE(usage.has_value());
        EXPECT_EQ(usage->totalBytes, m.totalBytes);
        EXPECT_LE(usage->freeBytes, usage->totalBytes);
    }
    EXPECT_FALSE(platform::linux_udev::MountedUsage(makedev(4095, 1048575)));
}

}  // namespace
}  // namespace qx
