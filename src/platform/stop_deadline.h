// A stop signal (SIGTERM, SIGINT) ends a program through its own close path
// on the window thread, which saves what the program keeps. That thread may
// be waiting for a drive that never answers (a request's time-out runs to
// minutes), and a service manager kills a program that has not ended a few
// seconds after its SIGTERM, saving nothing. So a thread of its own hears
// the signals as well: at the first one it cancels the token the window
// thread carries (a request or a wait of that thread gives up at once, and
// the close goes on), and when the program has still not reached its end
// `limit` after the signal, it says what was not saved (lastWords) and ends
// the process with 128 + the signal's number, the status a shell gives a
// program such a signal ended.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace qx::platform {

class StopSignals;

class StopDeadline {
public:
    // Runs on the deadline's thread just before the process ends, with the
    // signal's number: it may only read what other threads publish for it.
    using LastWords = std::function<void(int signal)>;

    StopDeadline(StopSignals& stopSignals, std::chrono::milliseconds limit, LastWords lastWords);
    // The program is at its end: the thread leaves, nothing is cut short.
    ~StopDeadline();
    StopDeadline(const StopDeadline&) = delete;
    StopDeadline& operator=(const StopDeadline&) = delete;

    // False when the thread could not be started (a process limit) or the
    // signals have no pipe: a signal then only closes the window.
    bool Watching() const { return thread_.joinable(); }
    // Cancelled at the first stop signal; the window thread carries it
    // (CancelScope) from the start.
    CancelToken& Token() { return token_; }
    // The first signal the thread heard; 0 before any.
    int Signal() const { return signal_.load(); }

private:
    void Watch(int signalFd, int wakeFd);

    std::chrono::milliseconds limit_;
    LastWords lastWords_;
    CancelToken token_;
    std::atomic<int> signal_{0};
    std::mutex lock_;
    std::condition_variable ended_;
    bool ending_ = false;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
};

}  // namespace qx::platform
