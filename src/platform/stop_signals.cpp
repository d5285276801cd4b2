#include "platform/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace qx::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write ends of the two pipes, as the handler sees them.
volatile std::sig_atomic_t g_writeFd = -1;
volatile std::sig_atomic_t g_watchWriteFd = -1;
struct sigaction g_previous[2];
bool g_caught[2] = {false, false};

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full, enough signals are already waiting.
    if (g_writeFd >= 0) {
        [[maybe_unused]] const ssize_t n = write(g_writeFd, &byte, 1);
    }
    if (g_watchWriteFd >= 0) {
        [[maybe_unused]] const ssize_t n = write(g_watchWriteFd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    g_writeFd = writeFd_;
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        watchReadFd_ = fds[0];
        watchWriteFd_ = fds[1];
        g_watchWriteFd = watchWriteFd_;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on, so no read or write of
    // the program fails with EINTR because of it.
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (int i = 0; i < 2; ++i) {
        if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) {
            installed_ = false;
            continue;
        }
        // A signal ignored at the start stays ignored: a shell starts a
        // program in the background with SIGINT ignored, so that a Ctrl+C
        // meant for the foreground does not stop it.
        if (g_previous[i].sa_handler == SIG_IGN) continue;
        g_caught[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        installed_ = installed_ && g_caught[i];
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 2; ++i)
        if (std::exchange(g_caught[i], false)) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd = -1;
    g_watchWriteFd = -1;
    for (const int fd : {readFd_, writeFd_, watchReadFd_, watchWriteFd_})
        if (fd >= 0) close(fd);
}

int StopSignals::Take() { return readFd_ < 0 ? 0 : TakeFirstSignal(readFd_); }

int TakeFirstSignal(int fd) {
    int first = 0;
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n > 0) {
            if (first == 0) first = bytes[0];
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return first;
    }
}

}  // namespace qx::platform
