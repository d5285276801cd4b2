// The system calls the Linux device backend makes, as one injectable set, so
// the request filling, the answers, the lock waits and the waits for an
// answer are tested without a drive.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace qx::platform::linux_sg {

using IoctlFn = std::function<int(int fd, unsigned long request, void* arg)>;
using OpenFn = std::function<int(const char* path, int flags)>;
using CloseFn = std::function<int(int fd)>;
using FlockFn = std::function<int(int fd, int operation)>;
using WriteFn = std::function<ssize_t(int fd, const void* buf, std::size_t count)>;
using ReadFn = std::function<ssize_t(int fd, void* buf, std::size_t count)>;
using PollFn = std::function<int(pollfd* fds, nfds_t count, int timeoutMs)>;
// The SCSI generic node (/dev/sgN) of the disk an open block node stands
// for; empty when it has none.
using SgNodeFn = std::function<std::string(int blockFd)>;

struct SystemCalls {
    IoctlFn ioctl;
    OpenFn open;
    CloseFn close;
    FlockFn flock;
    WriteFn write;
    ReadFn read;
    PollFn poll;
    SgNodeFn sgNode;   // empty: every request goes through SG_IO on the block node
};

// The real calls, the sg node found through sysfs.
SystemCalls RealSystemCalls();

}  // namespace qx::platform::linux_sg
