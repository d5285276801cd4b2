/*
 * Tests how a run's results reach disk: row numbering in the production log, appending to it and
 * rolling over, the per-run and single-run files, the per-drive marker files, the serials
 * collected for reuse, and the window capture path. Each test uses the ResultsFixture's writer,
 * ports, settings, prompter and clock. It fills ports with Port(index, serial, result), calls
 * SelectProductionLogFile and then WriteProductionLog once per run, and reads the files back. Rows
 * are built with Row(number, port + 1, serial, fields), so Port(2, ...) appears in column 3.
 * Failures are checked through the prompter's records and the WriteFailures flags.
 */
#include <sys/stat.h>

#include <sstream>
#include <vector>

#include "results_fixture.h"

#include "station/panels/yield_file.h"
#include "station/results/log_directory.h"

namespace qx::test {
namespace {

// Names of the first two production logs for the run's date: the date, then a three-digit index
// that goes up on rollover.
constexpr const char* kLog000 = "20150614_000.txt";
constexpr const char* kLog001 = "20150614_001.txt";

class StationResultsTest : public ResultsFixture {};

TEST_F(StationResultsTest, RowsNumberOnFromTheTestedTotal) {
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", 1);
    Port(2, "SN-B", -1);
    Port(4, "SN-C", 1);
    // With no drive counted before this run, the three connected ports get rows 1, 2 and 3.
    run_.testedTotalAtStart = 0;
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    // Writing the log also stamps the run's end time, taken from the fixture's clock.
    EXPECT_EQ(run_.endTime, kRunEnd);
    // The next run with two drives continues the numbers and appends.
    ports_[2].Connected = 0;
    // Port 2 is disconnected, so only SN-A and SN-C are written, as rows 4 and 5 following the
    // tested total of 3.
    station::RunInfo second = run_;
    second.testedTotalAtStart = 3;
    ASSERT_TRUE(writer_.WriteProductionLog(second));
    EXPECT_EQ(Read(kLog000), std::string(kHeader) + Row(1, 1, "SN-A", "Pass\tPass\tPass\t") +
                                 Row(2, 3, "SN-B", "Pass\tFail\tD00\t") + Row(3, 5, "SN-C", "Pass\tPass\tPass\t") +
                                 Row(4, 1, "SN-A", "Pass\tPass\tPass\t") + Row(5, 5, "SN-C", "Pass\tPass\tPass\t"));
    // With nothing going wrong, no prompt is raised, and the single-run file appears only when its
    // label is set.
    EXPECT_TRUE(prompter_.Records().empty());
    EXPECT_FALSE(Exists("SingleExecuteResult.log"));
}

// Drives logged but not counted (stopped, timed out) leave the tested total
// behind the rows: the next rows go on after the last number given, across
// a restart too, and never take a number twice. Reset numbers from 1 again.
TEST_F(StationResultsTest, RowsGoOnAfterTheLastNumberGivenWhateverWasCounted) {
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", -1);
    Port(3, "SN-B", -1);
    // Collects each row number in the log. Lines that are empty or begin with a space (the header)
    // are skipped, and each other line's first six characters are parsed as its number.
    const auto numbers = [this] {
        std::vector<int> out;
        std::istringstream lines(Read(kLog000));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != ' ') out.push_back(std::stoi(line.substr(0, 6)));
        return out;
    };
    // Each round sets the tested total at start and may rebuild the writer. The expected list
    // shows that a row number is one past the larger of the last number given and the tested
    // total. Round 2: last given 2, total 0, so rows 3 and 4. Round 4: last given 6, total 40, so
    // rows 41 and 42.
    const struct {
        const char* name;
        std::uint32_t testedTotal;
        bool restart;
        std::vector<int> rows;   // every number in the log so far
    } rounds[] = {
        {"stopped, nothing counted", 0, false, {1, 2}},
        {"timed out, nothing counted", 0, false, {1, 2, 3, 4}},
        {"after a restart, one counted", 1, true, {1, 2, 3, 4, 5, 6}},
        {"the counters ahead of the rows (an older yield file)", 40, true, {1, 2, 3, 4, 5, 6, 41, 42}},
    };
    // A rebuilt writer has only the yield file to learn the last number from. This is what carries
    // numbering across a restart.
    std::unique_ptr<station::StationResults> restarted;
    station::StationResults* writer = &writer_;
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        if (r.restart) {
            restarted = MakeWriter();
            writer = restarted.get();
        }
        station::RunInfo run = run_;
        run.testedTotalAtStart = r.testedTotal;
        ASSERT_TRUE(writer->WriteProductionLog(run));
        EXPECT_EQ(numbers(), r.rows);
    }
    // The yield file keeps the last row number given, in CRLF lines, which is what a restarted
    // writer reads back.
    EXPECT_NE(Read("QXSSD.log").find("LastRowNumber=42\r\n"), std::string::npos) << Read("QXSSD.log");

