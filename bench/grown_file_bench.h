// What a settings file of its usual size and the same file grown to 1, 16
// and 50 MB cost the code that loads it: each load (and save) runs in a
// child process of its own, which reports its peak resident memory above
// what it held at its start, and the load's and save's times. The grown
// file's own figure is its peak above the usual file's peak, as a multiple
// of the file's size (the aim: at most 4).
//
// A file grows three ways with lines keyN=valueN: in a section of its own
// after the usual text; the same under a section name of 4 KiB; and inside
// the section its program reads (so the key index is made over all those
// lines). The station's settings file also grows by one line as long as the
// size, inside the section read.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "resident_memory.h"

namespace qx::bench {

namespace fs = std::filesystem;

inline constexpr double kMiB = 1024.0 * 1024.0;

// The times of one load and save in ms; a save below 0 is none.
struct LoadTimes {
    double loadMs = 0;
    double saveMs = -1;
};

class Stopwatch {
public:
    double Ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

enum class Growth { Section, LongName, ReadSection, OneLine };

inline const char* GrowthName(Growth growth) {
    switch (growth) {
    case Growth::Section:
        return "in a section of their own";
    case Growth::LongName:
        return "under a 4 KiB section name";
    case Growth::ReadSection:
        return "inside the section read";
    default:
        return "one line, inside the section read";
    }
}

// The usual text grown by keyN=valueN lines (CR LF) to about size bytes;
// readHeader is the header line of the section the program reads.
inline void WriteGrown(const fs::path& file, const std::string& usual, Growth growth, std::size_t size,
                       const std::string& readHeader) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::size_t split = usual.size();
    if (growth == Growth::ReadSection || growth == Growth::OneLine) {
        const std::size_t header = usual.find(readHeader);
        split = header == std::string::npos ? usual.size() : usual.find('\n', header) + 1;
        if (header == std::string::npos) out << usual << "\r\n" << readHeader << "\r\n";
    }
    out << usual.substr(0, split);
    if (growth == Growth::Section) out << "\r\n[Filler]\r\n";
    if (growth == Growth::LongName) out << "\r\n[" << std::string(4096, 'S') << "]\r\n";
    if (growth == Growth::OneLine) {
        out << "Huge=" << std::string(size > usual.size() ? size - usual.size() : 0, 'h') << "\r\n"
            << usual.substr(split);
        return;
    }
    std::string lines;
    std::size_t written = usual.size();
    for (std::size_t i = 0; written + lines.size() < size; ++i) {
        lines += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
        if (lines.size() >= (1u << 20)) {
            out << lines;
            written += lines.size();
            lines.clear();
        }
    }
    out << lines << usual.substr(split);
}

struct ChildFigures {
    long peakKb = -1;   // above the child's start; -1 when the child failed
    LoadTimes times;
};

// Runs load in a child process of its own.
inline ChildFigures InChild(const std::function<LoadTimes()>& load) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        // The parent's freed heap stays resident and shared; reused here it
        // would not count. Given back first, every page the load needs does.
        ::malloc_trim(0);
        RestartPeakResident();
        const long start = ResidentKb();
        ChildFigures figures;
        figures.times = load();
        figures.peakKb = PeakResidentKb() - start;
        const bool sent = ::write(pipe[1], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe[1]);
    ChildFigures figures;
    if (pid < 0 || ::read(pipe[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = {};
    ::close(pipe[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return figures;
}

// usualKb: the usual file's peak, or -1 to give a grown file's peak against
// its size as it is.
inline void PrintRow(const std::string& what, double fileMiB, const ChildFigures& f, long usualKb, bool usual = false) {
    std::printf("  %-44s %7.2f MB %9.1f ms load", what.c_str(), fileMiB, f.times.loadMs);
    if (f.times.saveMs >= 0) std::printf(" %8.1f ms save", f.times.saveMs);
    else std::printf(" %16s", "");
    if (f.peakKb < 0) {
        std::printf("   failed\n");
        return;
    }
    std::printf(" %8.1f MB peak", static_cast<double>(f.peakKb) / 1024.0);
    if (usual) {
        std::printf("\n");
        return;
    }
    const double above = static_cast<double>(f.peakKb - std::max(usualKb, 0L)) / 1024.0;
    const double times = above / fileMiB;
    std::printf(" %8.1f MB above %s = %5.2f x the file%s\n", above, usualKb < 0 ? "the start" : "the usual file's",
                times, times > 4.0 ? "  OVER 4 x" : "");
}

// The figures of one kind of file: its usual text, then grown each way to
// every size, loaded by load from file. A grown file's peak is given above
// the usual file's peak; one larger than refusedOver bytes (when not 0) is
// refused unread, before the usual file's own work is done, so its peak is
// given above the process's start (the usual peak would hide what it costs).
inline void ReportFile(const char* name, const std::string& usual, const std::string& readHeader,
                       const fs::path& file, const std::vector<double>& sizesMiB,
                       const std::function<LoadTimes()>& load, std::uintmax_t refusedOver = 0,
                       const std::vector<Growth>& growths = {Growth::Section, Growth::LongName, Growth::ReadSection}) {
    std::printf("%s (the usual file, then grown by keyN=valueN lines):\n", name);
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << usual;
    }
    const ChildFigures own = InChild(load);
    PrintRow("usual", static_cast<double>(usual.size()) / kMiB, own, -1, true);
    for (const Growth growth : growths) {
        for (const double mib : sizesMiB) {
            WriteGrown(file, usual, growth, static_cast<std::size_t>(mib * kMiB), readHeader);
            const std::uintmax_t size = fs::file_size(file);
            const bool refused = refusedOver != 0 && size > refusedOver;
            char what[96];
            std::snprintf(what, sizeof what, "%g MB, %s", mib, GrowthName(growth));
            PrintRow(what, static_cast<double>(size) / kMiB, InChild(load), refused ? -1 : own.peakKb);
        }
    }
}

// "1 16 50" unless the command line names other sizes in MB.
inline std::vector<double> SizesFromArgs(int argc, char** argv) {
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
    if (sizes.empty()) sizes = {1, 16, 50};
    return sizes;
}

inline std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qx::bench
