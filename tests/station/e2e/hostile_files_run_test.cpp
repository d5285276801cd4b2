// The station program (fablane, offscreen, on a simulated rack) with hostile
// files beside it: a FIFO or a device at a name it opens is refused
// unopened, so every round ends within its time and says which file it could
// not write; a settings or counter file that is there but cannot be read (as
// a factory account that did not make it) is neither taken for a missing one
// nor replaced by defaults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "station/entry/exit_codes.h"
#include "support/other_user.h"
#include "support/station_round.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// The exit code a round is read as having run out of its seconds; it is checked before the
// expected code, so a program that blocked on a FIFO is told apart from one that merely failed.
constexpr int kTimedOut = 124;

// A named pipe at name. mkfifo fails if anything already has the name, so callers remove an
// installed file first. A fatal assertion here returns only from this helper, not from the test.
void Fifo(const fs::path& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0) << name; }

// Writes each byte as two uppercase hex digits. For example, "\x80\0" becomes "8000". The cast to
// unsigned char keeps a high byte from widening to a negative value. two holds the two digits and
// the terminating null that snprintf writes.
std::string HexOf(std::string_view bytes) {
    std::string hex;
    char two[3];
    for (const char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b));
        hex += two;
    }
    return hex;
}

// The one drive carrying the log its test firmware left (serial QXRDT1, a
// pass, one die) and failing its flash test (two chip enables cannot
// erase): a round writes its RDT report and its error detail file.
std::string FailingDriveWithRdtLog() {
    std::string summary(64, '\0');
    summary.replace(24, 6, "QXRDT1");
    std::string die(32, '\0');
    die[0] = '\x80';
    const std::string keys = "failingCes=0x0201\nrdtBlock=2047\nrdtSummary=" + HexOf(summary) +
                             "\nrdtDieInfo=" + HexOf(die) + "\n";
    std::string rack = kOneDriveRack;
    const std::string serial = "serial=QXF00001\n";
    // The keys are inserted right after the drive's serial line, so they join that drive's entry.
    // insert returns the edited rack, which is returned by value.
    return rack.insert(rack.find(serial) + serial.size(), keys);
}

class HostileFiles : public StationRound {
protected:
    fs::path Log() const { return station_ / "log"; }
    // Today's production log of the given index.
    fs::path DayLog(int index) const {
        char tail[16];
        std::snprintf(tail, sizeof tail, "_%03d.txt", index);
        return Log() / (Stamp("%Y%m%d", std::time(nullptr)) + tail);
    }
};

