#include "platform/linux/sg_abandoned.h"

#include <algorithm>

namespace qx::platform::linux_sg {

AbandonedCommands::~AbandonedCommands() {
    for (Entry& e : entries_) Close(e);
}

void AbandonedCommands::Add(std::string disk, int sgFd, int blockFd, std::function<void()> release) {
    std::lock_guard g(lock_);
    entries_.push_back({std::move(disk), sgFd, blockFd, std::move(release)});
}

bool AbandonedCommands::Pending(const std::string& disk) {
    std::vector<Entry> ended;
    bool pending = false;
    {
        std::lock_guard g(lock_);
        // The sg node reports an ended command as an answer to read (or a
        // disk on its way out); nobody reads it: closing the file drops it.
        const auto still = std::stable_partition(entries_.begin(), entries_.end(), [&](const Entry& e) {
            pollfd p{e.sgFd, POLLIN, 0};
            return calls_.poll(&p, 1, 0) == 0;
        });
        std::move(still, entries_.end(), std::back_inserter(ended));
        entries_.erase(still, entries_.end());
        pending = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.disk == disk; });
    }
    for (Entry& e : ended) Close(e);
    return pending;
}

void AbandonedCommands::Close(Entry& e) {
    calls_.close(e.sgFd);
    if (e.release) e.release();
    calls_.close(e.blockFd);
}

}  // namespace qx::platform::linux_sg
