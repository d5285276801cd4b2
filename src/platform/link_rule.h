// Which symbolic links a write follows. A program run as root (as it is on
// real drives) must not write wherever a link of another user points: anyone
// who may create a name in the program's folder or log folder could make it
// empty or replace any file on the machine. So a link as the last part of a
// name that is written is followed only when it belongs to the program's own
// user or to root, the rule the kernel keeps for links in shared folders
// (protected_symlinks), here for every name written. Links in the folders
// above the name, and reads, are followed as usual.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace qx::platform {

// Whether a write follows a symbolic link of this owner.
bool WriteFollowsLinkOf(uid_t owner);

// The user the rule takes the program for: its effective user, or the one a
// test names here (nullopt restores the effective user), so an ordinary
// user's test can show its own links refused.
void SetLinkRuleUser(std::optional<uid_t> user);

// Where a write at a name lands: the links at the last part of the name
// followed while the rule lets them, each link's owner and target read from
// that one link (held open) whatever takes its name meanwhile.
struct WriteName {
    std::filesystem::path name;   // no link there (when last looked)
    bool exists = false;          // something stands at name
    struct stat st {};            // what stands there (lstat), when it exists
};

// nullopt with the reason in err: kForeignLink, or an errno value (ELOOP
// past 40 links, as the kernel's own limit).
std::optional<WriteName> ResolveWriteName(const std::filesystem::path& path, int& err);

}  // namespace qx::platform
