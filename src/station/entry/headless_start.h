// A station without a display: nobody can press START, answer a box or close
// the window, so only the automatic start runs it, and the program ends after
// its round instead of waiting for ever.
#pragma once

#include <string>

#include "station/entry/command_line.h"

namespace qx::station {

// The one console line for a start that nothing would ever run (neither
// "AutoExecute" nor "AutoExecuteQuit"); empty when the words run a round.
std::string HeadlessStartRefusal(const CommandLineFlags& flags);

// "AutoExecute" ends after its round as "AutoExecuteQuit" does, with the same
// exit codes.
CommandLineFlags HeadlessFlags(CommandLineFlags flags);

}  // namespace qx::station
