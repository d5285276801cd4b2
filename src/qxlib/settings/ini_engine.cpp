#include "qxlib/settings/ini_engine.h"

#include <algorithm>
#include <optional>

#include "platform/file_bytes.h"
#include "platform/file_replace.h"
#include "qxlib/base/debug_print.h"

namespace qx {
namespace {

std::string HeaderLine(std::string_view section) {
    std::string header;
    header.reserve(section.size() + 2);
    header += '[';
    header += section;
    header += ']';
    return header;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// FNV-1a: names are looked up by their hash, the names themselves stay in
// the text.
std::uint64_t NameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The leading decimal digits of text; wider values keep their low bits, as a
// field narrower than the number does.
template <typename T>
T LeadingDigits(std::string_view text) {
    T value = 0;
    for (char c : text) {
        if (!IsDigit(c)) break;
        value = static_cast<T>(value * 10u + static_cast<T>(c - '0'));
    }
    return value;
}

// The key a line gives: its text up to the first "=", blanks before the "="
// dropped; none for a line without "=".
bool LineKey(std::string_view line, std::string_view& key) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::size_t end = eq;
    while (end > 0 && IsBlank(line[end - 1])) --end;
    key = line.substr(0, end);
    return true;
}

// A plain key (no "=", no trailing blank) matches a line exactly when it
// equals the line's key, as IniIsKeyLine decides, so the index answers for
// it. Other keys are looked for line by line. Either way a line a set
// replaces keeps the key it had, so the index stays true across sets.
bool PlainKey(std::string_view key) {
    return key.find('=') == std::string_view::npos && (key.empty() || !IsBlank(key.back()));
}

// Appends text with a CR before every LF.
void AppendCrLf(std::string& out, std::string_view text) {
    for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos; text.remove_prefix(lf + 1)) {
        out.append(text.substr(0, lf));
        out += "\r\n";
    }
    out.append(text);
}

std::size_t CrLfSize(std::string_view text) {
    return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

IniText::IniText(std::string text) { Parse(std::move(text)); }

bool IniReadLine(std::string_view text, std::size_t& cursor, std::string& line) {
    if (cursor >= text.size()) return false;
    const std::size_t end = std::min(text.find('\n', cursor), text.size());
    line.assign(text.substr(cursor, end - cursor));
    std::erase(line, '\r');
    cursor = end + 1;
    return true;
}

bool IniIsKeyLine(std::string_view line, std::string_view key) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key) return false;
    std::size_t i = key.size();
    while (i < line.size() && IsBlank(line[i])) ++i;
    return i < line.size() && line[i] == '=';
}

std::size_t IniText::NextLine(std::size_t at) const {
    const std::size_t lf = text_.find('\n', at);
    return lf == std::string::npos ? text_.size() : lf + 1;
}

// The line of text_ that starts at at, as read: its CRs dropped (copied to
// scratch only when it has any).
std::string_view IniText::LineAt(std::size_t at, std::string& scratch) const {
    const std::size_t lf = text_.find('\n', at);
    const std::string_view line = std::string_view(text_).substr(at, lf == std::string::npos ? lf : lf - at);
    if (line.find('\r') == std::string_view::npos) return line;
    scratch.assign(line);
    std::erase(scratch, '\r');
    return scratch;
}

void IniText::Parse(std::string text) {
    text_ = std::move(text);
    headers_.clear();
    blocks_.clear();
    newBlocks_.clear();
    newHeaders_.clear();
    rebuilt_ = std::string();
    rebuiltCurrent_ = false;
    changed_ = false;
    empty_ = text_.empty();
    lastHeader_ = kNone;
    std::string scratch;
    for (std::size_t at = 0; at < text_.size(); at = NextLine(at)) {
        if (text_[at] != '[') continue;
        headers_.push_back({NameHash(LineAt(at, scratch)), at});
        lastHeader_ = at;
    }
    headers_.shrink_to_fit();
    std::sort(headers_.begin(), headers_.end());
}

// The block of text_ under the header line at header (kNone: the lines
// before any header), its extent found on first use.
const IniText::Block& IniText::TextBlock(std::size_t header) const {
    const auto [it, made] = blocks_.try_emplace(header);
    Block& block = it->second;
    if (made) {
        block.begin = header == kNone ? 0 : NextLine(header);
        std::size_t at = block.begin;
        while (at < text_.size() && text_[at] != '[') at = NextLine(at);
        block.end = at;
    }
    return block;
}

