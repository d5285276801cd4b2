#include "platform/linux/sg_request.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace qx::platform::linux_sg {
namespace {

constexpr unsigned kDriverSense = 0x08;
// SG_IO on a block node takes 60 s for a time-out of 0 and raises one
// below 7 s to 7 s; the sg driver keeps what it is given (0: the disk's own,
// 30 s for sd). Commands keep the time-outs they had.
constexpr unsigned kSgIoDefaultTimeoutMs = 60'000;
constexpr unsigned kSgIoLeastTimeoutMs = 7'000;

// What the kernel filled in: a host or driver error means the command did
// not complete on the drive; a CHECK CONDITION is a completed call with sense.
ScsiResult Answer(const sg_io_hdr_t& hdr, const std::array<std::uint8_t, 32>& sense) {
    ScsiResult r;
    r.status = hdr.status;
    r.transferred = hdr.dxfer_len - static_cast<unsigned>(hdr.resid > 0 ? hdr.resid : 0);
    r.senseLength = hdr.sb_len_wr;
    r.sense = sense;
    if (hdr.host_status != 0 || (hdr.driver_status & ~kDriverSense) != 0) {
        r.error = EIO;
        return r;
    }
    r.ok = true;
    return r;
}

ScsiResult Failed(int error) {
    ScsiResult r;
    r.error = error ? error : EIO;
    return r;
}

}  // namespace

void FillSgIoHdr(sg_io_hdr_t& hdr, const ScsiCommand& cmd, std::span<std::uint8_t> sense) {
    std::memset(&hdr, 0, sizeof hdr);
    hdr.interface_id = 'S';
    hdr.cmd_len = static_cast<unsigned char>(cmd.cdb.size());
    hdr.cmdp = const_cast<unsigned char*>(cmd.cdb.data());
    hdr.mx_sb_len = static_cast<unsigned char>(sense.size());
    hdr.sbp = sense.data();
    hdr.timeout = static_cast<unsigned>(cmd.timeout.count() * 1000);
    switch (cmd.dir) {
        case Direction::In: hdr.dxfer_direction = SG_DXFER_FROM_DEV; break;
        case Direction::Out: hdr.dxfer_direction = SG_DXFER_TO_DEV; break;
        case Direction::None: hdr.dxfer_direction = SG_DXFER_NONE; break;
    }
    if (cmd.dir != Direction::None) {
        hdr.dxfer_len = static_cast<unsigned>(cmd.data.size());
        hdr.dxferp = cmd.data.data();
    }
}

ScsiResult ScsiThroughIoctl(const SystemCalls& calls, int blockFd, const ScsiCommand& cmd) {
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t hdr;
    FillSgIoHdr(hdr, cmd, sense);
    if (calls.ioctl(blockFd, SG_IO, &hdr) != 0) return Failed(errno);
    return Answer(hdr, sense);
}

SgFileOutcome ScsiThroughSgFile(const SystemCalls& calls, int sgFd, const ScsiCommand& cmd) {
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t hdr;
    FillSgIoHdr(hdr, cmd, sense);
    hdr.timeout = std::max(hdr.timeout ? hdr.timeout : kSgIoDefaultTimeoutMs, kSgIoLeastTimeoutMs);
    // The command block and the data to send are copied by the write: only
    // the answer's read touches the caller's buffers again.
    ssize_t wrote;
    do wrote = calls.write(sgFd, &hdr, sizeof hdr);
    while (wrote < 0 && errno == EINTR);
    if (wrote != static_cast<ssize_t>(sizeof hdr)) return {Failed(wrote < 0 ? errno : EIO), false, false};
    for (;;) {
        pollfd p{sgFd, POLLIN, 0};
        const int ready = calls.poll(&p, 1, kAnswerPollMs);
        if (ready < 0 && errno != EINTR) return {Failed(errno), true, true};
        if (ready > 0) {
            ssize_t got;
            do got = calls.read(sgFd, &hdr, sizeof hdr);
            while (got < 0 && errno == EINTR);
            if (got == static_cast<ssize_t>(sizeof hdr)) return {Answer(hdr, sense), false, false};
            // Only a plain wake-up may find no answer yet; a disk on its way
            // out (POLLHUP) answers the read with ENODEV.
            const bool early = got < 0 && errno == EAGAIN && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
            if (!early) return {Failed(got < 0 ? errno : EIO), true, false};
        }
        if (CancelRequested()) return {Failed(ECANCELED), true, true};
    }
}

}  // namespace qx::platform::linux_sg
