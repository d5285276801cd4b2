/*
 * Builds the operator message for USB disk clashes: a fixed preamble, one line per clash naming
 * each parent device as a station port or as a device on no port, then one line listing the
 * clashing ports that have no connected drive. No clashes give an empty string.
 */
#include "station/devices/disk_clash_text.h"

#include <set>

namespace qx::station {
namespace {

std::string PortName(std::size_t index) { return "port " + std::to_string(index + 1); }

}  // namespace

std::string DiskClashText(const std::vector<UsbDiskClash>& clashes, std::span<const PortRecord> ports) {
    if (clashes.empty()) return {};
    std::string text = "Drives the station cannot tell apart are left out of the round: the path of each disk "
                       "below holds the device IDs of several drives, so it is joined to none of their ports.\r\n";
    // A std::set keeps these ports sorted and unique, so a port named in several clashes is listed
    // only once.
    std::set<std::size_t> withoutDrive;
    for (const UsbDiskClash& clash : clashes) {
        std::string candidates;
        for (const std::string& parent : clash.parents) {
            std::string where = "the USB device " + parent + " (on no port of the station)";
            for (std::size_t p = 0; p < ports.size(); ++p) {
                // A port matches only when its Present field is 1 and its instance ID text equals
                // the parent exactly, so the comparison depends on both being in the same case.
                if (ports[p].Present != 1 || PortText(ports[p].DeviceInstanceId) != parent) continue;
                where = PortName(p);
                if (!ports[p].Connected) withoutDrive.insert(p);
                break;
            }
            // Example: parents A on the third record and B on none give "the drive on port 3 or
            // the USB device B (on no port of the station)".
            candidates += (candidates.empty() ? "the drive on " : " or ") + where;
        }
        text += clash.path + ": " + candidates + "\r\n";
    }
    if (!withoutDrive.empty()) {
        std::string list;
        for (const std::size_t p : withoutDrive) list += (list.empty() ? "" : ", ") + PortName(p);
        text += "Left without a drive: " + list + "\r\n";
    }
    return text;
}

}  // namespace qx::station
