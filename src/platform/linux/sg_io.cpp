#include "platform/linux/sg_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/linux/disk_names.h"
#include "platform/linux/sg_abandoned.h"
#include "platform/linux/sg_request.h"
#include "platform/sat_ata.h"
#include "platform/trace_sink.h"

namespace qx::platform::linux_sg {

// The drive locks this process holds through its open requests, by locked
// file (device and inode, as flock counts them). A lock one of our own
// requests holds is never waited for: it is not released for the wait, so
// the request is refused at once, as two requests to one drive at one time
// always were.
class HeldLocks {
public:
    void Add(const std::string& key, ShareMode mode) {
        std::lock_guard g(lock_);
        ++Count(key, mode);
    }
    void Remove(const std::string& key, ShareMode mode) {
        std::lock_guard g(lock_);
        if (--Count(key, mode) == 0 && held_[key].exclusive == 0 && held_[key].shared == 0) held_.erase(key);
    }
    bool Conflicts(const std::string& key, ShareMode want) {
        std::lock_guard g(lock_);
        const auto it = held_.find(key);
        if (it == held_.end()) return false;
        return it->second.exclusive > 0 || (want == ShareMode::Exclusive && it->second.shared > 0);
    }

private:
    struct Counts {
        int exclusive = 0;
        int shared = 0;
    };
    int& Count(const std::string& key, ShareMode mode) {
        Counts& c = held_[key];
        return mode == ShareMode::Exclusive ? c.exclusive : c.shared;
    }
    std::mutex lock_;
    std::map<std::string, Counts> held_;
};

namespace {

// The file flock locks: device and inode, or the path where fstat cannot tell.
std::string LockKey(int fd, const std::string& path) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Where a disk's requests wait for an abandoned command of theirs: the
// block device number, or the path where stat cannot tell.
std::string DiskKey(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return path;
    return "block " + std::to_string(st.st_rdev);
}

// One step of a wait that began at start and may last limit: 0 to try
// again, else why it ends (EBUSY when its time is up, ECANCELED when the
// worker was cancelled). On the platform clock, so a test's wait costs
// nothing.
int WaitStep(std::uint64_t start, std::uint64_t limit, std::uint64_t period) {
    const std::uint64_t waited = TickMs() - start;
    if (waited >= limit) return EBUSY;
    return SleepMs(std::min(period, limit - waited)) ? 0 : ECANCELED;
}

class LinuxHandle final : public DeviceHandle {
public:
    struct Lock {
        std::shared_ptr<HeldLocks> held;   // empty when the file took no lock
        std::string key;
        ShareMode mode = ShareMode::Shared;
        void Release() const {
            if (held) held->Remove(key, mode);
        }
    };
    struct SgFile {
        int fd = -1;   // -1: the commands go through SG_IO on the block node
        std::string disk;
        std::shared_ptr<AbandonedCommands> abandoned;
    };

    LinuxHandle(int blockFd, SgFile sg, const SystemCalls& calls, Lock lock)
        : blockFd_(blockFd), sg_(std::move(sg)), viaSg_(sg_.fd >= 0), calls_(calls), lock_(std::move(lock)) {}
    ~LinuxHandle() override {
        if (onDrive_) {
            sg_.abandoned->Add(sg_.disk, sg_.fd, blockFd_, [lock = lock_] { lock.Release(); });
            return;
        }
        if (sg_.fd >= 0) calls_.close(sg_.fd);
        lock_.Release();
        calls_.close(blockFd_);
    }

    ScsiResult Scsi(const ScsiCommand& cmd) override {
        if (!viaSg_) return ScsiThroughIoctl(calls_, blockFd_, cmd);
        if (lostError_) {
            // A command this handle gave up on may still be on the drive:
            // nothing more is sent through the handle.
            ScsiResult r;
            r.error = lostError_;
            return r;
        }
        SgFileOutcome out = ScsiThroughSgFile(calls_, sg_.fd, cmd);
        if (out.fileLost) {
            lostError_ = out.result.error;
            onDrive_ = out.stillOnDrive;
            if (!onDrive_) {
                calls_.close(sg_.fd);
                sg_.fd = -1;
            }
        }
        return out.result;
    }

