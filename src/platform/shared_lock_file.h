// Lock files every user who runs the programs shares: the machine-wide named
// mutexes and, where the user has no runtime folder of their own, the
// single-instance guard. They live in one folder, made sticky and writable by
// every user (01777, as /tmp) whatever the umask, and each lock file is made
// readable by every user (0644; flock needs no more than a read-only open).
// Nothing in the folder is trusted further than that: a symbolic link at a
// lock's name is never followed, and a name that is not a plain file of one
// link (a folder, a FIFO, a hard link to some other file) is refused, so no
// user can make another user's program lock, empty or change a file of
// their choosing.
#pragma once

#include <string>

#include "platform/file_open.h"

namespace qx::platform {

// The shared folder: $QX_LOCK_DIR, else qx-locks in $TMPDIR, else /tmp/qx-locks.
std::string SharedLockDir();

// Opens dir + "/" + name + ".lock" for flock, making the folder and the file
// when missing. Not open on failure, with why in problem ("... cannot be
// made: Permission denied").
FileHandle OpenSharedLockFile(const std::string& dir, const std::string& name, std::string& problem);

}  // namespace qx::platform
