// The SCSI generic node of a disk: the sg driver's file for the same SCSI
// device as its block node, through which a command can be sent and its
// answer waited for without the caller being held by the kernel.
#pragma once

#include <string>

namespace qx::platform::linux_sg {

// "/dev/sgN" for the block device an open file stands for, found through
// /sys/dev/block/MAJ:MIN/device/scsi_generic; empty for a file that is no
// block device, a partition, or a disk without one (the sg module absent).
std::string SgNodeOfBlockFd(int fd);

// The same for a device number, under the given sysfs and /dev folders.
std::string SgNodeOfBlockDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys",
                                const std::string& devRoot = "/dev");

}  // namespace qx::platform::linux_sg
