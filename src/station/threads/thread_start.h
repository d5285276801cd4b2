// Starting a thread can fail: a process limit (a container's pids limit, a
// user's RLIMIT_NPROC) or a crowded PC. Every thread the station starts goes
// through a launcher, so a start that fails is seen where it happens, and
// tests can hand in one that refuses.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qx::ui {
class Prompter;
}

namespace qx::station {

// Starts a thread running body; throws std::system_error when it cannot.
using ThreadLauncher = std::function<std::thread(std::function<void()>)>;

// The launcher of real threads.
ThreadLauncher SystemThreads();

// Why a start failed, in the system's words ("Resource temporarily
// unavailable").
std::string ThreadStartError(const std::system_error& e);

// "port 01" or "ports 01, 03": 0-based ports as the panels number them.
std::string PortsText(const std::vector<int>& ports);

// Tells a start that failed: in the trace, on standard error and, through
// the prompter, in an "Error" box (without a display the prompter's line on
// standard error is the one line there).
void TellThreadNotStarted(ui::Prompter& prompter, const std::string& text);

}  // namespace qx::station
