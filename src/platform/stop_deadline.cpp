#include "platform/stop_deadline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include "platform/stop_signals.h"

namespace qx::platform {

StopDeadline::StopDeadline(StopSignals& stopSignals, std::chrono::milliseconds limit, LastWords lastWords)
    : limit_(limit), lastWords_(std::move(lastWords)) {
    const int signalFd = stopSignals.WatchFd();
    if (signalFd < 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    try {
        thread_ = std::thread([this, signalFd] { Watch(signalFd, wakeRead_); });
    } catch (const std::system_error&) {
        // No thread to be had: the window thread's own close is all there is.
    }
}

StopDeadline::~StopDeadline() {
    {
        const std::lock_guard g(lock_);
        ending_ = true;
    }
    ended_.notify_all();
    if (wakeWrite_ >= 0) {
        const unsigned char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

void StopDeadline::Watch(int signalFd, int wakeFd) {
    int signal = 0;
    while (signal == 0) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;   // the program is at its end
        if (fds[0].revents & POLLIN) signal = TakeFirstSignal(signalFd);
        else if (fds[0].revents != 0) return;   // the pipe is gone
    }
    signal_.store(signal);
    token_.Cancel();
    std::unique_lock g(lock_);
    if (ended_.wait_for(g, limit_, [this] { return ending_; })) return;
    g.unlock();
    if (lastWords_) lastWords_(signal);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(128 + signal);
}

}  // namespace qx::platform
