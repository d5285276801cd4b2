// The firmware log ring decoder, the log places, the log-file decoder and
// the log reads from a simulated drive's controller memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qxlib/settings/global_parameter.h"
#include "qxlib/programs/program_paths.h"
#include "qxlib/settings/flash_geometry.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"
#include "support/temp_dir.h"
#include "support/vendor_fixture.h"
#include "ui/scripted_prompter.h"
#include "utility/pages/fw_debug_log.h"

namespace qx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using utility::DecodeUartRing;

// Copies the string's characters as bytes, with no terminating NUL.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// 0xEA ends the current line and starts a new one. Its next four bytes are read as two 16-bit
// values and printed as four decimal digits each, so 01 00 02 00 gives "[0001, 0002]".
TEST(UartRing, UnwrappedRingReadsFromTheStart) {
    Bytes ring = Text("boot");
    ring.insert(ring.end(), {0xEA, 0x01, 0x00, 0x02, 0x00});
    for (char c : std::string("ok")) ring.push_back(static_cast<std::uint8_t>(c));
    ring.push_back(0);   // NUL adds nothing
    EXPECT_EQ(DecodeUartRing(ring, 0), (Lines{"boot", "[0001, 0002]ok"}));
}

// Reading starts at the write index and goes once round the ring, so index 2 of "decab" yields
// "cab" and then "de".
TEST(UartRing, WrappedRingReadsOldestFirst) {
    // Written "abc" then "de" over the start: the write index is 2.
    const Bytes ring = Text("decab");
    EXPECT_EQ(DecodeUartRing(ring, 2), (Lines{"cabde"}));
}

TEST(UartRing, LineEndNearTheEndTakesItsValuesAcrossTheWrap) {
    // 0xEA two bytes before the end: its four value bytes are the last one
    // and the first three.
    const Bytes ring = {0x12, 0x00, 'x', 'y', 0xEA, 0x07, 0x00};
    // Starting at index 2, the 0xEA at index 4 takes bytes 5, 6, 0 and 1 as its values. These are
    // 07 00 and 12 00, printed in decimal as 0007 and 0018. The read then stops at the start
    // index, leaving the new line's text empty.
    EXPECT_EQ(DecodeUartRing(ring, 2), (Lines{"xy", "[0007, 0018]"}));
}

// Any start at or beyond the ring's size, including the largest 32-bit value, falls back to 0. An
// empty ring still gives one empty line.
TEST(UartRing, StartOutsideTheRingReadsFromZero) {
    EXPECT_EQ(DecodeUartRing(Text("abc"), 3), (Lines{"abc"}));
    EXPECT_EQ(DecodeUartRing(Text("abc"), 0xFFFFFFFF), (Lines{"abc"}));
    EXPECT_EQ(DecodeUartRing({}, 5), (Lines{""}));
}

TEST(UartRing, EndsOnAnyRing) {
    // The fixed seed makes failures repeatable. About a quarter of the bytes are 0xEA, and half
    // the starts are arbitrary 32-bit values that usually fall outside the ring.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        Bytes ring(random() % 300);
        for (std::uint8_t& b : ring) b = random() % 4 == 0 ? 0xEA : static_cast<std::uint8_t>(random());
        const auto start = static_cast<std::uint32_t>(random() % 2 ? random() : random() % (ring.size() + 2));
        const Lines lines = DecodeUartRing(ring, start);
        std::size_t chars = 0;
        for (const std::string& l : lines) chars += l.size();
        // One turn: never more text than the ring's bytes plus the prefixes.
        EXPECT_LE(chars, ring.size() + 12 * lines.size());
        EXPECT_LE(lines.size(), ring.size() + 1);
    }
}

// The write index is the 16-bit value in bytes 16 and 17, so 0x34, 0x12 gives 0x1234. It is used
// only when byte 26, the head mark, is nonzero.
TEST(UartRing, StartFromTheErrorLogHeader) {
    Bytes header(64, 0);
    header[16] = 0x34;
    header[17] = 0x12;
    EXPECT_EQ(utility::UartRingStart(header), 0u);   // head mark 0: not wrapped
    header[26] = 1;
    EXPECT_EQ(utility::UartRingStart(header), 0x1234u);
    // A 20-byte header is too short to hold the head mark, and it gives 0.
    EXPECT_EQ(utility::UartRingStart(Bytes(20, 0)), 0u);
}

