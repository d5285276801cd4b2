/*
 * Builds the production set of system calls: each member forwards straight to the libc call it is
 * named for, with the sg node looked up from the open block file.
 */
#include "platform/linux/sg_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/sg_node.h"

namespace qx::platform::linux_sg {

SystemCalls RealSystemCalls() {
    SystemCalls c;
    c.ioctl = [](int fd, unsigned long req, void* arg) { return ::ioctl(fd, req, arg); };
    c.open = [](const char* path, int flags) { return ::open(path, flags); };
    c.close = [](int fd) { return ::close(fd); };
    c.flock = [](int fd, int op) { return ::flock(fd, op); };
    c.write = [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); };
    c.read = [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); };
    c.poll = [](pollfd* fds, nfds_t n, int ms) { return ::poll(fds, n, ms); };
    // The one member that is not a plain forward: it goes through fstat and sysfs.
    c.sgNode = [](int blockFd) { return SgNodeOfBlockFd(blockFd); };
    return c;
}

}  // namespace qx::platform::linux_sg