// The first block of that section: in text_, else one a set added.
const IniText::Block* IniText::FindBlock(std::string_view section) const {
    const std::string header = HeaderLine(section);
    const std::uint64_t hash = NameHash(header);
    std::string scratch;
    for (auto it = std::lower_bound(headers_.begin(), headers_.end(), Hashed{hash, 0});
         it != headers_.end() && it->hash == hash; ++it)
        if (LineAt(it->at, scratch) == header) return &TextBlock(it->at);
    const auto [first, last] = newHeaders_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (newBlocks_[it->second].header == header) return &newBlocks_[it->second];
    return nullptr;
}

IniText::Block& IniText::LastBlock() {
    if (!newBlocks_.empty()) return newBlocks_.back();
    return const_cast<Block&>(TextBlock(lastHeader_));
}

void IniText::IndexKeys(const Block& block) const {
    std::string scratch;
    std::string_view key;
    std::size_t count = 0;
    for (std::size_t at = block.begin; at < block.end; at = NextLine(at))
        count += LineKey(LineAt(at, scratch), key) ? 1 : 0;
    block.keys.reserve(count);
    for (std::size_t at = block.begin; at < block.end; at = NextLine(at))
        if (LineKey(LineAt(at, scratch), key)) block.keys.push_back({NameHash(key), at});
    std::sort(block.keys.begin(), block.keys.end());
    block.indexed = true;
}

// The block's first line of key: its lines in text_ first, then those sets
// added after them.
IniText::LineRef IniText::FindLine(const Block& block, std::string_view key) const {
    std::string scratch;
    std::string_view lineKey;
    if (!PlainKey(key)) {
        for (std::size_t at = block.begin; at < block.end; at = NextLine(at))
            if (IniIsKeyLine(Current(block, {true, false, at}, scratch), key)) return {true, false, at};
        for (std::size_t i = 0; i < block.added.size(); ++i)
            if (IniIsKeyLine(block.added[i], key)) return {true, true, i};
        return {};
    }
    if (!block.indexed) IndexKeys(block);
    const std::uint64_t hash = NameHash(key);
    for (auto it = std::lower_bound(block.keys.begin(), block.keys.end(), Hashed{hash, 0});
         it != block.keys.end() && it->hash == hash; ++it)
        if (LineKey(LineAt(it->at, scratch), lineKey) && lineKey == key) return {true, false, it->at};
    LineRef first;
    const auto [from, to] = block.addedKeys.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if ((!first.found || it->second < first.at) && LineKey(block.added[it->second], lineKey) && lineKey == key)
            first = {true, true, it->second};
    return first;
}

std::string_view IniText::Current(const Block& block, const LineRef& line, std::string& scratch) const {
    if (line.added) return block.added[line.at];
    if (const auto it = block.replaced.find(line.at); it != block.replaced.end()) return it->second;
    return LineAt(line.at, scratch);
}

template <typename Put>
void IniText::EachLine(Put&& put) const {
    std::string scratch;
    const auto added = [&put](const Block* block) {
        if (block)
            for (const std::string& line : block->added) put(std::string_view(line));
    };
    const auto looked = [this](std::size_t header) -> const Block* {
        const auto it = blocks_.find(header);
        return it == blocks_.end() ? nullptr : &it->second;
    };
    const Block* block = looked(kNone);
    for (std::size_t at = 0; at < text_.size(); at = NextLine(at)) {
        if (text_[at] == '[') {
            added(block);
            block = looked(at);
            put(LineAt(at, scratch));
        } else {
            put(block ? Current(*block, {true, false, at}, scratch) : LineAt(at, scratch));
        }
    }
    added(block);
    for (const Block& b : newBlocks_) {
        put(std::string_view(b.header));
        added(&b);
    }
}

const std::string& IniText::Text() const {
    if (!changed_) return text_;
    if (rebuiltCurrent_) return rebuilt_;
    std::size_t size = 0;
    EachLine([&size](std::string_view line) { size += line.size() + 1; });
    rebuilt_.clear();
    rebuilt_.reserve(size);
    EachLine([this](std::string_view line) { (rebuilt_ += line) += '\n'; });
    rebuiltCurrent_ = true;
    return rebuilt_;
}

