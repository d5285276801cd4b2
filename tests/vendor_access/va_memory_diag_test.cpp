// Code memory, diagnostics, the records the controller reports, and the
// one-builder wrappers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>

#include "qxlib/base/byte_order.h"
#include "qxlib/vendor_access/v_access.h"
#include "qxlib/transport/vendor_builders.h"
#include "support/temp_dir.h"
#include "support/vendor_fixture.h"

namespace qx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Exercises the vendor-access calls against the simulated drives that VendorFixture provides, on
// both slots where a test loops over kBothSlots. The calls covered are code-memory writes and
// reads with their debug dumps, the flash and DRAM diagnostics, the firmware and error-info
// records, and the one-builder wrappers. Each test first puts a slot in a controller state, either
// with SetState plus VendorModeOn or with RunProgram. It then calls a VA_ function and checks the
// logged requests, the vendor blocks, the drive model and the layer traces. Failures are injected
// with AddFault rules, most of them keyed on a vendor sub-opcode, and the model is read or changed
// only while Lock() is held.
Bytes FileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The rule sets only vendorSub; in the tests below, a call that sends that sub-opcode then returns
// false.
sim::FaultRule DiagTransportFails(std::uint8_t sub) {
    sim::FaultRule f;
    f.vendorSub = sub;
    return f;
}

class MemoryDiagTest : public VendorFixture {
protected:
    // Request logging is switched on so that Requests, Sent and VendorBlocks have entries to
    // check.
    MemoryDiagTest() { logUse_ = LogUse::Requests; }
};

TEST_F(MemoryDiagTest, CodeImageGoesToCodeRamAndBackWithItsDumps) {
    for (int slot : kBothSlots) {
        SCOPED_TRACE(slot);
        TempDir dir(true);
        DumpDebugFile = true;
        SetState(slot, sim::ControllerState::DownloadReady);
        VendorModeOn(slot);
        Bytes image(4 * 512);
        // Four 512-byte sectors, 2048 bytes in all, counting up from 3 and wrapping at 256, so a
        // shifted or partial copy cannot match.
        std::iota(image.begin(), image.end(), std::uint8_t{3});
        ASSERT_TRUE(VA_WriteCodeToMem(slot, image.data(), 4, 0x00000200));
        // The 0xEE fill makes any byte the read leaves untouched fail the comparison.
        Bytes back(4 * 512, 0xEE);
        ASSERT_TRUE(VA_ReadCodeFromMem(slot, back.data(), 4, 0x00000200));
        EXPECT_EQ(back, image);

        const auto blocks = VendorBlocks(slot, 16);
        ASSERT_EQ(blocks.size(), 2u);
        // The write goes out as sub-opcode 0x87 and the read back as 0x86, in that order.
        EXPECT_EQ(blocks[0][2], 0x87);
        EXPECT_EQ(blocks[1][2], 0x86);
        for (const auto& b : blocks) {
            EXPECT_EQ(b[3], 3);
            // The address field carries the 0x200 that was passed in, with 0x40000000 added to it.
            EXPECT_EQ(get_be32(&b[4]), 0x40000200u);
        }
        {
            // The lock is held while the model's codeRam is read, so the comparison sees a stable
            // buffer.
            auto hold = DriveOf(slot).Lock();
            const Bytes& ram = DriveOf(slot).Model().codeRam;
            EXPECT_EQ(Bytes(ram.begin() + 0x200, ram.begin() + 0x200 + 2048), image);
        }
        // With DumpDebugFile set, the write's data is dumped as 11_RCO.raw and the read's data as
        // 12_RCI.raw in the temp directory.
        EXPECT_EQ(FileBytes(dir.path() / "11_RCO.raw"), image);
        EXPECT_EQ(FileBytes(dir.path() / "12_RCI.raw"), image);
        // DumpDebugFile is a global, so it is cleared again to keep later code from dumping.
        DumpDebugFile = false;
    }
}

