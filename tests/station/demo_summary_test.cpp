// The main job's verdict (scripts/demo.sh, its summary in
// scripts/demo_summary.awk) on production logs: it passes only when every
// healthy port passed and the broken one failed at the step its fault fails
// (the stuck bus bit: the bus interface test), not at any other step.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/station_folder.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

const std::vector<std::string> kSteps = {"Module", "SATA", "Flash", "Dram", "P_F", "Down", "R/W", "Check Table",
                                         "Format"};

// A production log of ports 1 to 8: each port passes unless failedAt names
// the step it failed at; a port of missing has no row.
std::string Log(const std::vector<std::pair<int, std::string>>& failedAt, int missing = 0) {
    std::string log = "No.\tPort.\tSerialNumber\t";
    for (const std::string& step : kSteps) log += step + "\t";
    log += "Result\t\r\n";
    for (int port = 1; port <= 8; ++port) {
        if (port == missing) continue;
        std::string at;
        for (const auto& [p, step] : failedAt)
            if (p == port) at = step;
        log += std::to_string(port) + "\t " + std::to_string(port) + "\tQXDEMO00000" + std::to_string(port) + "\t";
        bool failed = false;
        for (const std::string& step : kSteps) {
            log += failed ? "----" : step == at ? "Fail" : "Pass";
            log += "\t";
            failed = failed || step == at;
        }
        log += (at.empty() ? "Pass" : "X00") + std::string("\t\r\n");
    }
    return log;
}

TEST(DemoSummary, OnlyTheBrokenPortFailingAtTheBusInterfaceTestPasses) {
    const struct {
        const char* what;
        std::string log;
        int status;
    } cases[] = {
        {"the broken port fails the bus interface test", Log({{6, "SATA"}}), 0},
        {"the broken port fails a later step", Log({{6, "Down"}}), 1},
        {"the broken port fails an earlier step", Log({{6, "Module"}}), 1},
        {"the broken port passes", Log({}), 1},
        {"a healthy port fails as well", Log({{6, "SATA"}, {2, "SATA"}}), 1},
        {"a port is missing from the log", Log({{6, "SATA"}}, 3), 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir.file("log.txt"), std::ios::binary) << c.log;
        const int status = std::system(("awk -F'\\t' -v broken=6 -f '" QX_SOURCE_DIR "/scripts/demo_summary.awk' '" +
                                        dir.file("log.txt") + "' > '" + dir.file("out.txt") + "' 2>&1")
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << FileText(dir.file("out.txt"));
    }
    // What it prints of the broken port: its code and the step's name.
    EXPECT_NE(FileText(dir.file("out.txt")).find("port  6  QXDEMO000006   FAIL  item X00 Bus Interface Test\n"),
              std::string::npos)
        << FileText(dir.file("out.txt"));
}

}  // namespace
}  // namespace qx::test
