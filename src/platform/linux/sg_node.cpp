/*
 * Finds a disk's sg node by turning the open block file's device number into a sysfs folder and
 * taking its first entry whose name starts with "sg".
 */
#include "platform/linux/sg_node.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

namespace qx::platform::linux_sg {

std::string SgNodeOfBlockFd(int fd) {
    struct stat st{};
    // A failed fstat or a file that is no block device gives empty.
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    return SgNodeOfBlockDevice(major(st.st_rdev), minor(st.st_rdev));
}

std::string SgNodeOfBlockDevice(unsigned major, unsigned minor, const std::string& sysRoot,
                                const std::string& devRoot) {
    namespace fs = std::filesystem;
    // A partition has no "device" link of its own, so it never finds one.
    const fs::path dir = fs::path(sysRoot) / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)) /
                         "device/scsi_generic";
    std::error_code ec;
    // An error opening or stepping through the folder sets ec, which ends the loop with empty.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind at position 0 is a prefix test.
        if (name.rfind("sg", 0) == 0) return devRoot + "/" + name;
    }
    return {};
}

}  // namespace qx::platform::linux_sg
