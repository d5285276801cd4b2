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
#include "station/devices/delay_with_messages.h"
#include "station/devices/disk_clash_text.h"
#include "station/devices/vendor_mode_switches.h"
#include "station/identity/barcode_store.h"
#include "station/identity/drive_serial.h"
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

// Per-port bar codes are kept for the drive they were scanned for.
bool CodesOn(const GlobalParameter& s) { return s.EnBarCode || s.EnPPID || s.EnBarCodeWWN; }

// What tells one drive from another on a port: its USB device (the drive's
// own USB serial, or its bridge's), the device node the system made for it
// (new on every arrival, so a drive pulled and plugged back counts as come
// anew), and the serial its IDENTIFY reports (a drive put into the same
// bridge while the bridge stayed on).
std::string DriveKey(const PortRecord& rec, const std::optional<std::string>& identifySerial) {
    std::string key(FixedTextView(rec.DeviceInstanceId));
    key += '|' + std::to_string(rec.ParentDevInst) + '|';
    if (identifySerial) key += *identifySerial;
    return key;
}

template <std::size_t N>
bool Empty(const std::array<char, N>& code) {
    return code[0] == '\0';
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
    std::vector<int> connected;
    for (int p = 0; p < ScannedPorts(); ++p)
        if (Active(p).Connected) connected.push_back(p);
    switching_ = true;
    ReadyDrivesTogether(connected, launch_);
    switching_ = false;
    for (int round = 1;; ++round) {
        const int count = MatchPorts();
        if (count == lastDeviceCount_ || round == kMatchingRounds) break;
        DelayWithMessages(kMatchingPauseMs);
    }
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

void PortRescan::ForgetCodes(int port) {
    BarcodeState& b = ctx_.barcodes;
    const auto p = static_cast<std::size_t>(port);
    b.PortBarcodeSN[p].fill('\0');
    b.PortBarcodeWWN[p].fill('\0');
    b.PortBarcodePPID[p].fill('\0');
    b.CodesDrive[p].clear();
}

void PortRescan::ForgetCodesOfOtherDrive(int port) {
    if (!CodesOn(ctx_.settings)) return;
    PortRecord& rec = Active(port);
    const std::optional<std::string> identifySerial = ReadIdentifySerial(port);
    std::string key = DriveKey(rec, identifySerial);
    std::string& known = ctx_.barcodes.CodesDrive[static_cast<std::size_t>(port)];
    if (key == known) return;
    // A drive that reports the serial this port gave it is the drive its
    // codes were scanned for, come back in its firmware after its round (a
    // new device node, its own serial now): it keeps them.
    std::string serial = identifySerial.value_or("");
    serial.erase(serial.find_last_not_of(' ') + 1);   // IDENTIFY pads with spaces
    if (!known.empty() && !serial.empty() && serial == FixedTextView(rec.SerialNumber)) {
        known = std::move(key);
        return;
    }
    // Pulled and another put in between two looks: what the port held
    // belongs to the drive that left.
    ForgetCodes(port);
    rec.SerialNumber[0] = rec.Wwn[0] = rec.Ppid[0] = '\0';
    known = std::move(key);
}

bool PortRescan::LacksCode(int port) const {
    const GlobalParameter& s = ctx_.settings;
    if (s.BarCodeInputMode != 0) return false;
    const BarcodeState& b = ctx_.barcodes;
    const auto p = static_cast<std::size_t>(port);
    return (s.EnBarCode && Empty(b.PortBarcodeSN[p])) || (s.EnPPID && Empty(b.PortBarcodePPID[p])) ||
           (s.EnBarCodeWWN && Empty(b.PortBarcodeWWN[p]));
}

int PortRescan::AskCodesBeforeRun() {
    if (!CodesOn(ctx_.settings)) return -1;
    for (int p = 0; p < ScannedPorts(); ++p) {
        if (!Active(p).Connected) continue;
        ForgetCodesOfOtherDrive(p);
        // Inside the run: an entry here must not start another one after it.
        AskMissingCodes(p, false);
    }
    for (int p = 0; p < ScannedPorts(); ++p)
        if (Active(p).Connected && LacksCode(p)) return p;
    return -1;
}

void PortRescan::AskBarcode() {
    BarcodeContext barcode{ctx_.barcodes, ctx_.settings, ctx_.prompter, ctx_.mes, ctx_.tables};
    ShowBarcodeDialog(barcode);
}

// Per-port codes: asked for in per-port mode, copied from the shared codes
// in shared mode.
void PortRescan::AskMissingCodes(int port, bool startAuto) {
    const GlobalParameter& s = ctx_.settings;
    BarcodeState& b = ctx_.barcodes;
    PortRecord& rec = Active(port);
    const auto p = static_cast<std::size_t>(port);
    const bool shared = s.BarCodeInputMode == 1;
    // Per-port mode asks for the code scanned for this drive: a serial the
    // record got from the counter in a run is none.
    const auto missing = [&](const auto& field, const auto& portCode) {
        return shared ? field[0] == '\0' : Empty(portCode);
    };
    // Serial number and PPID: in shared mode every port takes the shared
    // code, otherwise the operator scans one for this port.
    const auto promptFor = [&](auto& field, int kind, auto& busy, auto& portCode, const auto& sharedCode) {
        b.InputBoxPort = port;
        b.InputBoxKind = kind;
        busy = 1;
        portCode.fill('\0');
        if (shared) {
            CopyPortText(field, sharedCode.data());
            std::copy(sharedCode.begin(), sharedCode.end(), portCode.begin());
        } else {
            AskBarcode();
        }
        busy = 0;
        if (s.EnAutoExecuteAfterInputSn && startAuto) ctx_.window.StartAutoExecute();
    };
    if (s.EnBarCode && missing(rec.SerialNumber, b.PortBarcodeSN[p]))
        promptFor(rec.SerialNumber, kBarcodeSn, b.SnPromptBusy, b.PortBarcodeSN[p], b.SharedBarcodeSN);
    if (s.EnPPID && missing(rec.Ppid, b.PortBarcodePPID[p]))
        promptFor(rec.Ppid, kBarcodePpid, b.PpidPromptBusy, b.PortBarcodePPID[p], b.SharedBarcodePPID);
    if (s.EnBarCodeWWN && missing(rec.Wwn, b.PortBarcodeWWN[p])) {
        b.InputBoxPort = port;
        b.InputBoxKind = kBarcodeWwn;
        b.WwnPromptBusy = 1;
        AskBarcode();
        b.WwnPromptBusy = 0;
    }
}

void PortRescan::AskSharedCodes() {
    const BarcodeKind kind = SharedBarcodeKind(ctx_.settings);
    if (kind == kBarcodeNone) return;
    if (!ctx_.barcodes.DialogVisible) {
        ctx_.barcodes.InputBoxKind = kind;
        AskBarcode();
    }
}

void PortRescan::RefreshDevices() {
    if (refreshing_) {
        // Asked for from inside this refresh (its bar-code dialog runs the
        // event loop): come back when it is over instead of rescanning under
        // the prompt that is filling a port record.
        DebugPrint("EnumUSBDevice busy, again later \r\n");
        ctx_.view.KillTimer(kRescanTimerId);
        ctx_.view.ArmTimer(kRescanTimerId, kNestedRefreshDelayMs);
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
    refreshing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{refreshing_};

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
    ctx_.view.SetStartEnabled(ctx_.window.StartAllowed() && (s.ConnectDevNum == 0 || s.ConnectDevNum == lastDeviceCount_));
    if (shared && s.BarCodeInputMaxCnt > lastDeviceCount_ && b.BarcodeEntered == 0 && !b.DialogVisible) AskSharedCodes();
    hold.Release();
    DebugPrint("EnumUSBDevice 5 \r\n");
}

void PortRescan::WMDeviceChange(std::uint32_t event, std::uint32_t deviceType) {
    DebugPrint("DeviceChange in \r\n");
    const bool relevant =
        (event == kDeviceArrival || event == kDeviceRemoveComplete) && deviceType == kDeviceTypeInterface;
    if (relevant && ctx_.window.Busy()) {
        // The run's workers use the port records: no refresh now, but one
        // when the run has ended, or a drive pulled, plugged or swapped
        // meanwhile would stay unseen (and unasked for its code).
        changeDuringRun_ = true;
        DebugPrint("DeviceChange during a run: refresh after it \r\n");
    } else if (relevant) {
        ctx_.view.SetStartEnabled(false);
        ctx_.view.KillTimer(kRescanTimerId);
        if (event == kDeviceArrival) {
            DebugPrint("Normal Plug-in event captured\r\n");
            ctx_.view.ArmTimer(kRescanTimerId, kArrivalRescanDelayMs);
        } else {
            DebugPrint("Normal Unplug event captured\r\n");
            if (ctx_.window.FlashAutoDetectRunning())
                DebugPrint("DeviceChange by FlashAutoDetectBtn \r\n");
            else
                ctx_.view.ArmTimer(kRescanTimerId, kRemovalRescanDelayMs);
        }
    }
    DebugPrint("DeviceChange out \r\n");
}

void PortRescan::OnDeviceEvent(const platform::DeviceEvent& event) {
    WMDeviceChange(event.kind == platform::DeviceEventKind::Arrival ? kDeviceArrival : kDeviceRemoveComplete,
                   kDeviceTypeInterface);
}

}  // namespace qx::station
