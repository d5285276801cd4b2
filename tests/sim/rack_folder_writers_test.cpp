// Everything that writes a rack folder: qxrack's commands and a program's
// save at exit. A write that fails (a full disk, here a file-size limit)
// leaves every file as it was and the command fails; writers take turns, so
// none loses another's change, and a program saves only its drives' states
// into the rack it finds at exit, never its view from the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_bytes.h"
#include "sim/rack/sim_machine.h"
#include "support/file_size_limit.h"
#include "support/hang_limit.h"
#include "support/station_folder.h"
#include "support/station_round.h"
#include "support/temp_dir.h"
#include "rack_paths.h"

namespace qx::sim {
namespace {

namespace fs = std::filesystem;

using test::UsbPath;

// Every file of the folder with its size and a digest of its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto bytes = platform::ReadFileBytes(e.path());
        out[e.path().filename().string()] =
            bytes ? std::to_string(bytes->size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(*bytes))
                  : "(not a file)";
    }
    return out;
}

class RackFolderWriters : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "qxrack not built";
        ASSERT_EQ(Qxrack("create"), 0);
    }
    // qxrack's command line for this rack: the verb, then the quoted path
    // and the further words.
    std::string Command(const std::string& verb, const std::string& path = "", const std::string& rest = "") const {
        std::string command = kTool + " " + verb + " " + Folder();
        if (!path.empty()) command += " '" + path + "'";
        return command + " " + rest + " >/dev/null 2>&1";
    }
    int Qxrack(const std::string& verb, const std::string& path = "", const std::string& rest = "") const {
        const int status = std::system(Command(verb, path, rest).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Folder() const { return dir_.file("rack"); }
    std::unique_ptr<SimMachine> Load() const {
        std::string error;
        auto machine = SimMachine::LoadFolder(Folder(), &error);
        EXPECT_TRUE(machine) << error;
        return machine;
    }
    std::string RackIni() const { return platform::ReadFileBytes(fs::path(Folder()) / "rack.ini").value_or(""); }
    // What qxrack changes while a program has the rack loaded (drives 0001
    // and 0002 are in it): a drive added, one removed, the log set, a fault.
    void ChangeUnderAProgram() const {
        EXPECT_EQ(Qxrack("add", UsbPath("0003"), "serial=QXF00003"), 0);
        EXPECT_EQ(Qxrack("remove", UsbPath("0002")), 0);
        EXPECT_EQ(Qxrack("log", "", "all"), 0);
        EXPECT_EQ(Qxrack("break", UsbPath("0001"), "hang opcode=0x28"), 0);
    }
    // Those changes, all still in the rack after the program's save.
    void ExpectChangesKept(SimMachine& after) const {
        EXPECT_FALSE(after.Rack().Find(UsbPath("0002"))) << "removed, not brought back";
        EXPECT_FALSE(fs::exists(fs::path(Folder()) / "drive02.state"));
        EXPECT_TRUE(after.Plugged(UsbPath("0003"))) << "added, with its port";
        EXPECT_NE(RackIni().find("log=all"), std::string::npos) << RackIni();
        ASSERT_TRUE(after.Rack().Find(UsbPath("0001")));
        EXPECT_NE(RackIni().find("fault=hang opcode=0x28"), std::string::npos) << "qxrack's fault is kept";
    }

    const std::string kTool = std::string(QX_BIN_DIR) + "/qxrack";
    qx::test::TempDir dir_;
};

// Under a file-size limit smaller than any of the rack's files, every
// command that writes fails and leaves each file byte for byte (no file cut
// short, none left half-made beside it); so does a program's save.
TEST_F(RackFolderWriters, AWriteThatFailsLeavesEveryFileAsItWas) {
    ASSERT_EQ(Qxrack("add", UsbPath("0001")), 0);
    ASSERT_EQ(Qxrack("add", UsbPath("0002")), 0);
    ASSERT_EQ(Qxrack("break", UsbPath("0002"), "hang opcode=0x28"), 0);
    {
        auto program = Load();
        ASSERT_TRUE(program);
        program->Rack().Find(UsbPath("0001"))->WriteUserSectors(7, std::vector<std::uint8_t>(512, 0x5A));
        std::string error;
        ASSERT_TRUE(program->Rack().SaveRunChanges(Folder(), &error)) << error;
    }
    const auto before = Files(Folder());
    constexpr long long kLimit = 64;
    for (const auto& e : fs::directory_iterator(Folder())) ASSERT_GT(fs::file_size(e.path()), kLimit) << e.path();

    // A command run under a file-size limit fails, with status 1.
    const auto failsUnder = [](long long limit, const std::string& command) {
        return qx::test::RunInChild(limit, [&] {
                   const int status = std::system(command.c_str());
                   return WIFEXITED(status) && WEXITSTATUS(status) == 1;
               }) == qx::test::ChildOutcome::True;
    };
    const struct {
        std::string verb, path, rest;
    } commands[] = {
        {"log", "", "all"},
        {"break", UsbPath("0001"), "hang opcode=0x28"},
        {"mend", UsbPath("0002"), ""},
        {"add", UsbPath("0003"), ""},
        {"remove", UsbPath("0002"), ""},
        {"unplug", UsbPath("0001"), ""},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.verb + " " + c.path + " " + c.rest);
        EXPECT_TRUE(failsUnder(kLimit, Command(c.verb, c.path, c.rest))) << "the command fails";
        EXPECT_EQ(Files(Folder()), before);
    }

    // A rack created where none fits leaves nothing: no rack.ini, so the
    // next create there finds none in its way, and none of the folders it
    // made; a folder that was there stays.
    const std::string fresh = dir_.file("fresh"), deep = fresh + "/a/b";
    EXPECT_TRUE(failsUnder(8, kTool + " create " + deep + " >/dev/null 2>&1")) << "create fails";
    EXPECT_FALSE(fs::exists(fresh));
    fs::create_directory(fresh);
    EXPECT_TRUE(failsUnder(8, kTool + " create " + fresh + " >/dev/null 2>&1")) << "create fails";
    EXPECT_TRUE(fs::is_empty(fresh));
    EXPECT_EQ(std::system((kTool + " create " + deep + " >/dev/null 2>&1").c_str()), 0);

    // A drive added whose fresh state fits but whose rack.ini does not (a
    // section of others' notes makes it the larger file): rack.ini keeps its
    // text, and no state is left under the new drive's name.
    {
        std::ofstream ini(fs::path(Folder()) / "rack.ini", std::ios::app);
        ini << "\n[notes]\n";
        for (int i = 0; i < 1000; ++i) ini << "note" << i << "=" << std::string(60, 'n') << "\n";
    }
    const auto withNotes = Files(Folder());
    const long long freshState = static_cast<long long>(fs::file_size(fs::path(Folder()) / "drive02.state"));
    ASSERT_GT(static_cast<long long>(fs::file_size(fs::path(Folder()) / "rack.ini")), freshState + 16384);
    EXPECT_TRUE(failsUnder(freshState + 8192, Command("add", UsbPath("0003")))) << "the add fails";
    EXPECT_EQ(Files(Folder()), withNotes);

    // A program's save at exit: the state it cannot write stays the old one.
    auto program = Load();
    ASSERT_TRUE(program);
    program->Rack().Find(UsbPath("0001"))->WriteUserSectors(8, std::vector<std::uint8_t>(512, 0xA5));
    const long long stateSize = static_cast<long long>(fs::file_size(fs::path(Folder()) / "drive01.state"));
    EXPECT_EQ(qx::test::RunInChild(stateSize, [&] { return program->Rack().SaveRunChanges(Folder()); }),
              qx::test::ChildOutcome::False);
    EXPECT_EQ(Files(Folder()), withNotes);
    EXPECT_TRUE(Load());
}

