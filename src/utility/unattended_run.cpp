/*
 * Decides how a run without the window starts and ends. It picks which device-list row to use,
 * gives the exit status from what the command words asked and what the run did, gives the refusal
 * text for a headless start without a drive command, and gives the status after the window loop
 * ends.
 */
#include "utility/unattended_run.h"

#include "utility/main_form_logic.h"

namespace qx::utility {

int UnattendedRow(const CommandLine& words, const DeviceListModel& list, std::string* error) {
    // error must not be null. An empty list fails; otherwise the first row, 0, is used.
    if (list.Rows.empty()) {
        *error = "No drive listed.\n";
        return -1;
    }
    // rwtest refuses more than one drive and lists every listed line in the message.
    if (words.Has(kWordRwTest) && list.Rows.size() > 1) {
        *error = "rwtest needs exactly one drive; listed:\n";
        for (const std::string& line : list.Lines) *error += line + "\n";
        return -1;
    }
    return 0;
}

int UnattendedExitStatus(const CommandLine& words, const CommandOutcome& outcome) {
    // The checks run in order, and the first requirement not met returns kExitFailed.
    if (!outcome.ReachedCommandLine) return kExitFailed;
    if (words.Has(kWordRwTest) && !(outcome.RwTestRan && outcome.RwTestPassed)) return kExitFailed;
    if (words.Has(kWordDumpSsdInfo) && !(outcome.DumpRan && outcome.DumpWritten)) return kExitFailed;
    // Written, but with fields the drive did not give.
    if (words.Has(kWordDumpSsdInfo) && !outcome.DumpNotRead.empty()) return kExitFailed;
    // A file the run was asked to write (dumps on) is missing or cut short.
    if (outcome.RawDumpsUnwritten) return kExitFailed;
    return kExitDone;
}

std::string HeadlessStartRefusal(const CommandLine& words) {
    // An empty string means the start may go on.
    if (words.WantsDrive()) return {};
    return "Sondrel: without a display it runs only as \"sondrel dumpssdinfo NAME\" or \"sondrel rwtest\": "
           "nothing was read";
}

int WindowExitStatus(int loopStatus, int stopSignal) {
    // A signal is added to kExitSignalBase only when the loop ended with kExitDone: signal 15
    // gives kExitSignalBase + 15. Any other loop status is returned unchanged.
    if (loopStatus != kExitDone || stopSignal == 0) return loopStatus;
    return kExitSignalBase + stopSignal;
}

}  // namespace qx::utility
