// Sondrel: the drive information utility.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/raw_rights.h"
#include "platform/device_events.h"
#include "platform/linux/scsi_rescan.h"
#include "platform/single_instance.h"
#include "platform/stop_signals.h"
#include "sim/control/rack_control.h"
#include "sim/rack/request_log_text.h"
#include "sim/rack/sim_machine.h"
#include "ui/display.h"
#include "ui/offscreen_warning_filter.h"
#include "ui/qt_pool_threads.h"
#include "ui/unattended_prompter.h"
#include "ui/widgets/qt_prompter.h"
#include "ui/widgets/stop_signal_close.h"
#include "utility/forms/dvc_chk_form.h"
#include "utility/forms/guarded_application.h"
#include "utility/forms/main_form.h"
#include "utility/forms/splash_form.h"
#include "utility/device_change_watcher.h"
#include "utility/drive_page_set.h"
#include "utility/unattended_run.h"

namespace {

using namespace qx::utility;

constexpr char kInstanceName[] = "QXUtil";
constexpr char kNoRightsMessage[] =
    "Sondrel needs root or the CAP_SYS_RAWIO capability to send commands to the drives.";

// The simulated machine, reloaded from its folder by the Scan button. Its
// drives keep what is written to them as it is written; at exit their
// journals are folded into their state files.
struct Backend {
    std::unique_ptr<qx::sim::SimMachine> machine;
    std::string folder;

    ~Backend() {
        std::string error;
        if (machine && !machine->Rack().SaveRunChanges(folder, &error))
            std::fprintf(stderr, "Sondrel: the simulated rack was not saved: %s\n", error.c_str());
    }

