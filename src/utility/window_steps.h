// The window's side of a drive operation: the calls it posts, run in the
// order posted. A call that opens a box runs the event loop until the box is
// answered; calls posted meanwhile wait for it, so the window changes, boxes
// included, in the order the operation made them, as if the operation ran
// on the window thread.
#pragma once

#include <deque>
#include <functional>

namespace qx::utility {

class WindowSteps {
public:
    using Step = std::function<void()>;

    // Runs the step now, or after the steps before it.
    void Add(Step step) {
        queue_.push_back(std::move(step));
        if (running_) return;
        running_ = true;
        // A step that throws leaves the rest for the next Add.
        struct Done {
            bool& running;
            ~Done() { running = false; }
        } done{running_};
        while (!queue_.empty()) {
            Step next = std::move(queue_.front());
            queue_.pop_front();
            next();
        }
    }

private:
    std::deque<Step> queue_;
    bool running_ = false;
};

}  // namespace qx::utility
