#include "station/entry/headless_start.h"

namespace qx::station {

std::string HeadlessStartRefusal(const CommandLineFlags& flags) {
    if (flags.autoExecute) return {};
    return "Fablane: without a display it runs only with AutoExecute or AutoExecuteQuit: no round was started";
}

CommandLineFlags HeadlessFlags(CommandLineFlags flags) {
    flags.autoExecuteQuit = flags.autoExecute;
    return flags;
}

}  // namespace qx::station
