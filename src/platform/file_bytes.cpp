#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_open.h"

namespace qx::platform {

std::string FileRead::Reason() const { return FileErrorText(err); }

bool ReadWholeFd(int fd, std::string& out, int& err) {
    out.clear();
    char chunk[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            out.clear();
            return false;
        }
        if (got == 0) return true;
        out.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
}

FileRead ReadRegularFile(const std::filesystem::path& path) {
    FileRead out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return out;
    out.status = FileRead::Status::Unreadable;
    FileHandle file = OpenRegularFile(path, O_RDONLY, &out.err);
    if (!file.IsOpen()) return out;
    if (!ReadWholeFd(file.Fd(), out.bytes, out.err)) return out;
    out.status = FileRead::Status::Read;
    return out;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
    FileRead read = ReadRegularFile(path);
    if (!read.IsRead()) return std::nullopt;
    return std::move(read.bytes);
}

}  // namespace qx::platform
