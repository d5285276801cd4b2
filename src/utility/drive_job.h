// One operation on a drive as it runs on the drive thread: its own work
// buffer and records (nothing of them is shared with the window thread
// while it runs), the window and the prompter it posts to, and what it hands
// back when it ends.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "qxlib/programs/info_page.h"
#include "qxlib/programs/system_info.h"
#include "qxlib/settings/flash_config.h"
#include "utility/command_outcome.h"
#include "utility/posted_window.h"

namespace qx::utility {

inline constexpr std::size_t kWorkBufferSize = 128 * 1024;

struct DriveJob {
    DriveJob(std::uint8_t device, std::function<void(PostedView::Change)> post,
             std::function<void(const ui::BoxRequest&)> box)
        : Device(device), View(std::move(post)), Prompter(std::move(box)) {}

    std::uint8_t Device;
    std::vector<std::uint8_t> WorkBuffer = std::vector<std::uint8_t>(kWorkBufferSize);
    // What was read of the drive: empty for a refresh, else the last
    // refresh's; the window takes them back when the operation ends.
    FlashConfig Config{};
    BinFileList BinFiles{};
    SystemInfo Info{};
    std::uint8_t QueryDramLayout = 0;
    bool SpecialMode = false;
    std::uint64_t ListGeneration = 0;   // the device changes the drive list has seen
    PostedView View;
    PostedPrompter Prompter;
    CommandOutcome Outcome;
    std::exception_ptr Error;           // what escaped the operation, rethrown on the window thread
};

}  // namespace qx::utility
