// The command-line words, acted on in the refresh that reaches them: the
// read/write test, the SSD information dump and the raw-dump switch.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "utility/support/utility_rack_fixture.h"
#include "utility/unattended_run.h"

namespace qx::test {
namespace {

// Binary mode keeps the CR LF pairs that the dump writes, so the expected texts below can be
// compared byte for byte.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CommandLineTest : public UtilityRackFixture {
protected:
    // Showing the form alone acts on no word (see WordsWaitForARefreshThatReadsTheDrive). Only the
    // selection of row 0 starts the refresh in which the words act.
    void Run(std::vector<std::string> args) {
        Logic(std::move(args)).FormShow();
        logic_->ListView1SelectItem(0, true);
    }
    // Dumps are named relative to the fixture's folder, so a bare dump name such as "info1" lands
    // there as "info1.txt".
    bool Dumped(const std::string& name) const { return std::filesystem::exists(folder_.path() / name); }
};

TEST(CommandWords, CountOnlyAsWholeArguments) {
    const char* argv[] = {"/opt/rwtests/dumpssdinfo/sondrel", "x"};
    // The program path is not a word, even though it holds "rwtests" and "dumpssdinfo". With it
    // left out, "x" is the only argument, so there is no second one.
    const auto words = utility::CommandLine::FromMain(2, argv);
    EXPECT_FALSE(words.Has("rwtest"));
    EXPECT_FALSE(words.Has("dumpssdinfo"));
    EXPECT_EQ(words.SecondArgument(), "");
    // A word inside another argument (a dump name, say) is no word.
    const utility::CommandLine inside({"dumpssdinfo", "myrwtestname", "xdumpssdrawx", "RWTEST", "rwtest "});
    EXPECT_FALSE(inside.Has("rwtest"));
    EXPECT_FALSE(inside.Has("dumpssdraw"));
    EXPECT_TRUE(inside.Has("dumpssdinfo"));
    EXPECT_FALSE(inside.WantsDrive() && inside.Has("rwtest"));
    // The second argument is taken as it stands, whatever it contains.
    EXPECT_EQ(inside.SecondArgument(), "myrwtestname");
    const utility::CommandLine whole({"x", "rwtest", "dumpssdraw"});
    EXPECT_TRUE(whole.Has("rwtest"));
    EXPECT_TRUE(whole.Has("dumpssdraw"));
}

// With "dumpssdinfo" the second argument names the dump and is no word of
// its own, wherever "dumpssdinfo" stands; a word elsewhere still acts.
TEST(CommandWords, TheDumpsNameIsNoWord) {
    struct Case {
        std::vector<std::string> args;
        bool rwtest, dump, raw;
        const char* name;
    };
    // Trace of {"rwtest", "dumpssdinfo"}: the name is argument 2, "dumpssdinfo", yet the dump
    // still counts, because only the other words lose argument 2. Without "dumpssdinfo", argument
    // 2 acts as a word, as "dumpssdraw" does in the last case.
    const Case cases[] = {
        {{"dumpssdinfo", "rwtest"}, false, true, false, "rwtest"},
        {{"dumpssdinfo", "dumpssdraw"}, false, true, false, "dumpssdraw"},
        {{"rwtest", "dumpssdinfo"}, true, true, false, "dumpssdinfo"},
        {{"x", "dumpssdinfo"}, false, true, false, "dumpssdinfo"},
        {{"dumpssdinfo", "x", "rwtest", "dumpssdraw"}, true, true, true, "x"},
        {{"rwtest", "rwtest"}, true, false, false, "rwtest"},
        {{"x", "dumpssdraw"}, false, false, true, "dumpssdraw"},
    };
    for (const Case& c : cases) {
        const utility::CommandLine words(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(words.Has("rwtest"), c.rwtest);
        EXPECT_EQ(words.Has("dumpssdinfo"), c.dump);
        EXPECT_EQ(words.Has("dumpssdraw"), c.raw);
        EXPECT_EQ(words.SecondArgument(), c.name);
    }
}

TEST_F(CommandLineTest, WordsActInTheirOrderAndTheRefreshRunsToItsEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> prompts;
        const char* dumpFile;   // nullptr: no dump
        int closes;
        bool raw;
    };
    // An empty name still gets the extension, so the dump is ".txt". Each acting word closes the
    // window once: "test then dump" closes twice. The raw switch neither closes nor writes a file.
    const Case cases[] = {
        {"no words", {}, {}, nullptr, 0, false},
        {"rwtest", {"rwtest"}, {"R/W Test successfully"}, nullptr, 1, false},
        {"upper case does nothing", {"RWTEST", "DUMPSSDINFO"}, {}, nullptr, 0, false},
        {"inside a longer word", {"xrwtestx"}, {}, nullptr, 0, false},
        {"dump named like the test", {"dumpssdinfo", "myrwtestname"}, {}, "myrwtestname.txt", 1, false},
        {"dump named after the test", {"dumpssdinfo", "rwtest"}, {}, "rwtest.txt", 1, false},
        {"dump named after the raw switch", {"dumpssdinfo", "dumpssdraw"}, {}, "dumpssdraw.txt", 1, false},
        {"dump named by argument 2", {"dumpssdinfo", "info1"}, {}, "info1.txt", 1, false},
        {"dump as the last word", {"x", "dumpssdinfo"}, {}, "dumpssdinfo.txt", 1, false},
        {"dump without a name", {"dumpssdinfo"}, {}, ".txt", 1, false},
        {"test then dump", {"rwtest", "dumpssdinfo"}, {"R/W Test successfully"}, "dumpssdinfo.txt", 2, false},
        {"raw dumps on", {"dumpssdraw"}, {}, nullptr, 0, true},
    };
    // One healthy SATA drive serves every case, so "rwtest" passes each time.
    Add(IdePath(0), Produced("CMD"));
    TempDir work(true);   // raw dumps land in the working folder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, so the count at the end sees only this case's dump.
        std::filesystem::remove_all(folder_.path());
        std::filesystem::create_directory(folder_.path());
        prompter_.Clear();
        events_.clear();
        // DumpDebugFile is a global switch that outlives each Logic. The raw case leaves it set,
        // so it is cleared before each run.
        DumpDebugFile = false;
        Run(c.args);
        EXPECT_EQ(prompter_.Texts(), c.prompts);
        EXPECT_EQ(std::count(events_.begin(), events_.end(), "Close"), c.closes);
        if (c.dumpFile) {
            EXPECT_TRUE(Dumped(c.dumpFile));
        }
        // Exactly one file when a dump is expected, and none otherwise. A raw dump, for example,
        // must not land in this folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), c.dumpFile ? 1 : 0);
        EXPECT_EQ(DumpDebugFile.load(), c.raw);
        // Closing never cuts the refresh short.
        EXPECT_EQ(events_.back(), "ActivePage 0");
        EXPECT_EQ(utility::UnattendedExitStatus(logic_->Environment().Words, logic_->Outcome()), utility::kExitDone);
    }
}

