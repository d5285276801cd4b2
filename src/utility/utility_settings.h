// The utility's own settings file, "Sondrel.ini" in the program folder. It is
// only read, never written; a missing file or key gives 0. A file that is
// there but cannot be read stops the start-up instead: running on the
// defaults would silently drop what the factory set (EnResetSmart=1).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx::utility {

inline constexpr char kSettingsFileName[] = "Sondrel.ini";

struct UtilitySettings {
    int EnResetSmart = 0;       // [Setting] EnResetSmart: the SMART reset button may show
    int EnRemapRelation = 0;    // [Setting] EnRemapRelation: read by the bad-block count
};

// An INI integer as the platform reads one: decimal, or hexadecimal after
// "0x", "0X", "x", "X" or "$", with an optional leading minus; anything else
// gives def.
int IniInteger(std::string_view text, int def);

// The settings of the folder's Sondrel.ini (the defaults when there is none);
// nullopt when it is there but cannot be read (no permission, a folder, a
// FIFO, a link to nothing), with the one line that says so in refusal:
// "Cannot read the settings file PATH (why)". The file is never opened for
// writing.
std::optional<UtilitySettings> LoadUtilitySettings(const std::filesystem::path& programFolder,
                                                   std::string* refusal = nullptr);

}  // namespace qx::utility
