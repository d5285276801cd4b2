// One SCSI command to a disk, sent two ways. SG_IO on the block node holds
// the calling thread in the kernel, beyond any signal, until the drive
// answers or the command's time-out and the error handling after it are
// over; a process asked to end cannot end while a thread is in there. The
// sg driver's own interface on the disk's sg node queues the command with
// write(), and the answer is waited for with poll() and taken with read():
// the wait looks at the thread's cancellation token, and a cancelled
// request leaves its command to the kernel.
#pragma once

#include <scsi/sg.h>

#include <array>
#include <span>

#include "platform/device_io.h"
#include "platform/linux/sg_calls.h"

namespace qx::platform::linux_sg {

// How long one wait for an answer on the sg node lasts before the thread's
// cancellation token is looked at again.
inline constexpr int kAnswerPollMs = 50;

// Fills an sg_io_hdr for one SCSI command; sense is the caller's buffer.
void FillSgIoHdr(sg_io_hdr_t& hdr, const ScsiCommand& cmd, std::span<std::uint8_t> sense);

// One command through SG_IO on an open block node.
ScsiResult ScsiThroughIoctl(const SystemCalls& calls, int blockFd, const ScsiCommand& cmd);

struct SgFileOutcome {
    ScsiResult result;
    // The file takes no other command: its answer was not read (the thread
    // was cancelled, the wait failed) or could not be.
    bool fileLost = false;
    // The command may still be on the drive: the thread stopped waiting for
    // it. Closing the file drops its answer whenever it comes; the kernel
    // writes nothing into the caller's buffers, which only a read() fills.
    bool stillOnDrive = false;
};

// One command through the sg driver's interface on an open sg node. The
// answer is waited for until it comes or the thread is cancelled
// (ECANCELED); the kernel's own time-out of the command holds as on SG_IO.
SgFileOutcome ScsiThroughSgFile(const SystemCalls& calls, int sgFd, const ScsiCommand& cmd);

}  // namespace qx::platform::linux_sg
