#include "utility/utility_settings.h"

#include <charconv>
#include <new>
#include <optional>
#include <string>

#include "ui/profile_ini.h"
#include "platform/file_bytes.h"

namespace qx::utility {

int IniInteger(std::string_view text, int def) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "x", "X", "$"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    }
    if (text.empty()) return def;
    // Read as an unsigned magnitude: the digits may carry no sign of their
    // own, so "--5" or "-x-8" is no number.
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return def;
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    if (magnitude > limit) return def;
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<int>(value);
}

std::optional<UtilitySettings> LoadUtilitySettings(const std::filesystem::path& programFolder, std::string* refusal) {
    UtilitySettings s;
    const std::filesystem::path path = programFolder / kSettingsFileName;
    const auto refuse = [&](const std::string& why) {
        if (refusal) *refusal = "Cannot read the settings file " + path.string() + " (" + why + ")";
        return std::nullopt;
    };
    // A file too large to hold is one that cannot be read: refused as such,
    // never taken for the defaults.
    try {
        platform::FileRead file = platform::ReadRegularFile(path);
        if (file.status == platform::FileRead::Status::Missing) return s;
        if (!file.IsRead()) return refuse(file.Reason());
        const ProfileIni ini = ProfileIni::FromText(std::move(file.bytes));
        s.EnResetSmart = IniInteger(ini.ReadString("Setting", "EnResetSmart", "0"), 0);
        s.EnRemapRelation = IniInteger(ini.ReadString("Setting", "EnRemapRelation", "0"), 0);
    } catch (const std::bad_alloc&) {
        return refuse("too large to hold in memory");
    }
    return s;
}

}  // namespace qx::utility