int IniText::IniLoadFile(const std::filesystem::path& path) {
    // A file that cannot be read (missing, a folder of that name, no
    // permission) loads as an empty one; a folder's seek end is no size.
    std::string raw = platform::ReadFileBytes(path).value_or(std::string());
    // CR LF becomes LF, in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        raw[kept++] = raw[i];
    }
    raw.resize(kept);
    // Made apart and taken over whole: a text too large to hold leaves the
    // document as it was, with the bad_alloc to the caller.
    *this = IniText(std::move(raw));
    return 1;
}

int IniText::IniSaveFile(const std::filesystem::path& path, std::string* error) const {
    // Built straight in its disk form: no second copy of the text with LF.
    std::string disk;
    if (!changed_) {
        disk.reserve(CrLfSize(text_));
        AppendCrLf(disk, text_);
    } else {
        std::size_t size = 0;
        EachLine([&size](std::string_view line) { size += CrLfSize(line) + 2; });
        disk.reserve(size);
        EachLine([&disk](std::string_view line) {
            AppendCrLf(disk, line);
            disk += "\r\n";
        });
    }
    // Written beside the old file and renamed over it: a full disk or a
    // failed write leaves the old settings whole, never a cut file.
    std::string why;
    if (platform::ReplaceFileWhole(path, disk, &why)) return 1;
    DebugPrint("FAILED(IniSaveFile) '%s': %s\r\n", path.c_str(), why.c_str());
    if (error) *error = why;
    return 0;
}

bool IniText::FindValue(std::string_view section, std::string_view key, std::string& value) const {
    const Block* block = FindBlock(section);
    if (!block) return false;
    const LineRef line = FindLine(*block, key);
    if (!line.found) return false;
    std::string scratch;
    const std::string_view text = Current(*block, line, scratch);
    value.assign(text.substr(text.find('=') + 1));
    return true;
}

bool IniText::HasKey(std::string_view section, std::string_view key) const {
    std::string value;
    return FindValue(section, key, value);
}

std::int32_t IniText::IniGetInt(std::string_view section, std::string_view key, std::int32_t def) const {
    std::string value;
    if (!FindValue(section, key, value) || value.empty()) return def;
    if (value[0] == '-') {
        const auto magnitude = LeadingDigits<std::uint32_t>(std::string_view(value).substr(1));
        return static_cast<std::int32_t>(0u - magnitude);
    }
    return static_cast<std::int32_t>(LeadingDigits<std::uint32_t>(value));
}

std::uint64_t IniText::IniGetInt64(std::string_view section, std::string_view key, std::uint64_t def) const {
    std::string value;
    if (!FindValue(section, key, value) || value.empty()) return def;
    return LeadingDigits<std::uint64_t>(value);
}

std::string IniText::IniGetString(std::string_view section, std::string_view key, std::string_view def) const {
    std::string value;
    if (!FindValue(section, key, value)) return std::string(def);
    return value;
}

// The key line replaces the section's line of that key, or ends the section;
// a section not in the text is appended after an empty line (none when the
// text was empty).
int IniText::IniSetString(std::string_view section, std::string_view key, std::string_view value) {
    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size());
    keyLine += key;
    keyLine += '=';
    keyLine += value;
    changed_ = true;
    rebuiltCurrent_ = false;

    // Only this object's own blocks come back, and it is not const here.
    Block* block = const_cast<Block*>(FindBlock(section));
    if (!block) {
        if (!empty_) LastBlock().added.emplace_back();
        newBlocks_.emplace_back().header = HeaderLine(section);
        newHeaders_.emplace(NameHash(newBlocks_.back().header), newBlocks_.size() - 1);
        block = &newBlocks_.back();
    }
    empty_ = false;
    const LineRef line = FindLine(*block, key);
    if (line.found && line.added) {
        block->added[line.at] = std::move(keyLine);
    } else if (line.found) {
        block->replaced.insert_or_assign(line.at, std::move(keyLine));
    } else {
        block->added.push_back(std::move(keyLine));
        std::string_view lineKey;
        if (LineKey(block->added.back(), lineKey)) block->addedKeys.emplace(NameHash(lineKey), block->added.size() - 1);
    }
    return 1;
}

int IniText::IniSetInt(std::string_view section, std::string_view key, std::int32_t value) {
    return IniSetString(section, key, std::to_string(value));
}

int IniText::IniSetInt64(std::string_view section, std::string_view key, std::uint64_t value) {
    return IniSetString(section, key, std::to_string(value));
}

}  // namespace qx
