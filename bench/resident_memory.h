// The process's resident memory, as the benchmarks report it.
#pragma once

#include <fstream>
#include <string>

namespace qx::bench {

// A "kB" line of /proc/self/status; -1 when it cannot be read.
inline long StatusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == name + ":") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// VmRSS in KB: resident now.
inline long ResidentKb() { return StatusKb("VmRSS"); }

// VmHWM in KB: the most resident so far (since the start, or since
// RestartPeakResident).
inline long PeakResidentKb() { return StatusKb("VmHWM"); }

// Starts the peak over from what is resident now, so a child process's peak
// is its own and not its parent's; false when the kernel refuses.
inline bool RestartPeakResident() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

}  // namespace qx::bench
