// What a rack folder may make a program hold in memory is bounded: a state
// file may hold no more registers than the controller has, and a rack.ini
// larger than any rack's description is refused before it is read, by the
// loader every program starts with and by qxrack, with the usual message.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/media/registers.h"
#include "sim/model/drive_model.h"
#include "sim/rack/sim_drive.h"
#include "sim/rack/sim_machine.h"
#include "sim/rack/state_file.h"
#include "rack_load_error.h"
#include "support/temp_dir.h"

namespace qx::sim {
namespace {

using test::LoadError;

namespace fs = std::filesystem;

const std::string kRackText =
    "[rack]\nversion=1\n[drive01]\npath=\\\\?\\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-"
    "00a0c91efb8b}\ncapacitySectors=131072\nblocksPerCe=64\n[usb]\nroot=4\nport=0.1 drive01\n";


long PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A state file of register records alone, each at an address of its own.
void WriteRegisterState(const fs::path& file, std::uint32_t count) {
    std::vector<std::uint8_t> bytes{'Q', 'X', 'D', 'R', 'I', 'V', 'E', '2'};
    for (std::uint32_t address = 0; address < count; ++address) {
        bytes.push_back('R');
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
        bytes.push_back(0x5A);
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RackSizeBounds, AStateFileHoldsNoMoreRegistersThanTheController) {
    qx::test::TempDir dir;
    std::ofstream(dir.file("rack.ini")) << kRackText;
    WriteRegisterState(dir.path() / "drive01.state", kRegisterLimit);
    EXPECT_EQ(LoadError(dir.path()), "");
    WriteRegisterState(dir.path() / "drive01.state", kRegisterLimit + 1);
    EXPECT_NE(LoadError(dir.path()).find("[drive01] drive state " + dir.file("drive01.state") +
                                         ": holds more than 65536 registers"),
              std::string::npos)
        << LoadError(dir.path());

    // A program writing register after register cannot make a drive whose
    // state no longer loads: a further address is dropped.
    SimDrive drive{DriveConfig{}};
    for (std::uint32_t address = 0; address <= kRegisterLimit; ++address)
        drive.Model().registers.Write(address, 0x5A);
    EXPECT_EQ(std::as_const(drive).Model().registers.Values().size(), kRegisterLimit);
    std::string error;
    ASSERT_TRUE(SaveDriveState(std::as_const(drive).Model(), dir.file("saved.state"), &error)) << error;
    DriveModel loaded{DriveConfig{}};
    EXPECT_TRUE(LoadDriveState(loaded, dir.file("saved.state"), &error)) << error;
}

// A sparse 2 GiB rack.ini costs the loader nothing: it is refused by its
// size, by the programs' loader and by qxrack alike.
TEST(RackSizeBounds, ARackDescriptionLargerThanAnyRackIsRefusedUnread) {
    qx::test::TempDir dir;
    std::ofstream(dir.file("rack.ini")) << kRackText;
    fs::resize_file(dir.path() / "rack.ini", std::uintmax_t{2} << 30);
    const std::string expected = "rack description " + dir.file("rack.ini") +
                                 ": 2147483648 bytes, more than any rack's description needs (4194304)";
    const long before = PeakMegabytes();
    EXPECT_NE(LoadError(dir.path()).find(expected), std::string::npos) << LoadError(dir.path());
    EXPECT_LT(PeakMegabytes() - before, 64) << "megabytes taken by a refused description";

    const std::string tool = std::string(QX_BIN_DIR) + "/qxrack";
    if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "qxrack not built";
    for (const char* command : {"list", "log"}) {
        SCOPED_TRACE(command);
        const std::string out = dir.file("out.txt");
        const int status =
            std::system((tool + " " + command + " " + dir.path().string() + " all >" + out + " 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        std::ifstream in(out);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(said, "qxrack: " + expected + "\n");
    }
    EXPECT_EQ(fs::file_size(dir.path() / "rack.ini"), std::uintmax_t{2} << 30) << "left as it was";
}

}  // namespace
}  // namespace qx::sim
