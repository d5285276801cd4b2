// The soak's end of a running soak_station: orders written to its standard
// input, its "@" lines read from its standard output as they come, its
// standard error appended to a file. Every wait is on the station's lines
// or its end; the limit given only catches a hang.
#pragma once

#include <QProcess>

#include <optional>
#include <string>
#include <vector>

namespace qx::soak {

class StationChannel {
public:
    StationChannel() = default;
    ~StationChannel();
    StationChannel(const StationChannel&) = delete;
    StationChannel& operator=(const StationChannel&) = delete;

    // program STATION_FOLDER, run from that folder; false when it cannot run.
    bool Start(const std::string& program, const std::string& stationFolder, const std::string& errorFile);
    void Send(const std::string& order);
    // The next "@" line without its "@"; none when the station ended, or
    // when nothing came within limitMs.
    std::optional<std::string> Next(int limitMs);
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    void Signal(int signal);
    // Waits for the end; the exit status (128 + N when signal N ended it),
    // none when it did not end within limitMs.
    std::optional<int> WaitEnded(int limitMs);
    qint64 Pid() const { return process_.processId(); }

private:
    std::optional<std::string> TakeLine();

    QProcess process_;
    std::string buffer_;
};

}  // namespace qx::soak
