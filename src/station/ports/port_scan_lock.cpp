/*
 * The function-local static builds one NamedMutex per process, on the first call.
 */
#include "station/ports/port_scan_lock.h"

namespace qx::station {

platform::NamedMutex& PortScanMutex() {
    static platform::NamedMutex mutex("QXMPAcess");
    return mutex;
}

std::string PortScanLockProblem() { return PortScanMutex().Open(); }

}  // namespace qx::station
