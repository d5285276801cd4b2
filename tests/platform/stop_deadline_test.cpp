// A stop signal cancels the window thread's waits at once, from a thread of
// its own; a program that has not ended `limit` after it ends anyway, with
// 128 + the signal's number and its last words, and one that ended in time
// is never cut short.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/stop_deadline.h"
#include "platform/stop_signals.h"
#include "support/default_signal_actions.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;

TEST(StopDeadline, TheSignalEndsTheWindowThreadsWaitAndTheWindowStillHearsIt) {
    const test::DefaultSignalActions defaults;
    StopSignals stopSignals;
    ASSERT_TRUE(stopSignals.Installed());
    StopDeadline deadline(stopSignals, 60s, [](int) { std::fputs("cut short\n", stderr); });
    ASSERT_TRUE(deadline.Watching());
    const CancelScope windowThread(deadline.Token());
    EXPECT_TRUE(SleepMs(1)) << "nothing cancelled before a signal";
    EXPECT_EQ(deadline.Signal(), 0);

    raise(SIGTERM);
    // A request's time-out, as a hung drive holds the window thread: the
    // signal's thread ends the wait (a hang here is the fault).
    EXPECT_FALSE(SleepMs(600'000)) << "the wait went on after the signal";
    EXPECT_EQ(deadline.Signal(), SIGTERM);
    EXPECT_EQ(stopSignals.Take(), SIGTERM) << "the window thread's close still hears the signal";
    // Leaving the scope before the limit: the process goes on.
}

// The child of each case installs the stop signals, takes one and then either
// ends by itself before the limit or never does.
[[noreturn]] void DeadlineChild(int signal, bool endsInTime) {
    StopSignals stopSignals;
    {
        StopDeadline deadline(stopSignals, 300ms, [](int s) { std::fprintf(stderr, "last words for %d\n", s); });
        const CancelScope windowThread(deadline.Token());
        raise(signal);
        SleepMs(600'000);   // cancelled by the signal's thread
        if (!endsInTime)
            for (;;) pause();
    }
    std::exit(0);
}

TEST(StopDeadlineDeath, AProgramStillRunningAtTheLimitEndsWithTheSignalsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::DefaultSignalActions defaults;
    struct Case {
        const char* name;
        int signal;
        bool endsInTime;
        int status;
        const char* words;
    } cases[] = {
        {"SIGTERM, held past the limit", SIGTERM, false, 143, "last words for 15"},
        {"SIGINT, held past the limit", SIGINT, false, 130, "last words for 2"},
        {"SIGTERM, ended in time", SIGTERM, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(DeadlineChild(c.signal, c.endsInTime), ::testing::ExitedWithCode(c.status), c.words);
    }
}

}  // namespace
}  // namespace qx::platform
