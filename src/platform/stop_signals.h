// The signals that ask a program to end: SIGTERM (what timeout, systemd and a
// shutdown send) and SIGINT (Ctrl+C). Their default action kills the program
// where it stands, so the yield counters, the settings and the simulated
// drives' states that are saved at the window's close are lost. Here each
// one only writes its number as one byte to a pipe (the one thing a handler
// may safely do); the window thread reads the pipe and closes the program
// through its own close path.
#pragma once

namespace qx::platform {

class StopSignals {
public:
    // Installs the handlers of SIGTERM and SIGINT; one object at a time in a
    // process (signals are the process's own).
    StopSignals();
    // Puts the handlers that were there before back and closes the pipe.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe or a handler could not be set up: the signals then
    // keep their default action.
    bool Installed() const { return installed_; }
    // Readable as soon as a signal has arrived; -1 when not installed.
    int ReadFd() const { return readFd_; }
    // The same signals once more, on a pipe of their own, for a thread that
    // must hear them while the window thread cannot (stop_deadline.h); its
    // bytes are its own, so neither reader takes the other's. -1 when not
    // installed.
    int WatchFd() const { return watchReadFd_; }
    // Empties the pipe without waiting: the number of the first signal that
    // arrived since the last call, 0 when none did.
    int Take();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
    int watchReadFd_ = -1;
    int watchWriteFd_ = -1;
    bool installed_ = false;
};

// Empties a stop-signal pipe (non-blocking) without waiting: the number of
// the first signal whose byte was there, 0 when none was.
int TakeFirstSignal(int fd);

}  // namespace qx::platform
