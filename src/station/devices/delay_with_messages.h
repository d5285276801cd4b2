// A pause on the window thread that keeps the window alive: it processes the
// pending events while the platform clock runs.
#pragma once

#include <cstdint>

namespace qx::station {

// Waits until at least ms have passed on the platform clock; returns the
// milliseconds that did pass. Ends early when the thread's token is
// cancelled (the station is ending).
std::uint64_t DelayWithMessages(std::uint64_t ms);

// The window's pending events, once (nothing without an application).
void ProcessPendingEvents();

}  // namespace qx::station
