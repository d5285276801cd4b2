#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/link_rule.h"

namespace qx::platform {
namespace {

void Set(int* err, int value) {
    if (err) *err = value;
}

bool MayWrite(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

// Opens a name already looked at, without waiting, and keeps it only when it
// is a regular file.
FileHandle OpenLookedAt(const char* name, int flags, int* err) {
    // Non-blocking for the open itself: whatever took the name since the look
    // cannot make it wait, and is refused below.
    const int fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        Set(err, errno);
        return {};
    }
    FileHandle file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Set(err, errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        Set(err, kNotRegularFile);
        return {};
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return file;
}

FileHandle OpenForReading(const std::filesystem::path& path, int flags, int* err) {
    // Looked at first, so a device is never opened (an open alone may act on
    // it) and a FIFO is never waited on.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Set(err, errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        Set(err, kNotRegularFile);
        return {};
    }
    return OpenLookedAt(path.c_str(), flags, err);
}

FileHandle OpenForWriting(const std::filesystem::path& path, int flags, int* err) {
    // A link that takes the name between the look and the open fails the open
    // (O_NOFOLLOW) and is looked at in its turn.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int why = 0;
        const std::optional<WriteName> name = ResolveWriteName(path, why);
        if (!name) {
            Set(err, why);
            return {};
        }
        if (name->exists && !S_ISREG(name->st.st_mode)) {
            Set(err, kNotRegularFile);
            return {};
        }
        if (!name->exists && !(flags & O_CREAT)) {
            Set(err, ENOENT);
            return {};
        }
        int openErr = 0;
        FileHandle file = OpenLookedAt(name->name.c_str(), flags | O_NOFOLLOW, &openErr);
        if (file.IsOpen()) return file;
        if (openErr != ELOOP) {
            Set(err, openErr);
            return {};
        }
    }
    Set(err, ELOOP);
    return {};
}

}  // namespace

std::string FileErrorText(int err) {
    if (err == kNotRegularFile) return "not a regular file";
    if (err == kForeignLink) return "a symbolic link of another user";
    if (err == kTooLargeToHold) return "too large to hold in memory";
    return std::strerror(err);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

int FileHandle::Release() { return std::exchange(fd_, -1); }

bool FileHandle::Close(int* err) {
    if (fd_ < 0) {
        Set(err, EBADF);
        return false;
    }
    if (::close(std::exchange(fd_, -1)) != 0) {
        Set(err, errno);
        return false;
    }
    return true;
}

FileHandle OpenRegularFile(const std::filesystem::path& path, int flags, int* err) {
    return MayWrite(flags) ? OpenForWriting(path, flags, err) : OpenForReading(path, flags, err);
}

std::FILE* OpenRegularStream(const std::filesystem::path& path, const char* mode, int* err) {
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
        case 'r': flags = update ? O_RDWR : O_RDONLY; break;
        case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT; break;
        case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: Set(err, EINVAL); return nullptr;
    }
    FileHandle file = OpenRegularFile(path, flags, err);
    if (!file.IsOpen()) return nullptr;
    // Emptied only now that it is known to be a regular file.
    if (mode[0] == 'w' && ::ftruncate(file.Fd(), 0) != 0) {
        Set(err, errno);
        return nullptr;
    }
    // fdopen takes the same mode letters and never truncates.
    std::FILE* stream = ::fdopen(file.Fd(), mode);
    if (!stream) {
        Set(err, errno);
        return nullptr;
    }
    (void)file.Release();
    return stream;
}

}  // namespace qx::platform
