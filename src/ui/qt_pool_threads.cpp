#include "ui/qt_pool_threads.h"

#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/trace_sink.h"

namespace qx::ui {
namespace {

// Qt tells a thread that did not start only in a warning ("QThread::start:
// Thread creation error (Resource temporarily unavailable)"), on the
// starting thread: it is caught while the pool's threads are made.
std::mutex g_lock;
std::atomic<QtMessageHandler> g_previous{nullptr};
std::string g_refusal;

void CatchThreadRefusal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static const QString kPrefix = QStringLiteral("QThread::start: ");
    if (message.startsWith(kPrefix)) {
        std::lock_guard hold(g_lock);
        if (g_refusal.empty()) g_refusal = message.mid(kPrefix.size()).toStdString();
    }
    if (const QtMessageHandler next = g_previous.load()) next(type, context, message);
}

}  // namespace

bool KeepPoolThreads(QThreadPool& pool, int count, int waitMs, std::string* why) {
    pool.setMaxThreadCount(count);
    pool.setExpiryTimeout(-1);   // an idle thread is kept, never ended
    // Each piece holds its thread until all have arrived, so that each
    // arrives on a thread of its own. Shared, since pieces that never ran
    // keep it after this returns.
    struct Meeting {
        QSemaphore arrived, go;
    };
    const auto meeting = std::make_shared<Meeting>();
    {
        std::lock_guard hold(g_lock);
        g_refusal.clear();
    }
    g_previous.store(qInstallMessageHandler(CatchThreadRefusal));
    for (int i = 0; i < count; ++i)
        pool.start([meeting] {
            meeting->arrived.release();
            meeting->go.acquire();
        });
    qInstallMessageHandler(g_previous.load());
    std::string refusal;
    {
        std::lock_guard hold(g_lock);
        refusal = g_refusal;
    }
    const bool arrived = refusal.empty() && meeting->arrived.tryAcquire(count, waitMs);
    meeting->go.release(count);
    if (arrived) return true;
    if (why) *why = refusal.empty() ? "a thread did not start within " + std::to_string(waitMs / 1000) + " s" : refusal;
    return false;
}

void KeepQtPoolThreadsOrExit(const char* program, int exitCode) {
    std::string why;
    if (KeepPoolThreads(*QThreadPool::globalInstance(), kKeptPoolThreads, kPoolThreadWaitMs, &why)) return;
    const std::string text =
        std::string(program) + ": no thread could be started for drawing the window (" + why + "): nothing was started";
    std::fprintf(stderr, "%s\n", text.c_str());
    platform::DebugOutput(text + "\n");
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace qx::ui
