// A whole production run with [TestItems] EnReadRDTLog on the simulated
// rack: a drive behind a bridge and one on the controller's own USB, each
// carrying the log its test firmware left, report before the steps through
// the station's own hook, in virtual time.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "station/rack_engine.h"
#include "qxlib/base/switches.h"
#include "qxlib/transport/slot_transfer.h"
#include "station/rdt/rdt_fixture.h"
#include "station/run/production_hooks.h"

namespace qx::test {
namespace {

using Names = std::vector<std::string>;

class RdtRunTest : public RdtFixture {
protected:
    void SetUp() override {
        RdtFixture::SetUp();
        ASSERT_TRUE(run_.Open(2));
        for (int p : kBothSlots) RackEngine::Connect(p, PathOf(p), p == kUsbSlot);
        settings_.EnReadRDTLog = 1;
        settings_.TestItemEnable[3] = 1;
        run_.state.programFolder = folder_;
        run_.state.specialMode = true;
        run_.view.controls.checkedCount = 1;
        run_.Make();
    }
    void TearDown() override {
        run_.Close();
        RdtFixture::TearDown();
    }

    // A log with one die whose factory page marks unit 0 and one error.
    void OneDieLog(int slot, std::uint8_t result, const std::string& serial) {
        Log(slot, [&](sim::DriveConfig& c) {
            c.rdtSummary = Summary(result, serial);
            c.rdtDieInfo = DieRecords({{0x80, {0x98, 0xDE, 0x94, 0x93, 0x76, 0x50, 0x00}, 3, 35, 20, 0x0001, 4}});
            c.rdtFactory.assign(4096, 0);
            c.rdtFactory[0] = 0x01;
            c.rdtErrors = ErrorRecords({{0x80, 0x11, 0x0010, 5, 0, 0x30, 50, 400}});
        });
    }
    void InstallHooks() { station::InstallProductionHooks(run_.engine->Controller(), folder_); }
    void Press() { run_.engine->ExecuteBtnClick(); }
    static const PortRecord& Rec(int port) { return ActivePortTable[static_cast<std::size_t>(port)]; }

    RackEngine run_{settings_, config_};
};

TEST_F(RdtRunTest, EachDrivesReportIsFiledByItsResultAndTheRunGoesOn) {
    OneDieLog(kSataSlot, 0x00, "QXSATA1");
    OneDieLog(kUsbSlot, 0x03, "QXUSB2");
    InstallHooks();
    Press();
    EXPECT_EQ(Tree(), (Names{"RDT_NG/", "RDT_NG/P07/", "RDT_NG/P07/QXUSB2/", "RDT_NG/P07/QXUSB2/Factory/",
                             "RDT_NG/P07/QXUSB2/Factory/QXUSB2_F00.ms0", "RDT_NG/P07/QXUSB2/RDT/",
                             "RDT_NG/P07/QXUSB2/RDT/QXUSB2_F00.ms1", "RDT_OK/", "RDT_OK/QXSATA1/",
                             "RDT_OK/QXSATA1/Factory/", "RDT_OK/QXSATA1/Factory/QXSATA1_F00.ms0",
                             "RDT_OK/QXSATA1/RDT/", "RDT_OK/QXSATA1/RDT/QXSATA1_F00.ms1"}));
    const std::string factory = "====================Factory Bad====================\r\n"
                                "Bank:0  unit:0x0000:1  block:0x0000\r\n";
    EXPECT_EQ(Read(Root() + "RDT_OK/QXSATA1/Factory/QXSATA1_F00.ms0"), factory);
    EXPECT_EQ(Read(Root() + "RDT_NG/P07/QXUSB2/Factory/QXUSB2_F00.ms0"), factory);
    const std::string result = Read(Root() + "RDT_OK/QXSATA1/RDT/QXSATA1_F00.ms1");
    EXPECT_EQ(result.rfind("RDT FIRMWARE VERVION : ABCDEFG\r\n", 0), 0u);
    EXPECT_NE(result.find("Bank: 0(0)  Ch: 0, LUN: 0    ID: 98 DE 94 93 76 50 00\r\n"), std::string::npos);
    for (int p : kBothSlots) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Rec(p).StepStatus[3], kStepPassed) << "the report held the drive back";
        EXPECT_EQ(Rec(p).OverallResult, kResultPass);
    }
}

