// The station program run with nobody at it (offscreen) on a simulated rack:
// a setting that needs an operator ends it before any round with its own exit
// code and a console line naming the setting; a word inside the program's
// own path starts nothing; a plain round still ends with 0. Every start has a
// time limit, so a program that waits for ever fails the test instead of
// hanging it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "station/entry/exit_codes.h"
#include "support/hang_limit.h"
#include "support/station_folder.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Only a hang's limit: two minutes, stretched on a slow machine.
const int kEndWithinMs = 1000 * static_cast<int>(HangSeconds(120));

constexpr const char* kRack =
    "[rack]\nversion=1\n"
    "[drive01]\npath=\\\\?\\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\n"
    "frontEnd=bridge\nstate=loader\nvendorMode=1\nbusyPolls=0\ncapacitySectors=2097152\nserial=QXU00001\n"
    "[usb]\nroot=2\nport=0.1 drive01\n";

// Two drives; with the slow fault the second stops answering in the middle
// of its round (a request that takes ten minutes, cut short only when its
// worker is stopped), so its round is still in progress after the first
// one's has ended.
constexpr const char* kSlowFault = "fault=latency skip=40 count=1 ms=600000\n";
std::string TwoDrives(const std::string& secondDriveFault = "") {
    return "[rack]\nversion=1\n"
           "[drive01]\npath=\\\\?\\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\n"
           "frontEnd=bridge\nstate=loader\nvendorMode=1\nbusyPolls=0\ncapacitySectors=2097152\nserial=QXU00001\n"
           "[drive02]\npath=\\\\?\\usbstor#disk&ven_qx&prod_sata#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\n"
           "frontEnd=bridge\nstate=loader\nvendorMode=1\nbusyPolls=0\ncapacitySectors=2097152\nserial=QXU00002\n" +
           secondDriveFault + "[usb]\nroot=2\nport=0.1 drive01\nport=0.2 drive02\n";
}

// The day's production log file; empty when there is none.
fs::path ProductionLogFile(const fs::path& station) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(station / "log", ec))
        if (e.path().extension() == ".txt" && std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])))
            return e.path();
    return {};
}

bool HasProductionLog(const fs::path& station) { return !ProductionLogFile(station).empty(); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class UnattendedRunTest : public ::testing::Test {
protected:
    // The station in a folder of the given name, one drive on the rack, and
    // its settings: a one-step round, with the extra [Setting] lines.
    void Install(const std::string& folderName, const std::string& extraSettings,
                 const std::string& testItems = "EnSataTest=1\n", const std::string& rack = kRack) {
        station_ = work_.path() / folderName;
        rack_ = work_.path() / "rack";
        fs::create_directories(station_);
        fs::create_directories(rack_);
        fs::create_directories(work_.path() / "runtime");
        // As the system makes it: Qt warns on the console about any other.
        fs::permissions(work_.path() / "runtime", fs::perms::owner_all);
        const fs::path bin = QX_BIN_DIR;
        InstallStationProgram(bin, station_);
        std::ofstream(rack_ / "rack.ini") << rack;
        std::ofstream(station_ / "QXMPTOOL.ini")
            << "[Setting]\nTimeOut=5\nEnOutputDbgMsg=1\n" << extraSettings
            << "[FlashSetting]\nFlashUniName=WBG\nChannel=4\nBank=2\n"
               "[DeviceSetting]\nSerialNum=QXU00001\nSNAutoInc=1\n"
               "[TestItems]\n" << testItems;
    }

    // platform: Qt's, "offscreen" for no display; "vnc:port=0" is a display
    // (a VNC server on a free port) that nobody watches.
    void Start(const QStringList& arguments, const QString& platform = "offscreen") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QX_SIM_RACK", QString::fromStdString(rack_.string()));
        env.insert("QX_SIM_REQUEST_LOG", QString::fromStdString((work_.path() / "requests.txt").string()));
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((work_.path() / "runtime").string()));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(QString::fromStdString(station_.string()));
        program_.start(QString::fromStdString((station_ / "fablane").string()), arguments);
        ASSERT_TRUE(program_.waitForStarted(kEndWithinMs));
    }

    // The exit code; -1 when the program did not end in time (it is killed).
    int WaitForEnd(int ms = kEndWithinMs) {
        if (program_.waitForFinished(ms) && program_.exitStatus() == QProcess::NormalExit) return program_.exitCode();
        program_.kill();
        program_.waitForFinished();
        return -1;
    }

    // Waits until what() holds or the program ends; whether it holds.
    bool WaitFor(const std::function<bool()>& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWithinMs);
        while (!what() && program_.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return what();
    }

    // What the close saved: the yield counters, "[TestRecord]" lines.
    std::string YieldCounters() const { return FileText(station_ / "log" / "QXSSD.log"); }
    bool RackSaved() const { return fs::exists(rack_ / "drive01.state") && fs::exists(rack_ / "drive02.state"); }

    std::string Requests() const { return FileText(work_.path() / "requests.txt"); }
    std::string Trace() const { return FileText(station_ / "DbgMsg.txt"); }
    std::string ProductionLog() const {
        const fs::path file = ProductionLogFile(station_);
        return file.empty() ? std::string() : FileText(file);
    }

    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
    }

    TempDir work_;
    fs::path station_, rack_;
    QProcess program_;
};

