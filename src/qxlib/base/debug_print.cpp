#include "qxlib/base/debug_print.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file_open.h"
#include "platform/named_mutex.h"
#include "platform/trace_sink.h"
#include "qxlib/base/switches.h"

namespace qx {
namespace {

constexpr char kTraceFileName[] = "DbgMsg.txt";

}  // namespace

void DebugPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    const std::size_t length = std::strlen(text);

    platform::DebugOutput(std::string_view(text, length));
    if (!DebugToFile.load()) return;

    // Created on the first line that goes to the file and kept for the
    // process's life; the station and the utility append to one file.
    static platform::NamedMutex mutex("DBGAcess");
    const platform::NamedMutexHold hold(mutex);
    if (!hold.Held()) {
        // Appends not ordered with the other programs' would mix their
        // lines: none is written while the lock cannot be had, said once.
        static std::atomic<bool> toldLock{false};
        if (!toldLock.exchange(true))
            std::fprintf(stderr, "Trace lines are not written to %s: %s\n", kTraceFileName, hold.Problem().c_str());
        return;
    }
    int err = 0;
    if (std::FILE* f = platform::OpenRegularStream(kTraceFileName, "ab", &err)) {
        std::fwrite(text, 1, length, f);
        std::fclose(f);
        return;
    }
    // Said once (under the lock), not once a line: the trace is lost until
    // the name can be opened again.
    static bool told = false;
    if (told) return;
    told = true;
    std::fprintf(stderr, "Cannot write the trace file %s (%s)\n", kTraceFileName,
                 platform::FileErrorText(err).c_str());
}

}  // namespace qx
