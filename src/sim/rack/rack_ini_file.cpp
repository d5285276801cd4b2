#include "sim/rack/rack_ini_file.h"

#include "platform/file_bytes.h"
#include "platform/file_replace.h"
#include "sim/rack/ini_text.h"

namespace qx::sim {

namespace fs = std::filesystem;

fs::path RackIniPath(const std::string& folder) { return fs::path(folder) / kRackIniName; }

std::optional<std::string> ReadRackIniText(const std::string& folder, std::string* error) {
    const fs::path file = RackIniPath(folder);
    std::error_code ec;
    const std::uintmax_t size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
    if (!ec && size > kRackIniLimit) {
        if (error)
            *error = "rack description " + file.string() + ": " + std::to_string(size) +
                     " bytes, more than any rack's description needs (" + std::to_string(kRackIniLimit) + ")";
        return std::nullopt;
    }
    platform::FileRead read = platform::ReadRegularFile(file);
    if (read.IsRead()) {
        // A line read as none would be dropped by the next write of the
        // rack; so is every drive of a file whose line ends are not seen.
        if (const auto fault = IniTextFault(read.bytes)) {
            if (error) *error = "cannot read " + file.string() + " whole: " + *fault;
            return std::nullopt;
        }
        return std::move(read.bytes);
    }
    // A wrong folder is the usual mistake: say what would make a rack there.
    if (error)
        *error = read.status == platform::FileRead::Status::Missing
                     ? "cannot read " + file.string() + " (no rack there: qxrack create makes one)"
                     : "cannot read " + file.string() + " (" + read.Reason() + ")";
    return std::nullopt;
}

bool WriteRackIniText(const std::string& folder, std::string_view text, std::string* error) {
    const fs::path file = RackIniPath(folder);
    std::string why;
    if (platform::ReplaceFileWhole(file, text, &why)) return true;
    if (error) *error = "cannot write " + file.string() + ": " + why;
    return false;
}

}  // namespace qx::sim
