// Which drive of a rack the programs would take a drive at a new path for.
// They join a USB disk to its port by the device ID its interface path holds
// (platform/usb_disk_join.h): a path that holds another drive's ID (the same
// path with doubled backslashes, or another class GUID, say) makes the two
// one drive to them, which they cannot put on its own port. qxrack refuses
// such a path as it refuses the same path in other letter case.
#pragma once

#include <string>

#include "sim/rack/sim_rack.h"

namespace qx::sim {

// The path of the rack's drive the programs could take a drive at `path`
// for, other than one at that very path (in any letter case); empty when
// there is none. A drive's port can change, its path cannot: every drive
// counts, on a port or not, with the device ID a port gives it.
std::string PathTakenForSameDrive(const SimRack& rack, const std::string& path);

}  // namespace qx::sim
