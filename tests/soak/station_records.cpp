/*
 * Reads a station's files for the soak's checks. ReadLogRows walks the log folder's production
 * logs in name order and turns each tab-separated line after a "No." header into a LogRow.
 * ReadYieldCounters picks two keys out of QXSSD.log. ShowDrive runs "qxrack show" through
 * RunProgram and parses its state= and serial= words. A missing folder or file gives empty rows or
 * zero counters, not an error.
 */
#include "soak/station_records.h"

#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx::soak {
namespace {

std::string Trim(const std::string& text) {
    // Only spaces and carriage returns are stripped, at both ends, so CRLF files compare cleanly;
    // an all-blank text gives "".
    const auto first = text.find_first_not_of(" \r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

std::vector<std::string> Fields(const std::string& line) {
    // Empty fields are kept in place so column indices stay aligned, e.g. "7\t 2\t\tPass" gives
    // "7", "2", "", "Pass".
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(Trim(field));
    return out;
}

// A production log is named YYYYMMDD_NNN.txt.
bool ProductionLogName(const std::string& name) {
    // Checks the length, the ".txt" ending, the '_' at index 8 and eight leading digits; the three
    // characters after the '_' are not checked.
    return name.size() >= 16 && name.compare(name.size() - 4, 4, ".txt") == 0 && name[8] == '_' &&
           std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<LogRow> ReadLogRows(const std::string& stationFolder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error_code overload, a missing log folder yields no files instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(stationFolder + "/log", ec))
        if (ProductionLogName(entry.path().filename().string())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<LogRow> rows;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The serial column is found afresh in each file from its own header; lines before any
        // header are skipped.
        int serialColumn = -1;
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> fields = Fields(line);
            if (!fields.empty() && fields[0] == "No.") {
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (fields[i] == "SerialNumber") serialColumn = static_cast<int>(i);
                continue;
            }
            // Lines with fewer than four fields, or too short to reach the serial column, are not
            // rows.
            if (fields.size() < 4 || serialColumn < 0 || fields.size() <= static_cast<std::size_t>(serialColumn))
                continue;
            LogRow row;
            row.number = fields[0];
            // A port field that is not a number gives 0.
            row.port = std::atoi(fields[1].c_str());
            row.serial = fields[static_cast<std::size_t>(serialColumn)];
            // The result is the last field; the line ends with a tab.
            auto last = fields.end();
            while (last != fields.begin() && (last - 1)->empty()) --last;
            if (last != fields.begin()) row.result = *(last - 1);
            row.file = file.filename().string();
            rows.push_back(row);
        }
    }
    return rows;
}

YieldCounters ReadYieldCounters(const std::string& stationFolder) {
    YieldCounters counters;
    std::ifstream in(stationFolder + "/log/QXSSD.log", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        // atol reads the leading number after '=', or 0 when there is none; a key that appears
        // twice keeps its later value.
        const long value = std::atol(line.c_str() + equals + 1);
        if (key == "TotalTestCount") counters.tested = value;
        if (key == "NumberOfPass") counters.passed = value;
    }
    return counters;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out) {
    QProcess process;
    // Standard error is merged into the output, so *out carries error messages too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList list;
    for (const auto& a : arguments) list << QString::fromStdString(a);
    process.start(QString::fromStdString(program), list);
    // Allows 60 s to start and 300 s to finish; a process that misses either is killed and
    // reported as -1.
    if (!process.waitForStarted(60'000) || !process.waitForFinished(300'000)) {
        process.kill();
        process.waitForFinished(10'000);
        if (out) *out = "did not run or hung";
        return -1;
    }
    if (out) *out = Trim(process.readAll().toStdString());
    // A crash still returns -1, even though its output was captured.
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

DriveHolds ShowDrive(const std::string& qxrack, const std::string& rack, const std::string& path) {
    DriveHolds holds;
    std::string out;
    if (RunProgram(qxrack, {"show", rack, path}, &out) != 0) {
        holds.error = out;
        return holds;
    }
    // state=STATE serial=SERIAL (the serial may be empty)
    std::istringstream words(out);
    for (std::string word; words >> word;) {
        // The words are split on whitespace; "serial=" with nothing after it gives an empty
        // serial.
        if (word.rfind("state=", 0) == 0) holds.state = word.substr(6);
        if (word.rfind("serial=", 0) == 0) holds.serial = word.substr(7);
    }
    // Whether the drive was read depends only on a state word being present, not on the serial.
    holds.read = !holds.state.empty();
    if (!holds.read) holds.error = "unreadable answer: " + out;
    return holds;
}

}  // namespace qx::soak
