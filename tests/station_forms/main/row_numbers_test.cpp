// Rounds ended by STOP, by a port's watchdog and by a close during the round
// (what SIGTERM does), then a restart and a plain round, all in one day's
// production log: no row number repeats, and the yield counters count only
// the drives that ended their round themselves (a stopped or timed-out drive
// is logged, not counted).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <set>
#include <sstream>

#include "sim/config/faults.h"
#include "station/run/run_start.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"

namespace qx::test {
namespace {

// One row of the production log: its number and its result column.
struct LoggedRow {
    int number;
    std::string result;
};

std::vector<LoggedRow> LoggedRows(const std::string& log) {
    std::vector<LoggedRow> rows;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ' ') continue;   // the header
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '\t');) columns.push_back(f);
        if (columns.size() < 2) continue;
        // The result is the last column before the line end.
        std::string result = columns.back();
        if (!result.empty() && result.back() == '\r') result.pop_back();
        if (result.empty() && columns.size() > 2) result = columns[columns.size() - 2];
        rows.push_back({std::stoi(columns[0]), result});
    }
    return rows;
}

class RowNumbersTest : public MainFormTest {
protected:
    // Each request of the drive takes this long: its round outlasts what
    // ends it.
    void Slow(int drive, std::uint64_t ms) {
        machine_->Rack().Find(DrivePath(drive))->AddFault(sim::FaultRule::Of(sim::FaultKind::Latency).Ms(ms));
    }
    void Mend() {
        for (int d : {1, 2}) machine_->Rack().Find(DrivePath(d))->ClearFaults();
    }
    station::RunStart& Engine() const { return *form_->Engine(); }
    bool BothRunning() const {
        return Engine().Controller().Workers()[0].State() == station::WorkerState::Running &&
               Engine().Controller().Workers()[1].State() == station::WorkerState::Running;
    }
    // START, and once both drives' workers run, what ends the round.
    void RoundEndedBy(const std::function<void()>& end) {
        bool ended = false;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (ended || !BothRunning()) return;
            ended = true;
            end();
        });
        during.start(20);
        Child<QPushButton>(*form_, "ExecuteBtn")->click();
        during.stop();
        EXPECT_TRUE(ended) << "the round ended before what was to end it";
    }
    static bool WaitFor(const std::function<bool()>& done) { return WaitForEvents(done); }
    std::string Log() const { return ReadAll(form_->Results().LogFile().LogFileName); }
};

TEST_F(RowNumbersTest, NoEndingOfARoundRepeatsARowNumber) {
    LoadRack({Drive(false), Drive(false)}, 2);
    StartWindow();
    const std::string logFile = form_->Results().LogFile().LogFileName;

    // STOP: both drives logged as stopped.
    Slow(1, 200);
    Slow(2, 200);
    RoundEndedBy([&] { Child<QToolButton>(*form_, "SpeedButton9")->click(); });
    Mend();

    // The watchdog: the slow drive times out, the other ends as it ends.
    Slow(1, 200);
    Engine().Controller().SetWatchdogMs(1500);
    Child<QPushButton>(*form_, "ExecuteBtn")->click();
    Engine().Controller().SetWatchdogMs(std::nullopt);
    Mend();

    // A close during the round (SIGTERM's way): it stops the round as STOP
    // does, then the window closes and saves; the station starts again.
    Slow(1, 200);
    Slow(2, 200);
    RoundEndedBy([&] { form_->close(); });
    ASSERT_TRUE(WaitFor([&] { return !form_->isVisible(); })) << "the window did not close after its round";
    Mend();
    StartWindow();
    ASSERT_EQ(form_->Results().LogFile().LogFileName, logFile) << "one log for the day";

    // A plain round.
    Child<QPushButton>(*form_, "ExecuteBtn")->click();

    const std::vector<LoggedRow> rows = LoggedRows(Log());
    ASSERT_EQ(rows.size(), 8u) << Log();
    std::set<int> numbers;
    int counted = 0, passed = 0, stopped = 0, timedOut = 0;
    for (const LoggedRow& r : rows) {
        EXPECT_TRUE(numbers.insert(r.number).second) << "row number " << r.number << " twice:\n" << Log();
        if (r.result == "C00") ++stopped;
        else if (r.result == "T00") ++timedOut;
        else ++counted;
        if (r.result == "Pass") ++passed;
    }
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 8);
    EXPECT_EQ(stopped, 4) << Log();
    EXPECT_GE(timedOut, 1) << Log();
    EXPECT_EQ(passed, counted) << "the round's drives pass unless stopped or timed out:\n" << Log();
    EXPECT_EQ(Text(Child<QLineEdit>(*form_, "YieldEdit")), std::to_string(passed) + " / " + std::to_string(counted));
    SaveGrab(*form_, "row_numbers_after_endings");
}

}  // namespace
}  // namespace qx::test