// A program runs on the rack while qxrack adds a drive, removes one, puts a
// new drive at a removed one's path, sets the log and breaks a drive. At its exit the program
// saves what it did to its drives, and every change qxrack made stays.
TEST_F(RackFolderWriters, AProgramsSaveKeepsWhatQxrackChangedMeanwhile) {
    for (const char* number : {"0001", "0002", "0004"}) ASSERT_EQ(Qxrack("add", UsbPath(number)), 0);
    auto program = Load();
    ASSERT_TRUE(program);
    const std::vector<std::uint8_t> written(512, 0x5A);
    for (const char* number : {"0001", "0002", "0004"})
        program->Rack().Find(UsbPath(number))->WriteUserSectors(7, written);

    ChangeUnderAProgram();
    ASSERT_EQ(Qxrack("remove", UsbPath("0004")), 0);
    ASSERT_EQ(Qxrack("add", UsbPath("0004"), "serial=AGAIN"), 0);
    std::string error;
    ASSERT_TRUE(program->Rack().SaveRunChanges(Folder(), &error)) << error;
    program.reset();

    auto after = Load();
    ASSERT_TRUE(after);
    SimRack& rack = after->Rack();
    EXPECT_EQ(rack.Paths().size(), 3u);
    ExpectChangesKept(*after);
    ASSERT_TRUE(rack.Find(UsbPath("0001")));
    EXPECT_EQ(rack.Find(UsbPath("0001"))->ReadUserSectors(7, 1), written) << "the program's change is saved";
    ASSERT_TRUE(rack.Find(UsbPath("0004")));
    EXPECT_EQ(rack.Find(UsbPath("0004"))->Config().serial, "AGAIN");
    EXPECT_EQ(rack.Find(UsbPath("0004"))->ReadUserSectors(7, 1), std::vector<std::uint8_t>(512, 0))
        << "a new drive at the path: the program's old drive is not saved over it";
}

