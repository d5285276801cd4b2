/*
 * Checks USB disk discovery against a simulated device tree. EnumUsbDiskInterfaces keeps the disk
 * interfaces whose path marks them as USB storage, fills no more entries than the caller's array
 * holds, and joins each entry to its USB parent's instance ID in lower case. An interface that
 * cannot be tied to one disk is reported as a clash instead of being joined, and ListUsbStorDisks
 * lists the storage instance tails. The fixture sets QX_LOCK_DIR to a temporary folder, installs
 * tree_ and a trace sink, and TearDown undoes all three.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/trace_sink.h"
#include "qxlib/discovery/usb_disks.h"
#include "sim/rack/sim_device_tree.h"
#include "sim/rack/sim_usb_tree.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

// A GUID tail appended to most Windows-style paths below; the tests compare whole paths with it
// included.
constexpr const char* kDiskGuid = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

class UsbDisksTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QX_LOCK_DIR", locks_.path().c_str(), 1);
        platform::SetDeviceTree(&tree_);
        platform::SetTraceSink([this](std::string_view t) { trace_ += t; });
    }
    void TearDown() override {
        platform::SetDeviceTree(nullptr);
        platform::SetTraceSink({});
        unsetenv("QX_LOCK_DIR");
    }
    // Sizes both the array and *count to capacity, checks the return value (1 by default, 0 where
    // the listing itself must fail) and returns the entries; *count is left holding how many were
    // filled.
    std::vector<DiskDeviceEntry> Enumerate(int capacity, int* count, int result = 1) {
        std::vector<DiskDeviceEntry> entries(static_cast<std::size_t>(capacity));
        *count = capacity;
        EXPECT_EQ(EnumUsbDiskInterfaces(entries, count), result);
        return entries;
    }

    test::TempDir locks_;
    sim::SimDeviceTree tree_;
    std::string trace_;
};

// Kept paths come back in the order added. The three kept paths carry "USBSTOR" in either letter
// case or a "usb" hop in a by-path name, while the IDE, SCSI and ATA paths carry neither and are
// dropped.
TEST_F(UsbDisksTest, KeepsInterfacesOfUsbStorageByTheirPathText) {
    const struct {
        std::string path;
        bool kept;
    } cases[] = {
        {std::string("\\\\?\\USBSTOR#Disk&Ven_QX&Prod_SSD&Rev_1.00#0001&0") + kDiskGuid, true},
        {"\\\\?\\storage#volume#usbstor", true},
        {"/dev/disk/by-path/pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0", true},
        {std::string("\\\\?\\ide#diskqx_ssd#5&1f&0&0.0.0") + kDiskGuid, false},
        {std::string("\\\\?\\scsi#disk&ven_qx&prod_ssd#4&2a&0&000000") + kDiskGuid, false},
        {"/dev/disk/by-path/pci-0000:00:1f.2-ata-1", false},
    };
    for (const auto& c : cases) tree_.AddDisk(c.path);
    int count = 0;
    const auto entries = Enumerate(16, &count);
    std::vector<std::string> kept;
    for (int i = 0; i < count; ++i) kept.emplace_back(entries[static_cast<std::size_t>(i)].InterfaceDetail.DevicePath);
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (c.kept) expected.push_back(c.path);
    EXPECT_EQ(kept, expected);
}

// The disk's path ends in "#0123&0" and its instance ID in "\0123&0", so the disk is joined to the
// parent "USB\VID_1234&PID_5678\0123", which comes back lower-cased. DevInst is the disk's node
// and ParentDevInst the node the tree created right after it.
TEST_F(UsbDisksTest, JoinsEachDiskToItsUsbParentByTheInstanceTail) {
    const std::string path = std::string("\\\\?\\usbstor#disk&ven_a&prod_b&rev_1#0123&0") + kDiskGuid;
    const auto node = tree_.AddDisk(path, "USBSTOR\\Disk&Ven_A&Prod_B&Rev_1\\0123&0", "USB\\VID_1234&PID_5678\\0123");
    const std::string other = std::string("\\\\?\\usbstor#disk&ven_a&prod_b&rev_1#9999&0") + kDiskGuid;
    tree_.AddDisk(other);   // no drive under it: keeps an empty parent
    int count = 0;
    const auto entries = Enumerate(4, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(entries[0].ParentInstanceId, "usb\\vid_1234&pid_5678\\0123");
    EXPECT_EQ(entries[0].DevInst, node);
    EXPECT_EQ(entries[0].ParentDevInst, node + 1);
    EXPECT_EQ(entries[0].Taken, 0u);
    EXPECT_EQ(entries[0].InterfaceDetail.cbSize, 5u);
    EXPECT_STREQ(entries[1].ParentInstanceId, "");

    std::vector<UsbStorClassEntry> records(4);
    int found = 4;
    // Only the disk added with an instance ID is listed. Its tail is the ID after "USBSTOR\",
    // lower-cased, with the last backslash given as '#'.
    EXPECT_EQ(ListUsbStorDisks(records, &found), 1);
    ASSERT_EQ(found, 1);
    EXPECT_STREQ(records[0].InstanceTail, "disk&ven_a&prod_b&rev_1#0123&0");
}

// An interface whose path holds the tails of two disks cannot be told for
// either: it is joined to no parent (whichever the system listed last would
// put a drive on another's port) and reported, while an interface holding
// one tail only is joined as ever.
TEST_F(UsbDisksTest, AnInterfaceHoldingSeveralDisksTailsIsJoinedToNoneAndReported) {
    const std::string first = std::string("\\\\?\\usbstor#disk&ven_qx&prod_sata#0001") + kDiskGuid;
    // The first path with every backslash doubled: both disks share the ID "...\0001", so each
    // path holds the tails of both, and neither disk can be joined.
    const std::string doubled = std::string("\\\\\\\\?\\\\usbstor#disk&ven_qx&prod_sata#0001") + kDiskGuid;
    // "0001" sits inside "0001&0", so this path holds both tails while the first path holds only
    // its own, and the first disk is still joined.
    const std::string longer = std::string("\\\\?\\usbstor#disk&ven_qx&prod_sata#0001&0") + kDiskGuid;
    struct Case {
        const char* what;
        std::string secondPath, secondId;
        bool firstJoined;   // the second is joined to none in both
    };
    const Case cases[] = {
        {"one ID under doubled backslashes", doubled, "USBSTOR\\DISK&VEN_QX&PROD_SATA\\0001", false},
        {"the first ID inside the second's", longer, "USBSTOR\\DISK&VEN_QX&PROD_SATA\\0001&0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per case keeps these two disks the only ones seen; tree_ is put back after
        // the loop.
        sim::SimDeviceTree tree;
        platform::SetDeviceTree(&tree);
        trace_.clear();
        const auto firstNode = tree.AddDisk(first, "USBSTOR\\DISK&VEN_QX&PROD_SATA\\0001", "USB\\VID_1&PID_1\\A");
        tree.AddDisk(c.secondPath, c.secondId, "USB\\VID_1&PID_1\\B");
        std::vector<DiskDeviceEntry> entries(4);
        int count = 4;
        // The list starts with an entry left from before, and the expected list lacks it: the call
        // replaces the list's contents instead of appending to them.
        std::vector<UsbDiskClash> clashes{{"left from an earlier scan", {}}};
        ASSERT_EQ(EnumUsbDiskInterfaces(entries, &count, &clashes), 1);
        ASSERT_EQ(count, 2);
        EXPECT_STREQ(entries[0].ParentInstanceId, c.firstJoined ? "usb\\vid_1&pid_1\\a" : "");
        EXPECT_EQ(entries[0].DevInst, c.firstJoined ? firstNode : 0u);
        EXPECT_STREQ(entries[1].ParentInstanceId, "");
        EXPECT_EQ(entries[1].DevInst, 0u);
        std::vector<std::string> clashed;
        // Every clash names both candidate parents, lower-cased, in the order the disks were
        // added.
        for (const UsbDiskClash& clash : clashes) {
            clashed.push_back(clash.path);
            EXPECT_EQ(clash.parents, (std::vector<std::string>{"usb\\vid_1&pid_1\\a", "usb\\vid_1&pid_1\\b"}));
        }
        std::vector<std::string> expected;
        if (!c.firstJoined) expected.push_back(first);
        expected.push_back(c.secondPath);
        EXPECT_EQ(clashed, expected);
        EXPECT_NE(trace_.find("Disk interface " + c.secondPath + " holds the IDs of 2 disks, joined to none"),
                  std::string::npos)
            << trace_;
    }
    platform::SetDeviceTree(&tree_);
}

// PlugUsbDisk hangs a disk with serial "QX0001" on port 2 of a four-port root hub. The parent ID
// ends in that serial, lower-cased like the rest of the ID.
TEST_F(UsbDisksTest, WorksOnTheSimulatedRackTopology) {
    sim::SimUsbTree usb;
    const auto root = usb.AddRootHub(4);
    sim::SimUsbDevice d;
    d.serial = "QX0001";
    const auto names = sim::PlugUsbDisk(usb, tree_, root, 2, d);
    int count = 0;
    const auto entries = Enumerate(4, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(entries[0].InterfaceDetail.DevicePath), names.interfacePath);
    EXPECT_STREQ(entries[0].ParentInstanceId, "usb\\vid_1234&pid_5678\\qx0001");
}

TEST_F(UsbDisksTest, NeverWritesPastTheArrayAndSkipsWhatDoesNotFit) {
    const std::string longPath = "\\\\?\\usbstor#" + std::string(1380, 'x');   // 1,392 with the NUL: too long
    tree_.AddDisk(longPath);
    const std::string longParent = std::string("\\\\?\\usbstor#disk&ven_p#1&0") + kDiskGuid;
    // A parent ID of 128 characters ("USB\" plus 124) does not fit: the disk is still kept, but
    // with an empty parent.
    tree_.AddDisk(longParent, "USBSTOR\\Disk&Ven_P\\1&0", "USB\\" + std::string(124, 'p'));
    for (int i = 0; i < 3; ++i) tree_.AddDisk("\\\\?\\usbstor#disk#" + std::to_string(i));
    std::vector<DiskDeviceEntry> entries(2);
    // The count passed in says 50 while the array holds 2. The call stops at the array's size, so
    // after the long path is skipped, only the long-parent disk and the first short disk are
    // filled.
    int count = 50;   // more than the array holds
    EXPECT_EQ(EnumUsbDiskInterfaces(entries, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::string(entries[0].InterfaceDetail.DevicePath), longParent);
    EXPECT_STREQ(entries[0].ParentInstanceId, "");
    EXPECT_NE(trace_.find("too long"), std::string::npos);
}

TEST_F(UsbDisksTest, FailedListsAndDetailReads) {
    tree_.AddDisk("\\\\?\\usbstor#a");
    tree_.AddDisk("\\\\?\\usbstor#b");
    int count = 0;
    // When the detail read of interface 1 fails, only that interface is dropped and the scan goes
    // on, so count is 1.
    tree_.SetDetailFailsAt(1);
    Enumerate(4, &count);
    EXPECT_EQ(count, 1);
    tree_.SetDetailFailsAt(-1);

    // With the drive list failing, interfaces are still returned, but none has a parent.
    tree_.SetDriveListFails(true);
    auto entries = Enumerate(4, &count);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(entries[0].ParentInstanceId, "");
    tree_.SetDriveListFails(false);

    // Only a failed interface list makes the call return 0, with count 0; a null count pointer
    // gives 0 as well.
    tree_.SetInterfaceListFails(true);
    Enumerate(4, &count, 0);
    EXPECT_EQ(count, 0);
    std::vector<DiskDeviceEntry> none(1);
    EXPECT_EQ(EnumUsbDiskInterfaces(none, nullptr), 0);
}

// While "QXUSBAcess" is held, the enumeration does not finish. After 100 ms it is still not done,
// and it completes once the mutex is released.
TEST_F(UsbDisksTest, WaitsForTheNamedMutex) {
    tree_.AddDisk("\\\\?\\usbstor#a");
    platform::NamedMutex held("QXUSBAcess");
    std::string problem;
    ASSERT_TRUE(held.Take(problem)) << problem;
    std::atomic<bool> done{false};
    std::thread t([&] {
        std::vector<DiskDeviceEntry> entries(2);
        int count = 2;
        EnumUsbDiskInterfaces(entries, &count);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    held.Release();
    t.join();
    EXPECT_TRUE(done);
}

// ContainsString gives 1 or 0 and ignores letter case; a null text gives 0. LowerCaseString
// changes the text in place, lowering letters and keeping backslashes, underscores and everything
// else.
TEST(ContainsStringTest, IgnoresLetterCase) {
    EXPECT_EQ(ContainsString("\\\\?\\USBStor#x", "usbstor"), 1);
    EXPECT_EQ(ContainsString("x#usbstor", "usbstor"), 1);
    EXPECT_EQ(ContainsString("x#usbsto", "usbstor"), 0);
    EXPECT_EQ(ContainsString(nullptr, "usb"), 0);
    char text[] = "USB\\VID_ABCD";
    LowerCaseString(text);
    EXPECT_STREQ(text, "usb\\vid_abcd");
}

}  // namespace
}  // namespace qx
