// The qxrack tool as an operator runs it: drives it adds are on the USB tree
// a program sees, drives it removes leave nothing behind, and a plug or
// unplug names a drive on a port or is refused, program running or not.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_row_cells.h"
#include "qxlib/discovery/port_record.h"
#include "sim/control/rack_control.h"
#include "sim/rack/path_case.h"
#include "sim/rack/sim_machine.h"
#include "support/hang_limit.h"
#include "support/station_folder.h"
#include "support/temp_dir.h"
#include "utility/device_entry.h"
#include "rack_paths.h"

namespace qx::sim {
namespace {

using test::UsbPath;
const std::string kIdeDrivePath = "\\\\?\\ide#diskqx_ssd#0003#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const std::string kHasThatPath = "[drive01] has that path already (paths compare without regard to case): qxrack "
                                 "remove it first to put a new drive there\n";

class QxrackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "qxrack not built";
        ASSERT_EQ(Run("create"), 0) << output_;
    }
    // The tool's exit status; what it printed is in output_.
    int Run(const std::string& verb, const std::string& path = "", const std::string& rest = "") {
        const std::string out = dir_.file("out.txt");
        std::string command = kTool + " " + verb + " " + Folder();
        if (!path.empty()) command += " '" + path + "'";
        command += " " + rest + " >" + out + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        output_ = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Folder() const { return dir_.file("rack"); }
    std::string RackIni() const {
        std::ifstream in(dir_.path() / "rack" / "rack.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::unique_ptr<SimMachine> Load() {
        std::string error;
        auto machine = SimMachine::LoadFolder(Folder(), &error);
        EXPECT_TRUE(machine) << error;
        return machine;
    }

    const std::string kTool = std::string(QX_BIN_DIR) + "/qxrack";
    qx::test::TempDir dir_;
    std::string output_;
};

// A USB disk added by hand is plugged on the next free port, so a program
// finds it; one kept off the tree, or not a USB disk, is on none; a port
// refused adds nothing.
TEST_F(QxrackToolTest, AddPutsAUsbDiskOnTheNextFreePort) {
    ASSERT_EQ(Run("add", UsbPath("0001")), 0) << output_;
    EXPECT_EQ(output_, "drive01 on USB port 0.1\n");
    ASSERT_EQ(Run("add", UsbPath("0002"), "frontEnd=usb"), 0) << output_;
    EXPECT_EQ(output_, "drive02 on USB port 0.2\n");
    ASSERT_EQ(Run("add", kIdeDrivePath), 0) << output_;
    EXPECT_EQ(output_, "drive03 on no USB port\n");
    ASSERT_EQ(Run("add", UsbPath("0004"), "--port none"), 0) << output_;
    ASSERT_EQ(Run("add", UsbPath("0005"), "--port 0.7"), 0) << output_;
    EXPECT_EQ(output_, "drive05 on USB port 0.7\n");

    EXPECT_EQ(Run("add", UsbPath("0006"), "--port 0.2"), 1);
    EXPECT_EQ(output_, "qxrack: USB port 0.2 is taken\n");
    EXPECT_EQ(Run("add", kIdeDrivePath, "--port 0.3"), 1);
    EXPECT_EQ(Run("add", UsbPath("0006"), "--port"), 2);
    EXPECT_EQ(RackIni().find("#0006#"), std::string::npos);
    EXPECT_NE(RackIni().find("[usb]\nroot=8\nport=0.1 drive01\nport=0.2 drive02\nport=0.7 drive05\n"), std::string::npos)
        << RackIni();

    auto machine = Load();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->Plugged(UsbPath("0001")));
    EXPECT_TRUE(machine->Plugged(UsbPath("0002")));
    EXPECT_TRUE(machine->Plugged(UsbPath("0005")));
    EXPECT_FALSE(machine->Plugged(UsbPath("0004")));
    EXPECT_EQ(machine->Devices().DiskInterfaces()->size(), 3u);
}

// A removed drive's port is free and its state file gone: the rack still
// loads, and the next drive given its name starts fresh, not with a state
// file left under that name.
TEST_F(QxrackToolTest, RemoveLeavesNothingOfTheDrive) {
    ASSERT_EQ(Run("add", UsbPath("0001")), 0) << output_;
    ASSERT_EQ(Run("add", UsbPath("0002")), 0) << output_;
    ASSERT_EQ(Run("remove", UsbPath("0002")), 0) << output_;
    EXPECT_EQ(RackIni().find("drive02"), std::string::npos) << RackIni();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "rack" / "drive02.state"));
    ASSERT_TRUE(Load());

    std::ofstream(dir_.path() / "rack" / "drive02.state") << "another rack's drive";
    ASSERT_EQ(Run("add", UsbPath("0003")), 0) << output_;
    EXPECT_EQ(output_, "drive02 on USB port 0.2\n");
    auto machine = Load();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->Plugged(UsbPath("0003")));
}

