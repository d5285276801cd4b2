// Runs work in a child process whose memory may grow by at most a budget,
// and tells whether it ran to its end within it and found what it expected.
// Without the address sanitizer the child's address space is limited
// (RLIMIT_AS) to what it holds plus the budget, so a larger need fails its
// allocation there. The sanitizer reserves terabytes of address space up
// front, which no such limit can tell apart; under it the child counts its
// live heap bytes through the allocator's hooks instead, and fails when
// their peak passed the budget. Either way a copy of a name per line, or
// any per-line cost many times a line's size, shows as a failed child.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <new>
#include <ostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace qx::test {

enum class HeapOutcome { Within, Exceeded, WrongResult, Crashed };

inline void PrintTo(HeapOutcome outcome, std::ostream* out) {
    constexpr const char* kNames[] = {"within the budget", "over the budget", "a wrong result", "crashed"};
    *out << kNames[static_cast<int>(outcome)];
}

namespace heap_limit {

#if defined(__SANITIZE_ADDRESS__)
// Live bytes allocated since the hooks went in (negative after freeing older
// memory), and their highest value.
inline std::atomic<std::int64_t> live{0};
inline std::atomic<std::int64_t> peak{0};

inline void Allocated(const volatile void*, std::size_t size) {
    const std::int64_t now = live += static_cast<std::int64_t>(size);
    std::int64_t high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
}

inline void Freed(const volatile void* p) {
    live -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
}
#endif

// The child's address space now (VmSize), in bytes; 0 when unknown.
inline std::size_t AddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kb = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// The child's exit code: 0 within, 1 exceeded, 2 a wrong result.
inline int RunLimited(std::size_t budget, const std::function<bool()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(Allocated, Freed);
    const bool right = work();
    if (peak.load() > static_cast<std::int64_t>(budget)) return 1;
    return right ? 0 : 2;
#else
    // Room for the stack and the allocator's own bookkeeping on top.
    constexpr std::size_t kSlack = std::size_t{4} << 20;
    const rlim_t limit = AddressSpace() + budget + kSlack;
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) return 2;
    try {
        return work() ? 0 : 2;
    } catch (const std::bad_alloc&) {
        return 1;
    }
#endif
}

}  // namespace heap_limit

// Key lines for a file over a 4 KiB name: many enough that a copy of the
// name per line would need 700 MB or more, and just short of a doubling of
// the buffer a whole-file read grows (4 MB, 32 MB), so that buffer's unused
// room (which no INI code chooses) stays out of the figure. Under the
// sanitizer, whose counting is exact and slow, a file of 3.7 MB; under the
// address-space limit, whose slack is a few MB, one of 31 MB.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kManyKeys = 170000;
#else
inline constexpr int kManyKeys = 1400000;
#endif

// The last line ManyKeysUnder writes for kManyKeys: its key and its value.
inline std::string LastKey() { return "key" + std::to_string(kManyKeys - 1); }
inline std::string LastValue() { return "value" + std::to_string(kManyKeys - 1); }

// "[name]" over count lines keyN=valueN, CR LF ended.
inline std::string ManyKeysUnder(const std::string& name, int count) {
    std::string text = "[" + name + "]\r\n";
    for (int i = 0; i < count; ++i) text += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
    return text;
}

inline HeapOutcome RunWithinHeap(std::size_t budget, const std::function<bool()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(heap_limit::RunLimited(budget, work));
    if (pid < 0) return HeapOutcome::Crashed;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return HeapOutcome::Crashed;
    }
    if (!WIFEXITED(status)) return HeapOutcome::Crashed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return HeapOutcome::Within;
    case 1:
        return HeapOutcome::Exceeded;
    case 2:
        return HeapOutcome::WrongResult;
    default:
        return HeapOutcome::Crashed;
    }
}

}  // namespace qx::test
