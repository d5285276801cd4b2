/*
 * Boots a diagnostic program on the drive in a slot and searches its flash from the top block down
 * for a log block. It then turns that block's summary, die info, factory and error pages into
 * per-die text files under RDT_Log/. One Report per call holds the geometry copied from the
 * config, one page buffer reused by every read, and the parsed header, summary, serial and die
 * map. Run calls its steps in order, and a failed read ends it without a note. Folders and files
 * that cannot be written are collected rather than thrown, and ShowRDTResult returns them.
 */
#include "station/rdt/rdt_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/file_replace.h"
#include "qxlib/base/debug_dump.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/programs/program_boot.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/vendor_access/va_flash_pages.h"
#include "station/rdt/rdt_log.h"
#include "station/rdt/rdt_texts.h"
#include "station/results/result_file_names.h"

namespace qx::station {
namespace {

// The downward search stops at this block; blocks below it are never read.
constexpr std::uint32_t kLowestLogBlock = 11;
// The pause before each block read; a failed sleep ends the search.
constexpr std::uint64_t kSettleMs = 10;
// Byte offsets into the summary: the serial text at 24, up to 48 bytes, and the result byte at 6.
constexpr std::size_t kSerialAt = 24;
constexpr std::size_t kSerialBytes = 48;
constexpr std::size_t kResultAt = 6;
constexpr std::size_t kInheritAt = 200;
// When the summary byte at kInheritAt holds this value, dies without error records get the banner.
constexpr std::uint8_t kInheritMark = 0x99;


// A report file or folder that could not be written: traced here, told by
// the window with the run's other result files.
void NoteUnwritten(std::vector<UnwrittenFile>& unwritten, const std::string& path, std::string why) {
    DebugPrint("FAILED(ShowRDTResult) cannot write '%s': %s\r\n", path.c_str(), why.c_str());
    unwritten.push_back({path, std::move(why)});
}

// An existing folder counts as created: another worker may make it between
// the test and the creation. One that cannot be made is noted.
bool MakeReportFolder(const std::string& path, std::vector<UnwrittenFile>& unwritten) {
    // is_directory decides success, so a folder made meanwhile by someone else counts. ec only
    // supplies the reason, and "not a folder" covers a path that exists as something else.
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    std::error_code isError;
    if (std::filesystem::is_directory(path, isError)) return true;
    NoteUnwritten(unwritten, path, ec ? ec.message() : "not a folder");
    return false;
}

// Each report file is replaced whole; one that cannot be written is noted.
void WriteReportFile(const std::string& path, const std::string& text, std::vector<UnwrittenFile>& unwritten) {
    std::string why;
    if (!platform::ReplaceFileWhole(path, text, &why)) NoteUnwritten(unwritten, path, std::move(why));
}

// Once Run's geometry check passes, a page is at least 512 bytes, so the four compared bytes are
// present.
bool Begins(std::span<const std::uint8_t> page) { return std::memcmp(page.data(), "RDTM", 4) == 0; }

// One report: the geometry copied at the start, the page buffer, the dies.
class Report {
public:
    // Keeps references to ctx and its config, so both must outlive the Report. ShowRDTResult uses
    // it only within the call.
    Report(int slot, const StepContext& ctx) : slot_(slot), ctx_(ctx), c_(ctx.config) {
        ceCount_ = c_.CeCount;
        bankCount_ = c_.BankCount;
        // For example, 8 sectors per page give 4096 bytes.
        pageBytes_ = std::size_t{c_.FlashGeometry.SectorsPerPage} * 512;
        pagesPerBlock_ = c_.FlashGeometry.PagesPerBlock;
        // One past the highest block searched, cut to 16 bits.
        lastBlock_ = static_cast<std::uint16_t>(c_.FlashGeometry.BlocksPerCe + c_.ExtraBlocks);
        // The page option doubled and ORed with the scramble flag; page option 1 with scramble 1
        // gives 3.
        option_ = static_cast<std::uint8_t>(c_.Options[kOptPageOption] * 2 | c_.Options[kOptScramble]);
    }

