// The station's view of its attached drives, as the run controller needs it:
// the rescan and refresh run on the window thread between runs.
#pragma once

#include <string_view>

namespace qx::station {

class DeviceRescan {
public:
    virtual ~DeviceRescan() = default;
    // Before a round, once its checks have passed: vendor feature and mode
    // on every drive the look before the round found, then matching until
    // the connected count is stable. A drive that came meanwhile is not
    // part of the round (it was not made ready); it is looked at after it.
    virtual void WaitDevicesReady() = 0;
    virtual void RefreshDevices() = 0;
    virtual int ConnectedCount() const = 0;    // from the last matching
    virtual int LastDeviceCount() const = 0;   // from the last refresh

    // Before a round, before anything is sent to a drive that changes it:
    // the ports matched again, and every connected drive that is not the
    // one its bar codes were scanned for (new or changed since the last
    // refresh) asked for its own. The first port still without its code,
    // or -1.
    virtual int LookBeforeRound() { return -1; }
    // The serial a round gave the drive on the port: the drive that comes
    // back reporting it is that drive.
    virtual void NoteSerialGiven(int port, std::string_view serial) {
        (void)port;
        (void)serial;
    }
};

}  // namespace qx::station
