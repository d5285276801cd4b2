/*
 * Checks the partition-table writer against a disk image and a simulated device tree. The fixture
 * registers one disk whose reported geometry (280 cylinders) is smaller than the image's real size
 * (300 cylinders plus 1000 sectors), and installs both as the platform's devices and device tree
 * for each test. Tests write the master boot record through the layout calls, read sector 0 back
 * from the image and compare fields. The tree's counters and switches (rereads, volume lists,
 * failing queries) show when the layout refuses to touch a disk.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "format/fat_tools.h"
#include "format/image_disk.h"
#include "qxlib/format/disk_layout.h"
#include "sim/rack/sim_device_tree.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

using test::kCylinder;
using test::Le32;

constexpr const char* kLayoutPath = "\\\\?\\usbstor#disk&ven_qx&prod_ssd&rev_1.00#l0001&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
// 300 whole cylinders and 1000 spare sectors, so a partition that ends at the last whole cylinder
// leaves the 1000 sectors out.
constexpr std::uint64_t kSectors = 300 * kCylinder + 1000;

class DiskLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.AddDisk(kLayoutPath);
        platform::DiskGeometry g;
        g.cylinders = 280;   // what the system's geometry reports, not the capacity
        tree_.SetGeometry(kLayoutPath, g);
        // Both hooks point at fixture members, so TearDown must reset them to null before those
        // members are destroyed.
        platform::SetDevices(&disk_);
        platform::SetDeviceTree(&tree_);
    }
    void TearDown() override {
        platform::SetDevices(nullptr);
        platform::SetDeviceTree(nullptr);
    }
    std::array<std::uint8_t, 512> Mbr() const { return test::ReadImageSector(disk_.image(), 0); }

    test::TempDir dir_;
    // Declared after dir_ so that dir_ already exists when its file path is taken for the image.
    test::ImageDisk disk_{kLayoutPath, dir_.file("disk.img"), kSectors * 512};
    sim::SimDeviceTree tree_;
};

// With 300 whole cylinders of 255 x 63 = 16065 sectors, the partition runs from sector 63 to the
// end of cylinder 300: 300 x 16065 - 63 = 4819437 sectors, the size sfdisk must report below.
TEST_F(DiskLayoutTest, OnePartitionOverTheWholeCylindersOfTheCapacity) {
    ASSERT_TRUE(CreateSinglePartition(kLayoutPath, static_cast<std::uint32_t>(kSectors)));
    const auto mbr = Mbr();
    EXPECT_EQ(mbr[0], 0xFA);                       // boot code
    EXPECT_EQ(Le32(&mbr[440]), 0u);                // a fresh disk's signature
    EXPECT_EQ(mbr[446], 0);                        // not active
    EXPECT_EQ(mbr[450], kPartitionTypeFat32);
    EXPECT_EQ(Le32(&mbr[454]), 63u);
    EXPECT_EQ(Le32(&mbr[458]), 300 * kCylinder - 63);
    // Bytes 462 to 509 are the other three partition entries, which must stay zero.
    EXPECT_TRUE(std::all_of(mbr.begin() + 462, mbr.begin() + 510, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    // A successful write is followed by exactly one reread of the disk's partition table.
    EXPECT_EQ(tree_.Rereads(kLayoutPath), 1);
    const auto dump = test::RunTool("sfdisk -d '" + disk_.image() + "'");
    EXPECT_NE(dump.output.find("start=          63, size=     4819437, type=b"), std::string::npos) << dump.output;
}

// This call ignores the capacity and sizes the partition from the geometry's 280 cylinders, 280 x
// 16065 - 63 sectors, and writes kMbrDiskSignature instead of a zero signature.
TEST_F(DiskLayoutTest, OlderLayoutCallUsesTheGeometrysCylindersAndItsOwnSignature) {
    EXPECT_FALSE(IsWindows2000());
    ASSERT_TRUE(WriteMbrAndPartition(kLayoutPath));
    const auto mbr = Mbr();
    EXPECT_EQ(Le32(&mbr[440]), kMbrDiskSignature);
    EXPECT_EQ(Le32(&mbr[458]), 280 * kCylinder - 63);
}

// Each case makes the disk look busy or unknown: a mounted partition, a disk flagged as the
// system's, or a failing volume query. Every layout call must refuse, and afterwards the image has
// received no bytes and no reread was asked for.
TEST_F(DiskLayoutTest, LeavesADiskInUseOrUnknownAlone) {
    const struct {
        const char* name;
        std::vector<platform::Volume> volumes;
        bool queryFails;
    } cases[] = {
        {"mounted partition", {{kLayoutPath, 0, false, false}, {"/dev/sim1", 1, true, false}}, false},
        {"system disk", {{kLayoutPath, 0, false, true}}, false},
        {"query fails", {{kLayoutPath, 0, false, false}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree_.SetVolumes(kLayoutPath, c.volumes);
        tree_.FailQueries(kLayoutPath, c.queryFails);
        EXPECT_FALSE(DiskIsFree(kLayoutPath));
        EXPECT_FALSE(CreateSinglePartition(kLayoutPath, static_cast<std::uint32_t>(kSectors)));
        EXPECT_FALSE(WriteMbrAndPartition(kLayoutPath));
    }
    EXPECT_EQ(disk_.bytesWritten, 0u);
    EXPECT_EQ(tree_.Rereads(kLayoutPath), 0);
}

// A failed reread fails a layout that was otherwise written. The second call passes 1000 sectors,
// fewer than one 16065-sector cylinder, so it fails as well.
TEST_F(DiskLayoutTest, AFailedRereadIsAFailedLayout) {
    tree_.FailReread(kLayoutPath, true);
    EXPECT_FALSE(CreateSinglePartition(kLayoutPath, static_cast<std::uint32_t>(kSectors)));
    EXPECT_FALSE(CreateSinglePartition(kLayoutPath, 1000));   // less than a cylinder: nothing to write
}

// Of the two partition entries, the one reported is /dev/sim2, the entry set up the way the
// mounted-partition cases set theirs. Its device number must equal the disk's, and its partition
// number must be 2.
TEST_F(DiskLayoutTest, PartitionNodeOfTheDisk) {
    tree_.SetVolumes(kLayoutPath, {{kLayoutPath, 0, false, false}, {"/dev/sim1", 1, false, true}, {"/dev/sim2", 2, true, false}});
    std::string node;
    EXPECT_TRUE(FindDriveLetterOfDisk(kLayoutPath, &node));
    EXPECT_EQ(node, "/dev/sim2");
    platform::StorageNumber disk, part;
    ASSERT_TRUE(GetStorageDeviceNumber(kLayoutPath, &disk));
    ASSERT_TRUE(GetStorageDeviceNumber("/dev/sim2", &part));
    EXPECT_EQ(part.deviceNumber, disk.deviceNumber);
    EXPECT_EQ(part.partitionNumber, 2u);

    // With only the disk's own entry, or with queries failing, no partition node is found.
    tree_.SetVolumes(kLayoutPath, {{kLayoutPath, 0, false, false}});
    EXPECT_FALSE(FindDriveLetterOfDisk(kLayoutPath, &node));
    tree_.FailQueries(kLayoutPath, true);
    EXPECT_FALSE(FindDriveLetterOfDisk(kLayoutPath, &node));
    EXPECT_FALSE(GetStorageDeviceNumber(kLayoutPath, &disk));
}

// Only the volume that is not mounted can be locked. A handle closes once: a second close of the
// same handle returns 0, and an unknown node gives no handle.
TEST_F(DiskLayoutTest, VolumeLockFailsWhileMounted) {
    tree_.SetVolumes(kLayoutPath, {{"/dev/sim1", 1, false, false}, {"/dev/sim2", 2, true, false}});
    auto free = OpenVolumeByLetter("/dev/sim1");
    auto busy = OpenVolumeByLetter("/dev/sim2");
    ASSERT_TRUE(free && busy);
    EXPECT_EQ(LockVolume(free.get()), 1);
    EXPECT_EQ(UnlockVolume(free.get()), 1);
    EXPECT_EQ(LockVolume(busy.get()), 0);
    EXPECT_EQ(CloseVolumeHandle(free), 1);
    EXPECT_EQ(CloseVolumeHandle(free), 0);
    EXPECT_FALSE(OpenVolumeByLetter("/dev/nothing"));
}

// Only the first n bytes are compared: 1 when they differ, 0 when they match, and 0 for a count of
// zero or below.
TEST(BytesDifferTest, ComparesTheFirstBytesOnly) {
    EXPECT_EQ(BytesDiffer("abc", "abd", 2), 0);
    EXPECT_EQ(BytesDiffer("abc", "abd", 3), 1);
    EXPECT_EQ(BytesDiffer("abc", "xyz", 0), 0);
    EXPECT_EQ(BytesDiffer("abc", "xyz", -1), 0);
}

}  // namespace
}  // namespace qx