// The station program itself, in the middle of a round, while qxrack adds a
// drive, removes one, sets the log and breaks a drive: at its exit the
// station saves what its round did to its drive into the rack as qxrack left
// it, and every change qxrack made stays.
TEST_F(RackFolderWriters, AStationRunningWhileQxrackChangesTheRackKeepsBoth) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the station runs in a process of its own: nothing here for the race checker";
#endif
    const std::string loader = "state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=";
    ASSERT_EQ(Qxrack("add", UsbPath("0001"), loader + "QXF00001"), 0);
    ASSERT_EQ(Qxrack("add", UsbPath("0002"), loader + "QXF00002"), 0);
    // The round's first request to drive01 takes a while: the station is in
    // its round, and holds no lock, while qxrack works.
    ASSERT_EQ(Qxrack("break", UsbPath("0001"), "latency ms=1500 count=1"), 0);
    const std::string stateBefore = platform::ReadFileBytes(fs::path(Folder()) / "drive01.state").value_or("");
    ASSERT_FALSE(stateBefore.empty());

    const fs::path bin = QX_BIN_DIR, station = dir_.path() / "station", runtime = dir_.path() / "runtime";
    qx::test::InstallStationProgram(bin, station);
    std::ofstream(station / "QXMPTOOL.ini", std::ios::binary) << qx::test::kOneStepSettings;
    fs::create_directories(runtime);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& e : {"QX_SIM_RACK=" + Folder(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                 std::string("QT_QPA_PLATFORM=offscreen"), std::string("ASAN_OPTIONS=detect_leaks=0")})
        environment.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = ::open(dir_.file("station.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (::chdir(station.c_str()) == 0) {
            char* argv[] = {const_cast<char*>("./fablane"), const_cast<char*>("AutoExecuteQuit"), nullptr};
            ::execve("./fablane", argv, envp.data());
        }
        ::_exit(127);
    }
    ::close(out);
    ASSERT_GT(pid, 0);
    // The station has the rack loaded once its control FIFO is there; it is
    // held still while qxrack works, so every change lands mid-round.
    const auto listening = [&] {
        for (const auto& e : fs::directory_iterator(Folder()))
            if (e.path().filename().string().starts_with("control-")) return true;
        return false;
    };
    // (Its limits only catch a hang: a minute, two for the round, stretched.)
    const int fifoPolls = 50 * static_cast<int>(qx::test::HangSeconds(60));
    for (int i = 0; i < fifoPolls && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool loaded = listening();
    ::kill(pid, SIGSTOP);
    if (loaded) ChangeUnderAProgram();
    ::kill(pid, SIGCONT);
    int status = 0;
    bool ended = false;
    const int endPolls = 10 * static_cast<int>(qx::test::HangSeconds(120));
    for (int i = 0; i < endPolls && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const std::string said = platform::ReadFileBytes(dir_.file("station.txt")).value_or("");
    ASSERT_TRUE(loaded) << "the station never loaded the rack: " << said;
    ASSERT_TRUE(ended) << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << said;

    auto after = Load();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Rack().Paths().size(), 2u);
    ExpectChangesKept(*after);
    EXPECT_NE(platform::ReadFileBytes(fs::path(Folder()) / "drive01.state").value_or(""), stateBefore)
        << "the station's round on drive01 is saved";
}

// Ten qxrack adds at once take turns: every one is in the rack, each on a
// port of its own.
TEST_F(RackFolderWriters, TenAddsAtOnceLeaveTenDrives) {
    std::string script;
    for (int i = 1; i <= 10; ++i) {
        const std::string number = (i < 10 ? "000" : "00") + std::to_string(i);
        script += "(" + Command("add", UsbPath(number)) + "; echo $? >" + dir_.file("status" + number) + ") &\n";
    }
    std::ofstream(dir_.file("adds.sh")) << script << "wait\n";
    ASSERT_EQ(std::system(("bash " + dir_.file("adds.sh")).c_str()), 0);
    for (int i = 1; i <= 10; ++i) {
        const std::string number = (i < 10 ? "000" : "00") + std::to_string(i);
        EXPECT_EQ(platform::ReadFileBytes(dir_.file("status" + number)).value_or(""), "0\n") << number;
    }
    auto machine = Load();
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->Rack().Paths().size(), 10u);
    EXPECT_EQ(machine->Devices().DiskInterfaces()->size(), 10u);
    for (const std::string& path : machine->Rack().Paths()) EXPECT_TRUE(machine->Plugged(path)) << path;
}

}  // namespace
}  // namespace qx::sim
