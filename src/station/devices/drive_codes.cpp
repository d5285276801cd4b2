// The bar codes of the drives on the ports: kept for the drive they were
// scanned for through rescans, the station's own switches and the firmware
// a round leaves; asked for when a drive is new on its port.
#include <algorithm>
#include <array>

#include "qxlib/base/debug_print.h"
#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/discovery/port_record.h"
#include "qxlib/settings/global_parameter.h"
#include "station/activity/station_activity.h"
#include "station/devices/port_rescan.h"
#include "station/identity/barcode_store.h"
#include "station/views/rescan_window.h"

namespace qx::station {
namespace {

// Per-port bar codes are kept for the drive they were scanned for.
bool CodesOn(const GlobalParameter& s) { return s.EnBarCode || s.EnPPID || s.EnBarCodeWWN; }

template <std::size_t N>
bool Empty(const std::array<char, N>& code) {
    return code[0] == '\0';
}

}  // namespace

void PortRescan::ForgetCodes(int port) {
    BarcodeState& b = ctx_.barcodes;
    const auto p = static_cast<std::size_t>(port);
    b.PortBarcodeSN[p].fill('\0');
    b.PortBarcodeWWN[p].fill('\0');
    b.PortBarcodePPID[p].fill('\0');
    known_[p] = {};
}

void PortRescan::ForgetCodesOfOtherDrive(int port) {
    if (!CodesOn(ctx_.settings)) return;
    PortRecord& rec = Active(port);
    KnownDrive& known = known_[static_cast<std::size_t>(port)];
    DriveKey now = ReadDriveKey(port, rec, Scanned(port));
    if (known.key && (SameDrive(*known.key, now) || CameBackWithGivenSerial(now, known.givenSerial))) {
        known.key = std::move(now);
        return;
    }
    // New on the port, or another drive put in between two looks: what the
    // port held belongs to the drive that left.
    if (known.key) DebugPrint("Port %d: another drive than its codes were scanned for\r\n", port + 1);
    ForgetCodes(port);
    rec.SerialNumber[0] = rec.Wwn[0] = rec.Ppid[0] = '\0';
    known.key = std::move(now);
}

void PortRescan::KeepDrivesThroughSwitch(const std::vector<int>& ports) {
    if (!CodesOn(ctx_.settings)) return;
    for (int p : ports) {
        KnownDrive& known = known_[static_cast<std::size_t>(p)];
        if (Active(p).Connected && known.key) known.key = ReadDriveKey(p, Active(p), Scanned(p));
    }
}

void PortRescan::NoteSerialGiven(int port, std::string_view serial) {
    if (port < 0 || port >= kPortCount) return;
    known_[static_cast<std::size_t>(port)].givenSerial = std::string(serial);
}

bool PortRescan::LacksCode(int port) const {
    const GlobalParameter& s = ctx_.settings;
    if (s.BarCodeInputMode != 0) return false;
    const BarcodeState& b = ctx_.barcodes;
    const auto p = static_cast<std::size_t>(port);
    return (s.EnBarCode && Empty(b.PortBarcodeSN[p])) || (s.EnPPID && Empty(b.PortBarcodePPID[p])) ||
           (s.EnBarCodeWWN && Empty(b.PortBarcodeWWN[p]));
}

int PortRescan::LookBeforeRound() {
    MatchPorts();
    if (!CodesOn(ctx_.settings)) return -1;
    for (int p = 0; p < ScannedPorts(); ++p) {
        if (!Active(p).Connected) continue;
        ForgetCodesOfOtherDrive(p);
        // Inside a round: an entry here must not start another one after it.
        AskMissingCodes(p, false);
    }
    for (int p = 0; p < ScannedPorts(); ++p)
        if (Active(p).Connected && LacksCode(p)) return p;
    return -1;
}

void PortRescan::AskBarcode() {
    // The dialog runs the window's events: whatever comes meanwhile asks the
    // station what it is doing. A station closing asks nobody.
    ActivityScope asking(ctx_.activity, Activity::Asking);
    if (!asking.Entered()) return;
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

}  // namespace qx::station
