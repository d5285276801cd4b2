// What a request changed of the state a rack folder keeps for a drive, as
// the records of one journal entry, and their replay. Every record holds a
// value as it now is (a sector, a page, a register, an erase count, the
// mode), never a step from the one before: replaying an entry twice, or
// over a state file that already holds it, leaves the drive as once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "sim/config/drive_config.h"
#include "sim/rack/state_checks.h"

namespace qx::sim {

class DriveModel;

// The part of the drive's state a journal compares whole after each request.
struct KeptMode {
    ControllerState state{};
    bool vendorMode = false;
    std::uint64_t maxLba = 0;
    bool smartEnabled = false;
    std::uint8_t programStatus = 0;
    ProgramKind program{};
    std::size_t codeRamBytes = 0;
    bool operator==(const KeptMode&) const = default;
};
KeptMode KeptModeOf(const DriveModel& m);

// What changed since the last take (the model tracking its changes), by
// key; the records are written from the drive as it is now.
struct KeptChanges {
    bool mode = false;
    bool wholeCodeRam = false;
    std::set<std::uint64_t> sectors, logPages, registers, pages, erasedBlocks, codeRamPieces;
    bool Empty() const {
        return !mode && !wholeCodeRam && sectors.empty() && logPages.empty() && registers.empty() && pages.empty() &&
               erasedBlocks.empty() && codeRamPieces.empty();
    }
};
// Takes them; *last, the mode the journal holds, moves on.
KeptChanges TakeKeptChanges(DriveModel& m, KeptMode& last);
// Their records (a writer without a buffer counts their bytes).
void PutKeptChanges(const DriveModel& m, const KeptChanges& c, Writer& w);
// Applies one entry's records, read from r to its end.
Refusal ReplayKeptChanges(DriveModel& m, Reader& r);

}  // namespace qx::sim
