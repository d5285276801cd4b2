// A station folder with the built program, a one-drive simulated rack and a
// runtime folder of its own, and one unattended round of `fablane` in it
// (offscreen), with its exit code and standard error.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/hang_limit.h"
#include "support/other_user.h"
#include "support/station_folder.h"
#include "support/temp_dir.h"

namespace qx::test {

inline constexpr const char* kOneDriveRack =
    "[rack]\nversion=1\n"
    "[drive01]\npath=\\\\?\\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}\n"
    "frontEnd=bridge\nstate=loader\nvendorMode=1\nbusyPolls=0\ncapacitySectors=2097152\nserial=QXF00001\n"
    "[usb]\nroot=2\nport=0.1 drive01\n";

// One short step, so a round takes seconds.
inline constexpr const char* kOneStepSettings =
    "[Setting]\r\nTimeOut=5\r\n[FlashSetting]\r\nFlashUniName=WBG\r\nChannel=4\r\nBank=2\r\n"
    "[DeviceSetting]\r\nSerialNum=QXF00001\r\nSNAutoInc=1\r\n[TestItems]\r\nEnFlashModule=1\r\n";

// The one-step settings with more keys in their [Setting] section.
inline std::string WithSettingKeys(const std::string& keys) {
    const std::string settings = kOneStepSettings;
    const std::string section = "[Setting]\r\n";
    return section + keys + settings.substr(section.size());
}

// A local time as strftime writes it: the stamps in the names of the files
// a round writes.
inline std::string Stamp(const char* format, std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

struct RoundOutcome {
    int exitCode = -1;    // 124: the time limit ended it
    std::string errors;   // standard error
};

class StationRound : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the rounds run in processes of their own: nothing here for the race checker";
#endif
        const std::filesystem::path bin = QX_BIN_DIR;
        ASSERT_TRUE(std::filesystem::exists(bin / "fablane")) << "the station program is built with the tests";
        std::filesystem::create_directories(station_);
        std::filesystem::create_directories(rack_);
        std::filesystem::create_directories(dir_.path() / "runtime");
        InstallStationProgram(bin, station_);
        std::ofstream(rack_ / "rack.ini") << kOneDriveRack;
    }

    void WriteSettings(const std::string& text) { std::ofstream(station_ / "QXMPTOOL.ini", std::ios::binary) << text; }

    struct RoundOptions {
        std::optional<int> limitKiB;            // caps the size of every file the program writes
        std::string words = "AutoExecuteQuit";  // the command line
        bool asOtherUser = false;               // see other_user.h; the whole folder becomes the user's
        int seconds = 120;                      // a hang's limit, stretched (hang_limit.h)
    };

    RoundOutcome Round(const RoundOptions& options) {
        const std::filesystem::path errors = dir_.path() / "stderr.txt";
        std::string prefix;
        if (options.asOtherUser && OtherUser().dropsRoot) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) GiveToUser(e.path());
            GiveToUser(dir_.path());
            prefix = AsUserPrefix();
        }
        // The limit is the program's alone: its standard error goes through a
        // pipe to a writer outside it, so even a limit of 0 leaves its lines.
        std::string limit;
        if (options.limitKiB) limit = "ulimit -f " + std::to_string(*options.limitKiB) + "; ";
        const std::string command = "cd '" + station_.string() + "' && XDG_RUNTIME_DIR='" + dir_.path().string() +
                                    "/runtime' QX_SIM_RACK='" + rack_.string() +
                                    "' QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " + prefix + "timeout " +
                                    std::to_string(HangSeconds(static_cast<unsigned>(options.seconds))) + " bash -c \"" + "trap '' XFSZ; (" + limit +
                                    "exec ./fablane " + options.words + ") 2>&1 >/dev/null | cat >'" +
                                    errors.string() + "'; exit \\${PIPESTATUS[0]}\"";
        const int status = std::system(command.c_str());
        RoundOutcome out;
        out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        out.errors = FileText(errors);
        return out;
    }
    RoundOutcome Round(std::optional<int> limitKiB = std::nullopt) {
        RoundOptions options;
        options.limitKiB = limitKiB;
        return Round(options);
    }

    // The production log the rounds write (today's _000).
    std::filesystem::path ProductionLog() const {
        for (const auto& e : std::filesystem::directory_iterator(station_ / "log"))
            if (e.path().filename().string().ends_with("_000.txt")) return e.path();
        return {};
    }

    TempDir dir_;
    std::filesystem::path station_ = dir_.path() / "station";
    std::filesystem::path rack_ = dir_.path() / "rack";
};

}  // namespace qx::test
