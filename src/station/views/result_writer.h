// The run's records in the log folder: production log rows, result markers,
// error detail files and the window capture. The station window implements
// it; the run controller calls it on the window thread after every worker
// has ended.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "station/views/unwritten_file.h"

namespace qx::station {

struct RunInfo {
    std::time_t startTime = 0;   // START pressed (this round)
    std::time_t endTime = 0;     // taken when the production log is written
    int batchRound = 0;          // 1-based round of a batch, 0 outside a batch
    // Tested total of the yield counters when the run started, before any
    // result of it was counted: the log numbers this run's rows from it + 1,
    // or after the last row number given when drives logged but not counted
    // took that past it.
    std::uint32_t testedTotalAtStart = 0;
    // Filled by WriteProductionLog (with [DeviceSetting] SNErrReuse): serial
    // numbers of the ports whose download failed, in port order, for reuse.
    std::vector<std::string> failedDownloadSerials;
    // The RDT report files the workers could not write whole, in port order
    // (one name once): told with the run's other result files.
    std::vector<UnwrittenFile> unwrittenReports;
};

class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    // false: nothing of the run's results could be written; the controller
    // then skips everything after the log. The station's writer writes what
    // it can (a log that cannot be opened loses only its rows) and says
    // which files were not written, so it returns true.
    virtual bool WriteProductionLog(RunInfo& run) = 0;
    virtual void WriteErrorDumps(const RunInfo& run) = 0;
    virtual void CaptureWindowImage(const RunInfo& run) = 0;
};

}  // namespace qx::station
