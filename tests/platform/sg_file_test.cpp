// Commands through the disk's sg node (write, poll, read) against the same
// commands through SG_IO on its block node, with the system calls injected:
// the same bytes go out and the same answers come back, a cancelled worker
// leaves a drive that does not answer at once, and a disk without an sg node
// keeps SG_IO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/sg_node.h"
#include "platform/linux/sg_request.h"
#include "platform/trace_sink.h"
#include "support/fake_kernel.h"
#include "support/temp_dir.h"

namespace qx::platform::linux_sg {
namespace {

using test::FakeKernel;
using test::SgRequest;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSgNode = "/dev/sg3";

// What one command gave back, with the caller's buffer after it.
struct SgSent {
    ScsiResult result;
    Bytes buffer;
    SgRequest request;
};

struct SgReplyCase {
    const char* name;
    Bytes cdb;
    Direction dir;
    Bytes buffer;   // what the caller hands in (sent on Out)
    // The drive's reply.
    unsigned char status;
    unsigned short hostStatus;
    unsigned short driverStatus;
    Bytes sense;
    Bytes dataIn;
    int resid;
    // What the caller must see.
    bool ok;
    int error;
    std::uint32_t transferred;
};

SgSent SendOneCommand(const SgReplyCase& c, bool sgNode) {
    FakeKernel k;
    if (sgNode) k.sgNode = kSgNode;
    k.status = c.status;
    k.hostStatus = c.hostStatus;
    k.driverStatus = c.driverStatus;
    k.sense = c.sense;
    k.dataIn = c.dataIn;
    k.resid = c.resid;
    k.pollsBeforeAnswer = 2;
    auto io = k.Make();
    SgSent s;
    s.buffer = c.buffer;
    {
        auto h = io.Open("/dev/sdx", ShareMode::Shared).handle;
        EXPECT_TRUE(h);
        if (!h) return s;
        s.result = h->Scsi(ScsiCommand{c.cdb, c.dir, s.buffer, std::chrono::seconds(300)});
    }
    EXPECT_EQ(k.requests.size(), 1u);
    if (!k.requests.empty()) s.request = k.Last();
    EXPECT_EQ(s.request.throughSgNode, sgNode);
    EXPECT_EQ(k.opens, k.closes) << "every file opened was closed";
    return s;
}

class SgFile : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock_); }
    void TearDown() override { SetClock(nullptr); }
    VirtualClock clock_;
};

