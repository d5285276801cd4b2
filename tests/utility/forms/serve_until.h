// Serves the window thread's event loop until a condition holds: what a
// drive thread posts arrives only while events are served. The limit only
// catches a hang.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

#include "support/hang_limit.h"

namespace qx::test {

inline bool ServeUntil(const std::function<bool()>& done, unsigned hangSeconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds(hangSeconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace qx::test
