// What a drive's state file and its change journal may hold: each record is
// checked against the drive its rack section describes, so a damaged or
// foreign file is refused with the reason, never loaded as this drive.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/config/drive_config.h"
#include "sim/rack/state_bytes.h"

namespace qx::sim {

class DriveModel;

// Why a record does not fit the drive its rack section describes; nullptr
// when it does.
using Refusal = const char*;
constexpr Refusal kFits = nullptr;
constexpr Refusal kLongerPage = "holds a flash page longer than the described pages (sectorsPerPage)";
constexpr Refusal kOutsideFlash =
    "holds a flash page outside the described geometry (channels, ces, blocksPerCe, pagesPerBlock)";
constexpr Refusal kPastCapacity = "holds a user sector past the described capacity (capacitySectors)";
constexpr Refusal kEraseCountOutside = "holds an erase count of a block outside the described geometry";
constexpr Refusal kTooMuchCodeRam = "holds more code RAM than the controller has";

// A length read from the file, refused beyond what the drive can hold.
Refusal ReadBlob(Reader& r, std::size_t limit, std::vector<std::uint8_t>& out, Refusal tooLong);
bool InGeometry(const DriveConfig& c, std::uint64_t key);
// The controller state, vendor mode, last LBA, SMART switch, program status
// and program kind of a mode record.
Refusal ReadModeFields(DriveModel& m, Reader& r);
void WriteModeFields(const DriveModel& m, Writer& w);
// A user sector record after its tag: the LBA, then 512 bytes (without
// them, a sector of zeros).
Refusal ReadSectorRecord(DriveModel& m, Reader& r, bool withBytes);
// A host log page record after its tag: the key, then 512 bytes.
Refusal ReadLogPageRecord(DriveModel& m, Reader& r);
// An erase count record after its tag: the block's key, then the count.
Refusal ReadEraseCountRecord(DriveModel& m, Reader& r);

}  // namespace qx::sim
