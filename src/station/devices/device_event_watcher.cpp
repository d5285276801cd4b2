/*
 * Wraps a platform device-event source in a notifier whose callback reads all pending events and
 * passes each one to the rescan, in the order read. The rescan is captured by reference, so it
 * must outlive the returned notifier.
 */
#include "station/devices/device_event_watcher.h"

#include "station/devices/port_rescan.h"

namespace qx::station {

std::unique_ptr<ui::DeviceEventNotifier> WatchDeviceEvents(std::unique_ptr<platform::DeviceEventSource> source,
                                                           PortRescan& rescan) {
    return std::make_unique<ui::DeviceEventNotifier>(std::move(source), [&rescan](platform::DeviceEventSource& s) {
        for (const platform::DeviceEvent& e : s.ReadEvents()) rescan.OnDeviceEvent(e);
    });
}

}  // namespace qx::station
