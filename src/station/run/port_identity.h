// Where each started drive's serial number, WWN and PPID come from, as the
// run controller asks at its fixed points of a run. The bar-code and MES
// entry implements it (StationIdentity hands it to IdentitySteps).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "station/views/station_view.h"

namespace qx::station {

class PortIdentity {
public:
    virtual ~PortIdentity() = default;
    // With [Setting] EnUpdateFirmwareMode: each connected drive's own serial.
    virtual void ReadDriveSerials() = 0;
    // With [ReMP] EnReMPSN: the first connected port without its fixed
    // serial (0-based), or -1 when none lacks one.
    virtual int CheckReMPSerials() = 0;
    // With [ReMP] EnReMPSN: the first connected port whose fixed serial is
    // longer than a drive carries (0-based), or -1 when none is.
    virtual int LongReMPSerial() = 0;
    // How many characters of a serial number a drive carries whole.
    virtual std::size_t CarriedSerialChars() const = 0;
    virtual void TakeQueuedSerial(bool rebuildOnly) = 0;
    // Every drive of the round gets its identity, and the counters past
    // them are kept on disk, before the first worker starts; false, with
    // the operator's text in why, when they could not be kept.
    virtual bool IssueRoundIdentities(int drives, bool rebuildOnly, const RunControls& controls, std::string* why) = 0;
    virtual void RebuildSnReuseQueue(const std::vector<std::string>& failedSerials) = 0;
    // The serial number scanned for a port (empty when none).
    virtual std::string PortBarcodeSerial(int port) const = 0;
    // A run starts in the shared bar-code mode.
    virtual void SetBarcodeEntered() = 0;
};

}  // namespace qx::station