TEST_F(SgFile, AnswersAreTheSameAsThroughSgIoOnTheBlockNode) {
    const Bytes fixedSense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
    Bytes written(512);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const SgReplyCase cases[] = {
        {"data in", {0x28, 0, 0, 0, 0, 7, 0, 0, 1, 0}, Direction::In, Bytes(512, 0xEE),
         0, 0, 0, {}, {1, 2, 3, 4}, 508, true, 0, 4},
        {"data out", {0x2A, 0, 0, 0, 0, 9, 0, 0, 1, 0}, Direction::Out, written,
         0, 0, 0, {}, {}, 0, true, 0, 512},
        {"no data", {0x00, 0, 0, 0, 0, 0}, Direction::None, {}, 0, 0, 0, {}, {}, 0, true, 0, 0},
        {"CHECK CONDITION with sense", {0x12, 0, 0, 0, 36, 0}, Direction::In, Bytes(36),
         0x02, 0, 0x08, fixedSense, {}, 36, true, 0, 0},
        {"host error", {0x28, 0, 0, 0, 0, 7, 0, 0, 1, 0}, Direction::In, Bytes(512),
         0, 0x07, 0, {}, {}, 512, false, EIO, 0},
        {"time-out", {0xFF, 0x87, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::In, Bytes(512),
         0, 0x03, 0x06, {}, {}, 512, false, EIO, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SgSent ioctl = SendOneCommand(c, false);
        const SgSent sg = SendOneCommand(c, true);
        for (const SgSent* s : {&ioctl, &sg}) {
            EXPECT_EQ(s->result.ok, c.ok);
            EXPECT_EQ(s->result.error, c.error);
            EXPECT_EQ(s->result.transferred, c.transferred);
            EXPECT_EQ(s->result.status, c.status);
            EXPECT_EQ(s->request.cdb, c.cdb);
            EXPECT_EQ(s->request.timeoutMs, 300'000u);
        }
        EXPECT_EQ(sg.result.senseLength, c.sense.size());
        EXPECT_EQ(sg.result.senseLength, ioctl.result.senseLength);
        EXPECT_EQ(sg.result.sense, ioctl.result.sense);
        EXPECT_EQ(sg.buffer, ioctl.buffer);
        EXPECT_EQ(sg.request.direction, ioctl.request.direction);
        EXPECT_EQ(sg.request.dxferLen, ioctl.request.dxferLen);
        EXPECT_EQ(sg.request.dataOut, ioctl.request.dataOut);
        if (c.dir == Direction::Out) {
            EXPECT_EQ(sg.request.dataOut, written);
        }
        if (!c.dataIn.empty()) {
            EXPECT_TRUE(std::equal(c.dataIn.begin(), c.dataIn.end(), sg.buffer.begin()));
        }
    }
}

// The time-outs SG_IO on the block node gives: its default for none, at
// least 7 s; the sg driver would take them as they are.
TEST_F(SgFile, TimeOutsAreThoseOfSgIo) {
    const std::pair<int, unsigned> cases[] = {{0, 60'000}, {1, 7'000}, {6, 7'000}, {7, 7'000}, {300, 300'000}};
    FakeKernel k;
    k.sgNode = kSgNode;
    auto io = k.Make();
    auto h = io.Open("/dev/sdx", ShareMode::Shared).handle;
    ASSERT_TRUE(h);
    for (const auto& [seconds, ms] : cases) {
        std::uint8_t cdb[6] = {0};
        EXPECT_TRUE(h->Scsi(ScsiCommand::DataIn(cdb, {}, std::chrono::seconds(seconds))).ok);
        EXPECT_EQ(k.Last().timeoutMs, ms) << seconds << " s";
    }
}

// A task file's block and the registers a SAT layer returns in descriptor
// sense, through either node.
TEST_F(SgFile, AtaRegistersComeBackAlikeThroughEitherNode) {
    AtaCommand cmd;
    cmd.ext48 = true;
    cmd.current = {0, 0, 0, 0, 0, 0xE0, 0x27, 0};
    cmd.previous = {0, 0, 0x11, 0x22, 0x33, 0xE0, 0x27, 0};
    std::vector<Bytes> blocks;
    for (const bool viaSg : {false, true}) {
        SCOPED_TRACE(viaSg ? "sg node" : "block node");
        FakeKernel k;
        if (viaSg) k.sgNode = kSgNode;
        k.status = 0x02;
        k.sense = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14,
                   0x09, 0x0C, 0x01, 0x40, 0xAA, 0x01, 0xBB, 0x02, 0xCC, 0x03, 0xDD, 0x04, 0xE0, 0x51};
        auto io = k.Make();
        auto h = io.Open("/dev/sdx", ShareMode::Exclusive).handle;
        ASSERT_TRUE(h);
        const auto r = h->Ata(cmd);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(k.Last().throughSgNode, viaSg);
        blocks.push_back(k.Last().cdb);
        EXPECT_EQ(r.current, (TaskFile{0x40, 0x01, 0x02, 0x03, 0x04, 0xE0, 0x51, 0}));
        EXPECT_EQ(r.previous, (TaskFile{0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0}));
    }
    EXPECT_EQ(blocks[0], blocks[1]);
    EXPECT_EQ(blocks[1].size(), 16u);
}

// The drive never answers; the worker is cancelled during the third wait.
TEST_F(SgFile, ACancelledWorkerLeavesADriveThatDoesNotAnswer) {
    FakeKernel k;
    k.sgNode = kSgNode;
    k.neverAnswers = true;
    CancelToken token;
    k.onPoll = [&](int wait) {
        if (wait == 3) token.Cancel();
    };
    auto io = k.Make();
    CancelScope scope(token);
    auto h = io.Open("/dev/sdx", ShareMode::Exclusive).handle;
    ASSERT_TRUE(h);
    const std::uint64_t start = clock_.NowMs();
    Bytes buf(512);
    std::uint8_t cdb[10] = {0x28};
    const auto r = h->Scsi(ScsiCommand::DataIn(cdb, buf, std::chrono::seconds(300)));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ECANCELED);
    EXPECT_EQ(k.pollTimeouts, (std::vector<int>(3, kAnswerPollMs))) << "short waits, none without end";
    EXPECT_LE(clock_.NowMs() - start, 3u * kAnswerPollMs) << "within the wait the cancel came in";
    // Nothing more goes to the drive through this handle.
    const auto again = h->Scsi(ScsiCommand::DataIn(cdb, buf, std::chrono::seconds(300)));
    EXPECT_EQ(again.error, ECANCELED);
    EXPECT_EQ(k.requests.size(), 1u);
    // Closing a removable disk's block node could wait for the command in
    // the kernel: both files stay open while it may be on the drive.
    h.reset();
    EXPECT_EQ(k.closes, 0);
    k.neverAnswers = false;
}

// A command given up on keeps its disk: a new request waits for it before
// it opens the disk (that open could wait in the kernel, beyond a cancel),
// within its own wait; other disks go on.
TEST_F(SgFile, ADiskIsNotOpenedWhileACommandGivenUpOnIsOnIt) {
    FakeKernel k;
    k.sgNode = kSgNode;
    k.neverAnswers = true;
    auto io = k.Make();
    std::uint8_t cdb[10] = {0x28};
    {
        CancelToken token;
        CancelScope scope(token);
        k.onPoll = [&](int) { token.Cancel(); };
        auto h = io.Open("/dev/sdx", ShareMode::Shared).handle;
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Scsi(ScsiCommand::DataIn(cdb, {}, std::chrono::seconds(300))).error, ECANCELED);
        k.onPoll = {};
    }
    const int opened = k.opens;
    std::vector<std::string> traces;
    SetTraceSink([&](std::string_view t) { traces.emplace_back(t); });
    EXPECT_EQ(io.Open("/dev/sdx", ShareMode::Shared).error, EBUSY);
    std::uint64_t start = clock_.NowMs();
    EXPECT_EQ(io.OpenWaiting("/dev/sdx", ShareMode::Shared, std::chrono::seconds(2)).error, EBUSY);
    EXPECT_EQ(clock_.NowMs() - start, 2'000u);
    {
        CancelToken token;
        CancelScope scope(token);
        token.Cancel();
        start = clock_.NowMs();
        EXPECT_EQ(io.OpenWaiting("/dev/sdx", ShareMode::Shared, std::chrono::seconds(10)).error, ECANCELED);
        EXPECT_EQ(clock_.NowMs(), start);
    }
    SetTraceSink({});
    EXPECT_EQ(k.opens, opened) << "the disk was not opened while the command was on it";
    EXPECT_EQ(traces, std::vector<std::string>(3, "A request to /dev/sdx waits for the command given up on it to end\n"));
    EXPECT_TRUE(io.Open("/dev/sdy", ShareMode::Shared).handle) << "another disk";

    // Once the drive answered (its time-out ended the command), the files
    // are closed, the lock let go, and the disk takes requests again.
    k.neverAnswers = false;
    auto next = io.OpenWaiting("/dev/sdx", ShareMode::Exclusive, std::chrono::seconds(10));
    ASSERT_TRUE(next.handle);
    EXPECT_EQ(k.sgCloses, 2) << "the abandoned command's file and the other disk's";
    Bytes buf(4);
    EXPECT_TRUE(next.handle->Scsi(ScsiCommand::DataIn(cdb, buf, std::chrono::seconds(10))).ok);
    next.handle.reset();
    EXPECT_EQ(k.opens, k.closes);
}

// A slow answer is no reason to give up: only the kernel's time-out of the
// command or a cancel ends the wait.
TEST_F(SgFile, AnAnswerIsWaitedForWhileTheWorkerRuns) {
    FakeKernel k;
    k.sgNode = kSgNode;
    k.pollsBeforeAnswer = 1000;   // 50 s
    k.dataIn = {9, 8, 7};
    auto io = k.Make();
    auto h = io.Open("/dev/sdx", ShareMode::Shared).handle;
    Bytes buf(3);
    std::uint8_t cdb[10] = {0x28};
    const auto r = h->Scsi(ScsiCommand::DataIn(cdb, buf, std::chrono::seconds(300)));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(buf, (Bytes{9, 8, 7}));
    EXPECT_EQ(k.pollTimeouts.size(), 1001u);
    EXPECT_EQ(k.sgCloses, 0);
}

TEST_F(SgFile, FailuresOnTheSgNode) {
    struct Case {
        const char* name;
        int writeErrno;
        int readErrno;
        bool answers;
        short hangUpAfterPolls;
        int error;
        bool fileKept;   // the next command goes out on the same handle
    };
    const Case cases[] = {
        {"refused when written", ENODEV, 0, true, -1, ENODEV, true},
        {"the disk leaves while the command waits", 0, 0, false, 2, ENODEV, false},
        {"the answer cannot be read", 0, EIO, true, -1, EIO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKernel k;
        k.sgNode = kSgNode;
        k.writeErrno = c.writeErrno;
        k.readErrno = c.readErrno;
        k.neverAnswers = !c.answers;
        k.hangUpAfterPolls = c.hangUpAfterPolls;
        auto io = k.Make();
        auto h = io.Open("/dev/sdx", ShareMode::Shared).handle;
        ASSERT_TRUE(h);
        std::uint8_t cdb[6] = {0};
        const auto r = h->Scsi(ScsiCommand::DataIn(cdb, {}, std::chrono::seconds(10)));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_LE(k.pollTimeouts.size(), 3u) << "no wait beyond the failure";
        k.writeErrno = k.readErrno = 0;
        k.hangUpAfterPolls = -1;
        k.neverAnswers = false;
        const std::size_t sent = k.requests.size();
        const auto next = h->Scsi(ScsiCommand::DataIn(cdb, {}, std::chrono::seconds(10)));
        EXPECT_EQ(next.ok, c.fileKept);
        EXPECT_EQ(k.requests.size(), sent + (c.fileKept ? 1 : 0));
        EXPECT_EQ(k.sgCloses, c.fileKept ? 0 : 1) << "a file without a command on the drive is closed at once";
        h.reset();
        EXPECT_EQ(k.opens, k.closes);
    }
}

// The drive lock stays on the block node, taken before the sg node is opened.
TEST_F(SgFile, TheDriveLockStaysOnTheBlockNode) {
    FakeKernel k;
    k.sgNode = kSgNode;
    auto io = k.Make();
    auto first = io.OpenWaiting("/dev/sdx", ShareMode::Exclusive, std::chrono::seconds(10));
    ASSERT_TRUE(first.handle);
    EXPECT_EQ(k.openFlags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(k.sgOpenFlags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    for (const ShareMode mode : {ShareMode::Exclusive, ShareMode::Shared})
        EXPECT_EQ(io.OpenWaiting("/dev/sdx", mode, std::chrono::seconds(10)).error, EBUSY);
    EXPECT_EQ(k.sgOpens, 1) << "a refused request never opens the sg node";
    for (const int fd : k.flockFds) EXPECT_FALSE(k.IsSgFd(fd));
    first.handle.reset();
    EXPECT_EQ(k.opens, k.closes);
}

// No sg node (the sg module not loaded), or one the process may not open:
// the commands go through SG_IO as before, and the trace says so once.
TEST_F(SgFile, WithoutAnSgNodeCommandsTakeSgIo) {
    struct Case {
        const char* name;
        std::optional<std::string> node;
        int openErrno;
        const char* trace;   // nullptr: none
    };
    const Case cases[] = {
        {"no sg node", std::string(), 0, "No SCSI generic node for /dev/sdx"},
        {"sg node refused", std::string(kSgNode), EACCES, "Cannot open /dev/sg3 (Permission denied)"},
        {"no lookup", std::nullopt, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> traces;
        SetTraceSink([&](std::string_view t) { traces.emplace_back(t); });
        FakeKernel k;
        k.sgNode = c.node;
        k.sgOpenErrno = c.openErrno;
        k.dataIn = {5};
        auto io = k.Make();
        for (int i = 0; i < 2; ++i) {
            auto h = io.Open("/dev/sdx", ShareMode::Shared).handle;
            ASSERT_TRUE(h);
            Bytes buf(1);
            std::uint8_t cdb[6] = {0x12};
            EXPECT_TRUE(h->Scsi(ScsiCommand::DataIn(cdb, buf, std::chrono::seconds(5))).ok);
            EXPECT_EQ(buf[0], 5);
            EXPECT_FALSE(k.Last().throughSgNode);
        }
        SetTraceSink({});
        EXPECT_EQ(k.opens, k.closes);
        EXPECT_TRUE(k.pollTimeouts.empty());
        if (!c.trace) {
            EXPECT_TRUE(traces.empty());
            continue;
        }
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].rfind(c.trace, 0), 0u) << traces[0];
        EXPECT_NE(traces[0].find("SG_IO on the block node"), std::string::npos);
    }
}

// sysfs as the kernel lays it out: a whole disk's device has a
// scsi_generic folder naming its sg node; a partition has no device link.
TEST(SgNodeLookup, FoundThroughTheDisksScsiDevice) {
    test::TempDir sys;
    namespace fs = std::filesystem;
    fs::create_directories(sys.path() / "devices/host0/target0:0:0/0:0:0:0/scsi_generic/sg2");
    fs::create_directories(sys.path() / "devices/host1/target1:0:0/1:0:0:0");
    fs::create_directories(sys.path() / "block/sda/sda1");
    fs::create_directories(sys.path() / "dev/block");
    fs::create_directory_symlink(sys.path() / "devices/host0/target0:0:0/0:0:0:0", sys.path() / "block/sda/device");
    fs::create_directory_symlink(sys.path() / "block/sda", sys.path() / "dev/block/8:0");
    fs::create_directory_symlink(sys.path() / "block/sda/sda1", sys.path() / "dev/block/8:1");
    fs::create_directories(sys.path() / "block/sdb");
    fs::create_directory_symlink(sys.path() / "devices/host1/target1:0:0/1:0:0:0", sys.path() / "block/sdb/device");
    fs::create_directory_symlink(sys.path() / "block/sdb", sys.path() / "dev/block/8:16");
    const std::string root = sys.path().string();
    EXPECT_EQ(SgNodeOfBlockDevice(8, 0, root, "/dev"), "/dev/sg2");
    EXPECT_EQ(SgNodeOfBlockDevice(8, 1, root, "/dev"), "") << "a partition";
    EXPECT_EQ(SgNodeOfBlockDevice(8, 16, root, "/dev"), "") << "no sg module";
    EXPECT_EQ(SgNodeOfBlockDevice(8, 32, root, "/dev"), "") << "no such disk";
    // A file that is no block device has none.
    std::ofstream(sys.file("plain")) << "x";
    const int fd = ::open(sys.file("plain").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(SgNodeOfBlockFd(fd), "");
    ::close(fd);
}

}  // namespace
}  // namespace qx::platform::linux_sg
