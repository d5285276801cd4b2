/*
 * Holds every part of the station that has no window and wires them together when it is built. The
 * constructor links the results to the failure list and gives the identity steps a callback that
 * saves the counters. MakeRescan must come before StartEngine, because the engine and the
 * device-event watcher both take the rescan it builds. StopEngine drops the watcher first and then
 * the engine, and it frees the slot buffers only when StartEngine allocated them.
 */
#include "station/core/station_core.h"

#include <vector>

#include "platform/device_events.h"
#include "qxlib/settings/settings_file.h"
#include "qxlib/transport/device_slot.h"
#include "station/devices/device_event_watcher.h"
#include "station/devices/port_rescan.h"
#include "station/run/production_hooks.h"
#include "station/run/run_start.h"
#include "station/settings/settings_load.h"

namespace qx::station {

// Members are built in their declared order, so programFolder_ is already set when mes_ reads it,
// and settings_, tables_ and config_ exist before steps_ and results_ take references to them.
StationCore::StationCore(std::string programFolder, ui::Prompter& prompter)
    : programFolder_(std::move(programFolder)),
      prompter_(prompter),
      tables_(StationPortTables()),
      mes_(MesClientFromEnvironment(programFolder_)),
      steps_(settings_, barcodes_, LocalDate, tables_),
      results_(ResultSources{settings_, tables_.Active(), tables_.CountField(), config_, prompter_}) {
    windowState_.ProgramFolder = programFolder_;
    windowState_.IniPath = programFolder_ + kSettingsFileName;
    state_.programFolder = programFolder_;
    results_.ReportFailuresTo(failures_);
    // The callback writes each file in turn and stops at the first failure, so later files are not
    // written; why then names the failing path and its reason.
    steps_.KeepCountersWith([this](std::string* why) {
        // The files a round's end and the close save, each written whole or
        // not at all: the next start reads the program folder's, whichever
        // file the settings came from.
        std::vector<std::string> paths{ResolveProgramPath(programFolder_, windowState_.IniPath)};
        // A settings file loaded from another folder leaves two files to write: the resolved path
        // plus the program folder's copy. A path that already contains the settings file name
        // writes only itself.
        if (windowState_.IniPath.find(kSettingsFileName) == std::string::npos)
            paths.push_back(programFolder_ + kSettingsFileName);
        for (const std::string& path : paths) {
            std::string reason;
            // A return value of 1 counts as success here; any other value fails the save.
            if (SaveGlobalParameter(path, settings_, config_, &reason) == 1) continue;
            if (why) *why = path + " (" + reason + ")";
            return false;
        }
        return true;
    });
}

StationCore::~StationCore() { StopEngine(); }

void StationCore::TakeCommandLine(const CommandLineFlags& flags) {
    state_.autoExecute = flags.autoExecute;
    state_.autoExecuteQuit = flags.autoExecuteQuit;
    state_.captureAppImage = flags.captureAppImage;
}

PortRescan& StationCore::MakeRescan(StationView& view, RescanWindow& window) {
    // The active table is emptied before the rescan is built, so its first scan fills an empty
    // table.
    ClearPortTable(tables_.Active());
    rescan_ = std::make_unique<PortRescan>(
        RescanContext{settings_, config_, view, window, prompter_, barcodes_, mes_, activity_, tables_});
    return *rescan_;
}

RunStart& StationCore::StartEngine(StationView& view, PortView& ports) {
    // The flag is remembered so that StopEngine frees the buffers only after they were allocated.
    slotsAllocated_ = AllocDeviceSlotBuffers();
    engine_ = std::make_unique<RunStart>(
        EngineParts{view, ports, results_, *rescan_, identity_, prompter_, ops_, state_, activity_, tables_});
    InstallProductionHooks(engine_->Controller(), programFolder_);
    // The watcher is created last and reset first in StopEngine, so no device event reaches the
    // rescan while the engine is being torn down.
    watcher_ = WatchDeviceEvents(platform::OpenDeviceEvents(), *rescan_);
    return *engine_;
}

void StationCore::StopEngine() {
    watcher_.reset();
    engine_.reset();
    // The flag is cleared after freeing, so a second call frees nothing.
    if (slotsAllocated_) FreeDeviceSlotBuffers();
    slotsAllocated_ = false;
}

void StationCore::ClearBarcodePrompts() {
    barcodes_.SnPromptBusy = barcodes_.WwnPromptBusy = barcodes_.PpidPromptBusy = 0;
}

}  // namespace qx::station
