// The one comparison that tells whether the drive on a port is the drive
// its bar codes were scanned for.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "station/devices/drive_key.h"

namespace qx::test {
namespace {

using station::DriveKey;

DriveKey Key(std::uint32_t node, std::optional<std::string> serial, std::string usb = "USB\\VID_1D6B&PID_0104\\1-1.2") {
    return DriveKey{std::move(usb), node, std::move(serial)};
}

TEST(DriveKeyTest, IdentifySerialsAreTrimmedOnceWhereTheyAreRead) {
    EXPECT_EQ(station::TrimIdentifySerial("QX123               "), "QX123");
    EXPECT_EQ(station::TrimIdentifySerial("   QX123   "), "QX123");
    EXPECT_EQ(station::TrimIdentifySerial("QXABCDEFGHIJKLMNOPQ1"), "QXABCDEFGHIJKLMNOPQ1");
    EXPECT_EQ(station::TrimIdentifySerial("                    "), "");
    EXPECT_EQ(station::TrimIdentifySerial(""), "");
}

TEST(DriveKeyTest, TheSameDriveIsTheSameDeviceNodeAndSerial) {
    const struct {
        const char* what;
        DriveKey known;
        DriveKey now;
        bool same;
    } cases[] = {
        {"nothing changed", Key(7, "QX1"), Key(7, "QX1"), true},
        {"padded alike once trimmed", Key(7, station::TrimIdentifySerial("QX1    ")),
         Key(7, station::TrimIdentifySerial("  QX1")), true},
        {"another drive behind a bridge that stayed powered", Key(7, "QX1"), Key(7, "QX2"), false},
        {"the same serial on a new node (pulled and plugged, or another drive)", Key(7, "QX1"), Key(9, "QX1"), false},
        {"a blank serial proves nothing", Key(7, ""), Key(7, ""), false},
        {"a serial read once and not the other time", Key(7, "QX1"), Key(7, std::nullopt), false},
        {"no IDENTIFY (the controller's own USB), same node", Key(7, std::nullopt), Key(7, std::nullopt), true},
        {"no IDENTIFY, new node", Key(7, std::nullopt), Key(8, std::nullopt), false},
        {"another USB device", Key(7, "QX1"), Key(7, "QX1", "USB\\VID_1D6B&PID_0104\\1-1.3"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(station::SameDrive(c.known, c.now), c.same);
    }
}

// A round gives each drive its serial; back in its firmware (a new node,
// its new serial) it is still that drive. The serial a swapped-in drive
// brings along is not the one the port gave.
TEST(DriveKeyTest, ADriveComesBackWithTheSerialItsPortGaveIt) {
    const struct {
        const char* what;
        std::optional<std::string> reported;
        const char* given;
        bool back;
    } cases[] = {
        {"the serial given", "A-1", "A-1", true},
        {"given with padding", "A-1", "A-1   ", true},
        {"another drive's own serial", "QXB00000000000000002", "A-1", false},
        {"nothing given yet", "A-1", "", false},
        {"blank serial, nothing given", "", "", false},
        {"no IDENTIFY", std::nullopt, "A-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(station::CameBackWithGivenSerial(Key(12, c.reported), c.given), c.back);
    }
}

}  // namespace
}  // namespace qx::test
