// Commands to a disk that qxgadget serves (in a guest of
// scripts/hang_check.sh), to show how a request to a drive that does not
// answer ends when it is cancelled or its program is asked to end. Prints
// one line per fact.
//
//   hang_probe sgio DISK SECONDS COMMAND         SG_IO on the block node, in
//       the main thread, as every request went before the sg node was used
//   hang_probe backend DISK SECONDS COMMAND...   each command through the
//       device backend on a worker thread of its own, one after the other;
//       SIGUSR2 cancels the running worker, as the station's watchdog does,
//       and the next command follows; SIGTERM or SIGINT cancels it and ends
//
// COMMAND is "readbuffer" (READ BUFFER, which the rack makes hang) or
// "read10" (READ(10) of sector 0); SECONDS is each command's time-out.
#include <fcntl.h>
#include <pthread.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/device_io.h"
#include "platform/linux/sg_node.h"
#include "platform/linux/sg_request.h"
#include "platform/trace_sink.h"

namespace {

using namespace qx::platform;

struct Command {
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> data;
};

bool MakeCommand(const std::string& name, Command* c) {
    c->data.assign(512, 0);
    if (name == "readbuffer") c->cdb = {0x3C, 0x02, 0, 0, 0, 0, 0, 0x02, 0x00, 0};
    else if (name == "read10") c->cdb = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    else return false;
    return true;
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int Sgio(const std::string& disk, unsigned seconds, Command& c) {
    const int fd = ::open(disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("sgio open errno=%d\n", errno);
        return 1;
    }
    std::printf("sgio sent pid=%d\n", static_cast<int>(::getpid()));
    const auto t0 = std::chrono::steady_clock::now();
    const ScsiResult r = linux_sg::ScsiThroughIoctl(linux_sg::RealSystemCalls(), fd,
                                                    ScsiCommand{c.cdb, Direction::In, c.data, std::chrono::seconds(seconds)});
    std::printf("sgio done ok=%d error=%d seconds=%.1f\n", r.ok ? 1 : 0, r.error, Since(t0));
    ::close(fd);
    return r.ok ? 0 : 1;
}

// One worker's request: open, one command, close; the main thread hears
// of its end by SIGUSR1.
void Request(const std::string& disk, unsigned seconds, Command& c, CancelToken& token, pthread_t main,
             int* openError, ScsiResult* r) {
    CancelScope scope(token);
    auto opened = Devices().OpenWaiting(disk, ShareMode::Shared, std::chrono::seconds(seconds));
    if (!opened.handle) *openError = opened.error;
    else *r = opened.handle->Scsi(ScsiCommand{c.cdb, Direction::In, c.data, std::chrono::seconds(seconds)});
    opened.handle.reset();
    ::pthread_kill(main, SIGUSR1);
}

int Backend(const std::string& disk, unsigned seconds, std::vector<Command>& commands) {
    // The signals are taken by the main thread alone.
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&mask, s);
    ::pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    {
        const int fd = ::open(disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string sg = fd >= 0 ? linux_sg::SgNodeOfBlockFd(fd) : std::string();
        if (fd >= 0) ::close(fd);
        std::printf("backend disk=%s sg-node=%s pid=%d\n", disk.c_str(), sg.empty() ? "none" : sg.c_str(),
                    static_cast<int>(::getpid()));
    }
    bool ending = false;
    bool allOk = true;
    for (std::size_t i = 0; i < commands.size() && !ending; ++i) {
        CancelToken token;
        ScsiResult r;
        int openError = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::printf("backend request %zu sent\n", i + 1);
        std::thread worker(Request, disk, seconds, std::ref(commands[i]), std::ref(token), ::pthread_self(),
                           &openError, &r);
        bool cancelled = false;
        for (int sig = 0; sig != SIGUSR1;) {
            ::sigwait(&mask, &sig);
            if (sig == SIGUSR1) continue;
            std::printf("backend request %zu cancelled by %s at=%.1f\n", i + 1, sig == SIGUSR2 ? "USR2" : "TERM",
                        Since(t0));
            cancelled = true;
            ending = ending || sig != SIGUSR2;
            token.Cancel();
        }
        worker.join();
        std::printf("backend request %zu done cancelled=%d open-error=%d ok=%d error=%d seconds=%.1f\n", i + 1,
                    cancelled ? 1 : 0, openError, r.ok ? 1 : 0, openError ? openError : r.error, Since(t0));
        allOk = allOk && r.ok;
    }
    return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 5 ? argv[1] : "";
    const long seconds = argc >= 5 ? std::strtol(argv[3], nullptr, 10) : 0;
    std::vector<Command> commands(argc >= 5 ? static_cast<std::size_t>(argc - 4) : 0);
    bool known = !commands.empty();
    for (std::size_t i = 0; i < commands.size(); ++i) known = known && MakeCommand(argv[i + 4], &commands[i]);
    if ((mode != "sgio" && mode != "backend") || seconds <= 0 || !known || (mode == "sgio" && commands.size() != 1)) {
        std::fputs("usage: hang_probe sgio DISK SECONDS COMMAND | backend DISK SECONDS COMMAND...\n"
                   "  COMMAND: readbuffer or read10\n", stderr);
        return 2;
    }
    // Line by line: the guest's script waits for lines while the program runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    SetTraceSink([](std::string_view t) { std::printf("trace: %.*s", static_cast<int>(t.size()), t.data()); });
    const int rc = mode == "sgio" ? Sgio(argv[2], static_cast<unsigned>(seconds), commands[0])
                                  : Backend(argv[2], static_cast<unsigned>(seconds), commands);
    std::fflush(stdout);
    return rc;
}
