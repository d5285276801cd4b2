// A fake kernel under the Linux backend: SCSI commands sent through SG_IO on
// the block node or through the sg node's write/poll/read are recorded and a
// reply is played back, and flock follows udev's habit of holding a disk for
// a while after it changed. Time is the platform clock (virtual in tests).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/linux/sg_io.h"

namespace qx::test {

struct SgRequest {
    std::vector<std::uint8_t> cdb;
    int direction = 0;
    unsigned dxferLen = 0;
    unsigned timeoutMs = 0;
    std::vector<std::uint8_t> dataOut;
    std::uint64_t atMs = 0;   // platform clock when it was sent
    bool throughSgNode = false;
};

struct FakeKernel {
    static constexpr int kFirstBlockFd = 1000;
    static constexpr int kFirstSgFd = 2000;
    static constexpr std::size_t kPollLimit = 100'000;

    std::vector<SgRequest> requests;
    int opens = 0, closes = 0;
    int openFlags = -1;
    int ioctlResult = 0;
    int ioctlErrno = 0;
    // The reply to every command.
    unsigned char status = 0;
    unsigned short hostStatus = 0;
    unsigned short driverStatus = 0;
    std::vector<std::uint8_t> sense;
    std::vector<std::uint8_t> dataIn;
    int resid = 0;
    // Another process (udev) holds the disk until this time on the clock.
    std::uint64_t foreignLockUntilMs = 0;
    int foreignLockMode = LOCK_EX;
    std::map<int, int> ourLocks;   // fd -> LOCK_SH / LOCK_EX
    int flockCalls = 0;

    // The disk's sg node: unset, the backend is given no lookup and sends
    // through SG_IO; empty, the lookup finds none; else its path.
    std::optional<std::string> sgNode;
    int sgOpens = 0, sgCloses = 0;
    int sgOpenFlags = -1;
    int sgOpenErrno = 0;          // the sg node's open fails with it
    int writeErrno = 0;           // a write fails with it
    int readErrno = 0;            // the answer's read fails with it
    int pollsBeforeAnswer = 0;    // polls of a file that find no answer yet
    bool neverAnswers = false;    // a drive that does not answer
    short hangUpAfterPolls = -1;  // the disk leaves (POLLHUP) after that many polls
    std::vector<int> pollTimeouts;           // of the waits
    std::function<void(int wait)> onPoll;   // before each wait, numbered from 1
    std::vector<int> flockFds;

    const SgRequest& Last() const { return requests.back(); }
    bool IsSgFd(int fd) const { return fd >= kFirstSgFd; }

    SgRequest Record(const sg_io_hdr_t& h, bool sg) {
        SgRequest seen;
        seen.cdb.assign(h.cmdp, h.cmdp + h.cmd_len);
        seen.direction = h.dxfer_direction;
        seen.dxferLen = h.dxfer_len;
        seen.timeoutMs = h.timeout;
        seen.atMs = platform::TickMs();
        seen.throughSgNode = sg;
        const auto* data = static_cast<const std::uint8_t*>(h.dxferp);
        if (h.dxfer_direction == SG_DXFER_TO_DEV) seen.dataOut.assign(data, data + h.dxfer_len);
        return seen;
    }

    // The answer into the buffers the header points at, as the kernel fills them.
    void Reply(sg_io_hdr_t& h) const {
        auto* data = static_cast<std::uint8_t*>(h.dxferp);
        if (h.dxfer_direction == SG_DXFER_FROM_DEV && !dataIn.empty())
            std::memcpy(data, dataIn.data(), std::min<std::size_t>(dataIn.size(), h.dxfer_len));
        h.status = status;
        h.host_status = hostStatus;
        h.driver_status = driverStatus;
        h.resid = resid;
        const std::size_t n = std::min<std::size_t>(sense.size(), h.mx_sb_len);
        if (n) std::memcpy(h.sbp, sense.data(), n);
        h.sb_len_wr = static_cast<unsigned char>(n);
    }

    int Ioctl(int fd, unsigned long req, void* arg) {
        EXPECT_EQ(req, static_cast<unsigned long>(SG_IO));
        EXPECT_FALSE(IsSgFd(fd)) << "SG_IO goes to the block node";
        auto* h = static_cast<sg_io_hdr_t*>(arg);
        requests.push_back(Record(*h, false));
        if (ioctlResult != 0) {
            errno = ioctlErrno;
            return ioctlResult;
        }
        Reply(*h);
        return 0;
    }

    // The sg driver's interface: a written header is queued on its file,
    // its answer is there once that file was polled more than
    // pollsBeforeAnswer times, read() hands it over. A look without waiting (a zero time-out) is not counted
    // among the waits.
    struct InFlight {
        sg_io_hdr_t hdr;
        int polls = 0;
    };
    std::map<int, InFlight> inFlight;   // by sg file
    int waits = 0;
    int looks = 0;

