#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/shared_lock_file.h"

namespace qx::platform {

// One entry per name in the process. flock excludes per open file
// description, so two threads sharing one NamedMutex object would not exclude
// each other through it: the in-process mutex orders the threads, flock the
// processes. Like the system mutexes it stands in for, the owner may take it
// again: only the outermost take and release touch the file lock.
struct NamedMutex::NameEntry {
    std::recursive_mutex inProcess;
    int depth = 0;        // guarded by inProcess
    int lockedFd = -1;    // the descriptor that holds the file lock
};

namespace {
NamedMutex::NameEntry& EntryOf(const std::string& name) {
    static std::mutex registryLock;
    static std::map<std::string, std::unique_ptr<NamedMutex::NameEntry>> registry;
    std::lock_guard<std::mutex> g(registryLock);
    auto& slot = registry[name];
    if (!slot) slot = std::make_unique<NamedMutex::NameEntry>();
    return *slot;
}
}  // namespace

std::string NamedMutex::LockDir() { return SharedLockDir(); }

std::string NamedMutex::LockFilePath(const std::string& name) { return LockDir() + "/" + name + ".lock"; }

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)), entry_(&EntryOf(name_)) {
    std::lock_guard<std::recursive_mutex> g(entry_->inProcess);
    (void)OpenHeld();
}

NamedMutex::~NamedMutex() {
    if (fd_ >= 0) ::close(fd_);
}

std::string NamedMutex::OpenHeld() {
    if (fd_ >= 0) return {};
    // The folder is shared by every user who runs the programs: made so
    // that each of them can take the lock, and no link or file another user
    // left at its name is followed or taken.
    std::string problem;
    fd_ = OpenSharedLockFile(LockDir(), name_, problem).Release();
    return problem;
}

std::string NamedMutex::Open() {
    std::lock_guard<std::recursive_mutex> g(entry_->inProcess);
    return OpenHeld();
}

bool NamedMutex::Take(std::string& problem) {
    entry_->inProcess.lock();
    if (entry_->depth > 0) {   // this thread holds it already, file lock and all
        ++entry_->depth;
        return true;
    }
    problem = OpenHeld();
    if (!problem.empty()) {
        entry_->inProcess.unlock();
        return false;
    }
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {   // a filesystem without flock (ENOLCK)
        problem = "the lock file " + LockFilePath(name_) + " cannot be locked: " + std::strerror(errno);
        entry_->inProcess.unlock();
        return false;
    }
    entry_->lockedFd = fd_;
    entry_->depth = 1;
    return true;
}

void NamedMutex::Release() {
    if (--entry_->depth == 0 && entry_->lockedFd >= 0) {
        ::flock(entry_->lockedFd, LOCK_UN);
        entry_->lockedFd = -1;
    }
    entry_->inProcess.unlock();
}

}  // namespace qx::platform
