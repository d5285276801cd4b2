/*
 * Moves the later-bad lists between a drive and a text file. GetLaterTable boots the program and
 * takes the two list blocks from the system page of the first code block. WriteLists then, for
 * each bank and die, reads the list with ReadList, writes its lines, dumps it and copies it into
 * the slot's LaterBadPages. PutLaterTable parses the whole text into a system page and list pages
 * before touching the drive. It then rewrites each code block with RewriteCodeBlock and erases and
 * writes each list block. Each helper stops with false at its first failed command or write.
 */
#include "qxlib/firmware/later_table_drive.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/file_open.h"
#include "qxlib/base/byte_order.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/firmware/code_block_pages.h"
#include "qxlib/programs/code_block_tags.h"
#include "qxlib/transport/slot_transfer.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/diagnostics/diagnostic_steps.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/settings/flash_geometry.h"
#include "qxlib/firmware/later_table_text.h"
#include "qxlib/programs/program_boot.h"
#include "qxlib/firmware/table_text.h"
#include "qxlib/vendor_access/v_access.h"

namespace qx {
namespace {

// Page numbers within a code block and within a list block; the defect page and a list's page are
// both page 1.
constexpr std::uint16_t kInfoPage = 0;
constexpr std::uint16_t kDefectPage = 1;
constexpr std::uint16_t kSystemPage = 4;
constexpr std::uint16_t kListPage = 1;
constexpr std::size_t kFirstBlockAt = 16;
constexpr std::size_t kOtherBlockAt = 20;
// The size of every list buffer and of each list's place in LaterBadPages.
constexpr std::size_t kListBytes = 128 * 1024;
constexpr std::uint8_t kCodeBlockCe = 0;

bool Boot(int slot, const StepContext& ctx) {
    std::uint8_t boot = 0;
    return BootGdpProgram(slot, ctx.config, ctx.settings, ctx.buffer, &boot, ctx.address);
}

bool ReadPage(int slot, const FlashConfig& c, std::uint8_t ce, std::uint16_t block, std::uint16_t page,
              const CodeBlockPageFormat& f, std::span<std::uint8_t> into) {
    return VA_ReadFlashPages(slot, c, c.ChannelCount, ce, block, page, f.EccMode, f.Option, into,
                             f.SectorsPerPageByte, false);
}

bool WritePage(int slot, const FlashConfig& c, std::uint8_t ce, std::uint16_t block, std::uint16_t page,
               const CodeBlockPageFormat& f, std::span<std::uint8_t> from) {
    return VA_WriteFlashPages(slot, c, c.ChannelCount, ce, block, page, f.EccMode, f.Option, from,
                              PageSetSectors(c), f.SectorsPerPageByte);
}

bool Put(std::FILE* f, const std::string& text) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }

// Reads one list block from page 1 on; every channel keeps its last tagged
// page. Returns the pages read, 0 on a failed read.
unsigned ReadList(int slot, const FlashConfig& c, std::uint8_t ce, std::uint16_t block, std::vector<std::uint8_t>& work) {
    const std::size_t pageBytes = std::size_t{c.FlashGeometry.SectorsPerPage} * 512;
    std::vector<std::uint8_t> page(kListBytes);
    // Channels whose pages never carry the tag stay zero.
    std::fill(work.begin(), work.end(), std::uint8_t{0});
    // Each page is read whole. For example, tagged pages 1 and 2 followed by an untagged page 3
    // return 3. The loop also ends at the block's last page, so with 64 pages per block the last
    // read is page 63. Since q starts at 1, a return of 0 means only a failed read.
    unsigned q = 1;
    for (;; ++q) {
        std::fill(page.begin(), page.end(), std::uint8_t{0});
        if (!ReadPage(slot, c, ce, block, static_cast<std::uint16_t>(q), TablePageFormat(c), page)) return 0;
        bool any = false;
        for (std::size_t ch = 0; ch < c.ChannelCount; ++ch) {
            const auto copy = std::span(page).subspan(ch * pageBytes, pageBytes);
            if (!HasCodeBlockTag(copy, kLaterBadTableTag)) continue;
            std::copy(copy.begin(), copy.end(), work.begin() + static_cast<std::ptrdiff_t>(ch * pageBytes));
            any = true;
        }
        if (!any || q + 1u >= c.FlashGeometry.PagesPerBlock) break;
    }
    return q;
}

// Pages 0 and 1 stay, the block is erased, the system page goes to page 4.
bool RewriteCodeBlock(int slot, const FlashConfig& c, std::uint16_t block, std::span<std::uint8_t> systemPages) {
    const std::size_t bytes = PageSetBytes(c);
    std::vector<std::uint8_t> info(bytes, 0), defects(bytes, 0);
    const CodeBlockPageFormat infoFormat = InfoPageFormat(c), tableFormat = TablePageFormat(c);
    // Pages 0 and 1 are read before the erase wipes them; a failure after the erase leaves the
    // block erased or partly written.
    return ReadPage(slot, c, kCodeBlockCe, block, kInfoPage, infoFormat, info) &&
           ReadPage(slot, c, kCodeBlockCe, block, kDefectPage, tableFormat, defects) &&
           VA_EraseFlashBlock(slot, c.ChannelCount, kCodeBlockCe, block) &&
           WritePage(slot, c, kCodeBlockCe, block, kInfoPage, infoFormat, info) &&
           WritePage(slot, c, kCodeBlockCe, block, kDefectPage, tableFormat, defects) &&
           WritePage(slot, c, kCodeBlockCe, block, kSystemPage, tableFormat, systemPages);
}

struct ListBlocks {
    std::uint16_t first;   // the first bank's list
    std::uint16_t other;   // the other banks' lists
};

// The text of every bank and die, each list read from the drive as its lines
// are due. False at the first failed read or write.
bool WriteLists(int slot, DeviceSlot& s, const FlashConfig& c, ListBlocks blocks, int variant, std::FILE* f) {
    const std::size_t bytes = PageSetBytes(c);
    const std::size_t pageBytes = std::size_t{c.FlashGeometry.SectorsPerPage} * 512;
    if (!Put(f, TableTextVersionLine(variant))) return false;
    std::vector<std::uint8_t> work(kListBytes);
    const unsigned dies = c.FlashGeometry.DiesPerCe;
    // Banks are capped by BankMap's size, since each bank's CE comes from it.
    for (unsigned i = 0; i < c.BankCount && i < c.FlashGeometry.BankMap.size(); ++i) {
        for (unsigned j = 0; j < dies; ++j) {
            const auto list =
                static_cast<std::uint16_t>(i == 0 && j == 0 ? blocks.first : blocks.other + (j % dies) * c.DieOffset);
            // Each list opens with its bank, die and list-block lines, then has one line per
            // channel.
            if (!Put(f, "B#0" + std::string(1, static_cast<char>('0' + i)) + "\r\nD#0" +
                            std::string(1, static_cast<char>('0' + j)) + "\r\nS#" + Hex4(list) + "\r\n"))
                return false;
            const unsigned q = ReadList(slot, c, c.FlashGeometry.BankMap[i], PlaneBlockToBlock(list, c), work);
            if (q == 0) return false;
            for (std::size_t ch = 0; ch < c.ChannelCount; ++ch)
                if (!Put(f, LaterChannelLine(ch, std::span(work).subspan(ch * pageBytes, pageBytes)) + "\r\n"))
                    return false;
            char name[32];
            // The name holds bank, die and the last page read minus one: bank 0, die 1 and q 3
            // give "03_0001002.raw".
            std::snprintf(name, sizeof name, "03_%2.2u%2.2u%3.3u.raw", i, j, q - 1);
            WriteDebugDump(slot, name, work.data(), bytes);
            // There are two places per bank, so bank 1 die 1 lands at 3 x 128 KB. The copy is
            // skipped when LaterBadPages is missing or too short.
            const std::size_t at = (std::size_t{i} * 2 + j) * kListBytes;
            if (s.LaterBadPages && at + kListBytes <= s.LaterBadPages.size())
                std::copy(work.begin(), work.end(), s.LaterBadPages.data() + at);
        }
        // A blank line closes each bank.
        if (!Put(f, "\r\n")) return false;
    }
    return true;
}

}  // namespace

