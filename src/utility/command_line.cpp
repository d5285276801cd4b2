/*
 * Keeps the arguments after the program path and matches words as whole arguments, skipping the
 * second one when it names a dump.
 */
#include "utility/command_line.h"

namespace qx::utility {

CommandLine CommandLine::FromMain(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return CommandLine(std::move(args));
}

bool CommandLine::Names(std::size_t at) const {
    if (at != 1) return false;
    for (const std::string& a : args_)
        if (a == kWordDumpSsdInfo) return true;
    return false;
}

bool CommandLine::Has(std::string_view word) const {
    for (std::size_t i = 0; i < args_.size(); ++i)
        if (args_[i] == word && (word == kWordDumpSsdInfo || !Names(i))) return true;
    return false;
}

}  // namespace qx::utility
