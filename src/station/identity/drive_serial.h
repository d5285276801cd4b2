// A drive's own serial number, as IDENTIFY DEVICE reports it.
#pragma once

#include <optional>
#include <string>

namespace qx::station {

// IDENTIFY words 10..19 of the drive on the port, byte pairs swapped, up to
// the first NUL; nothing when IDENTIFY fails (a USB-path slot, a drive gone).
std::optional<std::string> ReadIdentifySerial(int port);

}  // namespace qx::station
