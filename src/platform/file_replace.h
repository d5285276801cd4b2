// Replacing a file whole, never throwing: the new bytes go into a file of
// their own beside the old one, are flushed to the disk, and only then take
// the old file's name. On a full disk, a write error or a crash half-way the
// old file stays exactly as it was.
//
// Where a new name cannot take the old file's place without losing
// something (a file with more than one hard link, a folder the process may
// not create files in), the file is written in place instead: over the old
// bytes without emptying it first, then cut to length; on any failure the old
// bytes are written back, so the file is whole either way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qx::platform {

// Makes path hold exactly bytes. Only a regular file (or no file) may stand
// at path; anything else (a folder, a FIFO, a device) is refused without
// being opened, so a FIFO in its place cannot block the caller. A symbolic
// link of the program's own user or of root is followed and the file it
// names is replaced (or made, when it names nothing yet), so the link stays;
// a link of another user is refused (see link_rule.h). A file the process
// may not write (read-only, immutable) is refused and kept. The file keeps
// its permission bits and, as far as the process may set them, its owner
// and group. False, with the reason in error when given ("not a regular
// file", "a symbolic link of another user", or the step and the system's
// text), when the file was not replaced; the old one is then as it was.
bool ReplaceFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

}  // namespace qx::platform
