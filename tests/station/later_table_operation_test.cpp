// The "RD" page's later-bad table operations through the library on a
// simulated drive: what the operator is told when the file cannot be
// written or read, and that such a put never reaches the drive's flash.
#include <sys/stat.h>

#include <filesystem>

#include "firmware/firmware_fixture.h"
#include "station/rack_engine.h"

namespace qx::test {
namespace {

class LaterTableOperation : public FirmwareFixture {
protected:
    void SetUp() override {
        FirmwareFixture::SetUp();
        ASSERT_TRUE(run_.Open(2));
        for (int p : kBothSlots) RackEngine::Connect(p, PathOf(p), p == kUsbSlot);
        run_.state.programFolder = dir_->path().string() + "/";
        run_.state.specialMode = true;   // no flash module test before the table
        run_.state.binVariantCode = "21";
        std::filesystem::create_directory(dir_->file("folder.txt"));
        ASSERT_EQ(::mkfifo(dir_->file("fifo.txt").c_str(), 0600), 0);
    }

    void TearDown() override {
        run_.Close();
        FirmwareFixture::TearDown();
    }

    // One press of START on the RD page with the get or the put checked;
    // the operator's messages.
    Texts Operate(bool get, const std::string& file) {
        station::RoundControls& c = run_.view.controls;
        c = {};
        c.rdPageActive = true;
        (get ? c.getLaterTable : c.putLaterTable) = true;
        (get ? c.laterTableIn : c.laterTableOut) = file;
        run_.prompter.Clear();
        run_.Make().ExecuteBtnClick();
        return run_.prompter.Texts();
    }

    RackEngine run_{settings_, config_};
};

// The table goes to the first connected drive: the drive of port 0.
TEST_F(LaterTableOperation, TheOperatorIsToldFailWhenTheFileCannotBeWrittenOrRead) {
    PrepareDrive(kSataSlot);
    EXPECT_EQ(Operate(true, "later.txt"), Texts{"Get Later Table O.K."});
    EXPECT_EQ(ReadText(dir_->file("later.txt")).rfind("V#21\r\nB#00\r\nD#00\r\nS#0020\r\n", 0), 0u);
    for (const char* name : {"folder.txt", "fifo.txt", "no_folder/later.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Operate(true, name), Texts{"Get Later Table Fail"});
    }

    Drive(kSataSlot, [](sim::DriveModel& m) { m.pageCommands.clear(); });
    for (const char* name : {"missing.txt", "folder.txt", "fifo.txt", "no_folder/later.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Operate(false, name), Texts{"Put Later Table Fail"});
        EXPECT_EQ(Writes(kSataSlot), 0) << "nothing written to the drive";
    }
    EXPECT_EQ(Operate(false, "later.txt"), Texts{"Put Later Table O.K."});
    EXPECT_GT(Writes(kSataSlot), 0);
}

}  // namespace
}  // namespace qx::test
