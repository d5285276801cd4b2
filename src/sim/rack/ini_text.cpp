/*
 * Reads and writes the rack description's INI text. ParseIni walks the lines twice, first to size
 * each section and then to fill it. IniTextFault reports the first line that is not blank, a
 * comment, a [section] or key=value, or that is a key=value before any section. WriteIni turns
 * sections back into text. An IniSection keeps all its keys and values back to back in one byte
 * string, with each line's offset and key length in lines_; lookups therefore return views into
 * that string, which Add and SetValue can invalidate.
 */
#include "sim/rack/ini_text.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace qx::sim {
namespace {

// Spaces and tabs come off both ends, and a carriage return off the end.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Accepts either case; -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Calls line(number, text) for each line, its end taken off, while it
// returns true. LF, CR LF and a CR alone each end a line.
template <typename Line>
void ForEachLine(std::string_view text, Line line) {
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view current = text.substr(0, end);
        if (end == std::string_view::npos) text = {};
        else text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
        if (!line(number, current)) return;
    }
}

struct IniLine {
    enum class Kind { Blank, Section, Value, Other } kind;
    std::string_view name;    // the section's, or the key
    std::string_view value;
};

IniLine ReadLine(std::string_view raw) {
    const std::string_view line = Trim(raw);
    // The test comes after trimming, so an indented comment is still a comment; a ';' later in a
    // line stays part of the value.
    if (line.empty() || line[0] == ';' || line[0] == '#') return {IniLine::Kind::Blank, {}, {}};
    // "[]" is a section with an empty name, while "[a" is Other.
    if (line.front() == '[' && line.back() == ']') return {IniLine::Kind::Section, line.substr(1, line.size() - 2), {}};
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {IniLine::Kind::Other, {}, {}};
    // The split is at the first '=': "k = a=b" gives key "k" and value "a=b", and "=x" gives an
    // empty key.
    return {IniLine::Kind::Value, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// A line as a message shows it: its bytes escaped, a long one cut.
std::string Shown(std::string_view line) {
    // A 70-byte line shows its first 60 bytes, escaped, followed by "...".
    constexpr std::size_t kShown = 60;
    return EscapeBytes(line.substr(0, kShown)) + (line.size() > kShown ? "..." : "");
}

}  // namespace

IniSection::IniSection(std::string sectionName, std::initializer_list<IniEntry> entries) : name(std::move(sectionName)) {
    std::size_t bytes = 0;
    for (const IniEntry& e : entries) bytes += e.key.size() + e.value.size();
    // One reservation up front, so the Adds below do not grow the store entry by entry.
    Reserve(entries.size(), bytes);
    for (const IniEntry& e : entries) Add(e.key, e.value);
}

IniEntry IniSection::operator[](std::size_t at) const {
    const std::string_view bytes(bytes_);
    const Line& line = lines_[at];
    // A value starts right after its key in the store; its end comes from EndOf.
    const std::size_t valueAt = line.at + line.keySize;
    return {bytes.substr(line.at, line.keySize), bytes.substr(valueAt, EndOf(at) - valueAt)};
}

std::optional<std::string_view> IniSection::Find(std::string_view key) const {
    // The first match; All gives every match in order.
    for (const auto& [k, v] : *this)
        if (k == key) return v;
    return std::nullopt;
}

std::vector<std::string> IniSection::All(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : *this)
        if (k == key) out.emplace_back(v);
    return out;
}

void IniSection::Reserve(std::size_t lines, std::size_t bytes) {
    lines_.reserve(lines_.size() + lines);
    // The bytes reserved never take the store past kMaxBytes.
    bytes_.reserve(bytes_.size() + std::min(bytes, kMaxBytes - bytes_.size()));
}

