// One writer at a time in a folder shared by processes: an exclusive flock
// on the folder itself, held for the object's life. Locking the folder (not a
// file in it) makes no file, so a folder without write permission locks
// too, and nothing is left behind. The kernel drops the lock when the
// holding process ends in any way, so a killed writer never blocks the next.
//
// flock excludes per open descriptor: a second FolderLock on the same folder
// waits even in the same thread, so a holder must never take it again.
#pragma once

#include <string>

namespace qx::platform {

class FolderLock {
public:
    // Waits until the folder is this object's.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when the folder could not be opened or locked; Error() says why.
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace qx::platform
