#include "qxlib/discovery/usb_disks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_tree.h"
#include "platform/named_mutex.h"
#include "platform/usb_disk_join.h"
#include "qxlib/base/debug_print.h"

namespace qx {
namespace {

constexpr std::uint32_t kDetailSizeWord = 5;

int Capacity(int requested, std::size_t size, int limit) {
    return std::clamp(requested, 0, static_cast<int>(std::min<std::size_t>(size, static_cast<std::size_t>(limit))));
}

// Each entry takes the parent of the USBSTOR record whose tail its path
// holds. A path that holds the tails of several records is joined to none:
// the system's listing order would pick one, and the wrong one puts a drive
// on another drive's port.
void JoinParents(std::span<DiskDeviceEntry> entries, int filled, std::vector<UsbDiskClash>* clashes) {
    std::vector<UsbStorClassEntry> records(kMaxUsbStorRecords);
    int found = kMaxUsbStorRecords;
    ListUsbStorDisks(records, &found);
    for (int e = 0; e < filled; ++e) {
        DiskDeviceEntry& entry = entries[static_cast<std::size_t>(e)];
        std::vector<const UsbStorClassEntry*> held;
        for (int r = 0; r < found; ++r) {
            const UsbStorClassEntry& rec = records[static_cast<std::size_t>(r)];
            if (!platform::PathHoldsInstance(entry.InterfaceDetail.DevicePath, rec.InstanceTail)) continue;
            if (std::strlen(rec.ParentDeviceId) >= sizeof entry.ParentInstanceId) {
                DebugPrint("Parent ID of %s too long, not taken\r\n", rec.InstanceTail);
                continue;
            }
            held.push_back(&rec);
        }
        if (held.size() > 1) {
            DebugPrint("Disk interface %s holds the IDs of %d disks, joined to none\r\n",
                       entry.InterfaceDetail.DevicePath, static_cast<int>(held.size()));
            if (clashes) {
                UsbDiskClash clash{entry.InterfaceDetail.DevicePath, {}};
                for (const UsbStorClassEntry* rec : held) clash.parents.emplace_back(rec->ParentDeviceId);
                clashes->push_back(std::move(clash));
            }
            continue;
        }
        if (held.empty()) continue;
        std::strcpy(entry.ParentInstanceId, held.front()->ParentDeviceId);
        entry.DevInst = held.front()->DevInst;
        entry.ParentDevInst = held.front()->ParentDevInst;
    }
}

// Opened (or created) on first use and kept; rescans from the timer and
// from device-change messages take turns on it.
platform::NamedMutex& UsbAccessMutex() {
    static platform::NamedMutex mutex("QXUSBAcess");
    return mutex;
}

}  // namespace

std::string UsbAccessLockProblem() { return UsbAccessMutex().Open(); }

int EnumUsbDiskInterfaces(std::span<DiskDeviceEntry> entries, int* count, std::vector<UsbDiskClash>* clashes) {
    if (clashes) clashes->clear();
    if (!count) return 0;
    const platform::NamedMutexHold hold(UsbAccessMutex());
    if (!hold.Held()) {
        // Another program's enumeration could run at the same time.
        DebugPrint("USB access lock not taken, no disk listed: %s\r\n", hold.Problem().c_str());
        *count = 0;
        return 0;
    }

    const int capacity = Capacity(*count, entries.size(), kMaxDiskDevices);
    std::memset(entries.data(), 0, static_cast<std::size_t>(capacity) * sizeof(DiskDeviceEntry));
    const auto paths = platform::DeviceNodes().DiskInterfaces();
    if (!paths) {
        *count = 0;
        return 0;
    }
    int filled = 0;
    for (const auto& path : *paths) {
        if (filled == capacity) break;
        if (!platform::IsUsbDiskInterface(path)) continue;
        DiskDeviceEntry& entry = entries[static_cast<std::size_t>(filled)];
        if (path.size() >= sizeof entry.InterfaceDetail.DevicePath) {
            DebugPrint("Disk interface path too long, skipped: %.64s...\r\n", path.c_str());
            continue;
        }
        entry.InterfaceDetail.cbSize = kDetailSizeWord;
        std::memcpy(entry.InterfaceDetail.DevicePath, path.c_str(), path.size() + 1);
        ++filled;
    }
    *count = filled;
    if (filled > 0) JoinParents(entries, filled, clashes);
    return 1;
}

int ListUsbStorDisks(std::span<UsbStorClassEntry> records, int* count) {
    const int capacity = Capacity(count ? *count : kMaxUsbStorRecords, records.size(), kMaxUsbStorRecords);
    int found = 0;
    const auto drives = platform::DeviceNodes().DiskDrives();
    for (std::size_t i = 0; drives && i < drives->size() && found < capacity; ++i) {
        const platform::DiskDrive& d = (*drives)[i];
        if (d.deviceId.compare(0, 7, "USBSTOR") != 0) continue;
        UsbStorClassEntry& rec = records[static_cast<std::size_t>(found)];
        if (d.deviceId.size() >= sizeof rec.InstanceTail || d.parentId.size() >= sizeof rec.ParentDeviceId) {
            DebugPrint("Disk drive ID too long, skipped: %.64s...\r\n", d.deviceId.c_str());
            continue;
        }
        std::memset(&rec, 0, sizeof rec);
        const std::string tail = platform::UsbStorInstanceTail(d.deviceId);
        std::memcpy(rec.InstanceTail, tail.c_str(), tail.size() + 1);
        std::memcpy(rec.ParentDeviceId, d.parentId.c_str(), d.parentId.size() + 1);
        LowerCaseString(rec.ParentDeviceId);
        rec.DevInst = d.devInst;
        rec.ParentDevInst = d.parentDevInst;
        ++found;
    }
    if (count) *count = found;
    return 1;
}

int ContainsString(const char* text, const char* part) {
    return text && part && platform::ContainsNoCase(text, part) ? 1 : 0;
}

void LowerCaseString(char* text) {
    for (; text && *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

}  // namespace qx
