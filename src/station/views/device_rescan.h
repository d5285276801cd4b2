// The station's view of its attached drives, as the run controller needs it:
// the rescan and refresh run on the window thread between runs.
#pragma once

namespace qx::station {

class DeviceRescan {
public:
    virtual ~DeviceRescan() = default;
    // Before a run: vendor feature and mode on every connected port, then
    // matching until the connected count is stable.
    virtual void WaitDevicesReady() = 0;
    virtual void RefreshDevices() = 0;
    virtual int ConnectedCount() const = 0;    // from the last matching
    virtual int LastDeviceCount() const = 0;   // from the last refresh

    // A refresh runs (with its bar-code prompts): no round may start under it.
    virtual bool RefreshInProgress() const { return false; }
    // Before a run, after its own matching: every connected drive without a
    // bar code scanned for it (a drive new or changed since the last refresh)
    // is asked for it. The first port still without its code, or -1.
    virtual int AskCodesBeforeRun() { return -1; }
    // A drive came or went while a run was busy (the notification was not
    // acted on then); true once, and the flag is cleared.
    virtual bool TakeChangeDuringRun() { return false; }
};

}  // namespace qx::station