bool GetLaterTable(int slot, const StepContext& ctx, const char* path, int variant) {
    const FlashConfig& c = ctx.config;
    const std::size_t bytes = PageSetBytes(c);
    DeviceSlot* slotEntry = WritableSlot(slot);
    // A bytes value above kListBytes is refused, because ReadList reads page sets into buffers of
    // that size.
    if (!slotEntry || bytes == 0 || bytes > kListBytes || ctx.buffer.size() < bytes) return false;
    if (!Boot(slot, ctx)) return false;
    if (!ReadPage(slot, c, kCodeBlockCe, slotEntry->CodeBlocks[0], kSystemPage, TablePageFormat(c), ctx.buffer))
        return false;
    if (!HasCodeBlockTag(ctx.buffer, kSystemPageTag)) return false;
    // Both list blocks are little-endian, at bytes 16 and 20 of channel 0's copy of the system
    // page.
    const ListBlocks blocks{get_le16(&ctx.buffer[kFirstBlockAt]), get_le16(&ctx.buffer[kOtherBlockAt])};
    if (!path) return true;
    int err = 0;
    std::FILE* f = platform::OpenRegularStream(path, "wb", &err);
    if (!f) {
        DebugPrint("GetLaterTable: cannot create '%s': %s\r\n", path, platform::FileErrorText(err).c_str());
        return false;
    }
    // What was written before a failure stays in the file.
    const bool done = WriteLists(slot, *slotEntry, c, blocks, variant, f);
    // The file is closed even after a failure, and a failed close also fails the call.
    const bool closed = std::fclose(f) == 0;
    if (done && !closed) DebugPrint("GetLaterTable: '%s' not written whole\r\n", path);
    return done && closed;
}

