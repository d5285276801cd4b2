#include "station/results/station_results.h"

#include <algorithm>

#include "platform/file_replace.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/error_items/item_numbers.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/settings/global_parameter.h"
#include "qxlib/settings/settings_switches.h"
#include "qxlib/transport/device_slot.h"
#include "station/panels/yield_file.h"
#include "station/results/error_dump.h"
#include "station/results/free_block_columns.h"
#include "station/results/log_directory.h"
#include "station/results/log_text.h"
#include "station/results/result_file_names.h"
#include "station/results/row_file.h"
#include "ui/prompter.h"

namespace qx::station {
namespace {

constexpr int kDownloadStep = 8;

// Opens the log for appending; a file found full makes way for the next
// index. Not open when a file can be neither opened nor created.
RowFile OpenProductionLog(ProductionLogFile& log) {
    RowFile opened = RowFile::OpenForAppend(log.LogFileName);
    while (opened.IsOpen() && opened.Size() >= log.LogSizeLimit && log.LogFileIndex < kLogFileIndexMax) {
        opened.Close();
        ++log.LogFileIndex;
        log.LogFileName = log.NameFor(log.LogFileIndex);
        opened = RowFile::OpenForAppend(log.LogFileName);
    }
    return opened;
}

// One line per file of an operation that was not written whole, with why.
std::string UnwrittenText(const std::vector<UnwrittenFile>& files) {
    std::string text;
    for (const UnwrittenFile& f : files) {
        if (!text.empty()) text += "\n";
        text += "Fail to write " + f.path + " (" + f.reason + ")!";
    }
    return text;
}

// The operator's line as it always read, then the log and why, so the box
// says what to mend.
std::string LogFailText(const char* line, const std::string& path, const std::string& reason) {
    return std::string(line) + "\n" + path + " (" + reason + ")";
}

}  // namespace

StationResults::StationResults(ResultSources sources)
    : src_(sources), now_([] { return std::time(nullptr); }) {}

std::tm StationResults::Local(std::time_t t) const {
    std::tm out{};
    ::localtime_r(&t, &out);
    return out;
}

void StationResults::ReportUnwritten() {
    if (failures_) failures_->results = true;
}

void StationResults::SelectProductionLogFile() {
    station::SelectProductionLogFile(logDir_, Local(now_()), logFile_);
}

std::uint32_t StationResults::ReserveRowNumbers(std::uint32_t testedTotal, int ports,
                                               std::vector<UnwrittenFile>& unwritten) {
    std::uint32_t rows = 0;
    for (int i = 0; i < ports; ++i) rows += src_.ports[static_cast<std::size_t>(i)].Connected ? 1 : 0;
    // Drives logged but not counted (stopped, timed out) took numbers past
    // the tested total: the rows go on after the last number given.
    const std::uint32_t last = std::max({testedTotal, LoadLastRowNumber(logDir_), unsavedLastRow_});
    if (rows == 0) return last;
    // On disk before the rows: a station ended after them never numbers its
    // next rows with theirs.
    std::string why;
    if (SaveLastRowNumber(logDir_, last + rows, &why)) {
        unsavedLastRow_ = 0;
    } else {
        unsavedLastRow_ = last + rows;
        unwritten.push_back({YieldFilePath(logDir_), why});
    }
    return last;
}

std::vector<int> StationResults::FreeBlocksOf(int port) const {
    const GlobalParameter& s = src_.settings;
    if (!s.TestItemEnable[item::kDownload] || !s.EnDumpFreeBlockInfo) return {};
    if (!IsSlot(port) || OnUsbPath(port)) return {};
    return ReadFreeBlockCounts(port, src_.flash);
}

bool StationResults::WriteProductionLog(RunInfo& run) {
    const GlobalParameter& s = src_.settings;
    const bool withPpid = s.EnPPID != 0;
    const std::vector<int> columns = LogStepColumns(labels_.checkListItems);
    const std::string header = BuildLogHeader(columns, withPpid);

    // Every result file of this run that did not reach the disk whole, the
    // RDT reports the workers wrote before their steps first.
    std::vector<UnwrittenFile> unwritten = run.unwrittenReports;
    // The single-run file is made whole in memory and replaced at the end:
    // a disk that cannot take it leaves the last run's file as it was.
    std::string single = header;
    if (s.EnWriteLogFileNameEnd) SelectProductionLogFile();

    RowFile log = OpenProductionLog(logFile_);
    // A log that cannot be opened loses only its own rows: the single-run
    // file, the markers and the detail files still tell the run's results.
    if (!log.IsOpen()) {
        DebugPrint("FAILED(WriteProductionLog) '%s': %s\r\n", logFile_.LogFileName.c_str(), log.ErrorText().c_str());
        ReportUnwritten();
        src_.prompter.Box({"Error", LogFailText(kLogOpenFailText, logFile_.LogFileName, log.ErrorText()),
                           ui::BoxIcon::Error, ui::BoxButtons::Ok});
    }
    // Only a file this run creates (or finds empty) gets the header; an
    // existing file keeps whatever header it has. A log that cannot take its
    // header takes no rows either.
    bool logWritten = log.IsOpen() && (log.Size() != 0 || log.Append(header));

    run.endTime = now_();
    const std::tm end = Local(run.endTime);
    LogRowContext row;
    row.startTime = FormatLogTime(Local(run.startTime));
    row.endTime = FormatLogTime(end);
    row.workOrder = labels_.workOrder;
    row.partNo = labels_.partNo;
    row.weekCode = labels_.weekCode;
    row.withPpid = withPpid;
    row.batchRound = EnBatchMode.load() ? run.batchRound : -1;
    run.failedDownloadSerials.clear();

    const int ports = std::min(src_.portCount, kPortCount);
    std::uint32_t k = ReserveRowNumbers(run.testedTotalAtStart, ports, unwritten);
    for (int i = 0; i < ports; ++i) {
        const PortRecord& r = src_.ports[static_cast<std::size_t>(i)];
        if (!r.Connected) continue;
        row.rowNumber = static_cast<int>(++k);
        row.port = i;
        row.freeBlocks = FreeBlocksOf(i);
        const std::string line = BuildLogRow(r, columns, row);
        if (s.EnRudavuzLogResult) {
            const std::string marker =
                ResultMarkerPath(logDir_, PortText(r.SerialNumber), end, r.OverallResult != kResultFail);
            RowFile created = RowFile::CreateFresh(marker);
            if (!created.Close()) unwritten.push_back({marker, created.ErrorText()});
        }
        // After a row that did not go out, the later ones stay out too, so
        // the log never skips a row and goes on.
        logWritten = logWritten && log.Append(line);
        single += line;
        if (s.SNErrReuse && r.StepStatus[kDownloadStep] == kStepFailed) {
            run.failedDownloadSerials.emplace_back(PortText(r.SerialNumber));
        }
    }
    if (log.IsOpen()) {
        logWritten = log.Close() && logWritten;
        if (!logWritten) {
            DebugPrint("FAILED(WriteProductionLog) rows not written to '%s': %s\r\n", logFile_.LogFileName.c_str(),
                       log.ErrorText().c_str());
            ReportUnwritten();
            src_.prompter.Box({"Error", LogFailText(kLogWriteFailText, logFile_.LogFileName, log.ErrorText()),
                               ui::BoxIcon::Error, ui::BoxButtons::Ok});
        }
    }
    if (labels_.singleExecuteResult) {
        const std::string path = LogFilePath(logDir_, kSingleRunFileName);
        std::string why;
        if (!platform::ReplaceFileWhole(path, single, &why)) unwritten.push_back({path, why});
    }
    if (!unwritten.empty()) {
        ReportUnwritten();
        src_.prompter.Box({"Error", UnwrittenText(unwritten), ui::BoxIcon::Error, ui::BoxButtons::Ok});
    }
    return true;
}

void StationResults::WriteErrorDumps(const RunInfo& run) {
    const std::tm end = Local(run.endTime);
    std::vector<UnwrittenFile> unwritten;
    const int ports = std::min(src_.portCount, kPortCount);
    for (int i = 0; i < ports; ++i) {
        PortRecord& r = src_.ports[static_cast<std::size_t>(i)];
        // A port that passed this run may still carry an earlier failure's
        // item; only this run's failures are dumped.
        if (!r.Connected || r.OverallResult != kResultFail || !HasErrorDump(r.ErrorCode)) continue;
        const std::span<char> detail = ItemText(i, r.ErrorCode);
        const std::string text = BuildErrorDump(
            r.ErrorCode, {reinterpret_cast<const std::uint8_t*>(detail.data()), detail.size()}, src_.flash, r);
        // Replaced whole: a same-minute failure's earlier file is kept when
        // the new one cannot be written.
        const std::string path = ErrorDumpPath(logDir_, i, PortText(r.SerialNumber), end);
        std::string why;
        if (!platform::ReplaceFileWhole(path, text, &why)) unwritten.push_back({path, why});
    }
    if (unwritten.empty()) return;
    ReportUnwritten();
    src_.prompter.Box({"Error", UnwrittenText(unwritten), ui::BoxIcon::Error, ui::BoxButtons::Ok});
}

void StationResults::CaptureWindowImage(const RunInfo& run) {
    if (!labels_.captureAppImage || !capture_) return;
    const std::string path = WindowImagePath(logDir_, Local(run.endTime));
    std::string why;
    if (capture_(path, &why)) return;
    ReportUnwritten();
    src_.prompter.Box({"Error", UnwrittenText({{path, why}}), ui::BoxIcon::Error, ui::BoxButtons::Ok});
}

}  // namespace qx::station
