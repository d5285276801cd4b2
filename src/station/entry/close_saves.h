// What the station's close has saved so far. The window thread notes each
// save once it is made; when a stop signal's deadline ends the station
// without its close (a drive held the window thread), the deadline's thread
// reads them and names on standard error what was not saved.
#pragma once

#include <atomic>
#include <string>

namespace qx::station {

class CloseSaves {
public:
    enum Part : unsigned {
        kLayout = 1,
        kSettings = 2,
        kYield = 4,
        kRack = 8,   // the simulated rack's drive states (none on real drives)
    };

    void Saved(Part part) { saved_.fetch_or(part); }
    // "the panel layout, the settings and the yield counters"; empty when
    // everything was saved.
    std::string NotSaved() const;

private:
    std::atomic<unsigned> saved_{0};
};

// The line a stop signal's deadline leaves on standard error.
std::string StopDeadlineText(int signal, int limitMs, const std::string& notSaved);

}  // namespace qx::station
