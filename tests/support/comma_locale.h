// The C library's locale switched to one with a decimal comma for a test's
// life, as Qt switches it from the environment when a program starts.
// scripts/deps.sh generates these locales, so the tests run on every test
// machine; one that lacks them skips, saying which.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

namespace qx::test {

// The locales the factory PCs run with a decimal comma.
inline constexpr const char* kCommaLocales[] = {"de_DE.UTF-8", "ru_RU.UTF-8"};

class CommaLocale {
public:
    explicit CommaLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        if (!std::setlocale(LC_ALL, name)) return;
        // printf's %f now writes a comma: the fault the code under test must not have.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        active_ = std::string(probe) == "1,5";
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

}  // namespace qx::test
