// A result file that did not reach the disk whole, and why: what the
// operator is told and what makes an unattended run end with its code.
#pragma once

#include <string>

namespace qx::station {

struct UnwrittenFile {
    std::string path;
    std::string reason;   // "not a regular file", or the step and the system's text
};

}  // namespace qx::station
