// A run nobody watches (no display): the command-line words pick the drive
// themselves and the exit status says how they went.
#pragma once

#include <string>
#include <vector>

#include "utility/command_line.h"
#include "utility/device_entry.h"

namespace qx::utility {

struct CommandOutcome;

inline constexpr int kExitDone = 0;        // every word acted and succeeded
inline constexpr int kExitFailed = 1;      // test failed, dump (or a debug dump) not written or written without
                                           // all of the drive's values, the drive could not be read, or
                                           // Sondrel.ini is there but cannot be read
inline constexpr int kExitNoDrive = 2;     // no drive listed (or, for "rwtest", more than one)
inline constexpr int kExitRunning = 3;     // another instance runs
// No display and no word that acts by itself: nobody could select a drive.
inline constexpr int kExitNoCommand = 5;
// Ended by SIGTERM or SIGINT as a close ends it: 128 + the signal's number
// (143, 130), the status a shell gives a program such a signal ended.
inline constexpr int kExitSignalBase = 128;

// The row the words act on; -1 when they cannot choose, with the reason in
// *error: no drive, or "rwtest" with more than one drive (then every listed
// drive is named, one line each).
int UnattendedRow(const CommandLine& words, const DeviceListModel& list, std::string* error);

int UnattendedExitStatus(const CommandLine& words, const CommandOutcome& outcome);

// The one console line of a start without a display that no word runs
// ("dumpssdinfo" or "rwtest"); empty when one does.
std::string HeadlessStartRefusal(const CommandLine& words);

// The status of a run with a window: a signal that closed it is told unless
// the run already failed.
int WindowExitStatus(int loopStatus, int stopSignal);

}  // namespace qx::utility
