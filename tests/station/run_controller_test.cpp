// The run controller: refusals, worker start order and identities, the
// order of the result files, the table operation, the elapsed time text.
#include <filesystem>
#include <fstream>

#include "platform/trace_sink.h"
#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/base/switches.h"
#include "qxlib/format/fat32_format.h"
#include "qxlib/programs/program_paths.h"
#include "station/engine_fixture.h"
#include "station/run/elapsed_text.h"

namespace qx::test {
namespace {

using Texts = std::vector<std::string>;

// Tests driven through the engine fixture: Press runs a round and view_.events records the window
// calls in order.
class RunControllerTest : public EngineFixture {
protected:
    // Returns the events from the first one equal to first through the end. If first never occurs,
    // the range is empty.
    std::vector<std::string> After(const std::string& first) const {
        auto it = std::find(view_.events.begin(), view_.events.end(), first);
        return {it, view_.events.end()};
    }
};

// Ports 0, 4 and 7 are connected with steps 3 and 8 on. With serial increment on, the serials go
// out in port order from QX0001, and the counters line shows QX0004, the next one.
TEST_F(RunControllerTest, WorkersStartInPortOrderWithTheirOwnSerials) {
    for (int p : {0, 4, 7}) Connect(p);
    Enable({3, 8});
    view_.controls.snIncrement = true;
    Press();
    EXPECT_EQ(engine_->Controller().LastStartedPort(), 7);
    EXPECT_STREQ(Rec(0).SerialNumber, "QX0001");
    EXPECT_STREQ(Rec(4).SerialNumber, "QX0002");
    EXPECT_STREQ(Rec(7).SerialNumber, "QX0003");
    EXPECT_STREQ(Rec(4).Wwn, "A0");
    EXPECT_TRUE(view_.Has("Counters QX0004 A0"));
    EXPECT_EQ(FormatOpenRetries.load(), 15);
    for (int p : {0, 4, 7}) EXPECT_EQ(Rec(p).OverallResult, kResultPass) << p;
    EXPECT_EQ(GdpImagePath(), dir_.file("GDP.bin"));
    EXPECT_EQ(rescan_.waits, 1);
}

TEST_F(RunControllerTest, TheResultsAreWrittenInTheirOrderAfterTheLastWorker) {
    Connect(0);
    Enable({3});
    state_.captureAppImage = true;
    // The log step checks that the worker's result is already set, so results come only after the
    // workers end.
    results_.onLog = [this] { EXPECT_EQ(Rec(0).OverallResult, kResultPass) << "a worker still ran"; };
    Press();
    EXPECT_EQ(results_.calls, (Texts{"Log", "Dumps", "Capture"}));
    // The first event in tail is "Wait off" itself; the checks read the ones after it.
    const auto tail = After("Wait off");
    ASSERT_GE(tail.size(), 7u);
    EXPECT_EQ(tail[1], "Counters QX0001 A0");
    // The finished drive is counted once, at the round's end, and the
    // counters saved at once; the redraw after it only draws.
    EXPECT_EQ(tail[2], "SaveYieldCounters");
    // A prefix test, since the elapsed text after "Elapsed" depends on the round.
    EXPECT_EQ(tail[3].rfind("Elapsed", 0), 0u);
    EXPECT_EQ(tail[4], "UpdateDrawPanel");
    EXPECT_EQ(tail[5], "FormToGlobalParameter");
    EXPECT_EQ(tail[6], "SaveSettings");
    EXPECT_EQ(state_.settings.TotalTestCount, 1u);
    EXPECT_EQ(state_.settings.NumberOfPass, 1u);
    EXPECT_EQ(Rec(0).PendingYield, 0);

    // A production log that cannot be written ends the run there; the
    // drive that finished is still counted.
    results_.calls.clear();
    // With the log write refused, only "Log" is called, yet the drive is counted (total 2) and the
    // settings are still saved.
    results_.logOk = false;
    view_.events.clear();
    Press();
    EXPECT_EQ(results_.calls, (Texts{"Log"}));
    EXPECT_FALSE(view_.Has("UpdateDrawPanel"));
    EXPECT_TRUE(view_.Has("SaveYieldCounters"));
    EXPECT_EQ(state_.settings.TotalTestCount, 2u);
    EXPECT_TRUE(view_.Has("SaveSettings"));
}

TEST_F(RunControllerTest, RefusalsBeforeAnyWorkerStarts) {
    // No drive: nothing animated, nothing started.
    Enable({3});
    Press();
    EXPECT_EQ(prompter_.Texts(), (Texts{"Please Make sure the Connection devices Number!!\n"
                                        "No drive was found on the station's USB ports."}));
    EXPECT_EQ(prompter_.Records()[0].caption, "Message");
    EXPECT_EQ(prompter_.Records()[0].icon, ui::BoxIcon::Information);
    EXPECT_FALSE(view_.Has("Wait on"));
    EXPECT_TRUE(view_.Has("Start off"));
    EXPECT_TRUE(view_.Has("SaveSettings"));

    // Two drives where three are wanted: the animation started and stopped.
    prompter_.Clear();
    view_.events.clear();
    Connect(1);
    Connect(2);
    // Two drives are connected but three are asked for, so the round is refused after the wait
    // animation has started.
    settings_.ConnectDevNum = 3;
    Press();
    EXPECT_EQ(prompter_.Texts(), (Texts{"Please Make sure the Connection devices Number!!\n"
                                        "2 drive(s) connected, [Setting] ConnectDevNum asks for 3."}));
    EXPECT_EQ(view_.CountOf("Wait on"), 1);
    EXPECT_EQ(view_.CountOf("Wait off"), 1);
    EXPECT_FALSE(view_.Has("ChangeGlobalParameter")) << "settings not taken from the window";
    EXPECT_TRUE(ops_.CallsOn(1).size() == 3u) << "only START's look at the drive";

    // A port without its fixed serial refuses by its 1-based number.
    prompter_.Clear();
    settings_.ConnectDevNum = 0;
    settings_.EnReMPSN = 1;
    // Every port gets the fixed serial "SN" except index 4, whose "N/A" is reported as PortSN05,
    // its 1-based number.
    for (auto& s : settings_.ReMPSerialNum) std::snprintf(s, sizeof s, "SN");
    Connect(4);
    std::snprintf(settings_.ReMPSerialNum[4], sizeof settings_.ReMPSerialNum[4], "N/A");
    Press();
    EXPECT_EQ(prompter_.Texts(), (Texts{"Please Make sure the PortSN05 does exist!!!"}));
    // A refused round writes no result files.
    EXPECT_EQ(results_.calls.size(), 0u);
}

// The counters past the round's serials are on disk before any worker
// starts; when they cannot be put there no worker starts, the round is
// refused with why, and the settings keep the counters as they stood.
TEST_F(RunControllerTest, NoWorkerStartsBeforeTheCountersAreKept) {
    // Ports 0 and 3 take QX0001 and QX0002, so the counter kept is QX0003. callsAtKeep counts the
    // drive calls made before the keep, which must be fewer than after the round.
    Connect(0);
    Connect(3);
    Enable({3, 8});
    view_.controls.snIncrement = true;
    bool diskFull = false;
    std::vector<std::string> kept;
    std::vector<std::size_t> callsAtKeep;
    steps_.KeepCountersWith([&](std::string* why) {
        kept.emplace_back(FixedTextView(settings_.SerialNum));
        callsAtKeep.push_back(ops_.CallsOn(0).size() + ops_.CallsOn(3).size());
        if (diskFull) *why = "QXMPTOOL.ini (Read-only file system)";
        return !diskFull;
    });
    ops_.ClearCalls();
    Press();
    EXPECT_EQ(kept, (Texts{"QX0003"}));
    EXPECT_STREQ(Rec(3).SerialNumber, "QX0002");
    ASSERT_EQ(callsAtKeep.size(), 1u);
    EXPECT_GT(ops_.CallsOn(0).size() + ops_.CallsOn(3).size(), callsAtKeep[0]) << "the workers came after";

    // On the next press the counter would reach QX0005. The keep fails, so no drive call follows,
    // the box adds the reason and a dot, SerialNum goes back to QX0003, and port 3 keeps QX0002.
    diskFull = true;
    ops_.ClearCalls();
    results_.calls.clear();
    Press();
    EXPECT_EQ(kept, (Texts{"QX0003", "QX0005"}));
    EXPECT_EQ(ops_.CallsOn(0).size() + ops_.CallsOn(3).size(), callsAtKeep[1]) << "no worker started";
    EXPECT_EQ(prompter_.Texts(),
              (Texts{std::string(station::kMsgCountersNotKept) + "QXMPTOOL.ini (Read-only file system)."}));
    EXPECT_EQ(results_.calls, Texts{}) << "nothing to log";
    EXPECT_EQ(std::string(FixedTextView(settings_.SerialNum)), "QX0003");
    EXPECT_STREQ(Rec(3).SerialNumber, "QX0002");
    EXPECT_TRUE(view_.Has("Start off"));
}

// The flag follows specialMode on each press, so it is cleared again when the mode is off.
TEST_F(RunControllerTest, SkippingEarlyBadCountsIsDecidedOnEveryRun) {
    Connect(0);
    Enable({8});
    state_.specialMode = true;
    Press();
    EXPECT_TRUE(SkipEarlyBadCount.load());
    state_.specialMode = false;
    Press();
    EXPECT_FALSE(SkipEarlyBadCount.load());
}

// A port whose thread the system refuses fails alone as timed out, is told
// (trace and box), and the round ends without waiting for it; with no thread
// at all the round still ends.
TEST_F(RunControllerTest, APortWhoseWorkerCannotStartFailsAloneAndIsTold) {
    const struct {
        const char* name;
        std::vector<bool> refused;   // by start, in port order
        const char* told;
    } cases[] = {
        {"the first of two", {true, false},
         "Fablane: no thread could be started for the worker of port 01 (Resource temporarily unavailable): "
         "it fails with T00 (Timeout)"},
        {"both", {true, true},
         "Fablane: no thread could be started for the worker of ports 01, 02 (Resource temporarily unavailable): "
         "they fail with T00 (Timeout)"},
    };
    std::vector<std::string> traces;
    platform::SetTraceSink([&traces](std::string_view t) { traces.emplace_back(t); });
    Connect(0);
    Connect(1);
    Enable({3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        traces.clear();
        prompter_.Clear();
        results_.calls.clear();
        // A stale passed status on step 3 must be turned off for the refused port.
        Rec(0).StepStatus[3] = kStepPassed;   // left from an earlier run
        std::size_t n = 0;
        // The launcher throws a system_error for each start marked refused; n counts the attempts.
        // Both ports are tried even when the first is refused.
        engine_->Controller().Workers().SetLauncher([&](std::function<void()> body) -> std::thread {
            if (c.refused.at(n++))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        Press();
        EXPECT_EQ(n, 2u);
        // The refused port fails with error code 42. The other port's result depends only on its
        // own start.
        EXPECT_EQ(Rec(0).ErrorCode, 42);
        EXPECT_EQ(Rec(0).OverallResult, kResultFail);
        EXPECT_EQ(Status(0, 3), kStepOff);
        EXPECT_EQ(Rec(1).OverallResult, c.refused[1] ? kResultFail : kResultPass);
        ASSERT_FALSE(results_.calls.empty());
        EXPECT_EQ(results_.calls.front(), "Log");
        const auto records = prompter_.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].caption, "Error");
        EXPECT_EQ(records[0].text, c.told);
        // The same text also goes to the trace sink, ending in CRLF.
        EXPECT_NE(std::find(traces.begin(), traces.end(), std::string(c.told) + "\r\n"), traces.end());
    }
    // Detaches the sink so later tests do not write into traces after it is gone.
    platform::SetTraceSink({});
}

// Only port 2, the first connected drive, sees the table operation; port 5 gets only the three
// calls START makes. No case writes result files.
TEST_F(RunControllerTest, TheTableOperationTouchesOnlyTheFirstConnectedDrive) {
    struct Case {
        const char* name;
        std::function<void(station::RoundControls&, ScriptedOps&)> setup;
        Texts messages;
    };
    const std::string table = dir_.file("tables_d.txt");
    const std::vector<Case> cases = {
        {"get defect table", [&](station::RoundControls& c, ScriptedOps&) { c.getDefTable = true, c.tableIn = table; },
         {"Get Def. Table O.K."}},
        {"get defect table fails", [&](station::RoundControls& c, ScriptedOps& o) {
             c.getDefTable = true, c.tableIn = table;
             o.Fail("GetDefectTable");
         }, {"Get Def. Table Fail"}},
        {"put defect table without its file", [&](station::RoundControls& c, ScriptedOps&) {
             c.putDefTable = true, c.tableOut = "/nonexistent/d.txt";
         }, {"Put Def. Table Fail"}},
        {"put defect table the program refuses", [&](station::RoundControls& c, ScriptedOps& o) {
             c.putDefTable = true, c.tableOut = table;
             o.Fail("RunGdpType1");
         }, {"Put Def. Table Fail"}},
        {"put defect table", [&](station::RoundControls& c, ScriptedOps&) { c.putDefTable = true, c.tableOut = table; },
         {"Put Def. Table O.K."}},
        {"get later table fails", [&](station::RoundControls& c, ScriptedOps& o) {
             c.getLaterTable = true;
             o.Fail("GetLaterTable");
         }, {"Get Later Table Fail"}},
        {"put later table", [&](station::RoundControls& c, ScriptedOps&) {
             c.putLaterTable = true, c.laterTableOut = table;
         }, {"Put Later Table O.K."}},
        {"put later table without its file", [&](station::RoundControls& c, ScriptedOps&) {
             c.putLaterTable = true, c.laterTableOut = "/nonexistent/l.txt";
         }, {"Put Later Table Fail"}},
        {"put later table the drive refuses", [&](station::RoundControls& c, ScriptedOps& o) {
             c.putLaterTable = true, c.laterTableOut = table;
             o.Fail("PutLaterTable");
         }, {"Put Later Table Fail"}},
        // A name part longer than a file name may be: no file, not an abort.
        {"put defect table at a name too long", [&](station::RoundControls& c, ScriptedOps&) {
             c.putDefTable = true, c.tableOut = "/" + std::string(258, 'a');
         }, {"Put Def. Table Fail"}},
        {"put later table at a name too long", [&](station::RoundControls& c, ScriptedOps&) {
             c.putLaterTable = true, c.laterTableOut = "/" + std::string(258, 'a');
         }, {"Put Later Table Fail"}},
        {"flash module", [&](station::RoundControls& c, ScriptedOps& o) {
             // A failed flash module test or code block list replaces the table message with its
             // own message.
             c.getDefTable = true;
             o.Fail("FlashModuleTest");
         }, {"Check Flash Module Fail. Please choose a correct flash module"}},
        {"code blocks", [&](station::RoundControls& c, ScriptedOps& o) {
             c.getDefTable = true;
             o.Fail("GetCodeBlockList");
         }, {"Get Block Fail."}},
    };
    Connect(2);
    Connect(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table file is written again for each case, since a failed get deletes it.
        std::ofstream(table) << "table";
        // Controls are reset so flags from the previous case do not carry over.
        view_.controls = {};
        view_.controls.rdPageActive = true;
        ops_.Reset();
        prompter_.Clear();
        results_.calls.clear();
        c.setup(view_.controls, ops_);
        Press();
        EXPECT_EQ(prompter_.Texts(), c.messages);
        EXPECT_TRUE(ops_.CallsOn(5).size() == 3u) << "only START's look at the second drive";
        EXPECT_TRUE(results_.calls.empty());
    }
}

TEST_F(RunControllerTest, TablePathsResolveInTheProgramFolderUnlessAbsolute) {
    Connect(0);
    view_.controls.rdPageActive = true;
    view_.controls.getDefTable = true;
    // The relative path is joined to the program folder. A drive-letter path and a rooted path
    // pass through unchanged.
    for (const char* path : {"tables\\d.txt", "D:\\t.txt", "/abs/t.txt"}) {
        view_.controls.tableIn = path;
        Press();
    }
    EXPECT_EQ(ops_.paths, (Texts{dir_.file("tables\\d.txt"), "D:\\t.txt", "/abs/t.txt"}));
    // Special mode skips the flash module test.
    state_.specialMode = true;
    ops_.Reset();
    Press();
    EXPECT_EQ(ops_.Count("FlashModuleTest", 0), 0);
}

TEST_F(RunControllerTest, AFailedGetDeletesThePartialTableFile) {
    Connect(0);
    const std::string table = dir_.file("d.txt");
    std::ofstream(table) << "partial";
    view_.controls.rdPageActive = true;
    view_.controls.getDefTable = true;
    view_.controls.tableIn = table;
    // The get fails after the file exists, and the partial file is removed rather than left
    // behind.
    ops_.Fail("GetDefectTable");
    Press();
    EXPECT_FALSE(std::filesystem::exists(table));
}

// Only non-zero parts are shown, and hours do not wrap at 24. 3725 s is 1 h 2 min 5 s, and 90061 s
// is 25 h 1 min 1 s. Hour and minute parts keep a trailing space, so 60 gives "1 Min " and 0 gives
// "".
TEST(ElapsedText, PartsThatAreNotZero) {
    struct Case {
        std::uint64_t seconds;
        const char* text;
    };
    for (const Case c : {Case{3725, "1 Hour 2 Min 5 Sec"}, Case{60, "1 Min "}, Case{59, "59 Sec"}, Case{0, ""},
                         Case{7200, "2 Hour "}, Case{90061, "25 Hour 1 Min 1 Sec"}})
        EXPECT_EQ(station::ElapsedText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace qx::test
