// What a request changed of the state a rack folder keeps for a drive, as
// the records of one journal entry, and their replay. Every record holds a
// value as it now is (a sector, a page, a register, an erase count, the
// mode), never a step from the one before: replaying an entry twice, or
// over a state file that already holds it, leaves the drive as once.
#pragma once

#include <cstdint>
#include <cstdio>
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

// The records of what changed since the last call (the model tracking its
// changes), appended to out; *last, the mode the journal holds, moves on.
// Nothing is appended when nothing changed.
void TakeKeptChanges(DriveModel& m, KeptMode& last, std::vector<std::uint8_t>& out);
// Applies one entry's records, read from r to its end.
Refusal ReplayKeptChanges(DriveModel& m, Reader& r);

}  // namespace qx::sim