// The path is checked before anything is sent: a running program would only
// trace a line it cannot apply, and the operator would read "sent".
TEST_F(QxrackToolTest, PlugAndUnplugNameADriveOnAPort) {
    ASSERT_EQ(Run("add", UsbPath("0001")), 0) << output_;
    ASSERT_EQ(Run("add", UsbPath("0002"), "--port none"), 0) << output_;
    auto machine = Load();
    ASSERT_TRUE(machine);
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "a program runs" : "no program");
        std::unique_ptr<RackControl> control;
        if (listening) {
            std::string error;
            control = RackControl::Open(Folder(), *machine, &error);
            ASSERT_TRUE(control) << error;
        }
        EXPECT_EQ(Run("unplug", "nonsense"), 1);
        EXPECT_EQ(output_, "qxrack: no drive at nonsense\n");
        EXPECT_EQ(Run("plug", "nonsense"), 1);
        EXPECT_EQ(Run("unplug", UsbPath("0002")), 1);
        EXPECT_EQ(output_, "qxrack: [drive02] sits on no USB port\n");
        EXPECT_EQ(Run("unplug", UsbPath("0001")), 0) << output_;
        if (control) {
            EXPECT_EQ(output_, "sent to the running program: unplug " + UsbPath("0001") + "\n");
            EXPECT_EQ(control->ReadEvents().size(), 1u);
        } else {
            EXPECT_NE(RackIni().find("port=0.1 drive01 unplugged"), std::string::npos);
            EXPECT_EQ(Run("plug", UsbPath("0001")), 0) << output_;
        }
    }
}

// A drive waiting beside a port takes it once the drive on it is pulled: the
// same port, another drive, in the folder and in a running program.
TEST_F(QxrackToolTest, ADriveAddedUnpluggedBesideAnotherSwapsOnItsPort) {
    ASSERT_EQ(Run("add", UsbPath("0001")), 0) << output_;
    ASSERT_EQ(Run("add", UsbPath("0002"), "--port 0.1 --unplugged"), 0) << output_;
    EXPECT_EQ(output_, "drive02 on USB port 0.1, unplugged\n");
    EXPECT_EQ(Run("add", UsbPath("0003"), "--port 0.1"), 1);
    EXPECT_EQ(output_, "qxrack: USB port 0.1 is taken\n");
    EXPECT_EQ(Run("add", UsbPath("0003"), "--port none --unplugged"), 2);

    EXPECT_EQ(Run("plug", UsbPath("0002")), 1);
    EXPECT_NE(output_.find("port 0.1 already holds [drive01]"), std::string::npos) << output_;
    ASSERT_EQ(Run("unplug", UsbPath("0001")), 0) << output_;
    ASSERT_EQ(Run("plug", UsbPath("0002")), 0) << output_;
    EXPECT_NE(RackIni().find("port=0.1 drive01 unplugged"), std::string::npos) << RackIni();
    EXPECT_NE(RackIni().find("port=0.1 drive02\n"), std::string::npos) << RackIni();

    auto machine = Load();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->Plugged(UsbPath("0002")));
    EXPECT_FALSE(machine->Plugged(UsbPath("0001")));
    std::string error;
    EXPECT_FALSE(machine->Plug(UsbPath("0001"), &error));
    EXPECT_EQ(error.rfind("USB port 0.1 holds ", 0), 0u) << error;
    auto control = RackControl::Open(Folder(), *machine, &error);
    ASSERT_TRUE(control) << error;
    ASSERT_EQ(Run("unplug", UsbPath("0002")), 0) << output_;
    ASSERT_EQ(Run("plug", UsbPath("0001")), 0) << output_;
    EXPECT_EQ(control->ReadEvents().size(), 2u);
    EXPECT_TRUE(machine->Plugged(UsbPath("0001")));
    EXPECT_FALSE(machine->Plugged(UsbPath("0002")));
}

