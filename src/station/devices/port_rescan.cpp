#include "station/devices/port_rescan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "qxlib/base/debug_print.h"
#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/base/switches.h"
#include "qxlib/discovery/bridge_type.h"
#include "qxlib/discovery/port_record.h"
#include "qxlib/discovery/usb_topology.h"
#include "qxlib/settings/global_parameter.h"
#include "qxlib/settings/settings_switches.h"
#include "qxlib/tables/kept_data.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/vendor_access/firmware_mode.h"
#include "qxlib/vendor_access/identify_capacity.h"
#include "station/activity/station_activity.h"
#include "station/devices/delay_with_messages.h"
#include "station/devices/disk_clash_text.h"
#include "station/devices/vendor_mode_switches.h"
#include "station/ports/port_scan_lock.h"
#include "station/views/rescan_window.h"
#include "station/views/station_view.h"
#include "ui/prompter.h"

namespace qx::station {
namespace {

constexpr std::size_t kKeptDataBufferSize = 128 * 1024;

DeviceSlot& Slot(int port) { return DeviceSlots[static_cast<std::size_t>(port)]; }

// 1 "ide", 2 "scsi", 3 "usbstor"; 0 when none of them is in the path.
int PathKindOf(const char* path) {
    if (ContainsString(path, "ide")) return 1;
    if (ContainsString(path, "scsi")) return 2;
    if (ContainsString(path, "usbstor")) return 3;
    return 0;
}

// A port the scan found present takes its presence and device instance
// from the scan, not yet connected; false when the scan did not find it.
bool TakeScanPresence(PortRecord& rec, const PortRecord& scan) {
    if (scan.Present == 0) return false;
    rec.Present = scan.Present;
    std::memcpy(rec.DeviceInstanceId, scan.DeviceInstanceId, sizeof rec.DeviceInstanceId);
    rec.Connected = 0;
    return true;
}

}  // namespace

int ScannedPorts() { return StationPortTables().Limit(); }

PortRescan::PortRescan(RescanContext context) : ctx_(context), disks_(kMaxDiskDevices) {}

int PortRescan::RescanPorts() {
    const int before = ScannedPorts();
    ClearPortTable(ctx_.tables.Scan());
    ctx_.tables.SetCount(ScanUsbTopology());
    // A port the scan no longer reports is gone: its record and panel
    // texts go with it, so nothing that still reads them sees a drive.
    for (int p = ScannedPorts(); p < before; ++p) {
        ClearPortRecord(Active(p));
        ForgetCodes(p);
        ctx_.window.ClearPortTexts(p);
    }
    int count = kMaxDiskDevices;
    if (EnumUsbDiskInterfaces(disks_, &count, &clashes_) != 1) return 0;
    return count;
}

void PortRescan::SetInterfacePath(int port) {
    const int bridge = GetBridgeChipType(port);
    if (IsSataBridgeType(bridge)) {
        Slot(port).UsbPath = 0;
        DebugPrint("SATA PATH\r\n");
        interfaceWord_ = "SATA";
    } else if (bridge == kBridgeUsbNative) {
        Slot(port).UsbPath = 1;
        DebugPrint("USB PATH\r\n");
        interfaceWord_ = "USB";
    }
    ctx_.window.SetInterfaceWord(interfaceWord_);
    // These bridges need the PIO tunnel; the switches are process-wide, so
    // one such drive sets them for every port until the settings reload.
    if (bridge == kBridgeQ461 || bridge == kBridge05E3) {
        SataBusMode = 1;
        ForcePioTransfer = true;
    }
}

int PortRescan::MatchPorts() {
    const int listCount = RescanPorts();
    connectedCount_ = 0;
    for (int p = 0; p < ScannedPorts(); ++p) {
        PortRecord& rec = Active(p);
        TakeScanPresence(rec, Scanned(p));
        rec.BridgeType = 0;
        if (rec.Present != 1) continue;
        LowerCaseString(rec.DeviceInstanceId);
        for (int j = 0; j < listCount; ++j) {
            DiskDeviceEntry& disk = disks_[static_cast<std::size_t>(j)];
            if (disk.Taken != 0 || std::strcmp(disk.ParentInstanceId, rec.DeviceInstanceId) != 0) continue;
            if (!CopyPortText(rec.DiskPath, disk.InterfaceDetail.DevicePath))
                DebugPrint("disk path of port %d too long: %s\r\n", p, disk.InterfaceDetail.DevicePath);
            rec.DevInst = disk.DevInst;
            rec.ParentDevInst = disk.ParentDevInst;
            Slot(p).InterfacePath = rec.DiskPath;
            Slot(p).UsbPath = 1;
            Slot(p).DirectAta = 0;
            rec.BridgeType = GetBridgeChipType(p);
            disk.Taken = 1;
            SetInterfacePath(p);
            break;
        }
        if (rec.BridgeType != 0) {
            SetVendorFeature(p, true);
            rec.Connected = 1;
            ++connectedCount_;
            if (const int kind = PathKindOf(rec.DiskPath)) rec.PathKind = kind;
            rec.CapacityMB = static_cast<int>(GetCapacityMB(p));
        } else {
            rec.Connected = 0;
        }
    }
    TellDiskClashes();
    return connectedCount_;
}

void PortRescan::TellDiskClashes() {
    const std::string text = DiskClashText(clashes_, ctx_.tables.ScannedActive());
    if (text == toldClashes_) return;
    toldClashes_ = text;
    if (text.empty()) return;
    DebugPrint("%s", text.c_str());
    ctx_.prompter.Warning(text);
}

void PortRescan::WaitDevicesReady() {
    std::vector<int> looked;
    for (int p = 0; p < ScannedPorts(); ++p)
        if (Active(p).Connected) looked.push_back(p);
    {
        ActivityScope switching(ctx_.activity, Activity::Switching);
        if (switching.Entered())
            ReadyDrivesTogether(looked, launch_, [this] { return ctx_.activity.RoundStopped(); });
    }
    // A stopped round sends nothing more (a drive may hang): it logs the
    // drives its look found.
    if (ctx_.activity.RoundStopped()) return;
    for (int round = 1;; ++round) {
        const int count = MatchPorts();
        if (count == lastDeviceCount_ || round == kMatchingRounds || ctx_.activity.RoundStopped()) break;
        DelayWithMessages(kMatchingPauseMs);
    }
    // A drive that came during the switch was not made ready, nor asked for
    // its code: it waits for the refresh after the round.
    for (int p = 0; p < ScannedPorts(); ++p) {
        if (!Active(p).Connected || std::find(looked.begin(), looked.end(), p) != looked.end()) continue;
        DebugPrint("Port %d: a drive came while the drives were made ready: not in this round\r\n", p + 1);
        Active(p).Connected = 0;
        --connectedCount_;
        ctx_.activity.NoteRefreshAfterRound();
    }
    KeepDrivesThroughSwitch(looked);
}

void PortRescan::KeepDriveData(int port) {
    const GlobalParameter& s = ctx_.settings;
    if (!s.EnKeepEraseCount && !s.EnKeepSmartInfo) return;
    if (IsLoaderDevice(port)) return;
    std::vector<std::uint8_t> buffer(kKeptDataBufferSize);
    if (s.EnKeepEraseCount)
        Slot(port).EraseCountsKept = static_cast<std::uint8_t>(BackupEraseCounts(port, ctx_.flash, buffer, 0));
    if (s.EnKeepSmartInfo) Slot(port).SmartPageKept = BackupSmartInfo(port, ctx_.flash, buffer) ? 1 : 0;
}

void PortRescan::ScheduleRefresh(int ms) {
    ctx_.view.KillTimer(kRescanTimerId);
    ctx_.view.ArmTimer(kRescanTimerId, ms);
    ctx_.activity.SetRefreshDue(true);
}

void PortRescan::RefreshDevices() {
    switch (ctx_.activity.WhenRefresh()) {
    case RefreshWhen::Now:
        break;
    case RefreshWhen::AfterPrompt:
        // Asked for from inside a refresh (its bar-code dialog runs the
        // event loop): come back when it is over instead of rescanning under
        // the prompt that is filling a port record.
        DebugPrint("EnumUSBDevice busy, again later \r\n");
        ScheduleRefresh(kNestedRefreshDelayMs);
        return;
    case RefreshWhen::AfterRound:
        // The round's workers use the port records: once it has ended.
        ctx_.activity.NoteRefreshAfterRound();
        return;
    case RefreshWhen::Never:
        return;
    }
    const GlobalParameter& s = ctx_.settings;
    BarcodeState& b = ctx_.barcodes;
    const bool shared = s.BarCodeInputMode == 1;
    if (s.BarCodeInputMode == 0 &&
        ((s.EnBarCode && b.SnPromptBusy) || (s.EnBarCodeWWN && b.WwnPromptBusy) || (s.EnPPID && b.PpidPromptBusy)))
        return;

    // Recursive for this thread, so the panel redraw inside the refresh
    // takes it again without blocking; without it, no rescan.
    platform::NamedMutexHold hold(PortScanMutex());
    if (!hold.Held()) {
        DebugPrint("EnumUSBDevice refused, the port scan lock cannot be used: %s\r\n", hold.Problem().c_str());
        return;
    }
    ActivityScope refreshing(ctx_.activity, Activity::Refreshing);
    if (!refreshing.Entered()) return;
    // This refresh sees what an armed one would: that one is not due any
    // more (one put off under this refresh's prompts is armed again).
    ctx_.view.KillTimer(kRescanTimerId);
    ctx_.activity.SetRefreshDue(false);

    ctx_.view.SetStartEnabled(false);
    DebugPrint("EnumUSBDevice 1 \r\n");
    RescanPorts();
    for (int p = 0; p < ScannedPorts(); ++p) {
        PortRecord& rec = Active(p);
        if (!TakeScanPresence(rec, Scanned(p))) {
            ClearPortRecord(rec);
            ForgetCodes(p);
            ctx_.window.ClearPortTexts(p);
        }
    }
    ctx_.view.SetSafeRemoveColor(kColorWindowText);
    lastDeviceCount_ = MatchPorts();
    for (int p = 0; p < ScannedPorts(); ++p) {
        if (!Active(p).Connected) continue;
        KeepDriveData(p);
        ForgetCodesOfOtherDrive(p);
        AskMissingCodes(p);
    }
    ctx_.view.UpdateDrawPanel();

    if (lastDeviceCount_ == 0) {
        ctx_.view.SetSafeRemoveColor(kColorGreen);
        ctx_.view.SetStartEnabled(false);
        ctx_.view.UpdateDrawPanel();
        if (shared && SharedBarcodeKind(s) != kBarcodeNone) {
            AskSharedCodes();
            b.BarcodeEntered = 0;
        }
        return;
    }
    DebugPrint("EnumUSBDevice 4 \r\n");
    // A refresh put off meanwhile (a drive changed under a prompt) comes
    // first: START waits for it.
    ctx_.view.SetStartEnabled(ctx_.window.StartAllowed() && !ctx_.activity.RefreshDue() &&
                              (s.ConnectDevNum == 0 || s.ConnectDevNum == lastDeviceCount_));
    if (shared && s.BarCodeInputMaxCnt > lastDeviceCount_ && b.BarcodeEntered == 0 && !b.DialogVisible) AskSharedCodes();
    hold.Release();
    DebugPrint("EnumUSBDevice 5 \r\n");
}

void PortRescan::WMDeviceChange(std::uint32_t event, std::uint32_t deviceType) {
    DebugPrint("DeviceChange in \r\n");
    const bool relevant =
        (event == kDeviceArrival || event == kDeviceRemoveComplete) && deviceType == kDeviceTypeInterface;
    if (!relevant) {
        DebugPrint("DeviceChange out \r\n");
        return;
    }
    switch (ctx_.activity.WhenRefresh()) {
    case RefreshWhen::AfterRound:
        // The round's workers use the port records: no refresh now, but one
        // when it has ended, or a drive pulled, plugged or swapped meanwhile
        // would stay unseen (and unasked for its code).
        ctx_.activity.NoteRefreshAfterRound();
        DebugPrint("DeviceChange during a run: refresh after it \r\n");
        break;
    case RefreshWhen::Never:
        break;
    case RefreshWhen::Now:
    case RefreshWhen::AfterPrompt:
        ctx_.view.SetStartEnabled(false);
        ctx_.view.KillTimer(kRescanTimerId);
        if (event == kDeviceArrival) {
            DebugPrint("Normal Plug-in event captured\r\n");
            ScheduleRefresh(kArrivalRescanDelayMs);
        } else {
            DebugPrint("Normal Unplug event captured\r\n");
            if (ctx_.window.FlashAutoDetectRunning()) {
                DebugPrint("DeviceChange by FlashAutoDetectBtn \r\n");
                ctx_.activity.SetRefreshDue(false);
            } else {
                ScheduleRefresh(kRemovalRescanDelayMs);
            }
        }
        break;
    }
    DebugPrint("DeviceChange out \r\n");
}

void PortRescan::OnDeviceEvent(const platform::DeviceEvent& event) {
    WMDeviceChange(event.kind == platform::DeviceEventKind::Arrival ? kDeviceArrival : kDeviceRemoveComplete,
                   kDeviceTypeInterface);
}

}  // namespace qx::station
