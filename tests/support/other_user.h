// "Another user", as a factory account that did not make the files: run as
// root, the work runs as nobody (root reads and writes whatever it likes, so
// a mode 000 file would prove nothing); run as anyone else, as that user,
// whom a mode 000 file of its own already stops. The test hands the user the
// files and folders it should own with GiveToUser.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/file_size_limit.h"

namespace qx::test {

struct TestUser {
    uid_t uid;
    gid_t gid;
    bool dropsRoot;   // the work runs as another account than the test's
};

inline TestUser OtherUser() {
    if (::geteuid() != 0) return {::geteuid(), ::getegid(), false};
    const passwd* pw = ::getpwnam("nobody");
    const uid_t uid = pw ? pw->pw_uid : 65534;
    const group* gr = ::getgrnam("nogroup");
    const gid_t gid = gr ? gr->gr_gid : (pw ? pw->pw_gid : 65534);
    return {uid, gid, true};
}

// The user's own file or folder (as root: chown to it; otherwise it is
// already the test's own).
inline void GiveToUser(const std::filesystem::path& path) {
    const TestUser user = OtherUser();
    if (user.dropsRoot) (void)::lchown(path.c_str(), user.uid, user.gid);
}

// The privileges of the user, for the rest of this (child) process.
inline bool BecomeUser() {
    const TestUser user = OtherUser();
    if (!user.dropsRoot) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
           ::setresuid(user.uid, user.uid, user.uid) == 0;
}

// RunInChild, the work done as the user.
inline ChildOutcome RunAsUser(long long limit, const std::function<bool()>& work, unsigned seconds = 60) {
    return RunInChild(limit, [&] { return BecomeUser() && work(); }, seconds);
}

// The prefix of a shell command that runs the rest as the user.
inline std::string AsUserPrefix() {
    const TestUser user = OtherUser();
    if (!user.dropsRoot) return {};
    return "setpriv --reuid=" + std::to_string(user.uid) + " --regid=" + std::to_string(user.gid) +
           " --clear-groups ";
}

}  // namespace qx::test
