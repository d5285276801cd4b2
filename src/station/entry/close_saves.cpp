#include "station/entry/close_saves.h"

#include <csignal>
#include <vector>

namespace qx::station {

std::string CloseSaves::NotSaved() const {
    const unsigned saved = saved_.load();
    std::vector<const char*> missing;
    if (!(saved & kLayout)) missing.push_back("the panel layout");
    if (!(saved & kSettings)) missing.push_back("the settings");
    if (!(saved & kYield)) missing.push_back("the yield counters");
    if (!(saved & kRack)) missing.push_back("the simulated rack's drive states");
    std::string text;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += i + 1 == missing.size() ? " and " : ", ";
        text += missing[i];
    }
    return text;
}

std::string StopDeadlineText(int signal, int limitMs, const std::string& notSaved) {
    const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "a stop signal";
    std::string text = std::string("Fablane: ") + name + ": a drive held the station past " +
                       std::to_string(limitMs / 1000) + "." + std::to_string(limitMs % 1000 / 100) +
                       " s; ended without waiting for it";
    if (!notSaved.empty()) text += ", not saved: " + notSaved;
    return text + "\n";
}

}  // namespace qx::station
