/*
 * Gives the active record of each connected port its serial number, WWN and PPID for a round, and
 * moves the serial and UID counters on. IssueRoundIdentities walks the connected ports in order,
 * calling AssignPortIdentity and then AdvanceSerialNumbers for each. When the keeper refuses the
 * moved counters, it puts back the counters, the reuse queue and the record texts.
 * TakeQueuedSerial decides before a round whether queued serials are handed out. queuedForNext_
 * carries that decision, and queuedIssued_ carries whether the current drive took one, from
 * assigning to advancing.
 */
#include "station/identity/identity_steps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <span>

#include "qxlib/base/debug_print.h"
#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/discovery/port_record.h"
#include "qxlib/settings/global_parameter.h"
#include "qxlib/settings/serial_number.h"
#include "qxlib/transport/vendor_command.h"
#include "qxlib/vendor_access/identify_capacity.h"
#include "station/identity/barcode_buffers.h"
#include "station/identity/barcode_store.h"
#include "station/identity/drive_serial.h"

namespace qx::station {
namespace {

void StepCounter(std::span<char> text, bool decimal) {
    if (decimal) IncDecSerialNumber(text);
    else IncHexSerialNumber(text);
}

}  // namespace

CalendarDate LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r fills the caller's tm, so concurrent callers do not share the static result that
    // std::localtime uses.
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

IdentitySteps::IdentitySteps(GlobalParameter& settings, BarcodeState& barcodes, DateSource today,
                             PortTableHandle& tables)
    : settings_(settings), barcodes_(barcodes), today_(std::move(today)), tables_(tables) {}

void IdentitySteps::ReadDriveSerials() {
    for (int p = 0; p < tables_.Limit(); ++p) {
        PortRecord& rec = tables_.Active(p);
        if (!rec.Connected) continue;
        // What the record held belongs to an earlier round or another drive:
        // a drive whose serial cannot be read keeps none, and its worker
        // fails it rather than produce it without its serial.
        const auto serial = ReadCarriedSerial(p);
        CopyFixedText(rec.SerialNumber, serial.value_or(""));
        if (!serial) DebugPrint("######### - Port %d: the serial number the drive carries cannot be read\r\n", p + 1);
    }
}

// The first connected port whose ReMP serial is kNoReMPSerial, or -1 when there is none or
// EnReMPSN is off.
int IdentitySteps::CheckReMPSerials() {
    if (!settings_.EnReMPSN) return -1;
    for (int p = 0; p < tables_.Limit(); ++p)
        if (tables_.Active(p).Connected && FixedTextView(settings_.ReMPSerialNum[p]) == kNoReMPSerial) return p;
    return -1;
}

int IdentitySteps::LongReMPSerial() {
    if (!settings_.EnReMPSN) return -1;
    for (int p = 0; p < tables_.Limit(); ++p)
        if (tables_.Active(p).Connected && FixedTextView(settings_.ReMPSerialNum[p]).size() > CarriedSerialChars())
            return p;
    return -1;
}

std::size_t IdentitySteps::CarriedSerialChars() const { return CarriedBarcodeSnChars(settings_); }

// Queued serials are handed out only with SNErrReuse, outside a rebuild, with the download test
// item on, and while the queue has numbers left.
void IdentitySteps::TakeQueuedSerial(bool rebuildOnly) {
    queuedIssued_ = false;
    queuedForNext_ = settings_.SNErrReuse && !rebuildOnly && settings_.TestItemEnable[kItemDownload] && queue_.Left();
}

void IdentitySteps::AssignPortIdentity(int port) {
    if (port < 0 || port >= kPortCount) return;
    const auto p = static_cast<std::size_t>(port);
    PortRecord& rec = tables_.Active(port);
    queuedIssued_ = false;
    // Later steps override earlier ones: the counter or queued serial, then a scanned serial, then
    // the ReMP serial. With EnBarCode and a scanned "ABC", the record takes "ABC" and
    // queuedIssued_ is false, so the queued number stays for the next drive.
    if (!settings_.EnUpdateFirmwareMode) {
        queuedIssued_ = queuedForNext_;
        CopyFixedText(rec.SerialNumber, queuedForNext_ ? std::string_view(queue_.Next())
                                                        : FixedTextView(settings_.SerialNum));
    }
    const std::string_view scannedSn = FixedTextView(barcodes_.PortBarcodeSN[p]);
    if (settings_.EnBarCode && !scannedSn.empty()) {
        CopyFixedText(rec.SerialNumber, scannedSn);
        queuedIssued_ = false;
    }
    if (settings_.EnReMPSN) {
        CopyFixedText(rec.SerialNumber, FixedTextView(settings_.ReMPSerialNum[p]));
        queuedIssued_ = false;
    }
    // The WWN starts from UID, and a scanned WWN replaces it when either WWN option is on.
    CopyFixedText(rec.Wwn, FixedTextView(settings_.UID));
    const std::string_view scannedWwn = FixedTextView(barcodes_.PortBarcodeWWN[p]);
    if ((settings_.EnBarCodeWWN || settings_.EnADATAWWN) && !scannedWwn.empty()) CopyFixedText(rec.Wwn, scannedWwn);
    const std::string_view scannedPpid = FixedTextView(barcodes_.PortBarcodePPID[p]);
    if (settings_.EnPPID && !scannedPpid.empty()) CopyFixedText(rec.Ppid, scannedPpid);
    // Derived last, from the serial the steps above settled on.
    if (settings_.EnRudavuzSnToWWN) DeriveWwn(port);
}

void IdentitySteps::DeriveWwn(int port) {
    PortRecord& rec = tables_.Active(port);
    const auto derived = DeriveWwnFromSerial(PortText(rec.SerialNumber), settings_.RudavuzSnToWWNMode, today_());
    // When nothing is derived, the serial and WWN stay as assigned.
    if (!derived) return;
    CopyFixedText(rec.SerialNumber, derived->serial);
    CopyFixedText(rec.Wwn, derived->wwn);
}

void IdentitySteps::AdvanceSerialNumbers(bool rebuildOnly, const RunControls& controls) {
    // Counters move only when a control asks for it, outside a rebuild, with the download test
    // item on.
    if (!(controls.snIncrement || controls.uidIncrement) || rebuildOnly || !settings_.TestItemEnable[kItemDownload])
        return;
    // The UID steps for each drive, queued serial or not, unless bar codes are on.
    if (!settings_.EnBarCode && controls.uidIncrement) StepCounter(settings_.UID, settings_.UIDDecimal);
    if (queuedIssued_) {
        // The drive took a queued number: the counter was not issued and
        // stays; the next queued number, if any, waits for the next drive.
        queuedIssued_ = false;
        // The drive took the queued number at next. When no numbers are left, the queue is cleared
        // and later drives go back to the counter.
        ++queue_.next;
        if (!queue_.Left()) {
            queue_.Clear();
            queuedForNext_ = false;
        }
        return;
    }
    // A queued number that a bar code or a fixed serial overrode was not
    // issued either: it stays for the next drive, and so does the counter.
    if (queuedForNext_) return;
    if (!settings_.EnBarCode && controls.snIncrement) StepCounter(settings_.SerialNum, settings_.SNDecimal);
}

bool IdentitySteps::IssueRoundIdentities(int drives, bool rebuildOnly, const RunControls& controls, std::string* why) {
    // What a refused round puts back: nothing of it reached a drive.
    struct PortTexts {
        int port;
        std::array<char, sizeof PortRecord::SerialNumber> serial;
        std::array<char, sizeof PortRecord::Wwn> wwn;
        std::array<char, sizeof PortRecord::Ppid> ppid;
    };
    const auto serialBefore = std::to_array(settings_.SerialNum);
    const auto uidBefore = std::to_array(settings_.UID);
    const SnReuseQueue queue = queue_;
    const bool queuedForNext = queuedForNext_;
    std::vector<PortTexts> before;
    // At most drives connected ports, lowest first. Each one's texts are saved before it is
    // assigned.
    for (int p = 0; p < tables_.Limit() && static_cast<int>(before.size()) < drives; ++p) {
        if (!tables_.Active(p).Connected) continue;
        const PortRecord& rec = tables_.Active(p);
        before.push_back({p, std::to_array(rec.SerialNumber), std::to_array(rec.Wwn), std::to_array(rec.Ppid)});
        AssignPortIdentity(p);
        AdvanceSerialNumbers(rebuildOnly, controls);
    }
    // The keeper is asked only when a counter moved, and a missing keeper accepts the round.
    const bool moved =
        !std::ranges::equal(serialBefore, settings_.SerialNum) || !std::ranges::equal(uidBefore, settings_.UID);
    std::string reason;
    if (!moved || !keeper_ || keeper_(&reason)) return true;
    // Refused: the counters, the queue state and the texts of every port touched go back to what
    // they were.
    std::ranges::copy(serialBefore, settings_.SerialNum);
    std::ranges::copy(uidBefore, settings_.UID);
    queue_ = queue;
    queuedForNext_ = queuedForNext;
    queuedIssued_ = false;
    for (const PortTexts& b : before) {
        PortRecord& rec = tables_.Active(b.port);
        std::ranges::copy(b.serial, rec.SerialNumber);
        std::ranges::copy(b.wwn, rec.Wwn);
        std::ranges::copy(b.ppid, rec.Ppid);
    }
    // why is optional; a null pointer only skips the message.
    if (why) *why = kMsgCountersNotKept + reason + ".";
    return false;
}

void IdentitySteps::RebuildSnReuseQueue(const std::vector<std::string>& failedSerials) {
    if (!settings_.SNErrReuse) return;
    queue_.Rebuild(failedSerials);
    // Both flags are cleared, so no queued number is handed out until TakeQueuedSerial sets
    // queuedForNext_ again.
    queuedForNext_ = queuedIssued_ = false;
}

std::string IdentitySteps::PortBarcodeSerial(int port) const {
    if (port < 0 || port >= kPortCount) return {};
    return std::string(FixedTextView(barcodes_.PortBarcodeSN[static_cast<std::size_t>(port)]));
}

void IdentitySteps::SetBarcodeEntered() { barcodes_.BarcodeEntered = 1; }

}  // namespace qx::station
