// The system debug output every trace line is sent to (besides the optional
// log file). By default it goes nowhere unless QX_TRACE_STDERR asks for it; tests
// install their own sink to read the lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qx::platform {

using TraceSink = std::function<void(std::string_view)>;

void DebugOutput(std::string_view text);
void SetTraceSink(TraceSink sink);     // empty restores the default

// One trace entry as QX_TRACE_STDERR prints it: one line ending in LF.
// Callers end their texts with CR LF, LF or nothing; those ends are dropped,
// and a line end inside the text becomes " | ", so a script reading
// standard error sees each entry on a line of its own.
std::string StderrTraceLine(std::string_view entry);

// Whether a value of QX_TRACE_STDERR asks for the copy: set, and neither
// empty nor "0", so that QX_TRACE_STDERR=0 turns it off as it reads.
bool TraceToStderrWanted(const char* value);

}  // namespace qx::platform
