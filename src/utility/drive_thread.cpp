#include "utility/drive_thread.h"

#include <utility>

#include "ui/queued_call.h"

namespace qx::utility {

DriveThread::~DriveThread() {
    if (!thread_.joinable()) return;
    if (shared_->running) {
        shared_->token.Cancel();
        thread_.detach();
        return;
    }
    thread_.join();
}

void DriveThread::Run(std::function<void()> work) {
    // The previous operation has posted its last call: it has returned, or
    // is about to.
    if (thread_.joinable()) thread_.join();
    shared_->token.Reset();
    shared_->running = true;
    thread_ = std::thread([shared = shared_, work = std::move(work)] {
        {
            const platform::CancelScope scope(shared->token);
            work();
        }
        shared->running = false;
    });
}

void DriveThread::Post(std::function<void()> call) { ui::PostToThreadOf(this, std::move(call)); }

void DriveThread::Cancel() { shared_->token.Cancel(); }

bool DriveThread::Running() const { return shared_->running; }

}  // namespace qx::utility
