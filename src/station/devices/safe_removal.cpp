// "Safe Remove": every connected drive is taken out of the system, one
// thread per port, while the window keeps processing its events; the
// refresh afterwards tells what went.
#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/device_tree.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/discovery/port_record.h"
#include "station/activity/station_activity.h"
#include "station/devices/delay_with_messages.h"
#include "station/devices/port_rescan.h"
#include "station/views/station_view.h"
#include "ui/prompter.h"

namespace qx::station {
namespace {

constexpr int kRemovalTries = 5;
constexpr std::uint64_t kRemovalPauseMs = 500;
constexpr std::uint64_t kPollPauseMs = 500;

struct RemovalThread {
    std::thread thread;
    std::atomic<bool> ended{false};
};

}  // namespace

int SafeRemoveDeviceThread(const std::uint32_t* devinst) {
    for (int attempt = 1; attempt <= kRemovalTries; ++attempt) {
        const std::string veto = platform::DeviceNodes().RemoveDevice(*devinst);
        if (veto.empty()) return 0;
        DebugPrint("Safe removal of device %u refused (try %d): %s\r\n", *devinst, attempt, veto.c_str());
        if (attempt < kRemovalTries && !platform::SleepMs(kRemovalPauseMs)) break;
    }
    return 0;
}

void PortRescan::SafeRmBtnClick() {
    const int n = lastDeviceCount_;
    if (n == 0) return;
    RemoveConnectedDrives(n);
    RefreshDevices();
    if (lastDeviceCount_ != 0) ctx_.prompter.Warning("Unable to remove all device!");
}

void PortRescan::RemoveConnectedDrives(int n) {
    // The window serves its events while the drives go; what the station
    // does meanwhile is a refresh's (no round starts, no other refresh).
    ActivityScope removing(ctx_.activity, Activity::Refreshing);
    if (!removing.Entered()) return;
    ctx_.view.SetSafeRemoveColor(kColorRed);

    // The handles the threads read stay here until every thread has ended.
    std::vector<std::uint32_t> devinsts(kPortCount, 0);
    std::vector<std::unique_ptr<RemovalThread>> threads(kPortCount);
    int started = 0;
    std::vector<int> notStarted;   // the ports whose removal did not start
    std::string why;
    for (int p = 0; p < ScannedPorts() && started < n; ++p) {
        const PortRecord& rec = Active(p);
        if (!rec.Connected) continue;
        const auto i = static_cast<std::size_t>(p);
        devinsts[i] = rec.ParentDevInst;
        auto t = std::make_unique<RemovalThread>();
        RemovalThread* self = t.get();
        const std::uint32_t* devinst = &devinsts[i];
        ++started;
        try {
            t->thread = launch_([self, devinst] {
                SafeRemoveDeviceThread(devinst);
                self->ended = true;
            });
        } catch (const std::system_error& e) {
            // Nothing waits for it: the drive stays, and the refresh below
            // finds it still there.
            notStarted.push_back(p);
            why = ThreadStartError(e);
            continue;
        }
        threads[i] = std::move(t);
    }
    if (!notStarted.empty()) {
        const bool one = notStarted.size() == 1;
        TellThreadNotStarted(ctx_.prompter, std::string("Fablane: no thread could be started to remove the ") +
                                                (one ? "drive on " : "drives on ") + PortsText(notStarted) + " (" +
                                                why + "): " + (one ? "it stays" : "they stay") + " connected");
    }

    for (int running = 1; running > 0;) {
        running = 0;
        for (int p = 0; p < ScannedPorts(); ++p) {
            const auto& t = threads[static_cast<std::size_t>(p)];
            if (t && !t->ended) {
                ++running;
                DelayWithMessages(kPollPauseMs);
            }
            ProcessPendingEvents();
        }
    }
    for (auto& t : threads)
        if (t) t->thread.join();
}

}  // namespace qx::station
