#include "station/threads/thread_start.h"

#include <cstdio>
#include <utility>

#include "qxlib/base/debug_print.h"
#include "ui/display.h"
#include "ui/prompter.h"

namespace qx::station {

ThreadLauncher SystemThreads() {
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

std::string ThreadStartError(const std::system_error& e) { return e.code().message(); }

std::string PortsText(const std::vector<int>& ports) {
    std::string text = ports.size() == 1 ? "port " : "ports ";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%s%2.2d", i ? ", " : "", ports[i] + 1);
        text += number;
    }
    return text;
}

void TellThreadNotStarted(ui::Prompter& prompter, const std::string& text) {
    DebugPrint("%s\r\n", text.c_str());
    // Without a display the prompter writes the line to standard error.
    if (!ui::NoDisplay()) std::fprintf(stderr, "%s\n", text.c_str());
    prompter.Error(text);
}

}  // namespace qx::station
