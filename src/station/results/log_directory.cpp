#include "station/results/log_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "qxlib/base/debug_print.h"

namespace qx::station {

void EnsureLogDirectory(const std::string& logDir) {
    struct stat st {};
    if (::stat(logDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    if (!logDir.empty() && ::mkdir(logDir.c_str(), 0777) == 0) return;
    const int err = errno;
    DebugPrint("FAILED(EnsureLogDirectory) '%s' errno %d\r\n", logDir.c_str(), err);
    // The system's words for the two usual causes would not tell what to mend.
    std::string reason = std::strerror(err);
    if (err == EEXIST) reason = "a file that is not a folder has that name";
    if (err == ENOENT) reason = "the folder above it does not exist; only the last level is created";
    if (logDir.empty()) reason = "no folder is named";
    throw CannotCreateLogDirectory(logDir, reason);
}

}  // namespace qx::station
