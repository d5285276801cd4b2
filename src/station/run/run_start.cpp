#include "station/run/run_start.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "qxlib/base/debug_print.h"
#include "qxlib/error_items/item_numbers.h"
#include "qxlib/settings/settings_switches.h"
#include "qxlib/transport/device_slot.h"
#include "station/activity/station_activity.h"
#include "station/run/scanned_serials.h"

namespace qx::station {

namespace {

constexpr std::uint8_t kLoaderSpeedBits = 14;
constexpr std::size_t kIdentifyBufferBytes = 8 * 1024;
constexpr std::size_t kSpeedByteAt = 152;   // low byte of IDENTIFY word 76
constexpr int kAutoRunGiveUp = 8;
constexpr int kRescanAfterRunMs = 200;
constexpr char kNoStepText[] = "Fablane: every production step is off ([TestItems]): no round was run";

bool Listed(const RoundControls& controls, std::size_t item) {
    for (int i : controls.listedSteps)
        if (static_cast<std::size_t>(i) == item) return true;
    return false;
}

}  // namespace

RunStart::RunStart(EngineParts parts) : parts_(parts), controller_(parts, batch_) {}

void RunStart::Lock() { parts_.station.LockForRun(); }

void RunStart::Restore() { parts_.station.RestoreAfterRun(); }

// A refusal leaves the window waiting for the operator; with nobody to see
// it, a run that was to quit by itself quits now (its message is on the
// console).
void RunStart::EndUnattendedRun() {
    if (unattended_ && parts_.state.autoExecuteQuit) parts_.station.QuitApplication();
}

bool RunStart::Refuse(const std::string& text) {
    parts_.prompter.Information(kMsgCaption, text);
    Restore();
    return false;
}

void RunStart::ExecuteBtnClick() {
    // START from the timer, the button or the command line while a round
    // runs (its poll loop serves the window's events), while a refresh
    // waits for a bar code or before a refresh that is due: a round started
    // there would run inside the other, or produce drives whose codes are
    // not scanned yet.
    if (!parts_.activity.MayStartRound()) {
        DebugPrint("START not taken: the station is %s%s\r\n", StationActivity::Name(parts_.activity.Now()),
                   parts_.activity.RefreshDue() ? ", a refresh is due" : "");
        return;
    }
    RunRounds();
    // A drive plugged, pulled or swapped during the rounds is seen now: the
    // refresh clears a pulled port and asks a new drive for its code.
    if (parts_.activity.TakeRefreshAfterRound()) {
        parts_.station.ArmTimer(kRescanTimerId, kRescanAfterRunMs);
        parts_.activity.SetRefreshDue(true);
    }
}

void RunStart::RunRounds() {
    ActivityScope starting(parts_.activity, Activity::Starting);
    // START was pressed: the automatic start has done what it waited for.
    autoRunRetries_ = 0;
    parts_.station.SetAutoStartTimer(false);
    const bool batchMode = EnBatchMode.load() != 0;
    const int repeatTimes = parts_.station.ReadRoundControls().repeatTimes;
    batch_.Continue = true;
    if (batchMode) batch_.AllPass = true;
    roundsLeft_ = batchMode && repeatTimes > 0 ? repeatTimes : 1;
    roundNotRun_ = resultsLost_ = false;

    while (roundsLeft_ > 0 && batch_.Continue && parts_.activity.Now() != Activity::Closing) {
        Round round = Round::Refused;
        try {
            round = RunRound(batchMode ? repeatTimes : 0, roundsLeft_);
        } catch (const CannotCreateLogDirectory& e) {
            // The run has ended; the operator sees why nothing was logged.
            parts_.prompter.Error(e.what());
            Restore();
            resultsLost_ = true;
            EndUnattendedRun();
            return;
        }
        // A stop holds until its round has ended; the next round (none in a
        // batch) starts afresh.
        if (parts_.activity.Now() == Activity::Stopping) parts_.activity.Enter(Activity::Starting);
        if (round != Round::Ran) roundNotRun_ = true;
        if (round == Round::Refused) {
            EndUnattendedRun();
            return;
        }
        if (parts_.state.autoExecuteQuit) parts_.station.QuitApplication();
        --roundsLeft_;
    }
    if (batchMode) parts_.station.SetBatchPanelColor(batch_.AllPass ? kLime : kRed);
}

RunStart::Round RunStart::RunRound(int repeatTimes, int roundsLeft) {
    StationView& view = parts_.station;
    RoundMode mode;
    if (repeatTimes != 0) {
        mode.batchRound = repeatTimes - roundsLeft + 1;
        view.SetRoundText("Batch Mode Round " + std::to_string(mode.batchRound));
        view.SetBatchPanelColor(kYellow);
    }
    Lock();
    view.FormToGlobalParameter();
    const RoundControls controls = view.ReadRoundControls();
    if (!CheckRound(controls)) return Round::Refused;

    if (controls.rdPageActive) {
        if (controls.claimNew) mode.rebuildOnly = true;
        else if (controls.getDefTable || controls.putDefTable || controls.getLaterTable || controls.putLaterTable)
            mode.tableMode = true;
    }
    Round round = Round::Ran;
    if (!mode.tableMode && !mode.rebuildOnly) round = PrepareDownloadFiles(controls);
    if (round == Round::Refused) return round;

    int result = 1;
    if (round == Round::Ran) {
        const GlobalParameter& s = parts_.state.settings;
        if (s.BarCodeInputMode == 1 && ((s.EnBarCode == 1 && s.EnPPID == 0) || s.EnPPID == 1))
            parts_.identity.SetBarcodeEntered();
        result = controller_.RunProduction(mode, controls);
        if (result == 0) roundNotRun_ = true;   // refused before any worker
        view.FormToGlobalParameter();
        view.SaveSettings();
    }
    Restore();
    // A round without a run leaves START usable so the operator can mend the
    // settings and press it again.
    view.SetStartEnabled(result != 0);
    if (result != 0 && view.StartEnabled()) view.FocusStart();
    return round;
}

bool RunStart::CheckRound(const RoundControls& controls) {
    const GlobalParameter& s = parts_.state.settings;
    if (controls.capacityIndex > 0 && controls.capacityGB != parts_.state.config.RawCapacityGB) {
        for (int p = 0; p < parts_.tables.Limit(); ++p) {
            PortRecord& rec = parts_.tables.Active(p);
            if (!rec.Present) continue;
            for (std::size_t i = 1; i < rec.StepStatus.size(); ++i)
                if (Listed(controls, i)) rec.StepStatus[i] = kStepOff;
            rec.OverallResult = kResultNone;
        }
        return Refuse("Please make sure the Flash parameter selection!");
    }
    if (!parts_.state.specialMode) {
        if (s.Channel < 1 || s.Channel > 4)
            return Refuse("Please check total channel's number, only support 1, 2, 3, and 4 channel");
        if (kSingleBankBuild && s.Bank != 1) return Refuse("Please check total bank's number, only support 1 bank");
        if (!kSingleBankBuild && s.Bank != 1 && s.Bank != 2 && s.Bank != 4 && s.Bank != 8)
            return Refuse("Please check total bank's number, only support 1, 2, 4 and 8 bank");
    }
    if (controls.sataBin && controls.usbBin && s.SNMinLength < 12)
        return Refuse("When mptool download SATA and USB codes to flash simultaneously, the length of SN is'nt less than 12");
    if (s.EnBarCode && !ScannedSerialsUnique(parts_.tables, parts_.identity)) return Refuse(kMsgSerialNotUnique);
    return CheckConnectedDrives();
}

bool RunStart::CheckConnectedDrives() {
    std::vector<std::uint8_t> identify(kIdentifyBufferBytes);
    for (int p = 0; p < parts_.tables.Limit(); ++p) {
        if (!parts_.tables.Active(p).Connected) continue;
        DeviceSlot& slot = DeviceSlots[static_cast<std::size_t>(p)];
        if (parts_.ops.IsLoaderDevice(p)) {
            slot.SataSpeedBits = kLoaderSpeedBits;
            continue;
        }
        if (parts_.ops.HasNtfsPartition(p)) {
            char text[96];
            std::snprintf(text, sizeof text, "Please remove the #%d SSD's disk partition (NTFS) before initialize the SSD.",
                          p + 1);
            return Refuse(text);
        }
        if (parts_.ops.IdentifyDevice(p, identify.data())) {
            slot.SataSpeedBits = identify[kSpeedByteAt];
            DebugPrint("######### - SSD SATA speed 0x%.2X", slot.SataSpeedBits);
        }
    }
    return true;
}

RunStart::Round RunStart::PrepareDownloadFiles(const RoundControls& controls) {
    const GlobalParameter& s = parts_.state.settings;
    bool anyStep = false;
    for (std::uint8_t e : s.TestItemEnable) anyStep = anyStep || e != 0;
    if (!anyStep) {
        // The operator sees START come back at once; a run nobody watches
        // says why it ran nothing.
        if (unattended_) parts_.prompter.Information(kMsgCaption, kNoStepText);
        return Round::Skipped;
    }
    if (!(s.TestItemEnable[8] || s.TestItemEnable[9] || s.TestItemEnable[11])) return Round::Ran;

    std::vector<std::string> files;
    if (controls.sataBin) files.push_back(parts_.state.programFolder + parts_.state.sataBinName);
    if (controls.usbBin) files.push_back(parts_.state.programFolder + parts_.state.usbBinName);
    if (files.empty()) {
        Refuse("At lease one bin file needed!");
        return Round::Refused;
    }
    if (files.size() == 2 && parts_.state.config.FlashGeometry.PagesPerBlock <= 64) {
        Refuse("The Block Page number of flash is too small, then MP can't download SATA and USB codes simultaneously");
        return Round::Refused;
    }
    BinFileList& list = parts_.state.downloadFiles;
    list.Count = static_cast<std::uint8_t>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(files[i], ec);
        // A name the list cannot hold whole is a file the download cannot open.
        if (ec || files[i].size() >= sizeof list.Names[i]) {
            const std::string why = ec ? ec.message()
                                       : "a name of at most " + std::to_string(sizeof list.Names[i] - 1) +
                                             " characters is needed";
            parts_.prompter.Information(kMsgCaption, "Can't open: " + files[i] + " (" + why + ")");
            return Round::Skipped;
        }
        std::memset(list.Names[i], 0, sizeof list.Names[i]);
        std::memcpy(list.Names[i], files[i].c_str(), files[i].size());
        list.SizesKB[i] = static_cast<std::uint32_t>((bytes + 1023) / 1024);
    }
    return Round::Ran;
}