    bool Answered(int fd) const {
        const auto it = inFlight.find(fd);
        return it != inFlight.end() && !neverAnswers && it->second.polls > pollsBeforeAnswer;
    }
    bool HungUp(int fd) const {
        const auto it = inFlight.find(fd);
        return hangUpAfterPolls >= 0 && it != inFlight.end() && it->second.polls > hangUpAfterPolls;
    }

    ssize_t Write(int fd, const void* buf, std::size_t n) {
        EXPECT_TRUE(IsSgFd(fd)) << "commands are written to the sg node";
        EXPECT_EQ(n, sizeof(sg_io_hdr_t));
        if (writeErrno) {
            errno = writeErrno;
            return -1;
        }
        sg_io_hdr_t h;
        std::memcpy(&h, buf, sizeof h);
        requests.push_back(Record(h, true));
        inFlight[fd] = {h, 0};
        return static_cast<ssize_t>(n);
    }

    int Poll(pollfd* fds, nfds_t n, int timeoutMs) {
        EXPECT_EQ(n, 1u);
        const int fd = fds[0].fd;
        EXPECT_TRUE(IsSgFd(fd));
        if (timeoutMs == 0) {
            ++looks;
        } else {
            pollTimeouts.push_back(timeoutMs);
            ++waits;
            if (onPoll) onPoll(waits);
        }
        // A wait that would never end fails the test instead of hanging it.
        if (pollTimeouts.size() > kPollLimit) {
            ADD_FAILURE() << "still waiting after " << kPollLimit << " waits";
            fds[0].revents = POLLNVAL;
            return 1;
        }
        if (inFlight.count(fd)) ++inFlight[fd].polls;
        fds[0].revents = HungUp(fd) ? POLLHUP : Answered(fd) ? POLLIN : 0;
        if (!fds[0].revents && timeoutMs > 0) platform::SleepMs(static_cast<std::uint64_t>(timeoutMs));
        return fds[0].revents ? 1 : 0;
    }

    ssize_t Read(int fd, void* buf, std::size_t n) {
        EXPECT_TRUE(IsSgFd(fd));
        if (readErrno || HungUp(fd) || !Answered(fd)) {
            errno = readErrno ? readErrno : HungUp(fd) ? ENODEV : EAGAIN;
            if (readErrno) inFlight.erase(fd);   // the kernel took it off the file
            return -1;
        }
        sg_io_hdr_t& h = inFlight[fd].hdr;
        Reply(h);
        std::memcpy(buf, &h, std::min(n, sizeof(sg_io_hdr_t)));
        inFlight.erase(fd);
        return static_cast<ssize_t>(sizeof(sg_io_hdr_t));
    }

    int Open(const char* path, int flags) {
        if (sgNode && *sgNode == path) {
            sgOpenFlags = flags;
            if (sgOpenErrno) {
                errno = sgOpenErrno;
                return -1;
            }
            ++opens;
            return kFirstSgFd + ++sgOpens;
        }
        openFlags = flags;
        ++opens;
        return kFirstBlockFd + opens;
    }

    int Close(int fd) {
        ++closes;
        if (IsSgFd(fd)) {
            ++sgCloses;
            inFlight.erase(fd);   // the kernel keeps it, but nobody will read it
        }
        ourLocks.erase(fd);
        return 0;
    }

    int Flock(int fd, int op) {
        ++flockCalls;
        flockFds.push_back(fd);
        const int want = op & (LOCK_SH | LOCK_EX);
        const bool foreign = platform::TickMs() < foreignLockUntilMs &&
                             (want == LOCK_EX || foreignLockMode == LOCK_EX);
        const bool ours = std::any_of(ourLocks.begin(), ourLocks.end(), [&](const auto& l) {
            return l.first != fd && (want == LOCK_EX || l.second == LOCK_EX);
        });
        if (foreign || ours) {
            errno = EWOULDBLOCK;
            return -1;
        }
        ourLocks[fd] = want;
        return 0;
    }

    platform::linux_sg::LinuxDeviceIo Make() {
        platform::linux_sg::SystemCalls c;
        c.ioctl = [this](int fd, unsigned long req, void* arg) { return Ioctl(fd, req, arg); };
        c.open = [this](const char* path, int flags) { return Open(path, flags); };
        c.close = [this](int fd) { return Close(fd); };
        c.flock = [this](int fd, int op) { return Flock(fd, op); };
        c.write = [this](int fd, const void* buf, std::size_t n) { return Write(fd, buf, n); };
        c.read = [this](int fd, void* buf, std::size_t n) { return Read(fd, buf, n); };
        c.poll = [this](pollfd* fds, nfds_t n, int ms) { return Poll(fds, n, ms); };
        if (sgNode) c.sgNode = [this](int) { return sgNode.value_or(""); };
        return platform::linux_sg::LinuxDeviceIo(std::move(c));
    }
};

}  // namespace qx::test
