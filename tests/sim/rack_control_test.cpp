#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/control/rack_control.h"
#include "sim/rack/sim_machine.h"
#include "support/temp_dir.h"

namespace qx::sim {
namespace {

const std::string kControlPath = "\\\\?\\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

class RackControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimRack rack;
        rack.AddDrive(kControlPath, DriveConfig{});
        ASSERT_TRUE(rack.SaveState(Folder()));
        std::ofstream(dir_.path() / "rack.ini", std::ios::app) << "[usb]\nroot=4\nport=0.2 drive01\n";
    }
    std::string Folder() const { return dir_.path().string(); }
    // qxrack's plug or unplug of the rack's drive; its exit status.
    int Qxrack(const std::string& verb) const {
        return std::system((kQxrack + " " + verb + " " + Folder() + " '" + kControlPath + "' >/dev/null 2>&1").c_str());
    }
    const std::string kQxrack = std::string(QX_BIN_DIR) + "/qxrack";
    bool HasControlFifo() const {
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            if (e.path().filename().string().starts_with(kControlFifoPrefix)) return true;
        return false;
    }
    std::string RackIni() const {
        std::ifstream in(dir_.path() / "rack.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    qx::test::TempDir dir_;
};

// With no program running, qxrack marks the port line in the folder, and
// the next program loads the drive off its port, its state kept.
TEST_F(RackControlTest, WithoutAProgramTheFolderRecordsTheChange) {
    EXPECT_EQ(SendRackCommand(Folder(), "unplug " + kControlPath), SendResult::NoListener);
    std::string error;
    ASSERT_TRUE(SetPluggedInFolder(Folder(), kControlPath, false, &error)) << error;
    EXPECT_NE(RackIni().find("port=0.2 drive01 unplugged"), std::string::npos);
    EXPECT_FALSE(SetPluggedInFolder(Folder(), kControlPath, false, &error));
    EXPECT_EQ(error, "not plugged: " + kControlPath);

    auto machine = SimMachine::LoadFolder(Folder(), &error);
    ASSERT_TRUE(machine) << error;
    EXPECT_FALSE(machine->Plugged(kControlPath));
    EXPECT_TRUE(machine->Devices().DiskInterfaces()->empty());
    EXPECT_FALSE(machine->Rack().Open(kControlPath, platform::ShareMode::Shared).handle);
    ASSERT_TRUE(machine->Plug(kControlPath, &error)) << error;
    EXPECT_EQ(machine->Devices().DiskInterfaces()->size(), 1u);
    EXPECT_TRUE(machine->Rack().Open(kControlPath, platform::ShareMode::Shared).handle);

    ASSERT_TRUE(SetPluggedInFolder(Folder(), kControlPath, true, &error)) << error;
    EXPECT_NE(RackIni().find("port=0.2 drive01\n"), std::string::npos);
    EXPECT_FALSE(SetPluggedInFolder(Folder(), "\\\\?\\nothing", true, &error));
    EXPECT_EQ(error, "no drive at \\\\?\\nothing");
}

// A running program: the line reaches its control channel, which applies
// it to the machine and reports the removal.
TEST_F(RackControlTest, ARunningProgramAppliesTheChange) {
    std::string error;
    auto machine = SimMachine::LoadFolder(Folder(), &error);
    ASSERT_TRUE(machine) << error;
    auto control = RackControl::Open(Folder(), *machine, &error);
    ASSERT_TRUE(control) << error;
    EXPECT_EQ(SendRackCommand(Folder(), "unplug " + kControlPath), SendResult::Delivered);
    const auto events = control->ReadEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, platform::DeviceEventKind::Removal);
    EXPECT_EQ(events[0].device, kControlPath);
    EXPECT_FALSE(machine->Plugged(kControlPath));
    control.reset();
    EXPECT_EQ(SendRackCommand(Folder(), "plug " + kControlPath), SendResult::NoListener);
    EXPECT_FALSE(HasControlFifo()) << "the listener took its FIFO along";
}

// A safe removal that goes through unplugs the drive in the machine.
TEST_F(RackControlTest, SafeRemovalUnplugsTheDrive) {
    std::string error;
    auto machine = SimMachine::LoadFolder(Folder(), &error);
    ASSERT_TRUE(machine) << error;
    const auto drives = machine->Devices().DiskDrives();
    ASSERT_EQ(drives->size(), 1u);
    machine->Devices().VetoRemoval(drives->front().parentDevInst, "held", 1);
    EXPECT_EQ(machine->Devices().RemoveDevice(drives->front().parentDevInst), "held");
    EXPECT_TRUE(machine->Plugged(kControlPath));
    EXPECT_EQ(machine->Devices().RemoveDevice(drives->front().parentDevInst), "");
    EXPECT_FALSE(machine->Plugged(kControlPath));
    EXPECT_EQ(machine->Devices().RemoveDevice(drives->front().parentDevInst), "");   // gone already
}

// The qxrack tool itself: to the running program while one listens, else
// into the folder, with a clear error for a change already made.
TEST_F(RackControlTest, QxrackReachesTheProgramOrTheFolder) {
    if (::access(kQxrack.c_str(), X_OK) != 0) GTEST_SKIP() << "qxrack not built";
    const auto run = [&](const std::string& verb) { return Qxrack(verb); };
    std::string error;
    auto machine = SimMachine::LoadFolder(Folder(), &error);
    ASSERT_TRUE(machine) << error;
    {
        auto control = RackControl::Open(Folder(), *machine, &error);
        ASSERT_TRUE(control) << error;
        EXPECT_EQ(run("unplug"), 0);
        const auto events = control->ReadEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, platform::DeviceEventKind::Removal);
    }
    // The folder recorded it too, for a program started later.
    EXPECT_NE(RackIni().find("port=0.2 drive01 unplugged"), std::string::npos);
    EXPECT_NE(run("unplug"), 0);   // done already
    EXPECT_EQ(run("plug"), 0);
    EXPECT_NE(RackIni().find("port=0.2 drive01\n"), std::string::npos);
}

