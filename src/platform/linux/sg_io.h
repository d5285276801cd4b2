// The Linux backend of device I/O: SCSI requests to a disk, ATA task files
// as ATA PASS-THROUGH(16) (platform/sat_ata.h builds the block and reads the
// answer). Each request opens the disk's block node, which carries the
// drive lock, and sends its commands through the disk's sg node
// (platform/linux/sg_request.h), so a thread waiting on a drive that does
// not answer leaves when its worker is cancelled; a disk without an sg node
// takes them through SG_IO on the block node. The system calls are
// injectable (platform/linux/sg_calls.h).
#pragma once

#include <atomic>
#include <memory>

#include "platform/device_io.h"
#include "platform/linux/sg_calls.h"

namespace qx::platform::linux_sg {

// How often a lock held by another process is tried again while waiting.
inline constexpr std::uint64_t kLockPollMs = 10;

class HeldLocks;
class AbandonedCommands;

class LinuxDeviceIo final : public DeviceIo {
public:
    LinuxDeviceIo();
    // An empty flock uses flock(2); an empty sgNode finds no sg node.
    explicit LinuxDeviceIo(SystemCalls calls);
    ~LinuxDeviceIo() override;
    OpenResult Open(std::string_view path, ShareMode mode) override;
    OpenResult OpenWaiting(std::string_view path, ShareMode mode, std::chrono::milliseconds wait) override;

private:
    // The sg node of an open, locked block node, opened; -1 when there is
    // none or it cannot be opened (said once in the trace).
    int OpenSgNode(int blockFd, const std::string& blockPath);

    SystemCalls calls_;
    std::shared_ptr<HeldLocks> held_;
    std::shared_ptr<AbandonedCommands> abandoned_;   // after calls_: it closes files through them
    std::atomic<bool> toldNoSgNode_{false};
    std::atomic<bool> toldSgOpenFailed_{false};
};

}  // namespace qx::platform::linux_sg
