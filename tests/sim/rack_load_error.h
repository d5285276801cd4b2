// Loading a rack folder as every program does, for the tests of what the
// loader refuses.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rack_paths.h"
#include "sim/rack/sim_machine.h"

namespace qx::sim::test {

// Loads the folder through the environment: "" when it loads, else the reason.
inline std::string LoadError(const std::filesystem::path& folder) {
    ::setenv("QX_SIM_RACK", folder.c_str(), 1);
    bool simulated = false;
    std::string error;
    auto machine = InstallBackendFromEnvironment(&simulated, &error);
    ::unsetenv("QX_SIM_RACK");
    EXPECT_TRUE(simulated) << folder;
    if (machine) {
        machine->Uninstall();
        return "";
    }
    EXPECT_FALSE(error.empty()) << folder;
    return error.empty() ? "(no reason given)" : error;
}

}  // namespace qx::sim::test