    void Run(const std::string& programFolder);
    // The report files and folders that could not be written.
    std::vector<UnwrittenFile>& Unwritten() { return unwritten_; }

private:
    bool MakeFolder(const std::string& path) { return MakeReportFolder(path, unwritten_); }
    void WriteFile(const std::string& path, const std::string& text) { WriteReportFile(path, text, unwritten_); }
    // The report's raw dumps follow [RDSetting] DumpDebugFile; one not
    // written is told with the report's files.
    void Dump(const std::string& name, const void* data, std::size_t length) {
        std::string why;
        if (!WriteDebugDump(name.c_str(), data, length, &why)) NoteUnwritten(unwritten_, name, std::move(why));
    }

    std::vector<UnwrittenFile> unwritten_;
    // Reads one page into the buffer at byte offset at. Run's size checks keep at + pageBytes_
    // within the buffer for the factory and error reads.
    bool ReadPage(std::uint16_t block, std::uint32_t page, std::size_t at) {
        return VA_ReadFlashPages(slot_, c_, 0, 0, block, static_cast<std::uint16_t>(page), c_.EccMode, option_,
                                 std::span(pages_).subspan(at, pageBytes_), c_.FlashGeometry.SectorsPerPage, true);
    }
    std::span<const std::uint8_t> Page() const { return std::span(pages_).first(pageBytes_); }
    bool FindLog();
    std::string SerialFolder(const std::string& root);
    bool WriteFactoryFiles(const std::string& folder);
    // The die index is split into die / 4 and die % 4, so die 6 with serial S gives "S_F12.ms0".
    std::string FileOf(const std::string& folder, int die, const char* extension) const {
        return folder + Printf("%s_F%01d%01d%s", serial_.c_str(), die / 4, die % 4, extension);
    }

    int slot_;
    const StepContext& ctx_;
    const FlashConfig& c_;
    std::uint8_t ceCount_ = 0, bankCount_ = 0, option_ = 0;
    std::size_t pageBytes_ = 0;
    std::uint32_t pagesPerBlock_ = 0;
    std::uint16_t lastBlock_ = 0;
    std::vector<std::uint8_t> pages_ = std::vector<std::uint8_t>(kRdtPageBuffer, 0);

