// Whether an engineering dialog may send to a drive now. The window hands
// each dialog that reaches a drive its answer: no while a round is started
// or runs, as its drives are the round's. A dialog asks before every press
// that would send; it holds nothing of the window's state itself.
#pragma once

#include <functional>

namespace qx::ui {
class Prompter;
}

namespace qx::station {

using DriveAccessGate = std::function<bool()>;

inline constexpr char kDrivesInRoundText[] = "A round is running: no drive can be read until it ends.";

// True when the dialog may send (no gate given counts as yes); otherwise the
// refusal is shown and nothing may be sent.
bool MayReachDrive(const DriveAccessGate& gate, ui::Prompter& prompter);

}  // namespace qx::station
