#include "station/engineering/drive_access.h"

#include "ui/prompter.h"

namespace qx::station {

bool MayReachDrive(const DriveAccessGate& gate, ui::Prompter& prompter) {
    if (!gate || gate()) return true;
    prompter.Message(kDrivesInRoundText);
    return false;
}

}  // namespace qx::station
