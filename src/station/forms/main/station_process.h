// What a station process holds from its first line to its last, around its
// window: the single-instance guard, the shared locks, the stop signals with
// their deadline (the window thread carries its cancel) and, on a simulated
// rack, the rack, saved at the end. The station program and
// the programs that drive a station as its operator would start alike.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/single_instance.h"
#include "platform/stop_deadline.h"
#include "platform/stop_signals.h"
#include "station/entry/close_saves.h"

namespace qx::sim {
class SimMachine;
}

namespace qx::station {

class StationProcess {
public:
    // A stop signal ends the station within this long of its arrival,
    // whatever a drive does: a service manager's kill comes a few seconds
    // after its SIGTERM, and saves nothing.
    static constexpr std::chrono::milliseconds kStopDeadline{4000};

    StationProcess();
    // The rack's drives are saved so they keep what the run did to them
    // (into the rack as qxrack may have changed it meanwhile, never over its
    // changes); the stop signals outlive the save.
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // Everything before the window, on the window thread: 0 when the
    // station may go on, otherwise the exit status, its reason said on
    // standard error. program names the station in those lines.
    int Begin(const char* program);

    platform::StopSignals& StopSignals() { return *stopSignals_; }
    // The window's close notes here what it saved, for the deadline's last
    // words.
    CloseSaves& Saves() { return saves_; }

private:
    std::optional<platform::SingleInstanceGuard> instance_;
    std::optional<platform::StopSignals> stopSignals_;
    CloseSaves saves_;
    // The window thread may be waiting for a drive that does not answer when
    // a stop signal comes: the signal cancels that wait, and a station still
    // running kStopDeadline after it ends anyway, naming what it did not
    // save. Both outlive the rack's save in the destructor.
    std::optional<platform::StopDeadline> deadline_;
    std::optional<platform::CancelScope> windowThread_;
    std::unique_ptr<sim::SimMachine> machine_;
    std::string rackFolder_;
    const char* program_ = "Fablane";
};

}  // namespace qx::station
