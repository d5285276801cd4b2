#include "station/devices/drive_key.h"

#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/discovery/port_record.h"
#include "station/identity/drive_serial.h"

namespace qx::station {

std::string TrimIdentifySerial(std::string_view raw) {
    const auto first = raw.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(raw.substr(first, raw.find_last_not_of(' ') - first + 1));
}

DriveKey ReadDriveKey(int port, const PortRecord& record) {
    DriveKey key;
    key.usb = std::string(FixedTextView(record.DeviceInstanceId));
    key.node = record.ParentDevInst;
    if (const std::optional<std::string> raw = ReadIdentifySerial(port)) key.serial = TrimIdentifySerial(*raw);
    return key;
}

bool SameDrive(const DriveKey& known, const DriveKey& now) {
    if (known.usb != now.usb || known.node != now.node) return false;
    if (known.serial.has_value() != now.serial.has_value()) return false;
    if (!now.serial) return true;
    return !now.serial->empty() && *known.serial == *now.serial;
}

bool CameBackWithGivenSerial(const DriveKey& now, std::string_view givenSerial) {
    const std::string given = TrimIdentifySerial(givenSerial);
    return now.serial && !given.empty() && *now.serial == given;
}

}  // namespace qx::station
