// Commands this process stopped waiting for (their worker was cancelled)
// that may still be on their drive until it answers or the kernel's time-out
// ends them. The request's files stay open, its drive lock held, until then:
// on a removable disk the kernel's own media check queues behind such a
// command, so opening the disk's block node waits for it in the kernel,
// beyond any signal, and so does the last close where the kernel locks the
// medium. A new request to the disk waits here instead, where a cancel ends
// the wait.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/sg_calls.h"

namespace qx::platform::linux_sg {

class AbandonedCommands {
public:
    explicit AbandonedCommands(const SystemCalls& calls) : calls_(calls) {}
    ~AbandonedCommands();   // closes what is left
    AbandonedCommands(const AbandonedCommands&) = delete;
    AbandonedCommands& operator=(const AbandonedCommands&) = delete;

    // The command on sgFd was given up; release lets go of the drive lock
    // blockFd carries. Both files are closed once the command ended.
    void Add(std::string disk, int sgFd, int blockFd, std::function<void()> release);
    // Closes the files of the commands that ended; whether one on this disk
    // is still there.
    bool Pending(const std::string& disk);

private:
    struct Entry {
        std::string disk;
        int sgFd;
        int blockFd;
        std::function<void()> release;
    };
    void Close(Entry& e);

    const SystemCalls& calls_;
    std::mutex lock_;
    std::vector<Entry> entries_;
};

}  // namespace qx::platform::linux_sg
