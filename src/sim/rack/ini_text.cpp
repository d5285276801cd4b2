#include "sim/rack/ini_text.h"

#include <cstdio>
#include <string>

namespace qx::sim {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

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
    if (line.empty() || line[0] == ';' || line[0] == '#') return {IniLine::Kind::Blank, {}, {}};
    if (line.front() == '[' && line.back() == ']') return {IniLine::Kind::Section, line.substr(1, line.size() - 2), {}};
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {IniLine::Kind::Other, {}, {}};
    return {IniLine::Kind::Value, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// A line as a message shows it: its bytes escaped, a long one cut.
std::string Shown(std::string_view line) {
    constexpr std::size_t kShown = 60;
    return EscapeBytes(line.substr(0, kShown)) + (line.size() > kShown ? "..." : "");
}

}  // namespace

const std::string* IniSection::Find(std::string_view key) const {
    for (const auto& [k, v] : values)
        if (k == key) return &v;
    return nullptr;
}

std::vector<std::string> IniSection::All(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : values)
        if (k == key) out.push_back(v);
    return out;
}

std::vector<IniSection> ParseIni(std::string_view text) {
    std::vector<IniSection> out;
    ForEachLine(text, [&](std::size_t, std::string_view raw) {
        const IniLine line = ReadLine(raw);
        if (line.kind == IniLine::Kind::Section) out.push_back({std::string(line.name), {}});
        else if (line.kind == IniLine::Kind::Value && !out.empty())
            out.back().values.emplace_back(std::string(line.name), std::string(line.value));
        return true;
    });
    return out;
}

std::optional<std::string> IniTextFault(std::string_view text) {
    std::optional<std::string> fault;
    bool inSection = false;
    ForEachLine(text, [&](std::size_t number, std::string_view raw) {
        const IniLine line = ReadLine(raw);
        inSection = inSection || line.kind == IniLine::Kind::Section;
        const char* why = line.kind == IniLine::Kind::Other                 ? "no [section], key=value or comment"
                          : line.kind == IniLine::Kind::Value && !inSection ? "a key=value before any [section]"
                                                                            : nullptr;
        if (why) fault = "line " + std::to_string(number) + " \"" + Shown(raw) + "\": " + why;
        return !fault;
    });
    return fault;
}

std::string WriteIni(const std::vector<IniSection>& sections) {
    std::string out;
    for (const auto& s : sections) {
        if (!out.empty()) out += '\n';
        out += '[' + s.name + "]\n";
        for (const auto& [k, v] : s.values) out += k + '=' + v + '\n';
    }
    return out;
}

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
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