TEST_F(HostileFiles, AFifoOrADeviceAtANameTheStationOpensEndsTheRoundWithTheFileNamed) {
    // One hostile setup. rack defaults to the plain one-drive rack; only the RDT case sets its
    // own.
    struct Case {
        const char* name;
        std::string settings;                      // QXMPTOOL.ini
        std::string words;                         // after the program's name
        std::function<void()> block;  // puts the FIFOs in place
        int exitCode;
        std::vector<std::string> told;             // on standard error
        std::string rack = kOneDriveRack;          // rack.ini of a fresh rack
    };
    // Turns on the single-result log and the trace file, so a round opens those names too.
    const std::string results = WithSettingKeys("EnRudavuzLogResult=1\r\nEnOutputDbgMsg=1\r\n");
    const Case cases[] = {
        {"the settings file", "", "AutoExecuteQuit", [this] { Fifo(station_ / "QXMPTOOL.ini"); },
         station::kExitRefused, {"Cannot read the settings file ", "QXMPTOOL.ini (not a regular file)"}},
        {"the flash part list", kOneStepSettings, "AutoExecuteQuit",
         [this] {
             // Flash.ini is installed with the program, so it must go before a FIFO can take its
             // name.
             fs::remove(station_ / "Flash.ini");
             Fifo(station_ / "Flash.ini");
         },
         station::kExitRefused, {"Flash.ini"}},
        {"every file a round writes", results, "AutoExecuteQuit CaptureAppImage SingleExecuteResult",
         [this] {
             fs::create_directories(Log());
             Fifo(DayLog(0));
             Fifo(Log() / "SingleExecuteResult.log");
             Fifo(Log() / "QXSSD.log");
             Fifo(station_ / "DbgMsg.txt");
             // A link to a device, not a FIFO, checks that refusal covers character devices
             // reached through a link.
             fs::create_symlink("/dev/null", station_ / "Style.cs");
             // The capture and the markers are named by the second the round
             // ends: every second of the next two minutes.
             const std::time_t now = std::time(nullptr);
             for (std::time_t s = now; s < now + 120; ++s) {
                 Fifo(Log() / ("Image_" + Stamp("%m%d%H%M%S", s) + ".jpg"));
                 for (const char* result : {"PASS", "FAIL"})
                     Fifo(Log() / ("MP_0000QXF00001_" + Stamp("%Y%m%d_%H%M%S_", s) + result + ".log"));
             }
         },
         station::kExitResultsNotWritten,
         {"Fail to open/create log file!", "SingleExecuteResult.log (not a regular file)",
          ".jpg (not a regular file)", "_PASS.log (not a regular file)",
          "Cannot write the yield counter file ", "QXSSD.log (not a regular file)",
          "Cannot write the layout file ", "Style.cs (not a regular file)",
          "Cannot write the trace file DbgMsg.txt (not a regular file)"}},
        {"an RDT report file and a failing drive's error detail file",
         std::string(kOneStepSettings) + "EnFlashTest=1\r\nEnReadRDTLog=1\r\n", "AutoExecuteQuit",
         [this] {
             // The RDT folder is named by the serial in the drive's summary.
             fs::create_directories(station_ / "RDT_Log/RDT_OK/QXRDT1/RDT");
             Fifo(station_ / "RDT_Log/RDT_OK/QXRDT1/RDT/QXRDT1_F00.ms1");
             fs::create_directories(Log());
             // Named by the minute the round ends.
             const std::time_t now = std::time(nullptr);
             // Three names, one per minute from now, cover a round that ends in any of them.
             for (std::time_t s = now; s < now + 180; s += 60)
                 Fifo(Log() / ("Error_" + Stamp("%Y%m%d%H%M", s) + "_01_0000QXF00001.txt"));
         },
         station::kExitResultsNotWritten,
         {"Fail to write " + (station_ / "RDT_Log/RDT_OK/QXRDT1/RDT/QXRDT1_F00.ms1").string() + " (not a regular file)!",
          "_01_0000QXF00001.txt (not a regular file)!"},
         FailingDriveWithRdtLog()},
        {"a rolled-over production log", kOneStepSettings, "AutoExecuteQuit",
         [this] {
             fs::create_directories(Log());
             // A day log this large is taken to push the round's row to the next index, where the
             // FIFO waits.
             std::ofstream(DayLog(0), std::ios::binary) << std::string(83000, 'x');
             Fifo(DayLog(1));
         },
         station::kExitResultsNotWritten, {"Fail to open/create log file!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rebuilds the program folder and the rack, so one case's FIFOs cannot block
        // the next. block runs last, so its FIFOs replace installed files.
        fs::remove_all(station_);
        InstallStationProgram(QX_BIN_DIR, station_);
        fs::remove_all(rack_);
        fs::create_directories(rack_);
        std::ofstream(rack_ / "rack.ini") << c.rack;
        // With no settings written, the first case's FIFO is the only thing at the settings name.
        if (!c.settings.empty()) WriteSettings(c.settings);
        c.block();
        RoundOptions options;
        options.words = c.words;
        options.seconds = 90;
        const RoundOutcome out = Round(options);
        // A fatal assertion: after a hang, the remaining cases would only hang too.
        ASSERT_NE(out.exitCode, kTimedOut) << "something opened a FIFO and waited";
        EXPECT_EQ(out.exitCode, c.exitCode) << out.errors;
        for (const std::string& text : c.told) EXPECT_NE(out.errors.find(text), std::string::npos) << text << "\n" << out.errors;
    }
    // station_ still holds the last case's files here, so this is the rolled-over case's FIFO,
    // neither removed nor replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(DayLog(1))) << "a refused name stays as it was";
}

TEST_F(HostileFiles, AnUnreadableSettingsFileIsNeitherUsedNorReplaced) {
    // The note line would be lost if the file were rewritten from defaults. Its LogPath points
    // away from the program, so a log folder beside the program would show that defaults were
    // used.
    const std::string kept =
        "; the line's own notes\r\n" + WithSettingKeys("LogPath=" + (station_ / "elsewhere/").string() + "\r\n");
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"mode 000", [&](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << kept;
             ::chmod(f.c_str(), 0);
         }, "Permission denied"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
        {"a link to nothing", [](const fs::path& f) { fs::create_symlink("gone.ini", f); }, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(station_);
        InstallStationProgram(QX_BIN_DIR, station_);
        const fs::path file = station_ / "QXMPTOOL.ini";
        c.make(file);
        RoundOptions options;
        // Run as another user, because root reads a mode-000 file regardless of its bits.
        options.asOtherUser = true;
        const RoundOutcome out = Round(options);
        EXPECT_EQ(out.exitCode, station::kExitRefused) << out.errors;
        EXPECT_NE(out.errors.find("Cannot read the settings file " + file.string() + " (" + c.reason + ")"),
                  std::string::npos)
            << out.errors;
        // That message would mean the unreadable file was taken for a missing one.
        EXPECT_EQ(out.errors.find("will create the file"), std::string::npos) << out.errors;
        EXPECT_FALSE(fs::exists(station_ / "log")) << "no round, no log beside the program";
        // A link and a folder have no text to compare. The mode-000 file gets its read bits back
        // so the test can compare its text.
        if (fs::is_symlink(file)) continue;
        if (fs::is_directory(file)) continue;
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(FileText(file), kept) << "the file untouched";
    }
}

TEST_F(HostileFiles, AnUnreadableCounterFileIsKeptAndSaid) {
    WriteSettings(kOneStepSettings);
    fs::create_directories(Log());
    const std::string counters = "[TestRecord]\r\nTotalTestCount=40\r\nNumberOfPass=38\r\n";
    std::ofstream(Log() / "QXSSD.log", std::ios::binary) << counters;
    ::chmod((Log() / "QXSSD.log").c_str(), 0200);
    RoundOptions options;
    options.asOtherUser = true;
    const RoundOutcome out = Round(options);
    EXPECT_EQ(out.exitCode, station::kExitResultsNotWritten) << out.errors;
    EXPECT_NE(out.errors.find("Cannot write the yield counter file " + (Log() / "QXSSD.log").string() +
                              " (cannot be read: Permission denied)"),
              std::string::npos)
        << out.errors;
    ::chmod((Log() / "QXSSD.log").c_str(), 0644);
    EXPECT_EQ(FileText(Log() / "QXSSD.log"), counters);
}

TEST_F(HostileFiles, ALogThatCannotBeOpenedLeavesTheOtherResultFilesWritten) {
    WriteSettings(WithSettingKeys("EnRudavuzLogResult=1\r\n"));
    // A folder at the log's name makes opening the log fail, while every other result file can
    // still be made.
    fs::create_directories(DayLog(0));   // a folder of the log's name
    RoundOptions options;
    options.words = "AutoExecuteQuit SingleExecuteResult";
    const RoundOutcome out = Round(options);
    EXPECT_EQ(out.exitCode, station::kExitResultsNotWritten) << out.errors;
    EXPECT_NE(out.errors.find("Fail to open/create log file!"), std::string::npos) << out.errors;
    const std::string single = FileText(Log() / "SingleExecuteResult.log");
    EXPECT_NE(single.find("QXF00001"), std::string::npos) << "the round's row: " << single;
    int markers = 0;
    // Counts files whose names start with MP_. One round of one drive leaves exactly one marker.
    for (const auto& e : fs::directory_iterator(Log())) markers += e.path().filename().string().starts_with("MP_");
    EXPECT_EQ(markers, 1);
}

}  // namespace
}  // namespace qx::test
