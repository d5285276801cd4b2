/*
 * Keeps a drive's erase-count tables and SMART page in its slot before production. Both functions
 * check the slot and the caller's buffer, take the drive into its firmware, then read through that
 * buffer and copy into the slot's kept area, overwriting the buffer. The erase-count copy first
 * reads one sector of channel 0, bank 0 to learn how many sectors every table needs.
 */
#include "qxlib/tables/kept_data.h"

#include <algorithm>
#include <cstring>

#include "qxlib/transport/ata_scsi_commands.h"
#include "qxlib/base/byte_order.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/vendor_access/firmware_mode.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/vendor_access/v_access.h"
#include "qxlib/transport/vendor_builders.h"

namespace qx {
namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kTableBytes = 128 * 1024;
constexpr std::size_t kTableHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 4;

}  // namespace

int BackupEraseCounts(int slot, const FlashConfig& config, std::span<std::uint8_t> buffer, int /*reserved*/) {
    DeviceSlot* slotEntry = WritableSlot(slot);
    if (!slotEntry || buffer.size() < kTableBytes) return 0;
    DeviceSlot& s = *slotEntry;
    // The kept area must hold 4 channels of 16 rows at 128 KB each, 8 MB in all.
    if (!s.KeptEraseCounts || s.KeptEraseCounts.size() < kKeptEraseChannels * kKeptEraseRows * kTableBytes) return 0;
    EnterFirmwareMode(slot, config, buffer);

    // Each bank contributes DiesPerCe rows: 2 banks with 2 dies give rows 0..3.
    const unsigned rows = unsigned{config.BankCount} * config.FlashGeometry.DiesPerCe;
    // A table that could not be read must not be kept: pre-format would
    // write whatever the buffer held over the drive's counts.
    const auto unread = [](unsigned channel, unsigned row) {
        DebugPrint("FAILED(BackupEraseCounts) channel %u, bank %u: erase counts not kept\r\n", channel, row);
        return 0;
    };
    if (!VA_ReadEraseCountTable(slot, buffer.data(), 1, 0, 0)) return unread(0, 0);
    // The 8-byte header and 4 bytes an entry, in whole sectors; a header
    // claiming more than the buffer holds is read as far as the buffer goes.
    const std::size_t entries = get_le16(&buffer[4]);
    // The entry count is the little-endian word at header offset 4. Example: 100 entries give 408
    // bytes, one sector; 0x8000 entries give 131080 bytes, capped to 131072, 256 sectors.
    const std::size_t bytes = std::min(kTableBytes, entries * kEntryBytes + kTableHeaderBytes);
    const int sectors = static_cast<int>((bytes + kSector - 1) / kSector);

    for (unsigned i = 0; i < rows && i < kKeptEraseRows; ++i) {
        for (unsigned j = 0; j < config.ChannelCount && j < kKeptEraseChannels; ++j) {
            if (!VA_ReadEraseCountTable(slot, buffer.data(), sectors, static_cast<std::uint8_t>(j),
                                        static_cast<std::uint8_t>(i)))
                return unread(j, i);
            // Tables are stored channel-major at (channel × 16 + row) × 128 KB. The whole 128 KB
            // is copied, so bytes past the sectors just read are whatever the buffer held before.
            std::memcpy(s.KeptEraseCounts.data() + (std::size_t{j} * kKeptEraseRows + i) * kTableBytes,
                        buffer.data(), kTableBytes);
        }
    }
    return 1;
}

bool BackupSmartInfo(int slot, const FlashConfig& config, std::span<std::uint8_t> buffer) {
    DeviceSlot* slotEntry = WritableSlot(slot);
    if (!slotEntry || buffer.size() < kSector) return false;
    DeviceSlot& s = *slotEntry;
    if (!s.KeptSmartPage || s.KeptSmartPage.size() < kKeptSmartPageSize) return false;
    EnterFirmwareMode(slot, config, buffer);

    if (s.UsbPath) {
        if (VC_SYS_USB_GetSMARTInfo(slot, buffer.data(), 1) != 1) {
            DebugPrint("VC_SYS_USB_GetSMARTInfo Fail!\n");
            return false;
        }
    } else if (ATA_SmartReadData(slot, buffer.data(), 1) != 1) {
        DebugPrint("Please make sure that BIOS enable the S.M.A.R.T function!\n");
        return false;
    }
    // Only the first 512 bytes of the answer are kept.
    std::memcpy(s.KeptSmartPage.data(), buffer.data(), kKeptSmartPageSize);
    return true;
}

}  // namespace qx
