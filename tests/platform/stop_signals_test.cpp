// SIGTERM and SIGINT become bytes on a pipe instead of ending the process:
// the program reads them where it can close itself properly.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include "platform/stop_signals.h"
#include "support/default_signal_actions.h"

namespace qx::platform {
namespace {

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

volatile sig_atomic_t g_ownHandlerRan = 0;
extern "C" void OwnHandler(int) { g_ownHandlerRan = 1; }

TEST(StopSignals, ASignalWaitsOnThePipeAndTheFirstOneIsTold) {
    const test::DefaultSignalActions defaults;
    StopSignals signals;
    ASSERT_TRUE(signals.Installed());
    EXPECT_FALSE(Readable(signals.ReadFd()));
    EXPECT_EQ(signals.Take(), 0);

    raise(SIGTERM);   // the process goes on
    EXPECT_TRUE(Readable(signals.ReadFd()));
    EXPECT_EQ(signals.Take(), SIGTERM);
    EXPECT_FALSE(Readable(signals.ReadFd())) << "the pipe is emptied";
    EXPECT_EQ(signals.Take(), 0);

    raise(SIGINT);
    raise(SIGTERM);
    EXPECT_EQ(signals.Take(), SIGINT);
    EXPECT_EQ(signals.Take(), 0);
}

// What was there before comes back; a signal the program was started with
// ignored (a shell's background job and SIGINT) stays ignored.
TEST(StopSignals, TheHandlersBeforeComeBackAndAnIgnoredSignalStaysIgnored) {
    struct sigaction own {}, ignore {}, oldTerm {}, oldInt {};
    own.sa_handler = OwnHandler;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGTERM, &own, &oldTerm), 0);
    ASSERT_EQ(sigaction(SIGINT, &ignore, &oldInt), 0);
    {
        StopSignals signals;
        raise(SIGINT);
        EXPECT_EQ(signals.Take(), 0) << "SIGINT was ignored at the start";
        raise(SIGTERM);
        EXPECT_EQ(signals.Take(), SIGTERM);
        EXPECT_EQ(g_ownHandlerRan, 0);
    }
    raise(SIGTERM);
    EXPECT_EQ(g_ownHandlerRan, 1);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
}

}  // namespace
}  // namespace qx::platform
