// The station program (fablane AutoExecuteQuit, offscreen, on a simulated
// rack) on a disk that fills up: the settings file, the production log, the
// yield counters and the rack's drive states are each either written whole
// or left exactly as they were, the failure is said on standard error, and the exit code tells a
// script that something was not written. A full disk is made without root:
// the program runs under a file size limit (ulimit -f) with SIGXFSZ ignored,
// so a write past it fails as on a full file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "station/entry/exit_codes.h"
#include "support/station_round.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = kOneStepSettings;

using FullDiskStation = StationRound;

TEST_F(FullDiskStation, ASettingsFileThatCannotBeSavedIsKeptWholeAndExitsWithFour) {
    WriteSettings(kSettings);
    ASSERT_EQ(Round().exitCode, station::kExitDone);
    const std::string settings = FileText(station_ / "QXMPTOOL.ini");
    ASSERT_GT(settings.size(), 1024u) << "the saved settings file outgrows the limit below";
    ASSERT_LT(fs::file_size(ProductionLog()), 1024u) << "while the log stays under it";
    const std::string logBefore = FileText(ProductionLog());

    const RoundOutcome full = Round(1);
    EXPECT_EQ(full.exitCode, station::kExitSettingsNotSaved) << full.errors;
    EXPECT_NE(full.errors.find("Cannot write the settings file " + (station_ / "QXMPTOOL.ini").string()),
              std::string::npos)
        << full.errors;
    EXPECT_EQ(FileText(station_ / "QXMPTOOL.ini"), settings) << "the old settings file, whole";
    EXPECT_TRUE(FileText(ProductionLog()).starts_with(logBefore));
    EXPECT_GT(FileText(ProductionLog()).size(), logBefore.size()) << "the round's row fitted";
    for (const auto& e : fs::directory_iterator(station_))
        EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
}

TEST_F(FullDiskStation, ARowThatDoesNotFitLeavesNoTornRowAndExitsWithThree) {
    WriteSettings(kSettings);
    ASSERT_EQ(Round().exitCode, station::kExitDone);
    const fs::path log = ProductionLog();
    ASSERT_FALSE(log.empty());
    // Earlier rows up to 10 bytes short of 24 KiB: the next row is cut by the
    // limit, the settings file (a few KiB) and the counters still fit.
    {
        std::string rows = FileText(log);
        const std::string filler = "000000\t000000\tearlier round\r\n";
        while (rows.size() + filler.size() <= 24 * 1024 - 10) rows += filler;
        rows += std::string(24 * 1024 - 10 - rows.size() - 2, '-') + "\r\n";
        std::ofstream(log, std::ios::binary | std::ios::trunc) << rows;
    }
    const std::string logBefore = FileText(log);
    const std::string yieldBefore = FileText(station_ / "log" / "QXSSD.log");
    ASSERT_NE(yieldBefore.find("TotalTestCount=1\r\n"), std::string::npos) << yieldBefore;

    const RoundOutcome full = Round(24);
    EXPECT_EQ(full.exitCode, station::kExitResultsNotWritten) << full.errors;
    EXPECT_NE(full.errors.find("Fail to write log file!"), std::string::npos) << full.errors;
    EXPECT_EQ(FileText(log), logBefore) << "no torn row, no earlier row lost";
    const std::string yield = FileText(station_ / "log" / "QXSSD.log");
    EXPECT_NE(yield.find("TotalTestCount=2\r\n"), std::string::npos) << "the counters still go on: " << yield;
}

TEST_F(FullDiskStation, NothingFitsAndEveryFileKeepsWhatItHad) {
    WriteSettings(kSettings);
    ASSERT_EQ(Round().exitCode, station::kExitDone);
    const std::string settings = FileText(station_ / "QXMPTOOL.ini");
    const std::string logBefore = FileText(ProductionLog());
    const std::string yieldBefore = FileText(station_ / "log" / "QXSSD.log");
    // The rack's drive as the first round left it: the second round changes
    // it again, and its save at exit cannot write.
    const std::string stateBefore = FileText(rack_ / "drive01.state");
    const std::string journalBefore = FileText(rack_ / "drive01.journal");
    ASSERT_FALSE(stateBefore.empty());

    const RoundOutcome full = Round(0);
    EXPECT_TRUE(full.exitCode == station::kExitResultsNotWritten || full.exitCode == station::kExitSettingsNotSaved)
        << full.exitCode << "\n" << full.errors;
    for (const char* text : {"Fail to write log file!", "Cannot write the settings file ",
                             "Cannot write the yield counter file "})
        EXPECT_NE(full.errors.find(text), std::string::npos) << text << "\n" << full.errors;
    EXPECT_EQ(FileText(station_ / "QXMPTOOL.ini"), settings);
    EXPECT_EQ(FileText(ProductionLog()), logBefore);
    EXPECT_EQ(FileText(station_ / "log" / "QXSSD.log"), yieldBefore) << "the counters never go back";
    EXPECT_NE(full.errors.find("Fablane: the simulated rack was not saved: "), std::string::npos) << full.errors;
    EXPECT_EQ(FileText(rack_ / "drive01.state"), stateBefore);
    EXPECT_EQ(FileText(rack_ / "drive01.journal"), journalBefore);
    std::vector<std::string> rackFiles;
    for (const auto& e : fs::directory_iterator(rack_)) rackFiles.push_back(e.path().filename().string());
    std::sort(rackFiles.begin(), rackFiles.end());
    EXPECT_EQ(rackFiles, (std::vector<std::string>{"drive01.journal", "drive01.state", "rack.ini"}))
        << "nothing half-made";
}

TEST_F(FullDiskStation, ALogFolderNoFileCanBeMadeInExitsWithThree) {
    // /proc/ exists and takes no new file, even from root.
    WriteSettings(std::string("[Setting]\r\nLogPath=/proc/\r\n") + (kSettings + 11));
    const RoundOutcome out = Round();
    EXPECT_EQ(out.exitCode, station::kExitResultsNotWritten) << out.errors;
    EXPECT_NE(out.errors.find("Fail to open/create log file!"), std::string::npos) << out.errors;
}

}  // namespace
}  // namespace qx::test