    AtaResult Ata(const AtaCommand& cmd) override {
        const auto cdb = BuildAtaPassThrough16(cmd);
        return AtaResultFromScsi(cmd, Scsi(ScsiCommand{cdb, cmd.dir, cmd.data, cmd.timeout}));
    }

private:
    int blockFd_;
    SgFile sg_;
    const bool viaSg_;
    int lostError_ = 0;
    bool onDrive_ = false;   // a command given up on: the files go to the abandoned ones
    const SystemCalls& calls_;
    Lock lock_;
};

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

LinuxDeviceIo::LinuxDeviceIo() : LinuxDeviceIo(RealSystemCalls()) {}

LinuxDeviceIo::LinuxDeviceIo(SystemCalls calls)
    : calls_(std::move(calls)),
      held_(std::make_shared<HeldLocks>()),
      abandoned_(std::make_shared<AbandonedCommands>(calls_)) {
    if (!calls_.flock) calls_.flock = [](int fd, int op) { return ::flock(fd, op); };
}

LinuxDeviceIo::~LinuxDeviceIo() = default;

OpenResult LinuxDeviceIo::Open(std::string_view path, ShareMode mode) {
    return OpenWaiting(path, mode, std::chrono::milliseconds(0));
}

int LinuxDeviceIo::OpenSgNode(int blockFd, const std::string& blockPath) {
    if (!calls_.sgNode) return -1;
    const std::string node = calls_.sgNode(blockFd);
    if (node.empty()) {
        if (!toldNoSgNode_.exchange(true))
            DebugOutput("No SCSI generic node for " + blockPath +
                        " (is the sg module loaded?): commands go through SG_IO on the block node, where a drive "
                        "that does not answer holds its request until the command's time-out\n");
        return -1;
    }
    // Read and write, as the sg driver takes a command by write(); udev
    // watches only block nodes for a close after writing, so no re-probe
    // follows. Non-blocking: neither the open nor a write then waits for
    // the SCSI host's error handling, which no signal ends.
    const int fd = calls_.open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && !toldSgOpenFailed_.exchange(true))
        DebugOutput("Cannot open " + node + " (" + ErrorText(errno) + "): commands to " + blockPath +
                    " go through SG_IO on the block node, where a drive that does not answer holds its request "
                    "until the command's time-out\n");
    return fd < 0 ? -1 : fd;
}

OpenResult LinuxDeviceIo::OpenWaiting(std::string_view path, ShareMode mode, std::chrono::milliseconds wait) {
    OpenResult r;
    // A Windows-shaped disk name opens the node it stands for.
    const std::string p = linux_disks::ResolveDiskPath(path);
    const std::uint64_t start = TickMs();
    const auto limit = static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    // The disk is not opened while a command this process gave up on is
    // still on it: the open could wait for that command in the kernel.
    const std::string disk = DiskKey(p);
    for (bool told = false; abandoned_->Pending(disk); told = true) {
        if (!told) DebugOutput("A request to " + p + " waits for the command given up on it to end\n");
        if (const int refused = WaitStep(start, limit, kAnswerPollMs)) {
            r.error = refused;
            return r;
        }
    }
    // Read-only even for writes: SG_IO lets a process with CAP_SYS_RAWIO send
    // any command on it, and closing a disk opened for writing makes udev
    // re-probe it, flock it and re-read its partition table, which refuses
    // the next exclusive request and races the partition writer.
    const int fd = calls_.open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno ? errno : ENOENT;
        return r;
    }
    // Exclusive opens refuse a drive that another request holds, so two ATA
    // task files never interleave on one drive; shared opens only refuse an
    // exclusive holder. udev holds such a lock for a moment while it probes a
    // disk that changed: that one is waited for, within the request's own
    // time-out, on the platform clock, so a cancelled worker stops waiting.
    const int how = (mode == ShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const std::string key = LockKey(fd, p);
    LinuxHandle::Lock lock;
    for (;;) {
        if (calls_.flock(fd, how) == 0) {
            lock = {held_, key, mode};
            held_->Add(key, mode);
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) break;   // no locks on this file: go on without one
        const int refused = held_->Conflicts(key, mode) ? EBUSY : WaitStep(start, limit, kLockPollMs);
        if (refused) {
            r.error = refused;
            calls_.close(fd);
            return r;
        }
    }
    // The sg node is opened under the block node's lock, so the lock keeps
    // guarding every command as it did when they all went through the block
    // node.
    LinuxHandle::SgFile sg{OpenSgNode(fd, p), disk, abandoned_};
    r.handle = std::make_unique<LinuxHandle>(fd, std::move(sg), calls_, std::move(lock));
    return r;
}

}  // namespace qx::platform::linux_sg
