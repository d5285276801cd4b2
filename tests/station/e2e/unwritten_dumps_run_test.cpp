// The station program's round with the debug dumps and the modified program
// image on, where a dump's name and the image's are taken by what is no
// regular file: the drive passes as it would, and the round tells each file
// once as not written and ends with the code of what was not written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "station/entry/exit_codes.h"
#include "support/station_round.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

using UnwrittenDumpsRun = StationRound;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_F(UnwrittenDumpsRun, ADumpOrImageNotWrittenIsToldAndTheDrivePasses) {
    WriteSettings(WithSettingKeys("EnBuildModifiedGDP=1\r\nEnRudavuzLogResult=1\r\n") + "[RDSetting]\r\nDumpDebugFile=1\r\n");
    fs::create_directory(station_ / "M_GDP.raw");
    ASSERT_EQ(::mkfifo((station_ / "11_WCM.raw").c_str(), 0644), 0);
    const RoundOutcome out = Round();
    EXPECT_EQ(out.exitCode, station::kExitResultsNotWritten) << out.errors;
    // Both boots of the round dump them: each is told once.
    EXPECT_EQ(Count(out.errors, "Fail to write M_GDP.raw (not a regular file)!"), 1u) << out.errors;
    EXPECT_EQ(Count(out.errors, "Fail to write 11_WCM.raw (not a regular file)!"), 1u) << out.errors;
    EXPECT_TRUE(fs::is_fifo(station_ / "11_WCM.raw")) << "a refused name stays as it was";
    EXPECT_TRUE(fs::is_regular_file(station_ / "12_RCI.raw")) << "the other dumps are written";
    bool passed = false;
    for (const auto& e : fs::directory_iterator(station_ / "log"))
        passed = passed || e.path().filename().string().ends_with("_PASS.log");
    EXPECT_TRUE(passed) << "the drive's result marker says it passed";
}

}  // namespace
}  // namespace qx::test
