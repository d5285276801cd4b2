/*
 * Lets running programs take plug and unplug commands for simulated drives, and lets the sending
 * side deliver them. RackControl::Open makes a per-listener FIFO in the rack folder and keeps both
 * a read end and its own write end open. ReadEvents drains the read end into partial_, splits it
 * into lines, and hands each line to Apply. Apply changes the machine that machine_ returns at
 * that moment and turns each change into a DeviceEvent. SendRackCommand writes one line to every
 * FIFO whose name matches; SetPluggedInFolder instead edits the port lines of rack.ini directly.
 */
#include "sim/control/rack_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/trace_sink.h"
#include "sim/control/rack_usb_ports.h"
#include "sim/rack/ini_text.h"
#include "sim/rack/rack_places.h"
#include "sim/rack/sim_rack.h"

namespace qx::sim {
namespace {

// The name needs at least one character between the prefix and the suffix, so "control-.fifo" (13
// characters, exactly 8 + 5) is rejected.
bool IsControlFifoName(const std::string& name) {
    return name.starts_with(kControlFifoPrefix) && name.ends_with(kControlFifoSuffix) &&
           name.size() > std::strlen(kControlFifoPrefix) + std::strlen(kControlFifoSuffix);
}

// Together with the pid this gives each listener a distinct tag, so two listeners in one process
// never share a FIFO.
std::atomic<int> g_listeners{0};   // in this process

// Always returns false, so callers can write "return Fail(...), nullptr" or a bool result on one
// line.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

RackControl::RackControl(MachineOf machine, int readFd, int keepFd, std::string path)
    : machine_(std::move(machine)), readFd_(readFd), keepFd_(keepFd), path_(std::move(path)) {}

// fstat of the open descriptor and lstat of the path must give the same device and inode before
// the name is unlinked. A name that now refers to something else is left in place.
RackControl::~RackControl() {
    // Only while the name is still this FIFO's.
    struct stat mine{}, named{};
    if (::fstat(readFd_, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    ::close(keepFd_);
    ::close(readFd_);
}

std::unique_ptr<RackControl> RackControl::Open(const std::string& folder, SimMachine& machine, std::string* error) {
    // Wraps the fixed machine in a function that returns the same reference on every call.
    return Open(folder, [&machine]() -> SimMachine& { return machine; }, error);
}

// Made under a name qxrack does not read, opened, and only then given its
// name: a qxrack never finds it without its reader, and never takes it for
// a dead listener's.
std::unique_ptr<RackControl> RackControl::Open(const std::string& folder, MachineOf machine, std::string* error) {
    // For pid 4321 and its second listener the tag is "4321-1", the final name is
    // "control-4321-1.fifo" and the temporary name is ".control-4321-1.new". The leading dot keeps
    // the temporary name from matching IsControlFifoName.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(g_listeners.fetch_add(1));
    const std::string path = (std::filesystem::path(folder) / (kControlFifoPrefix + tag + kControlFifoSuffix)).string();
    const std::string made = (std::filesystem::path(folder) / (".control-" + tag + ".new")).string();
    ::unlink(made.c_str());
    if (::mkfifo(made.c_str(), 0600) != 0) return Fail(error, made + ": " + std::strerror(errno)), nullptr;
    // The read end must be opened first: a non-blocking open for reading succeeds with no writer,
    // but a non-blocking open for writing fails with ENXIO when there is no reader.
    const int readFd = ::open(made.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int keepFd = readFd < 0 ? -1 : ::open(made.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // rename puts the FIFO under its final name in one step, and only once both ends are open.
    if (keepFd < 0 || ::rename(made.c_str(), path.c_str()) != 0) {
        // errno is saved before close and unlink, which may overwrite it.
        const int err = errno;
        if (keepFd >= 0) ::close(keepFd);
        if (readFd >= 0) ::close(readFd);
        ::unlink(made.c_str());
        return Fail(error, path + ": " + std::strerror(err)), nullptr;
    }
    // The constructor is private, so the object is built with new rather than make_unique.
    return std::unique_ptr<RackControl>(new RackControl(std::move(machine), readFd, keepFd, path));
}

// The first word is the verb and the rest of the line, after leading blanks, is the path, so a
// path may contain spaces: "plug /a b" gives path "/a b". machine_ is called again for each line.
std::optional<platform::DeviceEvent> RackControl::Apply(const std::string& line) {
    std::istringstream words(line);
    std::string verb, path;
    words >> verb;
    std::getline(words >> std::ws, path);
    std::string error;
    SimMachine& machine = machine_();
    // The event names the disk as the program lists it (its port's path on
    // a rack that names disks by port).
    if (verb == "plug" && machine.Plug(path, &error))
        return platform::DeviceEvent{platform::DeviceEventKind::Arrival, machine.DiskPathOf(path)};
    if (verb == "unplug" && machine.Unplug(path, &error))
        return platform::DeviceEvent{platform::DeviceEventKind::Removal, machine.DiskPathOf(path)};
    // error stays empty when the verb is neither plug nor unplug, because neither call ran.
    platform::DebugOutput("rack control: \"" + line + "\" not applied" + (error.empty() ? "" : ": " + error) + "\n");
    return std::nullopt;
}

// Reads until read returns 0 or -1. Because keepFd_ holds a writer open, an empty FIFO gives -1
// with EAGAIN rather than end of file.
std::vector<platform::DeviceEvent> RackControl::ReadEvents() {
    std::vector<platform::DeviceEvent> out;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n <= 0) break;
        // Any unterminated tail stays in partial_ until a later call. For "plug /a\nunp", "plug
        // /a" is applied and "unp" is kept.
        partial_.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
        const std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        if (line.empty()) continue;
        if (auto e = Apply(line)) out.push_back(std::move(*e));
    }
    return out;
}

void InstallRackControl(const std::string& folder, SimMachine& machine) {
    InstallRackControl(folder, [&machine]() -> SimMachine& { return machine; });
}

void InstallRackControl(const std::string& folder, RackControl::MachineOf machine) {
    // Each call of the factory opens a new listener. The factory captures folder and machine by
    // copy; when Open fails it traces the reason and returns null.
    platform::SetDeviceEventFactory([folder, machine]() -> std::unique_ptr<platform::DeviceEventSource> {
        std::string error;
        auto control = RackControl::Open(folder, machine, &error);
        if (!control) platform::DebugOutput("rack control: " + error + "\n");
        return control;
    });
}

namespace {

enum class Sent { Taken, NoReader, Failed };

// One listener's FIFO. Only a FIFO can have a program reading it: a file, a
// link or a device under such a name is none, and is not opened. Without a
// reader the open fails with ENXIO: its program is gone.
Sent SendTo(const std::string& fifo, const std::string& text, std::string* why) {
    struct stat st{};
    // lstat does not follow links. Anything that is not a FIFO counts as having no reader and is
    // not removed.
    if (::lstat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return Sent::NoReader;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) {
            ::unlink(fifo.c_str());
            return Sent::NoReader;
        }
        // ENOENT means the name vanished after the lstat; ELOOP means O_NOFOLLOW met a link put in
        // its place.
        if (errno == ENOENT || errno == ELOOP) return Sent::NoReader;
        *why = fifo + ": " + std::strerror(errno);
        return Sent::Failed;
    }
    // One write of less than PIPE_BUF bytes arrives whole, never mixed with
    // another writer's; a FIFO its program leaves full refuses it at once.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // errno is saved before close can change it.
    const int err = errno;
    ::close(fd);
    // A short write, or EAGAIN on a full FIFO, counts as a failure.
    if (!ok) *why = fifo + ": write: " + std::strerror(err);
    return ok ? Sent::Taken : Sent::Failed;
}

}  // namespace

SendResult SendRackCommand(const std::string& folder, const std::string& line, std::string* error, int* listeners) {
    const std::string text = line + "\n";
    // The limit applies to the text including its newline, so a line may be at most PIPE_BUF - 1
    // characters long.
    if (text.size() > PIPE_BUF) return Fail(error, "command too long"), SendResult::Failed;
    int taken = 0;
    std::string failures;
    std::error_code ec;
    // With the error_code overload, a folder that cannot be listed gives no entries, so the result
    // is NoListener with no error text.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsControlFifoName(name)) continue;
        std::string why;
        switch (SendTo(entry.path().string(), text, &why)) {
        case Sent::Taken: ++taken; break;
        case Sent::Failed: failures += (failures.empty() ? "" : "; ") + why; break;
        case Sent::NoReader: break;
        }
    }
    if (listeners) *listeners = taken;
    // error is filled even when the result is Delivered, if some listeners failed.
    if (!failures.empty()) Fail(error, failures);
    if (taken > 0) return SendResult::Delivered;
    return failures.empty() ? SendResult::NoListener : SendResult::Failed;
}

// Loads the rack only to map the path to its section name, then edits the matching port lines. Any
// state word other than "unplugged" counts as plugged, so plugging "0.3 disk2 unplugged" rewrites
// it as "0.3 disk2".
bool SetPluggedInFolder(const std::string& folder, const std::string& path, bool plugged, std::string* error) {
    auto rack = SimRack::LoadFolder(folder, error);
    if (!rack) return false;
    const std::string name = rack->NameOf(path);
    if (name.empty()) return Fail(error, "no drive at " + path);
    std::vector<IniSection> sections;
    if (!ReadRackIni(folder, sections, error)) return false;
    bool found = false;
    for (IniSection& section : sections) {
        if (section.name != "usb") continue;
        for (std::size_t i = 0; i < section.size(); ++i) {
            const auto [key, value] = section[i];
            if (key != "port") continue;
            std::istringstream words{std::string(value)};
            std::string where, drive, state;
            words >> where >> drive >> state;
            if (drive != name) continue;
            const bool isPlugged = state != "unplugged";
            if (isPlugged == plugged)
                return Fail(error, std::string(plugged ? "already plugged: " : "not plugged: ") + path);
            section.SetValue(i, where + " " + drive + (plugged ? "" : " unplugged"));
            found = true;
        }
    }
    if (!found) return Fail(error, "[" + name + "] sits on no USB port");
    // A port holds one plugged drive: the other drive on it is pulled first.
    if (plugged && !CheckRackPlaces(sections, error)) return false;
    // The whole file is written back only after every check has passed.
    return WriteRackIni(folder, sections, error);
}

}  // namespace qx::sim
