// The dumps one drive's work could not write, kept with its slot until the
// program tells them: each name once (a dump rewritten at every download
// fails the same way every time), and at most kMaxUnwrittenDumps names, so a
// drive that dumps without end costs no more than that.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "qxlib/base/debug_dump.h"

namespace qx {

inline constexpr std::size_t kMaxUnwrittenDumps = 64;

class UnwrittenDumpList {
public:
    // A name already held keeps its first reason; past the limit nothing is
    // added. False when the dump was not added.
    bool Note(UnwrittenDump dump);
    // Everything noted so far, in the order noted; the list is then empty.
    std::vector<UnwrittenDump> Take();

private:
    // The drive's worker notes and takes; the window thread may note too
    // (a rescan's read-back), so the list is guarded.
    std::mutex lock_;
    std::vector<UnwrittenDump> dumps_;
};

}  // namespace qx
