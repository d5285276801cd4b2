// Booking the round's finished drives into the yield counters. A drive's
// result is final once its worker has ended: the round's end counts each
// one there, once, and nowhere else (a redraw only draws). A drive stopped
// or timed out is not counted: its worker left nothing pending.
#pragma once

#include <array>

#include "qxlib/discovery/port_record.h"

namespace qx {
struct GlobalParameter;
}

namespace qx::station {

// Books PendingYield of every connected port below min(portCount, 50) into
// the counters of `settings` (a pass counts as finished and passed, a fail
// as finished) and clears it. True when a counter changed.
bool BookFinishedDrives(std::array<PortRecord, kPortCount>& ports, int portCount, GlobalParameter& settings);

}  // namespace qx::station
