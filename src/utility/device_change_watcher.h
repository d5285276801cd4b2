// Drives plugged in or pulled while the utility runs, as the system (udev,
// or the simulated rack's control channel) reports them from the event
// loop: the list is scanned again, so a drive swapped on a path is never
// read or dumped as the one that was there.
#pragma once

#include <memory>

#include "platform/device_events.h"

class QSocketNotifier;

namespace qx::utility {

class MainFormLogic;

class DeviceChangeWatcher {
public:
    // source may be empty (nothing to watch): the list then changes only
    // with the Scan button.
    DeviceChangeWatcher(std::unique_ptr<platform::DeviceEventSource> source, MainFormLogic& logic);
    ~DeviceChangeWatcher();
    DeviceChangeWatcher(const DeviceChangeWatcher&) = delete;
    DeviceChangeWatcher& operator=(const DeviceChangeWatcher&) = delete;

    bool Watching() const { return notifier_ != nullptr; }
    // Reads what waits and hands it on; the notifier calls it.
    void Drain();

private:
    std::unique_ptr<platform::DeviceEventSource> source_;
    MainFormLogic& logic_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qx::utility
