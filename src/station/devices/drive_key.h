// How the station knows a drive on a port: what the system and the drive
// say of it, read once per look, and the one comparison that decides
// whether the drive now on a port is the one its bar codes were scanned for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx {
struct PortRecord;
}

namespace qx::station {

struct DriveKey {
    // The USB device's instance ID: its own USB serial where it has one, or
    // a name of its port (Linux names every device by its port).
    std::string usb;
    // The device node the system made for it: new at every arrival, so a
    // drive pulled and plugged back, or another one put in, has another.
    std::uint32_t node = 0;
    // The USB device's vendor and product IDs and serial string. Behind a
    // bridge they are the bridge board's, which stays when a drive is
    // swapped behind it; on the controller's own USB they are the drive's.
    std::uint16_t usbVendor = 0;
    std::uint16_t usbProduct = 0;
    std::string usbSerial;
    // The USB device is the controller's own interface, not a bridge.
    bool ownUsb = false;
    // The serial IDENTIFY reports, blanks trimmed; nothing when the drive
    // does not answer IDENTIFY (on the controller's own USB).
    std::optional<std::string> serial;

    bool operator==(const DriveKey&) const = default;
};

// IDENTIFY pads its serial with blanks at either end; a serial of fewer
// than 20 characters is the same serial however it is padded.
std::string TrimIdentifySerial(std::string_view raw);

// The key of the drive on the port as the last matching found it (the
// active record) under the USB device the last scan found there (the scan
// record), with its IDENTIFY serial read now.
DriveKey ReadDriveKey(int port, const PortRecord& active, const PortRecord& scanned);

// The drive now on a port is the one known there: the same USB device on
// the same node and, where it answers IDENTIFY, the same serial. A blank
// serial tells no drive from another (two drives behind one bridge could
// both report it), so it never proves sameness. A drive on the
// controller's own USB leaves the bus and comes back on a new node when it
// boots another program (its switch to vendor mode, its firmware after a
// round): its USB vendor, product and serial string, which are its own,
// still tell it.
bool SameDrive(const DriveKey& known, const DriveKey& now);

// The drive on a port reports the serial the station gave the port's drive
// in its last round (through IDENTIFY, or as the USB serial string of the
// controller's own USB): it is that drive, come back in its firmware on a
// new node. Serials the station gives out are its own and never repeat.
bool CameBackWithGivenSerial(const DriveKey& now, std::string_view givenSerial);

}  // namespace qx::station
