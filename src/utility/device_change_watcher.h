// Drives plugged in or pulled while the utility runs: the list is scanned
// again, so a drive swapped on a path is never read or dumped as the one
// that was there.
#pragma once

#include <memory>

#include "ui/device_event_notifier.h"

namespace qx::utility {

class MainFormLogic;

std::unique_ptr<ui::DeviceEventNotifier> WatchDeviceChanges(std::unique_ptr<platform::DeviceEventSource> source,
                                                            MainFormLogic& logic);

}  // namespace qx::utility