    std::uint16_t block_ = 0;
    RdtHeader header_;
    std::vector<std::uint8_t> summary_;
    std::string serial_;
    std::vector<RdtDieInfo> dies_;
    DieMap map_;
};

// A block counts only when both its first and last pages begin with "RDTM". A failed read or sleep
// ends the search with false, while a non-matching block is skipped. For example, lastBlock_ 100
// searches blocks 99 down to 11.
bool Report::FindLog() {
    // The lastBlock_ > 0 test keeps lastBlock_ - 1 from wrapping to a huge unsigned start.
    for (std::uint32_t block = lastBlock_ - 1u; lastBlock_ > 0 && block >= kLowestLogBlock; --block) {
        if (!platform::SleepMs(kSettleMs)) return false;
        DebugPrint("Block:%u\n", block);
        const auto b = static_cast<std::uint16_t>(block);
        if (!ReadPage(b, 0, 0)) return false;
        if (!Begins(Page())) continue;
        header_ = ParseRdtHeader(Page());
        if (!ReadPage(b, pagesPerBlock_ - 1, 0)) return false;
        if (!Begins(Page())) continue;
        if (!ReadPage(b, header_.summaryPage, 0)) return false;
        // The summary is copied out because every later read overwrites the buffer.
        summary_.assign(pages_.begin(), pages_.begin() + kRdtSummaryBytes);
        block_ = b;
        return true;
    }
    return false;
}

// Result folder, category folder and serial folder, each made when missing;
// empty when one cannot be made (a failed drive without a known failure
// bit has no category folder).
std::string Report::SerialFolder(const std::string& root) {
    // A zero result byte uses RDT_OK itself as the category. A nonzero byte takes the first of
    // bits 0x01, 0x02 and 0x04 that is set, so 0x06 gives P05.
    const std::uint8_t result = summary_[kResultAt];
    const std::string resultFolder = root + (result ? "RDT_NG/" : "RDT_OK/");
    std::string category = resultFolder;
    if (result & 0x01) category += "P07/";
    else if (result & 0x02) category += "P05/";
    else if (result & 0x04) category += "P06/";
    else if (result) category.clear();
    // A nonzero result without one of those bits makes the result folder and then stops.
    if (!MakeFolder(resultFolder) || category.empty() || !MakeFolder(category)) return {};
    const std::string serialFolder = category + serial_ + "/";
    return MakeFolder(serialFolder) ? serialFolder : std::string();
}

// False when a factory page cannot be read: the files keep their header.
bool Report::WriteFactoryFiles(const std::string& folder) {
    std::array<std::string, kRdtDieSlots> texts;
    // The files with their header, whatever is read below.
    const auto writeAll = [&] {
        for (int die = 0; die < kRdtDieSlots; ++die) {
            if (!map_.present[static_cast<std::size_t>(die)]) continue;
            WriteFile(FileOf(folder, die, ".ms0"), kFactoryHeader + texts[static_cast<std::size_t>(die)]);
        }
    };
    // The factory pages are read back to back into the buffer. Run zeroed it first, so dumps that
    // span pages not yet read hold zeros.
    const std::size_t bytes = std::size_t{header_.factoryPages} * pageBytes_;
    for (std::uint32_t j = 0; j < header_.factoryPages; ++j) {
        const std::uint32_t page = std::uint32_t{header_.firstFactoryPage} + j;
        if (!ReadPage(block_, page, j * pageBytes_)) {
            writeAll();
            return false;
        }
        Dump(Printf("RDT_FACTORY_BB%2.2u.raw", page), pages_.data(), bytes);
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t v = pages_[i];
        if (v == 0) continue;
        // For each nonzero byte, bits 12 to 13 of its offset give the channel and bits 9 to 11 the
        // bank, which together pick a die record. For example, offset 0x1204 gives channel 1, bank
        // 1, record bankCount_ + 1, and units 16 to 19. Bytes without a record or a present die
        // are skipped.
        const auto channel = static_cast<std::uint8_t>((i >> 12) & 3);
        const auto bank = static_cast<std::uint8_t>((i >> 9) & 7);
        const std::size_t record = std::size_t{channel} * bankCount_ + bank;
        if (record >= dies_.size()) continue;
        const int die = map_.DieOf(dies_[record].key);
        if (die == kNoDie || !map_.present[static_cast<std::size_t>(die)]) continue;
        const std::uint8_t dieBank = DieBankOf(ceCount_, channel, bank);
        for (unsigned k = 0; k < 4; ++k) {
            const auto unit = static_cast<std::uint16_t>(((i * 4) & 0x7FF) + k);
            // Unit k takes bits 2k and 2k+1 of the byte.
            const std::string line = FactoryLine(dieBank, unit, static_cast<std::uint8_t>((v >> (2 * k)) & 3));
            texts[static_cast<std::size_t>(die)] += line;
        }
    }
    writeAll();
    return true;
}

void Report::Run(const std::string& programFolder) {
    // A geometry of zeros would divide by zero or read nothing sensible.
    if (ceCount_ == 0 || pageBytes_ == 0 || pagesPerBlock_ == 0 || pageBytes_ > kRdtPageBuffer) return;
    std::uint8_t bootFlags = 0;
    // The diagnostic program is staged in the page buffer and started at address 0.
    if (!BootGdpProgram(slot_, c_, ctx_.settings, pages_, &bootFlags, 0)) return;
    const std::string root = programFolder + "RDT_Log/";
    std::vector<UnwrittenFile> noRoot;
    const bool rootMade = MakeReportFolder(root, noRoot);
    if (!FindLog()) return;
    // Only a drive with a log loses its report to a root that cannot be made.
    if (!rootMade) {
        unwritten_ = std::move(noRoot);
        return;
    }
    // The factory and error pages must fit the page buffer.
    if (std::size_t{header_.factoryPages} * pageBytes_ > kRdtPageBuffer ||
        std::size_t{header_.errorPages} * pageBytes_ > kRdtPageBuffer)
        return;

    // The serial is cut at its first NUL or after 48 bytes, and made path-safe because it names
    // folders and files.
    const char* text = reinterpret_cast<const char*>(&summary_[kSerialAt]);
    serial_ = PathComponentSafe(std::string_view(text, strnlen(text, kSerialBytes)));
    const std::string serialFolder = SerialFolder(root);
    if (serialFolder.empty()) return;

    if (!ReadPage(block_, header_.dieInfoPage, 0)) return;
    Dump("DieInfo.raw", pages_.data(), pageBytes_);
    dies_ = TakeDieRecords(Page());
    // The second dump holds only the bytes of the records taken.
    std::vector<std::uint8_t> taken(dies_.size() * kRdtDieRecordBytes);
    std::copy_n(pages_.begin(), taken.size(), taken.begin());
    Dump("DieInfo2.raw", taken.data(), taken.size());
    map_ = BuildDieMap(dies_, ceCount_);

    const std::string factoryFolder = serialFolder + "Factory/";
    if (!MakeFolder(factoryFolder)) return;
    // Zeroed so that bytes past the factory pages read stay zero, which the factory walk skips.
    std::fill(pages_.begin(), pages_.end(), std::uint8_t{0});
    if (!WriteFactoryFiles(factoryFolder)) return;

    // The error pages are read from offset 0 over the factory data, which is no longer needed.
    const std::size_t errorBytes = std::size_t{header_.errorPages} * pageBytes_;
    for (std::uint32_t j = 0; j < header_.errorPages; ++j)
        if (!ReadPage(block_, std::uint32_t{header_.firstErrorPage} + j, j * pageBytes_)) return;
    Dump("ErrorPage.raw", pages_.data(), errorBytes);
    const auto errors = TakeErrorRecords(std::span(pages_).first(errorBytes));
    // The full error span, holding the taken records' bytes followed by zeros.
    std::vector<std::uint8_t> errorBuffer(errorBytes, 0);
    std::copy_n(pages_.begin(), errors.size() * kRdtErrorRecordBytes, errorBuffer.begin());
    Dump("ErrorPage2.raw", errorBuffer.data(), errorBuffer.size());

    std::array<std::string, kRdtDieSlots> texts;
    std::array<bool, kRdtDieSlots> hasRecords{};
    // Each present die's text is built in a fixed order: the summary block, its die lines, the
    // bad-block header, its error lines and then any banner.
    const std::string summaryBlock = SummaryBlock(summary_);
    for (int die = 0; die < kRdtDieSlots; ++die)
        if (map_.present[static_cast<std::size_t>(die)]) texts[static_cast<std::size_t>(die)] = summaryBlock;
    for (const RdtDieInfo& d : dies_)
        if (const int die = map_.DieOf(d.key); d.key.Valid() && die != kNoDie)
            texts[static_cast<std::size_t>(die)] += DieLines(d, ceCount_);
    for (int die = 0; die < kRdtDieSlots; ++die)
        if (map_.present[static_cast<std::size_t>(die)]) texts[static_cast<std::size_t>(die)] += kRdtBadHeader;
    for (const RdtErrorRecord& e : errors) {
        const int die = map_.DieOf(e.key);
        // Errors with no die, or whose line comes out empty, are dropped and do not mark the die
        // as having records.
        const std::string line = die == kNoDie ? std::string() : ErrorLine(e, ceCount_);
        if (line.empty()) continue;
        texts[static_cast<std::size_t>(die)] += line;
        hasRecords[static_cast<std::size_t>(die)] = true;
    }
    // Only dies that are present and have no error line get the banner.
    if (summary_[kInheritAt] == kInheritMark)
        for (int die = 0; die < kRdtDieSlots; ++die)
            if (map_.present[static_cast<std::size_t>(die)] && !hasRecords[static_cast<std::size_t>(die)])
                texts[static_cast<std::size_t>(die)] += NotReRdtBanner();

    const std::string rdtFolder = serialFolder + "RDT/";
    // Made only after the factory files, so a factory read failure leaves no RDT folder.
    if (!MakeFolder(rdtFolder)) return;
    for (int die = 0; die < kRdtDieSlots; ++die) {
        if (!map_.present[static_cast<std::size_t>(die)]) continue;
        WriteFile(FileOf(rdtFolder, die, ".ms1"), texts[static_cast<std::size_t>(die)]);
    }
}

}  // namespace

// The list is empty also when the run stopped on a boot or read failure or found no log, since
// those are not noted.
std::vector<UnwrittenFile> ShowRDTResult(int slot, const StepContext& ctx, const std::string& programFolder) {
    Report report(slot, ctx);
    report.Run(programFolder);
    return std::move(report.Unwritten());
}

}  // namespace qx::station
