// What the command-line words did in the refreshes so far; a run nobody
// watches takes its exit status from it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qx::utility {

struct CommandOutcome {
    bool ReachedCommandLine = false;   // a refresh got as far as the words
    bool RwTestRan = false;
    bool RwTestPassed = false;
    bool DumpRan = false;
    bool DumpWritten = false;
    std::string DumpError;   // why the dump was not written
    std::filesystem::path DumpPath;
    // What the drive did not give before the dump was written: its fields in
    // the dump say "not read", and the run fails.
    std::vector<std::string> DumpNotRead;
    bool RawDumpsUnwritten = false;   // a debug dump the run wrote did not reach the disk
    // Drives came or went while the drive was read: neither the test nor the
    // dump acted, since the drive at its path may be another.
    bool DrivesChanged = false;
};

// "the information page, the capacity".
std::string JoinedNotRead(const std::vector<std::string>& notRead);

}  // namespace qx::utility