bool PutLaterTable(int slot, const StepContext& ctx, const char* path, int variant) {
    (void)variant;   // the text's version line is skipped, not checked
    const FlashConfig& c = ctx.config;
    const std::size_t bytes = PageSetBytes(c);
    if (!IsSlot(slot) || bytes == 0 || ctx.buffer.size() < bytes) return false;
    // The whole text is read and checked before the drive is touched: a file
    // that is not there or cannot be read to its end is a failure, never a
    // put of nothing.
    LaterTableBlocks blocks;
    std::vector<LaterListWrite> lists;
    // With a null path nothing is parsed, and only the boot below happens.
    if (path) {
        const platform::FileRead file = platform::ReadRegularFile(path);
        if (!file.IsRead()) {
            DebugPrint("PutLaterTable: cannot read '%s': %s\r\n", path,
                       file.status == platform::FileRead::Status::Missing ? "no such file" : file.Reason().c_str());
            return false;
        }
        if (!ParseLaterTableText(c, file.bytes, blocks, lists)) return false;
    }

    if (!Boot(slot, ctx)) return false;
    if (!path) return true;
    const DeviceSlot& s = SlotOf(slot);
    // Every code block gets the same new system page before any list block is touched.
    for (std::size_t i = 0; i < s.CodeBlockCount && i < s.CodeBlocks.size(); ++i)
        if (!RewriteCodeBlock(slot, c, s.CodeBlocks[i], blocks.systemPages)) return false;
    for (std::size_t k = 0; k < lists.size(); ++k) {
        LaterListWrite& list = lists[k];
        // The block comes from the parsed list blocks by bank and die, and is erased and written
        // at CE list.bank.
        const std::uint16_t block = PlaneBlockToBlock(blocks.listBlocks[list.bank][list.die], c);
        if (!VA_EraseFlashBlock(slot, c.ChannelCount, list.bank, block) ||
            !WritePage(slot, c, list.bank, block, kListPage, TablePageFormat(c), list.pages))
            return false;
        // Each dump holds one page set; only the last list's dump is named 07.
        WriteDebugDump(slot, k + 1 < lists.size() ? "06_LTP.raw" : "07_LTP.raw", list.pages.data(), bytes);
    }
    return true;
}

}  // namespace qx
