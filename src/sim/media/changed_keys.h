// The keys of a store that changed since they were last taken. Kept only
// while tracked: a drive whose changes are written as they happen takes
// them after every request, and no other drive pays for the set.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

namespace qx::sim {

class ChangedKeys {
public:
    void Track(bool on) {
        on_ = on;
        keys_.clear();
    }
    bool Tracked() const { return on_; }
    void Mark(std::uint64_t key) {
        if (on_) keys_.insert(key);
    }
    bool Empty() const { return keys_.empty(); }
    std::set<std::uint64_t> Take() { return std::exchange(keys_, {}); }

private:
    bool on_ = false;
    std::set<std::uint64_t> keys_;
};

}  // namespace qx::sim
