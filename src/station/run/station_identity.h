// The run's identities from the station's identity steps: the settings'
// counter and UID, scanned bar codes, the MES, the fixed [ReMP] serials and
// the reuse queue of failed serials.
#pragma once

#include "station/identity/identity_steps.h"
#include "station/run/port_identity.h"

namespace qx::station {

class StationIdentity final : public PortIdentity {
public:
    explicit StationIdentity(IdentitySteps& steps) : steps_(steps) {}
    void ReadDriveSerials() override { steps_.ReadDriveSerials(); }
    int CheckReMPSerials() override { return steps_.CheckReMPSerials(); }
    int LongReMPSerial() override { return steps_.LongReMPSerial(); }
    std::size_t CarriedSerialChars() const override { return steps_.CarriedSerialChars(); }
    void TakeQueuedSerial(bool rebuildOnly) override { steps_.TakeQueuedSerial(rebuildOnly); }
    bool IssueRoundIdentities(int drives, bool rebuildOnly, const RunControls& controls, std::string* why) override {
        return steps_.IssueRoundIdentities(drives, rebuildOnly, controls, why);
    }
    void RebuildSnReuseQueue(const std::vector<std::string>& failedSerials) override {
        steps_.RebuildSnReuseQueue(failedSerials);
    }
    std::string PortBarcodeSerial(int port) const override { return steps_.PortBarcodeSerial(port); }
    void SetBarcodeEntered() override { steps_.SetBarcodeEntered(); }

private:
    IdentitySteps& steps_;
};

}  // namespace qx::station
