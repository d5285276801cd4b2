#include "station/flash_part_list.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/file_bytes.h"
#include "platform/file_open.h"
#include "qxlib/base/debug_print.h"
#include "station/flash_part_line.h"
#include "ui/profile_ini.h"

namespace qx {
namespace {

constexpr const char* kEndOfList = "No";

std::string NumberedKey(const char* format, std::size_t number) {
    char key[16];
    std::snprintf(key, sizeof key, format, static_cast<int>(number));
    return key;
}

void Say(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

bool ReadVendors(const ProfileIni& ini, FlashPartList& staged, std::string* why) {
    for (std::size_t i = 0;; ++i) {
        const std::string key = NumberedKey("Name%2.2d", i);
        const std::string name = ini.ReadString("Vendor", key, kEndOfList);
        if (name == kEndOfList) break;
        if (i >= kMaxFlashVendors || name.size() > kMaxFlashVendorName) {
            DebugPrint("FAILED(LoadFlashPartList) vendor %zu '%s'\n", i, name.c_str());
            Say(why, "[Vendor] " + key + ": more than 49 vendors, or a name longer than 19 characters");
            return false;
        }
        staged.FlashVendorNames.push_back(name);
    }
    if (staged.FlashVendorNames.empty()) Say(why, "no vendor: [Vendor] Name00 is missing");
    return !staged.FlashVendorNames.empty();
}

bool ReadParts(const ProfileIni& ini, FlashPartList& staged, std::string* why) {
    for (const std::string& vendor : staged.FlashVendorNames) {
        for (std::size_t i = 0;; ++i) {
            const std::string key = NumberedKey("Name%3.3d", i);
            const std::string line = ini.ReadString(vendor, key, kEndOfList);
            if (line == kEndOfList) break;
            FlashPartRecord record{};
            if (staged.FlashPartTable.size() >= kMaxFlashParts || !ParseFlashPartLine(line, record)) {
                DebugPrint("FAILED(LoadFlashPartList) [%s] %s=%s\n", vendor.c_str(), key.c_str(), line.c_str());
                Say(why, "[" + vendor + "] " + key + (staged.FlashPartTable.size() >= kMaxFlashParts
                                                          ? ": more than 500 parts"
                                                          : ": not a part line"));
                return false;
            }
            staged.FlashPartTable.push_back(record);
        }
        staged.FlashVendorStart.push_back(staged.PartCount());
    }
    return true;
}

bool ParseInto(const ProfileIni& ini, FlashPartList& list, std::string* why) {
    FlashPartList staged;
    if (!ReadVendors(ini, staged, why) || !ReadParts(ini, staged, why)) return false;
    list = std::move(staged);
    return true;
}

}  // namespace

bool ParseFlashPartList(std::string_view text, FlashPartList& list, std::string* why) {
    return ParseInto(ProfileIni::FromText(std::string(text)), list, why);
}

bool LoadFlashPartList(const std::filesystem::path& programFolder, std::string_view fileName, FlashPartList& list,
                       std::string* why) {
    // The name is always taken relative to the program folder.
    const std::filesystem::path path = programFolder / std::filesystem::path(fileName).relative_path();
    // Read once, through the opener that never waits on a FIFO or a device.
    platform::FileRead read = platform::ReadRegularFile(path);
    if (read.IsRead()) return ParseInto(ProfileIni::FromText(std::move(read.bytes)), list, why);
    std::error_code error;
    if (read.status == platform::FileRead::Status::Missing || !std::filesystem::exists(path, error))
        Say(why, path.string() + " does not exist");
    else if (read.err == platform::kNotRegularFile)
        Say(why, path.string() + " is not a regular file");
    else
        Say(why, path.string() + " cannot be read (" + read.Reason() + ")");
    return false;
}

}  // namespace qx
