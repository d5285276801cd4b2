/*
 * Runs the download step for one slot. The bin files and buffer are checked first, the drive's
 * tables are collected into memory, and the system page and early-bad count are taken from them.
 * The diagnostic program's action 1 then runs, and the information page, tables, bin files and
 * extra table pages are written back. Each stage ends the step with false at its first failure, so
 * a failure after action 1 leaves the code blocks partly written. The program's error information,
 * read last into the scratch buffer, decides the result.
 */
#include "qxlib/firmware/firmware_download.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/file_open.h"
#include "qxlib/programs/bin_file_header.h"
#include "qxlib/base/byte_order.h"
#include "qxlib/firmware/code_block_pages.h"
#include "qxlib/transport/slot_transfer.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/diagnostics/diagnostic_steps.h"
#include "qxlib/firmware/firmware_upload.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/programs/gdp_param_area.h"
#include "qxlib/programs/info_page.h"
#include "qxlib/programs/program_boot.h"
#include "qxlib/firmware/remap_rows.h"
#include "qxlib/base/switches.h"
#include "qxlib/firmware/table_pages.h"
#include "qxlib/vendor_access/v_access.h"

namespace qx {
namespace {

constexpr int kActionErase = 1;
constexpr std::uint8_t kFlagDownload = 0x10;
constexpr std::size_t kSequenceAt = 44;        // firmware information record
constexpr std::size_t kErrorDumpBytes = 512;

bool FilesOpen(const BinFileList& binFiles) {
    // Each file is opened and closed only to prove it opens; at most kMaxBinFiles are tried.
    for (std::size_t i = 0; i < binFiles.Count && i < kMaxBinFiles; ++i) {
        std::FILE* f = platform::OpenRegularStream(binFiles.Names[i], "rb");
        if (!f) {
            DebugPrint("open bin file '%s' fail\r\n", binFiles.Names[i]);
            return false;
        }
        std::fclose(f);
    }
    return true;
}

// What can be checked before anything on the drive changes.
bool ReadyToWrite(const StepContext& ctx, const BinFileList& binFiles) {
    const std::size_t setBytes = PageSetBytes(ctx.config);
    // The buffer has to hold both a page set and the error information read at the end.
    if (setBytes == 0 || ctx.buffer.size() < std::max(setBytes, kGdpErrorInfoBufferSize)) return false;
    // Placement is tried on a copy, so binFiles itself is left as given.
    BinFileList placed = binFiles;
    PlaceBinFiles(ctx.config, placed, FirstBinFilePage(ctx.config));
    return BinAreaFits(ctx.config, placed) && FilesOpen(placed);
}

// Step 2: the previous sequence number, and the program running.
bool PreviousSequence(int slot, const StepContext& ctx, std::uint16_t* sequence) {
    std::array<std::uint8_t, kFirmwareInfoSize> info{};
    // The sequence is read little-endian at byte 44 of the firmware information; the program is
    // then booted and its boot flags are dropped.
    if (!VA_EnableVendorCmd(slot, 10) || !VA_ReadFirmwareInfo(slot, info)) return false;
    *sequence = get_le16(info.data() + kSequenceAt);
    std::uint8_t boot = 0;
    return BootGdpProgram(slot, ctx.config, ctx.settings, ctx.buffer, &boot, ctx.address);
}

}  // namespace

bool RunGdpType1Download(int slot, const StepContext& ctx) {
    std::uint8_t boot = 0;
    if (!BootGdpProgram(slot, ctx.config, ctx.settings, ctx.buffer, &boot, ctx.address)) return false;
    std::uint8_t status = 0;
    return VA_GDP_ExecProg(slot, kActionErase, static_cast<std::uint8_t>(boot | kFlagDownload), &status, false) &&
           status == kEraseDone;
}

void UseFirmwareTransferMode(int slot) {
    std::uint8_t mode = TransferModeOf(slot);
    // Other modes pass through unchanged; ForcePioTransfer overrides even the 1-to-2 swap.
    if (mode == 1) mode = 2;
    if (ForcePioTransfer) mode = 1;
    SetSlotTransferMode(slot, mode);
}

bool WriteFirmwareToCodeBlocks(int slot, const StepContext& ctx, std::uint16_t sequence, BinFileList& binFiles,
                               const DriveIdentity& identity, std::span<const std::uint8_t> tablePages) {
    // The information page is built in the scratch buffer and written as page 0 before the tables
    // and bin files.
    if (!BuildInfoPage(slot, ctx.config, binFiles, ctx.buffer, sequence)) return false;
    if (!WritePageToCodeBlocks(slot, ctx.config, 0, InfoPageFormat(ctx.config), ctx.buffer, PageSetSectors(ctx.config)))
        return false;
    if (!VP_WriteTables(slot, ctx, tablePages)) return false;
    if (!WriteBinFiles(slot, ctx, binFiles, identity)) return false;
    return IsLowPageModeActive(ctx.config) || WriteExtraTablePages(slot, ctx, tablePages);
}

bool DownloadFirmware(int slot, const StepContext& ctx, BinFileList& binFiles, const DriveIdentity& identity) {
    DeviceSlot* slotEntry = WritableSlot(slot);
    if (!slotEntry || !ReadyToWrite(ctx, binFiles)) return false;
    const FlashConfig& c = ctx.config;
    const std::size_t setBytes = PageSetBytes(c);
    std::vector<std::uint8_t> tables;
    try {
        // One zeroed page set per table set; a failed allocation ends the step before the drive is
        // touched.
        tables.assign(TableSetCount(c, ctx.settings) * setBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::uint16_t previous = 0;
    if (!PreviousSequence(slot, ctx, &previous)) return false;
    if (!CollectTablePages(slot, ctx, tables)) return false;

    DeviceSlot& s = *slotEntry;
    const std::span<const std::uint8_t> sets = tables;
    LearnSystemPage(slot, c, sets.subspan(SystemPageSet(c) * setBytes, setBytes), CurrentRemapShape().Kind);
    s.EarlyBadCount = 0;
    // With SkipEarlyBadCount set, the count stays 0.
    if (!SkipEarlyBadCount) s.EarlyBadCount = CountEarlyBad(c, sets.subspan(kEarlyBadSet * setBytes, setBytes));

    // The program starts again with the map table sized by the new count.
    if (!RunGdpType1Download(slot, ctx)) return false;
    UseFirmwareTransferMode(slot);
    // The new sequence is the old one plus one; the cast wraps 0xFFFF to 0.
    if (!WriteFirmwareToCodeBlocks(slot, ctx, static_cast<std::uint16_t>(previous + 1), binFiles, identity, tables))
        return false;
    // Bin files are read back only when the slot's dumps are on, and a failed read-back fails the
    // step.
    if (SlotDumpsOn(slot) && !ReadBackBinFiles(slot, ctx, binFiles)) return false;

    // The program's last word on the writes: an answer that never came is
    // no "no error", and fails the step like any other failed command.
    if (!VA_ReadGdpErrorInfo(slot, ctx.buffer)) return false;
    // Only the first byte decides; otherwise 512 bytes are dumped under the drive's serial number.
    if (ctx.buffer[0] == 0) return true;
    const std::string name = "16_" + std::string(identity.serialNumber) + ".txt";
    WriteDebugDump(slot, name.c_str(), ctx.buffer.data(), kErrorDumpBytes);
    return false;
}

}  // namespace qx
