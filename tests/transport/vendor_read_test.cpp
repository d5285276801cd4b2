// A vendor read whose reply is taken as the drive's answer fails when the
// drive ended either of its requests with an error; the plain vendor command
// counts the same answers as done and leaves the judging to its caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxlib/transport/slot_route.h"
#include "qxlib/transport/vendor_command.h"
#include "support/rack_fixture.h"

namespace qx {
namespace {

constexpr std::uint8_t kReadFlashPage = 0x89;

class VendorRead : public test::RackFixture {
protected:
    VendorRead() { logUse_ = LogUse::Requests; }

    void SetUp() override {
        RackFixture::SetUp();
        sataDrive_->SetVendorMode(true);
    }

    // Page 0 of block 10, channel 0: a read the loader answers.
    static VendorCmdBlock PageBlock(const SlotRoute& route) {
        VendorCmdBlock b = MakeVendorBlock(route, kReadFlashPage, kVendorBlockPage);
        b[6] = 10;
        b[11] = 8;
        return b;
    }
};

struct DriveAnswer {
    const char* name;
    sim::FaultRule rule;
    bool readPasses;   // ExecVendorRead's result; the plain command always passes
};

TEST_F(VendorRead, ACommandTheDriveEndedWithAnErrorIsNoAnswer) {
    const auto onPage = [](sim::FaultKind kind) { return sim::FaultRule::Of(kind).OnVendorSub(kReadFlashPage); };
    const std::vector<DriveAnswer> answers = {
        {"ATA abort of the command", onPage(sim::FaultKind::AtaError).Times(1), false},
        {"ATA abort of the data phase", onPage(sim::FaultKind::AtaError).Skip(1).Times(1), false},
        {"ILLEGAL REQUEST of the command", onPage(sim::FaultKind::CheckCondition).Times(1), false},
        {"MEDIUM ERROR of the data phase",
         onPage(sim::FaultKind::CheckCondition).Sense({0x70, 0, 0x03, 0, 0, 0, 0, 10}).Skip(1).Times(1), false},
        {"RECOVERED ERROR", onPage(sim::FaultKind::CheckCondition).Sense({0x70, 0, 0x01, 0, 0, 0, 0, 10}).Times(1),
         true},
    };
    for (int slot : {test::kSataSlot, test::kUsbSlot}) {
        const SlotRoute route = RouteOf(slot);
        sim::SimDrive& drive = DriveOf(slot);
        for (const DriveAnswer& a : answers) {
            // On the USB path the command and its data are one request: the
            // data-phase cases are the SATA tunnel's.
            if (slot == test::kUsbSlot && a.rule.skip > 0) continue;
            SCOPED_TRACE(std::string(a.name) + (slot == test::kSataSlot ? " (SATA path)" : " (USB path)"));
            std::vector<std::uint8_t> page(8 * 512);
            drive.AddFault(a.rule);
            EXPECT_EQ(ExecVendorRead(route, PageBlock(route), page.data(), 8), a.readPasses);
            drive.ClearFaults();
            drive.AddFault(a.rule);
            EXPECT_TRUE(ExecVendorCmd(route, true, PageBlock(route), page.data(), 8, false));
            drive.ClearFaults();
        }
    }
}

// A command sector the drive refused is not followed by its data phase.
TEST_F(VendorRead, NoDataPhaseAfterARefusedCommand) {
    const SlotRoute route = RouteOf(test::kSataSlot);
    sataDrive_->AddFault(sim::FaultRule::Of(sim::FaultKind::AtaError).OnVendorSub(kReadFlashPage).Times(1));
    std::vector<std::uint8_t> page(8 * 512);
    EXPECT_FALSE(ExecVendorRead(route, PageBlock(route), page.data(), 8));
    EXPECT_EQ(rack_.Log().For(sataPath_).size(), 1u);
}

}  // namespace
}  // namespace qx
