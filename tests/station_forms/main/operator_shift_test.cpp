// An operator's shift on the station window, with the real timers: the
// automatic start after the scanned codes, START pressed while the automatic
// start still waits, and drives changed during a round. The bar-code prompts
// are answered by the scripted prompter; an operator slow to scan is a
// prompt held open while the window's timers run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "sim/config/faults.h"
#include "station/devices/port_rescan.h"
#include "station/forms/main/port_panel.h"
#include "station/run/run_start.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"
#include "station_forms/main/prompt_records.h"

namespace qx::test {
namespace {

using station::StartOutcome;

class OperatorShiftTest : public MainFormTest {
protected:
    // The drives as drive01, drive02, ... on the USB lines given (a root hub
    // of six ports).
    void LoadShiftRack(int drives, const std::string& usbLines) {
        {
            sim::SimRack rack;
            for (int i = 1; i <= drives; ++i) {
                sim::DriveConfig c = Drive(false);
                c.serial = "QXD" + std::to_string(i);
                rack.AddDrive(DrivePath(i), c);
            }
            ASSERT_TRUE(rack.SaveState(rackDir_.path().string()));
        }
        std::ofstream(rackDir_.path() / "rack.ini", std::ios::app) << "[usb]\nroot=6\n" << usbLines;
        std::string error;
        machine_ = sim::SimMachine::LoadFolder(rackDir_.path().string(), &error);
        ASSERT_TRUE(machine_) << error;
        machine_->Install();
    }

    // One request of the drive, past the refresh's, takes this long: the
    // round lasts at least that.
    void SlowDown(int drive, std::uint64_t ms) {
        machine_->Rack().Find(DrivePath(drive))->AddFault(
            sim::FaultRule::Of(sim::FaultKind::Latency).Skip(40).Times(1).Ms(ms));
    }

    void StartWindow(const std::string& commandLine) {
        ASSERT_EQ(Start(commandLine), StartOutcome::Ready);
        form_->show();
        form_->FormShow();
        autoTimer_ = form_->findChild<QTimer*>("AutoTestTimer");
        ASSERT_NE(autoTimer_, nullptr);
        QObject::connect(autoTimer_, &QTimer::timeout, [this] { ++ticks_; });
    }

    static bool WaitFor(const std::function<bool()>& done) { return WaitForEvents(done); }
    void WaitTicks(int n) {
        const int until = ticks_ + n;
        ASSERT_TRUE(WaitFor([&] { return ticks_ >= until; }));
    }

    void Scan(const std::string& code) { ScanNext(prompter_, code); }
    std::vector<std::string> BarcodeCaptions() const { return qx::test::BarcodeCaptions(prompter_); }
    std::vector<std::string> Boxes() const { return BoxTexts(prompter_); }
    std::string Log() const { return ReadAll(form_->Results().LogFile().LogFileName); }
    static int Count(const std::string& text, const std::string& what) { return Occurrences(text, what); }
    static std::string Serial(int port) { return ActivePortTable[static_cast<std::size_t>(port)].SerialNumber; }
    QPushButton* StartButton() const { return Child<QPushButton>(*form_, "ExecuteBtn"); }
    station::RunStart& Engine() const { return *form_->Engine(); }
    bool Idle() const { return form_->Core().Activity().Now() == station::Activity::Idle; }
    bool RoundDone() const { return !Engine().RoundNotRun() && Idle(); }

