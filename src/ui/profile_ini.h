// A small reader for the profile-style INI files the programs share (flash part
// list, layout, yield counters, the utility's own file). It follows the rules
// those files were written for: section and key names compare without regard
// to letter case, values are trimmed of blanks, the first of two equal keys
// wins, lines without "=" are ignored, and CR LF and LF line ends both work.
// It never rewrites or reinterprets a value.
//
// The text is kept once, as it was read, with a table of where each key line
// starts: no name is copied per key, so a file of any size, with names of any
// length, costs a small multiple of its size, and a key is found without
// reading the others.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/profile_text.h"

namespace qx {

class ProfileIni {
public:
    // A missing or unreadable file, or one too large to hold, reads as a
    // file without keys.
    static ProfileIni Load(const std::filesystem::path& path);
    static ProfileIni FromText(std::string text);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value as an integer (ParseProfileInteger); def when the key is
    // missing or its value does not convert.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool HasKey(std::string_view section, std::string_view key) const;

private:
    // The value of the first key line of key in a section of that name.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    std::string text_;
    std::vector<std::size_t> headers_;              // where each section header line starts, in order
    std::vector<profile_text::HashedLine> keys_;    // key lines in sections, by section and key name, sorted
};

// Decimal with an optional sign, or hexadecimal after "0x", "0X", "x", "X"
// or "$"; the whole text must convert and fit an int.
std::optional<int> ParseProfileInteger(std::string_view text);

}  // namespace qx
