// The device paths the rack tests give their drives.
#pragma once

#include <string>
#include <string_view>

namespace qx::sim::test {

// A USB drive of the family by its number ("0001").
inline std::string UsbPath(std::string_view number) {
    return "\\\\?\\usbstor#disk&ven_qx&prod_ssd#" + std::string(number) + "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
}

// The drive of the one-drive racks the loader tests write.
inline const std::string kSsdUsbPath = UsbPath("0001");

}  // namespace qx::sim::test
