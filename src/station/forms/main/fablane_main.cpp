// Fablane: the mass-production station (its single-bank build as well).
#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/single_instance.h"
#include "platform/stop_deadline.h"
#include "platform/stop_signals.h"
#include "sim/control/rack_control.h"
#include "sim/rack/request_log_text.h"
#include "sim/rack/sim_machine.h"
#include "station/entry/close_saves.h"
#include "station/entry/command_line.h"
#include "station/entry/exit_codes.h"
#include "station/entry/headless_start.h"
#include "station/entry/network_folder.h"
#include "station/entry/station_locks.h"
#include "station/entry/title_serial.h"
#include "station/forms/input_box_form.h"
#include "station/forms/main/main_form.h"
#include "station/forms/settings/settings_area.h"
#include "station/forms/title_form.h"
#include "ui/display.h"
#include "ui/offscreen_warning_filter.h"
#include "ui/qt_pool_threads.h"
#include "ui/unattended_prompter.h"
#include "ui/widgets/qt_prompter.h"
#include "ui/widgets/stop_signal_close.h"

namespace {

using namespace qx;

// A stop signal ends the station within this long of its arrival, whatever
// a drive does: a service manager's kill comes a few seconds after its
// SIGTERM, and saves nothing.
constexpr std::chrono::milliseconds kStopDeadline{4000};

// The simulated rack, kept for the life of the program; at exit the drives'
// states are saved so they keep what the run did to them (into the rack as
// qxrack may have changed it meanwhile, never over its changes).
struct Backend {
    std::unique_ptr<sim::SimMachine> machine;
    std::string folder;
    station::CloseSaves* saves = nullptr;

    ~Backend() {
        if (!machine) return;
        sim::AppendRequestLogFromEnvironment(machine->Rack().Log());
        std::string error;
        if (!machine->Rack().SaveRunChanges(folder, &error))
            std::fprintf(stderr, "Fablane: the simulated rack was not saved: %s\n", error.c_str());
        if (saves) saves->Saved(station::CloseSaves::kRack);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A second station leaves before it makes a window or speaks to a drive.
    const platform::SingleInstanceGuard instance(station::kInstanceName, platform::SingleInstanceGuard::Scope::Machine);
    if (instance.HeldByAnother()) return station::kExitRefused;
    // A guard that cannot be taken keeps no second station out: none runs
    // without it.
    if (instance.state() != platform::SingleInstanceGuard::State::Acquired) {
        std::fprintf(stderr, "Fablane: not started, %s\n", instance.Problem().c_str());
        return station::kExitRefused;
    }
    // Nor does a round run while another program may enumerate the disks,
    // nor a rescan unordered with the panels' redraws.
    if (const std::string why = station::SharedLocksProblem(); !why.empty()) {
        std::fprintf(stderr, "Fablane: not started, %s\n", why.c_str());
        return station::kExitRefused;
    }
    // From here SIGTERM and SIGINT wait for the window, which closes as its
    // close box closes it; they outlive the rack's save at the end.
    platform::StopSignals stopSignals;
    // Before anything is drawn: a drawing never waits for a thread that
    // cannot be made.
    ui::KeepQtPoolThreadsOrExit("Fablane", station::kExitRefused);
    // The window thread may be waiting for a drive that does not answer when
    // a stop signal comes: the signal cancels that wait, and a station still
    // running kStopDeadline after it ends anyway, naming what it did not
    // save. It outlives everything below, the rack's save included.
    station::CloseSaves closeSaves;
    platform::StopDeadline stopDeadline(stopSignals, kStopDeadline, [&closeSaves](int signal) {
        const std::string text = station::StopDeadlineText(signal, static_cast<int>(kStopDeadline.count()),
                                                           closeSaves.NotSaved());
        std::fputs(text.c_str(), stderr);
    });
    const platform::CancelScope windowThread(stopDeadline.Token());

    Backend backend;
    backend.saves = &closeSaves;
    bool simulated = false;
    std::string error;
    backend.machine = sim::InstallBackendFromEnvironment(&simulated, &error);
    if (simulated && !backend.machine) {
        std::fprintf(stderr, "Fablane: the simulated rack does not load: %s\n", error.c_str());
        return station::kExitNoRack;
    }
    if (!simulated) closeSaves.Saved(station::CloseSaves::kRack);
    if (simulated) {
        backend.folder = std::getenv("QX_SIM_RACK");
        sim::InstallRackControl(backend.folder, *backend.machine);
    }

    // Without a display nobody can click: every box is answered by itself.
    ui::UseOffscreenWithoutDisplay();
    ui::DropOffscreenSizeHintWarning();
    QApplication app(argc, argv);
    const bool unattended = ui::NoDisplay();
    const std::vector<std::string> arguments = station::CommandArguments(argc, argv);
    if (unattended) {
        const std::string refusal = station::HeadlessStartRefusal(station::ParseCommandLine(arguments));
        if (!refusal.empty()) {
            std::fprintf(stderr, "%s\n", refusal.c_str());
            return station::kExitNeedsOperator;
        }
    }

    ui::QtPrompter qt;
    station::TInputBoxForm inputBox;
    station::BarcodeFormPrompter interactive(qt, inputBox);
    ui::UnattendedPrompter quiet(stderr);
    ui::Prompter& prompter = unattended ? static_cast<ui::Prompter&>(quiet) : interactive;

    station::MainFormEnv env;
    env.programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
    env.arguments = arguments;
    env.initFunc = station::ParseInitFuncArgs(env.arguments);
    env.unattended = unattended;
    env.closeSaves = &closeSaves;
    env.hooks.programOnRemoteDisk = [folder = env.programFolder] {
        if (!station::OnNetworkFileSystem(folder)) return false;
        // The station ends without a window; this line says why.
        std::fprintf(stderr, "Fablane: %s is on a network file system ([Setting] EnCheckToolOnRemoteDisk)\n",
                     folder.c_str());
        return true;
    };

    int status = 0;
    {
        station::TMainForm form(env, prompter);
        qt.SetParent(&form);
        ui::StopSignalClose stopClose(stopSignals, form);
        switch (form.StartUp()) {
        case station::StartOutcome::Aborted:   // the reason has been shown
        case station::StartOutcome::TooManyPorts:
            return station::kExitRefused;
        case station::StartOutcome::NeedsOperator:   // the line names the settings
            return station::kExitNeedsOperator;
        case station::StartOutcome::Ready:
            break;
        }
        station::TitleResult title;
        if (form.Settings().ShowTitle && !unattended) {
            station::TTitleForm titleForm(form.Settings().ShowTitle, &form);
            titleForm.exec();
            title = titleForm.Result();
        }
        form.show();
        if (station::ApplyTitleResult(title, form.Settings())) form.GlobalParameterToForm();
        form.FormShow();
        status = app.exec();
        form.ShutDown();   // mostly done already by the window's close
        station::UnattendedEnd end = form.EndOfRun();
        end.stopSignal = stopClose.Signal();
        if (status == 0) status = station::StationExitCode(form.Flags().autoExecuteQuit, end);
    }
    return status;
}
