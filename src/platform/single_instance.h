// A program's single-instance guard: an exclusive flock, taken without
// waiting, on "<name>.lock". The kernel drops the lock when the holding
// process ends in any way, even killed, so a crashed instance never blocks
// the next one. The file is opened close-on-exec: a program the station
// starts does not inherit the lock.
//
// Where the lock lives decides whose instances it counts:
//  - Machine: in the folder every user shares (shared_lock_file.h), for
//    every user alike, runtime folder or not: one instance on the PC,
//    whoever started first.
//  - User: in $XDG_RUNTIME_DIR, the user's own folder, so each user who has
//    one runs an instance of their own; a user without one (runuser, su, a
//    service) takes it in the shared folder, with every such user.
#pragma once

#include <string>

namespace qx::platform {

class SingleInstanceGuard {
public:
    enum class Scope { Machine, User };
    enum class State {
        Acquired,        // this process is the one instance
        HeldElsewhere,   // another process holds the name
        Unavailable,     // the lock file cannot be opened or made: why in Problem()
    };

    SingleInstanceGuard(const std::string& name, Scope scope);
    ~SingleInstanceGuard();   // releases the name
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    State state() const { return state_; }
    bool HeldByAnother() const { return state_ == State::HeldElsewhere; }
    const std::string& Problem() const { return problem_; }

    static std::string LockFilePath(const std::string& name, Scope scope);

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string problem_;
};

}  // namespace qx::platform
