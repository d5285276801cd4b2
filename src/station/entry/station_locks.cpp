#include "station/entry/station_locks.h"

#include "qxlib/discovery/usb_disks.h"
#include "station/ports/port_scan_lock.h"

namespace qx::station {

std::string SharedLocksProblem() {
    if (const std::string why = UsbAccessLockProblem(); !why.empty()) return "the USB access lock cannot be used: " + why;
    if (const std::string why = PortScanLockProblem(); !why.empty()) return "the port scan lock cannot be used: " + why;
    return {};
}

}  // namespace qx::station
