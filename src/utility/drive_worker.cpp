#include "utility/drive_worker.h"

#include <utility>

namespace qx::utility {

void InlineDriveWorker::Run(std::function<void()> work) {
    token_.Reset();
    const platform::CancelScope scope(token_);
    running_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};
    work();
}

}  // namespace qx::utility
