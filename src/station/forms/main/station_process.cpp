#include "station/forms/main/station_process.h"

#include <cstdio>
#include <cstdlib>

#include "sim/control/rack_control.h"
#include "sim/rack/request_log_text.h"
#include "sim/rack/sim_machine.h"
#include "station/entry/exit_codes.h"
#include "station/entry/station_locks.h"
#include "station/forms/main/main_form.h"
#include "ui/qt_pool_threads.h"

namespace qx::station {

StationProcess::StationProcess() = default;

StationProcess::~StationProcess() {
    if (!machine_) return;
    sim::AppendRequestLogFromEnvironment(machine_->Rack().Log());
    std::string error;
    if (!machine_->Rack().SaveRunChanges(rackFolder_, &error))
        std::fprintf(stderr, "%s: the simulated rack was not saved: %s\n", program_, error.c_str());
    else
        saves_.Saved(CloseSaves::kRack);
}

int StationProcess::Begin(const char* program) {
    program_ = program;
    // A second station leaves before it makes a window or speaks to a drive.
    instance_.emplace(kInstanceName, platform::SingleInstanceGuard::Scope::Machine);
    if (instance_->HeldByAnother()) return kExitRefused;
    // A guard that cannot be taken keeps no second station out: none runs
    // without it.
    if (instance_->state() != platform::SingleInstanceGuard::State::Acquired) {
        std::fprintf(stderr, "%s: not started, %s\n", program, instance_->Problem().c_str());
        return kExitRefused;
    }
    // Nor does a round run while another program may enumerate the disks,
    // nor a rescan unordered with the panels' redraws.
    if (const std::string why = SharedLocksProblem(); !why.empty()) {
        std::fprintf(stderr, "%s: not started, %s\n", program, why.c_str());
        return kExitRefused;
    }
    // From here SIGTERM and SIGINT wait for the window, which closes as its
    // close box closes it; they outlive the rack's save at the end.
    stopSignals_.emplace();
    // Before anything is drawn: a drawing never waits for a thread that
    // cannot be made.
    ui::KeepQtPoolThreadsOrExit(program, kExitRefused);
    deadline_.emplace(*stopSignals_, kStopDeadline, [this](int signal) {
        const std::string text =
            StopDeadlineText(signal, static_cast<int>(kStopDeadline.count()), saves_.NotSaved());
        std::fputs(text.c_str(), stderr);
    });
    windowThread_.emplace(deadline_->Token());

    bool simulated = false;
    std::string error;
    machine_ = sim::InstallBackendFromEnvironment(&simulated, &error);
    if (simulated && !machine_) {
        std::fprintf(stderr, "%s: the simulated rack does not load: %s\n", program, error.c_str());
        return kExitNoRack;
    }
    if (!simulated) saves_.Saved(CloseSaves::kRack);
    if (simulated) {
        rackFolder_ = std::getenv("QX_SIM_RACK");
        sim::InstallRackControl(rackFolder_, *machine_);
    }
    return 0;
}

}  // namespace qx::station
