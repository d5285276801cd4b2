// The station without a window: a StationCore over a simulated rack on the
// virtual clock finds the drives with its own rescan, runs a production round
// with its own engine, identity steps and result writer, and leaves every
// result where the window would read it, in the core's port tables.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/programs/program_paths.h"
#include "station/core/station_core.h"
#include "station/devices/port_rescan.h"
#include "station/engine_fixture.h"
#include "station/run/run_start.h"
#include "station_devices/rescan_fixture.h"
#include "support/file_text.h"
#include "support/sim_flash_config.h"

namespace qx::test {
namespace {

class StationCoreTest : public RescanFixture {
protected:
    void SetUp() override {
        RescanFixture::SetUp();
        savedGdp_ = GdpImagePath();
        savedTest_ = TestImagePath();
        for (const char* name : {"GDP.bin", "satatest.bin"})
            std::filesystem::copy_file(std::string(QX_BIN_DIR) + "/" + name, program_.path() / name);
        SetGdpImagePath(program_.file("GDP.bin"));
        SetTestImagePath(program_.file("satatest.bin"));
        std::filesystem::create_directories(program_.path() / "log");
    }

    void TearDown() override {
        core_.reset();
        SetGdpImagePath(savedGdp_);
        SetTestImagePath(savedTest_);
        RescanFixture::TearDown();
    }

    // A drive in its loader, as it comes from the line, on the bridge or on
    // the controller's own USB interface.
    static sim::DriveConfig LoaderDrive(bool usb, const std::string& serial) {
        sim::DriveConfig c = Drive(usb ? "q814" : "q461", serial);
        c.state = sim::ControllerState::Loader;
        c.vendorMode = true;
        c.busyPolls = 0;
        return c;
    }

    // What the settings file and the window's check boxes would give: the
    // simulated drives' flash (4 channels of 2 CEs, 2048 blocks a CE) and the
    // flash module and bus interface steps.
    void Configure(station::StationCore& core) {
        GlobalParameter& s = core.Settings();
        s.Channel = 4;
        s.Bank = kBuildBanks;
        s.TimeOut = 300'000;
        s.CheckFlashMask = 0x1F;
        std::snprintf(s.SerialNum, sizeof s.SerialNum, "QX0001");
        for (int item : {1, 3}) s.TestItemEnable[static_cast<std::size_t>(item)] = 1;
        FlashConfig& c = core.Config();
        DescribeSimulatedNand(c);
        DescribeSimulatedChips(c);
        core.State().specialMode = true;   // the simulated straps are not the chip check's business here
        core.Results().SetLogDir(program_.path().string() + "/log/");
        core.Results().SelectProductionLogFile();
        station_.controls.checkedCount = 2;
    }

    TempDir program_;
    std::string savedGdp_, savedTest_;
    RecordingStationView station_;
    RecordingPortView ports_;
    FakeWindow coreWindow_;
    std::unique_ptr<station::StationCore> core_;
};

TEST_F(StationCoreTest, ARoundOnTheRackRunsThroughTheCoreAlone) {
    sim::DriveConfig broken = LoaderDrive(true, "QXB");
    broken.busStuckBits = 0x0040;   // the bus interface test fails
    LoadRack({LoaderDrive(false, "QXA"), broken}, "root=3\nport=0.1 drive01\nport=0.2 drive02\n");
    core_ = std::make_unique<station::StationCore>(program_.path().string() + "/", prompter_);
    station::StationCore& core = *core_;
    Configure(core);

    core.MakeRescan(station_, coreWindow_).RefreshDevices();
    ASSERT_EQ(core.Tables().Count(), 3);
    EXPECT_EQ(core.Tables().Active(0).Connected, 1);
    EXPECT_EQ(core.Tables().Active(1).Connected, 1);
    EXPECT_EQ(core.Tables().Active(2).Connected, 0);

    core.StartEngine(station_, ports_).ExecuteBtnClick();

    const PortRecord& good = core.Tables().Active(0);
    const PortRecord& bad = core.Tables().Active(1);
    EXPECT_EQ(good.OverallResult, kResultPass);
    EXPECT_EQ(good.StepStatus[3], kStepPassed);
    EXPECT_EQ(bad.OverallResult, kResultFail);
    EXPECT_EQ(bad.ErrorCode, 3);
    EXPECT_EQ(PortText(good.SerialNumber), "QX0001");
    EXPECT_EQ(core.Tables().Active(2).OverallResult, kResultNone);
    // The round's row went into the core's production log.
    EXPECT_GT(std::filesystem::file_size(core.Results().LogFile().LogFileName), 0u);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});
}

// The core keeps the serial counters in the settings file the round's end
// saves: past a round's serials once they are issued, before any drive
// starts; a file that cannot be written refuses the round, naming it.
TEST_F(StationCoreTest, IssuedSerialsAreInTheSettingsFileBeforeTheRoundStarts) {
    LoadRack({LoaderDrive(false, "QXA"), LoaderDrive(true, "QXB")}, "root=2\nport=0.1 drive01\nport=0.2 drive02\n");
    core_ = std::make_unique<station::StationCore>(program_.path().string() + "/", prompter_);
    station::StationCore& core = *core_;
    Configure(core);
    core.Settings().TestItemEnable[8] = 1;   // the download: serials are written, the counter steps
    core.MakeRescan(station_, coreWindow_).RefreshDevices();
    const std::filesystem::path file = program_.path() / "QXMPTOOL.ini";
    const station::RunControls stepSerials{true, false};

    std::string why;
    core.Identity().TakeQueuedSerial(false);
    ASSERT_TRUE(core.Identity().IssueRoundIdentities(2, false, stepSerials, &why)) << why;
    EXPECT_EQ(PortText(core.Tables().Active(1).SerialNumber), "QX0002");
    EXPECT_NE(FileText(file).find("SerialNum=QX0003\r\n"), std::string::npos) << FileText(file);

    // Settings loaded from a file of their own: it and the program folder's,
    // which the next start reads, both hold the counter.
    const std::filesystem::path own = program_.path() / "line7.ini";
    core.WindowState().IniPath = own.string();
    core.Identity().TakeQueuedSerial(false);
    ASSERT_TRUE(core.Identity().IssueRoundIdentities(1, false, stepSerials, &why)) << why;
    for (const auto& f : {own, file})
        EXPECT_NE(FileText(f).find("SerialNum=QX0004\r\n"), std::string::npos) << f << ":\n" << FileText(f);

    std::filesystem::remove(file);
    std::filesystem::create_directory(file);   // nothing may replace it
    core.Identity().TakeQueuedSerial(false);
    EXPECT_FALSE(core.Identity().IssueRoundIdentities(2, false, stepSerials, &why));
    EXPECT_EQ(why, std::string(station::kMsgCountersNotKept) + file.string() + " (not a regular file).");
    EXPECT_EQ(std::string(FixedTextView(core.Settings().SerialNum)), "QX0004");
}

}  // namespace
}  // namespace qx::test
