/*
 * Finds the rack drive the programs would treat as the same disk as a drive at path. It normalizes
 * both paths, pairs each with its usbstor device ID (empty when there is none) and asks
 * TakenForOneDisk. The result is the first such kept path in the rack's order, or empty.
 */
#include "sim/rack/same_drive_path.h"

#include "platform/usb_disk_join.h"
#include "sim/rack/path_case.h"
#include "sim/rack/rack_places.h"

namespace qx::sim {

std::string PathTakenForSameDrive(const SimRack& rack, const std::string& path) {
    // The programs see every path in the form the rack keeps.
    const std::string normal = NormalPath(path);
    const std::string id = UsbStorDeviceId(normal).value_or("");
    for (const std::string& kept : rack.Paths()) {
        const std::string other = NormalPath(kept);
        // The very same path, in any letter case, is skipped; a different drive is sought.
        if (other == normal) continue;
        const std::string otherId = UsbStorDeviceId(other).value_or("");
        if (platform::TakenForOneDisk({normal, id}, {other, otherId})) return kept;
    }
    return {};
}

}  // namespace qx::sim
