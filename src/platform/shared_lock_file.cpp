#include "platform/shared_lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qx::platform {
namespace {

constexpr mode_t kFolderMode = 01777;
constexpr mode_t kFileMode = 0644;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// The folder, made when missing, opened without following a link at its
// name. The folder's own user puts the mode of a folder made here right:
// mkdir's mode loses what the umask takes.
FileHandle OpenFolder(const std::string& dir, std::string& problem) {
    if (::mkdir(dir.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        problem = "the lock folder " + dir + " cannot be made: " + std::strerror(errno);
        return {};
    }
    FileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen()) {
        const int err = errno;
        problem = "the lock folder " + dir + " cannot be opened: " +
                  (err == ELOOP || err == ENOTDIR ? std::string("a link or a file is in its place") : std::strerror(err));
        return {};
    }
    struct stat st {};
    if (::fstat(folder.Fd(), &st) != 0) {
        problem = "the lock folder " + dir + ": " + std::strerror(errno);
        return {};
    }
    const bool shared = (st.st_mode & 07777) == kFolderMode;
    // Only a folder these programs made (sticky, narrowed by a umask) is
    // opened to all again: a private folder QX_LOCK_DIR names is the user's
    // own choice and keeps its mode.
    const bool oursNarrowed = (st.st_mode & S_ISVTX) != 0;
    if (!shared && st.st_uid == ::geteuid()) {
        if (oursNarrowed) (void)::fchmod(folder.Fd(), kFolderMode);
        return folder;
    }
    // Another user's folder that is not sticky lets that user swap the lock
    // files under the programs of every other user.
    if (!shared && st.st_uid != 0 && st.st_uid != ::geteuid()) {
        problem = "the lock folder " + dir + " belongs to user " + std::to_string(st.st_uid) +
                  " and is not shared (mode 1777)";
        return {};
    }
    return folder;
}

// An existing lock file: a plain file of one link, never through a link.
FileHandle OpenExisting(int folder, const std::string& path, const char* name, std::string& problem) {
    FileHandle file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int err = errno;
        if (err == ENOENT) return {};
        problem = "the lock file " + path + " cannot be opened: " +
                  (err == ELOOP ? std::string("a symbolic link is in its place") : std::strerror(err));
        return {};
    }
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) {
        problem = "the lock file " + path + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        problem = "the lock file " + path + " is refused: " +
                  (S_ISREG(st.st_mode) ? "the file has other names (hard links)" : "not a regular file");
        return {};
    }
    // A file this user made before with a narrower mode is opened to all.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != kFileMode) (void)::fchmod(file.Fd(), kFileMode);
    return file;
}

}  // namespace

std::string SharedLockDir() {
    if (std::string dir = Env("QX_LOCK_DIR"); !dir.empty()) return dir;
    const std::string tmp = Env("TMPDIR");
    return (tmp.empty() ? std::string("/tmp") : tmp) + "/qx-locks";
}

FileHandle OpenSharedLockFile(const std::string& dir, const std::string& name, std::string& problem) {
    problem.clear();
    FileHandle folder = OpenFolder(dir, problem);
    if (!folder.IsOpen()) return {};
    const std::string file = name + ".lock";
    const std::string path = dir + "/" + file;
    // A file removed between the two opens is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        FileHandle made(::openat(folder.Fd(), file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 kFileMode));
        if (made.IsOpen()) {
            // Readable by every user whatever the umask.
            (void)::fchmod(made.Fd(), kFileMode);
            return made;
        }
        if (errno != EEXIST) {
            problem = "the lock file " + path + " cannot be made: " + std::strerror(errno);
            return {};
        }
        FileHandle existing = OpenExisting(folder.Fd(), path, file.c_str(), problem);
        if (existing.IsOpen() || !problem.empty()) return existing;
    }
    problem = "the lock file " + path + " keeps disappearing";
    return {};
}

}  // namespace qx::platform
