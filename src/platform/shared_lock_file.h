// Lock files every user who runs the programs shares: the machine-wide named
// mutexes and the station's single-instance guard. They live in one folder,
// sticky and writable by every user (01777, as /tmp), and each lock file is
// readable by every user (0644; flock needs no more than a read-only open).
// Both are made whole: under a name of their own, given their mode, then
// renamed into place, so whatever the umask and however two users' programs
// meet, nobody ever sees the folder or a file with a narrower mode, and only
// the lock itself decides who waits.
// Nothing in the folder is trusted further than that: a symbolic link at a
// lock's name is never followed, and a name that is not a plain file of one
// link (a folder, a FIFO, a hard link to some other file) is refused, so no
// user can make another user's program lock, empty or change a file of
// their choosing. A folder that users other than its owner may write in but
// that is not sticky is refused: any of them could rename another's lock
// file away and put one of their own in its place.
#pragma once

#include <string>

#include "platform/file_open.h"

namespace qx::platform {

// The shared folder: $QX_LOCK_DIR, else /tmp/qx-locks, the same for every
// user (a TMPDIR of each user's own would give each user locks of their own).
std::string SharedLockDir();

// Opens dir + "/" + name + ".lock" for flock, making the folder and the file
// when missing. Not open on failure, with why in problem ("... cannot be
// made: Permission denied").
FileHandle OpenSharedLockFile(const std::string& dir, const std::string& name, std::string& problem);

}  // namespace qx::platform
