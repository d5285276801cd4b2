// scripts/station_folder.sh and the settings it writes: a Key=Value turns
// a step off as well as on (its line replaces the key's, for the station
// reads only a key's first line), a key the station does not read under
// [TestItems] is refused, named, with the folder left as it was, and the
// script's list of those keys is the station's own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_row_cells.h"
#include "qxlib/settings/settings_keys.h"
#include "support/station_round.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

struct Shell {
    int status = -1;
    std::string out, err;
};

// One bash command line, its output and errors read back.
Shell RunBash(const TempDir& dir, const std::string& command) {
    const std::string out = dir.file("bash.out"), err = dir.file("bash.err");
    const int status = std::system(("bash -c '" + command + "' >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(out), FileText(err)};
}

std::vector<std::string> Lines(const std::string& text) { return LogRows(text); }

// The [TestItems] lines of a settings text.
std::vector<std::string> TestItemLines(const std::string& text) {
    const std::vector<std::string> all = Lines(text);
    const auto at = std::find(all.begin(), all.end(), "[TestItems]");
    return at == all.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, all.end());
}

const std::string kIni = ". " QX_SOURCE_DIR "/scripts/station_ini.sh";

TEST(StationFolderScript, ItsTestItemKeysAreTheStationsOwn) {
    TempDir dir;
    const Shell keys = RunBash(dir, kIni + " && printf \"%s\\n\" \"${STATION_TEST_ITEM_KEYS[@]}\"");
    ASSERT_EQ(keys.status, 0) << keys.err;
    std::vector<std::string> station;
    for (const SettingsKey& key : SettingsKeyTable())
        if (std::string_view(key.Section) == "TestItems")
            for (std::size_t i = 0; i < key.Count; ++i) station.push_back(SettingsKeyName(key, i));
    EXPECT_EQ(Lines(keys.out), station);
}

TEST(StationFolderScript, AKeyValueReplacesItsKeysLineOrIsAddedOrRefused) {
    TempDir dir;
    const std::vector<std::string> round = {"EnFlashModule=1", "EnSataTest=1",    "EnFlashTest=1",
                                            "EnDramTest=1",    "EnPreFormat=1",   "EnDownload=1",
                                            "EnRWTest=1",      "EnCheckTables=1", "EnFormat=1"};
    const auto with = [&](std::vector<std::pair<std::size_t, std::string>> changed, std::vector<std::string> added) {
        std::vector<std::string> lines = round;
        for (const auto& [at, line] : changed) lines[at] = line;
        lines.insert(lines.end(), added.begin(), added.end());
        return lines;
    };
    const struct {
        std::string args;
        std::vector<std::string> lines;
    } written[] = {
        {"", round},
        {"EnFormat=0", with({{8, "EnFormat=0"}}, {})},
        {"EnSataTest=0 DiskLabel=QXDEMO", with({{1, "EnSataTest=0"}}, {"DiskLabel=QXDEMO"})},
        {"EnUpload=1 EnUpload=0 EnFormat=0 EnFormat=1", with({}, {"EnUpload=0"})},
        {"DiskLabel=", with({}, {"DiskLabel="})},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(w.args);
        const Shell ini = RunBash(dir, kIni + " && whole_round_ini QX1 2 " + w.args);
        ASSERT_EQ(ini.status, 0) << ini.err;
        EXPECT_EQ(TestItemLines(ini.out), w.lines);
    }

    const struct {
        std::string args;
        std::string said;
    } refused[] = {
        {"enformat=0", "the station reads no key \"enformat\" under [TestItems]; its keys there: EnFlashModule "},
        {"EnFormat=0 EnFromat=1", "the station reads no key \"EnFromat\" under [TestItems]"},
        {"Channel=8", "the station reads no key \"Channel\" under [TestItems]"},   // a key of [FlashSetting]
        {"=1", "the station reads no key \"\" under [TestItems]"},
        {"EnFormat", "\"EnFormat\" is no [TestItems] KEY=VALUE line"},
        {"\"DiskLabel=A$(printf \"\\rx\")\"", "the value of DiskLabel holds a line break"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.args);
        const Shell ini = RunBash(dir, kIni + " && whole_round_ini QX1 2 " + r.args);
        EXPECT_EQ(ini.status, 2);
        EXPECT_EQ(ini.out, "");
        EXPECT_NE(ini.err.find("station settings: " + r.said), std::string::npos) << ini.err;
    }

    // The script refuses before it copies or writes anything.
    const fs::path station = dir.path() / "station";
    fs::create_directories(station);
    std::ofstream(station / "QXMPTOOL.ini") << "[TestItems]\nEnFormat=1\n";
    const Shell folder = RunBash(dir, "bash " QX_SOURCE_DIR "/scripts/station_folder.sh " + station.string() +
                                          " --bin " QX_BIN_DIR " EnFormat=0 EnFromat=0");
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("no key \"EnFromat\" under [TestItems]"), std::string::npos) << folder.err;
    EXPECT_EQ(FileText(station / "QXMPTOOL.ini"), "[TestItems]\nEnFormat=1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(station), fs::directory_iterator()), 1);
}

// A station folder of 170 files is made in a blink: the programs the script
// starts (cp, mv, stat, chmod...) do not grow with the number of files, made
// new or replacing those there. Each program it starts is logged by a stand-in
// of the same name ahead in PATH.
TEST(StationFolderScript, StartsAsManyProgramsForAHundredFilesAsForOne) {
    TempDir dir;
    const fs::path shims = dir.path() / "shims";
    fs::create_directories(shims);
    const std::string log = dir.file("programs.log");
    std::ofstream(shims / "shim") << "#!/bin/bash\necho \"${0##*/}\" >> '" << log
                                  << "'\nPATH=${PATH#*:} exec \"${0##*/}\" \"$@\"\n";
    fs::permissions(shims / "shim", fs::perms::owner_all);
    for (const char* program : {"cp", "mv", "rm", "stat", "chmod", "chown", "mkdir", "mktemp", "rmdir", "readlink",
                                "id", "basename", "dirname", "install", "ln", "cat", "sed", "awk", "find", "touch"})
        fs::create_symlink("shim", shims / program);
    // The programs the script starts to make a station folder of SYS_*.bin
    // images, then again over it.
    const auto programsFor = [&](int images) {
        const fs::path bin = dir.path() / ("bin" + std::to_string(images));
        const fs::path station = dir.path() / ("station" + std::to_string(images));
        fs::create_directories(bin);
        for (const char* name : {"fablane", "Flash.ini", "GDP.bin", "satatest.bin"}) std::ofstream(bin / name) << name;
        fs::permissions(bin / "fablane", fs::perms::owner_all);
        for (int i = 0; i < images; ++i) std::ofstream(bin / ("SYS_" + std::to_string(i) + ".bin")) << i;
        std::vector<std::size_t> counts;
        for (int run = 0; run < 2; ++run) {
            fs::remove(log);
            const Shell made = RunBash(dir, "PATH=" + shims.string() + ":$PATH bash " QX_SOURCE_DIR
                                                "/scripts/station_folder.sh " + station.string() + " --bin " +
                                                bin.string());
            EXPECT_EQ(made.status, 0) << made.err;
            EXPECT_EQ(FileText(station / ("SYS_" + std::to_string(images - 1) + ".bin")),
                      std::to_string(images - 1));
            counts.push_back(Lines(FileText(log)).size());
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(station), fs::directory_iterator()), images + 5);
        return counts;
    };
    const std::vector<std::size_t> one = programsFor(1);
    ASSERT_GT(one[0], 0u) << "no program logged: the stand-ins were not reached";
    EXPECT_EQ(programsFor(166), one);
}

