// The station's window on the machine's drives, its bar-code prompts
// answered from a script, for a swap on a real kernel (scripts/gadget_check.sh
// runs it in a QEMU guest, on the disks qxgadget serves): a round produced
// with a code for each drive; then, once the station is idle, a command
// that swaps one drive on its port; then START at once, with no refresh
// between. Prints one line per fact, each beginning "swap ": every prompt
// and box as it is shown, the connected count, each round's end. A prompt
// past the codes given is cancelled (and printed), so one asked too many
// shows.
//
//   swap_probe FOLDER SWAP_COMMAND CODE...
//
// FOLDER is a station folder (scripts/station_folder.sh) whose settings ask
// for a code per port; SWAP_COMMAND runs through the shell and returns once
// the new drive's disk is there. On the simulated rack when QX_SIM_RACK
// names one, as the station.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/control/rack_control.h"
#include "sim/rack/sim_machine.h"
#include "station/activity/station_activity.h"
#include "station/devices/port_rescan.h"
#include "station/forms/main/main_form.h"
#include "ui/display.h"
#include "ui/offscreen_warning_filter.h"
#include "ui/scripted_prompter.h"

namespace {

using namespace qx;

constexpr qint64 kHangLimitMs = 600'000;

// Serves the window's events until done; false when it never came.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kHangLimitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

int Fail(const char* what) {
    std::printf("swap failed: %s\n", what);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: swap_probe FOLDER SWAP_COMMAND CODE...\n", stderr);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool simulated = false;
    std::string error;
    std::unique_ptr<sim::SimMachine> machine = sim::InstallBackendFromEnvironment(&simulated, &error);
    if (simulated && !machine) return Fail(("the simulated rack does not load: " + error).c_str());
    if (simulated) sim::InstallRackControl(std::getenv("QX_SIM_RACK"), *machine);

    ui::UseOffscreenWithoutDisplay();
    ui::DropOffscreenSizeHintWarning();
    QApplication app(argc, argv);

    ui::ScriptedPrompter prompter;
    for (int i = 3; i < argc; ++i) prompter.Answer(std::optional<ui::BarcodeAnswer>(ui::BarcodeAnswer{argv[i], ""}));
    prompter.OnPrompt([](const ui::PromptRecord& r) {
        if (r.kind == ui::PromptKind::Barcode) std::printf("swap prompt: %s\n", r.caption.c_str());
        else std::printf("swap box: %s\n", r.text.c_str());
    });

    station::MainFormEnv env;
    env.programFolder = std::string(argv[1]) + "/";
    {
        station::TMainForm form(env, prompter);
        if (form.StartUp() != station::StartOutcome::Ready) return Fail("the station did not start");
        form.show();
        form.FormShow();
        auto* start = form.findChild<QPushButton*>("ExecuteBtn");
        station::PortRescan& rescan = *form.Core().Rescan();
        const station::StationActivity& activity = form.Core().Activity();
        // Idle, START enabled and no refresh due: what an operator would
        // press START on.
        const auto settled = [&] {
            return activity.Now() == station::Activity::Idle && !activity.RefreshDue() && start->isEnabled();
        };

        form.RefreshBtnClick();
        std::printf("swap connected=%d\n", rescan.LastDeviceCount());
        if (!start->isEnabled()) return Fail("START is not enabled after the first refresh");
        start->click();
        std::printf("swap round 1 done\n");
        // A drive on the controller's own USB comes back on a new node after
        // its firmware boot: the station's refresh of it ends first.
        if (!WaitFor(settled)) return Fail("the station did not settle after the first round");
        std::printf("swap settled connected=%d\n", rescan.LastDeviceCount());

        const int rc = std::system(argv[2]);
        std::printf("swap command rc=%d\n", rc);
        // At once, as an operator who swapped a drive and pressed START.
        if (!start->isEnabled()) return Fail("START is not enabled after the swap");
        start->click();
        std::printf("swap round 2 done\n");
        if (!WaitFor([&] { return activity.Now() == station::Activity::Idle; }))
            return Fail("the station did not end its second round");
        form.ShutDown();
    }
    return 0;
}
