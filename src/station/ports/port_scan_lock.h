// The named mutex "QXMPAcess" that orders the station's port scans and panel
// redraws: one object for the process, so the start-up check and every later
// take use the one lock file opened for it.
#pragma once

#include <string>

#include "platform/named_mutex.h"

namespace qx::station {

platform::NamedMutex& PortScanMutex();

// Why the port scan lock cannot be had (its lock file cannot be opened or
// made), empty when it can: the station checks it before it starts.
std::string PortScanLockProblem();

}  // namespace qx::station
