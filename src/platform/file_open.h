// The one way the programs open a file by name. Only a regular file is ever
// opened: a FIFO, a device, a socket or a folder at the name is refused
// without being opened (so a FIFO with no writer or reader cannot hold the
// program for ever), and the open itself never waits. A symbolic link is
// followed to the file it names; an open that may write (create, empty or
// change the file) follows a link at the last part of the name only when it
// belongs to the program's own user or to root (see link_rule.h).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace qx::platform {

// The reason of a failed open: an errno value, or one of these (below 0).
// A name that is there but is not a regular file:
inline constexpr int kNotRegularFile = -1;
// A write at a name that is a symbolic link of another user (neither the
// program's own nor root's), refused without following it:
inline constexpr int kForeignLink = -2;
// A file whose bytes could not all be held in memory:
inline constexpr int kTooLargeToHold = -3;

// The text of one of the reasons above or the system's text for an errno value.
std::string FileErrorText(int err);

// An open file descriptor, closed when it goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Hands the descriptor over; the handle no longer closes it.
    int Release();
    // False when it was not open or the close reports an error (with errno's
    // value in err when given).
    bool Close(int* err = nullptr);

private:
    int fd_ = -1;
};

// Opens path with open(2)'s flags (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT,
// ...); a new file gets 0666 less the umask. Not open on failure, with the
// reason in err when given.
FileHandle OpenRegularFile(const std::filesystem::path& path, int flags, int* err = nullptr);

// The same as a stdio stream, for fopen's modes ("rb", "wb", "ab", "w+b",
// ...); nullptr on failure, with the reason in err when given. "w" empties an
// existing regular file only after it was found to be one.
std::FILE* OpenRegularStream(const std::filesystem::path& path, const char* mode, int* err = nullptr);

}  // namespace qx::platform
