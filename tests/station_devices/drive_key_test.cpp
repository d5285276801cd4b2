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
    DriveKey key;
    key.usb = std::move(usb);
    key.node = node;
    key.serial = std::move(serial);
    return key;
}

// A drive behind a bridge board: the USB device and its strings are the
// board's. Linux names the device by its port, so a drive swapped behind
// the board, or another board on the port, has the same instance ID.
DriveKey BridgeKey(std::uint32_t node, std::optional<std::string> serial, std::string boardSerial = "QXBOARD1") {
    DriveKey key = Key(node, std::move(serial), "USB\\VID_174C&PID_1153\\1-1");
    key.usbVendor = 0x174C;
    key.usbProduct = 0x1153;
    key.usbSerial = std::move(boardSerial);
    return key;
}

// A drive on the controller's own USB: the USB device and its strings are
// the drive's own; it answers no IDENTIFY.
DriveKey OwnUsbKey(std::uint32_t node, std::string usbSerial, std::uint16_t product = 0x1000) {
    DriveKey key = Key(node, std::nullopt, "USB\\VID_1D7E&PID_1000\\1-2");
    key.usbVendor = 0x1D7E;
    key.usbProduct = product;
    key.usbSerial = std::move(usbSerial);
    key.ownUsb = true;
    return key;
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
        // Behind a bridge board that stays powered the board's node and
        // strings stay whatever drive is behind it: IDENTIFY alone tells
        // the drives apart. Two drives that report one serial cannot be
        // told apart there; one that reports a blank serial is never taken
        // for the drive known.
        {"bridge: the same drive", BridgeKey(7, "QXA00000000000000001"), BridgeKey(7, "QXA00000000000000001"), true},
        {"bridge: a 20-character serial against a shorter one", BridgeKey(7, "QXA00000000000000001"),
         BridgeKey(7, "QXA0000000000000000"), false},
        {"bridge: two drives with one serial (cannot be told apart)", BridgeKey(7, "QXDUP"), BridgeKey(7, "QXDUP"),
         true},
        {"bridge: the drive swapped in reports a blank serial", BridgeKey(7, "QXA1"), BridgeKey(7, ""), false},
        {"bridge: both report a blank serial", BridgeKey(7, ""), BridgeKey(7, ""), false},
        {"bridge: the board re-plugged, the same serial on a new node", BridgeKey(7, "QXA1"), BridgeKey(9, "QXA1"),
         false},
        {"bridge: another board on the port", BridgeKey(7, "QXA1"), BridgeKey(7, "QXA1", "QXBOARD2"), false},
        {"bridge: the board's strings on a new node do not name the drive", BridgeKey(7, std::nullopt),
         BridgeKey(9, std::nullopt), false},
        // The controller's own USB leaves the bus and comes back on a new
        // node when it boots another program: its own strings name it.
        {"own USB: back on a new node", OwnUsbKey(7, "QXUS0002"), OwnUsbKey(9, "QXUS0002"), true},
        {"own USB: another drive on the port", OwnUsbKey(7, "QXUS0002"), OwnUsbKey(9, "QXUS0004"), false},
        {"own USB: another product", OwnUsbKey(7, "QXUS0002"), OwnUsbKey(9, "QXUS0002", 0x1001), false},
        {"own USB: no serial string names no drive on a new node", OwnUsbKey(7, ""), OwnUsbKey(9, ""), false},
        {"own USB: no serial string, the same node", OwnUsbKey(7, ""), OwnUsbKey(7, ""), true},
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

// A drive on the controller's own USB may give the serial it was given as
// its USB serial string; a bridge board's string is the board's, whatever
// it says.
TEST(DriveKeyTest, TheControllersOwnUsbMayComeBackWithTheGivenSerialAsItsString) {
    EXPECT_TRUE(station::CameBackWithGivenSerial(OwnUsbKey(12, "A-2"), "A-2"));
    EXPECT_FALSE(station::CameBackWithGivenSerial(OwnUsbKey(12, "QXUS0004"), "A-2"));
    EXPECT_FALSE(station::CameBackWithGivenSerial(OwnUsbKey(12, ""), ""));
    EXPECT_FALSE(station::CameBackWithGivenSerial(BridgeKey(12, std::nullopt, "A-1"), "A-1"));
}

}  // namespace
}  // namespace qx::test
