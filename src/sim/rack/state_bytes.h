// The little-endian bytes of a drive's state file and change journal:
// built in memory for one write, and read back a buffer at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace qx::sim {

// Builds a whole file in memory: it goes to the disk in one write. A
// journal entry's writer spills its bytes a piece at a time instead, so a
// large entry never sits whole in memory; one without a buffer only counts.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(&out) {}
    Writer() = default;
    using Spill = std::function<void(const std::vector<std::uint8_t>&)>;
    // Hands the bytes over to spill, and empties the buffer, whenever they
    // reach n.
    void SpillAt(std::size_t n, Spill spill) {
        spillAt_ = n;
        spill_ = std::move(spill);
    }
    void U8(std::uint8_t v) { Bytes(&v, 1); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    void Bytes(const std::uint8_t* p, std::size_t n) {
        count_ += n;
        if (!out_) return;
        while (n > 0) {
            const std::size_t take = spill_ ? std::min(n, spillAt_ - std::min(spillAt_ - 1, out_->size())) : n;
            out_->insert(out_->end(), p, p + take);
            p += take;
            n -= take;
            if (spill_ && out_->size() >= spillAt_) {
                spill_(*out_);
                out_->clear();
            }
        }
    }
    std::uint64_t Count() const { return count_; }

private:
    void Le(std::uint64_t v, int n) {
        std::uint8_t b[8];
        for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        Bytes(b, static_cast<std::size_t>(n));
    }
    std::vector<std::uint8_t>* out_ = nullptr;
    std::uint64_t count_ = 0;
    std::size_t spillAt_ = 0;
    Spill spill_;
};

// Reads the file a buffer at a time: a state file runs to tens of
// megabytes, and a damaged one may claim far more than it holds, so nothing
// is allocated from what the file says before the bytes are there.
class Reader {
public:
    explicit Reader(std::FILE* file) : file_(file) {}
    bool More() {
        Fill(1);
        return pos_ < end_;
    }
    bool Ok() const { return ok_; }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
    std::uint64_t U64() { return Le(8); }
    // An empty record body has no buffer to copy into (an empty vector's
    // data() may be null), and needs none.
    void Bytes(std::uint8_t* p, std::size_t n) {
        while (n > 0 && Need(1)) {
            const std::size_t take = std::min(n, end_ - pos_);
            std::memcpy(p, buffer_.data() + pos_, take);
            pos_ += take;
            p += take;
            n -= take;
        }
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    // Tops the buffer up to at least n unread bytes (n is at most 8 here,
    // or 1 from Bytes); short of them at the end of the file: truncated.
    void Fill(std::size_t n) {
        if (end_ - pos_ >= n) return;
        if (buffer_.empty()) buffer_.resize(kChunk);
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        while (end_ < n) {
            const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            end_ += got;
            if (got == 0) break;
        }
    }
    bool Need(std::size_t n) {
        if (ok_) Fill(n);
        if (end_ - pos_ < n) ok_ = false;
        return ok_;
    }
    std::uint64_t Le(std::size_t n) {
        if (!Need(n)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(buffer_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }
    std::FILE* file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool ok_ = true;
};

}  // namespace qx::sim
