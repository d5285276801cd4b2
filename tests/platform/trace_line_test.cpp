// What QX_TRACE_STDERR prints for one trace entry: a script reading standard
// error must see one line per entry, LF-ended, whatever end the caller wrote.
#include <gtest/gtest.h>

#include <string>

#include "platform/trace_sink.h"

namespace qx::platform {
namespace {

TEST(StderrTraceLine, EachEntryIsOneLfEndedLine) {
    struct Case {
        std::string entry;
        std::string line;
    };
    const Case cases[] = {
        {"nDevice = 1", "nDevice = 1\n"},                 // callers that end with nothing
        {"DEVICE_USB", "DEVICE_USB\n"},
        {"FAILED(VA_EnableVendorCmd)\r\n", "FAILED(VA_EnableVendorCmd)\n"},
        {"udev add /dev/sdb\n", "udev add /dev/sdb\n"},
        {"trailing ends\r\n\r\n", "trailing ends\n"},
        {"first\r\nsecond\nthird\rfourth", "first | second | third | fourth\n"},
        {"", "\n"},
        {"\r\n", "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(StderrTraceLine(c.entry), c.line) << '"' << c.entry << '"';
}

TEST(StderrTraceLine, TheVariableTurnsTheCopyOnUnlessEmptyOrZero) {
    EXPECT_FALSE(TraceToStderrWanted(nullptr));
    EXPECT_FALSE(TraceToStderrWanted(""));
    EXPECT_FALSE(TraceToStderrWanted("0"));
    for (const char* on : {"1", "yes", "00", "true"}) EXPECT_TRUE(TraceToStderrWanted(on)) << on;
}

}  // namespace
}  // namespace qx::platform
