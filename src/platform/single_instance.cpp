#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/shared_lock_file.h"

namespace qx::platform {
namespace {

// The user's own runtime folder, when the scope is the user's and there is one.
std::string RuntimeDir(SingleInstanceGuard::Scope scope) {
    if (scope != SingleInstanceGuard::Scope::User) return {};
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir ? std::string(dir) : std::string();
}

}  // namespace

std::string SingleInstanceGuard::LockFilePath(const std::string& name, Scope scope) {
    const std::string runtime = RuntimeDir(scope);
    return (runtime.empty() ? SharedLockDir() : runtime) + "/" + name + ".lock";
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& name, Scope scope) {
    if (const std::string runtime = RuntimeDir(scope); !runtime.empty()) {
        // The user's own folder: nobody else makes names there.
        const std::string path = runtime + "/" + name + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) problem_ = "the lock file " + path + " cannot be opened: " + std::strerror(errno);
    } else {
        fd_ = OpenSharedLockFile(SharedLockDir(), name, problem_).Release();
    }
    if (fd_ < 0) return;
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        state_ = State::Acquired;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    if (state_ == State::Unavailable) problem_ = std::string("the lock cannot be taken: ") + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qx::platform
