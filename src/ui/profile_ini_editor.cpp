#include "ui/profile_ini_editor.h"

#include <algorithm>
#include <new>
#include <optional>

#include "platform/file_bytes.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"

namespace qx {
namespace {

using profile_text::EqualNoCase;
using profile_text::HashNoCase;
using profile_text::Trim;

constexpr char kTooLarge[] = "too large to hold in memory";

// The section a header line names; false for any other line.
bool SectionOf(std::string_view line, std::string_view& name) {
    return profile_text::SectionOf(Trim(line), name);
}

bool KeyOf(std::string_view line, std::string_view& key) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(line.substr(0, equals));
    return true;
}

// True when a header line a write added names that section.
bool AddedAs(const std::string& header, std::string_view section) {
    std::string_view name;
    return SectionOf(header, name) && EqualNoCase(name, section);
}

// Replaces the first line of key, or adds the entry after the last line.
void WriteInto(std::vector<std::string>& lines, std::string_view key, std::string entry) {
    for (std::string& line : lines) {
        std::string_view k;
        if (KeyOf(line, k) && EqualNoCase(k, key)) {
            line = std::move(entry);
            return;
        }
    }
    lines.push_back(std::move(entry));
}

}  // namespace

ProfileIniEditor ProfileIniEditor::Load(const std::filesystem::path& path) {
    ProfileIniEditor editor;
    try {
        platform::FileRead file = platform::ReadRegularFile(path);
        if (file.IsRead()) return FromText(std::move(file.bytes));
        // A FIFO or a folder is refused by the save itself, named as such.
        if (file.status == platform::FileRead::Status::Unreadable && file.err != platform::kNotRegularFile)
            editor.unreadable_ = file.Reason();
    } catch (const std::bad_alloc&) {
        editor.unreadable_ = kTooLarge;
    }
    return editor;
}

ProfileIniEditor ProfileIniEditor::FromText(std::string text) {
    ProfileIniEditor editor;
    editor.text_ = std::move(text);
    for (std::size_t at = 0; at < editor.text_.size(); at = profile_text::NextLine(editor.text_, at)) {
        std::string_view name;
        if (SectionOf(editor.LineAt(at), name)) editor.headers_.push_back({HashNoCase(name), at});
    }
    editor.headers_.shrink_to_fit();
    std::sort(editor.headers_.begin(), editor.headers_.end());
    return editor;
}

// The line that starts at at, without its line end (LF, or CR LF).
std::string_view ProfileIniEditor::LineAt(std::size_t at) const {
    std::string_view line = profile_text::LineAt(text_, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool ProfileIniEditor::Erased(std::string_view section) const {
    return std::any_of(erased_.begin(), erased_.end(),
                       [section](const std::string& erased) { return EqualNoCase(erased, section); });
}

// Where the first header of that section in the loaded text starts; none
// when there is none, or when the section was erased.
std::optional<std::size_t> ProfileIniEditor::FirstHeader(std::string_view section) const {
    if (Erased(section)) return std::nullopt;
    for (const profile_text::HashedLine& header : profile_text::WithHash(headers_, HashNoCase(section))) {
        std::string_view name;
        if (SectionOf(LineAt(header.at), name) && EqualNoCase(name, section)) return header.at;
    }
    return std::nullopt;
}

ProfileIniEditor::Written& ProfileIniEditor::WrittenSection(std::size_t header) {
    const auto [it, made] = written_.try_emplace(header);
    Written& section = it->second;
    if (!made) return section;
    section.anchor = header;
    // Its lines are gone through twice: counted, so the table is made at its
    // size at once, then read.
    std::size_t count = 0;
    const auto eachLine = [this, header](auto&& line) {
        for (std::size_t at = profile_text::NextLine(text_, header); at < text_.size();
             at = profile_text::NextLine(text_, at)) {
            const std::string_view text = LineAt(at);
            std::string_view name;
            if (SectionOf(text, name)) break;
            line(at, text);
        }
    };
    eachLine([&count](std::size_t, std::string_view line) { count += line.find('=') != std::string_view::npos; });
    section.keys.reserve(count);
    eachLine([&section](std::size_t at, std::string_view line) {
        std::string_view key;
        if (KeyOf(line, key)) section.keys.push_back({HashNoCase(key), at});
        if (!Trim(line).empty()) section.anchor = at;
    });
    std::sort(section.keys.begin(), section.keys.end());
    return section;
}

void ProfileIniEditor::EraseSection(std::string_view section) {
    std::erase_if(added_, [section](const Added& added) { return AddedAs(added.header, section); });
    if (!Erased(section)) erased_.emplace_back(section);
}

void ProfileIniEditor::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    if (const auto header = FirstHeader(section)) {
        Written& written = WrittenSection(*header);
        for (const profile_text::HashedLine& line : profile_text::WithHash(written.keys, HashNoCase(key))) {
            std::string_view k;
            if (KeyOf(LineAt(line.at), k) && EqualNoCase(k, key)) {
                replaced_.insert_or_assign(line.at, std::move(entry));
                return;
            }
        }
        // Every line written into a section has a "=" and so is not blank:
        // each new key follows the last one.
        WriteInto(inserted_[written.anchor], key, std::move(entry));
    } else if (const auto added = std::find_if(added_.begin(), added_.end(),
                                               [section](const Added& a) { return AddedAs(a.header, section); });
               added != added_.end()) {
        WriteInto(added->lines, key, std::move(entry));
    } else {
        added_.push_back({"[" + std::string(section) + "]", {std::move(entry)}});
    }
    // A key that begins with "[" wrote a line that reads as a section header:
    // it splits its section, so the text is read again with it in place.
    if (Trim(key).starts_with('[')) {
        std::string unreadable = std::move(unreadable_);
        *this = FromText(Text());
        unreadable_ = std::move(unreadable);
    }
}

void ProfileIniEditor::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

template <typename Put>
void ProfileIniEditor::EachLine(Put&& put) const {
    bool erased = false;
    for (std::size_t at = 0; at < text_.size(); at = profile_text::NextLine(text_, at)) {
        const std::string_view line = LineAt(at);
        std::string_view name;
        if (SectionOf(line, name)) erased = Erased(name);
        if (erased) continue;
        const auto replaced = replaced_.empty() ? replaced_.end() : replaced_.find(at);
        put(replaced == replaced_.end() ? line : std::string_view(replaced->second));
        if (const auto after = inserted_.empty() ? inserted_.end() : inserted_.find(at); after != inserted_.end())
            for (const std::string& l : after->second) put(std::string_view(l));
    }
    for (const Added& section : added_) {
        put(std::string_view(section.header));
        for (const std::string& l : section.lines) put(std::string_view(l));
    }
}

std::string ProfileIniEditor::Text() const {
    std::size_t size = 0;
    EachLine([&size](std::string_view line) { size += line.size() + 2; });
    std::string text;
    text.reserve(size);
    EachLine([&text](std::string_view line) { (text += line) += "\r\n"; });
    return text;
}

bool ProfileIniEditor::Save(const std::filesystem::path& path, std::string* error) const {
    if (!unreadable_.empty()) {
        if (error) *error = "cannot be read: " + unreadable_;
        return false;
    }
    try {
        return platform::ReplaceFileWhole(path, Text(), error);
    } catch (const std::bad_alloc&) {
        if (error) *error = std::string("its text is ") + kTooLarge;
        return false;
    }
}

}  // namespace qx
