// The rack description's text format: "[section]" lines and "key=value"
// lines; a key may repeat; lines starting with ';' or '#' are comments.
// Lines end in LF, CR LF or a CR alone alike (an old editor's), so a file
// reads the same whichever it was saved with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::sim {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;

    const std::string* Find(std::string_view key) const;   // first match
    std::vector<std::string> All(std::string_view key) const;
};

// The sections of the text; a line that is none of the above (see
// IniTextFault) is passed over.
std::vector<IniSection> ParseIni(std::string_view text);
// Why the text cannot be read whole: its first line that is no "[section]",
// no "key=value" under a section, no comment and not blank, named by its
// number (from 1) and its text. nullopt when every line reads. A reader that
// writes the text back refuses such a text, or its rewrite would drop the
// line, and with a file read as one line (line ends it does not know) every
// drive in it.
std::optional<std::string> IniTextFault(std::string_view text);
std::string WriteIni(const std::vector<IniSection>& sections);

// Byte strings in values: printable characters as they are, others and '%'
// as %HH.
std::string EscapeBytes(std::string_view bytes);
std::string UnescapeBytes(std::string_view text);

}  // namespace qx::sim
