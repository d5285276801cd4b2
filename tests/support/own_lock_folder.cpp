// Each test program is a PC of its own: the machine-wide locks (the
// station's single instance, the USB access, the port scan, the trace file)
// live in a folder of this process, shared with the programs it starts, so
// tests run side by side never wait on each other's stations. A test that
// sets QX_LOCK_DIR itself still wins.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

pid_t& Maker() {
    static pid_t maker = 0;
    return maker;
}

void RemoveFolder() {
    // A forked child that exits normally must not take its parent's locks away.
    if (Maker() != ::getpid() || Folder().empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
}

const bool made = [] {
    if (const char* set = std::getenv("QX_LOCK_DIR"); set && *set) return false;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx-test-locks.XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;   // the machine's folder then, as before
    // Other users' programs started by a test take the same locks.
    (void)::chmod(pattern.c_str(), 01777);
    Folder() = pattern;
    Maker() = ::getpid();
    ::setenv("QX_LOCK_DIR", pattern.c_str(), 1);
    std::atexit(RemoveFolder);
    return true;
}();

}  // namespace
