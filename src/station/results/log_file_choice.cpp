#include "station/results/log_file_choice.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/file_open.h"
#include "station/results/log_directory.h"

namespace qx::station {
namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Size of a regular file that can be opened for reading; -1 otherwise (a
// FIFO of that name is never opened).
long long ReadableSize(const std::string& path) {
    const platform::FileHandle file = platform::OpenRegularFile(path, O_RDONLY);
    struct stat st {};
    if (!file.IsOpen() || ::fstat(file.Fd(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

}  // namespace

std::string ProductionLogFile::NameFor(int index) const {
    char part[24];
    std::snprintf(part, sizeof part, "_%03d.txt", index);
    return LogNamePattern + part;
}

void SelectProductionLogFile(const std::string& logDir, const std::tm& today, ProductionLogFile& log) {
    log.LogSizeLimit = kLogSizeLimit;
    EnsureLogDirectory(logDir);
    char date[48];
    std::snprintf(date, sizeof date, "%04d%02d%02d", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    log.LogNamePattern = logDir + date;

    int i = 0;
    while (FileExists(log.NameFor(i))) {
        if (++i >= kLogFileIndexMax) break;
    }
    if (i < kLogFileIndexMax && i > 0) --i;
    if (ReadableSize(log.NameFor(i)) >= log.LogSizeLimit) ++i;
    log.LogFileIndex = i;
    log.LogFileName = log.NameFor(i);
}

}  // namespace qx::station
