/*
 * Loads a controller program image from a file and starts it on one slot. Boot runs three steps in
 * order, enabling vendor mode 10, sending the image with DownloadProgramImage and jumping to it,
 * and stops at the first one that fails. The public entry points differ only in the image path and
 * in whether they report boot flags. The download writes the image in chunks at the given address
 * and reads each chunk back into the same buffer, so the dumps written afterwards hold what the
 * controller returned.
 */
#include "qxlib/programs/program_boot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_open.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/programs/gdp_param_area.h"
#include "qxlib/settings/global_parameter.h"
#include "qxlib/programs/program_header.h"
#include "qxlib/programs/program_paths.h"
#include "qxlib/transport/slot_transfer.h"
#include "qxlib/vendor_access/v_access.h"

namespace qx {
namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kUdmaChunk = 64 * 1024;
constexpr std::size_t kPioChunk = 32 * 1024;
constexpr std::uint8_t kDownloadMode = 10;

// Names the per-download dumps; shared by all slots, wrapping at 256.
std::atomic<std::uint8_t> g_downloadCounter{0};

// The caller sizes and fills image beforehand, so a short file leaves the fill after its end and a
// long file is cut at image.size(); the result is true once the file opens.
bool ReadImage(const std::string& path, std::vector<std::uint8_t>& image) {
    std::FILE* f = platform::OpenRegularStream(path, "rb");
    if (!f) return false;
    std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    return true;
}

// Compares the four bytes at kKindTagAt with the diagnostic and test tags.
bool IsParameterImage(const std::vector<std::uint8_t>& image) {
    const std::uint8_t* tag = image.data() + kKindTagAt;
    return std::memcmp(tag, kDiagnosticTag, 4) == 0 || std::memcmp(tag, kTestTag, 4) == 0;
}

// Written whatever the dump switch says: engineers ask for it by its own
// setting. Like a dump, one not written is noted with the slot, never a
// failed download.
void WriteModifiedImage(int slot, const std::vector<std::uint8_t>& image) {
    WriteDumpFile(slot, "M_GDP.raw", image.data(), image.size());
}

bool Boot(int slot, const FlashConfig& config, const GlobalParameter& settings, std::span<std::uint8_t> imageCopy,
          const std::string& path, std::uint32_t address) {
    // && stops at the first false, so the jump happens only after a successful download.
    return VA_EnableVendorCmd(slot, kDownloadMode) &&
           DownloadProgramImage(slot, config, settings, imageCopy, path, address) && VA_JumpToPRAM(slot);
}

bool BootWithFlags(int slot, const FlashConfig& config, const GlobalParameter& settings,
                   std::span<std::uint8_t> imageCopy, std::uint8_t* bootFlags, const std::string& path,
                   std::uint32_t address) {
    // The flags are cleared before booting, so a failed boot reports 0.
    if (bootFlags) *bootFlags = 0;
    if (!Boot(slot, config, settings, imageCopy, path, address)) return false;
    if (bootFlags && config.HalfPages) *bootFlags = kBootFlagHalfPages;
    return true;
}

}  // namespace

bool DownloadProgramImage(int slot, const FlashConfig& config, const GlobalParameter& settings,
                          std::span<std::uint8_t> imageCopy, const std::string& path, std::uint32_t address) {
    std::vector<std::uint8_t> image(kProgramImageSize, kProgramImageFill);
    if (!ReadImage(path, image)) return false;
    // The buffer is patched before sending, parameter area first and map table after; only then is
    // it copied into imageCopy, so for other images imageCopy keeps whatever the caller put there.
    if (IsParameterImage(image)) {
        PatchGdpParamArea(slot, config, settings, image);
        PatchMapTableBlock(slot, config, image, kMapTableVersion);
        std::copy_n(image.begin(), std::min(image.size(), imageCopy.size()), imageCopy.begin());
    }
    // Example: transfer mode 2 gives 64 KB chunks, which is 128 sectors, and any other mode 32 KB,
    // or 64 sectors; rounding up covers a chunk that is not a whole number of sectors.
    const std::size_t chunk = TransferModeOf(slot) == 2 ? kUdmaChunk : kPioChunk;
    const int sectors = static_cast<int>((chunk + kSector - 1) / kSector);
    for (std::size_t offset = 0; offset < image.size(); offset += chunk) {
        // Each chunk goes to address plus its offset in the image.
        const auto at = static_cast<std::uint32_t>(address + offset);
        if (!VA_WriteCodeToMem(slot, image.data() + offset, sectors, at)) return false;
        VA_ReadCodeFromMem(slot, image.data() + offset, sectors, at);
    }
    char name[32];
    // fetch_add gives each download its own number even when several slots download at once, until
    // the counter wraps; the number prints with at least two digits, as in "11_WCM_07.raw".
    std::snprintf(name, sizeof name, "11_WCM_%2.2d.raw", g_downloadCounter.fetch_add(1));
    WriteDebugDump(slot, name, imageCopy.data(), std::min(imageCopy.size(), kProgramImageSize));
    WriteDebugDump(slot, "11_WCM.raw", image.data(), image.size());
    if (settings.EnBuildModifiedGDP) WriteModifiedImage(slot, image);
    return true;
}

bool BootGdpProgram(int slot, const FlashConfig& config, const GlobalParameter& settings,
                    std::span<std::uint8_t> imageCopy, std::uint8_t* bootFlags, std::uint32_t address) {
    return BootWithFlags(slot, config, settings, imageCopy, bootFlags, GdpImagePath(), address);
}

bool BootOldGdpProgram(int slot, const FlashConfig& config, const GlobalParameter& settings,
                       std::span<std::uint8_t> imageCopy, std::uint8_t* bootFlags, std::uint32_t address) {
    return BootWithFlags(slot, config, settings, imageCopy, bootFlags, kOldGdpImageName, address);
}

bool BootTestProgram(int slot, const FlashConfig& config, const GlobalParameter& settings,
                     std::span<std::uint8_t> imageCopy, std::uint32_t address) {
    return Boot(slot, config, settings, imageCopy, TestImagePath(), address);
}

}  // namespace qx
