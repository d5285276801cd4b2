/*
 * Runs soak_station as a child QProcess and speaks its line protocol. Start sets the working
 * folder and error file and launches it, Send writes one order per line, and Next pulls standard
 * output into buffer_ and returns the next "@" line, dropping any other output. WaitEnded moves
 * whatever the station printed before it ended into the same buffer, so later calls to Next still
 * return those lines.
 */
#include "soak/station_channel.h"

#include <QElapsedTimer>

#include <signal.h>
#include <sys/prctl.h>

namespace qx::soak {

StationChannel::~StationChannel() {
    if (!Running()) return;
    process_.kill();
    process_.waitForFinished(30'000);
}

bool StationChannel::Start(const std::string& program, const std::string& stationFolder, const std::string& errorFile) {
    // A restarted station must not see lines left over from the previous run, so the buffer is
    // emptied first.
    buffer_.clear();
    process_.setWorkingDirectory(QString::fromStdString(stationFolder));
    process_.setStandardErrorFile(QString::fromStdString(errorFile), QIODevice::Append);
    // A soak ended by its own time limit leaves no station behind.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QString::fromStdString(program), {QString::fromStdString(stationFolder)});
    return process_.waitForStarted(60'000);
}

void StationChannel::Send(const std::string& order) {
    // An order sent after the station has ended is dropped without a word.
    if (!Running()) return;
    process_.write((order + "\n").c_str());
    process_.waitForBytesWritten(10'000);
}

std::optional<std::string> StationChannel::TakeLine() {
    for (;;) {
        const auto end = buffer_.find('\n');
        if (end == std::string::npos) return std::nullopt;
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        // Lines without "@" are discarded and the loop goes on; a partial line with no '\n' yet
        // stays buffered until the rest arrives.
        if (!line.empty() && line[0] == '@') return line.substr(1);
        // Anything else the program printed is no part of the protocol.
    }
}

std::optional<std::string> StationChannel::Next(int limitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (auto line = TakeLine()) return line;
        const QByteArray more = process_.readAllStandardOutput();
        if (!more.isEmpty()) {
            buffer_.append(more.constData(), static_cast<std::size_t>(more.size()));
            continue;
        }
        // This is checked only once the output is drained, so lines written just before the end
        // are still returned before none.
        if (!Running()) return std::nullopt;
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0) return std::nullopt;
        // Each wait is capped at a second and the time left is recomputed, e.g. limitMs 2500 waits
        // about 1000, 1000, then 500.
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 1000)));
    }
}

void StationChannel::Signal(int signal) {
    if (Running()) ::kill(static_cast<pid_t>(process_.processId()), signal);
}

std::optional<int> StationChannel::WaitEnded(int limitMs) {
    // When it is still running after limitMs, none is returned and the buffer is left as it was.
    if (Running() && !process_.waitForFinished(limitMs)) return std::nullopt;
    // What it said before it ended stays readable.
    const QByteArray rest = process_.readAllStandardOutput();
    buffer_.append(rest.constData(), static_cast<std::size_t>(rest.size()));
    // A signal-ended run is reported as 128 + N, so SIGKILL (9) gives 137.
    if (process_.exitStatus() == QProcess::CrashExit) return 128 + process_.exitCode();
    return process_.exitCode();
}

}  // namespace qx::soak
