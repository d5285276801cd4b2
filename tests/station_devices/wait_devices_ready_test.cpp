#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "rescan_fixture.h"
#include "sim/config/faults.h"

namespace qx::test {
namespace {

class WaitDevicesReadyTest : public RescanFixture {
protected:
    // The state vendor mode 10 leaves a drive in, on either front end.
    sim::ControllerState SwitchedTo(int drive) { return machine_->Rack().Find(DrivePath(drive))->State(); }
};

// Virtual time on which every wait made off the window thread (a drive's
// 500 ms mode change) holds until `drives` of them are inside at once, or a
// wide limit passes (a switch made one after another then still ends).
class GatheringClock final : public platform::Clock {
public:
    explicit GatheringClock(int drives) : drives_(drives), window_(std::this_thread::get_id()) {}
    std::uint64_t NowMs() override { return now_.load(); }
    bool Wait(std::uint64_t ms) override {
        if (std::this_thread::get_id() != window_) {
            std::unique_lock hold(lock_);
            ++inside_;
            most_ = std::max(most_, inside_);
            arrived_.notify_all();
            arrived_.wait_for(hold, std::chrono::seconds(20), [this] { return most_ >= drives_; });
            --inside_;
        }
        now_ += ms;
        return true;
    }
    int Most() {
        std::lock_guard hold(lock_);
        return most_;
    }

private:
    const int drives_;
    const std::thread::id window_;
    std::atomic<std::uint64_t> now_{1'000'000};
    std::mutex lock_;
    std::condition_variable arrived_;
    int inside_ = 0;
    int most_ = 0;
};

// Drives out of their loader and out of vendor mode, as a rework round
// finds them.
std::vector<sim::DriveConfig> ProducedDrives(int n) {
    std::vector<sim::DriveConfig> drives;
    for (int i = 0; i < n; ++i) {
        sim::DriveConfig c;
        c.chipTag = i % 2 ? "q814" : "q455";
        c.frontEnd = i % 2 ? sim::FrontEnd::NativeUsb : sim::FrontEnd::Bridge;
        c.serial = "QXW" + std::to_string(i);
        c.state = sim::ControllerState::Firmware;
        c.vendorMode = false;
        drives.push_back(c);
    }
    return drives;
}

std::string RootPorts(int n) {
    std::string lines = "root=" + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i) lines += "port=0." + std::to_string(i) + " drive0" + std::to_string(i) + "\n";
    return lines;
}

// The count of the last refresh is the mark: a count that settles there
// ends the wait at the first matching; one that never does makes seven
// matchings with six pauses of 3 s between them.
TEST_F(WaitDevicesReadyTest, MatchesUntilTheCountOfTheLastRefresh) {
    LoadRack({Drive("q455", "QXA"), Drive("q455", "QXB")}, "root=4\nport=0.1 drive01\nport=0.2 drive02\n");
    rescan_.RefreshDevices();
    std::uint64_t start = clock_.NowMs();
    ReadyDrives();
    EXPECT_LT(clock_.NowMs() - start, 3000u);
    EXPECT_EQ(rescan_.ConnectedCount(), 2);

    ASSERT_TRUE(machine_->Unplug(DrivePath(2)));   // no refresh: the mark stays 2
    start = clock_.NowMs();
    ReadyDrives();
    const std::uint64_t waited = clock_.NowMs() - start;
    EXPECT_GE(waited, 6u * 3000u);
    EXPECT_LT(waited, 7u * 3000u);
    EXPECT_EQ(rescan_.ConnectedCount(), 1);
}

// Each connected drive is unlocked and, out of its loader, put into
// vendor mode 10 before the matching.
TEST_F(WaitDevicesReadyTest, PutsFirmwareDrivesIntoVendorMode) {
    LoadRack({Drive("q455", "QXA")}, "root=4\nport=0.1 drive01\n");
    rescan_.RefreshDevices();
    machine_->Rack().Find(DrivePath(1))->SetVendorMode(false);
    ReadyDrives();
    EXPECT_TRUE(machine_->Rack().Find(DrivePath(1))->VendorMode());
}

// The drives' switches to vendor mode wait their 500 ms at the same time,
// one thread each; the window handles its events meanwhile.
TEST_F(WaitDevicesReadyTest, TheDrivesSwitchToVendorModeTogether) {
    constexpr int kDrives = 4;
    LoadRack(ProducedDrives(kDrives), RootPorts(kDrives));
    rescan_.RefreshDevices();
    ASSERT_EQ(rescan_.LastDeviceCount(), kDrives);
    GatheringClock gathering(kDrives);
    platform::SetClock(&gathering);
    int eventsHandled = 0;
    QTimer::singleShot(0, [&eventsHandled] { ++eventsHandled; });
    ReadyDrives();
    platform::SetClock(&clock_);
    EXPECT_EQ(gathering.Most(), kDrives) << "the switches did not overlap";
    EXPECT_EQ(eventsHandled, 1) << "the window's events waited";
    for (int i = 1; i <= kDrives; ++i) EXPECT_EQ(SwitchedTo(i), sim::ControllerState::DownloadReady) << i;
    EXPECT_EQ(rescan_.ConnectedCount(), kDrives);
}

// A drive whose switch gets no thread is switched by the window itself,
// after the others have started; the round still finds every drive ready.
TEST_F(WaitDevicesReadyTest, ADriveWhoseSwitchGetsNoThreadIsSwitchedAllTheSame) {
    LoadRack(ProducedDrives(3), RootPorts(3));
    rescan_.RefreshDevices();
    int starts = 0;
    rescan_.SetLauncher([&starts](std::function<void()> body) -> std::thread {
        if (starts++ == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    ReadyDrives();
    EXPECT_EQ(starts, 3);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(SwitchedTo(i), sim::ControllerState::DownloadReady) << i;
    EXPECT_TRUE(Traced("No thread for the vendor mode switch of port 2 (Resource temporarily unavailable): "
                       "switched by the window\r\n"));
    EXPECT_EQ(rescan_.ConnectedCount(), 3);
}

// STOP ends the drives' switches as it ends the workers: a switch whose
// request hangs gives it up at once; one the kernel would not give back (its
// thread held past the request) is left behind after a short grace. Either
// way the stopped round goes on without waiting for the drive.
TEST_F(WaitDevicesReadyTest, StopDoesNotWaitForAHungSwitch) {
    LoadRack(ProducedDrives(2), RootPorts(2));
    rescan_.RefreshDevices();
    ASSERT_EQ(rescan_.LastDeviceCount(), 2);
    platform::SetClock(nullptr);   // a hang waits its request's time-out in real time
    const auto stopSoon = [this] {
        QTimer::singleShot(0, [this] { ASSERT_TRUE(activity_.Enter(station::Activity::Stopping)); });
    };
    const auto started = std::chrono::steady_clock::now();
    machine_->Rack().Find(DrivePath(1))->AddFault(sim::FaultRule::Of(sim::FaultKind::Hang).Times(1));
    stopSoon();
    ReadyDrives();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "STOP waited for the hang";
    EXPECT_FALSE(Traced("The vendor mode switch of port 1 did not end after STOP: left behind\r\n"));
    machine_->Rack().Find(DrivePath(1))->ClearFaults();

    // A thread the kernel holds: it ends only once released.
    std::mutex gate;
    gate.lock();
    std::atomic<int> bodiesEnded{0};
    rescan_.SetLauncher([&](std::function<void()> body) {
        return std::thread([&gate, &bodiesEnded, body = std::move(body)] {
            {
                std::lock_guard held(gate);
                body();
            }
            ++bodiesEnded;   // nothing of the test is touched after this
        });
    });
    activity_ = {};
    stopSoon();
    ReadyDrives();
    EXPECT_TRUE(Traced("The vendor mode switch of port 1 did not end after STOP: left behind\r\n"));
    EXPECT_TRUE(Traced("The vendor mode switch of port 2 did not end after STOP: left behind\r\n"));
    EXPECT_EQ(bodiesEnded.load(), 0);
    gate.unlock();
    while (bodiesEnded.load() < 2) std::this_thread::yield();   // the left threads end before the rack goes
    platform::SetClock(&clock_);
}

}  // namespace
}  // namespace qx::test
