// Bar codes through the whole station on a rack that names its USB disks by
// their port, as Linux's by-path names do: a drive swapped on a port reaches
// the station under the path the drive before it had, and is asked for its
// own code at START even when no refresh came between; the drive on the
// controller's own USB, which leaves the bus and comes back on a new node
// when it boots another program, is still known and not asked again. Once
// with the serials read from the drives before the round
// ([Setting] EnUpdateFirmwareMode=1) and once without.
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "station/devices/port_rescan.h"
#include "station/forms/main/port_panel.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"
#include "station_forms/main/prompt_records.h"

namespace qx::test {
namespace {

class PortNamedSwapTest : public MainFormTest, public ::testing::WithParamInterface<int> {
protected:
    // Behind the bridge on port 1, on the controller's own USB on port 2;
    // another bridge drive waits beside port 1 and one beside port 3. Their
    // IDENTIFY serials fill all 20 characters.
    void SetUp() override {
        MainFormTest::SetUp();
        CopyFirmwareImages();
        WriteSettings("EnBarCode=1\nBarCodeInputMode=0\nEnUpdateFirmwareMode=" + std::to_string(GetParam()) + "\n",
                      "EnPreFormat=1\nEnDownload=1\nEnFormat=1\n");
        {
            sim::SimRack rack;
            const char* serials[] = {"QXA00000000000000001", "QXN00000000000000002", "QXB00000000000000003",
                                     "QXC00000000000000004"};
            for (int i = 1; i <= 4; ++i) {
                sim::DriveConfig c = Drive(i == 2);
                c.serial = serials[i - 1];
                rack.AddDrive(DrivePath(i), c);
            }
            ASSERT_TRUE(rack.SaveState(rackDir_.path().string()));
        }
        const std::filesystem::path ini = rackDir_.path() / "rack.ini";
        std::string text = ReadAll(ini);
        const auto rack = text.find("[rack]\n");
        ASSERT_NE(rack, std::string::npos) << text;
        text.insert(rack + 7, "disk_names=port\n");
        std::ofstream(ini, std::ios::trunc)
            << text << "[usb]\nroot=4\nport=0.1 drive01\nport=0.2 drive02\nport=0.1 drive03 unplugged\n"
            << "port=0.3 drive04 unplugged\n";
        std::string error;
        machine_ = sim::SimMachine::LoadFolder(rackDir_.path().string(), &error);
        ASSERT_TRUE(machine_) << error;
        ASSERT_TRUE(machine_->Rack().NamesDisksByPort());
        machine_->Install();
        ASSERT_EQ(Start(), station::StartOutcome::Ready);
        form_->show();
        form_->FormShow();
    }

    void Scan(const std::string& code) { ScanNext(prompter_, code); }
    std::vector<std::string> Captions() const { return BarcodeCaptions(prompter_); }
    std::vector<std::string> Boxes() const { return BoxTexts(prompter_); }
    std::string Log() const { return ReadAll(form_->Results().LogFile().LogFileName); }
    int Rows(const std::string& code) const { return Occurrences(Log(), "\t" + code + "\t"); }
    sim::SimDrive& DriveAt(int n) const { return *machine_->Rack().Find(DrivePath(n)); }
    QPushButton* StartButton() const { return Child<QPushButton>(*form_, "ExecuteBtn"); }
    station::PortRescan& Rescan() const { return *form_->Core().Rescan(); }
    static std::string DiskPathOf(int port) { return ActivePortTable[static_cast<std::size_t>(port)].DiskPath; }

    // The refresh asks the two drives; the first round produces them with
    // their codes.
    void ProduceTwo() {
        Scan("A-1");
        Scan("A-2");
        form_->RefreshBtnClick();
        ASSERT_EQ(Captions(), (std::vector<std::string>{"Please Input the SN(Port1)", "Please Input the SN(Port2)"}));
        ASSERT_TRUE(StartButton()->isEnabled());
        StartButton()->click();
        ASSERT_EQ(Boxes(), std::vector<std::string>{});
        for (int d = 1; d <= 2; ++d) {
            SCOPED_TRACE(d);
            ASSERT_EQ(DriveAt(d).State(), sim::ControllerState::Firmware);
            ASSERT_EQ(Rows("A-" + std::to_string(d)), 1) << Log();
        }
        prompter_.Clear();
    }

