// The running firmware's view of itself: at the end of a boot it takes the
// header page of its system firmware (the first page of the first bin file
// the information page lists) as its 4 KB system memory image, and answers
// IDENTIFY DEVICE from the identity template the station patched into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/media/user_sectors.h"

namespace qx::sim {

class DriveModel;

inline constexpr std::size_t kSystemImageSize = 4096;

// The header page of the system firmware the code blocks hold (the first
// page of the first bin file the information page lists); empty when they
// hold none.
std::optional<std::vector<std::uint8_t>> SystemHeaderPage(const DriveModel& m);

// Sets the system memory image from the code blocks; an image without a
// system firmware header page ("QXSS", "S" at 0x30D) leaves it empty.
void LoadSystemImage(DriveModel& m);

// The template of the system memory image with this drive's capacity and a
// fresh integrity word; empty when the firmware has no header page.
std::optional<Sector> IdentifyFromSystemImage(const DriveModel& m);

// The serial the firmware in the code blocks answers IDENTIFY with once it
// boots: a drive whose firmware was just written carries it before its
// boot; one whose code blocks hold no system firmware carries none.
std::optional<std::string> CarriedSerial(const DriveModel& m);

}  // namespace qx::sim
