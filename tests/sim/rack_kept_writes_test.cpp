// A program serving a rack's drives keeps what it writes to them as it
// writes it: killed at any moment, it leaves each drive holding what it was
// sent up to then; a journal torn at its end (a power cut) loads as the
// drive was before that write; and a drive qxrack removed, or replaced by
// another under its name, is never written into.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_bytes.h"
#include "sim/model/drive_model.h"
#include "sim/rack/drive_journal.h"
#include "sim/rack/sim_rack.h"
#include "sim/rack/state_file.h"
#include "sim_test_support.h"

namespace qx::sim::test {
namespace {

namespace fs = std::filesystem;

DriveConfig SmallDrive() {
    DriveConfig cfg;
    cfg.capacitySectors = 1 << 16;
    cfg.channels = 2;
    cfg.ces = 1;
    cfg.blocksPerCe = 1024;
    cfg.pagesPerBlock = 32;
    return cfg;
}

platform::ScsiResult Write10(const std::string& path, std::uint32_t lba, Bytes data) {
    const auto count = static_cast<std::uint16_t>(data.size() / kSectorSize);
    const Bytes cdb{0x2A, 0, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
                    static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0,
                    static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), 0};
    return SendScsi(path, cdb, platform::Direction::Out, data);
}

// Step i of a program's work on the drive: each kind of change the state
// file keeps (user sectors written and zeroed again, flash pages programmed
// and erased with their erase counts, registers, code RAM, host log pages,
// the controller's mode), every step ended by a request, as the engines
// make them.
void Step(SimDrive& drive, const std::string& path, int i) {
    const auto b = static_cast<std::uint8_t>(i + 1);
    switch (i % 4) {
        case 0: ASSERT_EQ(Write10(path, static_cast<std::uint32_t>(2 * i), Bytes(2 * kSectorSize, b)).error, 0); return;
        case 1: ASSERT_EQ(Write10(path, static_cast<std::uint32_t>(2 * i - 2), Bytes(kSectorSize, 0)).error, 0); return;
        case 2: {
            {
                auto lock = drive.Lock();
                DriveModel& m = drive.Model();
                const auto block = static_cast<std::uint16_t>(10 + i % 40);
                m.nand.Program({1, 0, block, static_cast<std::uint16_t>(i % 16)}, Bytes(64, b));
                m.nand.Erase(0, 0, static_cast<std::uint16_t>(block + 1));
                ++m.eraseCounts[NandAddress{0, 0, static_cast<std::uint16_t>(block + 1), 0}.Key()];
                m.registers.Write(0x20000 + static_cast<std::uint32_t>(i), b);
                m.codeRam.resize(kCodeRamBytes);
                m.codeRam[static_cast<std::size_t>(i) * 97 % kCodeRamBytes] = b;
                m.changedCodeRam.Mark(static_cast<std::size_t>(i) * 97 % kCodeRamBytes / kCodeRamPiece);
                m.logPages[0x800000u + static_cast<std::uint32_t>(i)][0] = b;
                m.changedLogPages.Mark(0x800000u + static_cast<std::uint32_t>(i));
            }
            ASSERT_EQ(SendScsi(path, Bytes(6, 0)).error, 0);   // TEST UNIT READY
            return;
        }
        default:   // one call, one change: a kill comes before it or after it
            if (i % 8 == 3)
                drive.SetState(ControllerState::DownloadReady);
            else
                drive.SetVendorMode(true);
            return;
    }
}

// What the state file holds of a drive after the first n steps, on a rack
// of its own that keeps nothing.
std::vector<std::uint8_t> StateAfter(int n) {
    RackTest t;
    SimDrive& drive = t.rack.AddDrive(kBridgePath, SmallDrive());
    for (int i = 0; i < n; ++i) Step(drive, kBridgePath, i);
    auto lock = drive.Lock();
    return DriveStateBytes(std::as_const(drive).Model());
}

std::vector<std::uint8_t> StateOf(SimRack& rack, const std::string& path) {
    const SimDrive& drive = *rack.Find(path);
    auto lock = drive.Lock();
    return DriveStateBytes(drive.Model());
}

class RackKeptWrites : public ::testing::Test {
protected:
    void SetUp() override {
        std::remove((folder / "drive01.journal").c_str());
        SimRack rack;
        rack.AddDrive(kBridgePath, SmallDrive());
        std::string error;
        ASSERT_TRUE(rack.SaveState(folder.str(), &error)) << error;
    }
    std::unique_ptr<SimRack> Load(FolderUse use = FolderUse::Read) {
        std::string error;
        auto rack = SimRack::LoadFolder(folder.str(), &error, use);
        EXPECT_TRUE(rack) << error;
        return rack;
    }
    // A program serving the rack writes a sector and ends without a save
    // (killed); the next load reads it.
    void ExpectServedWriteKept(std::uint32_t lba, std::uint8_t b) {
        {
            auto rack = Load(FolderUse::Serve);
            ASSERT_TRUE(rack);
            ScopedRack scoped(*rack);
            ASSERT_EQ(Write10(kBridgePath, lba, Bytes(kSectorSize, b)).error, 0);
        }
        EXPECT_EQ(Load()->Find(kBridgePath)->ReadUserSectors(lba, 1), Bytes(kSectorSize, b));
    }
    Folder folder;
};

// A child serves the rack and reports each step done on a pipe; it is
// killed while it works. The next load holds every step reported, and at
// most the one it was in.
TEST_F(RackKeptWrites, KilledProgramLeavesEveryWriteUpToTheKill) {
    for (const int killAfter : {1, 7, 30}) {
        SCOPED_TRACE("killed after step " + std::to_string(killAfter));
        SetUp();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            auto rack = SimRack::LoadFolder(folder.str(), nullptr, FolderUse::Serve);
            if (!rack) ::_exit(2);
            ScopedRack scoped(*rack);
            for (int i = 0;; ++i) {
                Step(*rack->Find(kBridgePath), kBridgePath, i);
                if (::write(fds[1], "s", 1) != 1) ::_exit(3);
            }
        }
        ::close(fds[1]);
        int reported = 0;
        char c = 0;
        while (reported < killAfter && ::read(fds[0], &c, 1) == 1) ++reported;
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &c, 1) == 1) ++reported;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        ASSERT_GE(reported, killAfter);

        const auto loaded = Load();
        ASSERT_TRUE(loaded);
        const auto state = StateOf(*loaded, kBridgePath);
        EXPECT_TRUE(state == StateAfter(reported) || state == StateAfter(reported + 1))
            << reported << " steps reported";
        // A program that serves it again starts from there and keeps its own.
        ExpectServedWriteKept(60000, 0xEE);
    }
}