// A rack the programs refuse, for its USB lines or a drive's keys, is one
// qxrack refuses, with the same reason, to list it or to add to it: qxrack
// loads it as they do.
TEST_F(QxrackToolTest, ListAndAddGiveTheProgramsVerdictOnTheLayout) {
    const std::string drives = "[rack]\nversion=1\n[drive01]\npath=" + UsbPath("0001") + "\n[drive02]\npath=" +
                               kIdeDrivePath + "\n";
    const struct {
        std::string usb;
        std::string reason;
    } cases[] = {
        {"[usb]\nroot=8\nport=0.9 drive01\n", "[usb] bad port \"0.9 drive01\": hub 0 has 8 ports"},
        {"[usb]\nroot=8\nport=2.1 drive01\n", "[usb] bad port \"2.1 drive01\": no hub 2"},
        {"[usb]\nport=0.1 drive01\nroot=8\n", "[usb] bad port \"0.1 drive01\": no hub 0"},
        {"[usb]\nroot=8\nport=0.1 drive99\n", "[usb] bad port \"0.1 drive99\": no drive [drive99]"},
        {"[usb]\nroot=8\nhub=1.1:4\n", "[usb] bad hub \"1.1:4\": no hub 1"},
        {"[usb]\nroot=8\nhub=0.2\n", "[usb] bad hub \"0.2\": the hub's port count is missing (H.P:N"},
        {"[usb]\nroot=8\nhub=0.9:4\n", "[usb] bad hub \"0.9:4\": hub 0 has 8 ports"},
        {"[usb]\nroot=8\nhub=0.x:4\n", "[usb] bad hub \"0.x:4\": not a hub port and count"},
        {"[usb]\nroot=8\nport=0.1 drive01 UNPLUGGED\n", "after the drive's name only \"unplugged\" may follow"},
        {"[usb]\nroot=8\nport=0.1 unplugged drive01\n", "[usb] bad port \"0.1 unplugged drive01\": after"},
        {"[usb]\nroot=8\nport=0.1 drive01 unplugged now\n", "after the drive's name only"},
        {"[usb]\nroot=8\nport=0.1\n", "[usb] bad port \"0.1\": not a port and a drive"},
        {"[usb]\nroot=8\nport=0.1 drive02\n", "[drive02] a drive on a USB port needs a usbstor interface path"},
        {"[usb]\nroot=8\n[disks]\ndisk=drive99\n", "[disks] bad disk \"drive99\": no drive [drive99]"},
        {"[usb]\nroot=8\nhub=0.1:4\nhub=1.1:4\nhub=2.1:4\nhub=3.1:4\nhub=4.1:4\nhub=5.1:4\n",
         "[usb] bad hub \"5.1:4\": USB allows 5 hubs between a root hub and a device"},
        {"[usb]\nroot=8\nhub=0.1:4\nhub=1.1:4\nhub=2.1:4\nhub=3.1:4\nhub=4.1:4\nport=5.1 drive01\n", ""},
        // A drive's keys, and a drive under a name of the rack's own.
        {"[drive04]\npath=" + UsbPath("0004") + "\nchanels=9\n", "[drive04] chanels: no such key"},
        {"[drive04]\npath=" + UsbPath("0004") + "\nserial=A\nserial=B\n", "[drive04] serial: given twice"},
        {"[drive04]\npath=" + UsbPath("0004") + "\ncapacitySectors=8589934593\n",
         "[drive04] capacitySectors=8589934593: must be from 1 to 8589934592"},
        {"[usb]\npath=" + UsbPath("0004") + "\nroot=8\n", "[usb] path: a drive's section must not take the name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usb);
        std::ofstream(dir_.path() / "rack" / "rack.ini") << drives << c.usb;
        std::string error;
        EXPECT_EQ(SimMachine::LoadFolder(Folder(), &error) != nullptr, c.reason.empty()) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.reason.empty()) {
            EXPECT_EQ(Run("list"), 0) << output_;
            continue;
        }
        EXPECT_EQ(Run("list"), 1);
        EXPECT_EQ(output_, "qxrack: " + error + "\n");
        EXPECT_EQ(Run("add", UsbPath("0003")), 1);
        EXPECT_EQ(output_, "qxrack: " + error + "\n");
    }
}

