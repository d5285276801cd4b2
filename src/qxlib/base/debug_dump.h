// Raw dumps of intermediate buffers, for looking at what went to or came from
// a drive when [RDSetting] DumpDebugFile is set.
#pragma once

#include <cstddef>
#include <string>

namespace qx {

// A dump that did not reach the disk whole: the name it was written at and
// why. A dump never fails the step that wrote it, but the operator must
// learn that the file he asked for is missing or cut short.
struct UnwrittenDump {
    std::string path;
    std::string reason;   // "not a regular file", "a symbolic link of another user", or the step and the system's text
};

// Creates or empties the file (relative to the working folder) and writes
// length bytes. Nothing happens while dumps are off. True when written (or
// not asked for); false, with why in *why when given, when the file could
// not be made, opened or written whole, or its close failed.
bool WriteDebugDump(const char* name, const void* data, std::size_t length, std::string* why = nullptr);

// The same, whatever the switch says: for the callers that decide for
// themselves (a slot's own dump switch, the modified program image).
bool WriteDumpFile(const char* name, const void* data, std::size_t length, std::string* why = nullptr);

}  // namespace qx
