// How the simulated rack scales: one-sector vendor reads per second on 1, 8
// and 50 drives, one thread per drive, on the USB path and through the SATA
// tunnel, with the request log off and kept as a ring; and the peak resident
// memory of each run. Every run is a child process of its own, so its peak
// is its own.
//
//   rack_bench [seconds per run, default 1]
//   rack_bench SECONDS usb|sata DRIVES off|ring   one run in this process (for a profiler)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qxlib/base/switches.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/transport/vendor_builders.h"
#include "sim/rack/sim_rack.h"

#include "resident_memory.h"

namespace {

using namespace qx;

constexpr std::size_t kRingEntries = 1024;   // a drive

// The field order (path, drives, log) is the one the brace lists in Report and main rely on.
struct Run {
    bool usbPath = false;
    int drives = 1;
    bool ring = false;   // the log kept as a ring, or off
};

// All zeros is also what a failed run yields, so a failed run prints as zero reads.
struct Figures {
    double readsPerSecond = 0;
    double readsPerCpuSecond = 0;   // what the rack costs, however busy the machine is
    long failed = 0;
    long peakKb = 0;
};

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Process-wide, so it sums the CPU time of all worker threads.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

std::string PathOf(int drive) {
    char path[96];
    std::snprintf(path, sizeof path, "\\\\?\\usbstor#disk&ven_qx&prod_bench#%04d#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
                  drive);
    return path;
}

Figures Measure(const Run& run, double seconds) {
    sim::SimRack rack;
    // The log is configured before any drive is added.
    if (run.ring) rack.Log().Configure({.keep = true, .ringSize = kRingEntries});
    std::vector<std::string> paths;
    for (int i = 0; i < run.drives; ++i) {
        sim::DriveConfig cfg;
        cfg.frontEnd = run.usbPath ? sim::FrontEnd::NativeUsb : sim::FrontEnd::Bridge;
        cfg.state = sim::ControllerState::Loader;
        paths.push_back(PathOf(i + 1));
        rack.AddDrive(paths.back(), cfg).SetVendorMode(true);
    }
    // The rack is bound before the slot buffers and reads; it is unbound when Measure returns,
    // after the buffers are freed.
    sim::ScopedRack use(rack);
    if (!AllocDeviceSlotBuffers()) return {};
    TransferMode = 2;
    for (int i = 0; i < run.drives; ++i) {
        // The slots point at the strings in paths, which stay unchanged until the paths are
        // cleared at the end of Measure.
        DeviceSlots[static_cast<std::size_t>(i)].InterfacePath = paths[static_cast<std::size_t>(i)].c_str();
        DeviceSlots[static_cast<std::size_t>(i)].UsbPath = run.usbPath ? 1 : 0;
    }

    // go holds every thread until all are created, so they start together; stop ends their loops.
    std::atomic<bool> go{false}, stop{false};
    std::vector<long> reads(static_cast<std::size_t>(run.drives)), failed(reads.size());
    std::vector<std::thread> workers;
    for (int i = 0; i < run.drives; ++i) {
        workers.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            long n = 0, bad = 0;
            std::uint8_t value = 0;
            // A relaxed load is enough for a flag; the counts are read only after join, which
            // orders them.
            while (!stop.load(std::memory_order_relaxed)) {
                // A read that does not return 1 counts as failed, yet it still counts among the
                // reads.
                if (VC_ReadRegister(i, 0x1000, &value) != 1) ++bad;
                ++n;
            }
            // Each thread writes only its own element, and the main thread reads them only after
            // joining.
            reads[static_cast<std::size_t>(i)] = n;
            failed[static_cast<std::size_t>(i)] = bad;
        });
    }
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    go = true;
    // Elapsed time is measured after the joins, so it includes the time threads take to notice
    // stop.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;

    Figures f;
    long total = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        total += reads[i];
        f.failed += failed[i];
    }
    f.readsPerSecond = static_cast<double>(total) / elapsed;
    // Gives 0 rather than dividing by zero when no CPU time was recorded.
    f.readsPerCpuSecond = cpu > 0 ? static_cast<double>(total) / cpu : 0;
    // Taken before the buffers are freed, so the peak includes them.
    f.peakKb = bench::PeakResidentKb();
    // The slot paths are cleared before paths, which they point into, is destroyed.
    for (int i = 0; i < run.drives; ++i) DeviceSlots[static_cast<std::size_t>(i)].InterfacePath.clear();
    FreeDeviceSlotBuffers();
    return f;
}

// Runs one measurement in a child process and reads its figures back.
Figures InChild(const Run& run, double seconds) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    // Empties stdout's buffer before the fork, so the child starts with no output pending.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const Figures f = Measure(run, seconds);
        const ssize_t written = ::write(pipeFds[1], &f, sizeof f);
        ::_exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    Figures f;
    // A failed fork leaves got at -1, so the figures come back as zeros.
    const ssize_t got = pid > 0 ? ::read(pipeFds[0], &f, sizeof f) : -1;
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    // A short read, an abnormal exit or a nonzero status all give zero figures.
    if (got != static_cast<ssize_t>(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return f;
}

void Report(bool ring, double seconds) {
    std::printf("request log %s:\n", ring ? "kept as a ring of 1024 requests a drive" : "off");
    std::printf("  %-12s %6s %12s %12s %14s %9s %7s\n", "path", "drives", "reads/s", "per drive", "per CPU second",
                "peak MB", "failed");
    for (const bool usb : {true, false}) {
        double single = 0, singleCpu = 0;
        // The 1-drive run comes first, so its rates are in hand as the baseline when the 50-drive
        // line is printed.
        for (const int drives : {1, 8, 50}) {
            const Figures f = InChild({usb, drives, ring}, seconds);
            if (drives == 1) {
                single = f.readsPerSecond;
                singleCpu = f.readsPerCpuSecond;
            }
            std::printf("  %-12s %6d %12.0f %12.0f %14.0f %9.1f %7ld\n", usb ? "USB" : "SATA tunnel", drives,
                        f.readsPerSecond, f.readsPerSecond / drives, f.readsPerCpuSecond,
                        static_cast<double>(f.peakKb) / 1024.0, f.failed);
            // Each ratio is 0 when the 1-drive baseline is 0, which is what a failed 1-drive run
            // gives.
            if (drives == 50)
                std::printf("  %-12s 50 vs 1: %.1f times the single-drive rate (target at least 4 on 8 idle cores), "
                            "%.2f times its rate per CPU second (1.00: the rack adds no cost per drive)\n",
                            usb ? "USB" : "SATA tunnel", single > 0 ? f.readsPerSecond / single : 0.0,
                            singleCpu > 0 ? f.readsPerCpuSecond / singleCpu : 0.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    // With five arguments one Measure runs in this process, with no fork; any path word but "usb"
    // picks the SATA tunnel, and any log word but "ring" turns the log off.
    if (argc == 5) {
        const Run run{std::string(argv[2]) == "usb", std::atoi(argv[3]), std::string(argv[4]) == "ring"};
        const Figures f = Measure(run, seconds > 0 ? seconds : 1.0);
        std::printf("%.0f reads/s, peak %.1f MB, %ld failed\n", f.readsPerSecond, static_cast<double>(f.peakKb) / 1024.0,
                    f.failed);
        return 0;
    }
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("one-sector vendor reads, one thread per simulated drive, %u cores online, load average %.1f\n",
                std::thread::hardware_concurrency(), load[0]);
    // The log-off table is printed first, then the ring.
    Report(false, seconds > 0 ? seconds : 1.0);
    Report(true, seconds > 0 ? seconds : 1.0);
    return 0;
}
