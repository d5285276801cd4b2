/*
 * Builds a drive's key from a port's active record, its scan record and the serial it reports
 * through IDENTIFY, then compares keys. SameDrive checks whether the drive now on a port is the
 * known one. CameBackWithGivenSerial checks whether the drive reports the serial the station gave
 * it.
 */
#include "station/devices/drive_key.h"

#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/discovery/bridge_type.h"
#include "qxlib/discovery/port_record.h"
#include "station/identity/drive_serial.h"

namespace qx::station {

std::string TrimIdentifySerial(std::string_view raw) {
    const auto first = raw.find_first_not_of(' ');
    // An empty or all-blank input yields an empty string. Example: "  AB1 " gives first 2 and last
    // 4, so it keeps 3 characters: "AB1".
    if (first == std::string_view::npos) return {};
    return std::string(raw.substr(first, raw.find_last_not_of(' ') - first + 1));
}

DriveKey ReadDriveKey(int port, const PortRecord& active, const PortRecord& scanned) {
    DriveKey key;
    key.usb = std::string(FixedTextView(active.DeviceInstanceId));
    key.node = active.ParentDevInst;
    key.usbVendor = scanned.UsbVendorId;
    key.usbProduct = scanned.UsbProductId;
    key.usbSerial = TrimIdentifySerial(FixedTextView(scanned.UsbSerial));
    key.ownUsb = active.BridgeType == kBridgeUsbNative;
    // No answer leaves serial unset, which is distinct from a blank serial.
    if (const std::optional<std::string> raw = ReadIdentifySerial(port)) key.serial = TrimIdentifySerial(*raw);
    return key;
}

namespace {

// The same USB device: the same instance, vendor, product and serial string.
bool SameUsbDevice(const DriveKey& known, const DriveKey& now) {
    return known.usb == now.usb && known.usbVendor == now.usbVendor && known.usbProduct == now.usbProduct &&
           known.usbSerial == now.usbSerial && known.ownUsb == now.ownUsb;
}

}  // namespace

bool SameDrive(const DriveKey& known, const DriveKey& now) {
    if (!SameUsbDevice(known, now)) return false;
    if (known.serial.has_value() != now.serial.has_value()) return false;
    // Both keys have serials at this point. A blank current serial fails even when the known one
    // is blank too.
    if (known.serial && (now.serial->empty() || *known.serial != *now.serial)) return false;
    if (known.node == now.node) return true;
    // On a new node, only the controller's own USB device names the drive;
    // a blank serial string names none.
    return now.ownUsb && !now.usbSerial.empty();
}

bool CameBackWithGivenSerial(const DriveKey& now, std::string_view givenSerial) {
    const std::string given = TrimIdentifySerial(givenSerial);
    if (given.empty()) return false;
    if (now.serial && *now.serial == given) return true;
    // The USB serial counts only on the controller's own USB, since a bridge's serial is the
    // board's.
    return now.ownUsb && now.usbSerial == given;
}

}  // namespace qx::station
