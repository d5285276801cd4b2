// The machine-wide locks a station takes while it runs, checked before it
// starts so that none is found missing half-way: the USB access lock
// ("QXUSBAcess") of the disk listing and the port scan lock ("QXMPAcess") of
// the refresh and the panel redraw. (The single-instance guard is taken
// before these.)
#pragma once

#include <string>

namespace qx::station {

// "the USB access lock cannot be used: <why>" (or the port scan lock's), the
// first that cannot be had; empty when both can.
std::string SharedLocksProblem();

}  // namespace qx::station
