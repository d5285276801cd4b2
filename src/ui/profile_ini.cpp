#include "ui/profile_ini.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "platform/file_bytes.h"
#include "ui/profile_text.h"

namespace qx {

using profile_text::EqualNoCase;
using profile_text::Trim;

namespace {

// A key line is found by the hash of its key seeded with this of its
// section's name.
std::uint64_t SectionSeed(std::string_view section) { return profile_text::HashNoCase(section) * 31; }

}  // namespace

ProfileIni ProfileIni::Load(const std::filesystem::path& path) {
    // A file that cannot be read (a folder of that name, no permission)
    // reads as an empty one, as a missing file does.
    // So does one too large to hold.
    try {
        std::optional<std::string> text = platform::ReadFileBytes(path);
        return text ? FromText(std::move(*text)) : ProfileIni{};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ProfileIni ProfileIni::FromText(std::string text) {
    ProfileIni ini;
    ini.text_ = std::move(text);
    const std::string_view all = ini.text_;
    // Counted first, so the tables are made at their size at once.
    std::size_t headers = 0, keys = 0;
    const auto eachLine = [all](auto&& line) {
        for (std::size_t at = 0; at < all.size(); at = profile_text::NextLine(all, at))
            line(at, Trim(profile_text::LineAt(all, at)));
    };
    eachLine([&](std::size_t, std::string_view line) {
        std::string_view name;
        if (profile_text::SectionOf(line, name)) ++headers;
        else if (headers != 0 && line.find('=') != std::string_view::npos) ++keys;
    });
    ini.headers_.reserve(headers);
    ini.keys_.reserve(keys);
    std::uint64_t seed = 0;
    eachLine([&](std::size_t at, std::string_view line) {
        std::string_view name;
        if (profile_text::SectionOf(line, name)) {
            ini.headers_.push_back(at);
            seed = SectionSeed(name);
            return;
        }
        const auto equals = line.find('=');
        if (ini.headers_.empty() || equals == std::string_view::npos) return;
        ini.keys_.push_back({profile_text::HashNoCase(Trim(line.substr(0, equals)), seed), at});
    });
    std::sort(ini.keys_.begin(), ini.keys_.end());
    return ini;
}

std::optional<std::string_view> ProfileIni::Find(std::string_view section, std::string_view key) const {
    const std::uint64_t hash = profile_text::HashNoCase(key, SectionSeed(section));
    for (const profile_text::HashedLine& entry : profile_text::WithHash(keys_, hash)) {
        const std::string_view line = Trim(profile_text::LineAt(text_, entry.at));
        const auto equals = line.find('=');
        if (!EqualNoCase(Trim(line.substr(0, equals)), key)) continue;
        // The header the line stands under: the last one before it.
        const std::size_t header = *(std::upper_bound(headers_.begin(), headers_.end(), entry.at) - 1);
        std::string_view name;
        profile_text::SectionOf(Trim(profile_text::LineAt(text_, header)), name);
        if (EqualNoCase(name, section)) return Trim(line.substr(equals + 1));
    }
    return std::nullopt;
}

std::string ProfileIni::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const auto value = Find(section, key);
    return std::string(value ? *value : def);
}

int ProfileIni::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const auto value = Find(section, key);
    if (!value) return def;
    return ParseProfileInteger(*value).value_or(def);
}

std::optional<int> ParseProfileInteger(std::string_view text) {
    int base = 10;
    bool negative = false;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.starts_with("x") || text.starts_with("X") || text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    } else if (text.starts_with("-") || text.starts_with("+")) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFLL) return std::nullopt;
    }
    if (base == 16) return static_cast<int>(static_cast<std::uint32_t>(value));   // 8 hex digits wrap as a 32-bit value
    if (negative) value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
    return static_cast<int>(value);
}

bool ProfileIni::HasKey(std::string_view section, std::string_view key) const {
    return Find(section, key).has_value();
}

}  // namespace qx
