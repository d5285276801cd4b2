// A rack folder as a whole machine: its [usb] topology puts the drives on
// hub ports, the walker and the disk enumeration find them and join them as
// port matching does, and the backend is chosen from QX_SIM_RACK.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "qxlib/discovery/bridge_type.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/discovery/port_record.h"
#include "qxlib/discovery/usb_disks.h"
#include "qxlib/discovery/usb_topology.h"
#include "qxlib/format/disk_layout.h"
#include "sim/rack/rack_volumes.h"
#include "sim/rack/sim_machine.h"
#include "sim/rack/sim_rack.h"
#include "support/port_disk_match.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

const char kDriveA[] = "\\\\?\\usbstor#disk&ven_qx&prod_ssd&rev_1.00#qxa0001&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const char kDriveB[] = "\\\\?\\usbstor#disk&ven_qx&prod_ssd&rev_1.00#qxb0002&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

std::string RackText(const std::string& usbSection) {
    return std::string("[a]\npath=") + kDriveA + "\nfrontEnd=bridge\nchipTag=q461\nserial=QXA0001\n" +
           "[b]\npath=" + kDriveB + "\nfrontEnd=usb\nchipTag=q814\nserial=QXB0002\n" + usbSection;
}

void WriteRack(const test::TempDir& dir, const std::string& text) {
    std::ofstream(dir.file("rack.ini")) << text;
}

class SimMachineTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QX_LOCK_DIR", locks_.path().c_str(), 1); }
    void TearDown() override {
        ::unsetenv("QX_LOCK_DIR");
        ::unsetenv("QX_SIM_RACK");
    }
    test::TempDir locks_;

    // What the station sees of the installed machine: the walker's port
    // count, then the disk enumeration's answer and the disks it listed.
    struct Seen {
        int ports = 0;
        int listed = 0;
        int count = 8;
        std::vector<DiskDeviceEntry> disks = std::vector<DiskDeviceEntry>(8);
        std::span<const DiskDeviceEntry> Disks() const {
            return std::span(disks.data(), static_cast<std::size_t>(count));
        }
    };
    static Seen Scan() {
        Seen seen;
        ClearPortTable(ScanPortTable);
        seen.ports = ScanUsbTopology();
        seen.listed = EnumUsbDiskInterfaces(seen.disks, &seen.count);
        return seen;
    }
    test::TempDir rack_;
};

TEST_F(SimMachineTest, PlugsTheDrivesOnTheirPortsAndJoinsThemToTheirDisks) {
    WriteRack(rack_, RackText("[usb]\nroot=4\nhub=0.3:4\nport=0.1 a\nport=1.2 b\n"));
    std::string error;
    auto machine = sim::SimMachine::LoadFolder(rack_.path().string(), &error);
    ASSERT_TRUE(machine) << error;
    machine->Install();

    const Seen seen = Scan();
    EXPECT_EQ(seen.ports, 8);
    ASSERT_EQ(seen.listed, 1);
    ASSERT_EQ(seen.count, 2);

    const struct {
        int port;
        const char* path;
        int bridge;
    } expected[] = {{0, kDriveA, 1}, {1, kDriveB, 10}};   // a hub's ports share its parent's base
    for (const auto& e : expected) {
        SCOPED_TRACE(e.port);
        PortRecord& port = ScanPortTable[static_cast<std::size_t>(e.port)];
        ASSERT_EQ(port.Present, 1);
        const DiskDeviceEntry* match = test::DiskOfPort(port, seen.Disks());
        ASSERT_NE(match, nullptr);
        EXPECT_STREQ(match->InterfaceDetail.DevicePath, e.path);
        DeviceSlots[static_cast<std::size_t>(e.port)].InterfacePath = e.path;
        DeviceSlots[static_cast<std::size_t>(e.port)].UsbPath = 1;
        EXPECT_EQ(GetBridgeChipType(e.port), e.bridge);
        DeviceSlots[static_cast<std::size_t>(e.port)].InterfacePath.clear();
        DeviceSlots[static_cast<std::size_t>(e.port)].UsbPath = 0;
    }
    machine->Uninstall();
}

