#include "utility/device_change_watcher.h"

#include "utility/main_form_logic.h"

namespace qx::utility {

std::unique_ptr<ui::DeviceEventNotifier> WatchDeviceChanges(std::unique_ptr<platform::DeviceEventSource> source,
                                                            MainFormLogic& logic) {
    return std::make_unique<ui::DeviceEventNotifier>(std::move(source), [&logic](platform::DeviceEventSource& s) {
        logic.DevicesChanged([&s] { return s.ReadEvents().size(); });
    });
}

}  // namespace qx::utility