    QTimer* autoTimer_ = nullptr;
    int ticks_ = 0;
};

// Codes scanned one port at a time, the automatic start on after each: no
// round while a prompt is open, however long the operator takes (the wait
// given up after nine ticks included); the round after the last code gives
// every drive its own code.
TEST_F(OperatorShiftTest, TheAutomaticStartWaitsForTheLastCode) {
    WriteSettings("EnBarCode=1\nBarCodeInputMode=0\nEnAutoExecuteAfterInputSn=1\n");
    LoadShiftRack(3, "port=0.1 drive01\nport=0.2 drive02\nport=0.3 drive03\n");
    for (const char* code : {"SN-P1", "SN-P2", "SN-P3"}) Scan(code);
    bool roundUnderPrompt = false;
    prompter_.OnPrompt([&](const ui::PromptRecord& r) {
        if (r.kind != ui::PromptKind::Barcode) return;
        const auto held = [&](int ticks) {
            for (int i = 0; i < ticks; ++i) {
                WaitTicks(1);
                roundUnderPrompt = roundUnderPrompt || !Engine().RoundNotRun();
            }
        };
        if (r.caption == "Please Input the SN(Port2)") held(11);   // past the given-up wait
        if (r.caption == "Please Input the SN(Port3)") held(2);
    });
    StartWindow("fablane");
    ASSERT_TRUE(WaitFor([&] { return RoundDone(); }));
    prompter_.OnPrompt({});
    EXPECT_FALSE(roundUnderPrompt);
    EXPECT_EQ(BarcodeCaptions(), (std::vector<std::string>{"Please Input the SN(Port1)", "Please Input the SN(Port2)",
                                                           "Please Input the SN(Port3)"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "no message (\"The SN isn't unique\" or another)";
    const std::string log = Log();
    for (int p = 0; p < 3; ++p) {
        const std::string code = "SN-P" + std::to_string(p + 1);
        EXPECT_EQ(Serial(p), code);
        EXPECT_EQ(Count(log, "\t" + code + "\t"), 1) << log;
    }
    EXPECT_EQ(Text(Child<QLineEdit>(*form_, "YieldEdit")), "3 / 3");
    EXPECT_FALSE(autoTimer_->isActive()) << "the automatic start pressed once";
    SaveGrab(*form_, "operator_shift_codes_round");
}

// "AutoExecute" waiting with no drive; the drives come and the operator
// presses START before the automatic start does: one round, logged once,
// the window served throughout, and a clean close.
TEST_F(OperatorShiftTest, StartPressedWhileTheAutomaticStartWaitsRunsOneRound) {
    LoadShiftRack(3, "port=0.1 drive01 unplugged\nport=0.2 drive02 unplugged\nport=0.3 drive03 unplugged\n");
    SlowDown(3, 6000);
    StartWindow("fablane AutoExecute");
    WaitTicks(6);
    EXPECT_FALSE(StartButton()->isEnabled());
    for (int d = 1; d <= 3; ++d) ASSERT_TRUE(machine_->Plug(DrivePath(d)));
    form_->RefreshBtnClick();
    ASSERT_TRUE(StartButton()->isEnabled());

    QElapsedTimer served;
    qint64 longestGap = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, served.restart());
    });
    QElapsedTimer round;
    round.start();
    served.start();
    beat.start(100);
    StartButton()->click();
    beat.stop();
    EXPECT_GE(round.elapsed(), 5000) << "the round was to outlast the automatic start's wait";
    EXPECT_LT(longestGap, 2000) << "the window stood still";
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(autoTimer_->isActive());
    const std::string log = Log();
    EXPECT_EQ(Count(log, "----\tPass\t"), 3) << "one row a drive, each passed: " << log;
    EXPECT_EQ(Text(Child<QLineEdit>(*form_, "YieldEdit")), "3 / 3");
    SaveGrab(*form_, "operator_shift_one_round");
    EXPECT_TRUE(form_->close());
    form_.reset();
}

// During a round port 1's drive is pulled and plugged back, port 2's pulled,
// port 3's swapped for another and a new drive plugged on port 5: once the
// round ends the station refreshes by itself, asks the three for their codes
// and clears port 2.
TEST_F(OperatorShiftTest, DrivesChangedDuringARoundAreAskedAfterIt) {
    WriteSettings("EnBarCode=1\nBarCodeInputMode=0\n");
    LoadShiftRack(6, "port=0.1 drive01\nport=0.2 drive02\nport=0.3 drive03\nport=0.4 drive04\n"
                     "port=0.5 drive05 unplugged\nport=0.3 drive06 unplugged\n");
    SlowDown(4, 4000);
    for (const char* code : {"SN-1", "SN-2", "SN-3", "SN-4", "SN-1B", "SN-6", "SN-5"}) Scan(code);
    StartWindow("fablane");
    station::PortRescan& rescan = *form_->Core().Rescan();
    // The refresh of the start asks the four drives.
    ASSERT_TRUE(WaitFor([&] { return BarcodeCaptions().size() == 4u && Idle(); }));
    ASSERT_TRUE(StartButton()->isEnabled());

    const auto event = [&](platform::DeviceEventKind kind) { rescan.OnDeviceEvent({kind, "usbstor"}); };
    bool changed = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        // Once the workers run (START's own matching is over).
        if (changed || Engine().Controller().Workers()[3].State() != station::WorkerState::Running) return;
        changed = true;
        ASSERT_TRUE(machine_->Unplug(DrivePath(1)));
        event(platform::DeviceEventKind::Removal);
        ASSERT_TRUE(machine_->Plug(DrivePath(1)));
        event(platform::DeviceEventKind::Arrival);
        ASSERT_TRUE(machine_->Unplug(DrivePath(2)));
        event(platform::DeviceEventKind::Removal);
        ASSERT_TRUE(machine_->Unplug(DrivePath(3)));
        event(platform::DeviceEventKind::Removal);
        ASSERT_TRUE(machine_->Plug(DrivePath(6)));
        event(platform::DeviceEventKind::Arrival);
        ASSERT_TRUE(machine_->Plug(DrivePath(5)));
        event(platform::DeviceEventKind::Arrival);
    });
    during.start(50);
    StartButton()->click();
    during.stop();
    ASSERT_TRUE(changed) << "the round ended before the drives were changed";
    EXPECT_EQ(BarcodeCaptions().size(), 4u) << "nobody is asked during the round";

    ASSERT_TRUE(WaitFor([&] { return BarcodeCaptions().size() == 7u && Idle(); }));
    const auto captions = BarcodeCaptions();
    EXPECT_EQ(std::vector<std::string>(captions.begin() + 4, captions.end()),
              (std::vector<std::string>{"Please Input the SN(Port1)", "Please Input the SN(Port3)",
                                        "Please Input the SN(Port5)"}));
    EXPECT_EQ(Serial(0), "SN-1B");
    EXPECT_EQ(Serial(1), "");
    EXPECT_EQ(ActivePortTable[1].Connected, 0);
    EXPECT_EQ(form_->Panel(1)->Caption(), "");
    EXPECT_EQ(Serial(2), "SN-6");
    EXPECT_EQ(Serial(3), "SN-4") << "an unchanged drive keeps its code";
    EXPECT_EQ(Serial(4), "SN-5");
    SaveGrab(*form_, "operator_shift_changed_drives");
}

}  // namespace
}  // namespace qx::test
