// The one entry of device events into the station: each arrival or removal
// the platform reports goes to the rescan as the window's device-change
// notification, on the window thread.
#pragma once

#include <memory>

#include "ui/device_event_notifier.h"

namespace qx::station {

class PortRescan;

std::unique_ptr<ui::DeviceEventNotifier> WatchDeviceEvents(std::unique_ptr<platform::DeviceEventSource> source,
                                                           PortRescan& rescan);

}  // namespace qx::station
