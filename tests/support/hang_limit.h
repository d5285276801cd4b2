// A time limit in a test only catches a hang: it is given in seconds a quiet
// machine never comes near, and stretched by QX_TIME_FACTOR (a whole number,
// 1 when unset), which CI sets for a slow or busy machine.
#pragma once

#include <cstdlib>
#include <string>

namespace qx::test {

inline unsigned HangSeconds(unsigned seconds) {
    const char* factor = std::getenv("QX_TIME_FACTOR");
    char* end = nullptr;
    const unsigned long n = factor ? std::strtoul(factor, &end, 10) : 0;
    return n > 0 && n < 1000 && end && *end == '\0' ? seconds * static_cast<unsigned>(n) : seconds;
}

// "timeout N " for a shell command line, N stretched.
inline std::string HangTimeoutPrefix(unsigned seconds) {
    return "timeout " + std::to_string(HangSeconds(seconds)) + " ";
}

}  // namespace qx::test
