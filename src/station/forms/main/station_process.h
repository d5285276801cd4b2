// What a station process holds from its first line to its last, around its
// window: the single-instance guard, the shared locks, the stop signals and,
// on a simulated rack, the rack, saved at the end. The station program and
// the programs that drive a station as its operator would start alike.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/single_instance.h"
#include "platform/stop_signals.h"

namespace qx::sim {
class SimMachine;
}

namespace qx::station {

class StationProcess {
public:
    StationProcess();
    // The rack's drives are saved so they keep what the run did to them
    // (into the rack as qxrack may have changed it meanwhile, never over its
    // changes); the stop signals outlive the save.
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // Everything before the window: 0 when the station may go on, otherwise
    // the exit status, its reason said on standard error. program names the
    // station in those lines.
    int Begin(const char* program);

    platform::StopSignals& StopSignals() { return *stopSignals_; }

private:
    std::optional<platform::SingleInstanceGuard> instance_;
    std::optional<platform::StopSignals> stopSignals_;
    std::unique_ptr<sim::SimMachine> machine_;
    std::string rackFolder_;
    const char* program_ = "Fablane";
};

}  // namespace qx::station
