// The rack description's text format: "[section]" lines and "key=value"
// lines; a key may repeat; lines starting with ';' or '#' are comments.
// Lines end in LF, CR LF or a CR alone alike (an old editor's), so a file
// reads the same whichever it was saved with.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sim {

// One key=value line of a section. Its views are into the section's own
// bytes: they hold until the section changes.
struct IniEntry {
    std::string_view key;
    std::string_view value;
};

// A section: its name, and its key=value lines in order. The keys and values
// of all the lines sit back to back in one string, each line indexed by where
// it starts there and its key's size (its value ends where the next line
// starts): a line costs its own bytes and eight more (a pair of strings per
// line cost 64 and more), so a large file parses into about its own size.
class IniSection {
public:
    // Keys and values of one section take at most this many bytes (what
    // 32-bit offsets reach); a line past it is not added.
    static constexpr std::size_t kMaxBytes = UINT32_MAX;

    std::string name;

    IniSection() = default;
    IniSection(std::string sectionName, std::initializer_list<IniEntry> entries);

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = IniEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = IniEntry;

        const_iterator() = default;
        IniEntry operator*() const { return (*section_)[at_]; }
        IniEntry operator[](difference_type n) const { return (*section_)[at_ + static_cast<std::size_t>(n)]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return {section_, at_++}; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return {section_, at_--}; }
        const_iterator& operator+=(difference_type n) { return at_ += static_cast<std::size_t>(n), *this; }
        const_iterator& operator-=(difference_type n) { return at_ -= static_cast<std::size_t>(n), *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        auto operator<=>(const const_iterator& other) const { return at_ <=> other.at_; }

    private:
        friend class IniSection;
        const_iterator(const IniSection* section, std::size_t at) : section_(section), at_(at) {}
        const IniSection* section_ = nullptr;
        std::size_t at_ = 0;
    };

    // The lines in order: for (const auto& [key, value] : section).
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, lines_.size()}; }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    IniEntry operator[](std::size_t at) const;

    std::optional<std::string_view> Find(std::string_view key) const;   // first match
    std::vector<std::string> All(std::string_view key) const;

    // Room for that many more lines, of that many more key and value bytes
    // in all, so that adding them allocates nothing more.
    void Reserve(std::size_t lines, std::size_t bytes);
    // A line after the others; false (and nothing added) past kMaxBytes.
    bool Add(std::string_view key, std::string_view value);
    // The value of the line at that place; false (and unchanged) past kMaxBytes.
    bool SetValue(std::size_t at, std::string_view value);
    // Drops every line drop(IniEntry) is true for; the others keep their order.
    template <typename Drop>
    void EraseIf(Drop drop);

private:
    struct Line {
        std::uint32_t at = 0;   // of the key in bytes_; its value follows it
        std::uint32_t keySize = 0;
    };
    // Where the line's bytes end: where the next one's start.
    std::size_t EndOf(std::size_t line) const { return line + 1 < lines_.size() ? lines_[line + 1].at : bytes_.size(); }

    std::string bytes_;        // each line's key then value, in line order
    std::vector<Line> lines_;
};

template <typename Drop>
void IniSection::EraseIf(Drop drop) {
    // Each line kept moves down over the ones dropped before it. Only the
    // records before line i are rewritten while it is read, and only bytes
    // before its own: its record, the next one's and its bytes are as they
    // were.
    std::size_t kept = 0;
    std::uint32_t to = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (drop((*this)[i])) continue;
        const Line line = lines_[i];
        const auto size = static_cast<std::uint32_t>(EndOf(i) - line.at);
        if (to != line.at) std::char_traits<char>::move(bytes_.data() + to, bytes_.data() + line.at, size);
        lines_[kept++] = {to, line.keySize};
        to += size;
    }
    lines_.resize(kept);
    bytes_.resize(to);
}

// The sections of the text; a line that is none of the above (see
// IniTextFault) is passed over. Each section's store is made once at its
// size: the text is read twice, first to measure, so nothing grows by
// doubling.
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