// The system lists interface paths in lower case and the station joins a
// disk to its USB device by the lower-cased instance in the path: a path
// written in capitals is the same drive, kept in that form, and found; two
// paths that differ only in case are one drive described twice.
TEST_F(SimMachineTest, APathInCapitalsIsOneDriveTheStationFinds) {
    std::string upper = kDriveA;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteRack(rack_, "[a]\npath=" + upper + "\nserial=QXA0001\n[usb]\nroot=4\nport=0.2 a\n");
    std::string error;
    auto machine = sim::SimMachine::LoadFolder(rack_.path().string(), &error);
    ASSERT_TRUE(machine) << error;
    EXPECT_EQ(machine->Rack().Paths(), std::vector<std::string>{kDriveA});
    EXPECT_NE(machine->Rack().Find(upper), nullptr);
    EXPECT_TRUE(machine->Plugged(upper));
    machine->Install();
    const Seen seen = Scan();
    EXPECT_EQ(seen.ports, 4);
    ASSERT_EQ(seen.listed, 1);
    ASSERT_EQ(seen.count, 1);
    EXPECT_NE(test::DiskOfPort(ScanPortTable[1], seen.Disks()), nullptr) << "the station finds it";
    machine->Uninstall();

    WriteRack(rack_, "[a]\npath=" + std::string(kDriveA) + "\n[b]\npath=" + upper + "\n");
    EXPECT_FALSE(sim::SimMachine::LoadFolder(rack_.path().string(), &error));
    EXPECT_EQ(error, "[b] path=" + upper + ": the drive of [a] already has it (paths compare without regard to case)");
}

// The deepest tree a rack takes (five hubs below the root, as USB allows) is
// one the station's walker serves: the drive at its bottom is found and
// joined to its disk, so a rack that loads never hides a drive.
TEST_F(SimMachineTest, ADriveBelowTheDeepestHubsARackTakesIsFound) {
    WriteRack(rack_, RackText("[usb]\nroot=2\nhub=0.1:2\nhub=1.1:2\nhub=2.1:2\nhub=3.1:2\nhub=4.1:2\nport=5.2 a\n"));
    std::string error;
    auto machine = sim::SimMachine::LoadFolder(rack_.path().string(), &error);
    ASSERT_TRUE(machine) << error;
    machine->Install();
    const Seen seen = Scan();
    EXPECT_EQ(seen.ports, 12);
    ASSERT_EQ(seen.listed, 1);
    ASSERT_EQ(seen.count, 1);
    int found = 0;
    for (int port = 0; port < seen.ports; ++port) {
        const PortRecord& record = ScanPortTable[static_cast<std::size_t>(port)];
        if (record.Present == 1 && test::DiskOfPort(record, seen.Disks())) ++found;
    }
    EXPECT_EQ(found, 1) << "the drive five hubs deep is on one port the station sees";
    machine->Uninstall();
}