bool IniSection::Add(std::string_view key, std::string_view value) {
    // A key or value viewing this section's bytes would move with them.
    const auto own = [this](std::string_view s) {
        // std::less gives a total order over any pointers, which plain < does not promise between
        // unrelated arrays.
        const std::less<const char*> before;
        return !s.empty() && !before(s.data(), bytes_.data()) && before(s.data(), bytes_.data() + bytes_.size());
    };
    // Copies the key and value first, then adds the copies, which lie outside bytes_.
    if (own(key) || own(value)) return Add(std::string(key), std::string(value));
    // Written as a subtraction so the check cannot overflow; a false return leaves the section
    // unchanged.
    if (key.size() + value.size() > kMaxBytes - bytes_.size()) return false;
    lines_.push_back({static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(key.size())});
    bytes_.append(key).append(value);
    return true;
}

bool IniSection::SetValue(std::size_t at, std::string_view value) {
    const std::size_t valueAt = lines_[at].at + lines_[at].keySize;
    const std::size_t was = EndOf(at) - valueAt;
    // Only growth is checked against the cap; a value that shrinks or keeps its size always fits.
    if (value.size() > was && value.size() - was > kMaxBytes - bytes_.size()) return false;
    bytes_.replace(valueAt, was, value);
    // The lines after it move by the difference.
    for (std::size_t i = at + 1; i < lines_.size(); ++i)
        lines_[i].at = static_cast<std::uint32_t>(lines_[i].at - was + value.size());
    return true;
}

std::vector<IniSection> ParseIni(std::string_view text) {
    // First each section's lines and bytes, so that its store is made once.
    struct Size {
        std::size_t lines = 0;
        std::size_t bytes = 0;
    };
    std::vector<Size> sizes;
    ForEachLine(text, [&](std::size_t, std::string_view raw) {
        const IniLine line = ReadLine(raw);
        if (line.kind == IniLine::Kind::Section) sizes.emplace_back();
        else if (line.kind == IniLine::Kind::Value && !sizes.empty()) {
            ++sizes.back().lines;
            sizes.back().bytes += line.name.size() + line.value.size();
        }
        return true;
    });
    std::vector<IniSection> out;
    out.reserve(sizes.size());
    ForEachLine(text, [&](std::size_t, std::string_view raw) {
        const IniLine line = ReadLine(raw);
        if (line.kind == IniLine::Kind::Section) {
            // A repeated section name makes a second section, not a merge.
            out.push_back({std::string(line.name), {}});
            out.back().Reserve(sizes[out.size() - 1].lines, sizes[out.size() - 1].bytes);
        } else if (line.kind == IniLine::Kind::Value && !out.empty()) {
            out.back().Add(line.name, line.value);
        }
        return true;
    });
    return out;
}

std::optional<std::string> IniTextFault(std::string_view text) {
    std::optional<std::string> fault;
    bool inSection = false;
    ForEachLine(text, [&](std::size_t number, std::string_view raw) {
        const IniLine line = ReadLine(raw);
        // Once a section has been seen, every later key=value is allowed.
        inSection = inSection || line.kind == IniLine::Kind::Section;
        const char* why = line.kind == IniLine::Kind::Other                 ? "no [section], key=value or comment"
                          : line.kind == IniLine::Kind::Value && !inSection ? "a key=value before any [section]"
                                                                            : nullptr;
        if (why) fault = "line " + std::to_string(number) + " \"" + Shown(raw) + "\": " + why;
        // Returning false stops the walk, so only the first fault is reported.
        return !fault;
    });
    return fault;
}

std::string WriteIni(const std::vector<IniSection>& sections) {
    std::size_t size = 0;
    for (const auto& s : sections) {
        // The 4 covers "[", "]", the newline and the blank line between sections; the 2 covers "="
        // and the newline.
        size += s.name.size() + 4;
        for (const auto& [k, v] : s) size += k.size() + v.size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const auto& s : sections) {
        if (!out.empty()) out += '\n';
        out.append("[").append(s.name).append("]\n");
        for (const auto& [k, v] : s) out.append(k).append("=").append(v).append("\n");
    }
    return out;
}

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // '%' is escaped too, so UnescapeBytes can tell a literal one from an escape: "a%b\n"
        // becomes "a%25b%0A".
        if (b < 0x20 || b > 0x7E || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeBytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' not followed by two hex digits is kept as it is; the digits may be in either case.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace qx::sim
