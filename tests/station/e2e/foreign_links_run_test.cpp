// The station program run as root (as it runs on real drives) in a folder
// where another user left symbolic links at the names it writes, each
// pointing at a file of that user's: no target changes, each refusal is told
// as a failed write of that file, and the round ends with the code of what
// was not written. Root's own link is still followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "station/entry/exit_codes.h"
#include "support/station_round.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;
constexpr char kRefused[] = " (a symbolic link of another user)";

class ForeignLinks : public StationRound {
protected:
    void SetUp() override {
        StationRound::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "only root can leave a link of another user's";
    }
    fs::path Log() const { return station_ / "log"; }
    fs::path Victims() const { return dir_.path() / "victims"; }

    // A file of the other user's, and that user's link to it at name.
    void LinkToVictim(const fs::path& name, const std::string& victim) {
        fs::create_directories(Victims());
        const fs::path file = Victims() / victim;
        if (!fs::exists(file)) {
            std::ofstream(file, std::ios::binary) << "the other user's " << victim << "\n";
            ASSERT_EQ(::chown(file.c_str(), kOther, kOther), 0);
        }
        fs::create_symlink(file, name);
        ASSERT_EQ(::lchown(name.c_str(), kOther, kOther), 0);
        links_.push_back(name);
    }

    // Every victim as it was made, every link still a link.
    void ExpectNothingWrittenThrough() {
        for (const auto& e : fs::directory_iterator(Victims())) {
            EXPECT_EQ(FileText(e.path()), "the other user's " + e.path().filename().string() + "\n") << e.path();
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kOther) << e.path();
        }
        for (const fs::path& link : links_) EXPECT_TRUE(fs::is_symlink(link)) << link;
    }

    std::vector<fs::path> links_;
};

TEST_F(ForeignLinks, NoFileARoundWritesIsWrittenThroughAnotherUsersLink) {
    WriteSettings(WithSettingKeys("EnRudavuzLogResult=1\r\nEnOutputDbgMsg=1\r\nEnBuildModifiedGDP=1\r\n"));
    fs::create_directories(Log());
    const std::time_t now = std::time(nullptr);
    LinkToVictim(Log() / (Stamp("%Y%m%d", now) + "_000.txt"), "day-log");
    LinkToVictim(Log() / "SingleExecuteResult.log", "single");
    LinkToVictim(Log() / "QXSSD.log", "counters");
    LinkToVictim(station_ / "DbgMsg.txt", "trace");
    LinkToVictim(station_ / "Style.cs", "layout");
    LinkToVictim(station_ / "M_GDP.raw", "image");
    // The capture and the markers are named by the second the round ends:
    // every second of the next two minutes.
    for (std::time_t s = now; s < now + 120; ++s) {
        LinkToVictim(Log() / ("Image_" + Stamp("%m%d%H%M%S", s) + ".jpg"), "capture");
        for (const char* result : {"PASS", "FAIL"})
            LinkToVictim(Log() / ("MP_0000QXF00001_" + Stamp("%Y%m%d_%H%M%S_", s) + result + ".log"), "marker");
    }
    RoundOptions options;
    options.words = "AutoExecuteQuit CaptureAppImage SingleExecuteResult";
    const RoundOutcome out = Round(options);
    EXPECT_EQ(out.exitCode, station::kExitResultsNotWritten) << out.errors;
    for (const std::string& told :
         {"Fail to open/create log file!\n" + (Log() / (Stamp("%Y%m%d", now) + "_000.txt")).string() + kRefused,
          "SingleExecuteResult.log" + std::string(kRefused),
          ".jpg" + std::string(kRefused), "_PASS.log" + std::string(kRefused),
          "Cannot write the yield counter file " + (Log() / "QXSSD.log").string() + kRefused,
          "Style.cs" + std::string(kRefused), "Cannot write the trace file DbgMsg.txt" + std::string(kRefused),
          "Fail to write M_GDP.raw" + std::string(kRefused) + "!"})
        EXPECT_NE(out.errors.find(told), std::string::npos) << told << "\n" << out.errors;
    ExpectNothingWrittenThrough();
}

TEST_F(ForeignLinks, AFailingDrivesDetailFileIsNotWrittenThroughOne) {
    WriteSettings(std::string(kOneStepSettings) + "EnFlashTest=1\r\n");
    // Two chip enables that cannot erase fail the flash test.
    std::string rack = kOneDriveRack;
    const std::string serial = "serial=QXF00001\n";
    rack.insert(rack.find(serial) + serial.size(), "failingCes=0x0201\n");
    std::ofstream(rack_ / "rack.ini") << rack;
    fs::create_directories(Log());
    // Named by the minute the round ends.
    const std::time_t now = std::time(nullptr);
    for (std::time_t s = now; s < now + 180; s += 60)
        LinkToVictim(Log() / ("Error_" + Stamp("%Y%m%d%H%M", s) + "_01_0000QXF00001.txt"), "detail");
    const RoundOutcome out = Round();
    EXPECT_EQ(out.exitCode, station::kExitResultsNotWritten) << out.errors;
    EXPECT_NE(out.errors.find("_01_0000QXF00001.txt" + std::string(kRefused)), std::string::npos) << out.errors;
    ExpectNothingWrittenThrough();
}

TEST_F(ForeignLinks, TheSettingsAreReadThroughOneButNotSavedThroughIt) {
    fs::create_directories(Victims());
    LinkToVictim(station_ / "QXMPTOOL.ini", "settings");
    // The other user's file holds settings a round can run on.
    std::ofstream(Victims() / "settings", std::ios::binary) << kOneStepSettings;
    const RoundOutcome out = Round();
    EXPECT_EQ(out.exitCode, station::kExitSettingsNotSaved) << out.errors;
    EXPECT_NE(out.errors.find("Cannot write the settings file " + (station_ / "QXMPTOOL.ini").string()),
              std::string::npos)
        << out.errors;
    EXPECT_NE(out.errors.find(kRefused), std::string::npos) << out.errors;
    EXPECT_EQ(FileText(Victims() / "settings"), kOneStepSettings) << "read, never written";
}

TEST_F(ForeignLinks, RootsOwnLinkIsSavedThrough) {
    const fs::path real = dir_.path() / "QXMPTOOL.real";
    std::ofstream(real, std::ios::binary) << kOneStepSettings;
    fs::create_symlink(real, station_ / "QXMPTOOL.ini");
    const RoundOutcome out = Round();
    EXPECT_EQ(out.exitCode, station::kExitDone) << out.errors;
    EXPECT_TRUE(fs::is_symlink(station_ / "QXMPTOOL.ini")) << "the link stays";
    const std::string saved = FileText(real);
    EXPECT_NE(saved, kOneStepSettings) << "the round's save went into the file the link names";
    EXPECT_NE(saved.find("FlashUniName=WBG"), std::string::npos) << saved;
}

}  // namespace
}  // namespace qx::test
