#include "platform/usb_disk_join.h"

#include <algorithm>
#include <cctype>

namespace qx::platform {
namespace {

constexpr std::string_view kUsbStorPrefix = "USBSTOR";

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The disk's tail is inside the other disk's interface, and the programs
// look for it there.
bool HoldsTailOf(const UsbDiskNames& interface, const UsbDiskNames& disk) {
    return IsUsbDiskInterface(interface.interfacePath) &&
           PathHoldsInstance(interface.interfacePath, UsbStorInstanceTail(disk.deviceId));
}

}  // namespace

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return part.empty() || std::search(text.begin(), text.end(), part.begin(), part.end(),
                                       [](char x, char y) { return Lower(x) == Lower(y); }) != text.end();
}

bool IsUsbDiskInterface(std::string_view path) {
    return ContainsNoCase(path, "usbstor") || ContainsNoCase(path, "-usb-");
}

std::string UsbStorInstanceTail(std::string_view deviceId) {
    if (deviceId.substr(0, kUsbStorPrefix.size()) != kUsbStorPrefix || deviceId.size() <= kUsbStorPrefix.size() + 1)
        return {};
    std::string tail(deviceId.substr(kUsbStorPrefix.size() + 1));
    std::transform(tail.begin(), tail.end(), tail.begin(), Lower);
    if (const auto slash = tail.find('\\'); slash != std::string::npos) tail[slash] = '#';
    std::replace(tail.begin(), tail.end(), '/', '#');
    return tail;
}

bool PathHoldsInstance(std::string_view interfacePath, std::string_view tail) {
    return !tail.empty() && interfacePath.find(tail) != std::string_view::npos;
}

bool TakenForOneDisk(const UsbDiskNames& a, const UsbDiskNames& b) { return HoldsTailOf(a, b) || HoldsTailOf(b, a); }

}  // namespace qx::platform
