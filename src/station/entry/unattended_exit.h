// The exit code of a run that ends by itself ("AutoExecuteQuit"). When more
// than one thing went wrong the most serious is told: a result that never
// reached the disk cannot be made again, a settings file not saved makes the
// next start reuse the old serial counters, and a round that did not run has
// touched no drive. The console lines say every one of them. A stop signal
// comes after the lost writes (whoever sent it still needs to hear of them)
// and before a round not run, which the signal may itself have caused.
#pragma once

#include "station/results/write_failures.h"

namespace qx::station {

struct UnattendedEnd {
    WriteFailures writes;
    // A round was refused or not run: a person has to mend what the console
    // line says.
    bool needsOperator = false;
    // SIGTERM or SIGINT closed the station; 0 when nothing did.
    int stopSignal = 0;
};

int UnattendedExitCode(const UnattendedEnd& end);

// The exit code of any start that reached the window: a run that quits by
// itself tells its end; any other is ended by the operator (0) or by a
// signal.
int StationExitCode(bool quitsByItself, const UnattendedEnd& end);

}  // namespace qx::station