// Every program running on the rack (a station and the utility, say) hears
// each plug and unplug. A FIFO whose program was killed is cleaned up; one
// whose program stopped reading, its FIFO full, holds nobody up.
TEST_F(RackControlTest, EveryRunningProgramHearsEachChange) {
    if (::access(kQxrack.c_str(), X_OK) != 0) GTEST_SKIP() << "qxrack not built";
    const auto run = [&](const std::string& verb) { return Qxrack(verb); };
    std::string error;
    auto station = SimMachine::LoadFolder(Folder(), &error);
    auto utility = SimMachine::LoadFolder(Folder(), &error);
    ASSERT_TRUE(station && utility) << error;
    auto stationControl = RackControl::Open(Folder(), *station, &error);
    auto utilityControl = RackControl::Open(Folder(), *utility, &error);
    ASSERT_TRUE(stationControl && utilityControl) << error;
    const auto dead = dir_.path() / "control-1-0.fifo", stuck = dir_.path() / "control-2-0.fifo";
    ASSERT_EQ(::mkfifo(dead.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(stuck.c_str(), 0600), 0);
    const int stuckReader = ::open(stuck.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int stuckWriter = ::open(stuck.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(stuckWriter, 0);
    const std::string filler(512, 'x');
    while (::write(stuckWriter, filler.data(), filler.size()) > 0) {
    }
    ::close(stuckWriter);

    // The utility holds the drive open across the pull: its handle is the
    // pulled device's, and fails from then on, even once the drive is back.
    auto held = utility->Rack().Open(kControlPath, platform::ShareMode::Shared);
    ASSERT_TRUE(held.handle);
    std::array<std::uint8_t, 6> testUnitReady{};
    const auto heldAnswers = [&] {
        return held.handle->Scsi({testUnitReady, platform::Direction::None, {}, std::chrono::seconds(10)}).error;
    };
    ASSERT_EQ(heldAnswers(), 0);
    struct Change {
        const char* verb;
        platform::DeviceEventKind kind;
        bool plugged;
    };
    for (const Change& c : {Change{"unplug", platform::DeviceEventKind::Removal, false},
                            Change{"plug", platform::DeviceEventKind::Arrival, true}}) {
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(run(c.verb), 0) << "a stuck program holds up neither qxrack nor the others";
        for (RackControl* control : {stationControl.get(), utilityControl.get()}) {
            const auto events = control->ReadEvents();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].kind, c.kind);
            EXPECT_EQ(events[0].device, kControlPath);
        }
        EXPECT_EQ(station->Plugged(kControlPath), c.plugged);
        EXPECT_EQ(utility->Plugged(kControlPath), c.plugged);
        EXPECT_EQ(utility->Rack().Open(kControlPath, platform::ShareMode::Shared).handle != nullptr, c.plugged)
            << "no ghost of a pulled drive";
        EXPECT_EQ(heldAnswers(), ENODEV);
        EXPECT_NE(RackIni().find(c.plugged ? "port=0.2 drive01\n" : "port=0.2 drive01 unplugged"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dead)) << "a dead program's FIFO is cleaned up";
    }
    ::close(stuckReader);
    EXPECT_EQ(run("unplug"), 0) << "the stuck program gone, its FIFO goes too";
    EXPECT_FALSE(std::filesystem::exists(stuck));
}

// A key given by hand is a known drive key, or the drive is not added: a
// misspelt "front_end=usb" must not quietly give a bridge drive.
TEST_F(RackControlTest, QxrackAddRefusesAnUnknownKey) {
    const std::string qxrack = std::string(QX_BIN_DIR) + "/qxrack";
    if (::access(qxrack.c_str(), X_OK) != 0) GTEST_SKIP() << "qxrack not built";
    const std::string path = "\\\\?\\usbstor#disk&ven_qx&prod_ssd#0009#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    const auto add = [&](const std::string& key) {
        return std::system((qxrack + " add " + Folder() + " '" + path + "' " + key + " >/dev/null 2>&1").c_str());
    };
    EXPECT_NE(add("front_end=usb"), 0);
    EXPECT_EQ(RackIni().find("prod_ssd#0009"), std::string::npos);
    EXPECT_EQ(add("frontEnd=usb"), 0);
    EXPECT_NE(RackIni().find("prod_ssd#0009"), std::string::npos);
}

}  // namespace
}  // namespace qx::sim
