// What the flash-preparing steps send: pre-format's flag byte and the kept
// erase counts and SMART page, the rebuild's program and code blocks, and the
// DRAM test's register check.
#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/diag_fixture.h"

namespace qx::test {
namespace {

// Runs the flash-preparing steps with requests logged. KeptCounts and KeptSmart read, under the
// drive model's lock, the erase-count tables and SMART page the simulated drive has received as
// kept data, so a test can tell whether PreFormat sent them back.
class PreFormatTest : public DiagFixture {
protected:
    PreFormatTest() { logUse_ = LogUse::Requests; }

    std::map<std::uint16_t, std::vector<std::uint8_t>> KeptCounts(int slot) {
        auto hold = DriveOf(slot).Lock();
        return DriveOf(slot).Model().keptEraseCounts;
    }
    std::vector<std::uint8_t> KeptSmart(int slot) {
        auto hold = DriveOf(slot).Lock();
        return DriveOf(slot).Model().keptSmartPage;
    }
};

// Each case sets PreFormat's three options, the slot's RdtResultOk and config_.HalfPages, then
// names the actions and flag bytes the drive must see. Action 1 comes only with erase set, and
// action 3 always comes last.
TEST_F(PreFormatTest, FlagByteFromTheOptionsTheBootAndTheRdtCheck) {
    struct Case {
        bool erase, later, repairUsed, rdtOk, halfPages;
        std::vector<std::pair<int, int>> actions;   // action, flags
    };
    // From the rows: all off sends 0x08; rdtOk adds 0x20 (0x28); erase adds 0x01 (0x09) and sends
    // action 1 with 0x01; later with repairUsed adds 0x14 (0x1C). With all five on the sum is
    // 0x3D, and half pages add 0x02 to both actions: 0x3F and 0x03.
    const Case cases[] = {
        {false, false, false, false, false, {{3, 0x08}}},
        {false, false, false, true, false, {{3, 0x28}}},
        {true, false, false, false, false, {{1, 0x01}, {3, 0x09}}},
        {false, true, true, false, false, {{3, 0x1C}}},
        {true, true, true, true, true, {{1, 0x03}, {3, 0x3F}}},
    };
    for (const Case& c : cases)
        for (int slot : kBothSlots) {
            SCOPED_TRACE(::testing::Message() << "erase " << c.erase << " later " << c.later << " repair "
                                              << c.repairUsed << " rdt " << c.rdtOk << " half " << c.halfPages
                                              << ", slot " << slot);
            // Clearing the recorded actions leaves only this call's runs to compare, since both
            // slots and every case share the drive.
            Drive(slot, [](sim::DriveModel& m) { m.actions.clear(); });
            DeviceSlots[static_cast<std::size_t>(slot)].RdtResultOk = c.rdtOk;
            config_.HalfPages = c.halfPages;
            EXPECT_TRUE(PreFormat(slot, Ctx(), c.erase, c.later, c.repairUsed));
            std::vector<std::pair<int, int>> sent;
            for (const sim::ProgramRun& r : Actions(slot)) sent.emplace_back(r.action, r.flags);
            EXPECT_EQ(sent, c.actions);
        }
}

TEST_F(PreFormatTest, KeptEraseCountsAndSmartPageGoBackOnlyWhenKept) {
    settings_.EnKeepEraseCount = 1;
    settings_.EnKeepSmartInfo = 1;
    for (int slot : kBothSlots) {
        SCOPED_TRACE(slot);
        DeviceSlot& s = DeviceSlots[static_cast<std::size_t>(slot)];
        // The kept buffers are allocated and filled first. What gets sent then depends only on the
        // EraseCountsKept and SmartPageKept marks, not on whether data is present.
        ASSERT_TRUE(s.KeptEraseCounts.Allocate(kKeptEraseCountsSize));
        ASSERT_TRUE(s.KeptSmartPage.Allocate(kKeptSmartPageSize));
        // Table of channel j, bank-die i at (j x 16 + i) x 128 KB.
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t i = 0; i < 2; ++i) s.KeptEraseCounts.data()[(j * 16 + i) * kScratchSize] = static_cast<std::uint8_t>(j << 4 | i);
        // A recognisable fill byte lets the received 512-byte page be compared byte for byte.
        std::memset(s.KeptSmartPage.data(), 0x5A, kKeptSmartPageSize);

        // Nothing kept yet: nothing sent, the drive keeps its own counts.
        ASSERT_TRUE(PreFormat(slot, Ctx(), false, false, false));
        // With the buffers filled but both marks still 0, PreFormat sends neither, and the flag
        // byte stays the plain 0x08.
        EXPECT_TRUE(KeptCounts(slot).empty());
        EXPECT_TRUE(KeptSmart(slot).empty());
        EXPECT_EQ(Actions(slot).back().flags, 0x08);

        s.EraseCountsKept = 1;
        s.SmartPageKept = 1;
        ASSERT_TRUE(PreFormat(slot, Ctx(), false, false, false));
        const auto counts = KeptCounts(slot);
        // Eight tables arrive: four channels by two bank-dies, each one scratch block long. A key
        // holds the channel in its high byte and the bank in its low byte, and table[0] is the
        // byte set above. For example, channel 2, bank 1 gives key 0x0201 and byte 0x21.
        ASSERT_EQ(counts.size(), 8u);
        for (const auto& [key, table] : counts) {
            ASSERT_EQ(table.size(), kScratchSize);
            EXPECT_EQ(table[0], (key >> 8) << 4 | (key & 0xFF)) << "channel " << (key >> 8) << " bank " << (key & 0xFF);
        }
        EXPECT_EQ(KeptSmart(slot), std::vector<std::uint8_t>(512, 0x5A));
        // With both sets of kept data sent back, the flag byte is 0x48 instead of 0x08.
        EXPECT_EQ(Actions(slot).back().flags, 0x48);
        // Both marks drop to 0 once sent, so a further PreFormat would find nothing kept to send.
        EXPECT_EQ(s.EraseCountsKept, 0);
        EXPECT_EQ(s.SmartPageKept, 0);
    }
}

TEST_F(PreFormatTest, ASmartPageThatCannotBeSentBackFailsTheStepAndStaysKept) {
    settings_.EnKeepSmartInfo = 1;
    for (int slot : kBothSlots) {
        SCOPED_TRACE(slot);
        DeviceSlot& s = DeviceSlots[static_cast<std::size_t>(slot)];
        ASSERT_TRUE(s.KeptSmartPage.Allocate(kKeptSmartPageSize));
        std::memset(s.KeptSmartPage.data(), 0x3C, kKeptSmartPageSize);
        s.SmartPageKept = 1;
        Drive(slot, [](sim::DriveModel& m) { m.actions.clear(); });
        // Only the first vendor request of sub-opcode 0x0E fails; the test expects that to cost
        // the SMART page's send.
        DriveOf(slot).AddFault(sim::FaultRule::Of(sim::FaultKind::SyscallFails).OnVendorSub(0x0E).Times(1));

        EXPECT_FALSE(PreFormat(slot, Ctx(), false, false, false));
        EXPECT_TRUE(KeptSmart(slot).empty());
        // A failed page send stops the step before pre-format's own action is run.
        EXPECT_TRUE(Actions(slot).empty()) << "pre-format must not run after the page was lost";
        EXPECT_EQ(s.SmartPageKept, 1) << "the page is kept for the next try";

        // The next try sends it.
        ASSERT_TRUE(PreFormat(slot, Ctx(), false, false, false));
        EXPECT_EQ(KeptSmart(slot), std::vector<std::uint8_t>(512, 0x3C));
        EXPECT_EQ(s.SmartPageKept, 0);
        DriveOf(slot).ClearFaults();
    }
}

// RebuildBadBlock learns the drive's four code blocks (4, 9, 6, 7 here) into the slot's count,
// then loads the chosen program, whose marker lands at codeRam[0], and runs it as one single
// action 4.
TEST_F(PreFormatTest, RebuildBootsTheChosenProgramAfterLearningTheCodeBlocks) {
    for (bool useOld : {false, true})
        for (int slot : kBothSlots) {
            SCOPED_TRACE(::testing::Message() << "old " << useOld << ", slot " << slot);
            Drive(slot, [](sim::DriveModel& m) {
                m.cfg.codeBlocks = {4, 9, 6, 7};
                m.actions.clear();
            });
            ASSERT_TRUE(RebuildBadBlock(slot, Ctx(), useOld));
            const DeviceSlot& s = DeviceSlots[static_cast<std::size_t>(slot)];
            EXPECT_EQ(s.CodeBlockCount, 4);
            auto hold = DriveOf(slot).Lock();
            const sim::DriveModel& m = DriveOf(slot).Model();
            EXPECT_EQ(m.codeRam[0], useOld ? kOldGdpMarker : kGdpMarker);
            ASSERT_EQ(m.actions.size(), 1u);
            EXPECT_EQ(m.actions[0].action, 4);
        }
}

// With only two code blocks on the drive, the rebuild fails and runs nothing unless the upload
// item is on. With upload on it goes ahead with blocks 0, 1, 2, 3 in the slot instead of the
// drive's list.
TEST_F(PreFormatTest, RebuildFailsWithoutFourCodeBlocksUnlessUploadIsOn) {
    for (bool upload : {false, true})
        for (int slot : kBothSlots) {
            SCOPED_TRACE(::testing::Message() << "upload " << upload << ", slot " << slot);
            settings_.TestItemEnable[kItemUpload] = upload;
            Drive(slot, [](sim::DriveModel& m) {
                m.cfg.codeBlocks = {5, 7};
                m.actions.clear();
            });
            EXPECT_EQ(RebuildBadBlock(slot, Ctx(), false), upload);
            EXPECT_EQ(Actions(slot).size(), upload ? 1u : 0u);
            if (upload) {
                EXPECT_EQ(DeviceSlots[static_cast<std::size_t>(slot)].CodeBlocks,
                          (std::array<std::uint16_t, 4>{0, 1, 2, 3}));
            }
        }
}

// A list read the drive ended with an error holds no block numbers: the
// step fails, and no stand-in list is taken either, whatever the buffer held.
TEST_F(PreFormatTest, ACodeBlockListTheDriveRefusedIsNoList) {
    // The test names sub-opcode 0x07 as the request that reads the code-block list.
    constexpr std::uint8_t kReadCodeBlockList = 0x07;
    settings_.TestItemEnable[kItemUpload] = 1;
    for (const sim::FaultKind kind : {sim::FaultKind::AtaError, sim::FaultKind::CheckCondition})
        for (int slot : kBothSlots) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot);
            DeviceSlot& s = DeviceSlots[static_cast<std::size_t>(slot)];
            s.CodeBlockCount = 0;
            // A count of 0 and blocks 9, 9, 9, 9 are set before the refused read. Finding them
            // unchanged afterwards shows that neither the buffer's contents nor the 0..3 list that
            // upload otherwise allows reached the slot.
            s.CodeBlocks = {9, 9, 9, 9};
            DriveOf(slot).AddFault(sim::FaultRule::Of(kind).OnVendorSub(kReadCodeBlockList));
            EXPECT_FALSE(RebuildBadBlock(slot, Ctx(), false));
            DriveOf(slot).ClearFaults();
            EXPECT_TRUE(Actions(slot).empty());
            EXPECT_EQ(s.CodeBlockCount, 0);
            EXPECT_EQ(s.CodeBlocks, (std::array<std::uint16_t, 4>{9, 9, 9, 9}));
        }
}

TEST_F(PreFormatTest, DramTestStopsAtABadScratchRegisterWithReasonZero) {
    for (int slot : kBothSlots) {
        SCOPED_TRACE(slot);
        // The write of register 5 is lost: it reads back 0.
        DriveOf(slot).AddFault(sim::FaultRule::Of(sim::FaultKind::SyscallFails).OnVendorSub(0x85).Skip(5).Times(1));
        ClearLog();
        // The reason starts at 0xEE, so reading 0 afterwards proves DramTest wrote it.
        std::uint8_t reason = 0xEE;
        EXPECT_FALSE(DramTest(slot, Ctx(), &reason));
        EXPECT_EQ(reason, 0);
        // A vendor block with 0x25 in byte 2 is the DRAM diagnostic, so finding none shows the
        // test stopped at the register check.
        for (const auto& b : VendorBlocks(slot)) EXPECT_NE(b[2], 0x25) << "the DRAM diagnostic must not run";
        DriveOf(slot).ClearFaults();

        // Once the fault is cleared the same slot passes, and the reason is the simulated drive's
        // 0x15.
        EXPECT_TRUE(DramTest(slot, Ctx(), &reason));
        EXPECT_EQ(reason, 0x15);
    }
}

}  // namespace
}  // namespace qx::test
