/*
 * Adds each connected port's pending result to the shared counters and clears it, so a later call
 * cannot count it again. Only 1 (pass) and -1 (fail) are booked.
 */
#include "station/panels/yield_booking.h"

#include "qxlib/settings/global_parameter.h"
#include "station/panels/panel_grid.h"

namespace qx::station {

bool BookFinishedDrives(std::array<PortRecord, kPortCount>& ports, int portCount, GlobalParameter& settings) {
    bool booked = false;
    for (int i = 0; i < PanelLoopCount(portCount); ++i) {
        PortRecord& r = ports[static_cast<std::size_t>(i)];
        if (!r.Connected || (r.PendingYield != 1 && r.PendingYield != -1)) continue;
        ++settings.TotalTestCount;
        if (r.PendingYield == 1) ++settings.NumberOfPass;
        r.PendingYield = 0;
        booked = true;
    }
    return booked;
}

}  // namespace qx::station
