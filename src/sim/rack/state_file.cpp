#include "sim/rack/state_file.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/file_replace.h"
#include "sim/rack/state_bytes.h"
#include "sim/rack/state_checks.h"
#include "sim/media/registers.h"
#include "sim/model/drive_model.h"
#include "sim/model/sim_firmware_image.h"

namespace qx::sim {
namespace {

// Version 2 keeps each distinct page content once (a produced drive's
// thousands of pages hold a few dozen contents); version 1 files, one record
// per page with its bytes, are still read.
constexpr char kMagic[8] = {'Q', 'X', 'D', 'R', 'I', 'V', 'E', '2'};
constexpr char kMagicV1[8] = {'Q', 'X', 'D', 'R', 'I', 'V', 'E', '1'};

// Each register read is held apart until the end of the file: a file of
// register records alone must not grow past the controller's register space.
static_assert(kRegisterLimit == 65536, "the refusal's text names the limit");

// Record tags.
enum Tag : std::uint8_t {
    kMode = 'M',        // state, vendor mode, max LBA, SMART enabled, program status
    kUserSector = 'S',  // LBA, 512 bytes
    kLogPage = 'L',     // key, 512 bytes
    kRegister = 'R',    // address, value
    kNandPage = 'N',    // page key, length, bytes (version 1)
    kContent = 'P',     // content number, length, bytes (numbered from 0 in order)
    kNandRef = 'n',     // page key, content number
    kEraseCount = 'E',  // block key, count
    kCodeRam = 'C',     // length, bytes
};

void WriteRecords(const DriveModel& m, Writer& w) {
    w.U8(kMode);
    WriteModeFields(m, w);
    for (const auto& [lba, sector] : m.sectors.Stored()) {
        w.U8(kUserSector);
        w.U64(lba);
        w.Bytes(sector.data(), sector.size());
    }
    for (const auto& [key, page] : m.logPages) {
        w.U8(kLogPage);
        w.U32(key);
        w.Bytes(page.data(), page.size());
    }
    for (const auto& [address, value] : m.registers.Values()) {
        w.U8(kRegister);
        w.U32(address);
        w.U8(value);
    }
    // Each content once, numbered by first use; then every page by number.
    std::unordered_map<const std::uint8_t*, std::uint32_t> numberOf;
    for (const auto& [key, page] : m.nand.Pages()) {
        const auto [at, fresh] = numberOf.try_emplace(page.data(), static_cast<std::uint32_t>(numberOf.size()));
        if (!fresh) continue;
        w.U8(kContent);
        w.U32(at->second);
        w.U32(static_cast<std::uint32_t>(page.size()));
        w.Bytes(page.data(), page.size());
    }
    for (const auto& [key, page] : m.nand.Pages()) {
        w.U8(kNandRef);
        w.U64(key);
        w.U32(numberOf.at(page.data()));
    }
    for (const auto& [key, count] : m.eraseCounts) {
        w.U8(kEraseCount);
        w.U64(key);
        w.U32(count);
    }
    if (!m.codeRam.empty()) {
        w.U8(kCodeRam);
        w.U32(static_cast<std::uint32_t>(m.codeRam.size()));
        w.Bytes(m.codeRam.data(), m.codeRam.size());
    }
}

// What the records read so far leave for the end of the file.
struct Loading {
    std::map<std::uint32_t, std::uint8_t> registers;
    std::vector<std::vector<std::uint8_t>> contents;
};

// A mode record starts the file: the file holds the whole flash, and what
// it lacks is erased.
Refusal ReadMode(DriveModel& m, Reader& r) {
    if (const Refusal why = ReadModeFields(m, r)) return why;
    m.nand.Clear();
    m.eraseCounts.clear();
    return kFits;
}

Refusal ReadRecord(DriveModel& m, Reader& r, Loading& loading) {
    switch (r.U8()) {
        case kMode: return ReadMode(m, r);
        case kUserSector: return ReadSectorRecord(m, r, true);
        case kLogPage: return ReadLogPageRecord(m, r);
        case kRegister: {
            const std::uint32_t address = r.U32();
            loading.registers[address] = r.U8();
            if (loading.registers.size() > kRegisterLimit)
                return "holds more than 65536 registers (no controller has that many)";
            return kFits;
        }
        case kNandPage: {
            const std::uint64_t key = r.U64();
            if (!InGeometry(m.cfg, key)) return kOutsideFlash;
            std::vector<std::uint8_t> page;
            if (const Refusal why = ReadBlob(r, m.nand.PageBytes(), page, kLongerPage)) return why;
            m.nand.Program(NandAddress::FromKey(key), page);
            return kFits;
        }
        case kContent: {
            // Numbered in order: a number out of step is a damaged file.
            if (r.U32() != loading.contents.size()) return "damaged (page contents out of order)";
            return ReadBlob(r, m.nand.PageBytes(), loading.contents.emplace_back(), kLongerPage);
        }
        case kNandRef: {
            const std::uint64_t key = r.U64();
            const std::uint32_t number = r.U32();
            if (!InGeometry(m.cfg, key)) return kOutsideFlash;
            if (number >= loading.contents.size()) return "damaged (a page naming content the file has not given)";
            m.nand.Program(NandAddress::FromKey(key), loading.contents[number]);
            return kFits;
        }
        case kEraseCount: return ReadEraseCountRecord(m, r);
        case kCodeRam: return ReadBlob(r, kCodeRamBytes, m.codeRam, kTooMuchCodeRam);
        default: return "damaged (a record of no known kind)";
    }
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The most a state file of this drive can hold: every user sector, every
// host log page, every flash page with its own content and reference, an
// erase count per block and the code RAM, with room for the registers. A
// larger file is not this drive's.
std::uint64_t LargestStateFile(const DriveModel& m) {
    const DriveConfig& c = m.cfg;
    constexpr std::uint64_t kLogPages = 32 * 16, kRegisters = kRegisterLimit;
    const std::uint64_t blocks = Times(Times(c.channels, c.ces), c.blocksPerCe);
    const std::uint64_t pages = Times(blocks, c.pagesPerBlock);
    std::uint64_t bytes = sizeof kMagic + 1 + 14;
    bytes = Plus(bytes, Times(c.capacitySectors, 1 + 8 + kSectorSize));
    bytes = Plus(bytes, kLogPages * (1 + 4 + kSectorSize));
    bytes = Plus(bytes, kRegisters * (1 + 4 + 1));
    bytes = Plus(bytes, Times(pages, Plus(1 + 4 + 4 + 1 + 8 + 4, m.nand.PageBytes())));
    bytes = Plus(bytes, Times(blocks, 1 + 8 + 4));
    return Plus(bytes, 1 + 4 + kCodeRamBytes);
}

bool Refuse(std::string* error, const std::string& file, const std::string& why) {
    if (error) *error = "drive state " + file + ": " + why;
    return false;
}

bool ReadState(DriveModel& m, std::FILE* f, const std::string& file, std::string* error) {
    char magic[sizeof kMagic] = {};
    if (std::fread(magic, 1, sizeof magic, f) != sizeof magic ||
        (std::memcmp(magic, kMagic, sizeof kMagic) != 0 && std::memcmp(magic, kMagicV1, sizeof kMagic) != 0))
        return Refuse(error, file, "not a drive state file");
    Reader r(f);
    Loading loading;
    while (r.More()) {
        const Refusal why = ReadRecord(m, r, loading);
        if (!r.Ok()) return Refuse(error, file, std::ferror(f) ? "a read error" : "truncated (a record is cut short)");
        if (why) return Refuse(error, file, why);
    }
    if (std::ferror(f)) return Refuse(error, file, "a read error");
    if (!loading.registers.empty()) m.registers.Restore(std::move(loading.registers));
    return true;
}

}  // namespace

std::vector<std::uint8_t> DriveStateBytes(const DriveModel& m) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    Writer w(out);
    WriteRecords(m, w);
    return out;
}

bool WriteDriveState(const std::vector<std::uint8_t>& bytes, const std::string& file, std::string* error) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string why;
    if (platform::ReplaceFileWhole(file, text, &why)) return true;
    if (error) *error = "cannot write " + file + ": " + why;
    return false;
}

bool SaveDriveState(const DriveModel& m, const std::string& file, std::string* error) {
    return WriteDriveState(DriveStateBytes(m), file, error);
}

bool LoadDriveState(DriveModel& m, const std::string& file, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Refuse(error, file, "not a regular file");
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return Refuse(error, file, "cannot be read");
    const std::uint64_t largest = LargestStateFile(m);
    if (size > largest)
        return Refuse(error, file,
                      std::to_string(size) + " bytes, more than the described drive can hold (" +
                          std::to_string(largest) + ")");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f) return Refuse(error, file, "cannot be read");
    try {
        if (!ReadState(m, f.get(), file, error)) return false;
    } catch (const std::exception& e) {   // memory runs out on a file the size bound let through
        return Refuse(error, file, std::string("cannot be loaded: ") + e.what());
    }
    // A drive saved in its firmware powers up in it again, running the
    // system image its flash holds: it answers with the identity the
    // station downloaded, not the one it was described with.
    if (m.state == ControllerState::Firmware) LoadSystemImage(m);
    return true;
}

}  // namespace qx::sim
