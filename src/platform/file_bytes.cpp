#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/file_open.h"

namespace qx::platform {

std::string FileRead::Reason() const { return FileErrorText(err); }

bool ReadWholeFd(int fd, std::string& out, int& err) {
    out.clear();
    // Read straight into a string of the size the file has, so a large file
    // is held once and no buffer grows by doubling. The size is only what it
    // was: a file cut meanwhile ends where its read ends, one grown goes on
    // in chunks. A file (or its growth) too large to hold is a failed read
    // with its own reason, never an exception out of the reader.
    try {
        struct stat st {};
        const std::size_t expected =
            ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
        out.resize(expected);
        std::size_t have = 0;
        char chunk[64 * 1024];
        for (;;) {
            const bool within = have < out.size();
            char* into = within ? out.data() + have : chunk;
            const std::size_t room = within ? out.size() - have : sizeof chunk;
            const ssize_t got = ::pread(fd, into, room, static_cast<off_t>(have));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                err = errno;
                out.clear();
                return false;
            }
            if (got == 0) {
                out.resize(have);
                return true;
            }
            if (!within) out.append(chunk, static_cast<std::size_t>(got));
            have += static_cast<std::size_t>(got);
        }
    } catch (const std::exception&) {   // bad_alloc, or a size past max_size()
        out = std::string();
        err = kTooLargeToHold;
        return false;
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
