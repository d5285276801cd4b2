#include "qxlib/settings/settings_checksum.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/file_open.h"

namespace qx {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

constexpr std::uint32_t Reflect(std::uint32_t value, int n) {
    std::uint32_t result = 0;
    for (int i = 0; i < n; ++i) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

// One byte the bit-by-bit way: the reflected byte XORed into the top byte of
// the register, then eight shifts, each XORed with the polynomial when the
// bit shifted out was 1. Linear in the register, so a byte's step is the
// register shifted by eight XOR a value that depends on the top byte alone:
// those 256 values are worked out once, bit by bit, and a byte then costs
// one look-up.
struct ByteSteps {
    std::array<std::uint32_t, 256> top{};        // the eight shifts of a top byte
    std::array<std::uint8_t, 256> reflected{};   // each byte reflected
    constexpr ByteSteps() {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t reg = byte << 24;
            for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
            top[byte] = reg;
            reflected[byte] = static_cast<std::uint8_t>(Reflect(byte, 8));
        }
    }
};
constexpr ByteSteps kSteps;

std::uint32_t Update(std::uint32_t reg, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) reg = (reg << 8) ^ kSteps.top[(reg >> 24) ^ kSteps.reflected[byte]];
    return reg;
}

constexpr std::uint32_t kInitial = 0xFFFFFFFFu;
std::uint32_t Final(std::uint32_t reg) { return Reflect(reg, 32) ^ 0xFFFFFFFFu; }

}  // namespace

std::uint32_t ReflectBits(std::uint32_t value, int n) { return Reflect(value, n); }

std::uint32_t CalcCRC32(std::span<const std::uint8_t> bytes) { return Final(Update(kInitial, bytes)); }

std::uint32_t GetFileCRC32(const std::filesystem::path& path) {
    // Read a piece at a time: a file of any size costs one piece of memory.
    const platform::FileHandle file = platform::OpenRegularFile(path, O_RDONLY);
    if (!file.IsOpen()) return CalcCRC32({});
    std::array<std::uint8_t, 64 * 1024> piece;
    std::uint32_t reg = kInitial;
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(file.Fd(), piece.data(), piece.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return CalcCRC32({});
        if (got == 0) return Final(reg);
        reg = Update(reg, {piece.data(), static_cast<std::size_t>(got)});
        at += got;
    }
}

}  // namespace qx
