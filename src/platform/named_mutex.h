// A mutex known by name to every thread and every process of the station and
// the utility: an in-process mutex plus flock on a lock file in the folder
// every user shares (shared_lock_file.h), so both threads and processes
// exclude each other. The owning thread may take it again (the rescan holds
// "QXMPAcess" while it redraws the panels, which take it too); each take
// needs its release.
//
// A take is checked: when the lock file cannot be opened or made, nothing is
// taken and the caller learns why, so it refuses what it would have done
// under the mutex instead of doing it without excluding the other processes.
// A file that could not be had is tried again at the next take.
#pragma once

#include <string>

namespace qx::platform {

class NamedMutex {
public:
    // Opens (or makes) the lock file; a failure is only told by Open and Take.
    explicit NamedMutex(std::string name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens the lock file when it is not open yet: "" when it is open, else
    // why it cannot be had. Waits while another thread of this process holds
    // the mutex.
    std::string Open();
    // Takes it, waiting as long as another thread or process holds it. False,
    // with nothing taken and why in problem, when the lock file cannot be had.
    [[nodiscard]] bool Take(std::string& problem);
    // Lets go of a take that succeeded.
    void Release();
    const std::string& name() const { return name_; }

    // Folder of the lock files, shared by every user: $QX_LOCK_DIR, else
    // /tmp/qx-locks (see shared_lock_file.h).
    static std::string LockDir();
    static std::string LockFilePath(const std::string& name);

    struct NameEntry;

private:
    std::string OpenHeld();   // Open, with the in-process mutex held

    std::string name_;
    NameEntry* entry_;
    int fd_ = -1;   // changed only under the in-process mutex
};

// A take for a scope: Held() false (nothing taken) when the lock file cannot
// be had, with why in Problem(). Release() lets go before the scope ends.
class NamedMutexHold {
public:
    explicit NamedMutexHold(NamedMutex& mutex) : mutex_(mutex), held_(mutex.Take(problem_)) {}
    ~NamedMutexHold() { Release(); }
    NamedMutexHold(const NamedMutexHold&) = delete;
    NamedMutexHold& operator=(const NamedMutexHold&) = delete;

    bool Held() const { return held_; }
    const std::string& Problem() const { return problem_; }
    void Release() {
        if (held_) mutex_.Release();
        held_ = false;
    }

private:
    NamedMutex& mutex_;
    std::string problem_;
    bool held_;
};

}  // namespace qx::platform