TEST_F(CommandLineTest, DumpHoldsTheTwelveRowsOfTheRefreshTexts) {
    Add(UsbPath(0), NativeUsb("USB1"));
    // A native USB drive fills the seven USB rows, which come before the twelve setting rows.
    Run({"dumpssdinfo", "info1"});
    std::string expected =
        "Vendor Name:<VendorNameEdit>\r\nProduct Name:<ProductNameEdit>\r\n"
        "Manufacture String:<ManufacturStringEdit>\r\nProduct String:<ProductStringEdit>\r\n"
        "VID:<VIDEdit>\r\nPID:<PIDEdit>\r\nSerial Num:<SNUSBEdit>\r\n";
    // A blank line closes the group after ChannelEdit, and another closes the group after
    // BankMapEdit. Each setting row is written as name, "=", the edit's text, ";", CR LF.
    expected += "FlashmodelEdit=\xB5;\r\nChannelEdit=\xB5;\r\n\r\n";
    for (const char* e : {"CapacityEdit", "DriverEdit", "ResPerEdit", "EccReadEdit", "EccCopyEdit", "WearLevelingEdit"})
        expected += std::string(e) + "=\xB5;\r\n";
    expected += "BankMapEdit=\xB5;\r\n\r\n";
    for (const char* e : {"SupportEdit1", "SupportEdit2", "FwEdit"}) expected += std::string(e) + "=\xB5;\r\n";
    EXPECT_EQ(ReadFile(folder_.path() / "info1.txt"), expected);
    EXPECT_TRUE(logic_->Outcome().DumpWritten);
    // The recorded path is the folder joined with the name plus ".txt".
    EXPECT_EQ(logic_->Outcome().DumpPath, folder_.path() / "info1.txt");
}

