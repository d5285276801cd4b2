/*
 * Reads and edits rack.ini as a list of INI sections, working only on the [usb] and [disks] lines.
 * UsbTreeLines rebuilds from those lines the numbered hubs, their port counts, and which ports are
 * taken. PlaceOnUsbPort uses it to pick a port and add a port line of the form "H.P NAME" or "H.P
 * NAME unplugged". It works on a copy of the sections and hands the copy back only on success. The
 * lookup helpers read the same lines: they find a drive's section by its path, or a drive's port
 * by its name.
 */
#include "sim/control/rack_usb_ports.h"

#include <algorithm>
#include <numeric>
#include <cctype>
#include <set>
#include <sstream>
#include <utility>

#include "sim/rack/path_case.h"
#include "sim/rack/rack_ini_file.h"
#include "sim/rack/rack_places.h"

namespace qx::sim {
namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// PortText(1, 3) gives "1.3".
std::string PortText(int hub, int port) { return std::to_string(hub) + "." + std::to_string(port); }

// The hubs in the order the loader numbers them, with their port counts, and
// the ports that hold a drive or a hub.
struct UsbTreeLines {
    // Indexed by hub number, in the order the root and hub lines appear across every [usb]
    // section. A count that cannot be parsed becomes 0.
    std::vector<int> ports;
    std::set<std::pair<int, int>> taken;
    std::set<std::pair<int, int>> hubPorts;   // of those, the ones a hub sits on

    explicit UsbTreeLines(const std::vector<IniSection>& sections) {
        for (const IniSection& section : sections) {
            if (section.name != "usb") continue;
            // Port lines mark their port taken whether the drive is plugged or not.
            for (const auto& [key, line] : section) {
                const std::string value(line);
                if (key == "root") {
                    ports.push_back(HubPortCount(value).value_or(0));
                } else if (key == "hub") {
                    // The part before the colon is the parent port, which becomes both taken and a
                    // hub port. The part after the colon is the new hub's port count, under the
                    // next hub number.
                    const auto colon = value.find(':');
                    const auto at = ParseHubPort(value.substr(0, colon));
                    if (at) taken.insert(*at), hubPorts.insert(*at);
                    // A hub line without a colon gives a hub with no ports.
                    ports.push_back(colon == std::string::npos ? 0 : HubPortCount(value.substr(colon + 1)).value_or(0));
                } else if (key == "port") {
                    std::istringstream words(value);
                    std::string where;
                    words >> where;
                    if (const auto at = ParseHubPort(where)) taken.insert(*at);
                }
            }
        }
    }
    bool Exists(int hub, int port) const {
        // Checks that the hub index is in range and that the port is not above that hub's count.
        return hub >= 0 && static_cast<std::size_t>(hub) < ports.size() && port <= ports[static_cast<std::size_t>(hub)];
    }
    // Searches hub by hub, with ports numbered from 1, and returns the first pair not in taken.
    std::optional<std::pair<int, int>> FirstFree() const {
        for (std::size_t hub = 0; hub < ports.size(); ++hub)
            for (int port = 1; port <= ports[hub]; ++port)
                if (!taken.contains({static_cast<int>(hub), port})) return std::pair{static_cast<int>(hub), port};
        return std::nullopt;
    }
};

// The last [usb] section, made at the end when there is none: lines added
// there come after every hub they name.
IniSection& LastUsbSection(std::vector<IniSection>& sections) {
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        if (it->name == "usb") return *it;
    sections.push_back({"usb", {}});
    return sections.back();
}

// Returns the second word of a port line: "0.1 disk1 unplugged" gives "disk1".
std::string DriveOfPortLine(std::string_view value) {
    std::istringstream words{std::string(value)};
    std::string where, drive;
    words >> where >> drive;
    return drive;
}

}  // namespace

// On a read failure sections is left untouched.
bool ReadRackIni(const std::string& folder, std::vector<IniSection>& sections, std::string* error) {
    const auto text = ReadRackIniText(folder, error);
    if (!text) return false;
    sections = ParseIni(*text);
    return true;
}