// One drive per path, in the form the programs compare paths by: a path in
// another case is the same drive, and a path a rack cannot keep, or the
// control line could not carry, is refused before anything is written.
TEST_F(QxrackToolTest, APathIsOneDriveWhateverItsCase) {
    std::string upper = UsbPath("0001");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(Run("add", upper), 0) << output_;
    EXPECT_EQ(output_, "drive01 on USB port 0.1\n");
    EXPECT_NE(RackIni().find("path=" + UsbPath("0001") + "\n"), std::string::npos) << RackIni();
    EXPECT_EQ(Run("add", UsbPath("0001"), "serial=AGAIN"), 1);
    EXPECT_EQ(output_, "qxrack: " + kHasThatPath);
    ASSERT_EQ(Run("unplug", upper), 0) << output_;
    EXPECT_NE(RackIni().find("port=0.1 drive01 unplugged"), std::string::npos) << RackIni();
    ASSERT_EQ(Run("plug", UsbPath("0001")), 0) << output_;
    ASSERT_EQ(Run("list"), 0) << output_;
    EXPECT_EQ(output_, "drive01  " + UsbPath("0001") + "  0 fault(s)\n");

    const std::string before = RackIni();
    const struct {
        std::string path;
        std::string reason;
    } refused[] = {
        {UsbPath("0002") + " ", "a path neither starts nor ends with a blank"},
        {" " + UsbPath("0002"), "a path neither starts nor ends with a blank"},
        {UsbPath("0002") + "\nunplug " + UsbPath("0001"), "a path holds no control character"},
        {UsbPath("00\t2"), "a path holds no control character"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        for (const char* verb : {"add", "unplug"}) {
            EXPECT_EQ(Run(verb, r.path), 1) << verb;
            EXPECT_NE(output_.find("qxrack: bad path \""), std::string::npos) << output_;
            EXPECT_NE(output_.find(r.reason), std::string::npos) << output_;
        }
    }
    EXPECT_EQ(Run("add", "", "''"), 1);
    EXPECT_EQ(output_, "qxrack: bad path \"\": a drive needs a path\n");
    EXPECT_EQ(RackIni(), before);
    ASSERT_EQ(Run("remove", upper), 0) << output_;
    EXPECT_EQ(RackIni().find("drive01"), std::string::npos) << RackIni();
}

// A drive at a path is the drive a round made of it: adding at its path, in
// any case and with any keys, is refused naming it, and the drive keeps its
// state file, its keys and its faults; once removed, the path takes a new
// drive.
TEST_F(QxrackToolTest, AddingAtAPathThatHasADriveIsRefused) {
    ASSERT_EQ(Run("add", UsbPath("0001"), "serial=MADE0001 capacitySectors=2097152"), 0) << output_;
    ASSERT_EQ(Run("break", UsbPath("0001"), "hang opcode=0x28"), 0) << output_;
    {
        auto program = Load();
        ASSERT_TRUE(program);
        program->Rack().Find(UsbPath("0001"))->WriteUserSectors(7, std::vector<std::uint8_t>(512, 0x5A));
        std::string error;
        ASSERT_TRUE(program->Rack().SaveRunChanges(Folder(), &error)) << error;
    }
    const auto state = dir_.path() / "rack" / "drive01.state";
    const std::string rackBefore = RackIni(), stateBefore = qx::test::FileText(state);
    std::string upper = UsbPath("0001");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [path, rest] : {std::pair{UsbPath("0001"), std::string()}, std::pair{upper, std::string()},
                                     std::pair{UsbPath("0001"), std::string("serial=NEW --port 0.2")}}) {
        SCOPED_TRACE(path + " " + rest);
        EXPECT_EQ(Run("add", path, rest), 1);
        EXPECT_EQ(output_, "qxrack: " + kHasThatPath);
        EXPECT_EQ(RackIni(), rackBefore);
        EXPECT_EQ(qx::test::FileText(state), stateBefore);
    }
    auto kept = Load();
    ASSERT_TRUE(kept);
    const SimDrive& drive = *kept->Rack().Find(UsbPath("0001"));
    EXPECT_EQ(drive.Config().serial, "MADE0001");
    EXPECT_EQ(drive.Faults().size(), 1u);
    EXPECT_EQ(drive.ReadUserSectors(7, 1), std::vector<std::uint8_t>(512, 0x5A));

    ASSERT_EQ(Run("remove", UsbPath("0001")), 0) << output_;
    ASSERT_EQ(Run("add", UsbPath("0001"), "serial=NEW"), 0) << output_;
    auto fresh = Load();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Rack().Find(UsbPath("0001"))->Config().serial, "NEW");
    EXPECT_EQ(fresh->Rack().Find(UsbPath("0001"))->ReadUserSectors(7, 1), std::vector<std::uint8_t>(512, 0));
}

