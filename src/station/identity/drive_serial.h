// A drive's own serial number, as IDENTIFY DEVICE reports it, and the one its
// running firmware carries on either path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qx::station {

// Characters the IDENTIFY serial field holds (words 10..19): all of a serial
// number a drive carries.
inline constexpr std::size_t kCarriedSerialChars = 20;

// IDENTIFY words 10..19 of the drive on the port, byte pairs swapped, up to
// the first NUL; nothing when IDENTIFY fails (a USB-path slot, a drive gone).
std::optional<std::string> ReadIdentifySerial(int port);

// The serial number the drive's firmware answers with, padding kept: on the
// SATA path from IDENTIFY, on the controller's own USB (which carries no ATA
// command) from the identity the running firmware holds in its memory image.
// Nothing when it cannot be told: a drive in its loader (the loader answers
// for itself, not for the firmware in the code blocks), a request that
// fails, a memory image of another layout, a field left blank.
std::optional<std::string> ReadCarriedSerial(int port);

}  // namespace qx::station
