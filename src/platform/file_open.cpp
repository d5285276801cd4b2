#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qx::platform {
namespace {

void Set(int* err, int value) {
    if (err) *err = value;
}

}  // namespace

std::string FileErrorText(int err) {
    if (err == kNotRegularFile) return "not a regular file";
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
    // Looked at first, so a device is never opened (an open alone may act on
    // it) and a FIFO is never waited on.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            Set(err, kNotRegularFile);
            return {};
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        Set(err, errno);
        return {};
    }
    // Non-blocking for the open itself: whatever took the name since the look
    // above cannot make it wait, and is refused below.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        Set(err, errno);
        return {};
    }
    FileHandle file(fd);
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