bool WriteRackIni(const std::string& folder, const std::vector<IniSection>& sections, std::string* error) {
    return WriteRackIniText(folder, WriteIni(sections), error);
}

std::string DriveSectionAt(const std::vector<IniSection>& sections, const std::string& path) {
    // The stored path is unescaped before the case-insensitive comparison, and the first matching
    // section wins.
    for (const IniSection& section : sections)
        if (const auto p = section.Find("path"); p && SamePathNoCase(UnescapeBytes(*p), path)) return section.name;
    return {};
}

std::string UsbPortOf(const std::vector<IniSection>& sections, const std::string& name) {
    for (const IniSection& section : sections) {
        if (section.name != "usb") continue;
        for (const auto& [key, value] : section) {
            // Only the first port line naming the drive is used.
            if (key != "port" || DriveOfPortLine(value) != name) continue;
            std::istringstream words{std::string(value)};
            std::string where;
            words >> where;
            return where;
        }
    }
    return {};
}

bool UsbDiskPath(const std::string& path) {
    std::string lower = path;
    // The string is lowercased so that "USBSTOR#" also matches.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("usbstor#") != std::string::npos;
}

std::optional<std::string> PlaceOnUsbPort(std::vector<IniSection>& sections, const std::string& name,
                                          const std::string& where, std::string* error, bool unplugged) {
    // Changed on a copy: a port refused leaves the lines as they were.
    std::vector<IniSection> out = sections;
    UsbTreeLines tree(out);
    IniSection& usb = LastUsbSection(out);
    // A new root hub keeps the tree within what a station takes.
    const auto addRoot = [&] {
        // For hubs of 8, 8 and 30 ports the total is 46, so the new root hub gets min(8, 50 - 46)
        // = 4 ports. At a total of 50 no hub is added.
        const int total = std::accumulate(tree.ports.begin(), tree.ports.end(), 0);
        if (total >= kMaxRackPorts) return false;
        const int ports = std::min(kNewRootHubPorts, kMaxRackPorts - total);
        usb.Add("root", std::to_string(ports));
        tree.ports.push_back(ports);
        return true;
    };
    std::pair<int, int> at;
    if (where.empty()) {
        // When no port is free a root hub is added. Its port 1 is not in taken, so the second
        // FirstFree call finds it.
        if (!tree.FirstFree() && !addRoot())
            return Fail(error, "no free USB port: the rack's hubs have " + std::to_string(kMaxRackPorts) +
                                   " ports, all taken, and a station refuses a rack of more than " +
                                   std::to_string(kMaxRackPorts) + " ports"),
                   std::nullopt;
        at = *tree.FirstFree();
    } else {
        const auto named = ParseHubPort(where);
        if (!named) return Fail(error, "bad USB port \"" + where + "\" (HUB.PORT, e.g. 0.1)"), std::nullopt;
        // A rack with no hubs gets a root hub first so that a name like "0.1" can exist; Exists
        // then decides whether the named port is valid.
        if (tree.ports.empty()) addRoot();
        if (!tree.Exists(named->first, named->second)) return Fail(error, "no USB port " + where), std::nullopt;
        // Off the port, a drive may wait beside another (not on a hub's port).
        if (tree.taken.contains(*named) && (!unplugged || tree.hubPorts.contains(*named)))
            return Fail(error, "USB port " + where + " is taken"), std::nullopt;
        at = *named;
    }
    const std::string text = PortText(at.first, at.second);
    usb.Add("port", text + " " + name + (unplugged ? " unplugged" : ""));
    // The edited copy replaces the caller's sections only after a port has been found.
    sections = std::move(out);
    return text;
}

void DropDriveLines(std::vector<IniSection>& sections, const std::string& name) {
    for (IniSection& section : sections) {
        if (section.name == "usb")
            section.EraseIf([&](const IniEntry& e) { return e.key == "port" && DriveOfPortLine(e.value) == name; });
        if (section.name == "disks")
            section.EraseIf([&](const IniEntry& e) { return e.key == "disk" && e.value == name; });
    }
}

}  // namespace qx::sim
