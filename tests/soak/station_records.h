// What a station and its rack hold on disk, as the soak reads them: the
// rows of the day's production logs, the yield counters and what each
// simulated drive carries.
#pragma once

#include <string>
#include <vector>

namespace qx::soak {

struct LogRow {
    std::string number;   // the "No." column
    int port = 0;         // 1-based
    std::string serial;
    std::string result;   // "Pass", "----" or the failure's code
    std::string file;     // the log file it is in
};

// Every row of the production logs in the station's log folder, file by
// file in name order; rows a file holds past its header line.
std::vector<LogRow> ReadLogRows(const std::string& stationFolder);

struct YieldCounters {
    long tested = 0;
    long passed = 0;
};
YieldCounters ReadYieldCounters(const std::string& stationFolder);

struct DriveHolds {
    bool read = false;    // qxrack answered
    std::string state;
    std::string serial;
    std::string error;    // what qxrack said when it did not answer
};
DriveHolds ShowDrive(const std::string& qxrack, const std::string& rack, const std::string& path);

// Runs a program; its standard output (and error) in *out; its exit status,
// -1 when it could not run or hung.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out);

}  // namespace qx::soak