TEST_F(MemoryDiagTest, CodeMemoryFailuresAreTracedAndDumpNothing) {
    TempDir dir(true);
    DumpDebugFile = true;
    VendorModeOn(kUsbSlot);
    // Both the write (0x87) and the read (0x86) fail; each failure adds one FAILED trace line and
    // writes no dump file.
    DriveOf(kUsbSlot).AddFault(DiagTransportFails(0x87));
    DriveOf(kUsbSlot).AddFault(DiagTransportFails(0x86));
    Bytes image(512);
    EXPECT_FALSE(VA_WriteCodeToMem(kUsbSlot, image.data(), 1, 0));
    EXPECT_FALSE(VA_ReadCodeFromMem(kUsbSlot, image.data(), 1, 0));
    EXPECT_EQ(LayerTraces(), (Texts{"FAILED(VA_WriteCodeToMem)\r\n", "FAILED(VA_ReadCodeFromMem)\r\n"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "11_RCO.raw"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "12_RCI.raw"));
}

// One flash-diagnostic case: the block tested, the expected return value and the result byte the
// call must store.
struct DiagCase {
    std::uint16_t block;
    bool ok;
    std::uint8_t result;
};

// The simulated drive answers a failed block with the diagnostic's mode.
TEST_F(MemoryDiagTest, FlashDiagnosticPassesOnlyOnResultFF) {
    for (int slot : kBothSlots) {
        RunProgram(slot, sim::ProgramKind::Test);
        auto hold = DriveOf(slot).Lock();
        // Block 77 becomes the only bad block; the model is changed under the lock.
        DriveOf(slot).Model().cfg.badBlocks = {77};
    }
    for (int slot : kBothSlots) {
        // With mode 2, good block 76 returns true with 0xFF, while bad block 77 returns false with
        // 0x02.
        for (const DiagCase& c : {DiagCase{76, true, 0xFF}, DiagCase{77, false, 0x02}}) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << " block " << c.block);
            // Cleared so that each case sees only its own trace lines.
            traces_.clear();
            std::uint8_t result = 0;
            EXPECT_EQ(VA_FlashDiagnostic(slot, 2, c.block, &result), c.ok);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(LayerTraces(), (c.ok ? Texts{} : Texts{"FAILED(VA_FlashDiagnostic)\r\n"}));
        }
    }
    // A fault on 0x21 makes the call fail even on the good block 76.
    DriveOf(kUsbSlot).AddFault(DiagTransportFails(0x21));
    std::uint8_t result = 0;
    EXPECT_FALSE(VA_FlashDiagnostic(kUsbSlot, 2, 76, &result));
}

TEST_F(MemoryDiagTest, DramDiagnosticSendsOnePatternSector) {
    for (int slot : kBothSlots) {
        SCOPED_TRACE(slot);
        RunProgram(slot, sim::ProgramKind::Test);
        // The pattern holds two sectors, but only its first 512 bytes go out as the request's
        // data.
        Bytes pattern(2 * 512, 0x5A);
        ASSERT_TRUE(VA_DramDiagnostic(slot, pattern.data(), 0x00100000, 0x00200000));
        const auto log = Requests(slot);
        const auto blocks = VendorBlocks(slot);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0][2], 0x25);
        // The two addresses are stored big-endian at bytes 4 and 8 of the vendor block.
        EXPECT_EQ(get_be32(&blocks[0][4]), 0x00100000u);
        EXPECT_EQ(get_be32(&blocks[0][8]), 0x00200000u);
        EXPECT_EQ(log.back().dataOut, Bytes(512, 0x5A));
    }
    DriveOf(kSataSlot).AddFault(DiagTransportFails(0x25));
    Bytes pattern(512);
    traces_.clear();
    EXPECT_FALSE(VA_DramDiagnostic(kSataSlot, pattern.data(), 0, 512));
    EXPECT_EQ(LayerTraces(), (Texts{"FAILED(VA_DramDiagnostic)\r\n"}));
}