// A clean exit folds the journal into the state file: the files then hold
// the drive as it was left, the journal empty.
TEST_F(RackKeptWrites, ExitFoldsTheJournalIntoTheStateFile) {
    {
        auto rack = Load(FolderUse::Serve);
        ScopedRack scoped(*rack);
        for (int i = 0; i < 12; ++i) Step(*rack->Find(kBridgePath), kBridgePath, i);
        EXPECT_GT(fs::file_size(folder / "drive01.journal"), 8u) << "kept as written";
        std::string error;
        ASSERT_TRUE(rack->SaveRunChanges(folder.str(), &error)) << error;
    }
    EXPECT_EQ(fs::file_size(folder / "drive01.journal"), 8u);
    const auto file = platform::ReadFileBytes(folder / "drive01.state");
    ASSERT_TRUE(file);
    const auto expected = StateAfter(12);
    EXPECT_EQ(*file, std::string(expected.begin(), expected.end()));
}

// A journal cut in the middle of its last entry (a power cut during the
// write), or with bytes after its entries that are none, loads as the
// drive was before that entry; a program serving the rack then cuts the
// torn end off, so what it writes next is read.
TEST_F(RackKeptWrites, TornJournalEndLoadsAsBeforeIt) {
    {
        auto rack = Load(FolderUse::Serve);
        ScopedRack scoped(*rack);
        for (int i = 0; i < 2; ++i) Step(*rack->Find(kBridgePath), kBridgePath, i);
    }
    const auto journal = folder / "drive01.journal";
    const auto twoSteps = fs::file_size(journal);
    {
        auto rack = Load(FolderUse::Serve);
        ScopedRack scoped(*rack);
        Step(*rack->Find(kBridgePath), kBridgePath, 2);
    }
    const auto threeSteps = fs::file_size(journal);
    ASSERT_GT(threeSteps, twoSteps + 20);
    const auto whole = *platform::ReadFileBytes(journal);
    struct Tear {
        const char* what;
        std::string bytes;
    };
    std::string flipped = whole;
    flipped[threeSteps - 3] = static_cast<char>(flipped[threeSteps - 3] ^ 0x40);
    const Tear tears[] = {
        {"cut in its head", whole.substr(0, twoSteps + 5)},
        {"cut in its records", whole.substr(0, threeSteps - 10)},
        {"a byte changed", flipped},
        {"nothing but a cut head", whole.substr(0, 4)},
    };
    for (const Tear& tear : tears) {
        SCOPED_TRACE(tear.what);
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << tear.bytes;
        const bool headOnly = tear.bytes.size() < 8;
        const auto loaded = Load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(StateOf(*loaded, kBridgePath), StateAfter(headOnly ? 0 : 2));
        ExpectServedWriteKept(5000, 0x77);
    }
}

