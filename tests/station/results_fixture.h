// A station's result writer over a zeroed settings record and port table, a
// temporary log folder, a scripted prompter and a fixed clock in UTC.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "qxlib/discovery/port_record.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/settings/global_parameter.h"
#include "settings/file_bytes.h"
#include "station/results/station_results.h"
#include "support/temp_dir.h"
#include "ui/scripted_prompter.h"

namespace qx::test {

// 2015-06-14 10:11:12 UTC
inline constexpr std::time_t kRunEnd = 1434276672;
// The run starts ten minutes before its end, which gives Row's fixed 10:01:12 to 10:11:12.
inline constexpr std::time_t kRunStart = kRunEnd - 600;

// Local time is UTC for the guard's life, so file names and times are fixed.
class UtcZone {
public:
    // Keeps the caller's TZ so it can be put back, then switches to UTC. tzset makes later
    // local-time calls read the new zone.
    UtcZone() {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        // had_ tells an unset TZ apart from one set to an empty string; saved_ alone cannot.
        had_ = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone() {
        if (had_) ::setenv("TZ", saved_.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    // Not copyable, so only one guard ever restores the zone.
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

class ResultsFixture : public ::testing::Test {
protected:
    // Points the shared writer at the temporary folder, with a trailing slash because names are
    // appended to it. It also gives the writer the fixture's clock and labels. Tests that need a
    // log file selected do that themselves.
    void SetUp() override {
        logDir_ = dir_.path().string() + "/";
        writer_.SetLogDir(logDir_);
        // The clock reads now_ on each call, so a test can move time by assigning now_.
        writer_.SetTimeSource([this] { return now_; });
        labels_.workOrder = "WO1";
        labels_.partNo = "PN2";
        labels_.weekCode = "2415";
        labels_.checkListItems = {"Flash Module Test", "Download"};
        writer_.SetRunLabels(labels_);
        run_.startTime = kRunStart;
    }
    // Marks port i as connected with the given serial and overall result. Step 1 always passes.
    // Step 8 fails and the error and display codes become 8 only when overall is -1. portCount_
    // grows to i + 1, so setting port 2 makes three ports visible.
    PortRecord& Port(int i, const char* serial, int overall) {
        PortRecord& r = ports_[static_cast<std::size_t>(i)];
        r.Connected = 1;
        CopyPortText(r.SerialNumber, serial);
        r.OverallResult = static_cast<OverallResult>(overall);
        r.StepStatus[1] = kStepPassed;
        r.StepStatus[8] = overall == -1 ? kStepFailed : kStepPassed;
        if (overall == -1) r.ErrorCode = r.DisplayCode = 8;
        if (portCount_ <= i) portCount_ = i + 1;
        return r;
    }

    // The writer a restarted station makes: the same folder, labels and clock.
    std::unique_ptr<station::StationResults> MakeWriter() {
        auto w = std::make_unique<station::StationResults>(
            station::ResultSources{settings_, ports_, portCount_, flash_, prompter_});
        w->SetLogDir(logDir_);
        w->SetTimeSource([this] { return now_; });
        w->SetRunLabels(labels_);
        w->SelectProductionLogFile();
        return w;
    }

    std::string Read(const std::string& name) const { return ReadBytes(dir_.path() / name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

    static constexpr const char* kHeader =
        "  No.\t Port.\t     StartTime \t     EndTime \t WorkOrder\t PartNumber\t WeekCode\t SerialNumber\t"
        " WWN\tModule\tDown\tResult\t\r\n";
    // Expected log row: number and 1-based port as six digits, the fixed start and end times, the
    // labels, the serial, an empty WWN, then the caller's result columns. For example, Row(1, 1,
    // "SN-A", ...) is the row of port index 0.
    static std::string Row(int number, int port, const char* serial, const char* tail) {
        char head[128];
        std::snprintf(head, sizeof head, "%06d\t%06d\t2015/06/14 10:01:12\t2015/06/14 10:11:12\tWO1\tPN2\t2415\t%s\t\t",
                      number, port, serial);
        return std::string(head) + tail + "\r\n";
    }

    // Declared first, so the zone is UTC before the other members are built and is restored only
    // after they are destroyed.
    UtcZone utc_;
    TempDir dir_;
    std::string logDir_;
    GlobalParameter settings_{};
    std::array<PortRecord, kPortCount> ports_{};
    int portCount_ = 0;
    FlashConfig flash_{};
    ui::ScriptedPrompter prompter_;
    // Declared after every source it is built from, because members are initialised in declaration
    // order.
    station::StationResults writer_{{settings_, ports_, portCount_, flash_, prompter_}};
    station::RunLabels labels_;
    station::RunInfo run_;
    std::time_t now_ = kRunEnd;
};

}  // namespace qx::test