TEST_F(MemoryDiagTest, FirmwareInfoIsTheRecordsFirst104Bytes) {
    for (int slot : kBothSlots) {
        SCOPED_TRACE(slot);
        SetState(slot, sim::ControllerState::Firmware);
        VendorModeOn(slot);
        std::array<std::uint8_t, kFirmwareInfoSize> record{};
        // The 0xEE fill lets the checks tell filled bytes from untouched ones; byte 103, the last
        // one copied, must be 0.
        record.fill(0xEE);
        ASSERT_TRUE(VA_ReadFirmwareInfo(slot, record));
        EXPECT_EQ(std::string(record.begin(), record.begin() + 8), DriveOf(slot).Config().firmwareRevision);
        EXPECT_EQ(record[44] | record[45] << 8, 1);   // the information page's sequence
        EXPECT_EQ(record[103], 0);
        // SATA needs a second request, "<80", to fetch the record; USB gets it with "V80" alone.
        EXPECT_EQ(Sent(slot), (slot == kSataSlot ? Texts{"V80", "<80"} : Texts{"V80"}));
    }
}

TEST_F(MemoryDiagTest, ErrorInfoClearsTheFirstByteThenReadsFourSectors) {
    RunProgram(kUsbSlot);
    {
        auto hold = DriveOf(kUsbSlot).Lock();
        DriveOf(kUsbSlot).Model().errorInfo = {0, 0x31, 0x32, 0x33};
    }
    Bytes buffer(2048, 0xEE);
    ASSERT_TRUE(VA_ReadGdpErrorInfo(kUsbSlot, buffer));
    // Byte 4 is 0 rather than 0xEE, which shows the read wrote past the model's four bytes of
    // errorInfo.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0, 0x31, 0x32, 0x33, 0}));
    // A single request moves all four sectors, 2048 bytes.
    EXPECT_EQ(Requests(kUsbSlot)[0].wireLength, 2048u);

    DriveOf(kUsbSlot).AddFault(DiagTransportFails(0x06));
    buffer.assign(2048, 0xEE);
    EXPECT_FALSE(VA_ReadGdpErrorInfo(kUsbSlot, buffer));
    EXPECT_EQ(buffer[0], 0);   // cleared before the read

    // A buffer shorter than 2048 bytes is refused before any request is sent, and its first byte
    // stays as it was.
    ClearLog();
    Bytes small(2047, 0xEE);
    EXPECT_FALSE(VA_ReadGdpErrorInfo(kUsbSlot, small));
    EXPECT_TRUE(Requests(kUsbSlot).empty());
    EXPECT_EQ(small[0], 0xEE);
}

// Each wrapper forwards to its builder: the command it sends and the answer
// it turns the builder's result into.
struct WrapperCase {
    // The label used in the trace message for each case.
    const char* name;
    sim::ControllerState state;
    // The call under test; it receives the slot and a 4096-byte scratch buffer.
    std::function<bool(int, std::uint8_t*)> call;
    // The vendor sub-opcode the call must send, which is also the one its fault rule later
    // matches.
    std::uint8_t sub;
    std::size_t dataBytes;   // the data phase on the wire
};