TEST_F(CommandLineTest, DumpOfASataDriveHasEmptyUsbFieldsAndReplacesTheFile) {
    Add(IdePath(0), Produced("S"));
    std::ofstream(folder_.path() / "d.txt") << std::string(4000, 'x');
    Run({"dumpssdinfo", "d"});
    const std::string text = ReadFile(folder_.path() / "d.txt");
    // A SATA drive leaves the USB labels empty: "Vendor Name:" is 12 characters, plus CR LF, gives
    // 14.
    EXPECT_EQ(text.substr(0, 14), "Vendor Name:\r\n");
    // No label or edit name in the dump contains 'x', so any 'x' found would be left over from the
    // 4000-byte file. The file is therefore replaced, not appended to.
    EXPECT_EQ(text.find('x'), std::string::npos);
}

TEST_F(CommandLineTest, DumpThatCannotBeCreatedIsReportedWithoutABox) {
    Add(IdePath(0), Produced("S"));
    // The parent folder does not exist, so the file cannot be created.
    Run({"dumpssdinfo", "no/such/folder/d"});
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_TRUE(logic_->Outcome().DumpRan);
    EXPECT_FALSE(logic_->Outcome().DumpWritten);
    // A dump that ran but wrote nothing fails the run, although no box was shown.
    EXPECT_EQ(utility::UnattendedExitStatus(logic_->Environment().Words, logic_->Outcome()), utility::kExitFailed);
}

// Raw dumps asked for that do not reach the disk fail a run nobody watches,
// as the information dump does; the box still tells which.
TEST_F(CommandLineTest, ARawDumpThatCannotBeWrittenFailsTheRun) {
    Add(IdePath(0), Produced("S"));
    TempDir work(true);
    // A directory named like the raw file makes the raw dump's write fail in the working folder.
    std::filesystem::create_directory("sysread.raw");
    DumpDebugFile = true;   // as Sondrel.ini's switch leaves it
    Run({"rwtest"});
    EXPECT_EQ(prompter_.Texts(),
              (std::vector<std::string>{"R/W Test successfully", "Cannot write sysread.raw (not a regular file)"}));
    // The test itself passed; only the failed raw dump makes the exit status a failure.
    EXPECT_TRUE(logic_->Outcome().RwTestPassed);
    EXPECT_EQ(utility::UnattendedExitStatus(logic_->Environment().Words, logic_->Outcome()), utility::kExitFailed);
    // The global switch is reset for the later tests. EXPECT does not abort the test, so this line
    // is reached.
    DumpDebugFile = false;
}

TEST_F(CommandLineTest, BadSectorFailsTheReadWriteTest) {
    sim::SimDrive& d = Add(IdePath(0), Produced("BAD"));
    // Every WRITE DMA ends in an ATA error, so the test fails at its first write.
    d.AddFault(sim::FaultRule::Of(sim::FaultKind::AtaError).OnOpcode(0xCA));   // WRITE DMA
    Run({"rwtest"});
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"R/W Test Fail"});
    EXPECT_EQ(utility::UnattendedExitStatus(logic_->Environment().Words, logic_->Outcome()), utility::kExitFailed);
}

