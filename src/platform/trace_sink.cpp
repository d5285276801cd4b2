#include "platform/trace_sink.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qx::platform {
namespace {
std::mutex g_lock;
TraceSink g_sink;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

void DefaultSink(std::string_view text) {
    static const bool toStderr = TraceToStderrWanted(std::getenv("QX_TRACE_STDERR"));
    if (!toStderr) return;
    // One write per entry, so lines of other writers never land inside it.
    const std::string line = StderrTraceLine(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

std::string StderrTraceLine(std::string_view entry) {
    while (!entry.empty() && IsLineEnd(entry.back())) entry.remove_suffix(1);
    std::string line;
    line.reserve(entry.size() + 1);
    for (std::size_t i = 0; i < entry.size();) {
        if (!IsLineEnd(entry[i])) {
            line += entry[i++];
            continue;
        }
        // CR LF, a lone LF or a lone CR: one break, shown as one separator.
        if (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
        ++i;
        line += " | ";
    }
    line += '\n';
    return line;
}

bool TraceToStderrWanted(const char* value) {
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

void DebugOutput(std::string_view text) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_sink) g_sink(text);
    else DefaultSink(text);
}

void SetTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> g(g_lock);
    g_sink = std::move(sink);
}

}  // namespace qx::platform
