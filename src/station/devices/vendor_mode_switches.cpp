#include "station/devices/vendor_mode_switches.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "qxlib/base/debug_print.h"
#include "qxlib/vendor_access/firmware_mode.h"
#include "station/devices/delay_with_messages.h"

namespace qx::station {
namespace {

constexpr std::uint8_t kRoundVendorMode = 10;
// How often the window's events are looked at while the drives switch.
constexpr auto kEventSlice = std::chrono::milliseconds(10);

// The switches still running; the window thread waits on it.
class Pending {
public:
    void Add() {
        std::lock_guard hold(lock_);
        ++left_;
    }
    void Done() {
        std::lock_guard hold(lock_);
        --left_;
        done_.notify_all();
    }
    // True when none is left, after waiting at most one slice.
    bool WaitSlice() {
        std::unique_lock hold(lock_);
        return done_.wait_for(hold, kEventSlice, [this] { return left_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    int left_ = 0;
};

}  // namespace

void ReadyDriveForRound(int port) {
    SetVendorFeature(port, true);
    if (!IsLoaderDevice(port)) SwitchVendorMode(port, kRoundVendorMode);
}

void ReadyDrivesTogether(const std::vector<int>& ports, const ThreadLauncher& launch) {
    Pending pending;
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    std::vector<int> notStarted;
    for (int port : ports) {
        pending.Add();
        try {
            threads.push_back(launch([port, &pending] {
                ReadyDriveForRound(port);
                pending.Done();
            }));
        } catch (const std::system_error& e) {
            pending.Done();
            notStarted.push_back(port);
            DebugPrint("No thread for the vendor mode switch of port %d (%s): switched by the window\r\n", port + 1,
                       ThreadStartError(e).c_str());
        }
    }
    for (int port : notStarted) {
        ReadyDriveForRound(port);
        ProcessPendingEvents();
    }
    do ProcessPendingEvents();
    while (!pending.WaitSlice());
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

}  // namespace qx::station