TEST_F(CommandLineTest, WordsWaitForARefreshThatReadsTheDrive) {
    sim::SimDrive& d = Add(IdePath(0), Produced("L"));
    Logic({"rwtest"}).FormShow();
    EXPECT_TRUE(prompter_.Texts().empty());   // nothing acts before a selection
    {
        auto hold = d.Lock();
        // The drive is moved to its loader only after the form is shown. The state is therefore
        // read at the selection's refresh.
        d.Model().ChangeState(sim::ControllerState::Loader);
    }
    logic_->ListView1SelectItem(0, true);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"FAIL!!!. The SSD doesn't run on system mode now."});
    // A drive that is not in system mode ends the refresh without closing the window.
    EXPECT_EQ(view_.Closes(), 0);
    EXPECT_EQ(utility::UnattendedExitStatus(logic_->Environment().Words, logic_->Outcome()), utility::kExitFailed);
}

TEST(UnattendedRow, ChoosesTheFirstRowOrRefuses) {
    utility::DeviceListModel none;
    utility::DeviceListModel two;
    two.Rows.resize(2);
    two.Lines = {"<< IDE / SATA >>  A 1", "<< SCSI >>  B 2"};
    std::string error;
    // With no rows there is nothing to choose: -1, and the error text is set.
    EXPECT_EQ(utility::UnattendedRow(utility::CommandLine({"dumpssdinfo"}), none, &error), -1);
    EXPECT_EQ(error, "No drive listed.\n");
    EXPECT_EQ(utility::UnattendedRow(utility::CommandLine({"dumpssdinfo"}), two, &error), 0);
    // "rwtest" refuses two rows. The error lists each line, each ended by "\n".
    EXPECT_EQ(utility::UnattendedRow(utility::CommandLine({"rwtest"}), two, &error), -1);
    EXPECT_EQ(error, "rwtest needs exactly one drive; listed:\n<< IDE / SATA >>  A 1\n<< SCSI >>  B 2\n");
}

// Without a display only a word that acts by itself runs the utility; a
// window ended by a signal says so unless the run already failed.
TEST(UnattendedStart, OnlyTheDumpOrTheTestRunsWithoutADisplay) {
    // Refused: no words, the raw switch alone, "rwtests" (not a whole word), and "Dumpssdinfo"
    // (wrong case).
    for (const auto& words : std::vector<std::vector<std::string>>{{}, {"dumpssdraw"}, {"rwtests"}, {"Dumpssdinfo", "x"}})
        EXPECT_EQ(utility::HeadlessStartRefusal(utility::CommandLine(words)),
                  "Sondrel: without a display it runs only as \"sondrel dumpssdinfo NAME\" or \"sondrel rwtest\": "
                  "nothing was read")
            << testing::PrintToString(words);
    // The raw switch may ride along with a dump that runs by itself.
    EXPECT_EQ(utility::HeadlessStartRefusal(utility::CommandLine({"dumpssdinfo", "x", "dumpssdraw"})), "");
    EXPECT_EQ(utility::HeadlessStartRefusal(utility::CommandLine({"rwtest"})), "");

    EXPECT_EQ(utility::WindowExitStatus(utility::kExitDone, 0), utility::kExitDone);
    // A signal on a finished run gives 128 plus its number: SIGTERM 15 gives 143, and SIGINT 2
    // gives 130.
    EXPECT_EQ(utility::WindowExitStatus(utility::kExitDone, SIGTERM), 143);
    EXPECT_EQ(utility::WindowExitStatus(utility::kExitDone, SIGINT), 130);
    // A run that already failed keeps its failure, whatever the signal.
    EXPECT_EQ(utility::WindowExitStatus(utility::kExitFailed, SIGTERM), utility::kExitFailed);
}

}  // namespace
}  // namespace qx::test
