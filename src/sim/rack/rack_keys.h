// The keys each section of a rack description may hold. A key no reader
// knows, or one written twice (of which only the first would count), is
// refused naming its section, so a misspelt or doubled line never leaves a
// drive or the rack at something the writer did not mean.
#pragma once

#include <string>
#include <vector>

#include "sim/rack/ini_text.h"

namespace qx::sim {

// False, with "[section] key: why", for the first unknown or repeated key of
// the rack's sections and the drives' (a section with a path). Sections of
// neither kind belong to others and are left as they are; a drive's
// section never takes the name of one of the rack's own.
bool CheckRackKeys(const std::vector<IniSection>& sections, std::string* error);

}  // namespace qx::sim
