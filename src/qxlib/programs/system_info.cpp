/*
 * Reads a drive's system information into records the caller passes in. ReadSystemInfo fetches the
 * memory image with a vendor memory read and copies it out. It takes the slot's code block numbers
 * from it, parses the header texts and flash record with ParseSystemInfo, and decodes the flash
 * geometry while keeping the bank map the image gave. It then reads a page from each code block in
 * turn; the first page that passes the information-page header check overrides the configuration
 * and fills the bin file list. The code block numbers must be in the slot before that loop,
 * because the loop reads them back from the slot.
 */
#include "qxlib/programs/system_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "qxlib/base/build_variant.h"
#include "qxlib/base/byte_order.h"
#include "qxlib/transport/slot_transfer.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/programs/info_page.h"
#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/programs/sys_bin_header.h"
#include "qxlib/vendor_access/v_access.h"
#include "qxlib/transport/vendor_builders.h"

namespace qx {
namespace {

constexpr std::size_t kCodeBlocksAt = 0x510;
// ParseSystemInfo reads up to the end of the geometry record, so any shorter image is ignored.
constexpr std::size_t kParsedUpTo = kSysBinGeometryAt + kSysBinGeometrySize;
constexpr std::uint8_t kCodeMemorySpace = 3;
constexpr int kImageSectors = 8;
constexpr std::uint8_t kInfoPageEccMode = 3;

// Returns 0 or 1, so each parse clears an option as well as sets it.
std::uint8_t Flag(std::uint8_t byte, std::uint8_t mask) { return (byte & mask) ? 1 : 0; }

template <std::size_t N>
void TakeText(char (&field)[N], std::span<const std::uint8_t> image, std::size_t at) {
    std::memcpy(field, &image[at], N - 1);
    field[N - 1] = '\0';
}

// These interface codes send the synchronous timings into ToggleTMC; any other code sends them
// into ONFITMC.
bool IsToggleInterface(std::uint8_t i) { return i == 1 || i == 3 || i == 5 || i == 6 || i == 7; }

// The model tells the generation of the code-block page layout.
void TakeLayoutGeneration(FlashConfig& config, std::string_view model) {
    // Only the first three characters count; a model outside both lists leaves the options and
    // header texts as they were.
    model = model.substr(0, 3);
    const bool v40 = model == "843" || model == "844" || model == "840";
    const bool v50 = model == "849" || model == "818" || model == "810";
    if (!v40 && !v50) return;
    config.Options[kOptV50Pages] = config.Options[kOptV50BinPages] = v50 ? 1 : 0;
    CopyFixedText(config.BlocksHeaderText, v50 ? "LDBK BLOCKS V50" : "LDBK BLOCKS V40");
    CopyFixedText(config.ConfigHeaderText, v50 ? "LDBK CONFIG V50" : "LDBK CONFIG V40");
}

// DecodeFlashGeometry may replace BankMap, so the map taken from the image is saved and put back
// afterwards.
void DecodeKeepingBankMap(FlashConfig& config) {
    const auto bankMap = config.FlashGeometry.BankMap;
    DecodeFlashGeometry(config, config.FlashGeometry);
    config.FlashGeometry.BankMap = bankMap;
}

}  // namespace

void CopyCodeBlockNumbers(int slot, std::span<const std::uint8_t> image) {
    DeviceSlot* s = WritableSlot(slot);
    // The size check covers four little-endian 16-bit numbers from 0x510; with no writable slot or
    // a short image, the numbers stay as they were.
    if (!s || image.size() < kCodeBlocksAt + 8) return;
    auto& blocks = s->CodeBlocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = get_le16(&image[kCodeBlocksAt + 2 * i]);
}

void ParseSystemInfo(int slot, FlashConfig& config, SystemInfo& info, std::span<const std::uint8_t> image) {
    // A too-short image returns before any field is touched, leaving info and config unchanged.
    if (image.size() < kParsedUpTo) return;
    TakeText(info.HeaderFwVersion, image, 0x306);
    TakeText(info.HeaderModel, image, 0x324);
    TakeText(info.HeaderVariant, image, 0x329);
    TakeText(info.HeaderInfoText, image, 0x330);
    std::copy_n(image.begin() + kSysBinHeaderAt, info.SystemHeaderCopy.size(), info.SystemHeaderCopy.begin());

    const std::uint8_t* r = &image[kSysBinRecordAt];
    config.FlashTypeWord = get_le16(r);
    config.FlashInterface = r[2] & 0x0F;
    config.FlashModeFlag = Flag(r[2], 0x20);
    config.ChannelCount = r[3];
    config.BankCount = r[4];
    config.EccMode = r[5];
    config.SizeCode = r[7];
    config.CeCount = r[11];
    config.Options[kOptScramble] = Flag(r[9], 0x10);
    config.Options[kOptRemap] = Flag(r[9], 0x20);
    config.Options[kOptPageOption] = Flag(r[10], 0x20);
    config.Options[kOptNoDeviceSleep] = Flag(r[10], 0x40);
    // The utility has no DLL phase adjustment to take.
    if constexpr (!kUtilityBuild) config.Options[kOptDllPhaseAdjust] = Flag(r[10], 0x80);
    // ECC mode 1 selects pair 0, mode 2 pair 1 and anything else pair 2; the two thresholds go to
    // that index and to the one three after it. Example: mode 2 writes BchThresholds[1] and
    // BchThresholds[4].
    const std::size_t pair = config.EccMode == 1 ? 0 : config.EccMode == 2 ? 1 : 2;
    config.BchThresholds[pair] = r[0x20];
    config.BchThresholds[pair + 3] = r[0x21];
    config.WearLevelFrequency = r[0x22];
    config.SecurityCounter = r[0x23];
    std::copy_n(&image[kSysBinBankMapAt], config.FlashGeometry.BankMap.size(), config.FlashGeometry.BankMap.begin());

    const std::uint8_t* g = &image[kSysBinGeometryAt];
    // The same seven bytes fill both asynchronous timing arrays; the synchronous bytes fill
    // SyncTiming and the array chosen by the interface type.
    std::copy_n(g + 0x10, 7, config.AsyncTiming.begin());
    std::copy_n(g + 0x10, 7, config.AsynTMC.begin());
    config.FwFlagsA = g[0x17];
    std::copy_n(g + 0x18, 7, config.SyncTiming.begin());
    std::copy_n(g + 0x18, 7, IsToggleInterface(config.FlashInterface) ? config.ToggleTMC.begin() : config.ONFITMC.begin());
    config.ExtraBlocks = get_le16(g + 0x28);
    config.DieOffset = get_le16(g + 0x2A);
    if (DeviceSlot* s = WritableSlot(slot)) {
        s->LaterBadBlockFirst = get_le16(g + 0x2C);
        s->LaterBadBlockOther = get_le16(g + 0x2E);
    }
    config.DriverSetting = g[0x32];
    config.RovidaSSD = g[0x33];
    // Runs last because it reads HeaderModel, which is filled at the top.
    TakeLayoutGeneration(config, FixedTextView(info.HeaderModel));
}

bool ReadSystemInfo(int slot, FlashConfig& config, BinFileList& binFiles, SystemInfo& info,
                    std::span<std::uint8_t> buffer, std::span<std::uint8_t> imageCopy) {
    // Cleared first, so any early return reports that no information page was found.
    info.InfoPageFound = false;
    if (buffer.size() < kSystemInfoBufferBytes) return false;
    // Any result other than 1 is treated as a failed read.
    if (VC_ReadMemory(slot, kCodeMemorySpace, 0, buffer.data(), kImageSectors) != 1) return false;
    const std::span<const std::uint8_t> image = buffer.first(kSystemImageBytes);
    std::copy_n(image.begin(), std::min(imageCopy.size(), image.size()), imageCopy.begin());
    CopyCodeBlockNumbers(slot, image);
    ParseSystemInfo(slot, config, info, image);
    DecodeKeepingBankMap(config);

    // The numbers are read back from the slot, where CopyCodeBlockNumbers has just put them.
    const auto blocks = SlotOf(slot).CodeBlocks;
    for (const std::uint16_t block : blocks) {
        // Cleared before each read, so no bytes from the memory image or an earlier page remain.
        std::fill_n(buffer.begin(), kSystemInfoBufferBytes, std::uint8_t{0});
        // Each block is passed both halved and as it is; a failed read moves on to the next block.
        if (!VA_FW_ReadFlashPages(slot, config, 0, static_cast<std::uint16_t>(block / 2), block, 0, kInfoPageEccMode,
                                  config.Options[kOptV50Pages], buffer, kImageSectors))
            continue;
        // Every page read is dumped under the same name, so the file holds the last one.
        WriteDebugDump(slot, "sysread.raw", buffer.data(), kSystemImageBytes);
        if (!IsInfoPageHeader(config, buffer)) continue;
        ParseInfoPageFlashInfo(config, buffer);
        ParseInfoPageMisc(config, buffer);
        ParseInfoPageBinTable(binFiles, buffer);
        // The page's type word is the one the drive was written with.
        DecodeKeepingBankMap(config);
        info.InfoPageFound = true;
        return true;
    }
    // The memory image's header record carries the extended size code.
    config.SizeCode = PackFlashSizeCode(config);
    return true;
}

}  // namespace qx