TEST_F(SimMachineTest, ABadTopologyIsRefusedWithItsReason) {
    const struct {
        const char* usb;
        const char* reason;
    } cases[] = {
        {"[usb]\nroot=0\n", "bad root"},
        {"[usb]\nroot=4\nhub=0.5:4\n", "bad hub"},
        {"[usb]\nroot=4\nhub=2.1:4\n", "bad hub"},
        {"[usb]\nroot=4\nport=0.5 a\n", "bad port"},
        {"[usb]\nroot=4\nport=0.1 nobody\n", "no drive [nobody]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usb);
        WriteRack(rack_, RackText(c.usb));
        std::string error;
        EXPECT_FALSE(sim::SimMachine::LoadFolder(rack_.path().string(), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::ofstream(rack_.file("rack.ini")) << "[c]\npath=\\\\.\\ide#disk0\n[usb]\nroot=2\nport=0.1 c\n";
    std::string error;
    EXPECT_FALSE(sim::SimMachine::LoadFolder(rack_.path().string(), &error));
    EXPECT_NE(error.find("usbstor"), std::string::npos) << error;
}

TEST_F(SimMachineTest, TheEnvironmentChoosesTheBackendAndNeverFallsBackSilently) {
    bool simulated = true;
    std::string error;
    ::unsetenv("QX_SIM_RACK");
    EXPECT_FALSE(sim::InstallBackendFromEnvironment(&simulated, &error));
    EXPECT_FALSE(simulated);

    // A folder with no rack, or a rack.ini that cannot be read, says so and why.
    std::filesystem::create_directories(rack_.file("folder/rack.ini"));
    const struct {
        std::string folder;
        std::string error;
    } refused[] = {
        {rack_.file("missing"), "cannot read " + rack_.file("missing/rack.ini") +
                                    " (no rack there: qxrack create makes one)"},
        {rack_.file("folder"), "cannot read " + rack_.file("folder/rack.ini") + " (not a regular file)"},
    };
    for (const auto& c : refused) {
        ::setenv("QX_SIM_RACK", c.folder.c_str(), 1);
        error.clear();
        EXPECT_FALSE(sim::InstallBackendFromEnvironment(&simulated, &error));
        EXPECT_TRUE(simulated);
        EXPECT_EQ(error, c.error);
    }

    WriteRack(rack_, RackText("[usb]\nroot=2\nport=0.2 a\n"));
    ::setenv("QX_SIM_RACK", rack_.path().c_str(), 1);
    auto machine = sim::InstallBackendFromEnvironment(&simulated, &error);
    ASSERT_TRUE(machine) << error;
    EXPECT_EQ(&platform::Devices(), &machine->Rack());
    EXPECT_EQ(&platform::UsbHubs(), &machine->Usb());
    machine->Uninstall();
}

// The partition writer's table on a rack drive is what the system lists
// once it has read the table again, as a real one does: the formatter then
// finds the new volume.
TEST_F(SimMachineTest, APartitionTableWrittenToADriveListsItsVolumeAfterTheReread) {
    WriteRack(rack_, RackText("[usb]\nroot=2\nport=0.1 a\nport=0.2 b\n"));
    std::string error;
    auto machine = sim::SimMachine::LoadFolder(rack_.path().string(), &error);
    ASSERT_TRUE(machine) << error;
    machine->Install();
    std::string node;
    EXPECT_FALSE(FindDriveLetterOfDisk(kDriveA, &node)) << "a blank disk lists no volume";
    ASSERT_TRUE(CreateSinglePartition(kDriveA, 1u << 20));
    ASSERT_TRUE(FindDriveLetterOfDisk(kDriveA, &node));
    EXPECT_EQ(node, sim::VolumeNodeOf(kDriveA));
    EXPECT_FALSE(FindDriveLetterOfDisk(kDriveB, &node)) << "the other disk is untouched";
    // Unplugged and plugged back, the disk keeps what its table lists.
    ASSERT_TRUE(machine->Unplug(kDriveA));
    ASSERT_TRUE(machine->Plug(kDriveA));
    EXPECT_TRUE(FindDriveLetterOfDisk(kDriveA, &node));
    machine->Uninstall();
}

TEST(SimRackVolumes, APartitionTableListsTheEntriesInUse) {
    const std::string disk = "\\\\?\\disk";
    auto table = [](std::initializer_list<std::pair<int, std::uint8_t>> entries, bool mark) {
        std::vector<std::uint8_t> s(512);
        for (const auto& [index, type] : entries) {
            std::uint8_t* e = &s[446 + 16 * static_cast<std::size_t>(index)];
            e[4] = type;
            e[8] = 63;
            e[12] = type == 0xEE ? 0 : 0x80;   // 0xEE here: an entry without sectors
        }
        if (mark) s[510] = 0x55, s[511] = 0xAA;
        return s;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> sector;
        std::vector<std::uint32_t> partitions;
    } cases[] = {
        {"one FAT32 entry", table({{0, 0x0B}}, true), {1}},
        {"entries 2 and 4", table({{1, 0x07}, {3, 0x83}}, true), {2, 4}},
        {"no closing mark", table({{0, 0x0B}}, false), {}},
        {"an entry without a type", table({{0, 0x00}}, true), {}},
        {"an entry without sectors", table({{0, 0xEE}}, true), {}},
        {"a short read", std::vector<std::uint8_t>(100), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto volumes = sim::VolumesOfPartitionTable(disk, c.sector);
        ASSERT_EQ(volumes.size(), c.partitions.size() + 1);
        EXPECT_EQ(volumes[0].node, disk);
        EXPECT_EQ(volumes[0].partition, 0u);
        for (std::size_t i = 0; i < c.partitions.size(); ++i) {
            EXPECT_EQ(volumes[i + 1].partition, c.partitions[i]);
            EXPECT_EQ(volumes[i + 1].node, sim::VolumeNodeOf(disk, c.partitions[i]));
            EXPECT_FALSE(volumes[i + 1].mounted);
        }
    }
}

}  // namespace
}  // namespace qx