void RunStart::AutoTestTimerTimer() {
    StationView& view = parts_.station;
    view.SetAutoStartTimer(false);
    // Under a bar-code prompt, inside a round or before a due refresh START
    // counts as disabled.
    const bool busy = !parts_.activity.MayStartRound();
    const bool enabled = view.StartEnabled() && !busy;
    if (enabled && parts_.state.autoExecute) {
        autoRunRetries_ = 0;
        ExecuteBtnClick();
    } else if (!enabled && parts_.state.autoExecute) {
        view.SetAutoStartTimer(true);
        ++autoRunRetries_;
    }
    if (autoRunRetries_ > kAutoRunGiveUp) {
        // The press that no longer waits for START still waits for the
        // station: the tick after the last prompt or the round's end presses.
        if (busy) {
            view.SetAutoStartTimer(true);
            return;
        }
        view.SetAutoStartTimer(false);
        ExecuteBtnClick();
    }
}

void RunStart::StopClick() {
    // A round still starting starts no worker; one running ends what it
    // started. Outside a round (or closing) the activity stays.
    if (parts_.activity.InRound()) parts_.activity.Enter(Activity::Stopping);
    for (int p = 0; p < parts_.tables.Limit(); ++p) {
        PortRecord& rec = parts_.tables.Active(p);
        if (!rec.Connected) continue;
        controller_.Workers()[p].Kill([&] {
            parts_.station.KillTimer(p + 1);
            MarkStopped(p, rec);
        });
    }
    if (EnBatchMode.load() && batch_.Continue) {
        batch_.Continue = false;
        batch_.AllPass = false;
    }
    controller_.WorkerLeft();
}

void RunStart::OnTimer(int id) {
    if (id == kRescanTimerId) {
        parts_.station.KillTimer(kRescanTimerId);
        parts_.activity.SetRefreshDue(false);
        // A rescan rewrites the port records and slot paths the workers read:
        // a rescan armed before START (a drive plugged just before the press)
        // waits for the run's end.
        if (parts_.activity.WhenRefresh() == RefreshWhen::AfterRound) {
            parts_.activity.NoteRefreshAfterRound();
            return;
        }
        parts_.rescan.RefreshDevices();
        if (parts_.station.StartEnabled()) parts_.station.FocusStart();
        return;
    }
    if (id < 1 || id > parts_.tables.Limit()) return;
    const int port = id - 1;
    parts_.station.KillTimer(id);
    PortRecord& rec = parts_.tables.Active(port);
    const bool killed = controller_.Workers()[port].Kill([&] {
        rec.ErrorCode = rec.DisplayCode = item::kTimeout;
        rec.OverallResult = kResultFail;
    });
    if (!killed) return;
    parts_.station.UpdateDrawPanel();
    controller_.WorkerLeft();
}

}  // namespace qx::station
