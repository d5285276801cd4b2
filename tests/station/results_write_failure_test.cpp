// The result writer on a disk that refuses its files: a row goes out whole
// or not at all, rows of earlier rounds stay, every file that did not reach
// the disk is said in an "Error" box and noted for the exit code.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "results_fixture.h"
#include "station/results/result_file_names.h"
#include "station/results/write_failures.h"
#include "support/file_size_limit.h"

namespace qx::test {
namespace {

// The first production log of the day, named from kRunEnd's UTC date.
constexpr const char* kFirstLog = "20150614_000.txt";

class ResultsWriteFailure : public ResultsFixture {
protected:
    void SetUp() override {
        ResultsFixture::SetUp();
        // The failure record is attached before the log file is selected, so any later failure is
        // noted in failures_.
        writer_.ReportFailuresTo(failures_);
        writer_.SelectProductionLogFile();
    }
    // kRunEnd broken down in UTC, as the writer does under UtcZone, so marker and dump paths can
    // be computed here the same way.
    std::tm End() const {
        std::tm end{};
        const std::time_t t = kRunEnd;
        ::gmtime_r(&t, &end);
        return end;
    }
    // The box texts of a run, in order.
    std::vector<std::string> Texts() const { return prompter_.Texts(); }

    station::WriteFailures failures_;
};

// Baseline with a failing port and error logging on: with nothing blocked, no box is shown and
// neither flag is set.
TEST_F(ResultsWriteFailure, AllWrittenNotesNothing) {
    settings_.EnRudavuzLogResult = 1;
    Port(0, "SN-A", -1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    writer_.WriteErrorDumps(run_);
    EXPECT_TRUE(prompter_.Records().empty());
    EXPECT_FALSE(failures_.results);
    EXPECT_FALSE(failures_.settings);
}

// The file starts with a header and one earlier row. The child's byte limit lets only ten more
// bytes through, which is less than any new row.
TEST_F(ResultsWriteFailure, ARowThatDoesNotFitIsCutBackAndSaid) {
    const std::string earlier = std::string(kHeader) + Row(1, 1, "SN-OLD", "Pass\tPass\tPass\t");
    std::ofstream(dir_.path() / kFirstLog, std::ios::binary) << earlier;
    Port(0, "SN-A", 1);
    Port(1, "SN-B", 1);
    run_.testedTotalAtStart = 1;
    // Room for a part of the first row only: the file must end as it began.
    const auto outcome = RunInChild(static_cast<long long>(earlier.size()) + 10, [&] {
        const bool continued = writer_.WriteProductionLog(run_);
        // The operator's line, then the log and the system's reason.
        const std::string shown = "Fail to write log file!\n" + logDir_ + kFirstLog + " (" + std::strerror(EFBIG) + ")";
        // The run goes on despite the failure. The box names the log's full path and the system's
        // EFBIG text, under the caption "Error".
        return continued && failures_.results && Texts() == std::vector<std::string>{shown} &&
               prompter_.Records()[0].caption == "Error";
    });
    EXPECT_EQ(outcome, ChildOutcome::True) << "the run goes on, the box and the note are there";
    EXPECT_EQ(Read(kFirstLog), earlier) << "no torn row, no earlier row lost";

    // The second row does not fit: the first stays whole, the second is not
    // there, nor any later one. The numbers the lost rows took (2 and 3) are
    // not given again.
    Port(2, "SN-C", 1);
    // The limit this time fits exactly one new row plus 20 bytes, which is short of a second row.
    const std::string oneRow = earlier + Row(4, 1, "SN-A", "Pass\tPass\tPass\t");
    EXPECT_EQ(RunInChild(static_cast<long long>(oneRow.size()) + 20,
                         [&] { return writer_.WriteProductionLog(run_) && failures_.results; }),
              ChildOutcome::True);
    EXPECT_EQ(Read(kFirstLog), oneRow);
}

// A 20-byte limit is smaller than the header, so the new file is created but stays empty.
TEST_F(ResultsWriteFailure, ANewLogWithoutRoomForItsHeaderStaysEmpty) {
    Port(0, "SN-A", 1);
    EXPECT_EQ(RunInChild(20, [&] { return writer_.WriteProductionLog(run_) && failures_.results; }),
              ChildOutcome::True);
    EXPECT_EQ(Read(kFirstLog), "");
    // The next run, with room, writes the header and its row.
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_EQ(Read(kFirstLog), std::string(kHeader) + Row(1, 1, "SN-A", "Pass\tPass\tPass\t"));
}

// A folder where the log goes makes the open fail. The reason is given as "not a regular file",
// the run continues and the failure is noted.
TEST_F(ResultsWriteFailure, ALogThatCannotBeOpenedIsNoted) {
    std::filesystem::create_directory(dir_.path() / kFirstLog);
    Port(0, "SN-A", 1);
    EXPECT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fail to open/create log file!\n" + logDir_ + kFirstLog +
                                                 " (not a regular file)"});
    EXPECT_TRUE(failures_.results);
}

// Each case blocks one output with a folder or FIFO. Error logging, the single-run file and a
// failing port are on, so the log, dump and single-run steps all run against the blocked path.
TEST_F(ResultsWriteFailure, MarkersDetailFilesAndTheSingleRunFileThatCannotBeWritten) {
    struct Case {
        const char* name;
        std::function<std::string()> block;   // puts a folder or a FIFO where a file goes; its path
    };
    const Case cases[] = {
        {"a result marker",
         [&] {
             const std::string path = station::ResultMarkerPath(logDir_, "SN-A", End(), false);
             std::filesystem::create_directory(path);
             return path;
         }},
        {"an error detail file",
         [&] {
             const std::string path = station::ErrorDumpPath(logDir_, 0, "SN-A", End());
             std::filesystem::create_directory(path);
             return path;
         }},
        {"a result marker as a FIFO",
         [&] {
             const std::string path = station::ResultMarkerPath(logDir_, "SN-A", End(), false);
             ::mkfifo(path.c_str(), 0644);
             return path;
         }},
        {"an error detail file as a FIFO",
         [&] {
             const std::string path = station::ErrorDumpPath(logDir_, 0, "SN-A", End());
             ::mkfifo(path.c_str(), 0644);
             return path;
         }},
        {"the single-run file as a FIFO",
         [&] {
             const std::string path = logDir_ + "SingleExecuteResult.log";
             ::mkfifo(path.c_str(), 0644);
             return path;
         }},
    };
    settings_.EnRudavuzLogResult = 1;
    labels_.singleExecuteResult = true;
    writer_.SetRunLabels(labels_);
    Port(0, "SN-A", -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied and the box and note state reset, so a block from one case does
        // not carry into the next.
        std::filesystem::remove_all(dir_.path());
        std::filesystem::create_directory(dir_.path());
        prompter_.Clear();
        failures_ = {};
        const std::string blocked = c.block();
        // In a child: a writer that opened the FIFO would wait for ever.
        const auto outcome = RunInChild(-1, [&] {
            if (!writer_.WriteProductionLog(run_)) return false;
            writer_.WriteErrorDumps(run_);
            const auto texts = Texts();
            // One box, naming the blocked path and its reason, is expected for the case.
            return failures_.results && texts.size() == 1 &&
                   texts[0] == "Fail to write " + blocked + " (not a regular file)!";
        });
        EXPECT_EQ(outcome, ChildOutcome::True);
        // The failing port's row reaches the log even though another file was refused.
        EXPECT_TRUE(Read(kFirstLog).ends_with(Row(1, 1, "SN-A", "Pass\tFail\tD00\t"))) << "the log row is written";
    }
}

// A first, unlimited run leaves a single-run file with one row. The second run has two ports, so
// its file is longer than the last one.
TEST_F(ResultsWriteFailure, ASingleRunFileThatDoesNotFitKeepsTheLastRunsFile) {
    labels_.singleExecuteResult = true;
    writer_.SetRunLabels(labels_);
    Port(0, "SN-A", 1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    const std::string last = Read("SingleExecuteResult.log");
    ASSERT_EQ(last, std::string(kHeader) + Row(1, 1, "SN-A", "Pass\tPass\tPass\t"));
    Port(1, "SN-B", 1);
    // Clears the first run's boxes so only this run's texts are checked.
    prompter_.Clear();
    // Room for the last run's file, not for this run's longer one.
    EXPECT_EQ(RunInChild(static_cast<long long>(last.size()) + 10, [&] {
                  const bool continued = writer_.WriteProductionLog(run_);
                  const auto texts = Texts();
                  return continued && failures_.results &&
                         std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                             // Only the prefix is compared, because the reason inside the brackets
                             // is the system's own text.
                             return t.starts_with("Fail to write " + logDir_ + "SingleExecuteResult.log (");
                         });
              }),
              ChildOutcome::True);
    EXPECT_EQ(Read("SingleExecuteResult.log"), last) << "the last run's file, whole";
}

