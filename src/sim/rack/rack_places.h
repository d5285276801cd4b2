// Where the drives of a rack description sit, checked before anything is
// built from it: a drive is in one place (one USB port, or one line of
// [disks]), a port holds one drive or one hub, and a hub has the ports a
// hub descriptor can count. A drive in two places would be produced twice
// in one round under one serial.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/rack/ini_text.h"

namespace qx::sim {

// "H.P" of a hub line or a port line: hub from 0, port from 1; nullopt for
// anything else.
std::optional<std::pair<int, int>> ParseHubPort(const std::string& text);

// "N" of "root=N" or "hub=H.P:N": 1..255 (the descriptor's one byte).
std::optional<int> HubPortCount(const std::string& text);
inline constexpr const char* kHubPortCountWhy = "a hub has 1 to 255 ports";

// USB allows five hubs between a root hub and a device (seven tiers).
inline constexpr int kMaxExternalHubs = 5;
// The word after a port line's drive that says it is off its port.
inline constexpr const char* kUnpluggedWord = "unplugged";

// "USBSTOR\DISK\TAIL" of a usbstor interface path "\\?\usbstor#DISK#TAIL#{class}";
// nullopt when the path names no USB disk a port can hold.
std::optional<std::string> UsbStorDeviceId(const std::string& path);

// The interface path of whatever USB disk sits on port P of hub H on a
// rack that names its disks by port ("[rack] disk_names=port"), as Linux's
// by-path names do: Windows-shaped like a drive's (class word "usbstor"),
// its instance the port's, of one width, so that no port's device ID
// occurs inside another's path.
std::string PortDiskPath(int hub, int port);

// The [usb] and [disks] lines as the machine reads them (sim_machine.h):
// false, with the line and why, for the first that names a hub, port or
// drive that is not there, a hub of no countable ports or nested deeper
// than USB allows, a drive placed twice or a port taken twice. Every
// program and qxrack load a rack through this, so all give one verdict.
bool CheckRackPlaces(const std::vector<IniSection>& sections, std::string* error);

}  // namespace qx::sim
