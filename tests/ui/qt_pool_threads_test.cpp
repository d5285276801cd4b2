// Qt's pool threads kept for the program's life: once made, no piece of
// work needs a new thread; a pool whose thread does not start says so.
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <string>

#include "ui/qt_pool_threads.h"

namespace qx::test {
namespace {

// A stack size the system refuses fails every thread the pool would make
// from then on, as a process limit does.
constexpr uint kRefusedStackSize = 1;

TEST(QtPoolThreads, KeptThreadsServeEveryLaterPieceWithoutANewThread) {
    for (const int count : {1, 3}) {
        SCOPED_TRACE(count);
        QThreadPool pool;
        std::string why;
        ASSERT_TRUE(ui::KeepPoolThreads(pool, count, ui::kPoolThreadWaitMs, &why)) << why;
        EXPECT_EQ(pool.maxThreadCount(), count);
        EXPECT_EQ(pool.expiryTimeout(), -1);
        pool.setStackSize(kRefusedStackSize);
        // More pieces than threads, each waited for as Qt's drawing waits.
        constexpr int kPieces = 40;
        QSemaphore done;
        std::atomic<int> ran{0};
        for (int i = 0; i < kPieces; ++i)
            pool.start([&] {
                ++ran;
                done.release();
            });
        ASSERT_TRUE(done.tryAcquire(kPieces, ui::kPoolThreadWaitMs)) << "a piece waited for a thread never made";
        EXPECT_EQ(ran.load(), kPieces);
    }
}

TEST(QtPoolThreads, APoolWhoseThreadCannotStartSaysWhyAtOnce) {
    // Never destroyed: it would wait for the thread that never came.
    static QThreadPool* const refused = new QThreadPool;
    refused->setStackSize(kRefusedStackSize);
    std::string why;
    EXPECT_FALSE(ui::KeepPoolThreads(*refused, 1, ui::kPoolThreadWaitMs, &why));
    EXPECT_EQ(why, "Thread stack size error (Invalid argument)");
}

}  // namespace
}  // namespace qx::test
