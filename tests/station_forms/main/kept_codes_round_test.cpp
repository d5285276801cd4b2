// Bar codes through the whole station on a rack: drives produced in a round
// keep their codes through rescans and the next START (nobody is asked
// again, none gets a second serial), and a START refused for a drive's
// missing code leaves every produced drive in its firmware.
#include <QPushButton>

#include <filesystem>

#include "sim/rack/sim_drive.h"
#include "station/forms/main/port_panel.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"
#include "station_forms/main/prompt_records.h"

namespace qx::test {
namespace {

class KeptCodesRoundTest : public MainFormTest {
protected:
    // Four drives, behind the bridge on ports 1 and 3, on the controller's
    // own USB on ports 2 and 4; a fifth waits beside port 4.
    void SetUp() override {
        MainFormTest::SetUp();
        CopyFirmwareImages();
        WriteSettings("EnBarCode=1\nBarCodeInputMode=0\n", "EnPreFormat=1\nEnDownload=1\nEnFormat=1\n");
        {
            sim::SimRack rack;
            for (int i = 1; i <= 5; ++i) {
                sim::DriveConfig c = Drive(i == 2 || i == 4);
                c.serial = "QXNEW" + std::to_string(i);
                rack.AddDrive(DrivePath(i), c);
            }
            ASSERT_TRUE(rack.SaveState(rackDir_.path().string()));
        }
        std::ofstream(rackDir_.path() / "rack.ini", std::ios::app)
            << "[usb]\nroot=6\nport=0.1 drive01\nport=0.2 drive02\nport=0.3 drive03\nport=0.4 drive04\n"
               "port=0.4 drive05 unplugged\n";
        std::string error;
        machine_ = sim::SimMachine::LoadFolder(rackDir_.path().string(), &error);
        ASSERT_TRUE(machine_) << error;
        machine_->Install();
        ASSERT_EQ(Start(), station::StartOutcome::Ready);
        form_->show();
        form_->FormShow();
    }

    void Scan(const std::string& code) { ScanNext(prompter_, code); }
    void Cancel() { CancelNext(prompter_); }
    std::vector<std::string> Captions() const { return BarcodeCaptions(prompter_); }
    std::vector<std::string> Boxes() const { return BoxTexts(prompter_); }
    std::string Log() const { return ReadAll(form_->Results().LogFile().LogFileName); }
    static int Count(const std::string& text, const std::string& what) { return Occurrences(text, what); }
    sim::SimDrive& DriveAt(int n) const { return *machine_->Rack().Find(DrivePath(n)); }
    QPushButton* StartButton() const { return Child<QPushButton>(*form_, "ExecuteBtn"); }

    // The refresh of the start asks each drive once; the first round
    // produces the four with their codes.
    void ProduceFour() {
        for (const char* code : {"SN-1", "SN-2", "SN-3", "SN-4"}) Scan(code);
        form_->RefreshBtnClick();
        ASSERT_EQ(Captions().size(), 4u);
        ASSERT_TRUE(StartButton()->isEnabled());
        StartButton()->click();
        ASSERT_EQ(Boxes(), std::vector<std::string>{});
        for (int d = 1; d <= 4; ++d) {
            SCOPED_TRACE(d);
            ASSERT_EQ(DriveAt(d).State(), sim::ControllerState::Firmware);
            ASSERT_EQ(Count(Log(), "\tSN-" + std::to_string(d) + "\t"), 1) << Log();
        }
        prompter_.Clear();
    }
};

// Drive 4 pulled between rounds; a refresh (and a plain one after it); START:
// nobody is asked, the three left are produced again with their own codes,
// never a second serial.
TEST_F(KeptCodesRoundTest, ProducedDrivesAreNotAskedAgainAfterARescan) {
    ProduceFour();
    ASSERT_TRUE(machine_->Unplug(DrivePath(4)));
    form_->RefreshBtnClick();
    form_->RefreshBtnClick();
    EXPECT_EQ(Captions(), std::vector<std::string>{}) << "a drive nobody touched was asked again";
    ASSERT_TRUE(StartButton()->isEnabled());
    StartButton()->click();
    EXPECT_EQ(Captions(), std::vector<std::string>{}) << "START asked a produced drive again";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    const std::string log = Log();
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Count(log, "\tSN-" + std::to_string(d) + "\t"), 2) << log;
        EXPECT_EQ(DriveAt(d).State(), sim::ControllerState::Firmware);
        EXPECT_EQ(form_->Panel(d - 1)->Caption(), "Pass");
    }
    EXPECT_EQ(Count(log, "\tSN-4\t"), 1) << "the pulled drive was produced once";
    SaveGrab(*form_, "kept_codes_second_round");
}

// A drive swapped in on port 4 with no refresh between: START asks it;
// cancelled, the round is refused before any drive is switched, and every
// produced drive stays in its firmware.
TEST_F(KeptCodesRoundTest, ARefusedStartLeavesEveryDriveAsItWas) {
    ProduceFour();
    ASSERT_TRUE(machine_->Unplug(DrivePath(4)));
    ASSERT_TRUE(machine_->Plug(DrivePath(5)));
    Cancel();
    StartButton()->click();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Please Input the SN(Port4)"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No bar code was scanned for the drive on port 4: press Refresh, scan "
                                                "its code, then START."});
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(DriveAt(d).State(), sim::ControllerState::Firmware);
        EXPECT_EQ(Count(Log(), "\tSN-" + std::to_string(d) + "\t"), 1);
    }
    EXPECT_EQ(DriveAt(5).State(), sim::ControllerState::Loader) << "nothing was sent to the new drive";

    // Scanned at the next refresh, the new drive is produced with its own code.
    prompter_.Clear();
    Scan("SN-5");
    form_->RefreshBtnClick();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Please Input the SN(Port4)"});
    ASSERT_TRUE(StartButton()->isEnabled());
    StartButton()->click();
    EXPECT_EQ(Count(Log(), "\tSN-5\t"), 1) << Log();
    EXPECT_EQ(Count(Log(), "\tSN-4\t"), 1) << "the code of the drive that left went with it";
    SaveGrab(*form_, "kept_codes_refused_start");
}

}  // namespace
}  // namespace qx::test
