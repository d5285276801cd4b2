#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/file_bytes.h"
#include "platform/file_open.h"
#include "platform/link_rule.h"
#include "platform/write_all.h"

namespace qx::platform {
namespace {

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::string Reason(const char* what, int err) {
    if (err < 0) return FileErrorText(err);   // a reason of our own, no step failed
    return std::string(what) + ": " + FileErrorText(err);
}

// A name beside target that no other save (of this process or another) uses:
// created exclusively, so an existing file of that name is never touched.
int CreateBeside(const std::filesystem::path& target, std::string& tempName, int& err) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = target.string() + ".new" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // 0666 less the process's umask, as any file the program creates.
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            err = errno;
            return -1;
        }
    }
    err = EEXIST;
    return -1;
}

// The folder's entry of the rename reaches the disk too; a folder that
// cannot be opened or synced leaves the file replaced all the same.
void SyncFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Writes bytes over the file's old content, then cuts it to their length;
// on any failure the old content goes back, so every name of the file sees
// either the old bytes or the new ones.
bool WriteInPlace(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
    int err = 0;
    FileHandle file = OpenRegularFile(target, O_RDWR, &err);
    if (!file.IsOpen()) return Fail(error, Reason("open", err));
    std::string old;
    if (!ReadWholeFd(file.Fd(), old, err)) return Fail(error, Reason("read", err));
    const int fd = file.Fd();
    const char* step = "write";
    bool ok = WriteAllAt(fd, bytes, 0, &err);
    if (ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        ok = false;
        err = errno;
        step = "truncate";
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
        step = "flush";
    }
    if (!ok) {
        // The old bytes fit where they were; the length goes back too.
        (void)WriteAllAt(fd, old, 0);
        (void)::ftruncate(fd, static_cast<off_t>(old.size()));
        (void)::fsync(fd);
        return Fail(error, Reason(step, err));
    }
    int closeErr = 0;
    if (!file.Close(&closeErr)) return Fail(error, Reason("close", closeErr));
    return true;
}

bool MayNotCreateIn(int err) { return err == EACCES || err == EPERM; }

}  // namespace

bool ReplaceFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    if (path.empty()) return Fail(error, "no file name");
    // The file a link names is replaced, under the same rule as any write:
    // a link of another user is refused, and one of the program's own that
    // names nothing yet makes the file it names.
    int err = 0;
    const std::optional<WriteName> name = ResolveWriteName(path, err);
    if (!name) return Fail(error, Reason("stat", err));
    const std::filesystem::path& target = name->name;
    const struct stat& st = name->st;
    const bool exists = name->exists;
    if (exists && !S_ISREG(st.st_mode)) return Fail(error, FileErrorText(kNotRegularFile));

    if (exists) {
        // A file the process may not write keeps its content: a rename over
        // it would take no notice of its read-only mode or immutable flag.
        FileHandle probe = OpenRegularFile(target, O_WRONLY, &err);
        if (!probe.IsOpen()) return Fail(error, Reason("open", err));
        // Another name of the same file would keep the old content.
        if (st.st_nlink > 1) return WriteInPlace(target, bytes, error);
    }

    std::string temp;
    const int fd = CreateBeside(target, temp, err);
    if (fd < 0) {
        if (exists && MayNotCreateIn(err)) return WriteInPlace(target, bytes, error);
        return Fail(error, Reason("create", err));
    }
    bool ok = WriteAll(fd, bytes, &err);
    const char* step = "write";
    if (ok && exists) {
        // Owner and group as far as the process may set them (root: always),
        // before the mode, since a change of owner clears set-id bits. Neither
        // is a reason to keep the old content.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd, st.st_uid, st.st_gid);
        (void)::fchmod(fd, st.st_mode & 07777);
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
        step = "flush";
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
        step = "close";
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
        step = "rename";
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(error, Reason(step, err));
    }
    SyncFolder(target);
    return true;
}

}  // namespace qx::platform