TEST_F(MemoryDiagTest, WrappersSendTheirCommandAndAnswerItsResult) {
    using S = sim::ControllerState;
    // Captured by reference, so ReadRegister stores the 0x42 that WriteRegister wrote to the same
    // address.
    std::uint8_t value = 0;
    const WrapperCase cases[] = {
        {"PutEraseCountTable", S::ProgramRunning, [](int s, std::uint8_t* b) { return VA_PutEraseCountTable(s, b, 2, 1, 0); }, 0x08, 1024},
        {"PutSmartPage", S::ProgramRunning, [](int s, std::uint8_t* b) { return VA_PutSmartPage(s, b, 1); }, 0x0E, 512},
        {"ReadFlashDetectResult", S::ProgramRunning, [](int s, std::uint8_t* b) { return VA_ReadFlashDetectResult(s, b, 1); }, 0x05, 512},
        {"ReadFlashID", S::Loader, [](int s, std::uint8_t* b) { return VA_ReadFlashID(s, 1, 0, b, 1); }, 0x88, 512},
        {"ReadCodeBlockList", S::ProgramRunning, [](int s, std::uint8_t* b) { return VA_ReadCodeBlockList(s, b, 1); }, 0x07, 512},
        {"WriteRegister", S::Loader, [](int s, std::uint8_t*) { return VA_WriteRegister(s, 0xB8000010, 0x42); }, 0x85, 0},
        {"ReadRegister", S::Loader, [&value](int s, std::uint8_t*) { return VA_ReadRegister(s, 0xB8000010, &value); }, 0x84, 512},
        {"EraseFlashBlock", S::ProgramRunning, [](int s, std::uint8_t*) { return VA_EraseFlashBlock(s, 1, 0, 30); }, 0x8B, 0},
        {"ReadFlashTestResult", S::ProgramRunning, [](int s, std::uint8_t* b) { return VA_ReadFlashTestResult(s, b); }, 0x22, 512},
        {"ReadEraseCountTable", S::Firmware, [](int s, std::uint8_t* b) { return VA_ReadEraseCountTable(s, b, 2, 1, 0); }, 0x01, 1024},
        {"ReadBadBlockTable", S::Firmware, [](int s, std::uint8_t* b) { return VA_ReadBadBlockTable(s, b, 2, 1, 0); }, 0x00, 1024},
    };
    for (int slot : kBothSlots) {
        for (const WrapperCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " slot " << slot);
            ClearLog();
            // Faults from the previous case would otherwise make this case's first call fail.
            DriveOf(slot).ClearFaults();
            if (c.state == S::ProgramRunning) {
                // ReadFlashTestResult (0x22) runs under the Test program, every other
                // running-state case under the Diagnostic one.
                RunProgram(slot, c.sub == 0x22 ? sim::ProgramKind::Test : sim::ProgramKind::Diagnostic);
            } else {
                SetState(slot, c.state);
                VendorModeOn(slot);
            }
            Bytes buffer(4096, 0x11);
            EXPECT_TRUE(c.call(slot, buffer.data()));
            const auto log = Requests(slot);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(VendorBlocks(slot).size(), 1u);
            EXPECT_EQ(VendorBlocks(slot)[0][2], c.sub);
            // Only SATA shows a data phase as a second logged request; on USB this comparison
            // holds by construction.
            const bool dataPhase = slot == kSataSlot ? log.size() == 2 : c.dataBytes != 0;
            EXPECT_EQ(dataPhase, c.dataBytes != 0);
            if (c.dataBytes) {
                EXPECT_EQ(log.back().wireLength, c.dataBytes);
            }

            // The same call, with its own sub-opcode now faulted, must return false.
            DriveOf(slot).AddFault(DiagTransportFails(c.sub));
            EXPECT_FALSE(c.call(slot, buffer.data()));
        }
    }
    EXPECT_EQ(value, 0x42);
}

TEST_F(MemoryDiagTest, SectorWriteAndVendorReplyWrappers) {
    Bytes data(1024, 0x3C);
    ASSERT_TRUE(VA_WriteSectors(kSataSlot, data.data(), 2, 100));
    // On SATA the data lands in user sectors 100 and 101; on USB the call is only logged as "W10".
    EXPECT_EQ(DriveOf(kSataSlot).ReadUserSectors(100, 2), data);
    ASSERT_TRUE(VA_WriteSectors(kUsbSlot, data.data(), 2, 100));
    EXPECT_EQ(Sent(kUsbSlot), (Texts{"W10"}));

    // The reply sector of the tunnel: 0xE5, the last sub-opcode, its result.
    VendorModeOn(kSataSlot);
    // VC_EnableVendorCmd returns 1 here; vendor mode is then turned on again before the reply is
    // read.
    ASSERT_EQ(VC_EnableVendorCmd(kSataSlot, 0), 1);
    VendorModeOn(kSataSlot);
    ClearLog();
    Bytes reply(512, 0xEE);
    ASSERT_TRUE(VA_ReadVendorReply(kSataSlot, reply.data(), 1, false, 0xFF));
    EXPECT_EQ(Sent(kSataSlot), (Texts{"reply"}));
    EXPECT_EQ(reply[0], 0xE5);
    // 0x83 is the sub-opcode the reply reports as the last one sent.
    EXPECT_EQ(reply[1], 0x83);

    sim::FaultRule f;
    // This rule matches the command opcode 0xA1 rather than a vendor sub-opcode; with it in place,
    // the reply read returns false.
    f.opcode = 0xA1;
    DriveOf(kSataSlot).AddFault(f);
    EXPECT_FALSE(VA_ReadVendorReply(kSataSlot, reply.data(), 1, false, 0xFF));
}

}  // namespace
}  // namespace qx::test
