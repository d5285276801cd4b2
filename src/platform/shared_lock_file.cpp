#include "platform/shared_lock_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qx::platform {
namespace {

constexpr mode_t kFolderMode = 01777;
constexpr mode_t kFileMode = 0644;
constexpr char kDefaultDir[] = "/tmp/qx-locks";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// A filesystem that cannot rename without replacing (NFS, an old kernel).
bool NoReplaceUnsupported(int err) { return err == EINVAL || err == ENOSYS; }

// Where no rename can be had: made at its name and given its mode after, as
// before; a user who looks in between may still find it narrow.
int MakeFolderInPlace(const std::string& dir) {
    if (::mkdir(dir.c_str(), kFolderMode) != 0) return errno;
    FileHandle made(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.IsOpen()) (void)::fchmod(made.Fd(), kFolderMode);
    return 0;
}

// The folder made with the shared mode in one step others can see: a folder
// of a name of its own beside it, given its mode, then renamed to dir unless
// something is there by then. 0 when made, EEXIST when something was there,
// else why not.
int MakeFolderWhole(const std::string& dir) {
    std::string temp = dir + ".new.XXXXXX";
    if (!::mkdtemp(temp.data())) return errno;
    int err = 0;
    {
        FileHandle made(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.IsOpen() || ::fchmod(made.Fd(), kFolderMode) != 0) err = errno;
    }
    if (err == 0 && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dir.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (err == 0) err = errno;
    (void)::rmdir(temp.c_str());
    return NoReplaceUnsupported(err) ? MakeFolderInPlace(dir) : err;
}

// The lock file made whole in the folder, the same way: under a name of its
// own, given its mode, then renamed to its name unless one is there by then
// (EEXIST). The file keeps one link throughout.
int MakeFileWhole(int folder, const std::string& file, FileHandle& made) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = "." + file + ".new." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        FileHandle mine(::openat(folder, temp.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!mine.IsOpen()) {
            if (errno == EEXIST) continue;   // a name someone else has: another
            return errno;
        }
        int err = ::fchmod(mine.Fd(), kFileMode) == 0 ? 0 : errno;
        if (err == 0 && ::renameat2(folder, temp.c_str(), folder, file.c_str(), RENAME_NOREPLACE) == 0) {
            made = std::move(mine);
            return 0;
        }
        if (err == 0) err = errno;
        (void)::unlinkat(folder, temp.c_str(), 0);
        if (!NoReplaceUnsupported(err)) return err;
        FileHandle direct(::openat(folder, file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
        if (!direct.IsOpen()) return errno;
        (void)::fchmod(direct.Fd(), kFileMode);
        made = std::move(direct);
        return 0;
    }
    return EEXIST;
}

FileHandle OpenFolderAt(const std::string& dir) {
    return FileHandle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder, made when missing, opened without following a link at its
// name, and refused where its mode lets someone swap the lock files.
FileHandle OpenFolder(std::string dir, std::string& problem) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    FileHandle folder = OpenFolderAt(dir);
    if (!folder.IsOpen() && errno == ENOENT) {
        if (const int err = MakeFolderWhole(dir); err != 0 && err != EEXIST) {
            problem = "the lock folder " + dir + " cannot be made: " + std::strerror(err);
            return {};
        }
        folder = OpenFolderAt(dir);
    }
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
    const mode_t mode = st.st_mode & 07777;
    if (mode == kFolderMode) return folder;
    const bool sticky = (mode & S_ISVTX) != 0;
    const bool othersWrite = (mode & (S_IWGRP | S_IWOTH)) != 0;
    if (st.st_uid == ::geteuid() && sticky) {
        // A folder these programs made, narrowed (by an older program under
        // a umask): opened to all again.
        (void)::fchmod(folder.Fd(), kFolderMode);
        return folder;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        // Its owner may rename any file in it, sticky or not.
        problem = "the lock folder " + dir + " belongs to user " + std::to_string(st.st_uid) +
                  " and is not shared (mode 1777)";
        return {};
    }
    if (othersWrite && !sticky) {
        problem = "the lock folder " + dir +
                  " may be written by other users but is not sticky (mode 1777): any of them could put a lock file "
                  "of their own in place of another's";
        return {};
    }
    // This user's own private folder (QX_LOCK_DIR), or root's that only root
    // writes in: kept as it is.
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
    const std::string dir = Env("QX_LOCK_DIR");
    return dir.empty() ? std::string(kDefaultDir) : dir;
}

FileHandle OpenSharedLockFile(const std::string& dir, const std::string& name, std::string& problem) {
    problem.clear();
    FileHandle folder = OpenFolder(dir, problem);
    if (!folder.IsOpen()) return {};
    const std::string file = name + ".lock";
    const std::string path = dir + "/" + file;
    // A file removed between the two opens is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        FileHandle made;
        const int err = MakeFileWhole(folder.Fd(), file, made);
        if (err == 0) return made;
        if (err != EEXIST) {
            problem = "the lock file " + path + " cannot be made: " + std::strerror(err);
            return {};
        }
        FileHandle existing = OpenExisting(folder.Fd(), path, file.c_str(), problem);
        if (existing.IsOpen() || !problem.empty()) return existing;
    }
    problem = "the lock file " + path + " keeps disappearing";
    return {};
}

}  // namespace qx::platform
