#include "station/run/run_controller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <span>
#include <string>

#include "platform/clock.h"
#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/base/switches.h"
#include "qxlib/error_items/item_numbers.h"
#include "qxlib/format/fat32_format.h"
#include "qxlib/programs/program_paths.h"
#include "qxlib/transport/device_slot.h"
#include "station/activity/station_activity.h"
#include "station/panels/yield_booking.h"
#include "station/run/elapsed_text.h"
#include "station/run/scanned_serials.h"
#include "station/threads/thread_start.h"

namespace qx::station {

namespace {

constexpr char kMsgDeviceCount[] = "Please Make sure the Connection devices Number!!";
constexpr int kFormatRetriesPerDrive = 5;

void ProcessEventsOnce() { QCoreApplication::processEvents(); }

// The operator's line as it always read, then which count is off.
std::string DeviceCountText(int connected, int wanted) {
    std::string text = std::string(kMsgDeviceCount) + "\n";
    if (connected == 0) return text + "No drive was found on the station's USB ports.";
    return text + std::to_string(connected) + " drive(s) connected, [Setting] ConnectDevNum asks for " +
           std::to_string(wanted) + ".";
}

std::string NoCodeText(int port) {
    return "No bar code was scanned for the drive on port " + std::to_string(port + 1) +
           ": press Refresh, scan its code, then START.";
}

// A fixed serial the drive would carry cut, in the words of the missing one.
std::string LongReMPSerialText(int port, std::size_t carried) {
    char text[96];
    std::snprintf(text, sizeof text, "Please Make sure the PortSN%2.2d has no more than %zu characters!!!", port + 1,
                  carried);
    return text;
}

}  // namespace

void ResetForRun(PortRecord& record) {
    for (std::size_t i = 1; i < record.StepStatus.size(); ++i) record.StepStatus[i] = kStepOff;
    record.BadUnitCount = 0;
    record.BadUnitIndex = 0;
    record.OverallResult = kResultNone;
    record.PendingYield = 0;
}

void MarkStopped(int port, PortRecord& record) {
    // The item's detail text belongs to this stop, not to an older run.
    const std::span<char> text = ItemText(port, item::kPreformat);
    std::fill(text.begin(), text.end(), '\0');
    record.StepStatus[item::kPreformat] = kStepFailed;
    record.ErrorCode = record.DisplayCode = item::kPreformat;
    record.OverallResult = kResultFail;
}

RunController::RunController(EngineParts parts, BatchFlags& batch) : parts_(parts), batch_(batch) {}

RunController::~RunController() {
    // Shutting down: a worker still running is cancelled, not waited out,
    // and its thread is joined before anything it uses goes away.
    for (int p = 0; p < kPortCount; ++p) workers_[p].Kill(nullptr);
    workers_.JoinAll();
}

int RunController::Refuse(const std::string& text) {
    parts_.prompter.Information(kMsgCaption, text);
    StopAnimation();
    return 0;
}

void RunController::StopAnimation() {
    if (!animating_) return;
    animating_ = false;
    parts_.station.SetWaitAnimation(false);
}

std::uint64_t RunController::ElapsedSeconds() const { return (platform::TickMs() - startTick_) / 1000; }

int RunController::RunProduction(const RoundMode& mode, const RoundControls& controls) {
    StationView& view = parts_.station;
    GlobalParameter& settings = parts_.state.settings;
    RunInfo run;
    run.startTime = std::time(nullptr);
    run.batchRound = mode.batchRound;
    run.testedTotalAtStart = settings.TotalTestCount;
    startTick_ = platform::TickMs();

    if (parts_.rescan.ConnectedCount() != 0) {
        view.SetWaitAnimation(true);
        animating_ = true;
        ProcessEventsOnce();
    }
    // Every check that may refuse the round comes before anything is sent
    // that changes a drive: a refused round leaves each drive as it was (a
    // produced drive in its firmware). The look matches the ports again and
    // asks a drive that no refresh asked for its bar code (plugged or
    // swapped since, a refresh put off under a prompt, the next round of a
    // batch): a drive still without one is not produced with another's
    // code or the counter's serial.
    const int unscanned = parts_.rescan.LookBeforeRound();
    int connected = parts_.rescan.ConnectedCount();
    if (connected == 0 || (settings.ConnectDevNum != 0 && settings.ConnectDevNum != connected))
        return Refuse(DeviceCountText(connected, settings.ConnectDevNum));
    if (unscanned >= 0) return Refuse(NoCodeText(unscanned));
    if (settings.EnBarCode && settings.BarCodeInputMode == 0 && !ScannedSerialsUnique(parts_.tables, parts_.identity))
        return Refuse(kMsgSerialNotUnique);
    if (!mode.tableMode) {
        const int missing = parts_.identity.CheckReMPSerials();
        if (missing >= 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Please Make sure the PortSN%2.2d does exist!!!", missing + 1);
            return Refuse(text);
        }
        if (const int tooLong = parts_.identity.LongReMPSerial(); tooLong >= 0)
            return Refuse(LongReMPSerialText(tooLong, parts_.identity.CarriedSerialChars()));
    }

    // A firmware update keeps each drive's own serial: read from the drives
    // as this round matched them, while their firmware still runs (the
    // switch below puts them in their loader).
    if (settings.EnUpdateFirmwareMode) parts_.identity.ReadDriveSerials();
    if (!parts_.activity.RoundStopped()) parts_.rescan.WaitDevicesReady();
    connected = parts_.rescan.ConnectedCount();
    FormatOpenRetries = kFormatRetriesPerDrive * connected;
    ProcessEventsOnce();
    view.FormToGlobalParameter();
    view.ChangeGlobalParameter();
    view.GlobalParameterToForm();

    if (mode.tableMode) {
        for (int p = 0; p < parts_.tables.Limit(); ++p)
            if (parts_.tables.Active(p).Connected) return TableOperation(p, controls);
        StopAnimation();
        return 1;
    }

    ProcessEventsOnce();
    if (parts_.activity.RoundStopped()) {
        // STOP came while the drives were looked at or made ready: no worker
        // starts, no serial number is taken, and each drive is logged as
        // stopped.
        for (int p = 0; p < parts_.tables.Limit(); ++p) {
            PortRecord& rec = parts_.tables.Active(p);
            if (!rec.Connected) continue;
            ResetForRun(rec);
            MarkStopped(p, rec);
        }
    } else {
        ActivityScope running(parts_.activity, Activity::Running);
        parts_.identity.TakeQueuedSerial(mode.rebuildOnly);
        if (std::string why; !parts_.identity.IssueRoundIdentities(connected, mode.rebuildOnly, controls, &why))
            return Refuse(why);
        // Decided on every run, so a run without special mode never inherits it.
        SkipEarlyBadCount = parts_.state.specialMode && !settings.TestItemEnable[7] && settings.TestItemEnable[8];
        // Every worker boots the diagnostic program from the same place.
        SetGdpImagePath(parts_.state.programFolder + "GDP.bin");
        StartWorkers(mode, controls, connected);
        Poll();
    }
    StopAnimation();
    run.unwrittenReports = TakeUnwritten();

    view.ShowSerialCounters(settings.SerialNum, settings.UID);
    const bool logged = parts_.results.WriteProductionLog(run);
    // Every worker has ended: each drive's result is final, and counted
    // here, once (a stopped or timed-out drive left nothing pending), logged
    // or not. The counters go to disk at once, so a station that ends
    // without its close keeps every count.
    if (BookFinishedDrives(parts_.tables.Active(), parts_.tables.Count(), settings)) view.SaveYieldCounters();
    if (!logged) return 1;
    view.SetElapsedText(ElapsedText(ElapsedSeconds()));
    parts_.results.WriteErrorDumps(run);
    view.UpdateDrawPanel();
    if (settings.SNErrReuse) parts_.identity.RebuildSnReuseQueue(run.failedDownloadSerials);
    if (mode.rebuildOnly && controls.rebuildClose) {
        for (int p = 0; p < parts_.tables.Limit(); ++p) {
            const PortRecord& rec = parts_.tables.Active(p);
            if (!rec.Connected) continue;
            if (rec.OverallResult == kResultPass) {
                parts_.prompter.Information(kMsgCaption, "Rebuild O.K., Close the AP");
                view.CloseWindow();
            }
            break;
        }
    }
    if (parts_.state.captureAppImage) parts_.results.CaptureWindowImage(run);
    return 1;
}

void RunController::StartWorkers(const RoundMode& mode, const RoundControls& controls, int connected) {
    int started = 0;
    std::vector<int> notStarted;   // the ports without a worker
    std::string why;
    for (int p = 0; p < parts_.tables.Limit() && started < connected; ++p) {
        PortRecord& rec = parts_.tables.Active(p);
        if (!rec.Connected) continue;
        // The serial this round gave the port: a drive that comes back with
        // it later is the one produced here.
        parts_.rescan.NoteSerialGiven(p, FixedTextView(rec.SerialNumber));
        lastStartedPort_ = p;
        if (!StartWorker(p, mode, controls, &why)) {
            // No thread: the port fails as one that never answered, and
            // nothing waits for it.
            ResetForRun(rec);
            rec.ErrorCode = rec.DisplayCode = item::kTimeout;
            rec.OverallResult = kResultFail;
            notStarted.push_back(p);
        }
        ++started;
    }
    if (notStarted.empty()) return;
    TellThreadNotStarted(parts_.prompter, "Fablane: no thread could be started for the worker of " +
                                              PortsText(notStarted) + " (" + why + "): " +
                                              (notStarted.size() == 1 ? "it fails" : "they fail") +
                                              " with T00 (Timeout)");
}

bool RunController::StartWorker(int port, const RoundMode& mode, const RoundControls& controls, std::string* why) {
    PortRun& run = workers_[port];
    run.Join();   // the port's previous thread, killed or not, is gone first
    PortRecord& rec = parts_.tables.Active(port);
    ResetForRun(rec);

    WorkerContext ctx;
    ctx.settings = parts_.state.settings;
    ctx.config = parts_.state.config;
    ctx.binFiles = parts_.state.downloadFiles;
    ctx.controls = controls;
    WorkerSetup setup;
    setup.port = port;
    setup.rebuildOnly = mode.rebuildOnly;
    setup.specialMode = parts_.state.specialMode;
    setup.watchdogMs = watchdogMs_.value_or(parts_.state.settings.TimeOut);
    setup.programFolder = parts_.state.programFolder;
    setup.barcodeSerial = parts_.identity.PortBarcodeSerial(port);

    const auto slot = static_cast<std::size_t>(port);
    unwritten_[slot].clear();
    channels_[slot] =
        std::make_unique<PortChannel>(port, run, rec, parts_.ports, parts_.station, unwritten_[slot], &context_);
    runners_[slot] = std::make_unique<ProductionWorker>(setup, std::move(ctx), parts_.ops, *channels_[slot], hooks_, batch_);
    ProductionWorker* worker = runners_[slot].get();
    PortChannel* channel = channels_[slot].get();
    const unsigned generation = run.Generation() + 1;
    awaiting_[slot] = run.Start(
        [this, worker, channel, &run, port, generation] {
            worker->Run();
            run.Finish();
            channel->PostEnded([this, port, generation] { WorkerEnded(port, generation); });
        },
        workers_.Launcher(), why);
    return awaiting_[slot];
}

std::vector<UnwrittenFile> RunController::TakeUnwritten() {
    std::vector<UnwrittenFile> all;
    for (std::vector<UnwrittenFile>& port : unwritten_) {
        // Fifty drives that cannot make the same folder name it once.
        for (UnwrittenFile& f : port)
            if (std::none_of(all.begin(), all.end(), [&](const UnwrittenFile& a) { return a.path == f.path; }))
                all.push_back(std::move(f));
        port.clear();
    }
    return all;
}

void RunController::WorkerEnded(int port, unsigned generation) {
    if (workers_[port].Generation() == generation) awaiting_[static_cast<std::size_t>(port)] = false;
    WorkerLeft();
}

bool RunController::AnyRunning() const {
    // A killed worker no longer counts, whenever its thread ends.
    for (int p = 0; p < parts_.tables.Limit(); ++p)
        if (parts_.tables.Active(p).Connected && awaiting_[static_cast<std::size_t>(p)] &&
            workers_[p].State() != WorkerState::Killed)
            return true;
    return false;
}

void RunController::WorkerLeft() {
    if (loop_ && !AnyRunning()) loop_->quit();
}

void RunController::Poll() {
    if (!AnyRunning()) return;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, &loop,
                     [this] { parts_.station.SetElapsedText(ElapsedText(ElapsedSeconds())); });
    tick.start();
    loop_ = &loop;
    // A worker may have ended between the check and the loop: its queued
    // call arrives inside the loop and ends it.
    QTimer::singleShot(0, &loop, [this] { WorkerLeft(); });
    loop.exec();
    loop_ = nullptr;
}

}  // namespace qx::station
