// Fablane: the mass-production station (its single-bank build as well).
#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "station/entry/command_line.h"
#include "station/entry/exit_codes.h"
#include "station/entry/headless_start.h"
#include "station/entry/network_folder.h"
#include "station/entry/title_serial.h"
#include "station/forms/input_box_form.h"
#include "station/forms/main/main_form.h"
#include "station/forms/main/station_process.h"
#include "station/forms/settings/settings_area.h"
#include "station/forms/title_form.h"
#include "ui/display.h"
#include "ui/offscreen_warning_filter.h"
#include "ui/unattended_prompter.h"
#include "ui/widgets/qt_prompter.h"
#include "ui/widgets/stop_signal_close.h"

using namespace qx;

int main(int argc, char** argv) {
    // Everything before the window: the one station of the PC, its locks,
    // the stop signals and their deadline, and the rack, saved at the end.
    station::StationProcess process;
    if (const int refused = process.Begin("Fablane")) return refused;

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
    env.closeSaves = &process.Saves();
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
        ui::StopSignalClose stopClose(process.StopSignals(), form);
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