// LogPlacesOf reads layout entries 5 to 8 as the error log address and size, then the UART log
// address and size.
TEST(LogPlaces, LayoutSizesOnlyWhenTheyFit) {
    utility::DramLayoutInfo layout = {0, 1, 2, 3, 4, 0xE0000, 1024, 0xE1000, 4096};
    utility::LogPlaces p = utility::LogPlacesOf(layout);
    EXPECT_EQ(p.errLogAddr, 0xE0000u);
    EXPECT_EQ(p.errLogSize, 1024u);
    EXPECT_EQ(p.uartLogAddr, 0xE1000u);
    EXPECT_EQ(p.uartLogSize, 4096u);
    // An error log size of 0 together with a UART size just over 128 KiB makes all four places
    // fall back to 0xDC000/2048 and 0xDC800/8192. This replaces even the addresses that were
    // given.
    layout[6] = 0;
    layout[8] = 128 * 1024 + 1;
    p = utility::LogPlacesOf(layout);
    EXPECT_EQ(p.errLogAddr, 0xDC000u);
    EXPECT_EQ(p.errLogSize, 2048u);
    EXPECT_EQ(p.uartLogAddr, 0xDC800u);
    EXPECT_EQ(p.uartLogSize, 8192u);
}

// The 12-byte tag "QX849V00-002" is accepted at the start of longer data. A different suffix or a
// shorter buffer is refused.
TEST(SpiLog, KnowsItsTags) {
    EXPECT_TRUE(utility::IsSpiLogTag(Text("QX849V00-002 and more")));
    EXPECT_FALSE(utility::IsSpiLogTag(Text("QX849V00-004")));
    EXPECT_FALSE(utility::IsSpiLogTag(Text("QX849")));
}

// Reads the whole file in binary mode. A path that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every byte value from 0 to 255 is included. The bytes 'a', 'b' and 'c' (0x61 to 0x63) complement
// to 0x9E, 0x9D and 0x9C.
TEST(LogFileDecoder, ComplementsEveryByteAndRestoresOnSecondPass) {
    TempDir dir;
    std::string bytes = "abc";
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    std::ofstream(dir.file("log.bin"), std::ios::binary) << bytes;
    ASSERT_TRUE(utility::DecodeLogFile(dir.file("log.bin"), dir.file("log.bin.decode")));
    const std::string once = ReadAll(dir.file("log.bin.decode"));
    ASSERT_EQ(once.size(), bytes.size());
    EXPECT_EQ(once.substr(0, 3), "\x9E\x9D\x9C");
    // Complementing twice restores the original, so decoding the decoded file must reproduce the
    // input byte for byte.
    ASSERT_TRUE(utility::DecodeLogFile(dir.file("log.bin.decode"), dir.file("again")));
    EXPECT_EQ(ReadAll(dir.file("again")), bytes);
    // An outside judge: cmp finds the round trip identical.
    EXPECT_EQ(std::system(("cmp -s " + dir.file("log.bin") + " " + dir.file("again")).c_str()), 0);
}

