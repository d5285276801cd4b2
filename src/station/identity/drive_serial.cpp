/*
 * Reads the serial number a drive carries. It comes from a 512-byte IDENTIFY answer, or on the USB
 * path from the first two sectors of code memory when they hold a system-bin header. Either way
 * the ATA text field is turned into a string.
 */
#include "station/identity/drive_serial.h"

#include <array>
#include <cstdint>
#include <span>

#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/programs/sys_bin_header.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/transport/vendor_builders.h"
#include "qxlib/transport/vendor_command.h"
#include "qxlib/vendor_access/firmware_mode.h"
#include "qxlib/vendor_access/identify_capacity.h"

namespace qx::station {
namespace {

// Byte 20 is IDENTIFY word 10, where the serial field starts.
constexpr std::size_t kIdentifySerialAt = 20;
constexpr std::size_t kIdentifySerialBytes = kCarriedSerialChars;
// The memory image's start as far as its firmware header (0x300..0x30D).
constexpr int kImageSectors = 2;
constexpr std::uint8_t kCodeMemorySpace = 3;

// An ATA text field: byte pairs swapped, up to the first NUL.
std::string AtaText(std::uint8_t* field, std::size_t bytes) {
    // Swaps inside the caller's buffer, so the field stays swapped afterwards.
    SwapBytePairs(field, bytes);
    return std::string(FixedTextView(std::span<const char>(reinterpret_cast<const char*>(field), bytes)));
}

std::optional<std::string> SerialFromMemoryImage(int port) {
    std::array<std::uint8_t, kImageSectors * 512> image{};
    // VC_ReadMemory reports success as 1; any other value gives nothing.
    if (VC_ReadMemory(port, kCodeMemorySpace, 0, image.data(), kImageSectors) != 1) return std::nullopt;
    if (!IsSysBinHeaderPage(image)) return std::nullopt;
    return AtaText(&image[kSysBinSerialAt], kIdentifySerialBytes);
}

}  // namespace

std::optional<std::string> ReadIdentifySerial(int port) {
    std::array<std::uint8_t, 512> identify{};
    if (!IdentifyDevice(port, identify.data(), 1)) return std::nullopt;
    return AtaText(&identify[kIdentifySerialAt], kIdentifySerialBytes);
}

std::optional<std::string> ReadCarriedSerial(int port) {
    if (IsLoaderDevice(port)) return std::nullopt;
    std::optional<std::string> serial = OnUsbPath(port) ? SerialFromMemoryImage(port) : ReadIdentifySerial(port);
    // A field that is empty or holds only spaces counts as unread.
    if (serial && serial->find_first_not_of(' ') == std::string::npos) return std::nullopt;
    return serial;
}

}  // namespace qx::station
