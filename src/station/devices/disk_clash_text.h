// What the station tells the operator of USB disks it cannot tell apart:
// a disk interface whose path holds the device IDs of several drives is
// joined to none of their ports (usb_disks.h), so a drive is missing from
// the round, and nobody should have to find out from the yield.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "qxlib/discovery/port_record.h"
#include "qxlib/discovery/usb_disks.h"

namespace qx::station {

// Each such disk's path with the ports (from 1) whose drives it may be,
// then the ports of those that were left without a drive; empty for no
// clash. ports: the active records after matching, their instance IDs in
// lower case.
std::string DiskClashText(const std::vector<UsbDiskClash>& clashes, std::span<const PortRecord> ports);

}  // namespace qx::station
