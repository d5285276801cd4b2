// A rack description or drive state no drive of the family can have is
// refused by the loader every program starts with, naming the section, the
// key and why; nothing is built from it, so nothing crashes or hangs later.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rack_load_error.h"
#include "sim/rack/sim_machine.h"
#include "support/temp_dir.h"

namespace qx::sim {
namespace {

using test::kSsdUsbPath;
using test::LoadError;

// A second USB disk path that differs from kSsdUsbPath only in its instance number (0002 against
// 0001), so rows can describe a second drive without clashing with drive01's path.
const std::string kOtherPath = "\\\\?\\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
// An IDE disk path. The row that lists [ide] twice in [disks] uses it, so that the refusal comes
// from the duplicate listing and not from an unknown or clashing path.
const std::string kIdePath = "\\\\?\\ide#diskqx#0003#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// One small drive on port 1 of a root hub; each row adds its lines.
struct Rack {
    // Lines put straight after "version=1" in [rack], so a row can add or repeat rack keys there.
    std::string rack = "";    // lines of [rack]
    // Lines put after drive01's path line. Text adds the default size keys only when these lines
    // leave them out.
    std::string drive = "";   // further lines of [drive01]
    // The default tail plugs drive01 into port 0.1 of a four-port root hub. A row built with After
    // replaces the whole tail, so rows that still need drive01 plugged repeat these lines
    // themselves.
    std::string after = "[usb]\nroot=4\nport=0.1 drive01\n";
};

// Aggregate initialisation: the rack lines stay empty and the [usb] tail keeps its default, so
// only drive01's lines change.
Rack Drive(std::string lines) { return {"", std::move(lines)}; }
// Only [rack] gets extra lines. drive01 takes the default size and the default [usb] tail still
// plugs it in.
Rack RackLines(std::string lines) { return {std::move(lines), ""}; }
// Both earlier parts stay empty and the row's text replaces the default [usb] tail whole. Any
// further sections, such as [drive02], come after drive01's lines.
Rack After(std::string lines) { return {"", "", std::move(lines)}; }

// Builds the rack.ini text for one row: [rack] with version=1, then [drive01] with kSsdUsbPath,
// then the tail.
std::string Text(const Rack& r) {
    // A small drive unless the row gives its own size (a key is given once).
    std::string drive = r.drive;
    // The key is found by its prefix up to and including '='. For example, a row that gives
    // "capacitySectors=0" gets only "blocksPerCe=64" added. Without this check, a row that gives
    // its own size would be refused as "given twice" and never reach the range check it tests.
    for (const char* line : {"capacitySectors=131072\n", "blocksPerCe=64\n"})
        if (drive.find(std::string(line).substr(0, std::string(line).find('=') + 1)) == std::string::npos) drive += line;
    // There is no blank line between sections, and each value runs to '\n'. Rows that end a value
    // with %0A or %20 therefore rely on the loader to decode those escapes before it checks the
    // path.
    return "[rack]\nversion=1\n" + r.rack + "[drive01]\npath=" + kSsdUsbPath + "\n" + drive + r.after;
}

// Each row writes its own folder and loads it as a program would, through the environment. A row
// passes when the loader's reason contains the expected text, or when the rack loads and the
// expected text is empty.
TEST(RackRefusal, BadDescriptionLinesAreRefusedNamingSectionKeyAndWhy) {
    const struct {
        Rack rack;
        // A fragment, not the whole message. Several rows give only the part that names the rule,
        // so the tail of a message can change without failing them.
        std::string expected;   // "" : the rack loads
    } cases[] = {
        {{}, ""},
        {Drive("sectorsPerPage=4\npagesPerBlock=32\nces=8\nchannels=1\n"), ""},
        {Drive("sectorsPerPage=0\n"), "[drive01] sectorsPerPage=0: must be a power of two from 4 to 32"},
        {Drive("sectorsPerPage=12\n"), "[drive01] sectorsPerPage=12: must be a power of two from 4 to 32"},
        {Drive("sectorsPerPage=64\n"), "[drive01] sectorsPerPage=64: must be a power of two"},
        {Drive("pagesPerBlock=1024\n"), "[drive01] pagesPerBlock=1024: must be a power of two from 32 to 512"},
        {Drive("blocksPerCe=3000\n"), "[drive01] blocksPerCe=3000: must be a power of two from 64 to 16384"},
        {Drive("channels=0\n"), "[drive01] channels=0: must be from 1 to 4"},
        {Drive("channels=5\n"), "[drive01] channels=5: must be from 1 to 4"},
        {Drive("ces=9\n"), "[drive01] ces=9: must be from 1 to 8"},
        {Drive("capacitySectors=0\n"), "[drive01] capacitySectors=0: must be from 1 to"},
        {Drive("binFiles=3\n"), "[drive01] binFiles=3: must be from 0 to 2"},
        {Drive("bootDelayMs=86400000\n"), "[drive01] bootDelayMs=86400000: must be from 0 to 60000"},
        {Drive("busyPolls=-2\n"), "[drive01] busyPolls=-2: must be from -1 to 10000"},
        {Drive("dramBytes=8589934592\n"), "[drive01] dramBytes=8589934592: must be from 0 to 4294967296"},
        {Drive("rotationRate=65535\n"), "[drive01] rotationRate=65535: must be from 0 to 65534"},
        {Drive("badBlocks=5 64\n"), "[drive01] badBlocks=5 64: each block must be below blocksPerCe (64)"},
        {Drive("laterBadBlocks=4.0.10.4\n"), "[drive01] laterBadBlocks=4.0.10.4: each channel and chip enable"},
        {Drive("laterBadBlocks=0.0.10.2\n"), "[drive01] laterBadBlocks=0.0.10.2: the error type must be"},
        {Drive("failingCes=0x0002\n"), "[drive01] failingCes=0x0002: each channel and chip enable"},
        {Drive("uncorrectablePages=0.256\n"), "[drive01] uncorrectablePages=0.256: each page must be below"},
        {Drive("uncorrectableChannelPages=4.0.1\n"), "[drive01] uncorrectableChannelPages=4.0.1: each channel"},
        {Drive("codeBlocks=0 1 2 3 4\n"), "[drive01] codeBlocks=0 1 2 3 4: must list 1 to 4 code blocks"},
        {Drive("codeBlocks=0 0\n"), "[drive01] codeBlocks=0 0: must not list a block twice"},
        {Drive("codeBlocks=64\n"), "[drive01] codeBlocks=64: each code block must be below blocksPerCe"},
        {Drive("rdtBlock=64\n"), "[drive01] rdtBlock=64: the block must be below blocksPerCe (64)"},
        {Drive("rdtBlock=60\nrdtPages=1 2 3\n"), "[drive01] rdtPages=1 2 3: must be six pages"},
        {Drive("smartAttributes=0.100.10.0\n"), "[drive01] smartAttributes=0.100.10.0: each attribute must be"},
        {Drive("flashId=\n"), "[drive01] flashId=: must be 1 to 8 bytes"},
        {Drive("volumeUsedBytes=67108865\n"), "[drive01] volumeUsedBytes=67108865: must not exceed"},
        {Drive("channels=x\n"), "[drive01] channels: bad value \"x\""},
        {RackLines("bus_mbps=480\nscale=0.25\n"), ""},
        {RackLines("bus_mbps=1e-300\n"), "[rack] bus_mbps=1e-300: must be 0 or from 12 to 20000"},
        {RackLines("bus_mbps=nan\n"), "[rack] bus_mbps=nan: must be 0 or from 12 to 20000"},
        {RackLines("bus_mbps=1e300\n"), "[rack] bus_mbps=1e300: must be 0 or from 12 to 20000"},
        {RackLines("scale=1e9\n"), "[rack] scale=1e9: must be from 0.001 to 1000"},
        {RackLines("bus_mbps=fast\n"), "[rack] bus_mbps=fast: not a number"},
        {RackLines("disk_names=port\n"), ""},
        {RackLines("disk_names=drive\n"), ""},
        {RackLines("disk_names=Port\n"), "[rack] bad disk_names \"Port\": drive (each USB disk under its own path) or port"},
        {RackLines("disk_names=\n"), "[rack] bad disk_names \"\": drive"},
        {RackLines("disk_names=port drive\n"), "[rack] bad disk_names \"port drive\": drive"},
        {RackLines("disk_names=port\ndisk_names=drive\n"), "[rack] disk_names: given twice"},
        {After("[usb]\nroot=4\nport=0.1 drive01\nport=0.2 drive01\n"),
         "[usb] bad port \"0.2 drive01\": [drive01] is already on port 0.1"},
        {After("[usb]\nroot=4\nport=0.1 drive01\n[disks]\ndisk=drive01\n"),
         "[disks] bad disk \"drive01\": [drive01] is already on port 0.1"},
        {After("[drive02]\npath=" + kOtherPath + "\n[usb]\nroot=4\nport=0.1 drive01\nport=0.1 drive02\n"),
         "[usb] bad port \"0.1 drive02\": port 0.1 already holds [drive01]"},
        {After("[usb]\nroot=4\nport=0.1 drive01\nhub=0.1:4\n"),
         "[usb] bad hub \"0.1:4\": port 0.1 already holds [drive01]"},
        {After("[usb]\nroot=256\n"), "[usb] bad root \"256\": a hub has 1 to 255 ports"},
        {After("[usb]\nroot=4x\n"), "[usb] bad root \"4x\": a hub has 1 to 255 ports"},
        {After("[usb]\nroot=4\nhub=0.2:1000000000\n"), "[usb] bad hub \"0.2:1000000000\": a hub has 1 to 255"},
        {After("[ide]\npath=" + kIdePath + "\n[usb]\nroot=4\nport=0.1 drive01\n[disks]\ndisk=ide\ndisk=ide\n"),
         "[disks] bad disk \"ide\": [ide] is already listed in [disks]"},
        {After("[drive02]\npath=" + kSsdUsbPath + "\n"),
         "[drive02] path=" + kSsdUsbPath + ": the drive of [drive01] already has it"},
        {After("[drive01]\npath=" + kOtherPath + "\n"), "[drive01] is described twice"},
        // A key no drive has, or given twice, or a text longer than its field.
        {Drive("serial=A\nserial=B\n"), "[drive01] serial: given twice"},
        {Drive("chanels=9\n"), "[drive01] chanels: no such key"},
        {After("[usb]\nroot=4\nport=0.1 drive01\nspeed=high\n"), "[usb] speed: no such key ([usb] takes root, hub"},
        {RackLines("log=off\nlog=all\n"), "[rack] log: given twice"},
        {RackLines("colour=red\n"), "[rack] colour: no such key"},
        {Drive("serial=" + std::string(21, 'S') + "\n"), "[drive01] serial=" + std::string(21, 'S') +
                                                             ": must be at most 20 characters (the IDENTIFY serial"},
        {Drive("serial=" + std::string(20, 'S') + "\nmodel=" + std::string(40, 'M') + "\n"), ""},
        {Drive("model=" + std::string(41, 'M') + "\n"), "must be at most 40 characters"},
        {Drive("loaderModel=" + std::string(41, 'M') + "\n"), "[drive01] loaderModel="},
        {Drive("firmwareRevision=QXFW01000\n"), "[drive01] firmwareRevision=QXFW01000: must be at most 8"},
        {Drive("inquiryVendor=QUORLIX12\n"), "[drive01] inquiryVendor=QUORLIX12: must be at most 8"},
        {Drive("inquiryProduct=" + std::string(17, 'P') + "\n"), "[drive01] inquiryProduct="},
        {Drive("inquiryRevision=1.000\n"), "[drive01] inquiryRevision=1.000: must be at most 4"},
        {Drive("chipTag=q4611\n"), "[drive01] chipTag=q4611: must be at most 4 characters (INQUIRY bytes 36 to 39)"},
        {Drive("sataSpeedBits=256\n"), "[drive01] sataSpeedBits=256: must be from 0 to 255"},
        {Drive("capacitySectors=8589934593\n"), "[drive01] capacitySectors=8589934593: must be from 1 to 8589934592"},
        {Drive("capacitySectors=8589934592\n"), ""},
        // SMART attributes: at most 30, each id once.
        {Drive("smartAttributes=9.100.0.1 9.90.0.2\n"), "[drive01] smartAttributes=9.100.0.1 9.90.0.2: must not "
                                                         "give attribute 9 twice"},
        {Drive([] {
             // Builds the attribute list with ids 1 to 31, each "id.100.0.0" followed by a blank.
             // That is one attribute over the limit of 30, with no id given twice, so only the
             // count rule can refuse it.
             std::string line = "smartAttributes=";
             for (int id = 1; id <= 31; ++id) line += std::to_string(id) + ".100.0.0 ";
             return line + "\n";
         }()),
         "must be at most 30 attributes"},
        // The DRAM layout: four areas inside the DRAM, none empty, none overlapping.
        {Drive("dramLayout=0xD0000 0x1000 0xD1000 0 0xDC000 2048 0xDC800 8192\n"), "the erase counts must not be empty"},
        {Drive("dramLayout=0xD0000 0x1000 0xD1000 0x8000 0xDC000 2048 0x10000000 8192\n"),
         "the UART log must end within dramBytes (268435456)"},
        {Drive("dramBytes=4294967296\ndramLayout=0xD0000 0x1000 0xD1000 0x8000 0xDC000 2048 0xFFFFF000 0x2000\n"),
         "the UART log must end within 32-bit addresses"},
        {Drive("dramLayout=0xD0000 0x2000 0xD1000 0x8000 0xDC000 2048 0xDC800 8192\n"),
         "[drive01] dramLayout=0xD0000 0x2000 0xD1000 0x8000 0xDC000 2048 0xDC800 8192: the system information and the "
         "erase counts must not overlap"},
        // The reliability log's pages inside its block, apart; its block no code block.
        {Drive("rdtBlock=60\nrdtPages=1 2 3 1 250 10\n"), "the error pages must lie in pages 1 to 254"},
        {Drive("rdtBlock=60\nrdtPages=0 2 3 1 4 1\n"), "the summary must lie in pages 1 to 254"},
        {Drive("rdtBlock=60\nrdtPages=1 2 2 1 4 1\n"), "the die information and the factory pages must not share"},
        {Drive("rdtBlock=60\nrdtPages=1 2 3 2 4 1\n"), "the factory pages and the error pages must not share"},
        {Drive("rdtBlock=60\nrdtPages=1 2 3 2 5 0\n"), ""},
        {Drive("rdtBlock=2\n"), "[drive01] rdtBlock=2: the block must not be one of the codeBlocks"},
        // Paths and the names of sections.
        {After("[drive02]\npath=\n"), "[drive02] path=: a drive needs a path"},
        {After("[disks]\npath=" + kOtherPath + "\n"), "[disks] path: a drive's section must not take the name of the "
                                                       "rack's own [disks]"},
        {After("[drive02]\npath=" + kOtherPath + "%0A\n"), "[drive02] path=" + kOtherPath +
                                                            "%0A: a path holds no control character"},
        {After("[drive02]\npath=" + kOtherPath + "%20\n"), "a path neither starts nor ends with a blank"},
    };
    // A fresh TempDir for each row, so no file from one case leaks into the next.
    for (const auto& c : cases) {
        // The trace shows the whole text that was loaded, so a failing row can be read without
        // rebuilding it by hand.
        SCOPED_TRACE(Text(c.rack));
        qx::test::TempDir dir;
        std::ofstream(dir.file("rack.ini")) << Text(c.rack);
        // LoadError sets and clears QX_SIM_RACK around the load. It returns "" on success and
        // otherwise a reason that is never empty.
        const std::string error = LoadError(dir.path());
        // An empty expected string means the rack must load. Any reason at all fails the row,
        // shown by EXPECT_EQ.
        if (c.expected.empty()) {
            EXPECT_EQ(error, "");
            continue;
        }
        // npos means the fragment is missing. The streamed error shows the message the loader
        // actually gave.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// State file bytes: the version 2 magic, then records.
struct Bytes {
    // The eight header bytes a version 2 state file starts with; records follow directly after
    // them.
    std::vector<std::uint8_t> b{'Q', 'X', 'D', 'R', 'I', 'V', 'E', '2'};
    // The comma operator appends and then yields *this, so calls chain, as in
    // Bytes().U8('S').Le(5, 8).
    Bytes& U8(std::uint8_t v) { return b.push_back(v), *this; }
    // Writes the low n bytes of v, least significant first. For example, Le(131072, 8) gives 00 00
    // 02 00 00 00 00 00.
    Bytes& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Appends n zero bytes, such as a 512-byte sector body, or 100 bytes to leave that body cut
    // short.
    Bytes& Zeros(std::size_t n) { return b.insert(b.end(), n, 0), *this; }
};

// Each case writes the default rack (131072 sectors, 64 blocks per chip enable) beside a
// drive01.state built from raw records. The case checks that the loader refuses the file with the
// reason that follows the file's name.
TEST(RackRefusal, StateFilesThatAreNotThisDrivesAreRefusedWithTheirReason) {
    // A value with 5 in the bits from 48 up. The rows use it as a page or erase-count address
    // whose channel the described drive does not have, while a page row uses 64 << 16 for the
    // block just past blocksPerCe.
    constexpr std::uint64_t kOutsideChannel = std::uint64_t{5} << 48;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // A C string so that "" can be tested by its first character. The full message adds the
        // section and the file's path in front of it.
        const char* expected;   // after "[drive01] drive state <file>: "; "" : loads
    } cases[] = {
        {"a user sector", Bytes().U8('S').Le(5, 8).Zeros(512).b, ""},
        {"not a state file", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a drive state file"},
        {"empty", {}, "not a drive state file"},
        {"a sector cut short", Bytes().U8('S').Le(5, 8).Zeros(100).b, "truncated"},
        {"a record kind cut short", Bytes().U8('M').U8(3).b, "truncated"},
        {"a sector past the capacity", Bytes().U8('S').Le(131072, 8).Zeros(512).b,
         "holds a user sector past the described capacity"},
        {"a last LBA past the capacity", Bytes().U8('M').U8(3).U8(0).Le(131072, 8).U8(0).U8(0).U8(0).b,
         "holds a last LBA past the described capacity"},
        {"an unknown state", Bytes().U8('M').U8(9).U8(0).Le(0, 8).U8(0).U8(0).U8(0).b,
         "holds a controller state no drive has"},
        {"a page on a fifth channel", Bytes().U8('P').Le(0, 4).Le(0, 4).U8('n').Le(kOutsideChannel, 8).Le(0, 4).b,
         "holds a flash page outside the described geometry"},
        {"a page past the blocks", Bytes().U8('N').Le(std::uint64_t{64} << 16, 8).Le(0, 4).b,
         "holds a flash page outside the described geometry"},
        {"a page longer than the pages", Bytes().U8('P').Le(0, 4).Le(4097, 4).b,
         "holds a flash page longer than the described pages"},
        {"a content numbered out of step", Bytes().U8('P').Le(3, 4).Le(0, 4).b, "damaged (page contents out of order)"},
        {"a reference to no content", Bytes().U8('n').Le(0, 8).Le(0, 4).b, "damaged (a page naming content"},
        {"an erase count outside", Bytes().U8('E').Le(kOutsideChannel, 8).Le(1, 4).b, "holds an erase count"},
        {"too much code RAM", Bytes().U8('C').Le(0xFFFFFFFF, 4).b, "holds more code RAM than the controller has"},
        {"an unknown record", Bytes().U8('Z').b, "damaged (a record of no known kind)"},
    };
    // As in the description test, each case has its own folder, so a state file never meets
    // another case's rack.ini.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qx::test::TempDir dir;
        // The default rack has capacitySectors=131072, so LBA 131072 in the past-capacity rows is
        // exactly one past the last sector, LBA 131071.
        std::ofstream(dir.file("rack.ini")) << Text({});
        // The file is opened as binary and written with write(), so bytes such as 0x0A or 0x00 in
        // the records reach the file as they are.
        std::ofstream(dir.file("drive01.state"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        const std::string error = LoadError(dir.path());
        // Tests for an empty expected string. Those cases, such as a whole 512-byte sector at LBA
        // 5, must load with no reason given.
        if (*c.expected == '\0') {
            EXPECT_EQ(error, "");
            continue;
        }
        // The expected prefix includes the path as dir.file forms it. A reason that omits the
        // file, or names it another way, fails the case.
        EXPECT_NE(error.find("[drive01] drive state " + dir.file("drive01.state") + ": " + c.expected),
                  std::string::npos)
            << error;
    }
}

// A state that is not a file at all, or far larger than the drive could
// fill, is refused before anything is read from it.
TEST(RackRefusal, AStateThatIsAFolderOrOversizedIsRefusedWithoutReadingIt) {
    // The rack itself is the valid default, so any refusal here comes from drive01.state alone.
    qx::test::TempDir dir;
    std::ofstream(dir.file("rack.ini")) << Text({});
    // A folder takes the state file's name, so the loader meets a path that exists but is no
    // regular file.
    std::filesystem::create_directory(dir.file("drive01.state"));
    std::string error = LoadError(dir.path());
    EXPECT_NE(error.find("[drive01] drive state " + dir.file("drive01.state") + ": not a regular file"),
              std::string::npos)
        << error;

    // The folder is empty, so remove can delete it before a file takes its name.
    std::filesystem::remove(dir.file("drive01.state"));
    // Only the magic is written, so any refusal that follows comes from the size and not from the
    // records.
    std::ofstream(dir.file("drive01.state"), std::ios::binary) << "QXDRIVE2";
    // Grows the file to 64 GiB (68719476736 bytes), far past the 64 MiB of user sectors a
    // 131072-sector drive holds. The file system can leave the grown part unallocated, so the test
    // does not have to fill the disk.
    std::filesystem::resize_file(dir.file("drive01.state"), std::uintmax_t{64} << 30);   // sparse
    error = LoadError(dir.path());
    // A loader that read the file before checking its size would spend its time and memory on 64
    // GiB of zeros instead of giving this reason.
    EXPECT_NE(error.find("more than the described drive can hold"), std::string::npos) << error;
}

}  // namespace
}  // namespace qx::sim
