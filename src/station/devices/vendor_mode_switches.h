// Before a round every connected drive is unlocked and, out of its loader,
// put into vendor mode 10. Each drive's switch waits 500 ms of its own for
// the controller to change mode, so the drives switch together, one thread
// each, while the window keeps handling its events: a rework round of 50
// drives waits those 500 ms once, not 50 times.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "station/threads/thread_start.h"

namespace qx::station {

// One drive, in its own order: vendor feature on; then, when it is out of
// its loader, vendor mode 10 (the command, its 500 ms, the feature again).
void ReadyDriveForRound(int port);

// True once STOP or the close has come.
using StopAsked = std::function<bool()>;

// How long a switch stopped by STOP may take to give up its request before
// the round goes on without it.
inline constexpr auto kSwitchStopGrace = std::chrono::seconds(2);

// ReadyDriveForRound for every port given, all at once, each on a thread
// that launch starts; returns when every one is done, having processed the
// window's pending events meanwhile. A port whose thread cannot be started
// is switched on the calling thread instead (traced), after the others
// have started, so it only waits longer. Once stopped() is true every
// switch is cancelled, and one still held after kSwitchStopGrace is left
// behind (traced): STOP and the close never wait on a hung drive.
void ReadyDrivesTogether(const std::vector<int>& ports, const ThreadLauncher& launch, const StopAsked& stopped = {});

}  // namespace qx::station
