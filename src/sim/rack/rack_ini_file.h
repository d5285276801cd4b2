// A rack folder's "rack.ini" as a file: read whole, but never past a size no
// rack's description reaches (a damaged or sparse file would otherwise be
// held in memory whole, and its lines again), and written whole, so a failed
// write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx::sim {

inline constexpr char kRackIniName[] = "rack.ini";
// Fifty drives with every key at its longest stay far below this.
inline constexpr std::uintmax_t kRackIniLimit = std::uintmax_t{4} << 20;

std::filesystem::path RackIniPath(const std::string& folder);
// The file's text; nullopt, with the reason, when it cannot be read, is
// larger than kRackIniLimit (refused before it is read) or holds a line that
// reads as nothing (IniTextFault): no program and no writer takes a rack it
// did not read whole.
std::optional<std::string> ReadRackIniText(const std::string& folder, std::string* error = nullptr);
// Replaces the file whole; false, with the reason, when it was not replaced.
bool WriteRackIniText(const std::string& folder, std::string_view text, std::string* error = nullptr);

}  // namespace qx::sim
