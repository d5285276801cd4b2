#include "station/devices/vendor_mode_switches.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/vendor_access/firmware_mode.h"
#include "station/devices/delay_with_messages.h"

namespace qx::station {
namespace {

constexpr std::uint8_t kRoundVendorMode = 10;
// How often the window's events are looked at while the drives switch.
constexpr auto kEventSlice = std::chrono::milliseconds(10);

// One drive's switch as its thread and the window share it: the thread may
// outlive the wait (a request the kernel does not give back), so what it
// touches lives as long as the thread.
struct Switch {
    platform::CancelToken token;
    std::atomic<bool> done{false};
};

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

void ReadyDrivesTogether(const std::vector<int>& ports, const ThreadLauncher& launch, const StopAsked& stopped) {
    auto pending = std::make_shared<Pending>();
    std::vector<std::shared_ptr<Switch>> switches;
    std::vector<std::thread> threads;
    std::vector<int> threadPorts;
    threads.reserve(ports.size());
    std::vector<int> notStarted;
    for (int port : ports) {
        auto sw = std::make_shared<Switch>();
        pending->Add();
        try {
            threads.push_back(launch([port, pending, sw] {
                {
                    platform::CancelScope scope(sw->token);
                    ReadyDriveForRound(port);
                }
                sw->done = true;
                pending->Done();
            }));
            threadPorts.push_back(port);
            switches.push_back(std::move(sw));
        } catch (const std::system_error& e) {
            pending->Done();
            notStarted.push_back(port);
            DebugPrint("No thread for the vendor mode switch of port %d (%s): switched by the window\r\n", port + 1,
                       ThreadStartError(e).c_str());
        }
    }
    for (int port : notStarted) {
        if (stopped && stopped()) break;
        ReadyDriveForRound(port);
        ProcessPendingEvents();
    }
    // STOP (or the close) ends the switches as it ends the workers: each
    // gives up at its next request or wait. One the kernel holds in a
    // request is left behind after a grace; it touches only what it owns.
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    for (;;) {
        ProcessPendingEvents();
        if (!giveUpAt && stopped && stopped()) {
            for (const auto& sw : switches) sw->token.Cancel();
            giveUpAt = std::chrono::steady_clock::now() + kSwitchStopGrace;
        }
        if (pending->WaitSlice()) break;
        if (giveUpAt && std::chrono::steady_clock::now() >= *giveUpAt) break;
    }
    for (std::size_t i = 0; i < threads.size(); ++i) {
        if (switches[i]->done) {
            threads[i].join();
        } else {
            DebugPrint("The vendor mode switch of port %d did not end after STOP: left behind\r\n", threadPorts[i] + 1);
            threads[i].detach();
        }
    }
}

}  // namespace qx::station
