// Drives plugged in or pulled while the utility runs: the list follows, a
// drive swapped on a path is read as itself, and a read during which the
// drives changed neither writes to its drive nor dumps it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device_io.h"
#include "utility/drive_page_set.h"
#include "utility/support/utility_rack_fixture.h"
#include "utility/unattended_run.h"

namespace qx::test {
namespace {

class DeviceChangeTest : public UtilityRackFixture {
protected:
    static sim::DriveConfig Drive(const char* serial, const char* part) {
        sim::DriveConfig c = Produced(serial);
        c.systemModel = "849";
        c.partNumber = part;
        return c;
    }
    void Swap(const std::string& path, const sim::DriveConfig& config) {
        rack_.RemoveDrive(Lower(path));
        tree_.RemoveDisk(path);
        Add(path, config);
    }
    void Changed(std::size_t events = 1) {
        logic_->DevicesChanged([events] { return events; });
    }
    std::string ListedSerial(std::size_t row = 0) const {
        return logic_->List().Rows.at(row).Columns[utility::kColSerial];
    }
    utility::DrivePageSet drivePages_;
};

TEST_F(DeviceChangeTest, ADriveSwappedOnItsPathIsListedAndReadAsItself) {
    Add(UsbPath(0), Drive("AAAA", "QXAAAA1111"));
    logic_ = std::make_unique<utility::MainFormLogic>(FolderEnvironment(), view_, prompter_, drivePages_);
    logic_->FormShow();
    logic_->ListView1SelectItem(0, true);
    ASSERT_NE(view_.AllText().find("QXAAAA1111"), std::string::npos);

    // Nothing reported: nothing scanned.
    const std::size_t sent = Log().size();
    Changed(0);
    EXPECT_EQ(Log().size(), sent);

    Swap(UsbPath(0), Drive("BBBB", "QXBBBB2222"));
    Changed();
    EXPECT_EQ(ListedSerial(), "BBBB");
    // The pulled drive's pages are gone with it.
    EXPECT_EQ(view_.AllText().find("QXAAAA1111"), std::string::npos);
    logic_->ListView1SelectItem(0, true);
    EXPECT_NE(view_.Text(utility::EditId::FlashmodelEdit).find("QXBBBB2222"), std::string::npos);
    EXPECT_TRUE(prompter_.Texts().empty());
}

// A change reported while the drive is read (here before its words act):
// the test and the dump do not act, the run fails, and once the read has
// ended the list is scanned again and the window emptied.
TEST_F(DeviceChangeTest, AChangeDuringAReadWritesToNoDriveAndDumpsNothing) {
    Add(IdePath(0), Produced("CHG"));
    pages_.afterShowSSDInfo = [this] { Changed(); };
    Logic({"rwtest", "dumpssdinfo", "d"}).FormShow();
    const std::size_t sent = Log().size();
    const std::size_t mark = events_.size();
    logic_->ListView1SelectItem(0, true);
    const auto log = Log();
    for (std::size_t i = sent; i < log.size(); ++i) EXPECT_NE(log[i].current[platform::kTfCommand], 0xCA) << "a write was sent";
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "d.txt"));
    EXPECT_TRUE(prompter_.Texts().empty());
    const utility::CommandOutcome& outcome = logic_->Outcome();
    EXPECT_TRUE(outcome.DrivesChanged);
    EXPECT_FALSE(outcome.RwTestRan);
    EXPECT_EQ(outcome.DumpError, "the drives changed while the drive was read");
    EXPECT_EQ(utility::UnattendedExitStatus(logic_->Environment().Words, outcome), utility::kExitFailed);
    EXPECT_EQ(view_.Closes(), 1);
    // The read ran to its end, then the scan: the list again, the window empty.
    const Events since = EventsSince(mark);
    const auto read = std::find(since.begin(), since.end(), "ActivePage 0");
    ASSERT_NE(read, since.end());
    EXPECT_NE(std::find(read, since.end(), "DeviceList"), since.end());
    EXPECT_EQ(since.back(), "ActivePage 0");
    EXPECT_EQ(view_.AllText(), "");
    EXPECT_FALSE(view_.Busy());
}

}  // namespace
}  // namespace qx::test
