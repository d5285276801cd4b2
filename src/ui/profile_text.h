// The text rules the profile INI reader and writer share: blanks trimmed,
// names compared and hashed without regard to ASCII letter case, lines by
// where they start, section header lines.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qx::profile_text {

inline std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// FNV-1a of the name in lower case: names are looked up by their hash, the
// names themselves stay in the text.
inline std::uint64_t HashNoCase(std::string_view name, std::uint64_t hash = 14695981039346656037ull) {
    for (char c : name) {
        hash ^= static_cast<unsigned char>(Lower(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

// Where the line after the one at at starts (text's size after the last).
inline std::size_t NextLine(std::string_view text, std::size_t at) {
    const auto lf = text.find('\n', at);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

// The line that starts at at, without its LF.
inline std::string_view LineAt(std::string_view text, std::size_t at) {
    const auto lf = text.find('\n', at);
    return text.substr(at, lf == std::string_view::npos ? lf : lf - at);
}

// A line by where it starts, with the hash of the name it is found by.
struct HashedLine {
    std::uint64_t hash;
    std::size_t at;
    friend auto operator<=>(const HashedLine&, const HashedLine&) = default;
};

// The lines of a sorted table with that hash, the first line first.
inline std::span<const HashedLine> WithHash(const std::vector<HashedLine>& sorted, std::uint64_t hash) {
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), HashedLine{hash, 0});
    const auto last = std::upper_bound(first, sorted.end(), HashedLine{hash, static_cast<std::size_t>(-1)});
    return {first, last};
}

// The section a trimmed line names ("[name]", a missing "]" tolerated);
// false for any other line.
inline bool SectionOf(std::string_view line, std::string_view& name) {
    if (line.empty() || line.front() != '[') return false;
    const auto close = line.find(']');
    name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

}  // namespace qx::profile_text
