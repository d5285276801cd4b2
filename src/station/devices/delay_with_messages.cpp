#include "station/devices/delay_with_messages.h"

#include <QCoreApplication>
#include <algorithm>

#include "platform/clock.h"

namespace qx::station {

namespace {
constexpr std::uint64_t kSliceMs = 10;   // how often the events are looked at
}

void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

std::uint64_t DelayWithMessages(std::uint64_t ms) {
    platform::Clock& clock = platform::CurrentClock();
    const std::uint64_t start = clock.NowMs();
    for (;;) {
        ProcessPendingEvents();
        const std::uint64_t elapsed = clock.NowMs() - start;
        if (elapsed >= ms) return elapsed;
        // The thread's wait was cancelled (a stop signal): the program is
        // ending, and the pause would only spin until its end.
        if (!clock.Wait(std::min(kSliceMs, ms - elapsed))) return clock.NowMs() - start;
    }
}

}  // namespace qx::station
