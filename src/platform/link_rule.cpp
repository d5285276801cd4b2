#include "platform/link_rule.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/file_open.h"

namespace qx::platform {
namespace {

constexpr int kMaxLinks = 40;
constexpr long long kEffectiveUser = -1;
std::atomic<long long> g_ruleUser{kEffectiveUser};

uid_t RuleUser() {
    const long long user = g_ruleUser.load();
    return user == kEffectiveUser ? ::geteuid() : static_cast<uid_t>(user);
}

}  // namespace

bool WriteFollowsLinkOf(uid_t owner) { return owner == 0 || owner == RuleUser(); }

void SetLinkRuleUser(std::optional<uid_t> user) { g_ruleUser = user ? static_cast<long long>(*user) : kEffectiveUser; }

std::optional<WriteName> ResolveWriteName(const std::filesystem::path& path, int& err) {
    WriteName out{path};
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (::lstat(out.name.c_str(), &out.st) != 0) {
            if (errno != ENOENT) {
                err = errno;
                return std::nullopt;
            }
            out.exists = false;
            return out;
        }
        out.exists = true;
        if (!S_ISLNK(out.st.st_mode)) return out;
        // The link itself, not what it names: its owner and its target come
        // from this one link even if another takes its name meanwhile.
        const FileHandle link(::open(out.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!link.IsOpen()) {
            if (errno == ENOENT) continue;   // gone since the look: look again
            err = errno;
            return std::nullopt;
        }
        struct stat st {};
        if (::fstat(link.Fd(), &st) != 0) {
            err = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) continue;   // no longer a link: look again
        if (!WriteFollowsLinkOf(st.st_uid)) {
            err = kForeignLink;
            return std::nullopt;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(link.Fd(), "", target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target is taken in the link's own folder.
        out.name = out.name.parent_path() / target;
    }
    err = ELOOP;
    return std::nullopt;
}

}  // namespace qx::platform
