// How a run nobody watches ends: which settings stop it before any round,
// and which exit code a script reads when several things went wrong.
#include <gtest/gtest.h>

#include <csignal>

#include <functional>
#include <string>
#include <vector>

#include "qxlib/settings/global_parameter.h"
#include "station/entry/exit_codes.h"
#include "station/entry/headless_start.h"
#include "station/entry/operator_settings.h"
#include "station/entry/unattended_exit.h"

namespace qx::station {
namespace {

using Names = std::vector<std::string>;

// Each case starts from zeroed settings, applies one setter, and passes the work-order flag
// separately. The expected names list the settings that would wait for a person.
TEST(UnattendedStart, SettingsThatNeedAPersonAreNamed) {
    struct Case {
        const char* what;
        std::function<void(GlobalParameter&)> set;
        bool workOrder;
        Names names;
    };
    const Case cases[] = {
        {"a plain round", [](GlobalParameter&) {}, false, {}},
        {"serial bar codes", [](GlobalParameter& s) { s.EnBarCode = 1; }, false, {"[Setting] EnBarCode"}},
        {"shared serial bar code",
         [](GlobalParameter& s) {
             s.EnBarCode = 1;
             // The input mode does not add a name of its own; EnBarCode alone is reported.
             s.BarCodeInputMode = 1;
         },
         false, {"[Setting] EnBarCode"}},
        {"PPID", [](GlobalParameter& s) { s.EnPPID = 1; }, false, {"[Setting] EnPPID"}},
        {"WWN bar codes", [](GlobalParameter& s) { s.EnBarCodeWWN = 1; }, false, {"[Setting] EnBarCodeWWN"}},
        {"work order", [](GlobalParameter&) {}, true, {"[Setting] EnableWorkOrder"}},
        {"title dialog", [](GlobalParameter& s) { s.ShowTitle = 2; }, false, {"[Setting] ShowTitle"}},
        // The MES is asked only for a scanned serial: no person of its own.
        {"MES WWN alone", [](GlobalParameter& s) { s.EnADATAWWN = 1; }, false, {}},
        {"several, in the order asked",
         [](GlobalParameter& s) {
             s.ShowTitle = 1;
             s.EnBarCode = s.EnBarCodeWWN = 1;
         },
         true, {"[Setting] ShowTitle", "[Setting] EnableWorkOrder", "[Setting] EnBarCode", "[Setting] EnBarCodeWWN"}},
    };
    for (const Case& c : cases) {
        GlobalParameter s{};
        c.set(s);
        EXPECT_EQ(SettingsNeedingOperator(s, c.workOrder), c.names) << c.what;
    }
    // The names are joined with ", " inside a fixed sentence.
    EXPECT_EQ(NeedsOperatorText({"[Setting] EnBarCode", "[Setting] EnableWorkOrder"}),
              "Fablane: [Setting] EnBarCode, [Setting] EnableWorkOrder needs an operator, and nobody can answer "
              "without a display: no round was started");
}

// Priority, as shown by the mixed cases: lost results beat unsaved settings, which beat a needed
// operator, which beats done.
TEST(UnattendedEnd, TheMostSeriousFailureGivesTheCode) {
    struct Case {
        bool results, settings, needsOperator;
        int code;
    };
    const Case cases[] = {
        {false, false, false, kExitDone},
        {true, false, false, kExitResultsNotWritten},
        {false, true, false, kExitSettingsNotSaved},
        {false, false, true, kExitNeedsOperator},
        {true, true, true, kExitResultsNotWritten},
        {false, true, true, kExitSettingsNotSaved},
        {true, false, true, kExitResultsNotWritten},
    };
    for (const Case& c : cases) {
        UnattendedEnd end;
        end.writes.results = c.results;
        end.writes.settings = c.settings;
        end.needsOperator = c.needsOperator;
        EXPECT_EQ(UnattendedExitCode(end), c.code) << c.results << c.settings << c.needsOperator;
    }
}

// SIGTERM or SIGINT closed the station: a script hears of lost writes
// first, then of the signal, which may itself be why no round ran. A start
// the operator ends tells nothing else.
TEST(UnattendedEnd, AStopSignalComesAfterLostWritesAndBeforeARoundNotRun) {
    struct Case {
        bool quitsByItself, results, settings, needsOperator;
        int signal, code;
    };
    // 143 and 130 follow the shell's 128 plus signal number convention for SIGTERM (15) and SIGINT
    // (2). When the station quits by itself, lost results or settings come before the signal code.
    // The signal code still comes before a needed operator.
    const Case cases[] = {
        {true, false, false, false, SIGTERM, 143},
        {true, false, false, true, SIGINT, 130},
        {true, true, false, true, SIGTERM, kExitResultsNotWritten},
        {true, false, true, false, SIGTERM, kExitSettingsNotSaved},
        {false, false, false, false, SIGTERM, 143},
        {false, true, true, true, SIGINT, 130},
        {false, true, true, true, 0, kExitDone},
        {true, false, false, true, 0, kExitNeedsOperator},
    };
    for (const Case& c : cases) {
        UnattendedEnd end;
        end.writes.results = c.results;
        end.writes.settings = c.settings;
        end.needsOperator = c.needsOperator;
        end.stopSignal = c.signal;
        EXPECT_EQ(StationExitCode(c.quitsByItself, end), c.code)
            << c.quitsByItself << c.results << c.settings << c.needsOperator << " signal " << c.signal;
    }
}

// Without a display only the automatic start runs the station, and it ends
// after its round whichever of the two words started it.
TEST(UnattendedStart, OnlyTheAutomaticStartRunsWithoutADisplay) {
    struct Case {
        std::vector<std::string> words;
        bool refused, quits;
    };
    // Only the exact words AutoExecute and AutoExecuteQuit are accepted, so AutoExecuteQuit_old is
    // refused. Other words alone are not enough.
    const Case cases[] = {
        {{}, true, false},
        {{"CaptureAppImage", "SingleExecuteResult"}, true, false},
        {{"AutoExecuteQuit_old"}, true, false},
        {{"AutoExecute"}, false, true},
        {{"AutoExecuteQuit", "CaptureAppImage"}, false, true},
    };
    for (const Case& c : cases) {
        const CommandLineFlags flags = ParseCommandLine(c.words);
        const std::string line = HeadlessStartRefusal(flags);
        EXPECT_EQ(!line.empty(), c.refused) << testing::PrintToString(c.words);
        if (c.refused) {
            EXPECT_EQ(line, "Fablane: without a display it runs only with AutoExecute or AutoExecuteQuit: "
                            "no round was started");
        }
        // Headless flags turn on autoExecuteQuit whenever the start is accepted. autoExecute and
        // captureAppImage are passed through as parsed.
        const CommandLineFlags headless = HeadlessFlags(flags);
        EXPECT_EQ(headless.autoExecuteQuit, c.quits) << testing::PrintToString(c.words);
        EXPECT_EQ(headless.autoExecute, flags.autoExecute);
        EXPECT_EQ(headless.captureAppImage, flags.captureAppImage);
    }
}

}  // namespace
}  // namespace qx::station
