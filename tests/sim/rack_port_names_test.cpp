// A rack that names its USB disks by their hub port, as Linux's by-path
// names do ("[rack] disk_names=port"): the interface path listed and opened
// for a port is the same whichever drive sits there, and reaches the drive
// plugged now; the device-ID rule the station joins disks to ports by still
// holds; and a round on such a rack passes as on one that names each drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/usb_disk_join.h"
#include "sim/rack/rack_places.h"
#include "sim/rack/sim_machine.h"
#include "sim_test_support.h"
#include "support/station_round.h"
#include "log_row_cells.h"
#include "rack_paths.h"

namespace qx::sim::test {
namespace {

constexpr const char* kPortRack =
    "[rack]\nversion=1\ndisk_names=port\n"
    "[drive01]\npath=\\\\?\\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\nserial=QXA\n"
    "[drive02]\npath=\\\\?\\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\nserial=QXB\n"
    "frontEnd=usb\n"
    "[drive03]\npath=\\\\?\\usbstor#disk&ven_qx&prod_ssd#0003#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\nserial=QXC\n"
    "[usb]\nroot=4\nport=0.1 drive01\nport=0.1 drive02 unplugged\nport=0.2 drive03\n";

// The disk-drive device listed for an interface path, joined as the station
// joins them: by the instance tail its path holds.
std::optional<platform::DiskDrive> DriveOfDisk(SimMachine& machine, const std::string& path) {
    for (const platform::DiskDrive& d : machine.Devices().DiskDrives().value_or(std::vector<platform::DiskDrive>{}))
        if (platform::PathHoldsInstance(path, platform::UsbStorInstanceTail(d.deviceId))) return d;
    return std::nullopt;
}

TEST(RackPortNames, APortsPathReachesWhicheverDriveIsPluggedThere) {
    Folder folder;
    std::ofstream(folder / "rack.ini") << kPortRack;
    std::string error;
    const auto machine = SimMachine::LoadFolder(folder.str(), &error);
    ASSERT_TRUE(machine) << error;
    SimRack& rack = machine->Rack();
    const std::string first = PortDiskPath(0, 1), second = PortDiskPath(0, 2);
    const std::string drive01 = UsbPath("0001"), drive02 = UsbPath("0002");
    EXPECT_EQ(machine->Devices().DiskInterfaces(), (std::vector<std::string>{first, second}))
        << "each disk listed under its port's path alone";
    EXPECT_TRUE(platform::IsUsbDiskInterface(first));
    // No port's path is taken for another's disk.
    EXPECT_FALSE(platform::TakenForOneDisk({first, DriveOfDisk(*machine, first)->deviceId},
                                           {second, DriveOfDisk(*machine, second)->deviceId}));

    struct Moment {
        const char* what;
        std::function<bool()> change;
        SimDrive* on;   // the drive port 0.1's path reaches; none: no disk there
    };
    const Moment moments[] = {
        {"as loaded", [] { return true; }, rack.Find(drive01)},
        {"the first drive pulled", [&] { return machine->Unplug(drive01); }, nullptr},
        {"the drive beside it plugged", [&] { return machine->Plug(drive02); }, rack.Find(drive02)},
        // The system's safe removal names the disk by the path it listed.
        {"pulled by the port's path", [&] { return machine->Unplug(first); }, nullptr},
        {"the first plugged again", [&] { return machine->Plug(drive01); }, rack.Find(drive01)},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(m.change());
        const auto listed = machine->Devices().DiskInterfaces().value_or(std::vector<std::string>{});
        EXPECT_EQ(std::count(listed.begin(), listed.end(), first), m.on ? 1 : 0);
        EXPECT_EQ(rack.Find(first), m.on);
        auto open = rack.Open(first, platform::ShareMode::Shared);
        EXPECT_EQ(open.handle != nullptr, m.on != nullptr) << open.error;
        if (!m.on) continue;
        // The disk's device is the one on the port now, as the station joins it.
        const auto disk = DriveOfDisk(*machine, first);
        ASSERT_TRUE(disk);
        EXPECT_NE(disk->parentId.find(m.on->Config().serial), std::string::npos) << disk->parentId;
        EXPECT_EQ(rack.Find(second), rack.Find(UsbPath("0003"))) << "the other port keeps its drive";
    }
}

// A whole round on a rack that names its disks by port passes, as on one
// that names each drive, and leaves the drive produced.
class RackPortNamesRound : public qx::test::StationRound {};

TEST_F(RackPortNamesRound, AnUnswappedRoundPasses) {
    std::string rackIni = qx::test::kOneDriveRack;
    rackIni.replace(rackIni.find("version=1\n"), 10, "version=1\ndisk_names=port\n");
    std::ofstream(rack_ / "rack.ini", std::ios::trunc) << rackIni;
    const std::string made = "bash " QX_SOURCE_DIR "/scripts/station_folder.sh '" + station_.string() +
                             "' --bin " QX_BIN_DIR " --serial QXF00001 >/dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0);
    RoundOptions options;
    options.seconds = 300;
    const qx::test::RoundOutcome round = Round(options);
    ASSERT_EQ(round.exitCode, 0) << round.errors;
    const std::string log = qx::test::FileText(ProductionLog());
    const auto rows = qx::test::LogRows(log);
    ASSERT_EQ(rows.size(), 2u) << log;
    const std::vector<std::string> header = qx::test::LogRowCells(rows[0]), row = qx::test::LogRowCells(rows[1]);
    const auto result = std::find(header.begin(), header.end(), "Result");
    ASSERT_NE(result, header.end()) << rows[0];
    EXPECT_EQ(row.at(static_cast<std::size_t>(result - header.begin())), "Pass") << rows[1];
    std::string error;
    const auto after = SimMachine::LoadFolder(rack_.string(), &error);
    ASSERT_TRUE(after) << error;
    EXPECT_EQ(after->Rack().Find(PortDiskPath(0, 1))->State(), ControllerState::Firmware);
}

}  // namespace
}  // namespace qx::sim::test