// The station the script makes with EnFormat=0 runs every other step of the
// round on a drive and skips the format: the production log has no format
// result for it, and the drive passes.
class StationFolderRound : public StationRound {};

TEST_F(StationFolderRound, EnFormatOffGivesAStationThatSkipsTheFormat) {
    const Shell made = RunBash(dir_, "bash " QX_SOURCE_DIR "/scripts/station_folder.sh " + station_.string() +
                                         " --bin " QX_BIN_DIR " --serial QXF00001 EnFormat=0");
    ASSERT_EQ(made.status, 0) << made.err;
    RoundOptions options;
    options.seconds = 300;
    const RoundOutcome round = Round(options);
    ASSERT_EQ(round.exitCode, 0) << round.errors;

    const std::vector<std::string> rows = Lines(FileText(ProductionLog()));
    ASSERT_EQ(rows.size(), 2u) << FileText(ProductionLog());
    const std::vector<std::string> header = LogRowCells(rows[0]), row = LogRowCells(rows[1]);
    const auto cellOf = [&](const std::string& column) {
        const auto at = std::find(header.begin(), header.end(), column);
        return at == header.end() || static_cast<std::size_t>(at - header.begin()) >= row.size()
                   ? std::string("(no column)")
                   : row[static_cast<std::size_t>(at - header.begin())];
    };
    EXPECT_EQ(cellOf("Result"), "Pass") << rows[1];
    EXPECT_EQ(cellOf("R/W"), "Pass") << rows[1];
    EXPECT_NE(cellOf("Format"), "Pass") << "the format ran: " << rows[0] << rows[1];
    EXPECT_NE(cellOf("Format"), "Fail") << rows[1];
}

}  // namespace
}  // namespace qx::test