    // The drive on the controller's own USB leaves the bus and comes back on
    // a new device node, as a real one does when it boots another program.
    void ReenumerateOwnUsbDrive() {
        ASSERT_TRUE(machine_->Unplug(DrivePath(2)));
        ASSERT_TRUE(machine_->Plug(DrivePath(2)));
    }

    // Drive 1 taken off port 1 and drive 3 put on it.
    void SwapOnPortOne() {
        ASSERT_TRUE(machine_->Unplug(DrivePath(1)));
        ASSERT_TRUE(machine_->Plug(DrivePath(3)));
    }

    // After the second round: the new drive on port 1 carries its own code,
    // the code of the drive that left went with it, and the drive on port 2
    // was produced again with its own.
    void ExpectOwnCodes() {
        EXPECT_EQ(Rows("B-3"), 1) << Log();
        EXPECT_EQ(Rows("A-1"), 1) << "the code of the drive that left is not given to the one that came\n" << Log();
        EXPECT_EQ(Rows("A-2"), 2) << "the drive on the controller's own USB keeps its code\n" << Log();
        EXPECT_EQ(DriveAt(3).State(), sim::ControllerState::Firmware);
        EXPECT_EQ(std::string(ActivePortTable[0].SerialNumber), "B-3");
        for (int p = 0; p < 2; ++p) EXPECT_EQ(form_->Panel(p)->Caption(), "Pass") << p + 1;
    }
};

// The swap and the re-enumeration with no refresh between: START asks the
// new drive alone, under the path the drive before it had.
TEST_P(PortNamedSwapTest, ASwappedDriveIsAskedForItsOwnCodeAtStart) {
    ProduceTwo();
    const std::string portPath = DiskPathOf(0);
    ReenumerateOwnUsbDrive();
    SwapOnPortOne();
    Scan("B-3");
    ASSERT_TRUE(StartButton()->isEnabled());
    StartButton()->click();
    EXPECT_EQ(DiskPathOf(0), portPath) << "the rack names the disk by its port";
    EXPECT_EQ(Captions(), std::vector<std::string>{"Please Input the SN(Port1)"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    ExpectOwnCodes();
    SaveGrab(*form_, "port_named_swap_" + std::to_string(GetParam()));
}

// The swap comes while another port's prompt is open: the refresh it calls
// for is put off ("EnumUSBDevice busy, again later"), START waits for it,
// and that refresh asks the new drive.
TEST_P(PortNamedSwapTest, ASwapUnderAnotherPortsPromptIsAskedByTheRefreshPutOff) {
    ProduceTwo();
    ReenumerateOwnUsbDrive();
    ASSERT_TRUE(machine_->Plug(DrivePath(4)));
    bool swapped = false;
    prompter_.OnPrompt([&](const ui::PromptRecord& r) {
        if (swapped || r.caption != "Please Input the SN(Port3)") return;
        swapped = true;
        SwapOnPortOne();
        Rescan().OnDeviceEvent({platform::DeviceEventKind::Removal, "usbstor"});
        Rescan().OnDeviceEvent({platform::DeviceEventKind::Arrival, "usbstor"});
        form_->RefreshBtnClick();
    });
    Scan("C-4");
    Scan("B-3");
    form_->RefreshBtnClick();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Please Input the SN(Port3)"});
    EXPECT_FALSE(StartButton()->isEnabled()) << "START waits for the refresh put off";

    // The window's events until the refresh put off has asked port 1.
    ASSERT_TRUE(WaitForEvents([&] { return Captions().size() == 2u && StartButton()->isEnabled(); }));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Please Input the SN(Port3)", "Please Input the SN(Port1)"}));
    StartButton()->click();
    EXPECT_EQ(Captions().size(), 2u) << "START asked nobody more";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    ExpectOwnCodes();
    EXPECT_EQ(Rows("C-4"), 1) << Log();
    SaveGrab(*form_, "port_named_swap_put_off_" + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(UpdateMode, PortNamedSwapTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param ? std::string("SerialsReadFirst") : std::string("CounterSerials");
                         });

}  // namespace
}  // namespace qx::test