    void LogRequests() {
        if (machine) qx::sim::AppendRequestLogFromEnvironment(machine->Rack().Log());
    }
    int Rescan() {
        if (!machine) return qx::platform::linux_scsi::RescanScsiHosts();
        std::string error;
        auto fresh = qx::sim::SimMachine::LoadFolder(folder, &error, qx::sim::FolderUse::Serve);
        if (!fresh) return EIO;
        LogRequests();
        fresh->Install();
        machine = std::move(fresh);
        return 0;
    }
};

// Serves the window's events (its posted calls, the stop signals, device
// changes) until no drive operation runs, or the window has closed.
void WaitForDrives(TMainForm& form) {
    QEventLoop loop;
    QObject::connect(&form, &TMainForm::DriveWorkEnded, &loop, &QEventLoop::quit);
    while (form.Logic().Busy() && form.isVisible()) loop.exec();
}

int RunUnattended(TMainForm& form, const CommandLine& words, const qx::ui::StopSignalClose& stopClose) {
    WaitForDrives(form);   // the scan
    if (stopClose.Signal() != 0) return kExitSignalBase + stopClose.Signal();
    std::string error;
    const int row = UnattendedRow(words, form.Logic().List(), &error);
    if (row < 0) {
        std::fputs(error.c_str(), stderr);
        return kExitNoDrive;
    }
    form.SelectRow(row);
    WaitForDrives(form);   // the read, and the words it reached
    if (stopClose.Signal() != 0) return kExitSignalBase + stopClose.Signal();
    const CommandOutcome& outcome = form.Logic().Outcome();
    if (outcome.DrivesChanged)
        std::fputs("Sondrel: the drives changed while the drive was read: nothing was tested or dumped\n", stderr);
    if (outcome.DumpRan && outcome.DumpWritten) std::printf("%s\n", outcome.DumpPath.c_str());
    if (outcome.DumpRan && !outcome.DumpWritten)
        std::fprintf(stderr, "Cannot write %s (%s)\n", outcome.DumpPath.c_str(), outcome.DumpError.c_str());
    if (outcome.DumpRan && outcome.DumpWritten && !outcome.DumpNotRead.empty())
        std::fprintf(stderr, "Sondrel: %s is not whole: not read from the drive: %s\n", outcome.DumpPath.c_str(),
                     JoinedNotRead(outcome.DumpNotRead).c_str());
    std::fflush(stdout);
    return UnattendedExitStatus(words, outcome);
}

int RunSondrel(GuardedApplication& app, qx::ui::Prompter& prompter, qx::platform::StopSignals& stopSignals,
               bool unattended, int argc, char** argv) {
    Backend backend;
    bool simulated = false;
    std::string error;
    backend.machine = qx::sim::InstallBackendFromEnvironment(&simulated, &error);
    if (simulated && !backend.machine) {
        std::fprintf(stderr, "Sondrel: the simulated rack does not load: %s\n", error.c_str());
        return kExitNoDrive;
    }
    if (simulated) {
        backend.folder = std::getenv("QX_SIM_RACK");
        // qxrack's plug and unplug reach the machine loaded at the time.
        qx::sim::InstallRackControl(backend.folder, [&backend]() -> qx::sim::SimMachine& { return *backend.machine; });
    }
    if (!simulated && !qx::platform::linux_rights::CanSendRawCommands()) {
        prompter.Error(kNoRightsMessage);
        return kExitNoDrive;
    }

    UtilityEnvironment env;
    env.ProgramFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    // A Sondrel.ini that is there but cannot be read is not taken for a
    // missing one: the start stops, the file as it was.
    std::string refusal;
    const std::optional<UtilitySettings> settings = LoadUtilitySettings(env.ProgramFolder, &refusal);
    if (!settings) {
        if (unattended)
            std::fprintf(stderr, "%s\n", refusal.c_str());
        else
            prompter.Error(refusal);
        return kExitFailed;
    }
    env.Settings = *settings;
    env.Words = CommandLine::FromMain(argc, argv);
    env.Rescan = [&backend] { return backend.Rescan(); };
    QCoreApplication::setApplicationName(kCaption);

    DrivePageSet pages;
    TSplashForm splash;
    TMainForm form(env, prompter, pages, &splash);
    if (auto* qt = dynamic_cast<qx::ui::QtPrompter*>(&prompter)) qt->SetParent(&form);
    // A stop signal closes the window as its close box does, with or
    // without a display: the drive operation under way gives up its
    // requests, and the program ends within a few seconds whatever the drive
    // does.
    qx::ui::StopSignalClose stopClose(stopSignals, form);
    // Drives plugged in or pulled: the list follows them.
    const auto deviceChanges = WatchDeviceChanges(qx::platform::OpenDeviceEvents(), form.Logic());
    TDvcChkForm dvcChk;
    form.show();

    int status = kExitDone;
    if (unattended)
        status = app.Failed() ? kExitFailed : RunUnattended(form, env.Words, stopClose);
    else if (form.isVisible()) {
        const int loopStatus = app.exec();
        status = WindowExitStatus(loopStatus, stopClose.Signal());
    }
    backend.LogRequests();
    // Nobody saw the error: the exit status tells it.
    if (unattended && app.Failed() && stopClose.Signal() == 0) status = kExitFailed;
    if (form.Logic().DriveThreadRunning()) {
        // A request the kernel still holds (it ends at its time-out): the
        // program ends without it, its objects left as they are, since the
        // thread still names them.
        std::fputs("Sondrel: a drive did not answer its request; ended without waiting for it.\n", stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A second instance leaves before it makes a window or speaks to a drive.
    // One utility per user: each login runs its own.
    const qx::platform::SingleInstanceGuard instance(kInstanceName, qx::platform::SingleInstanceGuard::Scope::User);
    if (instance.HeldByAnother()) {
        std::fputs("Sondrel is already running.\n", stderr);
        return kExitRunning;
    }
    if (instance.state() != qx::platform::SingleInstanceGuard::State::Acquired) {
        std::fprintf(stderr, "Sondrel: not started, %s\n", instance.Problem().c_str());
        return kExitFailed;
    }
    // SIGTERM and SIGINT close the window as its close box does.
    qx::platform::StopSignals stopSignals;
    // Before anything is drawn: a drawing never waits for a thread that
    // cannot be made.
    qx::ui::KeepQtPoolThreadsOrExit("Sondrel", kExitFailed);
    // Without a display nobody can click: the command-line words act by
    // themselves.
    qx::ui::UseOffscreenWithoutDisplay();
    qx::ui::DropOffscreenSizeHintWarning();
    GuardedApplication app(argc, argv);
    const bool unattended = qx::ui::NoDisplay();
    if (unattended) {
        const std::string refusal = HeadlessStartRefusal(CommandLine::FromMain(argc, argv));
        if (!refusal.empty()) {
            std::fprintf(stderr, "%s\n", refusal.c_str());
            return kExitNoCommand;
        }
    }
    std::unique_ptr<qx::ui::Prompter> prompter;
    if (unattended)
        prompter = std::make_unique<qx::ui::UnattendedPrompter>();
    else
        prompter = std::make_unique<qx::ui::QtPrompter>();
    // An error nothing else handled: shown in a dialog and the window goes
    // on; without a display printed, and the program ends with status 1.
    app.SetReport([&](const std::string& text) {
        if (unattended)
            std::fprintf(stderr, "%s\n", text.c_str());
        else
            prompter->Error(text);
    });
    try {
        return RunSondrel(app, *prompter, stopSignals, unattended, argc, argv);
    } catch (...) {
        app.Report(CurrentExceptionText());
        return kExitFailed;
    }
}
