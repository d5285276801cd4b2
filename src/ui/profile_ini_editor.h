// Writes profile-style INI files back the way the programs' files expect: a
// key is replaced where it stands, a new key goes to the end of its section,
// a new section to the end of the file, and everything else (other sections,
// comments, line order) is kept. Names compare without regard to letter case,
// as the reader's do. Saved through a temporary file and a rename, so a
// failed save never leaves half a file.
//
// The loaded text is kept once, as it was read; what the writes change is
// kept beside it, by the lines it replaces or follows, until Text() puts it
// in place. A section is found through an index of the header lines and a key
// through an index of its section's key lines, so a write costs the same in
// a file of any size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/profile_text.h"

namespace qx {

class ProfileIniEditor {
public:
    // A missing file starts empty. A file that is there but cannot be read
    // (or is too large to hold) starts empty too, and then is never saved
    // over: its content would be lost for the few keys written.
    static ProfileIniEditor Load(const std::filesystem::path& path);
    static ProfileIniEditor FromText(std::string text);

    void EraseSection(std::string_view section);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);

    std::string Text() const;   // lines ended with CR LF
    // Replaces the file whole; false, with the reason in error when given,
    // when it was not (the old file is then as it was).
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    // A section of the loaded text a write went into: its key lines, and the
    // line new keys follow (its last line that is not blank, else its header).
    struct Written {
        std::vector<profile_text::HashedLine> keys;
        std::size_t anchor = 0;
    };
    // A section a write added at the end.
    struct Added {
        std::string header;
        std::vector<std::string> lines;
    };

    std::string_view LineAt(std::size_t at) const;
    bool Erased(std::string_view section) const;
    std::optional<std::size_t> FirstHeader(std::string_view section) const;
    Written& WrittenSection(std::size_t header);
    // Calls put with every line of the current text, in order, without its
    // line end.
    template <typename Put>
    void EachLine(Put&& put) const;

    std::string text_;                                                      // as loaded; writes never change it
    std::vector<profile_text::HashedLine> headers_;                         // header lines of text_ by name, sorted
    std::unordered_map<std::size_t, Written> written_;                      // by where the header starts
    std::unordered_map<std::size_t, std::string> replaced_;                 // line start to the line written instead
    std::unordered_map<std::size_t, std::vector<std::string>> inserted_;    // line start to the lines written after it
    std::vector<std::string> erased_;                                       // names of the erased sections of text_
    std::vector<Added> added_;
    std::string unreadable_;   // why the loaded file could not be read; empty when it could
};

}  // namespace qx
