#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_open.h"

namespace qx::platform {

std::string FileRead::Reason() const { return FileErrorText(err); }

FileRead ReadRegularFile(const std::filesystem::path& path) {
    FileRead out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return out;
    out.status = FileRead::Status::Unreadable;
    FileHandle file = OpenRegularFile(path, O_RDONLY, &out.err);
    if (!file.IsOpen()) return out;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.Fd(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            out.err = errno;
            out.bytes.clear();
            return out;
        }
        if (got == 0) break;
        out.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    out.status = FileRead::Status::Read;
    return out;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
    FileRead read = ReadRegularFile(path);
    if (!read.IsRead()) return std::nullopt;
    return std::move(read.bytes);
}

}  // namespace qx::platform