// A path the programs would take for a drive of the rack, whatever its
// spelling, is refused naming that drive, and nothing is written: its ID
// under doubled backslashes (a shell's quoting slip) or another class GUID,
// inside a longer instance, an ID the drive's own path holds, or a Linux
// USB name holding it. A drive of another ID, or a disk the programs do not
// take for a USB disk, is added.
TEST_F(QxrackToolTest, APathTheProgramsTakeForADriveOfTheRackIsRefused) {
    const std::string sata = "\\\\?\\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    ASSERT_EQ(Run("add", sata, "serial=FIRST"), 0) << output_;
    const std::string refusal = "qxrack: [drive01] is at \"" + sata +
                                "\", which the programs would take for the same drive (they find a USB disk's port "
                                "by the device ID its path holds, and one path holds the other's): qxrack remove it "
                                "first to put a new drive there\n";
    const std::string before = RackIni();
    const char* refused[] = {
        "\\\\\\\\?\\\\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
        "\\\\?\\usbstor#disk&ven_qx&prod_sata#0001#{00000000-0000-0000-0000-000000000000}",
        "\\\\?\\USBSTOR#DISK&VEN_QX&PROD_SATA#0001&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
        "\\\\?\\usbstor#disk&ven_qx&prod_sata#000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
        "/dev/disk/by-path/pci-0-usb-disk&ven_qx&prod_sata#0001",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run("add", path, "serial=SECOND"), 1);
        EXPECT_EQ(output_, refusal);
        EXPECT_EQ(RackIni(), before);
    }
    const struct {
        const char* path;
        const char* added;
    } added[] = {
        {"\\\\?\\usbstor#disk&ven_qx&prod_sata#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
         "drive02 on USB port 0.2\n"},
        {"\\\\?\\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
         "drive03 on USB port 0.3\n"},
        {"\\\\?\\ide#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}", "drive04 on no USB port\n"},
    };
    for (const auto& a : added) {
        SCOPED_TRACE(a.path);
        EXPECT_EQ(Run("add", a.path), 0) << output_;
        EXPECT_EQ(output_, a.added);
    }
}

// A rack.ini saved with CR LF or with a CR alone at each line's end (an old
// editor's) is the rack its LF text is: the same drives listed, and an add
// keeps the drive there and its state. A line that reads as no line of a
// rack is refused, named, by list and add alike, and nothing is written.
TEST_F(QxrackToolTest, EveryLineEndReadsTheSameAndAnUnreadableLineIsRefused) {
    ASSERT_EQ(Run("add", UsbPath("0001"), "serial=KEEP0001"), 0) << output_;
    ASSERT_EQ(Run("break", UsbPath("0001"), "latency ms=5"), 0) << output_;
    const std::string lf = RackIni();
    ASSERT_EQ(Run("list"), 0) << output_;
    const std::string listed = output_;
    const auto ini = dir_.path() / "rack" / "rack.ini";
    const auto state = dir_.path() / "rack" / "drive01.state";
    const std::string stateBefore = qx::test::FileText(state);
    const auto withEnds = [&](const std::string& end) {
        std::string text;
        for (const char c : lf) text += c == '\n' ? end : std::string(1, c);
        return text;
    };
    for (const std::string end : {"\r\n", "\r"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : "CR LF");
        std::ofstream(ini, std::ios::binary) << withEnds(end);
        ASSERT_EQ(Run("list"), 0) << output_;
        EXPECT_EQ(output_, listed);
        ASSERT_EQ(Run("add", UsbPath("0002")), 0) << output_;
        EXPECT_EQ(output_, "drive02 on USB port 0.2\n");
        auto machine = Load();
        ASSERT_TRUE(machine);
        ASSERT_TRUE(machine->Rack().Find(UsbPath("0001")));
        EXPECT_EQ(machine->Rack().Find(UsbPath("0001"))->Config().serial, "KEEP0001");
        EXPECT_EQ(machine->Rack().Find(UsbPath("0001"))->Faults().size(), 1u);
        EXPECT_TRUE(machine->Plugged(UsbPath("0002")));
        EXPECT_EQ(qx::test::FileText(state), stateBefore);
        ASSERT_EQ(Run("remove", UsbPath("0002")), 0) << output_;
    }

    const struct {
        std::string text;
        std::string said;
    } unreadable[] = {
        {"version=0\n" + lf, "line 1 \"version=0\": a key=value before any [section]"},
        {lf + "port 0.2 drive02\n", "\"port 0.2 drive02\": no [section], key=value or comment"},
        {"[rack\n" + lf, "line 1 \"[rack\": no [section], key=value or comment"},
        {withEnds("\r\n") + "\x01\x02\r\n", "\"%01%02\": no [section], key=value or comment"},
    };
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.said);
        std::ofstream(ini, std::ios::binary) << u.text;
        EXPECT_EQ(Run("list"), 1);
        EXPECT_EQ(output_.rfind("qxrack: cannot read " + ini.string() + " whole: ", 0), 0u) << output_;
        EXPECT_NE(output_.find(u.said), std::string::npos) << output_;
        EXPECT_EQ(Run("add", UsbPath("0002")), 1);
        EXPECT_NE(output_.find(u.said), std::string::npos) << output_;
        EXPECT_EQ(RackIni(), u.text);
        EXPECT_EQ(qx::test::FileText(state), stateBefore);
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "rack" / "drive02.state"));
    }
}

