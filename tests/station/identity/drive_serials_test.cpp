// The drives' own serial numbers, read before a firmware-update run: the
// one each drive's firmware carries, on either front end, or none at all;
// never what the port's record held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "qxlib/discovery/port_record.h"
#include "qxlib/settings/global_parameter.h"
#include "sim/model/drive_model.h"
#include "sim/model/sim_firmware_image.h"
#include "station/identity/barcode_buffers.h"
#include "station/identity/drive_serial.h"
#include "station/identity/identity_steps.h"
#include "support/rack_fixture.h"

namespace qx::test {
namespace {

// Three ports are marked connected: the SATA bridge slot, the controller's USB slot and port 2.
// PortCount is global and is restored in TearDown.
class DriveSerialsTest : public RackFixture {
protected:
    void SetUp() override {
        RackFixture::SetUp();
        ClearPortTable(ActivePortTable);
        savedPortCount_ = PortCount;
        PortCount = 3;
        for (int p : {kSataSlot, kUsbSlot, 2}) ActivePortTable[static_cast<std::size_t>(p)].Connected = 1;
    }
    void TearDown() override {
        ClearPortTable(ActivePortTable);
        PortCount = savedPortCount_;
        RackFixture::TearDown();
    }
    // Sn reads a port record's serial field, and Hold writes a text into it before a read.
    static std::string Sn(int p) { return std::string(PortText(ActivePortTable[static_cast<std::size_t>(p)].SerialNumber)); }
    static void Hold(int p, const char* text) { CopyPortText(ActivePortTable[static_cast<std::size_t>(p)].SerialNumber, text); }

    // The drive on the slot as it stands: in its loader or its firmware, with
    // the rack's serial, and (produced) with the memory image its firmware
    // holds.
    void Put(int slot, sim::ControllerState state, const std::string& serial, bool produced) {
        sim::SimDrive& d = DriveOf(slot);
        // The guard is kept for the rest of the setup, so the model is changed as a whole under
        // its lock.
        auto hold = d.Lock();
        sim::DriveModel& m = d.Model();
        m.cfg.serial = serial;
        // With produced false no system model is set. For the own USB slot in firmware this leaves
        // nothing to read, as the cases show.
        m.cfg.systemModel = produced ? "Q11" : "";
        m.ChangeState(state);
        // The image is cleared on each call and reloaded only in firmware state, so a drive in its
        // loader has no image.
        m.systemImage.clear();
        if (state == sim::ControllerState::Firmware) sim::LoadSystemImage(m);
    }

    GlobalParameter settings_{};
    station::BarcodeState barcodes_;
    int savedPortCount_ = 0;
};

using sim::ControllerState;

TEST_F(DriveSerialsTest, EachDriveGetsTheSerialItsFirmwareCarriesOrNone) {
    struct Case {
        const char* what;
        int slot;
        ControllerState state;
        const char* serial;
        bool produced;
        const char* read;   // what the record holds after the read
    };
    // The four-character serial padded with 16 spaces to a 20-character field.
    const std::string padded = "QX77" + std::string(16, ' ');
    const Case cases[] = {
        // IDENTIFY keeps its padding.
        {"bridge, firmware", kSataSlot, ControllerState::Firmware, "QX77", true, padded.c_str()},
        {"bridge, firmware of the rack's own", kSataSlot, ControllerState::Firmware, "QX77", false, padded.c_str()},
        {"bridge, firmware, blank serial", kSataSlot, ControllerState::Firmware, "", true, ""},
        {"bridge, loader", kSataSlot, ControllerState::Loader, "QX77", false, ""},
        {"bridge, loader, no serial", kSataSlot, ControllerState::Loader, "", false, ""},
        // The controller's own USB carries no IDENTIFY: the firmware's memory image tells.
        {"own USB, firmware", kUsbSlot, ControllerState::Firmware, "QX77", true, padded.c_str()},
        {"own USB, firmware, blank serial", kUsbSlot, ControllerState::Firmware, "", true, ""},
        {"own USB, firmware without its header", kUsbSlot, ControllerState::Firmware, "QX77", false, ""},
        {"own USB, loader", kUsbSlot, ControllerState::Loader, "QX77", false, ""},
        {"own USB, loader, no serial", kUsbSlot, ControllerState::Loader, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.slot, c.state, c.serial, c.produced);
        // Every connected port first holds a stale text, so the test shows the read replaces or
        // clears it rather than keeping it.
        for (int p : {kSataSlot, kUsbSlot, 2}) Hold(p, "STALE-OF-ANOTHER");
        traces_.clear();
        station::IdentitySteps steps(settings_, barcodes_);
        steps.ReadDriveSerials();
        EXPECT_EQ(Sn(c.slot), c.read);
        // An empty optional from ReadCarriedSerial compares as "", matching a record cleared by
        // the read.
        EXPECT_EQ(station::ReadCarriedSerial(c.slot).value_or(""), c.read);
        EXPECT_EQ(Sn(2), "") << "a port whose drive does not answer kept its old text";
        // The trace names the port numbered from 1, for example "Port 1" for slot 0.
        const std::string unread = "######### - Port " + std::to_string(c.slot + 1) +
                                   ": the serial number the drive carries cannot be read\r\n";
        // Exactly one such trace appears when the read yields nothing, and none when it yields a
        // serial.
        EXPECT_EQ(std::count(traces_.begin(), traces_.end(), unread), *c.read ? 0 : 1);
    }
}

TEST_F(DriveSerialsTest, UpdateModeKeepsTheSerialReadWithItsPadding) {
    Put(kSataSlot, ControllerState::Firmware, "QX77", true);
    // Port 1 is disconnected, so its held text must survive the read untouched.
    ActivePortTable[1].Connected = 0;
    Hold(1, "NOT-CONNECTED");
    station::IdentitySteps steps(settings_, barcodes_);
    steps.ReadDriveSerials();
    EXPECT_EQ(Sn(1), "NOT-CONNECTED") << "a port without a drive is not read";

    // Update mode is switched on with a counter value present. AssignPortIdentity must still keep
    // the padded serial read from the drive rather than take COUNTER.
    settings_.EnUpdateFirmwareMode = 1;
    std::snprintf(settings_.SerialNum, sizeof settings_.SerialNum, "COUNTER");
    steps.AssignPortIdentity(kSataSlot);
    EXPECT_EQ(Sn(kSataSlot), "QX77" + std::string(16, ' '));
}

}  // namespace
}  // namespace qx::test