// A journal whose entry is whole but holds what the drive cannot (a sector
// past its capacity) is no torn write: the rack is refused, naming it.
TEST_F(RackKeptWrites, WholeEntryTheDriveCannotHoldIsRefused) {
    {
        auto rack = Load(FolderUse::Serve);
        ScopedRack scoped(*rack);
        ASSERT_EQ(Write10(kBridgePath, 100, Bytes(kSectorSize, 1)).error, 0);
    }
    std::string text = "[rack]\nversion=1\n\n[drive01]\npath=" + kBridgePath + "\ncapacitySectors=50\n";
    std::ofstream(folder / "rack.ini", std::ios::binary | std::ios::trunc) << text;
    std::remove((folder / "drive01.state").c_str());
    std::string error;
    EXPECT_FALSE(SimRack::LoadFolder(folder.str(), &error));
    EXPECT_NE(error.find("drive01.journal"), std::string::npos) << error;
    EXPECT_NE(error.find("past the described capacity"), std::string::npos) << error;
}

// Two programs serving one rack (a station and the utility) both keep what
// they write, whichever exits first.
TEST_F(RackKeptWrites, TwoProgramsOnOneRackKeepBothTheirWrites) {
    auto first = Load(FolderUse::Serve);
    auto second = Load(FolderUse::Serve);
    const auto write = [](SimRack& rack, std::uint32_t lba, std::uint8_t b) {
        ScopedRack scoped(rack);
        ASSERT_EQ(Write10(kBridgePath, lba, Bytes(kSectorSize, b)).error, 0);
    };
    write(*first, 1, 0x11);
    write(*second, 2, 0x22);
    std::string error;
    ASSERT_TRUE(first->SaveRunChanges(folder.str(), &error)) << error;
    first.reset();
    write(*second, 3, 0x33);
    second.reset();   // killed: no save
    const auto loaded = Load();
    for (const auto& [lba, b] : {std::pair<std::uint32_t, std::uint8_t>{1, 0x11}, {2, 0x22}, {3, 0x33}})
        EXPECT_EQ(loaded->Find(kBridgePath)->ReadUserSectors(lba, 1), Bytes(kSectorSize, b)) << "LBA " << lba;
}

// qxrack removes a drive, then adds another under its name, while a program
// serves the first: what the program writes afterwards, and its exit, leave
// the new drive as qxrack made it.
TEST_F(RackKeptWrites, DriveReplacedUnderItsNameIsNotWrittenInto) {
    auto rack = Load(FolderUse::Serve);
    ScopedRack scoped(*rack);
    ASSERT_EQ(Write10(kBridgePath, 7, Bytes(kSectorSize, 0x70)).error, 0);
    RemoveDriveFiles(folder.str(), "drive01");
    {
        SimRack fresh;
        fresh.AddDrive(kBridgePath, SmallDrive());
        std::string error;
        ASSERT_TRUE(fresh.SaveState(folder.str(), &error)) << error;
    }
    const auto before = platform::ReadFileBytes(folder / "drive01.state");
    ASSERT_EQ(Write10(kBridgePath, 8, Bytes(kSectorSize, 0x80)).error, 0);
    std::string error;
    EXPECT_TRUE(rack->SaveRunChanges(folder.str(), &error)) << error;
    EXPECT_EQ(platform::ReadFileBytes(folder / "drive01.state"), before);
    const auto loaded = Load();
    EXPECT_EQ(loaded->Find(kBridgePath)->StoredSectorCount(), 0u);
}

}  // namespace
}  // namespace qx::sim::test