// The programs keep a drive's interface path in fields of a fixed size: a
// path that fits the smaller is taken, a longer one refused naming the
// limit, before anything is written.
static_assert(kLongestDrivePath + 1 == std::min(sizeof(PortRecord::DiskPath), utility::kPathSize),
              "the longest path qxrack takes is the longest both programs keep whole");
TEST_F(QxrackToolTest, APathLongerThanTheProgramsTakeIsRefused) {
    const std::string longest = UsbPath(std::string(kLongestDrivePath - UsbPath("").size(), '7').c_str());
    ASSERT_EQ(longest.size(), kLongestDrivePath);
    ASSERT_EQ(Run("add", longest), 0) << output_;
    const std::string before = RackIni();
    const std::string tooLong = UsbPath(std::string(kLongestDrivePath + 1 - UsbPath("").size(), '8').c_str());
    EXPECT_EQ(Run("add", tooLong), 1);
    EXPECT_EQ(output_, "qxrack: bad path \"" + tooLong + "\": 256 characters, and the programs take a path of at most "
                       "255 (no program would list the drive)\n");
    EXPECT_EQ(RackIni(), before);
    auto machine = Load();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->Plugged(longest));
}

// "sent" only when a program reads a control FIFO: a file, or a link to
// the null device, under a listener's name reaches no program, and the
// change goes into the folder alone.
TEST_F(QxrackToolTest, UnplugIsSentOnlyToAFifoWithAReader) {
    ASSERT_EQ(Run("add", UsbPath("0001")), 0) << output_;
    const auto fifo = dir_.path() / "rack" / (std::string(kControlFifoPrefix) + "1-0" + kControlFifoSuffix);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to the null device" : "a regular file");
        std::filesystem::remove(fifo);
        if (link) std::filesystem::create_symlink("/dev/null", fifo);
        else std::ofstream(fifo) << "";
        ASSERT_EQ(Run("unplug", UsbPath("0001")), 0) << output_;
        EXPECT_EQ(output_.find("sent"), std::string::npos) << output_;
        EXPECT_NE(RackIni().find("port=0.1 drive01 unplugged"), std::string::npos) << RackIni();
        ASSERT_EQ(Run("plug", UsbPath("0001")), 0) << output_;
        EXPECT_EQ(output_.find("sent"), std::string::npos) << output_;
        EXPECT_NE(RackIni().find("port=0.1 drive01\n"), std::string::npos) << RackIni();
    }
}

