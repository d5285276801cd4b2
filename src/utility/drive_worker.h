// Where the utility's operations on a drive run. A request to a drive that
// does not answer blocks until its time-out (minutes on a USB path), and the
// kernel cannot take it back; so the window thread never sends one. Each
// operation runs on a thread of its own and posts what it shows back to the
// window thread, which runs the posted calls in the order they came.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace qx::utility {

class DriveWorker {
public:
    virtual ~DriveWorker() = default;
    // Starts one operation. The caller starts the next only after the last
    // call the previous one posted has run.
    virtual void Run(std::function<void()> work) = 0;
    // From the operation: a call for the window thread; never waited for.
    virtual void Post(std::function<void()> call) = 0;
    // The operation's device requests and waits give up at once; it then
    // runs to its end quickly.
    virtual void Cancel() = 0;
    // The operation has not returned.
    virtual bool Running() const = 0;
};

// Runs each operation at once on the calling thread and each call as it is
// posted: a handler returns with its drive read (the logic's tests).
class InlineDriveWorker final : public DriveWorker {
public:
    void Run(std::function<void()> work) override;
    void Post(std::function<void()> call) override { call(); }
    void Cancel() override { token_.Cancel(); }
    bool Running() const override { return running_; }

private:
    platform::CancelToken token_;
    bool running_ = false;
};

}  // namespace qx::utility
