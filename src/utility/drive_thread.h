// The drive operations' own thread: one operation at a time, its posted
// calls delivered to the thread that made this object (the window thread).
// A stop cancels the operation's token, which its requests and waits honour;
// a request the kernel holds (SG_IO waits out its time-out) keeps the thread
// until it returns, and a program ending then does not wait for it.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

#include "utility/drive_worker.h"

namespace qx::utility {

class DriveThread final : public QObject, public DriveWorker {
public:
    DriveThread() = default;
    // Joins an operation that has returned; one that has not is let go (the
    // program is ending without it).
    ~DriveThread() override;
    DriveThread(const DriveThread&) = delete;
    DriveThread& operator=(const DriveThread&) = delete;

    void Run(std::function<void()> work) override;
    void Post(std::function<void()> call) override;
    void Cancel() override;
    bool Running() const override;

private:
    // What the thread holds itself, so that a thread let go never reaches
    // into a destroyed object for them.
    struct Shared {
        platform::CancelToken token;
        std::atomic<bool> running{false};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

}  // namespace qx::utility
