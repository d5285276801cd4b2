// Per-port bar codes belong to the drive they were scanned for: a drive put
// on a port in place of another, or a port left empty, has no code of the
// drive before; START's own matching asks a drive no refresh asked; and a
// drive that comes or goes during a run is remembered for the refresh after
// it.
#include "rescan_fixture.h"

namespace qx::test {
namespace {

using station::kDeviceArrival;
using station::kDeviceRemoveComplete;
using station::kDeviceTypeInterface;

class DriveCodesTest : public RescanFixture {
protected:
    // Drives 1 and 2 on ports 1 and 2; drive 3 waits beside port 2 (to be
    // put in when drive 2 is pulled). Serial numbers one code a port.
    void SetUp() override {
        RescanFixture::SetUp();
        settings_.EnBarCode = 1;
        settings_.EnAutoExecuteAfterInputSn = 1;
        LoadRack({Drive("q455", "QXA1"), Drive("q455", "QXA2"), Drive("q455", "QXA3")},
                 "root=4\nport=0.1 drive01\nport=0.2 drive02\nport=0.2 drive03 unplugged\n");
    }
    void Scan(const std::string& code) {
        prompter_.Answer(std::optional<ui::BarcodeAnswer>(ui::BarcodeAnswer{code, ""}));
    }
    void Cancel() { prompter_.Answer(std::optional<ui::BarcodeAnswer>()); }
    std::vector<std::string> Asked() const {
        std::vector<std::string> captions;
        for (const auto& r : prompter_.Records()) captions.push_back(r.caption);
        return captions;
    }
    std::string Code(int port) const { return barcodes_.PortBarcodeSN[static_cast<std::size_t>(port)].data(); }
    void Swap() {
        ASSERT_TRUE(machine_->Unplug(DrivePath(2)));
        ASSERT_TRUE(machine_->Plug(DrivePath(3)));
    }
};

using Captions = std::vector<std::string>;

TEST_F(DriveCodesTest, ACodeStaysWithItsDrive) {
    Scan("SN-1");
    Scan("SN-2");
    rescan_.RefreshDevices();
    EXPECT_EQ(Asked(), (Captions{"Please Input the SN(Port1)", "Please Input the SN(Port2)"}));
    EXPECT_EQ(Code(1), "SN-2");

    // The same drives: nobody is asked.
    prompter_.Clear();
    rescan_.RefreshDevices();
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(Code(0), "SN-1");
    EXPECT_EQ(Code(1), "SN-2");

    // Port 1's drive pulled and plugged back between two refreshes: come
    // anew, it is asked again (its code may have gone onto it already).
    ASSERT_TRUE(machine_->Unplug(DrivePath(1)));
    ASSERT_TRUE(machine_->Plug(DrivePath(1)));
    Scan("SN-1B");
    rescan_.RefreshDevices();
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port1)"});
    EXPECT_EQ(Code(0), "SN-1B");

    // Another drive on port 2, put in between two refreshes (the events of
    // both ends of the swap give one refresh): asked for its own code.
    Swap();
    prompter_.Clear();
    Scan("SN-3");
    rescan_.RefreshDevices();
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port2)"});
    EXPECT_EQ(Code(1), "SN-3");
    EXPECT_STREQ(Active(1).SerialNumber, "SN-3");
    EXPECT_EQ(Code(0), "SN-1B");

    // Port 2 pulled: its code goes with the drive.
    ASSERT_TRUE(machine_->Unplug(DrivePath(3)));
    prompter_.Clear();
    rescan_.RefreshDevices();
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(Code(1), "");
    EXPECT_STREQ(Active(1).SerialNumber, "");

    // Back on the port: asked again, never given the code it had.
    ASSERT_TRUE(machine_->Plug(DrivePath(3)));
    Scan("SN-3B");
    rescan_.RefreshDevices();
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port2)"});
    EXPECT_EQ(Code(1), "SN-3B");
}

// A round puts the scanned code on its drive, which may come back on its port
// as a new device: reporting the serial the port gave it, it is the same
// drive and keeps its code; another drive is asked as before.
TEST_F(DriveCodesTest, ADriveBackWithTheSerialItsPortGaveItKeepsItsCode) {
    Scan("QXA1");   // as the round leaves it: the drive reports its code
    Scan("SN-2");
    rescan_.RefreshDevices();
    ASSERT_EQ(Code(0), "QXA1");
    rescan_.NoteSerialGiven(0, "QXA1");   // the round gave it its code
    rescan_.NoteSerialGiven(1, "SN-2");
    ASSERT_TRUE(machine_->Unplug(DrivePath(1)));
    ASSERT_TRUE(machine_->Plug(DrivePath(1)));
    ASSERT_TRUE(machine_->Unplug(DrivePath(2)));
    ASSERT_TRUE(machine_->Plug(DrivePath(2)));
    prompter_.Clear();
    Scan("SN-2B");
    rescan_.RefreshDevices();
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port2)"}) << "port 1's drive is the one its code was for";
    EXPECT_EQ(Code(0), "QXA1");
    EXPECT_EQ(Code(1), "SN-2B");
    prompter_.Clear();
    rescan_.RefreshDevices();
    EXPECT_TRUE(Asked().empty());
}

