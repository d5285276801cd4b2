#include "station/entry/unattended_exit.h"

#include "station/entry/exit_codes.h"

namespace qx::station {

int UnattendedExitCode(const UnattendedEnd& end) {
    if (end.writes.results) return kExitResultsNotWritten;
    if (end.writes.settings) return kExitSettingsNotSaved;
    if (end.stopSignal) return kExitSignalBase + end.stopSignal;
    if (end.needsOperator) return kExitNeedsOperator;
    return kExitDone;
}

int StationExitCode(bool quitsByItself, const UnattendedEnd& end) {
    if (quitsByItself) return UnattendedExitCode(end);
    return end.stopSignal ? kExitSignalBase + end.stopSignal : kExitDone;
}

}  // namespace qx::station