    // Resetting the yield with zeroed counters restarts row numbering, so the next two rows are 1
    // and 2 again.
    GlobalParameter counters{};
    ASSERT_TRUE(station::ResetYield(logDir_, counters));
    station::RunInfo run = run_;
    ASSERT_TRUE(writer->WriteProductionLog(run));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 41, 42, 1, 2}));
    EXPECT_TRUE(prompter_.Records().empty());
}

// A yield file that cannot note the numbers is told, and this session still
// never gives them again; the rows are written all the same.
TEST_F(StationResultsTest, RowNumbersTheYieldFileCannotNoteAreStillNotGivenAgain) {
    station::WriteFailures failures;
    writer_.ReportFailuresTo(failures);
    writer_.SelectProductionLogFile();
    // A directory named like the yield file makes every write of it fail, which raises one prompt
    // per run.
    std::filesystem::create_directory(dir_.path() / "QXSSD.log");   // not a file the station may replace
    Port(0, "SN-A", -1);
    for (int round = 0; round < 2; ++round) ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_EQ(Read(kLog000), std::string(kHeader) + Row(1, 1, "SN-A", "Pass\tFail\tD00\t") +
                                 Row(2, 1, "SN-A", "Pass\tFail\tD00\t"));
    const auto records = prompter_.Records();
    // Two runs give two prompts, and each run's row still gets a new number, 1 and then 2.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "Fail to write " + logDir_ + "QXSSD.log (not a regular file)!");
    // The failure is also flagged on the WriteFailures object registered through ReportFailuresTo.
    EXPECT_TRUE(failures.results);
}

TEST_F(StationResultsTest, ExistingLogIsAppendedWithoutHeaderAndNeverShortened) {
    // 82999 bytes is under the rollover size. Appending the row takes the file past it, and
    // appending never truncates or rewrites the file.
    const std::string old(82999, 'x');
    WriteBytes(dir_.path() / kLog000, old);
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", 1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    const std::string row = Row(1, 1, "SN-A", "Pass\tPass\tPass\t");
    EXPECT_EQ(Read(kLog000), old + row) << "no new header, rows may pass the limit";

    // The next run finds _000 too large and goes on in _001, with a header
    // (its drive was not counted: its row still takes the next number).
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_EQ(Read(kLog000), old + row);
    EXPECT_EQ(Read(kLog001), std::string(kHeader) + Row(2, 1, "SN-A", "Pass\tPass\tPass\t"));
    // The writer now remembers index 1 as its current log.
    EXPECT_EQ(writer_.LogFile().LogFileIndex, 1);
}

TEST_F(StationResultsTest, RolloverIntoAnExistingFileAppends) {
    // Chosen at start-up while _000 was small; meanwhile _000 filled up and
    // _001 appeared (another station on the same folder): _001 is kept.
    writer_.SelectProductionLogFile();
    // 83000 bytes counts as full. The writer checks the size again at write time rather than
    // trusting the file it picked at start-up.
    WriteBytes(dir_.path() / kLog000, std::string(83000, 'x'));
    WriteBytes(dir_.path() / kLog001, "earlier rows\r\n");
    Port(0, "SN-A", 1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    // A non-empty existing _001 only gets the row appended, with no header.
    EXPECT_EQ(Read(kLog001), "earlier rows\r\n" + Row(1, 1, "SN-A", "Pass\tPass\tPass\t"));
    EXPECT_EQ(Read(kLog000).size(), 83000u);
}

TEST_F(StationResultsTest, EmptyExistingFileGetsTheHeader) {
    // A zero-length file is treated like a new one and gets the header.
    WriteBytes(dir_.path() / kLog000, "");
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", 1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_EQ(Read(kLog000), std::string(kHeader) + Row(1, 1, "SN-A", "Pass\tPass\tPass\t"));
}

TEST_F(StationResultsTest, FileChosenAtStartUpIsKeptPastMidnightUnlessChosenPerRun) {
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", 1);
    // 86400 seconds moves the clock one day past the run's end.
    now_ = kRunEnd + 86400;   // the next day
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_TRUE(Exists(kLog000));
    EXPECT_FALSE(Exists("20150615_000.txt"));

    // With per-run choice on, the file is picked again from the current date, which gives the next
    // day's _000.
    settings_.EnWriteLogFileNameEnd = 1;
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_TRUE(Exists("20150615_000.txt"));
}

TEST_F(StationResultsTest, PerRunChoiceRaisesTheFolderError) {
    settings_.EnWriteLogFileNameEnd = 1;
    // The directory does not exist two levels deep. With per-run choice, creating it fails inside
    // WriteProductionLog and the exception reaches the caller.
    writer_.SetLogDir(dir_.path().string() + "/missing/deeper/");
    Port(0, "SN-A", 1);
    EXPECT_THROW(writer_.WriteProductionLog(run_), station::CannotCreateLogDirectory);
}

TEST_F(StationResultsTest, ALogThatCannotBeOpenedLosesOnlyItsOwnRows) {
    labels_.singleExecuteResult = true;
    writer_.SetRunLabels(labels_);
    writer_.SelectProductionLogFile();
    // A directory in place of _000 means the production log cannot be opened. The call still
    // returns true and the other files are written.
    std::filesystem::create_directory(dir_.path() / kLog000);   // a folder where the file should be
    Port(0, "SN-A", 1);
    // Enabled after the log file is chosen, yet the marker file is still written, so the setting
    // is read during the write.
    settings_.EnRudavuzLogResult = 1;
    EXPECT_TRUE(writer_.WriteProductionLog(run_)) << "the run's other result files are still written";
    const auto records = prompter_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "Error");
    EXPECT_EQ(records[0].text, "Fail to open/create log file!\n" + logDir_ + kLog000 + " (not a regular file)");
    EXPECT_EQ(records[0].icon, ui::BoxIcon::Error);
    EXPECT_EQ(Read("SingleExecuteResult.log"), std::string(kHeader) + Row(1, 1, "SN-A", "Pass\tPass\tPass\t"));
    // The marker name is MP_, the serial, the run end's date and time, then PASS or FAIL.
    EXPECT_TRUE(Exists("MP_SN-A_20150614_101112_PASS.log"));
}

