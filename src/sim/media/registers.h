// The controller's byte-wide register space. Most registers hold what was
// written; the GPIO block latches the chip's straps only on a strobe pulse,
// so a host that skips the pulse reads a stale value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "sim/media/changed_keys.h"

namespace qx::sim {

enum class GpioStraps : std::uint8_t;

inline constexpr std::uint32_t kGpioData = 0xB8000004;     // 4 bytes: latched strap bits
inline constexpr std::uint32_t kGpioStrobe = 0xB8000008;   // 4 bytes: falling edge latches
// More registers than any controller program sets: a write to a further
// address is dropped, so what a drive holds always loads again.
inline constexpr std::size_t kRegisterLimit = std::size_t{1} << 16;

class ControllerRegisters {
public:
    explicit ControllerRegisters(GpioStraps straps);
    std::uint8_t Read(std::uint32_t address) const;
    void Write(std::uint32_t address, std::uint8_t value);
    const std::map<std::uint32_t, std::uint8_t>& Values() const { return values_; }
    void Restore(std::map<std::uint32_t, std::uint8_t> values) { values_ = std::move(values); }
    // Sets what one register holds, with no strobe's latching: how a change
    // journal puts it back. False when the register space is full.
    bool Put(std::uint32_t address, std::uint8_t value) {
        if (values_.size() >= kRegisterLimit && !values_.contains(address)) return false;
        values_[address] = value;
        return true;
    }
    // The addresses written since they were last taken (while tracked).
    ChangedKeys& Changed() { return changed_; }

private:
    std::uint32_t straps_;
    std::map<std::uint32_t, std::uint8_t> values_;
    ChangedKeys changed_;
};

}  // namespace qx::sim
