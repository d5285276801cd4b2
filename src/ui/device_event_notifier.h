// Device events (udev's monitor, or the simulated rack's control channel)
// watched from the window thread's event loop: whatever waits on the
// source's descriptor is handed to the program's handler there, so a list
// or a port table follows plugs and pulls on the thread that owns it.
#pragma once

#include <functional>
#include <memory>

#include "platform/device_events.h"

class QSocketNotifier;

namespace qx::ui {

class DeviceEventNotifier {
public:
    // Reads what waits on the source and acts on it.
    using Handler = std::function<void(platform::DeviceEventSource&)>;

    // source may be empty (nothing to watch): the program then follows the
    // drives only when asked to look again.
    DeviceEventNotifier(std::unique_ptr<platform::DeviceEventSource> source, Handler handler);
    ~DeviceEventNotifier();
    DeviceEventNotifier(const DeviceEventNotifier&) = delete;
    DeviceEventNotifier& operator=(const DeviceEventNotifier&) = delete;

    bool Watching() const { return notifier_ != nullptr; }
    // Hands what waits to the handler; the notifier calls it.
    void Drain();

private:
    std::unique_ptr<platform::DeviceEventSource> source_;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qx::ui
