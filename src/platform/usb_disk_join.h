// Which USB disk an interface path is, as the programs decide it. The system
// lists the disk interfaces and the disk-drive devices apart; the one link
// between them is text: a disk's device ID, in the form it takes inside an
// interface path (its "instance tail"), found in the path. The station joins
// each USB disk interface to its USB device, and so to its port, that way.
// The simulated rack checks the drives it is given against the same rule, so
// that no two of its drives are one drive to the programs.
#pragma once

#include <string>
#include <string_view>

namespace qx::platform {

// Whether part occurs in text, ASCII letters compared without regard to
// case (an empty part occurs everywhere). The rules that read class words
// in interface paths all compare this way.
bool ContainsNoCase(std::string_view text, std::string_view part);

// A path the programs take for a USB disk interface: its class word
// "usbstor" (Windows shape), or "-usb-" (a Linux by-path name), in any
// letter case.
bool IsUsbDiskInterface(std::string_view path);

// A USBSTOR disk-drive ID as it appears inside an interface path: without
// "USBSTOR" and the character after it, lower case, its first backslash and
// every '/' made '#'. USBSTOR\Disk&Ven_A&Prod_B\0123&0 gives
// disk&ven_a&prod_b#0123&0. Empty for an ID that does not start "USBSTOR"
// (exact case) or holds nothing after it.
std::string UsbStorInstanceTail(std::string_view deviceId);

// Whether an interface path is taken for the disk of that instance tail:
// the tail occurs in the path, in exact case. An empty tail is no disk's.
bool PathHoldsInstance(std::string_view interfacePath, std::string_view tail);

// A USB disk as the system names it twice: its disk interface and its
// disk-drive device (an empty ID when it has none). Views, for one call.
struct UsbDiskNames {
    std::string_view interfacePath;
    std::string_view deviceId;
};

// Whether the programs may take one disk's interface for the other's: a
// USB disk interface of either holds the other's instance tail. Which of
// the two they then pick follows the system's listing order, so such disks
// cannot be told apart.
bool TakenForOneDisk(const UsbDiskNames& a, const UsbDiskNames& b);

}  // namespace qx::platform
