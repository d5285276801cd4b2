#include "qxlib/base/unwritten_dump_list.h"

#include <algorithm>
#include <utility>

namespace qx {

bool UnwrittenDumpList::Note(UnwrittenDump dump) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (dumps_.size() >= kMaxUnwrittenDumps) return false;
    if (std::any_of(dumps_.begin(), dumps_.end(), [&](const UnwrittenDump& d) { return d.path == dump.path; }))
        return false;
    dumps_.push_back(std::move(dump));
    return true;
}

std::vector<UnwrittenDump> UnwrittenDumpList::Take() {
    const std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(dumps_, {});
}

}  // namespace qx
