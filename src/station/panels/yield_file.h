// The yield counters (drives finished, drives passed) and their file
// "QXSSD.log" in the log folder: [TestRecord] TotalTestCount, NumberOfPass,
// and beside them the number of the last production log row, LastRowNumber.
#pragma once

#include <cstdint>
#include <string>

namespace qx {
struct GlobalParameter;
}

namespace qx::station {

inline constexpr char kYieldFileName[] = "QXSSD.log";

// logDir + "QXSSD.log" (the folder text used as a prefix, like every log file).
std::string YieldFilePath(const std::string& logDir);

// A missing key (or file) reads as 0.
void LoadYield(const std::string& logDir, GlobalParameter& settings);
// Shown with the file's path when the counters could not be saved whole.
inline constexpr char kYieldWriteFailText[] = "Cannot write the yield counter file ";

// Writes both keys; the rest of the file stays. The file is replaced whole:
// false, with the reason in error when given, when it was not, and then it
// still holds the last counters written. A file that is there but cannot be
// read is never replaced (its counters would go back to this session's).
bool SaveYield(const std::string& logDir, const GlobalParameter& settings, std::string* error = nullptr);
// "Reset": both counters 0, written at once, and the rows numbered from 1
// again.
bool ResetYield(const std::string& logDir, GlobalParameter& settings, std::string* error = nullptr);

// The last row number given in the production logs (0 when none is noted).
// Drives that are logged but not counted (stopped, timed out) take it past
// the tested total, so the next rows are numbered after it.
std::uint32_t LoadLastRowNumber(const std::string& logDir);
// Notes it; the rest of the file stays, as SaveYield leaves it.
bool SaveLastRowNumber(const std::string& logDir, std::uint32_t row, std::string* error = nullptr);

// "%d / %d": passed, then finished.
std::string YieldText(const GlobalParameter& settings);

}  // namespace qx::station
