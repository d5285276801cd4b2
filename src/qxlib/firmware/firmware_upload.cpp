/*
 * Reads code blocks back from a drive into dump files. ReadBackTablePages dumps each table page of
 * four code blocks. ReadBackBinFiles writes every bin file's pages, from each code block, into one
 * raw file per channel. UploadFirmware boots the program, sets the transfer mode, places the bin
 * files and runs both read-backs in turn. Each read-back boots the program again itself, so either
 * can run alone, and both need a scratch buffer of at least one page set.
 */
#include "qxlib/firmware/firmware_upload.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file_open.h"
#include "qxlib/firmware/bin_file_pages.h"
#include "qxlib/firmware/code_block_pages.h"
#include "qxlib/transport/slot_transfer.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/diagnostics/diagnostic_steps.h"
#include "qxlib/firmware/firmware_download.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/programs/info_page.h"
#include "qxlib/programs/program_boot.h"
#include "qxlib/base/switches.h"
#include "qxlib/vendor_access/v_access.h"

namespace qx {
namespace {

constexpr std::uint16_t kNormalFirstBinPage = 8;
constexpr std::uint16_t kNormalTablePages[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::size_t kLowPageTablePages = 10;   // TablePageList[0..9]
constexpr std::size_t kCodeBlockIndices = 4;
// All code block reads here are at CE 0.
constexpr std::uint8_t kCe = 0;

// Streams close when their holder goes away, so an early return in the middle of a bin file leaves
// none open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool Boot(int slot, const StepContext& ctx) {
    std::uint8_t boot = 0;
    return BootGdpProgram(slot, ctx.config, ctx.settings, ctx.buffer, &boot, ctx.address);
}

std::vector<std::uint16_t> TablePagesToRead(const FlashConfig& config) {
    // Low-page mode reads the first ten entries of TablePageList, which must hold that many.
    if (!IsLowPageModeActive(config)) return {std::begin(kNormalTablePages), std::end(kNormalTablePages)};
    return {config.TablePageList.begin(), config.TablePageList.begin() + kLowPageTablePages};
}

}  // namespace

bool UploadFirmware(int slot, const StepContext& ctx, BinFileList& binFiles) {
    if (!Boot(slot, ctx)) return false;
    UseFirmwareTransferMode(slot);
    // Bin pages are placed from page 8 whatever the page mode.
    PlaceBinFiles(ctx.config, binFiles, kNormalFirstBinPage);
    return ReadBackTablePages(slot, ctx) && ReadBackBinFiles(slot, ctx, binFiles);
}

bool ReadBackTablePages(int slot, const StepContext& ctx) {
    const FlashConfig& c = ctx.config;
    if (!IsSlot(slot) || ctx.buffer.size() < PageSetBytes(c)) return false;
    KeepSlotDumpsOn(slot);
    if (!Boot(slot, ctx)) return false;
    const DeviceSlot& s = SlotOf(slot);
    for (const std::uint16_t page : TablePagesToRead(c)) {
        // Page 0 is read in the information page format, the others in the table format.
        const CodeBlockPageFormat f = page == 0 ? InfoPageFormat(c) : TablePageFormat(c);
        // This always reads CodeBlocks[0] to [3], whatever CodeBlockCount is.
        for (std::size_t index = 0; index < kCodeBlockIndices; ++index) {
            if (!VA_ReadFlashPages(slot, c, c.ChannelCount, kCe, s.CodeBlocks[index], page, f.EccMode, f.Option,
                                   ctx.buffer, f.SectorsPerPageByte, false))
                return false;
            char name[32];
            // For example, index 1 and page 3 are dumped as "10_TPR_01_03.raw".
            std::snprintf(name, sizeof name, "10_TPR_%2.2u_%2.2u.raw", static_cast<unsigned>(index),
                          static_cast<unsigned>(page));
            WriteDebugDump(slot, name, ctx.buffer.data(), PageSetBytes(c));
        }
    }
    return true;
}

bool ReadBackBinFiles(int slot, const StepContext& ctx, const BinFileList& binFiles) {
    const FlashConfig& c = ctx.config;
    // Bytes in one channel's page, 512 per sector.
    const std::size_t pageBytes = std::size_t{c.FlashGeometry.SectorsPerPage} * 512;
    if (!IsSlot(slot) || ctx.buffer.size() < PageSetBytes(c)) return false;
    if (!Boot(slot, ctx)) return false;
    const DeviceSlot& s = SlotOf(slot);
    const CodeBlockPageFormat f = BinPageFormat(c);
    for (std::size_t b = 0; b < s.CodeBlockCount && b < s.CodeBlocks.size(); ++b) {
        const std::uint16_t block = s.CodeBlocks[b];
        for (std::size_t k = 0; k < binFiles.Count && k < kMaxBinFiles; ++k) {
            std::vector<File> files;
            for (unsigned ch = 0; ch < c.ChannelCount; ++ch) {
                char name[32];
                // The name is file, block and channel in hex: file 0, block 0x12 and channel 1
                // give "UP001201.raw".
                std::snprintf(name, sizeof name, "UP%2.2X%2.2X%2.2X.raw", static_cast<unsigned>(k), unsigned{block}, ch);
                files.emplace_back(platform::OpenRegularStream(name, "wb"));
                if (!files.back()) {
                    DebugPrint("######### - ReadBackBinFiles - Cannot create %s!\r\n", name);
                    return false;
                }
            }
            // Each read fetches every channel's copy of the page; channel ch's part starts at ch
            // times the page bytes.
            for (std::size_t p = 0; p < binFiles.Placements[k].PageCount; ++p) {
                const auto page = BinFilePage(c, binFiles, k, p);
                if (!page || !VA_ReadFlashPages(slot, c, c.ChannelCount, kCe, block, *page, f.EccMode, f.Option,
                                                ctx.buffer, f.SectorsPerPageByte, false))
                    return false;
                // A short write fails the read-back, and the files made so far stay.
                for (unsigned ch = 0; ch < c.ChannelCount; ++ch)
                    if (std::fwrite(ctx.buffer.data() + ch * pageBytes, 1, pageBytes, files[ch].get()) != pageBytes)
                        return false;
            }
        }
    }
    return true;
}

}  // namespace qx