// Arguments qxrack cannot read are refused with why; create never writes
// over a rack.
TEST_F(QxrackToolTest, CreateKeepsAnExistingRackAndArgumentsSayWhatIsWrong) {
    ASSERT_EQ(Run("add", UsbPath("0001"), "serial=KEEP"), 0) << output_;
    const std::string before = RackIni();
    EXPECT_EQ(Run("create"), 1);
    EXPECT_EQ(output_, "qxrack: " + Folder() + "/rack.ini exists: the folder already holds a rack (qxrack add and "
                       "remove change its drives; for a new rack use another folder, or delete this one first)\n");
    EXPECT_EQ(RackIni(), before);
    EXPECT_TRUE(Load());

    const struct {
        std::string args;
        int status;
        std::string reason;
    } cases[] = {
        {"serial", 2, "qxrack: \"serial\" is no key=value (nor --port)\nusage:"},
        {"--port", 2, "qxrack: --port needs a port (H.P, e.g. 0.1) or none\nusage:"},
        {"serial=A serial=B", 1, "qxrack: serial: given twice (one value only)\n"},
        {"chanels=4", 1, "qxrack: unknown key: chanels\n"},
        {"sataSpeedBits=256", 1, "sataSpeedBits=256: must be from 0 to 255\n"},
        {"serial=ABCDEFGHIJKLMNOPQRSTU", 1, "serial=ABCDEFGHIJKLMNOPQRSTU: must be at most 20 characters"},
        {"capacitySectors=8589934593", 1, "capacitySectors=8589934593: must be from 1 to 8589934592 (user sectors: "
                                          "the family's largest flash"},
        {"'smartAttributes=9.100.0.1 9.90.0.2'", 1, "smartAttributes=9.100.0.1 9.90.0.2: must not give attribute 9 "
                                                     "twice\n"},
        {"'dramLayout=0xD0000 0x2000 0xD1000 0x8000 0xDC000 2048 0xDC800 8192'", 1,
         "the system information and the erase counts must not overlap\n"},
        {"rdtBlock=2", 1, "[args] rdtBlock=2: the block must not be one of the codeBlocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run("add", UsbPath("0002"), c.args), c.status);
        EXPECT_NE(output_.find(c.reason), std::string::npos) << output_;
    }
    EXPECT_EQ(RackIni(), before);
    EXPECT_EQ(Run("break", UsbPath("0001"), "hang op=0x28"), 1);
    EXPECT_NE(output_.find("bad fault \"hang op=0x28\": no fault key \"op\" (opcode, sub,"), std::string::npos)
        << output_;
    EXPECT_EQ(RackIni(), before);

    // A word that is no command is a wrong command line (2), even on a
    // folder with no rack, where a command is refused (1) with why.
    const std::string noRack = dir_.file("no-rack");
    const auto run = [&](const std::string& verb) {
        const std::string out = dir_.file("said.txt");
        const int status = std::system((kTool + " " + verb + " " + noRack + " >" + out + " 2>&1").c_str());
        std::ifstream in(out);
        std::stringstream said;
        said << in.rdbuf();
        return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, said.str()};
    };
    const auto [usageStatus, usage] = run("lsit");
    EXPECT_EQ(usageStatus, 2);
    EXPECT_EQ(usage.rfind("qxrack: no command \"lsit\"\nusage:", 0), 0u) << usage;
    EXPECT_EQ(run("list"), std::pair(1, "qxrack: cannot read " + noRack +
                                             "/rack.ini (no rack there: qxrack create makes one)\n"));
}

// A create that cannot make its folder says the system's reason (here a
// file where a folder would go, as a read-only mount refuses), leaves no
// level of it behind, and one whose advice is taken works.
TEST_F(QxrackToolTest, CreateSaysWhyItCannotAndLeavesNothing) {
    std::ofstream(dir_.path() / "file") << "not a folder";
    const auto run = [&](const std::string& folder) {
        const std::string out = dir_.file("said.txt");
        const int status = std::system((kTool + " create " + folder + " >" + out + " 2>&1").c_str());
        return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, qx::test::FileText(out)};
    };
    const std::string underFile = dir_.file("file") + "/rack";
    EXPECT_EQ(run(underFile), std::pair(1, "qxrack: cannot make the folder " + underFile + ": Not a directory\n"));
    EXPECT_EQ(qx::test::FileText(dir_.path() / "file"), "not a folder");

    // Following the advice for a folder that holds a rack makes a new one.
    ASSERT_EQ(Run("add", UsbPath("0001")), 0) << output_;
    EXPECT_EQ(Run("create"), 1);
    std::filesystem::remove_all(Folder());
    EXPECT_EQ(Run("create"), 0) << output_;
    EXPECT_EQ(Run("list"), 0) << output_;
    EXPECT_EQ(output_, "");
}

