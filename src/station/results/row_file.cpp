#include "station/results/row_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_open.h"
#include "platform/write_all.h"

namespace qx::station {

RowFile RowFile::Open(const std::string& path, int flags) {
    RowFile out;
    platform::FileHandle file = platform::OpenRegularFile(path, flags | O_WRONLY | O_CREAT, &out.err_);
    if (!file.IsOpen()) return out;
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) {
        out.err_ = errno;
        return out;
    }
    out.file_ = std::move(file);
    out.size_ = (flags & O_TRUNC) ? 0 : static_cast<long long>(st.st_size);
    return out;
}

RowFile RowFile::OpenForAppend(const std::string& path) { return Open(path, O_APPEND); }

RowFile RowFile::CreateFresh(const std::string& path) { return Open(path, O_TRUNC); }

bool RowFile::Append(std::string_view text) {
    if (!file_.IsOpen()) return false;
    if (!platform::WriteAll(file_.Fd(), text, &err_)) {
        // Whatever part of the row went out goes again: the file ends with
        // the last whole row.
        (void)::ftruncate(file_.Fd(), static_cast<off_t>(size_));
        return false;
    }
    size_ += static_cast<long long>(text.size());
    return true;
}

bool RowFile::Close() {
    if (!file_.IsOpen()) return false;
    return file_.Close(&err_);
}

std::string RowFile::ErrorText() const { return platform::FileErrorText(err_); }

}  // namespace qx::station
