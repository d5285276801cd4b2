/*
 * Checks where the drives of a rack description sit before anything is built from it.
 * CheckRackPlaces first maps every section holding a path to that path, unescaped. It then walks
 * the [usb] and [disks] sections in document order, feeding each line into a single Places record.
 * Places numbers the hubs as they appear, tracks what holds each port and remembers where each
 * drive was first placed. Order matters: a hub or port line can only name a hub declared by an
 * earlier root or hub line. The free functions parse "H.P" and port counts, cut a device ID from a
 * usbstor path and build per-port disk paths.
 */
#include "sim/rack/rack_places.h"

#include <cstdio>

#include <charconv>
#include <map>
#include <sstream>
#include <utility>

#include "sim/rack/path_case.h"

namespace qx::sim {
namespace {

// TakePort compares a holder's text with this to tell hubs from drives; drives are always passed
// bracketed as "[name]", so the two never collide.
constexpr char kHubHolder[] = "a hub";

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

class Places {
public:
    // Hubs are numbered in the order they appear, root or external, as the
    // machine numbers them; depth counts the hubs between it and its root.
    void AddHub(int ports, int depth) { hubs_.push_back({ports, depth}); }
    // Why no device or hub can sit at "H.P", or nullopt.
    std::optional<std::string> NoPort(std::pair<int, int> at) const {
        // Only the upper bounds are tested here, because ParseHubPort already refuses a negative
        // hub and a port below 1. With only root=4 declared, "1.2" fails with "no hub 1" and "0.5"
        // fails with "hub 0 has 4 ports".
        if (at.first >= static_cast<int>(hubs_.size()))
            return "no hub " + std::to_string(at.first) + " (hubs are numbered from 0 in the order their root and "
                   "hub lines appear)";
        const int ports = hubs_[static_cast<std::size_t>(at.first)].ports;
        if (at.second > ports) return "hub " + std::to_string(at.first) + " has " + std::to_string(ports) + " ports";
        return std::nullopt;
    }
    // Depth does no bounds check of its own; CheckUsbLine calls NoPort on the same hub first.
    int Depth(int hub) const { return hubs_[static_cast<std::size_t>(hub)].depth; }

    // A hub or a plugged drive takes the port whole; drives taken off it
    // may wait beside it (the one to put in when the plugged one is pulled).
    std::optional<std::string> TakePort(std::pair<int, int> at, const std::string& what, bool waiting = false) {
        // operator[] creates an empty Port on first use, so a port nothing has named yet reads as
        // free.
        Port& port = onPort_[at];
        const bool hub = what == kHubHolder;
        // A plugged drive needs a port with no holder, and a hub also needs one with no waiting
        // drive; a waiting drive only needs the port not to hold a hub. So "0.1 a" followed by
        // "0.1 b unplugged" passes, and a later "hub=0.1:4" fails, naming [a].
        const bool free = waiting ? !port.hub : port.taken.empty() && (!hub || port.waiting.empty());
        if (!free)
            return "port " + std::to_string(at.first) + "." + std::to_string(at.second) + " already holds " +
                   (port.taken.empty() ? port.waiting : port.taken);
        if (!waiting) {
            port.taken = what;
            port.hub = hub;
        } else if (port.waiting.empty()) {
            port.waiting = what;
        }
        return std::nullopt;
    }
    std::optional<std::string> Place(const std::string& drive, const std::string& where) {
        // emplace keeps the first place, so a drive's second placement fails with the place it
        // already has.
        const auto [it, fresh] = placeOf_.emplace(drive, where);
        if (fresh) return std::nullopt;
        return "[" + drive + "] is already " + it->second;
    }

private:
    struct Hub {
        int ports;
        int depth;
    };
    struct Port {
        std::string taken;     // the hub or plugged drive on it
        std::string waiting;   // the first drive kept off it
        bool hub = false;
    };
    std::vector<Hub> hubs_;
    std::map<std::pair<int, int>, Port> onPort_;
    std::map<std::string, std::string> placeOf_;
};

// The drives' sections by name, with their paths.
using DrivePaths = std::map<std::string, std::string>;

bool CheckUsbLine(Places& places, const DrivePaths& drives, const std::string& key, const std::string& value,
                  std::string* error) {
    // Every message starts with the key and its raw value, for example [usb] bad hub "0.4:4":
    // followed by why.
    const std::string line = "[usb] bad " + key + " \"" + value + "\": ";
    if (key == "root") {
        const auto ports = HubPortCount(value);
        if (!ports) return Fail(error, line + kHubPortCountWhy);
        places.AddHub(*ports, 0);
    } else if (key == "hub") {
        const auto colon = value.find(':');
        if (colon == std::string::npos) return Fail(error, line + "the hub's port count is missing (H.P:N, e.g. 0.4:4)");
        const auto at = ParseHubPort(value.substr(0, colon));
        if (!at) return Fail(error, line + "not a hub port and count (H.P:N, e.g. 0.4:4)");
        const auto ports = HubPortCount(value.substr(colon + 1));
        if (!ports) return Fail(error, line + kHubPortCountWhy);
        if (const auto none = places.NoPort(*at)) return Fail(error, line + *none);
        // A hub plugged into a root hub (depth 0) gets depth 1; each further hub in the chain adds
        // one, and the sixth nested hub is refused.
        const int depth = places.Depth(at->first) + 1;
        if (depth > kMaxExternalHubs)
            return Fail(error, line + "USB allows " + std::to_string(kMaxExternalHubs) +
                                   " hubs between a root hub and a device");
        if (const auto taken = places.TakePort(*at, kHubHolder)) return Fail(error, line + *taken);
        places.AddHub(*ports, depth);
    } else if (key == "port") {
        std::istringstream words(value);
        std::string where, name, state, extra;
        // Extraction stops at whitespace and leaves missing words empty, so a fourth word shows up
        // as a non-empty extra.
        words >> where >> name >> state >> extra;
        const auto at = ParseHubPort(where);
        if (!at || name.empty()) return Fail(error, line + "not a port and a drive (H.P NAME, e.g. 0.1 drive01)");
        if (!extra.empty() || !(state.empty() || state == kUnpluggedWord))
            return Fail(error, line + "after the drive's name only \"" + kUnpluggedWord + "\" may follow");
        if (const auto none = places.NoPort(*at)) return Fail(error, line + *none);
        const auto drive = drives.find(name);
        if (drive == drives.end())
            return Fail(error, line + "no drive [" + name + "] (no section of that name with a path)");
        if (!UsbStorDeviceId(drive->second))
            return Fail(error, line + "[" + name + "] a drive on a USB port needs a usbstor interface path");
        // A state word, which can only be "unplugged" by this point, makes the drive wait beside
        // the port instead of taking it.
        if (const auto taken = places.TakePort(*at, "[" + name + "]", !state.empty()))
            return Fail(error, line + *taken);
        if (const auto twice = places.Place(name, "on port " + where)) return Fail(error, line + *twice);
    }
    return true;
}

}  // namespace

std::optional<std::pair<int, int>> ParseHubPort(const std::string& text) {
    std::istringstream in(text);
    int hub = 0, port = 0;
    char dot = 0;
    // Requiring peek() to reach EOF means nothing may follow the port number. "0.4" gives {0, 4},
    // while "0.4x", "0-4" and "-1.2" give nullopt.
    if (!(in >> hub >> dot >> port) || dot != '.' || in.peek() != EOF || hub < 0 || port < 1) return std::nullopt;
    return std::pair{hub, port};
}

std::optional<int> HubPortCount(const std::string& text) {
    int ports = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ports);
    // from_chars accepts no leading spaces, and end must reach the end of the text. "4" passes,
    // while "4 ", "0" and "256" fail.
    if (ec != std::errc() || end != text.data() + text.size() || ports < 1 || ports > 255) return std::nullopt;
    return ports;
}

