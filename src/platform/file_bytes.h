// Whole-file reads that never throw, through the one regular-file opener: a
// FIFO or a device at the name is refused unopened. A name that is not there
// is told apart from one that is there but cannot be read, so a caller can
// create a missing file with its defaults without ever overwriting one it
// merely could not read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qx::platform {

struct FileRead {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    std::string bytes;   // the whole file when Read
    int err = 0;         // why Unreadable: an errno value or kNotRegularFile

    bool IsRead() const { return status == Status::Read; }
    // "not a regular file", or the system's text for err.
    std::string Reason() const;
};

// Missing only when nothing at all stands at the name (a link to nothing, a
// folder, a FIFO, no permission or a read error half-way are Unreadable).
FileRead ReadRegularFile(const std::filesystem::path& path);

// The whole content of an open file, read from its start whatever its
// offset; false with the errno value in err when a read fails, or
// kTooLargeToHold when its bytes cannot all be held.
bool ReadWholeFd(int fd, std::string& out, int& err);

// The bytes of a regular file; nullopt when it cannot be read to its end.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace qx::platform