TEST_F(UnattendedRunTest, ASettingThatNeedsAnOperatorEndsBeforeAnyRound) {
    struct Case {
        const char* line;      // under [Setting]
        const char* setting;   // what the console names
    };
    const Case cases[] = {
        {"EnBarCode=1\n", "[Setting] EnBarCode"},
        {"EnBarCode=1\nBarCodeInputMode=1\n", "[Setting] EnBarCode"},
        {"EnableWorkOrder=1\n", "[Setting] EnableWorkOrder"},
        {"ShowTitle=1\n", "[Setting] ShowTitle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Install("station", c.line);
        const std::string before = FileText(station_ / "QXMPTOOL.ini");
        Start({"AutoExecuteQuit"});
        EXPECT_EQ(WaitForEnd(), station::kExitNeedsOperator);
        const std::string console = program_.readAllStandardError().toStdString();
        EXPECT_NE(console.find(c.setting), std::string::npos) << console;
        EXPECT_NE(console.find("needs an operator"), std::string::npos) << console;
        EXPECT_EQ(Requests(), "") << "a drive was spoken to";
        EXPECT_FALSE(HasProductionLog(station_));
        EXPECT_EQ(FileText(station_ / "QXMPTOOL.ini"), before) << "nothing of a round is saved";
        fs::remove_all(station_);
        fs::remove(work_.path() / "requests.txt");
    }
}

TEST_F(UnattendedRunTest, APlainRoundStillEndsWithZero) {
    Install("station", "");
    Start({"AutoExecuteQuit"});
    EXPECT_EQ(WaitForEnd(), station::kExitDone) << program_.readAllStandardError().toStdString();
    EXPECT_TRUE(HasProductionLog(station_));
    EXPECT_NE(Requests(), "");
}

// A round that ran nothing is no success a script may count on; the program
// still ends by itself instead of waiting for someone to mend the settings,
// and one console line says why.
TEST_F(UnattendedRunTest, ARoundThatRanNothingEndsWithTheOperatorCode) {
    Install("station", "", "EnFlashModule=0\n");
    Start({"AutoExecuteQuit"});
    EXPECT_EQ(WaitForEnd(), station::kExitNeedsOperator);
    const std::string console = program_.readAllStandardError().toStdString();
    EXPECT_EQ(Count(console, "Fablane: "), 1) << console;
    EXPECT_NE(console.find("Fablane: every production step is off ([TestItems]): no round was run\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(HasProductionLog(station_));
}

// Without a display nobody presses START: a start without the automatic
// start's words ends at once, saying which words run it, before a drive is
// spoken to. The station sits in a folder named after a word, which counts
// for nothing. "AutoExecute" alone runs its one round and then ends too.
TEST_F(UnattendedRunTest, WithoutADisplayOnlyTheAutomaticStartRunsAndItEndsAfterItsRound) {
    Install("AutoExecuteQuit_old", "");
    Start({});
    EXPECT_EQ(WaitForEnd(), station::kExitNeedsOperator);
    const std::string console = program_.readAllStandardError().toStdString();
    EXPECT_EQ(console, "Fablane: without a display it runs only with AutoExecute or AutoExecuteQuit: "
                       "no round was started\n");
    EXPECT_EQ(Requests(), "") << "a drive was spoken to";
    EXPECT_FALSE(HasProductionLog(station_));

    Start({"AutoExecute"});
    EXPECT_EQ(WaitForEnd(), station::kExitDone) << program_.readAllStandardError().toStdString();
    EXPECT_EQ(Count(ProductionLog(), "QXU00001"), 1) << "one round, one row:\n" << ProductionLog();
}

// SIGTERM (timeout, systemd, a shutdown) in the middle of a round stops it as
// STOP does: the slow drive fails at the pre-format step, both drives are
// logged, and the close saves the yield counters (the stopped drive is not
// counted, one that ended is) and the simulated drives' states. The code says
// a signal ended the run.
TEST_F(UnattendedRunTest, SigtermDuringARoundStopsItAndTheCloseSavesTheCounters) {
    Install("station", "", "EnSataTest=1\n", TwoDrives(kSlowFault));
    Start({"AutoExecuteQuit"});
    // The round's own device match (after the first refresh's) starts it.
    ASSERT_TRUE(WaitFor([this] { return Count(Trace(), "SATA PATH") >= 4; })) << Trace();
    std::this_thread::sleep_for(std::chrono::seconds(3));   // the first drive's short round
    ASSERT_EQ(program_.state(), QProcess::Running) << "the slow drive holds the round";
    EXPECT_FALSE(RackSaved());
    program_.terminate();
    EXPECT_EQ(WaitForEnd(), 128 + SIGTERM) << program_.readAllStandardError().toStdString();

    const std::string log = ProductionLog();
    ASSERT_EQ(Count(log, "QXU0000"), 2) << log;
    const int passed = Count(log, "\tPass\t\r\n");
    const int stopped = Count(log, "\tFail\t----\t----\t----\tC00\t\r\n");
    EXPECT_GE(stopped, 1) << log;
    EXPECT_EQ(passed + stopped, 2) << log;
    const int counted = 2 - stopped;
    EXPECT_EQ(YieldCounters(), "[TestRecord]\r\nLastRowNumber=2\r\nTotalTestCount=" + std::to_string(counted) +
                                   "\r\nNumberOfPass=" + std::to_string(passed) + "\r\n");
    EXPECT_TRUE(RackSaved());
}

// With a display a station that ran its round by itself waits for the
// operator; what the round counted is in the counters' file before any
// close, and SIGTERM then closes it as its Close button does.
TEST_F(UnattendedRunTest, SigtermAfterARoundClosesTheStationAsItsCloseButtonDoes) {
    Install("station", "", "EnSataTest=1\n", TwoDrives());
    Start({"AutoExecute"}, "vnc:port=0");
    ASSERT_TRUE(WaitFor([this] { return Count(ProductionLog(), "\tPass\t\r\n") == 2; })) << ProductionLog();
    const std::string counters = "[TestRecord]\r\nLastRowNumber=2\r\nTotalTestCount=2\r\nNumberOfPass=2\r\n";
    EXPECT_TRUE(WaitFor([&] { return YieldCounters() == counters; }))
        << "the round's counts are not on disk before the close: " << YieldCounters();
    ASSERT_EQ(program_.state(), QProcess::Running) << "with a display the window waits for the operator";
    program_.terminate();
    EXPECT_EQ(WaitForEnd(), 128 + SIGTERM) << program_.readAllStandardError().toStdString();
    EXPECT_EQ(YieldCounters(), counters);
    EXPECT_TRUE(RackSaved());
}

// SIGINT (Ctrl+C in the station's terminal) closes it as SIGTERM does: the
// close saves the settings, the layout and the counters' file, and the code
// says which signal ended it.
TEST_F(UnattendedRunTest, SigintClosesTheStationAsItsCloseButtonDoes) {
    Install("station", "");
    Start({}, "vnc:port=0");
    // The start-up's drive scan comes after the signals are caught.
    ASSERT_TRUE(WaitFor([this] { return Count(Trace(), "SATA PATH") >= 1; })) << Trace();
    ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), SIGINT), 0);
    EXPECT_EQ(WaitForEnd(), 128 + SIGINT) << program_.readAllStandardError().toStdString();
    EXPECT_NE(FileText(station_ / "QXMPTOOL.ini").find("ProductModel="), std::string::npos) << "the settings saved";
    EXPECT_TRUE(fs::exists(station_ / "Style.cs")) << "the layout saved";
    EXPECT_EQ(YieldCounters(), "[TestRecord]\r\nTotalTestCount=0\r\nNumberOfPass=0\r\n");
}

}  // namespace
}  // namespace qx::test
