// The one rule by which the programs tell which USB disk an interface path
// is, and so when two disks are one to them.
#include <gtest/gtest.h>

#include <string>

#include "platform/usb_disk_join.h"

namespace qx::platform {
namespace {

constexpr const char* kGuid = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

std::string Sata(const std::string& instance) { return "\\\\?\\usbstor#disk&ven_qx&prod_sata#" + instance + kGuid; }
std::string SataId(const std::string& instance) { return "USBSTOR\\DISK&VEN_QX&PROD_SATA\\" + instance; }

TEST(UsbDiskJoinTest, TheInstanceTailIsTheIdAsAPathHoldsIt) {
    const struct {
        const char* id;
        const char* tail;
    } cases[] = {
        {"USBSTOR\\Disk&Ven_A&Prod_B&Rev_1\\0123&0", "disk&ven_a&prod_b&rev_1#0123&0"},
        {"USBSTOR\\Disk&Ven_A\\01\\23", "disk&ven_a#01\\23"},   // the first backslash only
        {"USBSTOR\\Disk/Ven_A\\0/1", "disk#ven_a#0#1"},         // every slash
        {"USBSTOR\\x", "x"},
        {"USBSTOR\\", ""},
        {"USBSTOR", ""},
        {"usbstor\\disk&ven_a\\0123", ""},   // the class name in exact case only
        {"USB\\VID_1234&PID_5678\\0123", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UsbStorInstanceTail(c.id), c.tail) << c.id;
}

TEST(UsbDiskJoinTest, APathIsTakenForTheDiskWhoseTailItHoldsInExactCase) {
    EXPECT_TRUE(PathHoldsInstance(Sata("0001"), "disk&ven_qx&prod_sata#0001"));
    EXPECT_FALSE(PathHoldsInstance(Sata("0002"), "disk&ven_qx&prod_sata#0001"));
    EXPECT_FALSE(PathHoldsInstance("\\\\?\\USBSTOR#DISK&VEN_QX&PROD_SATA#0001", "disk&ven_qx&prod_sata#0001"));
    EXPECT_FALSE(PathHoldsInstance(Sata("0001"), ""));
    EXPECT_TRUE(IsUsbDiskInterface("\\\\?\\USBStor#x"));
    EXPECT_TRUE(IsUsbDiskInterface("/dev/disk/by-path/pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0"));
    EXPECT_FALSE(IsUsbDiskInterface("\\\\?\\ide#disk&ven_qx#0001"));
}

// Drive 0001 of the rack beside another, each named by its interface path
// and its device ID (none for a disk the system lists no drive for).
TEST(UsbDiskJoinTest, TwoDisksAreOneWhenEitherPathHoldsTheOthersTail) {
    const struct {
        const char* what;
        std::string path;
        std::string id;
        bool one;
    } cases[] = {
        {"the same ID under doubled backslashes", "\\\\\\\\?\\\\usbstor#disk&ven_qx&prod_sata#0001#{x}",
         SataId("0001"), true},
        {"the same ID under another class GUID", "\\\\?\\usbstor#disk&ven_qx&prod_sata#0001#{other}", SataId("0001"),
         true},
        {"its ID inside a longer instance", Sata("0001&0"), SataId("0001&0"), true},
        {"an instance that begins with its instance", Sata("00011"), SataId("00011"), true},
        {"an ID drive 0001's path holds", Sata("000"), SataId("000"), true},
        {"a Linux USB name holding its ID, no drive", "/dev/disk/by-path/x-usb-disk&ven_qx&prod_sata#0001", "", true},
        {"another instance", Sata("0002"), SataId("0002"), false},
        {"another product", "\\\\?\\usbstor#disk&ven_qx&prod_ssd#0001" + std::string(kGuid),
         "USBSTOR\\DISK&VEN_QX&PROD_SSD\\0001", false},
        {"no USB disk interface, though it holds the ID", "\\\\?\\ide#disk&ven_qx&prod_sata#0001" + std::string(kGuid),
         "", false},
        {"no drive and holding no ID", "\\\\?\\usbstor#disk&ven_qx&prod_sata#0002", "", false},
    };
    const std::string firstPath = Sata("0001"), firstId = SataId("0001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UsbDiskNames first{firstPath, firstId}, other{c.path, c.id};
        EXPECT_EQ(TakenForOneDisk(first, other), c.one);
        EXPECT_EQ(TakenForOneDisk(other, first), c.one);
    }
    EXPECT_FALSE(TakenForOneDisk({"\\\\?\\usbstor#a", ""}, {"\\\\?\\usbstor#a", ""}));
}

}  // namespace
}  // namespace qx::platform