// A port whose prompt was cancelled has no code, though a run gave its
// record the counter's serial: the next refresh asks again.
TEST_F(DriveCodesTest, ASerialFromTheCounterIsNoScannedCode) {
    Scan("SN-1");
    Cancel();
    rescan_.RefreshDevices();
    EXPECT_EQ(Code(1), "");
    std::snprintf(Active(1).SerialNumber, sizeof Active(1).SerialNumber, "QXCNT0000001");
    prompter_.Clear();
    Scan("SN-2");
    rescan_.RefreshDevices();
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port2)"});
    EXPECT_EQ(Code(1), "SN-2");
}

// START matches the ports again: a drive swapped since the last refresh is
// asked there, without turning the automatic start on inside the run; a
// drive still without its code is named.
TEST_F(DriveCodesTest, TheRunsOwnMatchingAsksAChangedDrive) {
    Scan("SN-1");
    Scan("SN-2");
    rescan_.RefreshDevices();
    ASSERT_EQ(window_.autoExecutes, 2);
    BeginRound();
    EXPECT_EQ(rescan_.LookBeforeRound(), -1) << "nothing changed";
    EXPECT_EQ(prompter_.Records().size(), 2u);

    Swap();
    rescan_.MatchPorts();
    prompter_.Clear();
    Scan("SN-3");
    EXPECT_EQ(rescan_.LookBeforeRound(), -1);
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port2)"});
    EXPECT_EQ(Code(1), "SN-3");
    EXPECT_EQ(window_.autoExecutes, 2);

    ASSERT_TRUE(machine_->Unplug(DrivePath(3)));
    ASSERT_TRUE(machine_->Plug(DrivePath(2)));
    rescan_.MatchPorts();
    prompter_.Clear();
    Cancel();
    EXPECT_EQ(rescan_.LookBeforeRound(), 1);
    EXPECT_EQ(Code(1), "");

    // Codes off: nothing is asked, nothing is missing.
    settings_.EnBarCode = 0;
    prompter_.Clear();
    EXPECT_EQ(rescan_.LookBeforeRound(), -1);
    EXPECT_TRUE(Asked().empty());
    EndRound();
}

// A drive swapped in after the last refresh whose record took its own
// serial (with [Setting] EnUpdateFirmwareMode a round reads every drive's
// serial into its record before the look): its own serial is not the one
// the port gave the drive before it, so it is asked for its own code.
TEST_F(DriveCodesTest, ASwappedDriveIsAskedWhateverItsRecordHolds) {
    Scan("SN-1");
    Scan("A-1");
    rescan_.RefreshDevices();
    rescan_.NoteSerialGiven(1, "A-1");   // the round gave port 2's drive its code
    Swap();
    std::snprintf(Active(1).SerialNumber, sizeof Active(1).SerialNumber, "QXA3");   // the new drive's own
    prompter_.Clear();
    Scan("B-1");
    BeginRound();
    EXPECT_EQ(rescan_.LookBeforeRound(), -1);
    EndRound();
    EXPECT_EQ(Asked(), Captions{"Please Input the SN(Port2)"});
    EXPECT_EQ(Code(1), "B-1");
    EXPECT_STREQ(Active(1).SerialNumber, "B-1");
    EXPECT_EQ(Code(0), "SN-1");
}

// A run ignores device changes (its workers use the port records) but
// remembers them, once, for the refresh after it.
TEST_F(DriveCodesTest, AChangeDuringARunIsRememberedOnce) {
    BeginRound();
    for (std::uint32_t event : {kDeviceArrival, kDeviceRemoveComplete}) {
        view_.armed.clear();
        rescan_.WMDeviceChange(event, kDeviceTypeInterface);
        EXPECT_TRUE(view_.armed.empty());
        EXPECT_TRUE(view_.startEnabled.empty());
        EXPECT_TRUE(activity_.TakeRefreshAfterRound());
        EXPECT_FALSE(activity_.TakeRefreshAfterRound());
    }
    rescan_.WMDeviceChange(0x0007, kDeviceTypeInterface);
    rescan_.WMDeviceChange(kDeviceArrival, 2);
    EXPECT_FALSE(activity_.TakeRefreshAfterRound()) << "not a drive's arrival or removal";
    EndRound();
    rescan_.WMDeviceChange(kDeviceArrival, kDeviceTypeInterface);
    EXPECT_FALSE(activity_.TakeRefreshAfterRound()) << "acted on at once";
}

}  // namespace
}  // namespace qx::test