// Fifty drives added one by one, half behind a bridge and half on the
// controller's own USB: the tree grows only as far as a station takes (50
// ports), the 51st is refused with why, and the station runs a whole round
// on the rack (every step of the main job's settings), every port passing.
TEST_F(QxrackToolTest, FiftyDrivesAddedByHandRunAWholeRound) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the round runs in a process of its own: nothing here for the race checker";
#endif
    const std::string keys = "state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152";
    for (int n = 1; n <= 50; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        const std::string front = n % 2 ? "frontEnd=bridge" : "frontEnd=usb chipTag=q814";
        ASSERT_EQ(Run("add", UsbPath(number), front + " " + keys + " serial=QXH" + number), 0) << n << ": " << output_;
    }
    EXPECT_EQ(output_, "drive50 on USB port 6.2\n");
    EXPECT_NE(RackIni().find("port=5.8 drive48\nroot=2\nport=6.1 drive49\n"), std::string::npos) << RackIni();
    EXPECT_EQ(Run("add", UsbPath("0051"), keys), 1);
    EXPECT_EQ(output_, "qxrack: no free USB port: the rack's hubs have 50 ports, all taken, and a station refuses a "
                       "rack of more than 50 ports\n");

    const std::filesystem::path station = dir_.path() / "station";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(QX_BIN_DIR) / "fablane"))
        << "the station program is built with the tests";
    // The station folder the main job makes: its settings run every step.
    ASSERT_EQ(std::system(("bash '" QX_SOURCE_DIR "/scripts/station_folder.sh' '" + station.string() +
                           "' --bin '" QX_BIN_DIR "' --serial QXH000000001 >/dev/null")
                              .c_str()),
              0);
    std::filesystem::create_directories(dir_.path() / "runtime");
    const std::string run = "cd '" + station.string() + "' && XDG_RUNTIME_DIR='" + dir_.file("runtime") +
                            "' QX_SIM_RACK='" + Folder() +
                            "' QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " +
                            qx::test::HangTimeoutPrefix(600) + "./fablane AutoExecuteQuit >'" + dir_.file("station.txt") + "' 2>&1";
    const int status = std::system(run.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << qx::test::FileText(dir_.file("station.txt"));

    // The production log: a header row naming the columns, then a row per port.
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(station / "log"))
        if (const std::string name = e.path().filename().string(); name.size() == 16 && name[8] == '_')
            log = qx::test::FileText(e.path());   // YYYYMMDD_NNN.txt
    std::istringstream rows(log);
    std::string row;
    std::getline(rows, row);
    const std::vector<std::string> header = qx::test::LogRowCells(row);
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const std::size_t portColumn = column("Port."), resultColumn = column("Result");
    ASSERT_LT(std::max(portColumn, resultColumn), header.size()) << log.substr(0, 400);
    std::vector<std::string> result(51);
    while (std::getline(rows, row)) {
        const std::vector<std::string> cell = qx::test::LogRowCells(row);
        if (cell.size() <= resultColumn) continue;
        const int port = std::atoi(cell[portColumn].c_str());
        if (port >= 1 && port <= 50) result[static_cast<std::size_t>(port)] = cell[resultColumn];
    }
    for (int port = 1; port <= 50; ++port) EXPECT_EQ(result[static_cast<std::size_t>(port)], "Pass") << "port " << port;
}

// qxrack log says what a program run on the rack will keep, and that
// QX_SIM_REQUEST_LOG outranks "off"; a setting of another shape is refused.
TEST_F(QxrackToolTest, LogSaysWhatProgramsKeep) {
    const std::pair<std::string, std::string> settings[] = {
        {"off", "request log off: programs run on this rack keep no request, but one run with QX_SIM_REQUEST_LOG "
                "set keeps every request and appends them to that file at exit (the variable wins over off)\n"},
        {"all", "request log all: programs run on this rack keep every request; one run with QX_SIM_REQUEST_LOG "
                "set appends them to that file at exit\n"},
        {"ring 5", "request log ring 5: programs run on this rack keep each drive's last 5 requests; one run with "
                   "QX_SIM_REQUEST_LOG set appends them to that file at exit\n"},
    };
    for (const auto& [setting, text] : settings) {
        ASSERT_EQ(Run("log", "", setting), 0) << output_;
        EXPECT_EQ(output_, text);
    }
    EXPECT_EQ(Run("log", "", "ring 0"), 1);
    EXPECT_EQ(output_, "qxrack: bad log setting: ring 0\n");
}

}  // namespace
}  // namespace qx::sim
