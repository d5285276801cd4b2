// The download's last word: after every page is written the program's error
// information is read. Its first byte not 0 fails the step and is dumped as
// "16_<serial>.txt"; a read of it that fails fails the step too, as any
// failed command of the step does, and never passes for "no error".
#include <algorithm>
#include <filesystem>
#include <memory>

#include "firmware/firmware_fixture.h"
#include "platform/device_io.h"

namespace qx::test {
namespace {

constexpr std::uint8_t kSubErrorInfo = 0x06;

// The program's error information as it reaches the station: the vendor
// command's data on the controller's own USB, the tunnel's data sectors of
// the sub-opcode behind a bridge.
bool IsErrorInfoRead(std::span<const std::uint8_t> cdb) {
    if (cdb.size() >= 3 && cdb[0] == 0xFF) return cdb[2] == kSubErrorInfo;
    return cdb.size() >= 8 && cdb[0] == 0xA1 && cdb[2] == 0x0B && cdb[5] == kSubErrorInfo && cdb[6] == 0x34 &&
           cdb[7] == 0x12;
}

// The rack, with the program reporting an error: the first byte of its
// error information comes back set.
class ErrorReportingRack final : public platform::DeviceIo {
public:
    ErrorReportingRack(platform::DeviceIo& rack, std::uint8_t firstByte) : rack_(rack), firstByte_(firstByte) {}

    platform::OpenResult Open(std::string_view path, platform::ShareMode mode) override {
        platform::OpenResult r = rack_.Open(path, mode);
        if (r.handle) r.handle = std::make_unique<Handle>(std::move(r.handle), firstByte_);
        return r;
    }

private:
    struct Handle final : platform::DeviceHandle {
        Handle(std::unique_ptr<platform::DeviceHandle> h, std::uint8_t b) : inner(std::move(h)), firstByte(b) {}
        platform::ScsiResult Scsi(const platform::ScsiCommand& cmd) override {
            platform::ScsiResult r = inner->Scsi(cmd);
            if (r.ok && !cmd.data.empty() && IsErrorInfoRead(cmd.cdb)) cmd.data[0] = firstByte;
            return r;
        }
        platform::AtaResult Ata(const platform::AtaCommand& cmd) override { return inner->Ata(cmd); }
        std::unique_ptr<platform::DeviceHandle> inner;
        std::uint8_t firstByte;
    };
    platform::DeviceIo& rack_;
    std::uint8_t firstByte_;
};

class DownloadLastCheck : public FirmwareFixture {
protected:
    DownloadLastCheck() { logUse_ = LogUse::Requests; }

    void TearDown() override {
        platform::SetDevices(&rack_);
        FirmwareFixture::TearDown();
    }

    static std::string ErrorDump() { return std::string("16_") + kSerial + ".txt"; }

    bool Traced(const std::string& line) const {
        return std::find(traces_.begin(), traces_.end(), line) != traces_.end();
    }

    // Every page was written before the check: the firmware boots.
    void CodeBlocksWritten(int slot) {
        auto hold = DriveOf(slot).Lock();
        const sim::DriveModel& m = DriveOf(slot).Model();
        for (std::uint16_t block : m.cfg.codeBlocks) EXPECT_TRUE(sim::CodeBlockBootable(m, block, 1)) << block;
    }
};

TEST_F(DownloadLastCheck, AnErrorInformationThatCannotBeReadFailsTheStep) {
    for (const bool dumps : {false, true})
        for (int slot : kBothSlots) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << (dumps ? ", dumps on" : ""));
            DumpDebugFile = dumps;
            PrepareDrive(slot);
            traces_.clear();
            DriveOf(slot).AddFault(sim::FaultRule::Of(sim::FaultKind::SyscallFails).OnVendorSub(kSubErrorInfo));
            EXPECT_FALSE(Download(slot));
            DriveOf(slot).ClearFaults();
            CodeBlocksWritten(slot);
            EXPECT_TRUE(Traced("FAILED(VA_ReadGdpErrorInfo)\r\n")) << "the trace names the request";
            EXPECT_FALSE(std::filesystem::exists(ErrorDump())) << "no error was read to dump";
            EXPECT_EQ(Word(Requests(slot).back()), "V06") << "the check came last";
            // The same drive, read again, passes.
            PrepareDrive(slot);
            EXPECT_TRUE(Download(slot));
        }
}

TEST_F(DownloadLastCheck, AnErrorReportedByTheProgramFailsTheStepWithItsDump) {
    ErrorReportingRack reporting(rack_, 0x35);
    for (const bool dumps : {false, true})
        for (int slot : kBothSlots) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << (dumps ? ", dumps on" : ""));
            DumpDebugFile = dumps;
            std::filesystem::remove(ErrorDump());
            PrepareDrive(slot);
            platform::SetDevices(&reporting);
            EXPECT_FALSE(Download(slot));
            platform::SetDevices(&rack_);
            CodeBlocksWritten(slot);
            EXPECT_EQ(Ctx().buffer[0], 0x35) << "the step's detail is the program's error information";
            if (!dumps) {
                EXPECT_FALSE(std::filesystem::exists(ErrorDump()));
                continue;
            }
            const Bytes dump = ReadFileBytes(ErrorDump());
            ASSERT_EQ(dump.size(), 512u);
            EXPECT_EQ(dump[0], 0x35);
        }
}

}  // namespace
}  // namespace qx::test
