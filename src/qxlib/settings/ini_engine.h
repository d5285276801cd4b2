// The station's own INI text engine: the whole settings file is held in
// memory, every get answers from it, every set changes it, and a save writes
// it back. The text is kept once, as it was read: a section is found through
// an index of the header lines, a key through an index of its section's key
// lines made when the section is first searched, and the lines sets write
// are kept beside the text until a save or Text() puts them in their places.
// So a get or a set costs the same in a file of any size, and a file costs
// a small multiple of its size, however long its names or many its lines.
// Window thread only: one document serves one caller at a time.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx {

class IniText {
public:
    IniText() : IniText(std::string()) {}
    explicit IniText(std::string text);

    // Replaces the text with the file's content; a file that cannot be opened
    // gives an empty text. Line ends CR LF read as LF. Always 1; a file too
    // large to hold throws std::bad_alloc and leaves the text as it was.
    int IniLoadFile(const std::filesystem::path& path);
    // Writes the current text with CR LF line ends, replacing the file whole:
    // 1 when written, 0 when not, with the reason in error when given (the
    // old file is then kept as it was, and anything but a regular file at
    // path is refused unopened).
    int IniSaveFile(const std::filesystem::path& path, std::string* error = nullptr) const;

    std::int32_t IniGetInt(std::string_view section, std::string_view key, std::int32_t def) const;
    std::uint64_t IniGetInt64(std::string_view section, std::string_view key, std::uint64_t def) const;
    std::string IniGetString(std::string_view section, std::string_view key, std::string_view def) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    int IniSetString(std::string_view section, std::string_view key, std::string_view value);
    int IniSetInt(std::string_view section, std::string_view key, std::int32_t value);
    int IniSetInt64(std::string_view section, std::string_view key, std::uint64_t value);

    // The text in memory: as loaded until the first set, then every line
    // ended by LF.
    const std::string& Text() const;

private:
    // A line of text_ by where it starts, with the hash of the name it is
    // found by (a header line whole, a key line's key).
    struct Hashed {
        std::uint64_t hash;
        std::size_t at;
        friend auto operator<=>(const Hashed&, const Hashed&) = default;
    };
    // A section as far as gets and sets have looked into it: a header line of
    // text_ with the lines up to the next one (the first holds the lines
    // before any header), or a section a set added at the end.
    struct Block {
        std::string header;              // only for a section a set added
        std::size_t begin = 0, end = 0;  // its lines in text_
        // Its key lines in text_ by the hash of their key (up to the first
        // "=", trailing blanks dropped), sorted; made on the first search.
        mutable std::vector<Hashed> keys;
        mutable bool indexed = false;
        std::unordered_map<std::size_t, std::string> replaced;           // line start in text_ to what a set wrote
        std::vector<std::string> added;                                  // lines sets wrote after its last
        std::unordered_multimap<std::uint64_t, std::size_t> addedKeys;   // key hash to a line of added
    };
    // A line of a block: a start in text_, or an index in Block::added.
    struct LineRef {
        bool found = false;
        bool added = false;
        std::size_t at = 0;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void Parse(std::string text);
    std::size_t NextLine(std::size_t at) const;
    std::string_view LineAt(std::size_t at, std::string& scratch) const;
    const Block& TextBlock(std::size_t header) const;
    const Block* FindBlock(std::string_view section) const;
    Block& LastBlock();
    void IndexKeys(const Block& block) const;
    LineRef FindLine(const Block& block, std::string_view key) const;
    std::string_view Current(const Block& block, const LineRef& line, std::string& scratch) const;
    bool FindValue(std::string_view section, std::string_view key, std::string& value) const;
    // Calls put with every line of the current text, in order, without its
    // line end.
    template <typename Put>
    void EachLine(Put&& put) const;

    std::string text_;                 // as loaded; sets never change it
    std::vector<Hashed> headers_;      // the header lines of text_, sorted
    std::size_t lastHeader_ = kNone;   // where the last header line of text_ starts
    // The blocks of text_ looked into, by where their header starts (kNone
    // for the lines before any header).
    mutable std::unordered_map<std::size_t, Block> blocks_;
    std::vector<Block> newBlocks_;                                    // sections sets added, in order
    std::unordered_multimap<std::uint64_t, std::size_t> newHeaders_;  // header hash to a block of newBlocks_
    bool empty_ = true;                                               // no text at all
    bool changed_ = false;                                            // a set was made since the load
    mutable std::string rebuilt_;                                     // Text() after a set
    mutable bool rebuiltCurrent_ = false;
};

// Reads the next line of text from cursor on (CRs dropped) and advances the
// cursor past its LF. False at the end of the text. A last line without LF is
// read like any other.
bool IniReadLine(std::string_view text, std::size_t& cursor, std::string& line);

// True when line is the key line of key: the key, optional blanks, then "=".
// Comparing only the key's length would let "UID" read "UIDAutoInc=".
bool IniIsKeyLine(std::string_view line, std::string_view key);

}  // namespace qx
