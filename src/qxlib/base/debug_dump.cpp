#include "qxlib/base/debug_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/file_open.h"
#include "platform/write_all.h"
#include "qxlib/base/switches.h"

namespace qx {
namespace {

bool Fail(std::string* why, const char* step, int err) {
    // A refused name is its own reason; a failed call names its step.
    if (why) *why = err < 0 ? platform::FileErrorText(err) : std::string(step) + ": " + platform::FileErrorText(err);
    return false;
}

}  // namespace

bool WriteDebugDump(const char* name, const void* data, std::size_t length, std::string* why) {
    return !DumpDebugFile.load() || WriteDumpFile(name, data, length, why);
}

bool WriteDumpFile(const char* name, const void* data, std::size_t length, std::string* why) {
    if (name == nullptr) return true;
    int err = 0;
    platform::FileHandle file = platform::OpenRegularFile(name, O_WRONLY | O_CREAT, &err);
    if (!file.IsOpen()) return Fail(why, "open", err);
    // Emptied only once it is known to be a regular file of ours to write.
    if (::ftruncate(file.Fd(), 0) != 0) return Fail(why, "truncate", errno);
    if (length != 0 && data != nullptr &&
        !platform::WriteAll(file.Fd(), std::string_view(static_cast<const char*>(data), length), &err))
        return Fail(why, "write", err);
    if (!file.Close(&err)) return Fail(why, "close", err);
    return true;
}

}  // namespace qx
