// Interface paths are Windows-shaped names, which compare without regard to
// letter case. The system lists them in lower case, and the station finds a
// USB disk's parent by looking for the lower-cased instance of its disk in
// the path, so a rack keeps each drive under that one form: two paths that
// differ only in case are one drive.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qx::sim {

// The longest interface path the programs can use: the utility keeps a
// drive's path in 256 bytes and a station port in 260, each with its
// terminating zero. A longer path is cut short in the utility's drive list
// (opened there, it names no drive) and passed over by the station's port
// matching, so its drive would be in the rack and seen by no program.
inline constexpr std::size_t kLongestDrivePath = 255;

inline bool SamePathNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The form a rack keeps a path in: ASCII letters in lower case.
inline std::string NormalPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Why a path can name no drive, or nullopt: it must hold something, no
// control character (a line break would end the control line that carries
// it to a running program), and no blank at either end (the description's
// lines are read with their ends trimmed).
inline std::optional<std::string> PathFault(std::string_view path) {
    if (path.empty()) return "a drive needs a path";
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a path holds no control character";
    if (path.front() == ' ' || path.back() == ' ') return "a path neither starts nor ends with a blank";
    return std::nullopt;
}

}  // namespace qx::sim
