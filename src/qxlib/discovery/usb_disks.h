// The USB mass-storage disks the system shows, each with the USB device it
// hangs off, so that port matching can join a disk to the port the topology
// walker found that device on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

inline constexpr int kMaxDiskDevices = 256;
inline constexpr int kMaxUsbStorRecords = 256;

// The interface detail as the system hands it out: a size word, then the path.
struct InterfaceDetailData {
    std::uint32_t cbSize;
    char DevicePath[1392];
};
static_assert(sizeof(InterfaceDetailData) == 1396);

struct DiskDeviceEntry {
    char ParentInstanceId[128];        // the USB device's instance ID, lower case
    InterfaceDetailData InterfaceDetail;
    std::uint32_t DevInst;
    std::uint32_t ParentDevInst;
    std::uint32_t Taken;               // set by port matching
};

// One disk-drive device whose ID starts "USBSTOR".
struct UsbStorClassEntry {
    char ParentDeviceId[256];          // lower case
    char InstanceTail[256];            // the ID as it appears inside an interface path
    std::uint32_t DevInst;
    std::uint32_t ParentDevInst;
};

// A USB disk interface whose path holds the instance tails of several disks
// (a rack description edited by hand can make such names): which of them it
// is cannot be told, so it is joined to none of them rather than to the one
// the system happened to list last.
struct UsbDiskClash {
    std::string path;
    std::vector<std::string> parents;   // the USB devices of those disks, lower case, in list order
};

// Why the named mutex "QXUSBAcess" cannot keep other processes' enumerations
// apart (its lock file cannot be opened or made), empty when it can. Without
// it no enumeration runs: a program checks it at start and refuses to run.
std::string UsbAccessLockProblem();

// Fills entries with the present USB disk interfaces under the named mutex
// "QXUSBAcess". count: in, the capacity (bounded by the array); out, the
// entries filled. 1 done; 0 when no count was given, no list obtained, or
// the mutex excludes no other process (UsbAccessLockProblem).
// clashes, when given, gets the interfaces joined to no disk for holding
// several disks' tails (empty when there are none).
int EnumUsbDiskInterfaces(std::span<DiskDeviceEntry> entries, int* count,
                          std::vector<UsbDiskClash>* clashes = nullptr);
// The USBSTOR disk drives; count as above. Always 1.
int ListUsbStorDisks(std::span<UsbStorClassEntry> records, int* count);

// 1 when part occurs in text, without regard to letter case.
int ContainsString(const char* text, const char* part);
void LowerCaseString(char* text);

}  // namespace qx
