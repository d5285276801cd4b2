/*
 * Keeps the controller's byte registers in a map, seeding the four GPIO data bytes at construction
 * with the inverted strap word. A write to one of the four strobe bytes first updates the matching
 * data byte, then the strobe byte is stored like any other register. Each store is marked in the
 * change tracker, and once the map holds kRegisterLimit addresses, writes to new addresses are
 * dropped.
 */
#include "sim/media/registers.h"

#include "sim/config/drive_config.h"

namespace qx::sim {
namespace {

// Only bits 15 and 16 are ever set, so strap byte 1 carries bit 15, byte 2 carries bit 16, and
// bytes 0 and 3 are always zero.
std::uint32_t StrapBits(GpioStraps s) {
    constexpr std::uint32_t kBit15 = 1u << 15, kBit16 = 1u << 16;
    switch (s) {
        case GpioStraps::FullBank: return kBit16;
        case GpioStraps::SingleBank: return kBit15 | kBit16;
        case GpioStraps::Broken: return 0;
    }
    return 0;
}

std::uint8_t StrapByte(std::uint32_t straps, std::uint32_t index) {
    return static_cast<std::uint8_t>(straps >> (8 * index));
}

}  // namespace

ControllerRegisters::ControllerRegisters(GpioStraps straps) : straps_(StrapBits(straps)) {
    // Power-on latch content is the opposite of the straps.
    for (std::uint32_t i = 0; i < 4; ++i)
        values_[kGpioData + i] = static_cast<std::uint8_t>(~StrapByte(straps_, i));
}

std::uint8_t ControllerRegisters::Read(std::uint32_t address) const {
    const auto it = values_.find(address);
    return it == values_.end() ? 0 : it->second;
}

void ControllerRegisters::Write(std::uint32_t address, std::uint8_t value) {
    if (address >= kGpioStrobe && address < kGpioStrobe + 4) {
        const std::uint32_t index = address - kGpioStrobe;
        // Bits set in the strobe's previous value and clear in the new one. For example, old 0x03
        // and new 0x01 give 0x02. An unwritten strobe reads 0, so its first write has no falling
        // bits.
        const std::uint8_t falling = static_cast<std::uint8_t>(Read(address) & ~value);
        const std::uint8_t strap = StrapByte(straps_, index);
        std::uint8_t& latch = values_[kGpioData + index];
        // Only falling bits copy the strap bit into the latch; all other latch bits keep what they
        // held.
        latch = static_cast<std::uint8_t>((latch & ~falling) | (strap & falling));
        changed_.Mark(kGpioData + index);
    }
    if (values_.size() >= kRegisterLimit && !values_.contains(address)) return;
    values_[address] = value;
    changed_.Mark(address);
}

}  // namespace qx::sim
