#include "station/identity/drive_serial.h"

#include <array>
#include <cstdint>
#include <span>

#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/transport/vendor_command.h"
#include "qxlib/vendor_access/identify_capacity.h"

namespace qx::station {
namespace {

constexpr std::size_t kIdentifySerialAt = 20;
constexpr std::size_t kIdentifySerialBytes = 20;

}  // namespace

std::optional<std::string> ReadIdentifySerial(int port) {
    std::array<std::uint8_t, 512> identify{};
    if (!IdentifyDevice(port, identify.data(), 1)) return std::nullopt;
    SwapBytePairs(&identify[kIdentifySerialAt], kIdentifySerialBytes);
    const std::span<const char> serial(reinterpret_cast<const char*>(&identify[kIdentifySerialAt]),
                                       kIdentifySerialBytes);
    return std::string(FixedTextView(serial));
}

}  // namespace qx::station