// The prompter records each file request and each message, so its records show exactly what the
// button asked and what it reported.
TEST(LogFileDecoder, ButtonReportsSuccessAndFailure) {
    TempDir dir;
    ui::ScriptedPrompter prompter;
    utility::OpenDialogState dialog;
    utility::DecodeLogFileBnClick(prompter, dialog, dir.path().string());   // cancelled: nothing more
    // With no answer scripted, the file dialog returns nothing, and only the request itself is
    // recorded.
    ASSERT_EQ(prompter.Records().size(), 1u);
    const ui::FileRequest asked = prompter.Records()[0].file;
    EXPECT_EQ(asked.kind, ui::FileDialogKind::Open);
    EXPECT_EQ(asked.defaultExt, "*.*");
    EXPECT_EQ(asked.filter, "log file(*.*)|*.*");
    EXPECT_EQ(asked.folder, dir.path().string());

    // An empty log still decodes, producing an empty ".decode" file beside it and a success
    // message.
    std::ofstream(dir.file("empty.log"), std::ios::binary).close();
    prompter.Clear();
    prompter.Answer(std::optional<std::string>(dir.file("empty.log")));
    utility::DecodeLogFileBnClick(prompter, dialog, dir.path().string());
    EXPECT_EQ(prompter.Texts().back(),
              "Decode the encryptfile to the file (" + dir.file("empty.log.decode") + ") successfully");
    EXPECT_TRUE(std::filesystem::exists(dir.file("empty.log.decode")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("empty.log.decode")), 0u);

    prompter.Clear();
    prompter.Answer(std::optional<std::string>(dir.file("missing.log")));
    utility::DecodeLogFileBnClick(prompter, dialog, dir.path().string());
    const auto records = prompter.Records();
    // The records are the file request followed by one message captioned Error, with no success
    // wording.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].caption, "Error");
    EXPECT_EQ(records[1].text.find("successfully"), std::string::npos);

    // Inputs that cannot be read: a folder, a file without read permission.
    // Another user than root decodes them (root reads a mode 000 file all the
    // same), in a child: the folder and the files are that user's.
    GiveToUser(dir.path());
    std::filesystem::create_directory(dir.file("folder.log"));
    GiveToUser(dir.file("folder.log"));
    std::ofstream(dir.file("locked.log"), std::ios::binary) << "secret";
    GiveToUser(dir.file("locked.log"));
    std::filesystem::permissions(dir.file("locked.log"), std::filesystem::perms::none);
    for (const char* name : {"folder.log", "locked.log"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        // RunAsUser runs the lambda in a child process under another account and reports whether
        // it returned true. The failure message names both the input and its ".decode" output.
        EXPECT_EQ(RunAsUser(-1,
                            [&] {
                                ui::ScriptedPrompter prompted;
                                prompted.Answer(std::optional<std::string>(path));
                                utility::DecodeLogFileBnClick(prompted, dialog, dir.path().string());
                                return prompted.Records().size() == 2 && prompted.Records()[1].caption == "Error" &&
                                       prompted.Records()[1].text == "Can't decode the file (" + path +
                                                                      ") to the file (" + path + ".decode)";
                            }),
                  ChildOutcome::True);
    }

    prompter.Clear();
    std::ofstream(dir.file("ok.log"), std::ios::binary) << "x";
    // A directory already sitting at the output name makes the output impossible to create, so the
    // button reports an error.
    std::filesystem::create_directory(dir.file("ok.log.decode"));   // the output cannot be created
    prompter.Answer(std::optional<std::string>(dir.file("ok.log")));
    utility::DecodeLogFileBnClick(prompter, dialog, dir.path().string());
    EXPECT_EQ(prompter.Records().back().caption, "Error");
}

// A FIFO as the log chosen or at its ".decode" name is refused unopened (an
// open would wait for ever) and said as a file that could not be decoded.
TEST(LogFileDecoder, AFifoAtEitherNameIsRefusedAndSaid) {
    // There are two cases here: a regular log whose output name is a FIFO, and a log that is
    // itself a FIFO.
    TempDir dir;
    std::ofstream(dir.file("ok.log"), std::ios::binary) << "x";
    ASSERT_EQ(::mkfifo(dir.file("ok.log.decode").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.log").c_str(), 0644), 0);
    for (const char* name : {"ok.log", "fifo.log"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        // Running in a child process keeps a blocking open from hanging the test process itself.
        EXPECT_EQ(RunInChild(-1, [&] {
                      ui::ScriptedPrompter prompter;
                      utility::OpenDialogState dialog;
                      prompter.Answer(std::optional<std::string>(path));
                      utility::DecodeLogFileBnClick(prompter, dialog, dir.path().string());
                      return prompter.Texts().back() ==
                             "Can't decode the file (" + path + ") to the file (" + path + ".decode)";
                  }),
                  ChildOutcome::True);
    }
    // After the refusal, both FIFOs are still in place rather than replaced or removed.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("ok.log.decode")));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.log")));
}

// Mode 1 on a simulated drive: the error log and UART ring in controller
// memory at the default places.
class FwLogDriveTest : public VendorFixture {
protected:
    void SetUp() override {
        VendorFixture::SetUp();
        // Every test in this fixture works on the drive in the SATA slot.
        FirmwareDrives({kSataSlot});
    }
    // Writes into the simulated drive's firmware memory while holding its lock. The address is
    // taken as an offset from sim::kFirmwareDramBase, so it must not be below that base, and
    // memory grows with zeros to fit.
    void PutMemory(std::uint32_t address, const Bytes& bytes) {
        auto hold = DriveOf(kSataSlot).Lock();
        auto& memory = DriveOf(kSataSlot).Model().firmwareDram;
        const std::size_t at = address - sim::kFirmwareDramBase;
        if (memory.size() < at + bytes.size()) memory.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // These are default settings, a 128 KiB transfer buffer and a prompter, shared by the
    // fixture's calls.
    GlobalParameter settings_{};
    Bytes buffer_ = Bytes(128 * 1024, 0);
    ui::ScriptedPrompter prompter_;
};

TEST_F(FwLogDriveTest, ModeOneDecodesTheRingAtTheDefaultPlaces) {
    Bytes header(2048, 0);
    std::memcpy(header.data(), "ErLog01", 7);
    header[16] = 4;    // write index
    header[26] = 1;    // wrapped
    // 0xDC000 and 0xDC800 are the default error log and UART places that LogPlacesOf falls back
    // to. The 8192-byte ring matches the default UART size.
    PutMemory(0xDC000, header);
    Bytes ring(8192, ' ');
    const std::string text = "new";
    std::copy(text.begin(), text.end(), ring.begin());
    const std::string old = "old";
    std::copy(old.begin(), old.end(), ring.begin() + 4);
    // Reading from index 4 gives "old", and then 0xEA ends that line. Its values are bytes 8 to
    // 11, all spaces, so each is 0x2020 = 8224. The line then runs through the spaces to the end
    // and wraps round to "new ".
    ring[7] = 0xEA;
    PutMemory(0xDC800, ring);
    const utility::FwDebugLogPage page =
        utility::ShowFWDebugMessage(kSataSlot, 1, false, config_, settings_, buffer_, prompter_);
    EXPECT_TRUE(page.TabSheet8Visible);
    ASSERT_EQ(page.UartLogMemo.size(), 2u);
    EXPECT_EQ(page.UartLogMemo[0], "old");
    EXPECT_EQ(page.UartLogMemo[1].substr(0, 12), "[8224, 8224]");
    EXPECT_EQ(page.UartLogMemo[1].substr(page.UartLogMemo[1].size() - 4), "new ");
    // No prompt text means no error was reported along the way.
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(FwLogDriveTest, LayoutQueryTracesThePlaces) {
    // With tracing on, the layout query writes each layout field and error log header field as a
    // traced line, in hex without a prefix.
    utility::ShowFWDebugMessage(kSataSlot, 1, true, config_, settings_, buffer_, prompter_);
    const auto has = [&](const std::string& line) {
        return std::find(traces_.begin(), traces_.end(), line) != traces_.end();
    };
    // d0000 is hexadecimal. When this check fails, the streamed extras print the traces, the
    // buffer's first 16 bytes and the drive state.
    EXPECT_TRUE(has("pDramLayoutInfo->SysInfoAddr = d0000")) << ::testing::PrintToString(traces_) << ::testing::PrintToString(Bytes(buffer_.begin(), buffer_.begin() + 16)) << int(DriveOf(kSataSlot).State());
    // 2000 hex is 8192, the UART log size.
    EXPECT_TRUE(has("pDramLayoutInfo->DbgUartLogSize = 2000"));
    EXPECT_TRUE(has("pDbgErrLog->dwDbgLogIdx = 0"));
    EXPECT_TRUE(has("pDbgErrLog->wDbgLogHeadMark = 0"));
}

TEST_F(FwLogDriveTest, UsbPathSkipsTheLayoutQuery) {
    // Puts the USB slot's drive in firmware state so the log read can run on it.
    SetState(kUsbSlot, sim::ControllerState::Firmware);
    const utility::FwDebugLogPage page =
        utility::ShowFWDebugMessage(kUsbSlot, 1, true, config_, settings_, buffer_, prompter_);
    // The test treats 0x20 at byte 2 of a vendor block as the layout query, and none of the 16
    // blocks checked for the USB slot may carry it.
    for (const auto& block : VendorBlocks(kUsbSlot, 16)) EXPECT_NE(block.size() > 2 ? block[2] : 0, 0x20);
    EXPECT_TRUE(page.TabSheet8Visible);
}

TEST_F(FwLogDriveTest, FailedGdpBootIsATagError) {
    // No GDP image where the path points: the boot fails, so no tag is read.
    TempDir dir;
    // A local prompter keeps this test's messages separate from the fixture's prompter.
    ui::ScriptedPrompter prompter;
    const utility::FwDebugLogPage page =
        utility::ReadFwDebugMsgGDPClick(kSataSlot, dir.path().string(), false, config_, settings_, buffer_, prompter);
    // The missing image is reported by its full path, and nothing further is tried.
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"<WARNING> Can't find file : " + dir.file("GDP.bin")}));
    EXPECT_TRUE(page.UartLogMemo.empty());

    std::ofstream(dir.file("GDP.bin"), std::ios::binary) << "not a program";
    // A tag left in the buffer from before the read must not be taken as one the program produced.
    std::memcpy(buffer_.data(), "QX849V00-001", 12);   // a stale tag must not count
    prompter.Clear();
    const utility::FwDebugLogPage booted =
        utility::ReadFwDebugMsgGDPClick(kSataSlot, dir.path().string(), false, config_, settings_, buffer_, prompter);
    // The junk image fails to boot, so no tag is read and the tag check reports an error.
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"SPI TAG is error"}));
    EXPECT_TRUE(booted.UartLogMemo.empty());
    // Even on failure, the call has set the configuration to mode 2's geometry of four channels
    // and type word 0x2813.
    EXPECT_EQ(config_.ChannelCount, 4);
    EXPECT_EQ(config_.FlashTypeWord, 0x2813);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Mode 2: the loader boots the GDP program, which reads the firmware's SPI
// copies of its logs.
class SpiLogDriveTest : public FwLogDriveTest {
protected:
    void SetUp() override {
        FwLogDriveTest::SetUp();
        // The SATA drive moves from firmware state to loader state, with vendor mode switched on.
        SetState(kSataSlot, sim::ControllerState::Loader);
        VendorModeOn(kSataSlot);
        // The GDP program runs only on a drive its parameter area describes:
        // the geometry mode 2 sets (type word 2813h, 4 channels, 4 banks,
        // 32-sector pages).
        FlashConfig gdp{};
        gdp.FlashTypeWord = 0x2813;
        // The geometry is derived from the type word alone and then copied into the test's
        // configuration.
        DecodeFlashGeometry(gdp, gdp.FlashGeometry);
        config_.FlashGeometry = gdp.FlashGeometry;
        {
            auto hold = DriveOf(kSataSlot).Lock();
            sim::DriveConfig& cfg = DriveOf(kSataSlot).Model().cfg;
            cfg.channels = 4;
            cfg.ces = 4;
            cfg.sectorsPerPage = 32;
            cfg.pagesPerBlock = gdp.FlashGeometry.PagesPerBlock;
            cfg.blocksPerCe = gdp.FlashGeometry.BlocksPerCe;
            cfg.busyPolls = 0;
        }
        // The SPI image is 64 KiB, with the tag at offset 0. put32 stores each 32-bit value low
        // byte first, giving address and size pairs at 20 and 28 for the error log and the UART
        // log.
        Bytes spi(64 * 1024, 0);
        std::memcpy(spi.data(), "QX849V00-003", 12);
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (std::size_t i = 0; i < 4; ++i) spi[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(20, 0x1000);   // error log
        put32(24, 2048);
        put32(28, 0x2000);   // UART log
        put32(32, 8192);
        // The error log header at 0x1000 uses the same offsets as in controller memory: the index
        // at 16 and the head mark at 26.
        spi[0x1000 + 16] = 3;   // write index 3
        spi[0x1000 + 26] = 1;   // wrapped
        const Bytes ring = {'g', 'h', 'i', 0xEA, 0x01, 0x00, 0x02, 0x00, 'a', 'b', 'c', 'd', 'e', 'f'};
        // The UART ring spans 0x2000 to 0x4000, its 8192 bytes, filled with dots after the 14
        // scripted bytes.
        std::fill(spi.begin() + 0x2000, spi.begin() + 0x4000, std::uint8_t{'.'});
        std::copy(ring.begin(), ring.end(), spi.begin() + 0x2000);
        // Installs the image under the drive lock, which is held to the end of SetUp.
        auto hold = DriveOf(kSataSlot).Lock();
        DriveOf(kSataSlot).Model().spiFlash = spi;
    }
    void TearDown() override {
        // Clears the GDP image path so a later test starts with none set.
        SetGdpImagePath("");
        FwLogDriveTest::TearDown();
    }
};

TEST_F(SpiLogDriveTest, ModeTwoReadsTheSpiCopies) {
    ui::ScriptedPrompter prompter;
    const utility::FwDebugLogPage page =
        utility::ReadFwDebugMsgGDPClick(kSataSlot, QX_BIN_DIR, false, config_, settings_, buffer_, prompter);
    EXPECT_TRUE(prompter.Texts().empty()) << ::testing::PrintToString(prompter.Texts());
    // Reading from index 3 lands on 0xEA first, so line one is empty. Line two then takes the
    // values 1 and 2.
    ASSERT_EQ(page.UartLogMemo.size(), 2u);
    // From the write index: the rest of line one, the dots to the ring's
    // end, then the start of the ring up to the index.
    EXPECT_EQ(page.UartLogMemo[0], "");
    EXPECT_EQ(page.UartLogMemo[1], "[0001, 0002]abcdef" + std::string(8192 - 14, '.') + "ghi");
    // The SPI tag read from the drive appears among the traced lines.
    EXPECT_NE(std::find(traces_.begin(), traces_.end(), "QX849V00-003"), traces_.end());
}

}  // namespace
}  // namespace qx::test
