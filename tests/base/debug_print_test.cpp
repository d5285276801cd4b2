/*
 * Checks DebugPrint against a captured trace sink and a temporary folder. Each call formats its
 * text and passes it unchanged to the platform's trace output. Only while DebugToFile is set does
 * it also append the same bytes to DbgMsg.txt, holding the named mutex "DBGAcess" while it does.
 * The fixture collects every traced text in lines_, and TearDown clears the sink and the switch so
 * nothing carries over into the next test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/trace_sink.h"
#include "qxlib/base/debug_print.h"
#include "qxlib/base/switches.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class DebugPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetTraceSink([this](std::string_view t) { lines_.emplace_back(t); });
    }
    void TearDown() override {
        platform::SetTraceSink({});
        DebugToFile = false;
    }
    test::TempDir dir_{true};
    std::vector<std::string> lines_;
};

// Two calls give one file of both texts back to back: "\r\n" is kept only where the format holds
// it, and "n=7" ends the file with no line end.
TEST_F(DebugPrintTest, WritesExactlyTheFormattedBytesWithoutAddingALineEnd) {
    DebugToFile = true;
    DebugPrint("FAILED(%s)\r\n", "VA_EnableVendorCmd");
    DebugPrint("n=%d", 7);
    EXPECT_EQ(ReadAll("DbgMsg.txt"), "FAILED(VA_EnableVendorCmd)\r\nn=7");
    EXPECT_EQ(lines_, (std::vector<std::string>{"FAILED(VA_EnableVendorCmd)\r\n", "n=7"}));
}

TEST_F(DebugPrintTest, SwitchOffSendsOnlyToTheDebugOutput) {
    DebugToFile = false;
    DebugPrint("hello\r\n");
    EXPECT_FALSE(std::filesystem::exists("DbgMsg.txt"));
    // The text still reaches the trace sink exactly once when the file switch is off.
    EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(DebugPrintTest, LongLinesAreCutAt1023Characters) {
    DebugToFile = true;
    const std::string longText(3000, 'x');
    DebugPrint("%s", longText.c_str());
    // 3000 characters go in and only the first 1023 come out: the formatted text is cut short, not
    // refused.
    EXPECT_EQ(ReadAll("DbgMsg.txt"), std::string(1023, 'x'));
}

TEST_F(DebugPrintTest, AppendsWaitForTheNamedMutex) {
    DebugToFile = true;
    platform::NamedMutex held("DBGAcess");
    std::string problem;
    ASSERT_TRUE(held.Take(problem)) << problem;
    std::thread writer([] { DebugPrint("late"); });
    // The 100 ms pause gives the writer time to block on the held mutex. The file still being
    // empty then shows that the append waited instead of going ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadAll("DbgMsg.txt"), "");
    held.Release();
    writer.join();
    EXPECT_EQ(ReadAll("DbgMsg.txt"), "late");
}

}  // namespace
}  // namespace qx
