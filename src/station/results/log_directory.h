// The log folder every result file of a run goes to. Its text is used as
// written: a file's path is the folder text followed directly by the file
// name, so a folder text without a trailing separator acts as a name prefix.
#pragma once

#include <stdexcept>
#include <string>

namespace qx::station {

// The operator's line, as it has always read.
inline constexpr char kCannotCreateLogDirectoryText[] = "Cannot create log directory.";

// The one failure of the station raised as an exception: the log folder is
// missing and could not be created. Start-up and the run's log writing catch
// it and end the operation that raised it. Its text is the operator's line,
// then, when known, the folder and why it could not be made, so that
// whoever reads it knows what to mend.
class CannotCreateLogDirectory : public std::runtime_error {
public:
    CannotCreateLogDirectory() : std::runtime_error(kCannotCreateLogDirectoryText) {}
    CannotCreateLogDirectory(const std::string& folder, const std::string& reason)
        : std::runtime_error(std::string(kCannotCreateLogDirectoryText) + "\n" + folder + " (" + reason + ")") {}
};

// Creates the folder (one level) when it does not exist; throws
// CannotCreateLogDirectory when that fails.
void EnsureLogDirectory(const std::string& logDir);

// logDir + name, the folder text used as a prefix.
inline std::string LogFilePath(const std::string& logDir, const std::string& name) { return logDir + name; }

}  // namespace qx::station
