#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace qx::platform {
namespace {

// One loop for both: write(2) when offset is negative, pwrite(2) otherwise.
bool WriteLoop(int fd, std::string_view bytes, long long offset, int* err) {
    while (!bytes.empty()) {
        const ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                     : ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (err) *err = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (offset >= 0) offset += n;
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes, int* err) { return WriteLoop(fd, bytes, -1, err); }

bool WriteAllAt(int fd, std::string_view bytes, long long offset, int* err) {
    return WriteLoop(fd, bytes, offset < 0 ? 0 : offset, err);
}

}  // namespace qx::platform