TEST_F(StationResultsTest, SingleRunFileHoldsOnlyTheLastRun) {
    labels_.singleExecuteResult = true;
    writer_.SetRunLabels(labels_);
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", 1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    station::RunInfo second = run_;
    second.testedTotalAtStart = 1;
    ASSERT_TRUE(writer_.WriteProductionLog(second));
    // The single-run file is rewritten on each run, so only the second run's row (number 2)
    // remains.
    EXPECT_EQ(Read("SingleExecuteResult.log"), std::string(kHeader) + Row(2, 1, "SN-A", "Pass\tPass\tPass\t"));
}

TEST_F(StationResultsTest, MarkersPerPortWithSafeSerials) {
    settings_.EnRudavuzLogResult = 1;
    writer_.SelectProductionLogFile();
    Port(0, "SN-PASS", 1);
    Port(1, "SN/../FAIL", -1);
    Port(2, "SN-NONE", 0);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_TRUE(Exists("MP_SN-PASS_20150614_101112_PASS.log"));
    // The slashes in the serial are replaced with underscores, so the marker stays in the log
    // folder.
    EXPECT_TRUE(Exists("MP_SN_.._FAIL_20150614_101112_FAIL.log"));
    EXPECT_TRUE(Exists("MP_SN-NONE_20150614_101112_PASS.log")) << "no result counts as PASS";
    // Marker files are created empty; only their names carry the result.
    EXPECT_EQ(Read("MP_SN-PASS_20150614_101112_PASS.log"), "");
}

TEST_F(StationResultsTest, FolderTextWithoutSeparatorIsAPrefix) {
    // The folder text has no trailing separator, so the log name is simply appended to it.
    const std::string prefix = dir_.path().string() + "/line7_";
    writer_.SetLogDir(prefix);
    settings_.EnRudavuzLogResult = 1;
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", 1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    EXPECT_TRUE(Exists("line7_20150614_000.txt"));
    // The marker, unlike the log, inserts a separator after the folder text, so it lands inside a
    // directory named like the prefix.
    EXPECT_TRUE(std::filesystem::exists(prefix + "/MP_SN-A_20150614_101112_PASS.log"))
        << "the marker puts a separator after the folder text";
}

TEST_F(StationResultsTest, FailedDownloadSerialsAreCollectedForReuse) {
    writer_.SelectProductionLogFile();
    Port(0, "SN-A", -1);
    Port(1, "SN-B", 1);
    Port(3, "SN-C", -1);
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    // Without SNErrReuse, failed serials are not gathered into the run.
    EXPECT_TRUE(run_.failedDownloadSerials.empty()) << "only with SNErrReuse";
    settings_.SNErrReuse = 1;
    ASSERT_TRUE(writer_.WriteProductionLog(run_));
    // Only ports with result -1 are collected (0 and 3), in port order.
    EXPECT_EQ(run_.failedDownloadSerials, (std::vector<std::string>{"SN-A", "SN-C"}));
}

TEST_F(StationResultsTest, CaptureNamedByTheRunsEndOnlyWhenAsked) {
    std::vector<std::string> paths;
    // This capture stub records each requested path and reports success.
    writer_.SetWindowCapture([&](const std::string& path, std::string*) {
        paths.push_back(path);
        return true;
    });
    run_.endTime = kRunEnd;
    writer_.CaptureWindowImage(run_);
    // Without the captureAppImage label, no capture is requested.
    EXPECT_TRUE(paths.empty());
    labels_.captureAppImage = true;
    writer_.SetRunLabels(labels_);
    writer_.CaptureWindowImage(run_);
    // The image name is Image_ followed by month, day, hour, minute and second of the run's end,
    // placed in the log folder.
    EXPECT_EQ(paths, (std::vector<std::string>{logDir_ + "Image_0614101112.jpg"}));
}

}  // namespace
}  // namespace qx::test