TEST_F(RdtRunTest, ADriveWithoutALogIsNoFailureAndWritesNoFolderOfItsOwn) {
    OneDieLog(kUsbSlot, 0x00, "QXUSB2");
    InstallHooks();
    Press();
    EXPECT_EQ(Tree(), (Names{"RDT_OK/", "RDT_OK/QXUSB2/", "RDT_OK/QXUSB2/Factory/", "RDT_OK/QXUSB2/Factory/QXUSB2_F00.ms0",
                             "RDT_OK/QXUSB2/RDT/", "RDT_OK/QXUSB2/RDT/QXUSB2_F00.ms1"}));
    for (int p : kBothSlots) EXPECT_EQ(Rec(p).OverallResult, kResultPass) << p;
}

// A report the station cannot write holds no drive back: the workers hand
// what they could not write to the window, which gets it with the run (a
// folder neither drive could make named once); each run's list is its own.
TEST_F(RdtRunTest, WhatAReportCouldNotWriteReachesTheWindowWithTheRun) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const auto files = [this] {
        Files out;
        for (const station::UnwrittenFile& f : run_.results.lastRun.unwrittenReports) out.emplace_back(f.path, f.reason);
        return out;
    };
    OneDieLog(kSataSlot, 0x00, "QXSATA1");
    OneDieLog(kUsbSlot, 0x00, "QXUSB2");
    InstallHooks();
    std::ofstream(Root().substr(0, Root().size() - 1)) << "in the way";
    Press();
    EXPECT_EQ(files(), (Files{{Root(), "File exists"}}));
    for (int p : kBothSlots) EXPECT_EQ(Rec(p).OverallResult, kResultPass) << p;

    std::filesystem::remove(Root().substr(0, Root().size() - 1));
    const std::string fifo = Root() + "RDT_OK/QXUSB2/RDT/QXUSB2_F00.ms1";
    std::filesystem::create_directories(Root() + "RDT_OK/QXUSB2/RDT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Press();
    EXPECT_EQ(files(), (Files{{fifo, "not a regular file"}}));
    EXPECT_EQ(Read(Root() + "RDT_OK/QXSATA1/RDT/QXSATA1_F00.ms1").rfind("RDT FIRMWARE", 0), 0u) << "the other drive's report";
    for (int p : kBothSlots) EXPECT_EQ(Rec(p).OverallResult, kResultPass) << p;
}

// Dumps are side files: what the drives could not dump (the report's raw
// dumps, the modified program image booting wrote) reaches the window with
// the run, each name once, and both drives pass.
TEST_F(RdtRunTest, DumpsTheDrivesCouldNotWriteReachTheWindowWithTheRunAndTheDrivesPass) {
    OneDieLog(kSataSlot, 0x00, "QXSATA1");
    OneDieLog(kUsbSlot, 0x00, "QXUSB2");
    InstallHooks();
    for (const char* name : {"DieInfo.raw", "M_GDP.raw"}) std::filesystem::create_directory(dir_->file(name));
    for (int p : kBothSlots) TakeUnwrittenDumps(p);
    settings_.EnBuildModifiedGDP = 1;
    DumpDebugFile = true;
    Press();
    DumpDebugFile = false;
    std::vector<std::string> told;
    for (const station::UnwrittenFile& f : run_.results.lastRun.unwrittenReports) told.push_back(f.path + " (" + f.reason + ")");
    EXPECT_EQ(told, (Names{"DieInfo.raw (not a regular file)", "M_GDP.raw (not a regular file)"}));
    for (int p : kBothSlots) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Rec(p).OverallResult, kResultPass);
        EXPECT_TRUE(TakeUnwrittenDumps(p).empty()) << "handed over with the drive's work";
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(Root() + "RDT_OK/QXSATA1/RDT/QXSATA1_F00.ms1"));
}

TEST_F(RdtRunTest, WithoutTheStationsHookTheDriveFailsWithTheReportsItem) {
    OneDieLog(kSataSlot, 0x00, "QXSATA1");
    Press();
    for (int p : kBothSlots) EXPECT_EQ(Rec(p).ErrorCode, 79) << p;
    EXPECT_FALSE(std::filesystem::exists(Root()));
}

}  // namespace
}  // namespace qx::test