std::optional<std::string> UsbStorDeviceId(const std::string& path) {
    // The usbstor# marker (8 characters) is found in the normalized form, and the DISK and TAIL
    // pieces are then cut from the given path at those offsets. Either piece being empty, or a
    // missing second '#', gives nullopt.
    const std::string lower = NormalPath(path);
    const auto start = lower.find("usbstor#");
    if (start == std::string::npos) return std::nullopt;
    const auto disk = start + 8;
    const auto hash1 = path.find('#', disk);
    const auto hash2 = hash1 == std::string::npos ? hash1 : path.find('#', hash1 + 1);
    if (hash2 == std::string::npos || hash1 == disk || hash2 == hash1 + 1) return std::nullopt;
    return "USBSTOR\\" + path.substr(disk, hash1 - disk) + "\\" + path.substr(hash1 + 1, hash2 - hash1 - 1);
}

std::string PortDiskPath(int hub, int port) {
    char instance[16];
    // %03d pads each number to three digits, so hub 0 port 4 gives h000p004.
    std::snprintf(instance, sizeof instance, "h%03dp%03d", hub, port);
    return std::string("\\\\?\\usbstor#disk&ven_rack&prod_port#") + instance + "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
}

bool CheckRackPlaces(const std::vector<IniSection>& sections, std::string* error) {
    DrivePaths drives;
    // Drives are gathered from every section first, so a port or disk line may name a drive whose
    // section comes later.
    for (const IniSection& section : sections)
        if (const auto path = section.Find("path")) drives.emplace(section.name, UnescapeBytes(*path));
    Places places;
    for (const IniSection& section : sections) {
        if (section.name == "usb") {
            for (const auto& [key, value] : section)
                if (!CheckUsbLine(places, drives, std::string(key), std::string(value), error)) return false;
        } else if (section.name == "disks") {
            for (const auto& [key, value] : section) {
                // Other keys are skipped here; CheckRackKeys is what refuses them.
                if (key != "disk") continue;
                const std::string name(value);
                const std::string line = "[disks] bad disk \"" + name + "\": ";
                if (!drives.contains(name))
                    return Fail(error, line + "no drive [" + name + "] (no section of that name with a path)");
                // This shares the Places record with the port lines, so a drive that is both on a
                // port and in [disks] fails at whichever line comes second.
                if (const auto twice = places.Place(name, "listed in [disks]")) return Fail(error, line + *twice);
            }
        }
    }
    return true;
}

}  // namespace qx::sim