// Report files the workers could not write come in through run_. They are said in the same box as
// the writer's own failure, one line each, in the order given, before it.
TEST_F(ResultsWriteFailure, RdtReportFilesTheWorkersCouldNotWriteAreSaidWithTheRunsOthers) {
    labels_.singleExecuteResult = true;
    writer_.SetRunLabels(labels_);
    std::filesystem::create_directory(dir_.path() / "SingleExecuteResult.log");
    Port(0, "SN-A", 1);
    run_.unwrittenReports = {{"/p/RDT_Log/RDT_OK/SN-A/RDT/SN-A_F00.ms1", "not a regular file"},
                             {"/p/RDT_Log/", "Permission denied"}};
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Fail to write /p/RDT_Log/RDT_OK/SN-A/RDT/SN-A_F00.ms1 (not a regular file)!\n"
                           "Fail to write /p/RDT_Log/ (Permission denied)!\n"
                           "Fail to write " + logDir_ + "SingleExecuteResult.log (not a regular file)!"});
    EXPECT_TRUE(failures_.results);
    EXPECT_TRUE(Read(kFirstLog).ends_with(Row(1, 1, "SN-A", "Pass\tPass\tPass\t"))) << "the log row is written";
}

// The capture callback refuses with its own reason text. The image name takes kRunEnd as
// MMDDhhmmss in UTC: 06/14 10:11:12 gives Image_0614101112.jpg.
TEST_F(ResultsWriteFailure, ACaptureThatIsNotSavedIsSaidAndNoted) {
    labels_.captureAppImage = true;
    writer_.SetRunLabels(labels_);
    writer_.SetWindowCapture([](const std::string&, std::string* error) {
        *error = "write: File too large";
        return false;
    });
    run_.endTime = kRunEnd;
    writer_.CaptureWindowImage(run_);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fail to write " + logDir_ + "Image_0614101112.jpg (write: File too large)!"});
    EXPECT_TRUE(failures_.results);
}

}  // namespace
}  // namespace qx::test
