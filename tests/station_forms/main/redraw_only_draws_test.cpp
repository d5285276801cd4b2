// A redraw comes from the watchdog, the timers and every refresh: it only
// draws. A drive's result is counted once, at the round's end, and the
// counters saved there; a save that fails is told from the window's queue,
// after the handler that saved has returned, never by a box opened inside
// the watchdog's or START's handling.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <string_view>

#include "platform/trace_sink.h"
#include "sim/config/faults.h"
#include "station/panels/yield_file.h"
#include "station/run/run_start.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"

namespace qx::test {
namespace {

class RedrawOnlyDrawsTest : public MainFormTest {
protected:
    std::string YieldFile() const { return station::YieldFilePath(form_->WindowState().LogDir); }
    int YieldBoxes() const {
        int n = 0;
        for (const std::string& text : prompter_.Texts())
            if (text.rfind(station::kYieldWriteFailText, 0) == 0) ++n;
        return n;
    }
    void TearDown() override {
        prompter_.OnPrompt({});
        platform::SetTraceSink({});
        MainFormTest::TearDown();
    }

    std::atomic<bool> waiting_{false};   // a worker waits in a request that hangs
    bool inStart_ = false, inWatchdog_ = false;
    int boxesInStart_ = 0, boxesInWatchdog_ = 0;
};

TEST_F(RedrawOnlyDrawsTest, ARedrawOfFinishedDrivesCountsNothingAndWritesNothing) {
    LoadRack({Drive(false), Drive(false)}, 2);
    StartWindow();
    ASSERT_FALSE(std::filesystem::exists(YieldFile())) << "nothing was counted yet";
    // Both drives ended their round: one passed, one failed, neither booked.
    for (int p = 0; p < 2; ++p) {
        PortRecord& r = form_->Core().Tables().Active(p);
        ASSERT_TRUE(r.Connected);
        r.OverallResult = p == 0 ? kResultPass : kResultFail;
        r.PendingYield = p == 0 ? 1 : -1;
    }
    for (int redraw = 0; redraw < 3; ++redraw) form_->UpdateDrawPanel();

    EXPECT_EQ(form_->Settings().TotalTestCount, 0u);
    EXPECT_EQ(form_->Settings().NumberOfPass, 0u);
    EXPECT_EQ(form_->Core().Tables().Active(0).PendingYield, 1) << "left for the round's end to book";
    EXPECT_EQ(form_->Core().Tables().Active(1).PendingYield, -1);
    EXPECT_FALSE(std::filesystem::exists(YieldFile())) << "a redraw wrote the counters";
    EXPECT_EQ(Text(Child<QLineEdit>(*form_, "YieldEdit")), "0 / 0");
    SaveGrab(*form_, "redraw_of_finished_drives");
}

// One drive passes while the other, slow, still runs; then the slow one's
// worker hangs in a request and its watchdog ends it. The counters cannot
// be written. The box comes once, after START's handler (inside which the
// watchdog fired and the round ended) has returned, never inside the
// watchdog's handling, and the round counts the passed drive only.
TEST_F(RedrawOnlyDrawsTest, AFailedSaveIsToldAfterTheHandlersReturn) {
    LoadRack({Drive(false), Drive(false)}, 2);
    StartWindow();
    // The counters' file cannot be replaced: a folder stands in its place.
    std::filesystem::create_directories(YieldFile());
    sim::SimDrive& slow = *machine_->Rack().Find(DrivePath(1));
    slow.AddFault(sim::FaultRule::Of(sim::FaultKind::Latency).Ms(200));

    prompter_.OnPrompt([this](const ui::PromptRecord& r) {
        if (r.text.rfind(station::kYieldWriteFailText, 0) != 0) return;
        boxesInStart_ += inStart_ ? 1 : 0;
        boxesInWatchdog_ += inWatchdog_ ? 1 : 0;
    });
    // Once the other drive has ended, the slow drive's next request never
    // answers; once it waits in that request, its watchdog fires.
    platform::SetTraceSink([this](std::string_view line) {
        if (line.find("the request hangs") != std::string_view::npos) waiting_ = true;
    });
    station::WorkerTable& workers = form_->Engine()->Controller().Workers();
    bool hung = false, fired = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!hung && workers[1].State() == station::WorkerState::Finished &&
            workers[0].State() == station::WorkerState::Running) {
            hung = true;
            slow.ClearFaults();
            slow.AddFault(sim::FaultRule::Of(sim::FaultKind::Hang).Times(1));
        }
        if (waiting_ && !fired) {
            fired = true;
            inWatchdog_ = true;
            form_->Engine()->OnTimer(1);   // port 1's watchdog, as its timer calls it
            inWatchdog_ = false;
        }
    });
    during.start(5);
    // The real watchdogs stay out of the way.
    form_->Engine()->Controller().SetWatchdogMs(600'000);
    inStart_ = true;
    Child<QPushButton>(*form_, "ExecuteBtn")->click();
    inStart_ = false;
    during.stop();
    form_->Engine()->Controller().SetWatchdogMs(std::nullopt);
    ASSERT_TRUE(fired) << "the round ended before the first drive's watchdog";
    EXPECT_EQ(boxesInWatchdog_, 0) << "a box opened inside the watchdog's handling";

    EXPECT_EQ(boxesInStart_, 0) << "a box opened inside the round's handlers";
    EXPECT_EQ(YieldBoxes(), 0);
    EXPECT_TRUE(form_->Core().Failures().results) << "the exit status knows at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(YieldBoxes(), 1) << "told once the handlers have returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(YieldBoxes(), 1) << "and only once";

    EXPECT_EQ(form_->Core().Tables().Active(0).OverallResult, kResultFail) << "the slow drive timed out";
    EXPECT_EQ(form_->Settings().TotalTestCount, 1u) << "the timed-out drive is not counted";
    EXPECT_EQ(form_->Settings().NumberOfPass, 1u);
    EXPECT_EQ(Text(Child<QLineEdit>(*form_, "YieldEdit")), "1 / 1");
    SaveGrab(*form_, "yield_not_saved_after_watchdog");
    std::filesystem::remove_all(YieldFile());
}

}  // namespace
}  // namespace qx::test
